// The host executable itself, from a second process: every route over real sockets, a
// load of concurrent mixed requests, and a second copy that finds the port taken.
import assert from 'node:assert/strict';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gunzipSync } from 'node:zlib';
import { after, before, test } from 'node:test';
import { hostBin, root, startHost } from './harness.mjs';

let host;
before(async () => { host = await startHost(); });
after(async () => host?.stop());

// A raw request, so the test sees the bytes and headers exactly as sent.
function raw(port, { method = 'GET', path = '/', headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port, method, path, headers, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

test('the executable serves the page, the library files as stored gzip, and the API', async () => {
  const page = await raw(host.port, { path: '/index.html' });
  assert.equal(page.status, 200);
  assert.match(page.body.toString(), /^<!doctype html>/i);
  assert.ok(page.body.toString().includes('<head><script>window.TORNAVIX_DESKTOP=1</script>'));

  const libs = [
    ['/lib/pdfjs/pdf.min.mjs', 'node_modules/pdfjs-dist/build/pdf.min.mjs'],
    ['/lib/pdfjs/pdf.worker.min.mjs', 'node_modules/pdfjs-dist/build/pdf.worker.min.mjs'],
    ['/lib/tess/tesseract.esm.min.js', 'node_modules/tesseract.js/dist/tesseract.esm.min.js'],
    ['/lib/tess/worker.min.js', 'node_modules/tesseract.js/dist/worker.min.js'],
    ['/lib/tess/tesseract-core-lstm.wasm.js', 'node_modules/tesseract.js-core/tesseract-core-lstm.wasm.js'],
    ['/lib/tess/tesseract-core-simd-lstm.wasm.js', 'node_modules/tesseract.js-core/tesseract-core-simd-lstm.wasm.js'],
  ];
  for (const [path, source] of libs) {
    const res = await raw(host.port, { path });
    assert.equal(res.status, 200, path);
    assert.equal(res.headers['content-encoding'], 'gzip', path);
    assert.equal(res.headers['content-type'], 'text/javascript; charset=utf-8', path);
    assert.equal(res.headers['cache-control'], 'max-age=86400', path);
    assert.ok(gunzipSync(res.body).equals(readFileSync(join(root, source))), path);
  }
  const model = await raw(host.port, { path: '/lib/tess/eng.traineddata.gz' });
  assert.equal(model.status, 200);
  assert.equal(model.headers['content-encoding'], undefined);
  assert.equal(model.headers['content-type'], 'application/octet-stream');
  assert.ok(model.body.equals(readFileSync(join(root, 'node_modules/@tesseract.js-data/eng/4.0.0_best_int/eng.traineddata.gz'))));
  for (const path of ['/lib/tess/LICENSE.md', '/lib/', '/lib/tess/../pdfjs/pdf.min.mjs', '/favicon.ico']) {
    const res = await raw(host.port, { path });
    assert.equal(res.status, 404, path);
    assert.equal(res.body.toString(), '404 page not found\n', path);
  }
  for (const path of ['/api/win', '/api/gpu', '/api/backup', '/api/open']) {
    const res = await raw(host.port, { path });
    assert.equal(res.status, 405, path);
    assert.equal(res.body.toString(), 'POST only\n', path);
  }
  const info = JSON.parse((await raw(host.port, { path: '/api/info' })).body);
  assert.equal(info.exe, '1.8');
  assert.equal(info.data, host.data);
  const refused = await raw(host.port, { path: '/api/info', headers: { Origin: 'https://evil.example' } });
  assert.equal(refused.status, 403);
  assert.equal(JSON.parse(refused.body).ok, false);
  // The start-up line is the log's first.
  const log = (await raw(host.port, { path: '/api/log' })).body.toString();
  assert.match(log, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d {2}Tornavix for Windows app 1\.8 started \(page v[0-9.]+\)\r?$/m);
});

test('at least 200 concurrent mixed requests all answer right, with whole log lines and backups', async () => {
  const n = 240;
  const backups = new Set();
  const jobs = [];
  const started = performance.now();
  for (let i = 0; i < n; i++) {
    const kind = i % 3;
    if (kind === 0) {
      jobs.push(raw(host.port, { path: '/api/info' }).then((res) => {
        assert.equal(res.status, 200);
        const info = JSON.parse(res.body);
        assert.equal(info.app, '1.8');
        assert.equal(typeof info.count, 'number');
      }));
    } else if (kind === 1) {
      jobs.push(raw(host.port, { method: 'POST', path: '/api/log', body: `load line ${i} ${'x'.repeat(300)} end ${i}` })
        .then((res) => assert.deepEqual(JSON.parse(res.body), { ok: true })));
    } else {
      // Bodies of different lengths, each closed by a check line naming its own length.
      const pad = 'p'.repeat(1000 * (i % 17));
      const core = `{"app":"Tornavix","n":${i},"pad":"${pad}"}`;
      const body = `${core}\n//${core.length}`;
      backups.add(body);
      jobs.push(raw(host.port, { method: 'POST', path: '/api/backup', body }).then((res) => {
        const answer = JSON.parse(res.body);
        assert.equal(answer.ok, true, res.body.toString());
        assert.match(answer.file, /^Tornavix_backup_\d{4}-\d\d-\d\d\.json$/);
      }));
    }
  }
  await Promise.all(jobs);
  const seconds = (performance.now() - started) / 1000;
  console.log(`# ${n} concurrent mixed requests in ${seconds.toFixed(3)} s: ${Math.round(n / seconds)} requests/s`);

  const log = readFileSync(join(host.data, 'Tornavix-log.txt'), 'utf8');
  const seen = new Set();
  for (const line of log.split('\r\n').slice(0, -1)) {
    const m = /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d {2}(.*)$/.exec(line);
    assert.ok(m, `torn line: ${line.slice(0, 80)}`);
    const load = /^\[page\] load line (\d+) x{300} end (\d+)$/.exec(m[1]);
    if (load) {
      assert.equal(load[1], load[2]);
      assert.ok(!seen.has(load[1]), `line ${load[1]} twice`);
      seen.add(load[1]);
    }
  }
  assert.equal(seen.size, n / 3);
  const folder = join(host.data, 'Backups');
  const files = readdirSync(folder);
  assert.equal(files.length, 1, files.join(' '));
  assert.ok(backups.has(readFileSync(join(folder, files[0]), 'utf8')), 'the stored backup is one whole body');
});

// Sends the head and then up to `total` bytes of body, until the host closes; its answer.
function streamBody(port, head, total) {
  return new Promise((resolve) => {
    const socket = connect(port, '127.0.0.1');
    const chunks = [];
    const chunk = Buffer.alloc(1 << 16, 'p');
    let sent = 0;
    let open = true;
    socket.on('data', (c) => chunks.push(c));
    socket.on('error', () => { open = false; });
    socket.on('close', () => { open = false; resolve(Buffer.concat(chunks).toString()); });
    socket.on('connect', async () => {
      socket.write(head);
      while (open && sent < total) {
        sent += chunk.length;
        if (!socket.write(chunk)) await new Promise((r) => { socket.once('drain', r); socket.once('close', r); });
      }
      if (open) socket.end();
    });
  });
}

test('with 1 MiB thread stacks the executable answers long and broken paths and refused bodies, its memory flat', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tornavix-stack-'));
  const wrapper = join(dir, 'tornavix');
  writeFileSync(wrapper, `#!/bin/sh\nulimit -s 1024\nexec '${hostBin}'\n`);
  chmodSync(wrapper, 0o755);
  const small = await startHost({ bin: wrapper });
  const proc = `/proc/${small.proc.pid}`;
  const peakKiB = () => Number(/^VmHWM:\s+(\d+)/m.exec(readFileSync(`${proc}/status`, 'utf8'))[1]);
  try {
    const page = await raw(small.port, { path: '/' });
    assert.equal(page.status, 200);
    assert.equal(page.headers['content-security-policy'], "frame-ancestors 'self'");
    assert.equal(page.headers['x-frame-options'], 'SAMEORIGIN');
    const paths = [['/' + 'a'.repeat(4000), 414], ['/' + 'a'.repeat(8000), 414], ['/' + 'a'.repeat(10240), 414],
      ['/index.html%0A', 404], ['/%0D', 404], ['/api/info%00', 404]];
    for (const [path, status] of paths) assert.equal((await raw(small.port, { path })).status, status, path.slice(0, 30));

    const host = `Host: 127.0.0.1:${small.port}\r\n`;
    for (const [head, status] of [
      [`POST /api/info HTTP/1.1\r\n${host}Content-Length: 100000000\r\n\r\n`, 413],
      [`POST /a%0Ab HTTP/1.1\r\n${host}Content-Length: 100000000\r\n\r\n`, 404],
      [`POST /a%0Ab HTTP/1.1\r\n${host}Transfer-Encoding: chunked\r\n\r\n5F5E100\r\n`, 404],
    ]) {
      writeFileSync(`${proc}/clear_refs`, '5');
      const before = peakKiB();
      const answer = await streamBody(small.port, head, 100000000);
      // The close can cut the answer off while the client still sends; if it came, it says why.
      if (answer) assert.match(answer, new RegExp(`^HTTP/1.1 ${status} `), head);
      assert.ok(peakKiB() - before < 16 * 1024, `${head.split('\r\n')[0]}: ${peakKiB() - before} KiB more`);
    }

    const bodies = Array.from({ length: 60 }, (_, i) => JSON.stringify({ X: i, Y: -i, W: 400 + i * 1000, H: 300 + i, Max: i % 2 === 0 }));
    const answers = await Promise.all(bodies.map((body) => raw(small.port, { method: 'POST', path: '/api/win', body })));
    for (const res of answers) assert.deepEqual(JSON.parse(res.body), { ok: true });
    assert.ok(bodies.includes(readFileSync(join(small.data, 'window.json'), 'utf8')));
    assert.equal(small.proc.exitCode, null);
    assert.equal(small.proc.signalCode, null);
  } finally {
    await small.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('a backup over 64 MiB is refused whole and the answer still arrives', async () => {
  const member = '{"app":"Tornavix","pad":"';
  const body = Buffer.alloc(67108864 + 1, 'p');
  body.write(member);
  const before = readdirSync(join(host.data, 'Backups')).map((f) => readFileSync(join(host.data, 'Backups', f), 'utf8'));
  const res = await raw(host.port, { method: 'POST', path: '/api/backup', body });
  assert.equal(res.status, 200);
  const answer = JSON.parse(res.body);
  assert.equal(answer.ok, false);
  assert.match(answer.err, /64 MiB/);
  const after = readdirSync(join(host.data, 'Backups')).map((f) => readFileSync(join(host.data, 'Backups', f), 'utf8'));
  assert.deepEqual(after, before);
  // Exactly 64 MiB is taken.
  const res2 = await raw(host.port, { method: 'POST', path: '/api/backup', body: body.subarray(0, 67108864) });
  assert.equal(JSON.parse(res2.body).ok, true);
});

test('a second host finds the port taken, logs nothing and only opens a window on the first', async () => {
  const bin = mkdtempSync(join(tmpdir(), 'tornavix-fakebrowser-'));
  const argsFile = join(bin, 'args.txt');
  writeFileSync(join(bin, 'microsoft-edge'), `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a"; done > '${argsFile}'\n`);
  chmodSync(join(bin, 'microsoft-edge'), 0o755);
  const second = await startHost({
    port: host.port,
    waitForServer: false,
    env: { TORNAVIX_NOWINDOW: '', PATH: `${bin}:${process.env.PATH}`, DISPLAY: '' },
  });
  try {
    assert.equal(await second.exited, 0, second.output());
    const args = readFileSync(argsFile, 'utf8').trim().split('\n');
    assert.deepEqual(args.slice(0, 2), [host.url.replace(/^/, '--app='), `--user-data-dir=${join(second.data, 'window')}`]);
    assert.deepEqual(args.slice(-3), ['--no-first-run', '--no-default-browser-check', '--disable-features=Translate']);
    assert.ok(!existsSync(join(second.data, 'Tornavix-log.txt')), 'the second copy wrote a log line');
    const firstLog = readFileSync(join(host.data, 'Tornavix-log.txt'), 'utf8');
    assert.equal(firstLog.match(/started \(page v/g).length, 1);
  } finally {
    await second.stop();
    rmSync(bin, { recursive: true, force: true });
  }
});

test('start-up: old backups move in, a newer stored page wins, portable mode keeps its data beside the program', async () => {
  const docs = mkdtempSync(join(tmpdir(), 'tornavix-docs-'));
  const old = join(docs, 'Tornavix', 'Backups');
  mkdirSync(old, { recursive: true });
  writeFileSync(join(old, 'Tornavix_backup_2020-01-01.json'), '{"app":"Tornavix"}');
  // Installed: the old backups move, and a stored page newer than the built-in one is served.
  const installed = await startHost({ env: { XDG_DOCUMENTS_DIR: docs } });
  try {
    mkdirSync(installed.data, { recursive: true });
    // The move ends with its log line, written after the old folders are gone.
    const logFile = join(installed.data, 'Tornavix-log.txt');
    const moved = `  moved 1 backups from ${old} to ${join(installed.data, 'Backups')}\r\n`;
    const deadline = Date.now() + 5000;
    while (!readFileSync(logFile, 'utf8').includes(moved) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    assert.ok(existsSync(join(installed.data, 'Backups', 'Tornavix_backup_2020-01-01.json')));
    assert.ok(!existsSync(join(docs, 'Tornavix')), 'the emptied old folders are removed');
    const log = readFileSync(logFile, 'utf8');
    assert.ok(log.includes(moved), log);
  } finally {
    await installed.stop();
  }
  const xdg = mkdtempSync(join(tmpdir(), 'tornavix-stored-'));
  mkdirSync(join(xdg, 'Tornavix'), { recursive: true });
  writeFileSync(join(xdg, 'Tornavix', 'index.html'), "<html><head></head><!-- const VERSION='999.1' --></html>");
  const stored = await startHost({ env: { XDG_DATA_HOME: xdg } });
  try {
    const page = (await raw(stored.port, { path: '/' })).body.toString();
    assert.equal(page, "<html><head><script>window.TORNAVIX_DESKTOP=1</script></head><!-- const VERSION='999.1' --></html>");
    const info = JSON.parse((await raw(stored.port, { path: '/api/info' })).body);
    assert.equal(info.page, '999.1');
    assert.notEqual(info.built, '999.1');
  } finally {
    await stored.stop();
    rmSync(xdg, { recursive: true, force: true });
  }

  // Portable: a copy of the program with "TornavixData" beside it; Documents is left alone.
  mkdirSync(old, { recursive: true });
  writeFileSync(join(old, 'Tornavix_backup_2020-01-02.json'), '{"app":"Tornavix"}');
  const folder = mkdtempSync(join(tmpdir(), 'tornavix-portable-'));
  copyFileSync(hostBin, join(folder, 'tornavix'));
  chmodSync(join(folder, 'tornavix'), 0o755);
  mkdirSync(join(folder, 'TornavixData'));
  const portable = await startHost({ bin: join(folder, 'tornavix'), env: { XDG_DOCUMENTS_DIR: docs } });
  try {
    const info = JSON.parse((await raw(portable.port, { path: '/api/info' })).body);
    assert.equal(info.portable, true);
    assert.equal(info.data, join(folder, 'TornavixData'));
    assert.equal(info.backups, join(folder, 'TornavixData', 'Backups'));
    const log = readFileSync(join(folder, 'TornavixData', 'Tornavix-log.txt'), 'utf8');
    assert.match(log, new RegExp(`started \\(page v[0-9.]+\\) \u2013 portable, data in ${join(folder, 'TornavixData')}\r\n$`));
    await new Promise((r) => setTimeout(r, 300));
    assert.ok(existsSync(join(old, 'Tornavix_backup_2020-01-02.json')), 'portable mode moved old backups');
  } finally {
    await portable.stop();
    rmSync(folder, { recursive: true, force: true });
    rmSync(docs, { recursive: true, force: true });
  }
});
