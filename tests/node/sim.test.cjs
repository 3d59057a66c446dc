// Cycle time, material at a playback position and the playback rules through the command
// line and through WebAssembly.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..', '..');
const cli = path.join(root, 'build', 'bin', 'tornavix-cli');
const run = (...args) => spawnSync(cli, args, { encoding: 'utf8', maxBuffer: 1 << 28 });
const enginePromise = require(path.join(root, 'build', 'wasm', 'wasm', 'tornavix-engine.js'))()
  // A session of its own, as the page makes one: it holds the last analysis between calls.
  .then((m) => Object.assign(m, { session: new m.Session() }));
const shaft = path.join(root, 'examples', 'lathe_shaft.nc');

async function call(name, args) {
  const engine = await enginePromise;
  return JSON.parse(engine.session.call(name, JSON.stringify(args)));
}

function temp(name, text) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'tvx-')), name);
  fs.writeFileSync(file, text);
  return file;
}

test('interpret times every move and gives the cycle totals', () => {
  const r = run('interpret', shaft);
  assert.equal(r.status, 0, r.stderr);
  const out = JSON.parse(r.stdout);
  let clock = 0;
  for (const m of out.out) {
    assert.ok(m.t0 >= clock - 1e-9 && m.t1 >= m.t0, JSON.stringify(m));
    assert.ok(Math.abs(m.t0 - (clock + m.xt)) < 1e-9);
    clock = m.t1;
  }
  const c = out.cycle;
  assert.deepEqual(Object.keys(c).sort(), ['cut', 'ex', 'rap', 'skip', 'total']);
  assert.ok(Math.abs(c.total - (clock + out.xt)) < 1e-9);
  assert.ok(Math.abs(c.total - (c.cut + c.rap + c.ex)) < 1e-9);
  assert.equal(c.skip, 0);
});

test('cycle time of a given move list, by hand', async () => {
  const moves = [
    { type: 'rapid', mode: 0, pts: [[1, 0, 0], [1, 0, -10]], len: 10, xt: 2 },
    { type: 'feed', mode: 1, pts: [[1, 0, 0], [1, 0, -10]], len: 10, feed: 10, fpr: 0 },
    { type: 'feed', mode: 1, pts: [[1, 0, 0], [1, 0, -1]], len: 1, feed: 0.01, speed: 500, fpr: 1 },
    { type: 'feed', mode: 1, pts: [[1, 0, 0], [1, 0, -1]], len: 1, feed: 0, fpr: 1 },
  ];
  const r = await call('cycleTime', { moves, xt: 1, settings: { rr: 300 } });
  assert.equal(r.ok, true, r.err);
  assert.deepEqual(r.cycle, { total: 2 + 2 + 60 + 12 + 1, cut: 72, rap: 2, ex: 3, skip: 1 });
  assert.deepEqual(r.t0, [2, 4, 64, 76]);
  assert.deepEqual(r.t1, [4, 64, 76, 76]);
  assert.equal(r.text, '1:17');
  assert.match(r.tip, /^Estimated cycle time 1:17\nCutting 1:12 · Rapids 0:02 · Dwell\/tool change 0:03\n1 feed move\(s\) had no feed or spindle speed and were not timed\nRapid 300\/min · max 1300 RPM · tool change 2s \(Stock & Machine settings\)$/);
  assert.deepEqual(await call('formatTime', { seconds: 3725.4 }), { ok: true, text: '1:02:05' });
  assert.equal((await call('cycleTime', { moves: 'x' })).ok, false);
});

test('material prints the profile at a playback position', () => {
  const settings = temp('s.json', JSON.stringify({ stock: 1, a: 2.5, b: 3.5 }));
  const tools = temp('t.json', JSON.stringify([{ n: 1, type: 'OD turn', nr: 0.0313 }, { n: 3, type: 'Finisher', nr: 0.0156 },
    { n: 5, type: 'Groove', nr: 0.0625 }, { n: 7, type: 'Drill', bd: 0.5 }]));
  const start = JSON.parse(run('material', shaft, '--at', '0', '--settings', settings, '--tools', tools).stdout);
  assert.equal(start.count, 2334);
  assert.equal(start.od.length, 2335);
  assert.ok(start.od.every((r) => r === 1.25));
  assert.ok(start.eu.every((u) => u === null));
  // After the facing pass (moves 0-2) the face is marked at Z0 exactly.
  const faced = JSON.parse(run('material', shaft, '--at', '3', '--settings', settings, '--tools', tools).stdout);
  assert.equal(faced.lt, null);
  assert.ok(faced.eu.some((u) => u === 0));
  // Half way through the facing move the live cut records the tool.
  const half = run('material', shaft, '--at', '1.5', '--settings', settings, '--tools', tools, '--every', '100');
  assert.equal(half.status, 0, half.stderr);
  const h = JSON.parse(half.stdout);
  assert.equal(h.every, 100);
  assert.equal(h.od.length, 24);
  assert.ok(h.lt && h.lt.m > 0.03 && h.lt.m < 0.032 && !h.lt.inside);
  const end = JSON.parse(run('material', shaft, '--at', '72', '--settings', settings, '--tools', tools).stdout);
  assert.ok(Math.min(...end.od) < 1.25);
});

