// The desktop rules through the WebAssembly module, as the page calls them: the graphics help
// from a user agent, the problem report from the page's facts, button sizes with their one-time
// upgrades, the picture fit, and the refusals of bad records.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const root = path.join(__dirname, '..', '..');
const enginePromise = require(path.join(root, 'build', 'wasm', 'wasm', 'tornavix-engine.js'))()
  .then((m) => Object.assign(m, { session: new m.Session() }));

async function call(name, args) {
  const engine = await enginePromise;
  return JSON.parse(engine.session.call(name, JSON.stringify(args)));
}

const EDGE = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36 Edg/120.0.0.0';
const FIREFOX_MAC = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14.1; rv:121.0) Gecko/20100101 Firefox/121.0';

test('graphics help from the user agent, and the desktop app by its host answer', async () => {
  const edge = await call('deskSteps', { ua: EDGE });
  assert.equal(edge.where, 'edge');
  assert.deepEqual(edge.buttons, ['copy', 'winupdate']);
  assert.equal(edge.address, 'edge://settings/system');
  const firefox = await call('deskSteps', { ua: FIREFOX_MAC });
  assert.deepEqual([firefox.where, firefox.buttons, firefox.steps.length], ['firefox', [], 4]);
  // In the app the page names the place; a host without gpuForce is an older one.
  assert.deepEqual((await call('deskSteps', { where: 'desktop', ua: EDGE, force: null })).buttons, []);
  assert.deepEqual((await call('deskSteps', { where: 'desktop', ua: EDGE, force: false })).buttons, ['fix', 'winupdate']);
  assert.deepEqual(await call('deskSteps', { where: 'mosaic' }), {
    ok: false, err: "'where' must be desktop, firefox, edge, opera, chrome, safari or other",
  });
});

test('the problem report from the page facts: host lines in the app, the page errors outside it', async () => {
  const facts = {
    version: '0.1.0', desktop: 1, now: '2026-03-07 00:15:00', zone: 'America/Chicago', ua: 'UA',
    screen: '1920×1080 @ 1x, window 1280×800', tabs: 2, renderer: 'llvmpipe (LLVM 15.0.6, 256 bits)', software: 1,
    host: { app: '1.8', exe: '1.8', built: '0.1.0', portable: false, data: '/d', backups: '/d/Backups', count: 3, gpuForce: false },
    hostLog: '2026-03-07 13:00:00  started\r\n2026-03-07 13:00:01  [page] promise: boom\r\n',
    errors: [{ time: '2026-03-07 13:00:01', message: 'promise: boom' }],
  };
  const r = await call('deskReport', facts);
  assert.equal(r.info, [
    'Tornavix problem report', 'Version: v0.1.0 (Tornavix for Windows)', 'Date: 03/07/2026 12:15:00 AM (America/Chicago)',
    'Browser: UA', 'Screen: 1920×1080 @ 1x, window 1280×800', 'Open programs: 2',
    'Graphics: llvmpipe (LLVM 15.0.6, 256 bits) [llvmpipe (LLVM 15.0.6, 256 bits)] – SOFTWARE (hardware acceleration off)',
    'Windows app: 1.8 (built with page v0.1.0)', 'Data folder: /d', 'Backups: 3 in /d/Backups',
  ].join('\n'));
  assert.equal(r.log, '03/07/2026 1:00:00 PM  started\n03/07/2026 1:00:01 PM  [page] promise: boom');
  // A failed /api/info leaves the host lines out; without the host's log the page's own errors go.
  const outside = await call('deskReport', { ...facts, desktop: 0, service: 'Claude', host: null, hostLog: null });
  assert.match(outside.info, /^Tornavix problem report\nVersion: v0\.1\.0 \(Claude\)\n/);
  assert.ok(!outside.info.includes('Windows app'));
  assert.equal(outside.log, '03/07/2026 1:00:01 PM  promise: boom');
  assert.equal((await call('deskReport', { ...facts, hostLog: null, errors: [] })).log, 'No errors');
});

test('button sizes: upgrades of a stored factor, steps that stop at the ends', async () => {
  assert.deepEqual(await call('deskButtons', { factor: 1, uz125: 0, uz110: 0, uzb: 0 }),
    { ok: true, percent: 100, factor: 1.1, markers: ['gcbp_uz125', 'gcbp_uz110', 'gcbp_uzb'] });
  assert.deepEqual(await call('deskButtons', { factor: null, uz125: 1, uz110: 1, uzb: 1 }),
    { ok: true, percent: 100, factor: 1.1, markers: [] });
  assert.deepEqual(await call('deskButtons', { factor: 1.54, step: 1 }), { ok: true, percent: 160, factor: 1.76, markers: [] });
  assert.deepEqual(await call('deskButtons', { factor: 1.76, step: 1 }), { ok: true, percent: 160, factor: 1.76, markers: [] });
  assert.deepEqual(await call('deskButtons', { factor: 0.88, step: -1 }), { ok: true, percent: 80, factor: 0.88, markers: [] });
});

test('the picture fit and bad records', async () => {
  assert.deepEqual(await call('deskPicture', { width: 4000, height: 3000 }), { ok: true, width: 1600, height: 1200 });
  assert.deepEqual(await call('deskPicture', { width: 1200, height: 800 }), { ok: true, width: 1200, height: 800 });
  assert.equal((await call('deskPicture', { width: -1, height: 5 })).ok, false);
  assert.equal((await call('deskGpu', {})).ok, false);
  assert.equal((await call('deskAbout', { log: [{ version: '1', lines: [3] }] })).ok, false);
  assert.equal((await call('deskReport', { host: 'x' })).ok, false);
});
