// tornavix-cli limits and measure: the per-tool limits and the graph's measure tool.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const cli = path.join(__dirname, '..', '..', 'build', 'bin', 'tornavix-cli');
let dir;
before(() => { dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tornavix-measure-')); });
after(() => fs.rmSync(dir, { recursive: true, force: true }));

const file = (name, value) => {
  const p = path.join(dir, name);
  fs.writeFileSync(p, typeof value === 'string' ? value : JSON.stringify(value));
  return p;
};
const run = (...args) => spawnSync(cli, args, { encoding: 'utf8' });
const json = (...args) => {
  const r = run(...args);
  assert.equal(r.status, 0, r.stderr);
  return JSON.parse(r.stdout);
};

// An OD turned from X2 at Z0 to Z-1 and up the shoulder to X2.4; T0202 between two uses of T0101.
const PROGRAM = `%
O1000
G20 G18
G00 X6. Z2.
T0101
G97 S1000 M03
G00 X2.2 Z0.1
G01 X2. Z0. F.01
Z-1.
X2.4
G00 X3. Z1.
T0202
G00 X1.5 Z0.1
G01 Z-0.5 F.008
G00 X3. Z1.
T0101
G00 X1.8 Z0.1
G01 Z-2. F.01
G00 X3. Z1.
M30
%
`;

test('limits: one row per tool in order of first use, key 0 before the first T word', () => {
  const { rows, feed, rapid } = json('limits', file('p.nc', PROGRAM));
  assert.deepEqual(rows.map((r) => [r.key, r.tool, r.ln]), [[0, 'T0000', 3], [1, 'T0101', 6], [2, 'T0202', 12]]);
  const t1 = rows[1];
  // Both uses of T0101: the first OD (X2 to X2.4) and the second (X1.8 down to Z-2).
  assert.deepEqual(t1.feed.x, [1.8, 2.4]);
  assert.deepEqual(t1.feed.z, [-2, 0.1]);
  assert.equal(rows[0].feed, null);
  assert.deepEqual(rows[2].feed.x, [1.5, 1.5]);
  assert.ok(t1.time > 0 && rows[2].time > 0);
  assert.deepEqual(feed.x, [1.5, 2.4]);
  assert.equal(rapid.x[1], 10); // the first rapid starts at home, X10
  // Radius mode: X is not doubled.
  const radius = json('limits', file('p.nc', PROGRAM), '--settings', file('r.json', { dia: 0 }));
  assert.deepEqual(radius.rows[2].feed.x, [1.5, 1.5]);
});

test('measure: an OD end and a shoulder end, the hover box and the part corners', () => {
  // Front view, 100 pixels per inch, no pan: x = 400 + 100 Z, y = 300 - 100 r.
  const view = file('v.json', { yaw: 0, pitch: 0, s: 100, px: 0, py: 0, w: 800, h: 600 });
  const out = json('measure', file('p.nc', PROGRAM), '--view', view, '--click', '402,201', '--click', '302,181',
    '--settings', file('s.json', { stock: 1, a: 2.5, b: 4 }));
  assert.deepEqual(out.clicks.map((c) => c.snap.kind), ['end point', 'end point']);
  assert.deepEqual(out.labels, ['X 2  Z 0', 'X 2.4  Z -1']);
  assert.deepEqual(out.result.lines, ['ΔX 0.4 (dia)', 'ΔZ -1', 'Distance 1.0198', 'Angle 11.3° from Z']);
  assert.equal(out.result.angle, 11.31);
  assert.equal(out.result.dy, null);
  // The bar's raw end at the face is a corner of the part as cut, above and below the centre line.
  assert.ok(out.corners.length >= 2);
  assert.ok(out.corners.every((p) => p.length === 3));

  // One pick and a hover over the shoulder end: the box shows the first three results.
  const one = json('measure', file('p.nc', PROGRAM), '--view', view, '--click', '402,201', '--hover', '302,181');
  assert.deepEqual(one.hover.lines, ['X 2.4  Z -1', '🔒 end point', 'ΔX 0.4 (dia)', 'ΔZ -1', 'Distance 1.0198']);
  assert.equal(one.result, null);

  // A turned view: a click in open space finds nothing and says so; the picks stay.
  const turned = file('t.json', { yaw: -0.6, pitch: 0.5, s: 100, px: 0, py: 0, w: 800, h: 600 });
  const miss = json('measure', file('p.nc', PROGRAM), '--view', turned, '--click', '5,5');
  assert.equal(miss.clicks[0].snap, null);
  assert.equal(miss.clicks[0].msg, 'Switch to the Front view to measure in open space, or click on the part / tool path');
  assert.deepEqual(miss.pts, []);
});

test('bad arguments exit 2 with one line', () => {
  const p = file('p.nc', PROGRAM);
  const view = file('v.json', { s: 100, w: 800, h: 600 });
  for (const args of [
    ['measure', p],
    ['measure', p, '--view', view, '--click', '4,x'],
    ['measure', p, '--view', file('bad.json', '{nope')],
    ['limits', path.join(dir, 'missing.nc')],
    ['limits', p, '--unit', 'feet'],
  ]) {
    const r = run(...args);
    assert.equal(r.status, 2, args.join(' '));
    assert.ok(r.stderr.trim().length > 0);
  }
});
