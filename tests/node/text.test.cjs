// Program text through the WebAssembly API and the command line: both run the same engine,
// so the same program must give the same records.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..', '..');
const enginePromise = require(path.join(root, 'build', 'wasm', 'wasm', 'tornavix-engine.js'))()
  // A session of its own, as the page makes one: it holds the last analysis between calls.
  .then((m) => Object.assign(m, { session: new m.Session() }));
const cli = path.join(root, 'build', 'bin', 'tornavix-cli');
const corpus = path.join(root, '..', 'shared', 'corpus');

async function call(name, args) {
  const engine = await enginePromise;
  return JSON.parse(engine.session.call(name, JSON.stringify(args)));
}
const run = (args, input) => spawnSync(cli, args, { encoding: 'utf8', input, maxBuffer: 1 << 28 });
const jsonLines = (out) => out.trim().split('\n').filter(Boolean).map((l) => JSON.parse(l));

const lathe = [
  'O0100 (SHAFT)',
  'G20 G99',
  'T0101 (OD ROUGH)',
  'G0 X2.1 Z.1',
  'G71 U.1 R.05',
  'G71 P100 Q200 U.02 W.005 F.01',
  'N100 G0 X1.',
  'G1 Z-1. F.005',
  'X25',
  'N200 X2.',
  'T0100',
  'M30',
].join('\n');

test('blocks: one record per line, the decimal-point list, block delete', async () => {
  const text = '%\n/G0 X1.\nX- 1.\nG1 X25\n#1=2\nZ#1\nN';
  const r = run(['blocks', '-'], text);
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(jsonLines(r.stdout), [
    { ln: 0, skipped: true },
    { ln: 1, words: [{ l: 'G', v: 0, raw: '0', dp: false }, { l: 'X', v: 1, raw: '1.', dp: true }], dpl: [] },
    { ln: 2, malformed: 'X- 1.' },
    { ln: 3, words: [{ l: 'G', v: 1, raw: '1', dp: false }, { l: 'X', v: 0.0025, raw: '25', dp: false }],
      dpl: ['X25 = X0.0025'] },
    { ln: 4, skipped: true },
    { ln: 5, words: [{ l: 'Z', v: 2, raw: '2.', dp: true }], dpl: [] },
    { ln: 6, skipped: true },
  ]);
  const bdel = jsonLines(run(['blocks', '-', '--bdel', '--unit', 'mm'], text).stdout);
  assert.deepEqual(bdel[1], { ln: 1, skipped: true });
  assert.equal(bdel[3].words[1].v, 0.025);
  // The program's own G20 wins over the marked unit.
  assert.equal(jsonLines(run(['blocks', '-', '--unit=mm'], 'G20\nX25').stdout)[1].words[0].v, 0.0025);
});

test('unit: from G20/G21 or the marked unit, with readout and hint', async () => {
  const cases = [
    [['unit', '-'], 'G0 X1.', { unit: 'inch', set: false, text: 'inches' }],
    [['unit', '-', '--marked', 'mm'], 'G0 X1.', { unit: 'mm', set: false, text: 'millimeters' }],
    [['unit', '-', '--unit', 'mm'], 'G0 X1.', { unit: 'mm', set: false, text: 'millimeters' }],
    [['unit', '-'], 'G21\n(G20)', { unit: 'mm', set: true, code: 'G21', text: 'millimeters (G21)' }],
  ];
  for (const [args, input, want] of cases) {
    const r = run(args, input);
    assert.equal(r.status, 0, r.stderr);
    const got = JSON.parse(r.stdout);
    delete got.hint;
    assert.deepEqual(got, want, args.join(' '));
  }
  assert.deepEqual(await call('switchUnit', { text: 'G0 X1.', marked: 'mm' }),
    { ok: true, marked: 'inch', changed: true, msg: 'Program marked as inches (no numbers changed)' });
});

test('tokens: spans, line motion class and the P/Q mark', async () => {
  const lines = jsonLines(run(['tokens', '-'], lathe).stdout);
  assert.equal(lines.length, 12);
  assert.deepEqual(lines[6], {
    ln: 6, spans: [['N100', 'n pq'], [' ', ''], ['G0', 'r'], [' ', ''], ['X1.', 'x']], lm: 'lm0', pq: true,
  });
  assert.deepEqual(lines[8], { ln: 8, spans: [['X25', 'x']], lm: 'lm1', pq: false });
  assert.equal(lines[5].lm, null);
  assert.equal(lines[9].pq, true);
  // The editor asks for the visible lines only; modal and P/Q state still come from the whole text.
  const some = await call('tokens', { text: lathe, from: 8, to: 10 });
  assert.deepEqual(some.lines, lines.slice(8, 10));
  assert.equal(some.pqHint, 'Start/end of a canned cycle (P/Q)');
  assert.deepEqual((await call('tokens', { text: lathe, from: 50, to: 60 })).lines, []);
});

