// The backplot through WebAssembly: the scene handed over as JSON records and as flat arrays
// gives the same frame, and the frame's arrays hold together.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..', '..');
const enginePromise = require(path.join(root, 'build', 'wasm', 'wasm', 'tornavix-engine.js'))();

async function engine() {
  const m = await enginePromise;
  return { m, call: (name, args) => JSON.parse(m.call(name, JSON.stringify(args))) };
}

function pack(moves) {
  const n = moves.length;
  const np = moves.reduce((s, m) => s + m.pts.length, 0);
  const a = { pts: new Float64Array(np * 3), off: new Uint32Array(n + 1), ln: new Int32Array(n), tn: new Int32Array(n),
    mode: new Int32Array(n), flg: new Uint8Array(n), rz: new Float64Array(n), feed: new Float64Array(n) };
  let p = 0;
  moves.forEach((m, i) => {
    a.off[i] = p;
    for (const q of m.pts) a.pts.set(q, 3 * p++);
    a.ln[i] = m.ln; a.tn[i] = m.tn; a.mode[i] = m.mode;
    a.flg[i] = (m.type === 'feed' ? 1 : 0) | (m.rest ? 2 : 0) | (m.side === 2 ? 4 : 0) | (m.crash ? 8 : 0);
    a.rz[i] = m.rz; a.feed[i] = m.feed;
  });
  a.off[n] = p;
  return a;
}

const settings = { type: 'lathe', stock: 1, chuck: 1, a: 5, b: 30.25, sr: 1, srz: 5, jg: 1.5, jl: 3, cd: 15 };

test('a scene from records and from arrays draws the same frame', async () => {
  const { m, call } = await engine();
  const text = fs.readFileSync(path.join(root, 'examples', 'ex_roll_both_ends.nc'), 'utf8');
  const run = call('interpret', { text, settings, tools: [], unit: 'inch' });
  assert.ok(run.ok, run.err);
  const moves = run.out;
  const args = { view: { w: 1200, h: 800, s: 20, px: 300 }, pb: { i: 60, f: 0.5 }, opt: { gs: 'mp' } };

  const a = call('viewScene', { moves, settings, tools: [], unit: 'inch', problems: [] });
  assert.ok(a.ok, a.err);
  assert.equal(a.flips, true);
  const fromJson = call('viewFrame', args);
  assert.ok(fromJson.ok, fromJson.err);

  const b = JSON.parse(m.viewScene(JSON.stringify({ settings, tools: [], unit: 'inch' }), pack(moves)));
  assert.ok(b.ok, b.err);
  const out = m.viewFrame(JSON.stringify(args));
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
});

test('bad arguments come back as errors, not crashes', async () => {
  const { m, call } = await engine();
  assert.deepEqual(call('viewFrame', { view: { w: 0, h: 10 } }), { ok: false, err: "'view' needs a positive size and scale" });
  assert.equal(call('viewFit', { view: { w: 10, h: 10 }, preset: 'side' }).err, "'preset' must be front, top or 3d");
  assert.equal(call('viewScene', { moves: 3 }).err, "'moves' must be a list of moves");
  const broken = pack([{ pts: [[0, 0, 0]], ln: 0, tn: 0, mode: 0, type: 'rapid', side: 1, rz: 0, feed: 0 }]);
  broken.off[1] = 99;
  assert.equal(JSON.parse(m.viewScene('{}', broken)).err, 'the move arrays do not fit together');
  assert.equal(JSON.parse(m.viewFrame('nope').head).ok, false);
});

test('program label: the O number, the commented N block and the part end', async () => {
  const { call } = await engine();
  const text = 'O12 (SHAFT)\nG20\nN2 (ROUGH CENTER)\nG1 X1.\nN3\nG1 X2.';
  assert.deepEqual(call('viewProgramLabel', { text, line: 5, side: 2, flips: true }).lines,
    ['O0012 SHAFT', 'N2 · ROUGH CENTER', 'End B (flipped)']);
  assert.deepEqual(call('viewProgramLabel', { text: 'G1 X1.', line: 0, name: 'part.nc' }).lines, ['part.nc']);
  assert.deepEqual(call('viewProgramLabel', { text: 'G1 X1.', line: 0 }).lines, ['Program']);
});
