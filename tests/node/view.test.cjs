// The backplot through WebAssembly: the scene of the session's last analysis drawn as a JSON
// record and as flat arrays gives the same frame, and the frame's arrays hold together.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..', '..');
const enginePromise = require(path.join(root, 'build', 'wasm', 'wasm', 'tornavix-engine.js'))()
  // A session of its own, as the page makes one: it holds the last analysis between calls.
  .then((m) => Object.assign(m, { session: new m.Session() }));

async function engine() {
  const m = await enginePromise;
  return { m, call: (name, args) => JSON.parse(m.session.call(name, JSON.stringify(args))) };
}

const settings = { type: 'lathe', stock: 1, chuck: 1, a: 5, b: 30.25, sr: 1, srz: 5, jg: 1.5, jl: 3, cd: 15 };

test('the last analysis drawn as a JSON record and as flat arrays gives the same frame', async () => {
  const { m, call } = await engine();
  const text = fs.readFileSync(path.join(root, 'examples', 'ex_roll_both_ends.nc'), 'utf8');
  const run = call('interpret', { text, settings, tools: [], unit: 'inch' });
  assert.ok(run.ok, run.err);
  const args = { view: { w: 1200, h: 800, s: 20, px: 300 }, pb: { i: 60, f: 0.5 }, opt: { gs: 'mp' } };

  // The scene's records cross; the moves are the session's own from the run.
  const a = call('viewScene', { settings, tools: [], unit: 'inch', problems: [] });
  assert.ok(a.ok, a.err);
  assert.equal(a.moves, run.out.length);
  assert.equal(a.flips, true);
  const fromJson = call('viewFrame', args);
  assert.ok(fromJson.ok, fromJson.err);

  const out = m.session.viewFrame(JSON.stringify(args));
  const head = JSON.parse(out.head);
  assert.ok(out.xy instanceof Float32Array);
  assert.deepEqual(head.shapes, fromJson.shapes);
  assert.deepEqual(head.labels, fromJson.labels);
  assert.equal(out.xy.length, fromJson.xy.length);
  for (let k = 0; k < out.xy.length; k++) {
    const j = fromJson.xy[k];
    if (j === null) assert.ok(Number.isNaN(out.xy[k]));
    else assert.equal(out.xy[k], j);
  }
  // Every shape's points lie inside the array, in order.
  let end = 0;
  for (let k = 0; k < head.shapes.length; k += 9) {
    const at = head.shapes[k + 6]; const n = head.shapes[k + 7];
    assert.ok(at >= end && at + n <= out.xy.length / 2);
    end = at + n;
  }
  assert.ok(head.labels.some((l) => l.t === 'CHUCK / JAWS'));

  // Another session has its own (empty) analysis: nothing of this run shows there.
  const other = new m.Session();
  assert.equal(JSON.parse(other.call('viewScene', JSON.stringify({ settings }))).moves, 0);
});

test('bad arguments come back as errors, not crashes', async () => {
  const { m, call } = await engine();
  assert.deepEqual(call('viewFrame', { view: { w: 0, h: 10 } }), { ok: false, err: "'view' needs a positive size and scale" });
  assert.equal(call('viewFit', { view: { w: 10, h: 10 }, preset: 'side' }).err, "'preset' must be front, top or 3d");
  assert.equal(call('viewScene', { problems: 3 }).err, "'problems' must be a list of problems");
  assert.equal(call('viewFrame', { view: { w: 10, h: 10 }, pb: { i: -1 } }).err, "'pb.i' must be a move index from 0");
  assert.equal(JSON.parse(m.session.viewFrame('nope').head).ok, false);
  // The view's numbers and flags are read like every other argument: a wrong type is named.
  assert.equal(call('viewFrame', { view: { w: 10, h: 10 }, hl: 'x' }).err, "'hl' must be a number");
  assert.equal(call('viewFrame', { view: { w: 10, h: 10 }, hl: 1.5 }).err, "'hl' must be a whole number");
  assert.equal(call('viewFrame', { view: { w: 10, h: 10 }, opt: { grid: 'yes' } }).err, "'grid' must be true or false");
});

test('program label: the O number, the commented N block and the part end', async () => {
  const { call } = await engine();
  const text = 'O12 (SHAFT)\nG20\nN2 (ROUGH CENTER)\nG1 X1.\nN3\nG1 X2.';
  assert.deepEqual(call('viewProgramLabel', { text, line: 5, side: 2, flips: true }).lines,
    ['O0012 SHAFT', 'N2 · ROUGH CENTER', 'End B (flipped)']);
  assert.deepEqual(call('viewProgramLabel', { text: 'G1 X1.', line: 0, name: 'part.nc' }).lines, ['part.nc']);
  assert.deepEqual(call('viewProgramLabel', { text: 'G1 X1.', line: 0 }).lines, ['Program']);
});