test('material refuses a bad position', () => {
  let r = run('material', shaft);
  assert.equal(r.status, 2);
  assert.match(r.stderr, /material needs --at MOVE\[\.FRACTION\]/);
  r = run('material', shaft, '--at', '-1');
  assert.equal(r.status, 2);
  r = run('material', shaft, '--at', '500');
  assert.equal(r.status, 1);
  assert.match(r.stderr, /'e' must be a move from 0 to 72/);
  r = run('material', shaft, '--at', '3', '--every', '0');
  assert.equal(r.status, 2);
});

test('playback rules work on the last interpreted program', async () => {
  const text = fs.readFileSync(shaft, 'utf8');
  const run1 = await call('interpret', { text, settings: { stock: 1, rsim: 60 } });
  const n = run1.out.length;
  const start = await call('playReadout', { i: 0, f: 0 });
  assert.equal(start.count, n);
  assert.equal(start.cur, -1);
  assert.equal(start.boxes[0].label, 'Line');
  assert.equal(start.boxes[0].value, '–');
  const mid = await call('playReadout', { i: 1, f: 0.5 });
  assert.equal(mid.ln, run1.out[1].ln);
  assert.deepEqual(mid.boxes.map((b) => b.label),
    ['Line', 'Motion', 'Mode', 'X (diameter)', 'Z', 'Next target', 'Tool', 'Feed', 'Spindle', 'Coolant', 'Time']);
  // A jump to the facing line lands after its move.
  const faceLine = run1.out[1].ln;
  assert.deepEqual(await call('lineJump', { line: faceLine }), { ok: true, i: 2 });
  assert.deepEqual(await call('lineJump', { line: faceLine, move: 5 }), { ok: true, i: 6 });
  // Half a second of wall time at 50× is capped to 0.1 s × 50 = 5 s of program time; the first
  // rapid plays at 60 in/min, one second per inch.
  const adv = await call('playAdvance', { i: 0, f: 0, play: true, rev: false, cs: -1, dt: 0.5, speed: 50 });
  assert.equal(adv.ok, true);
  assert.equal(adv.i, 0);
  assert.ok(Math.abs(adv.f - 5 / run1.out[0].len) < 1e-9, String(adv.f));
  assert.equal(adv.play, true);
  const after = await call('playAfterAnalysis', { i: n, f: 0, play: false, rev: false, cs: -1, old: 10 });
  assert.equal(after.i, n);
  assert.deepEqual(await call('speedText', { factor: 0.5 }), { ok: true, step: 2, text: '.5×' });
  assert.equal((await call('speedSteps', {})).start, 8);
  const cyc = await call('cycleTime', {});
  assert.equal(cyc.cycle.total, run1.cycle.total);
  const el = await call('elapsedTime', { i: n, f: 0 });
  assert.equal(el.seconds, run1.cycle.total);
  assert.equal((await call('playReadout', { i: 0, f: 2 })).ok, false);
});

test('material arrays come as typed arrays equal to the JSON answer', async () => {
  const engine = await enginePromise;
  const text = fs.readFileSync(shaft, 'utf8');
  await call('interpret', { text, settings: { stock: 1 }, tools: [{ n: 1, type: 'OD turn', nr: 0.0313 }] });
  const flat = engine.session.materialArrays(10, 0.25);
  const json = await call('materialAt', { e: 10, f: 0.25 });
  assert.ok(flat.od instanceof Float32Array);
  assert.equal(flat.od.length, json.count + 1);
  assert.deepEqual(Array.from(flat.od), json.od);
  assert.deepEqual(Array.from(flat.eu, (u) => (Number.isNaN(u) ? null : u)), json.eu);
  assert.equal(flat.lj, json.lj);
  assert.deepEqual(flat.lt, json.lt);
  assert.equal(engine.session.materialArrays(-1, 0), null);
  assert.equal(engine.session.materialArrays(0, 2), null);
});