test('outline: blocks with keys; tool names from the tool table; closed ranges', async () => {
  const r = run(['outline', '-'], lathe);
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(JSON.parse(r.stdout), [
    { kind: 'O', ln: 0, end: 11, label: 'O100', note: 'SHAFT', key: 'OO100#1' },
    { kind: 'T', ln: 2, end: 9, label: 'T0101', note: '', key: 'TT0101#1' },
    { kind: 'N', ln: 6, end: 9, label: 'N100–N200 profile', note: '', key: 'NN100–N200 profile#1' },
  ]);
  const page = await call('outline', { text: lathe, tools: [{ n: 1, name: 'OD ROUGH 80°' }], closed: ['TT0101#1'] });
  assert.equal(page.blocks[1].mean, 'OD ROUGH 80°');
  assert.deepEqual(page.closedRanges, [[2, 9]]);
  assert.equal((await call('outline', { text: lathe, tools: [] })).blocks[1].mean, 'tool 1, offset 1');
});

test('outline times appear once the moves carry times', async () => {
  const { blocks } = await call('outline', { text: lathe });
  const moves = [{ ln: 3, t0: 0, t1: 2, xt: 6 }, { ln: 7, t0: 2, t1: 250 }];
  const { times } = await call('outlineTimes', { blocks, moves });
  assert.deepEqual(times, [
    { sec: 250, time: '4:10', hint: 'Estimated time for the whole program' },
    { sec: 256, time: '4:16', hint: 'Estimated time for these lines (every time they run)' },
    null,
  ]);
  const untimed = await call('outlineTimes', { blocks, moves: [{ ln: 3, xt: 6 }] });
  assert.deepEqual(untimed.times, [null, null, null]);
});

test('N lines and program numbers', async () => {
  const text = 'O0001\nN00120 G0\nN1200\n:0002\nN120 X1.';
  assert.deepEqual(await call('findNLine', { text, number: 120, start: 2 }), { ok: true, ln: 4 });
  assert.deepEqual(await call('findNLine', { text, number: 120, start: 5 }), { ok: true, ln: 1 });
  assert.deepEqual(await call('findNLine', { text, number: 12, start: 0 }), { ok: true, ln: -1 });
  for (const number of [-1, 1.5, 1e300]) assert.equal((await call('findNLine', { text, number, start: 0 })).ok, false);
  assert.deepEqual(await call('programNumberLines', { text }), { ok: true, lines: { 1: 0, 2: 3 } });
  assert.deepEqual(await call('cycleTargets', { text: lathe }), { ok: true, numbers: [100, 200] });
});

test('every subcommand reads empty files, binary junk and the corpus without failing', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tornavix-text-'));
  const empty = path.join(dir, 'empty.nc');
  const junk = path.join(dir, 'junk.nc');
  fs.writeFileSync(empty, '');
  const bytes = Buffer.alloc(4096);
  for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7919 + (i >> 3) * 31) & 0xff;
  fs.writeFileSync(junk, bytes);
  const files = [empty, junk];
  const walk = (d) => {
    for (const name of fs.readdirSync(d).sort()) {
      const p = path.join(d, name);
      if (fs.statSync(p).isDirectory()) walk(p);
      else if (/\.(ngc|nc|gcode|tap)$/i.test(name)) files.push(p);
    }
  };
  // Under CI the corpus is always there: a missing one fails instead of passing unread.
  if (fs.existsSync(corpus)) walk(corpus);
  else assert.notEqual(process.env.CI, 'true', `no corpus at ${corpus}`);
  for (const file of files) {
    for (const cmd of ['blocks', 'unit', 'tokens', 'outline']) {
      const r = run([cmd, file]);
      assert.equal(r.status, 0, `${cmd} ${file}: ${r.stderr}`);
      if (cmd === 'blocks' || cmd === 'tokens') {
        const lines = fs.readFileSync(file).toString('latin1').split('\n').length;
        assert.equal(jsonLines(r.stdout).length, lines, `${cmd} ${file}`);
      } else {
        JSON.parse(r.stdout);
      }
    }
  }
  // The CLI (native) and the WebAssembly module answer alike.
  const text = fs.readFileSync(files.find((f) => f.endsWith('lathe_g70_71_demo.ngc')) ?? junk, 'utf8');
  assert.deepEqual(JSON.parse(run(['outline', '-'], text).stdout), (await call('outline', { text })).blocks);
  assert.deepEqual(jsonLines(run(['tokens', '-'], text).stdout), (await call('tokens', { text })).lines);
  fs.rmSync(dir, { recursive: true, force: true });
});

test('unreadable files and bad options exit 2 with a clear message', () => {
  const cases = [
    [['blocks', '/no/such/file.nc'], /^tornavix-cli: cannot read \/no\/such\/file\.nc/],
    [['outline', os.tmpdir()], /^tornavix-cli: cannot read /],
    [['tokens'], /^tornavix-cli: missing FILE/],
    [['blocks', '-', '--unit', 'cm'], /^tornavix-cli: --unit must be inch or mm, not cm/],
    [['unit', '-', '--marked', 'feet'], /^tornavix-cli: --marked must be inch or mm, not feet/],
    [['outline', '-', '--frob'], /^tornavix-cli: unknown option --frob/],
  ];
  for (const [args, message] of cases) {
    const r = run(args, '');
    assert.equal(r.status, 2, args.join(' '));
    assert.match(r.stderr, message, args.join(' '));
    assert.equal(r.stdout, '');
  }
});
