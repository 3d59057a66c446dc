// tornavix-cli designer: the Part Designer's model from the command line.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const cli = path.join(__dirname, '..', '..', 'build', 'bin', 'tornavix-cli');
let dir;
before(() => { dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tornavix-designer-')); });
after(() => fs.rmSync(dir, { recursive: true, force: true }));

const file = (name, value) => {
  const p = path.join(dir, name);
  fs.writeFileSync(p, typeof value === 'string' ? value : JSON.stringify(value));
  return p;
};
const run = (...args) => spawnSync(cli, ['designer', ...args], { encoding: 'utf8' });
const json = (...args) => {
  const r = run(...args);
  assert.equal(r.status, 0, r.stderr);
  return JSON.parse(r.stdout);
};
const close = (a, b) => assert.ok(Math.abs(a - b) < 1e-9, `${a} is not ${b}`);

test('expand builds the fillet of the example with its tangent points and centre', () => {
  // Numbers as the shop writes them (".25") read too.
  const state = file('fillet.json', '{"od":[{"x":2,"z":0},{"x":2,"z":-1,"c":{"t":"R","v":.25}},{"x":3,"z":-1}]}');
  const { segs, flat } = json('expand', state);
  assert.deepEqual(segs, [
    { t: 'L', a: [2, 0], b: [2, -0.75] },
    { t: 'A', a: [2, -0.75], b: [2.5, -1], g: 2, R: 0.25, c: [2.5, -0.75] },
    { t: 'L', a: [2.5, -1], b: [3, -1] },
  ]);
  assert.equal(flat.length, 27);
  assert.deepEqual(flat.at(-1), [3, -1]);
  // The bore is empty: no segments, no points.
  assert.deepEqual(json('expand', state, '--side', 'bo'), { segs: [], flat: [] });
});

test('state reads a stored record over the defaults: st field by field, ops one level deep', () => {
  const stored = file('stored.json', {
    st: { od: 3 }, od: [{ x: 2, z: 0 }, { x: 'abc', z: 1 }], act: 'bo', snap: 0,
    ops: { mx: 500, list: [{ k: 'face' }], odR: [1, null], boR: 'nonsense' }, show: 0, _tab: 4,
    ger: { od: [{ t: 'L', ang: 90, lpz: 0 }] }, gerP: { od: '[{"x":2,"z":0}]' }, extra: 1,
  });
  const { state } = json('state', stored);
  assert.deepEqual(state.st, { od: 3, id: 0, len: 12, face: 0.06, name: '', mat: '' });
  assert.deepEqual(state.od, [{ x: 2, z: 0 }]);  // a point that does not read is left out
  const { list, ...settings } = state.ops;
  assert.deepEqual(settings, { mx: 500, gear: 'M42', clr: 0.1, home: 5, odR: [1, null] });
  // The operation gets its defaults and an id.
  assert.equal(list.length, 1);
  assert.equal(list[0].k, 'face');
  assert.equal(list[0].f, 0.012);
  assert.match(list[0].id, /^op[0-9a-z]+$/);
  assert.equal(state.act, 'bo');
  assert.equal(state.snap, 0);
  assert.equal(state.show, 0);
  assert.equal(state._tab, 4);
  assert.deepEqual(state.gerP, { od: '[{"x":2.0,"z":0.0}]' });
  assert.equal(state.extra, undefined);
  const defaults = json('state', file('empty.json', {})).state;
  assert.deepEqual(
    { tool: defaults.tool, snap: defaults.snap, cs: defaults.cs, ca: defaults.ca, show: defaults.show, view: defaults.view,
      xla: defaults.xla, tr: defaults.tr, vnc: defaults.vnc, ger: defaults.ger, act: defaults.act },
    { tool: 'sel', snap: 0.125, cs: 0.03, ca: 30, show: 1, view: 'pts', xla: 0, tr: 0.25, vnc: null, ger: {}, act: 'od' },
  );
});

test('number reads decimals and fractions and writes the designer format', () => {
  assert.deepEqual(json('number', '3/16'), { value: 0.1875, text: '.1875' });
  assert.deepEqual(json('number', '-0.00001'), { value: -0.00001, text: '0.' });
  assert.deepEqual(json('number', '1.23456', '--unit', 'mm'), { value: 1.23456, text: '1.235' });
  assert.deepEqual(json('number', 'abc'), { value: null, text: '' });
});

test('elements and profile convert both ways; a bad row exits 1 with its note', () => {
  const state = file('steps.json', {
    od: [{ x: 1.5, z: 0 }, { x: 2, z: 0, c: { t: 'C', v: 0.03, ang: 30 } }, { x: 2, z: -1 }, { x: 3, z: -1 }],
  });
  const { rows } = json('elements', state);
  assert.deepEqual(rows[0], { t: 'L', ang: 180, lpz: 0, lpx: 1.5, epz: null, epx: null });
  assert.deepEqual(rows[2], { t: 'C', v: 0.03, ang: 30 });
  assert.deepEqual(rows.at(-1), { t: 'L', ang: 180, lpz: -1, lpx: 3, epz: null, epx: null });
  const back = json('profile', file('rows.json', rows), '--side', 'od');
  assert.deepEqual(back, {
    pts: [{ x: 1.5, z: 0 }, { x: 2, z: 0, c: { t: 'C', v: 0.03, ang: 30 } }, { x: 2, z: -1 }, { x: 3, z: -1 }],
    bad: -1, msg: [], note: '',
  });
  const bad = run('profile', file('bad.json', [rows[0], { t: 'F', v: null }]), '--side', 'od');
  assert.equal(bad.status, 1);
  assert.deepEqual(JSON.parse(bad.stdout), {
    pts: [{ x: 1.5, z: 0 }], bad: 1, msg: ['Fillet needs a size'], note: 'Row 2: Fillet needs a size',
  });
});

test('pick snaps and hits in canvas pixels with the pixel ratio', () => {
  const state = file('pick.json', { od: [{ x: 2, z: 0 }, { x: 2, z: -1 }], snap: 0.125, st: { od: 40 } });
  // 100 canvas pixels per unit: screen x = 400 + 100 Z, y = 300 − 50 X.
  const view = file('view.json', { s: 100, ox: 0, oy: 0, w: 800, h: 600, dpr: 1 });
  assert.deepEqual(json('pick', state, '--view', view, '--at', '395,203'),
    { snap: { x: 2, z: 0, how: 'point' }, hit: { k: 'pt', p: 'od', i: 0 } });
  assert.deepEqual(json('pick', state, '--view', view, '--at', '352,203'),
    { snap: { x: 2, z: -0.5, how: 'grid' }, hit: { k: 'seg', p: 'od', i: 0 } });
  assert.deepEqual(json('pick', state, '--view', view, '--at', '352,215', '--ref', '2,-1'),
    { snap: { x: 1.75, z: -0.5, how: 'grid' }, hit: null });
  assert.deepEqual(json('pick', state, '--view', view, '--at', '352,208', '--ref', '2,-1'),
    { snap: { x: 2, z: -0.5, how: 'grid' }, hit: { k: 'seg', p: 'od', i: 0 } });
  // 15 pixels from a point: within the radius only at a pixel ratio of 2 (grid snap off).
  const free = file('free.json', { od: [{ x: 2, z: 0 }], snap: 0, st: { od: 40 } });
  const hiDpi = file('view2.json', { s: 100, ox: 0, oy: 0, w: 800, h: 600, dpr: 2 });
  assert.equal(json('pick', free, '--view', hiDpi, '--at', '385,200').snap.how, 'point');
  assert.deepEqual(json('pick', free, '--view', view, '--at', '385,200').snap, { x: 2, z: -0.15, how: '' });
});

test('edit runs operations with their messages, undo and the stock exchange', () => {
  const state = file('edit.json', { od: [{ x: 2, z: 0 }, { x: 2, z: -1 }, { x: 3, z: -1 }], tr: 0.125 });
  const settings = file('settings.json', { a: 6, b: 7, fa: 0.1 });
  const ops = file('ops.json', [
    { op: 'add', at: [3, -2] },
    { op: 'tangent', l1: { k: 'seg', p: 'od', i: 1 }, l2: { k: 'seg', p: 'od', i: 2 }, at: [2.8, -1.1] },
    { op: 'corner', hit: { k: 'seg', p: 'od', i: 0 } },
    { op: 'type', text: 'X3.5 A90' },
    { op: 'undo' },
    { op: 'redo' },
    { op: 'start', p: 'od', i: 1 },
    { op: 'delete', hit: { k: 'pt', p: 'od', i: 4 } },
    { op: 'dc', field: 'xd', text: '2.5' },
    { op: 'zmax', raw: '4.5', fin: '4', tube: 0 },
    { op: 'toStock' },
    { op: 'show' },
    { op: 'frobnicate' },
    { op: 'move', p: 'od', i: 9, to: [1, 1] },
    { op: 'rows', p: 'bo', rows: [{ t: 'L', ang: 180, lpz: 0, lpx: 1, epx: 'x' }, { t: 'L', ang: 270, lpz: -1 }] },
  ]);
  const out = json('edit', state, '--ops', ops, '--settings', settings);
  assert.deepEqual(out.log, [
    { op: 'add', done: 1, msg: '' },
    { op: 'tangent', done: 1, msg: 'R.125 put on point 3' },
    { op: 'corner', done: 0, msg: 'Click a point (a corner) to chamfer or round it' },
    { op: 'type', done: 1, msg: '' },
    { op: 'undo', done: 1, msg: '' },
    { op: 'redo', done: 1, msg: '' },
    { op: 'start', done: 1, msg: '' },
    { op: 'delete', done: 1, msg: '' },
    { op: 'dc', done: 1, msg: '' },
    { op: 'zmax', done: 1, msg: 'Document Control: Z Max .19, Z Min -4.31' },
    { op: 'toStock', done: 1, msg: 'Stock & Machine set to Ø2.5 × 4.5' },
    { op: 'show', done: 1, msg: 'Hidden on the simulator graph' },
    { op: 'frobnicate', done: 0, msg: 'unknown operation: frobnicate' },
    { op: 'move', done: 0, msg: 'There is no point 10 in the OD profile' },
    { op: 'rows', done: 1, msg: '' },
  ]);
  assert.deepEqual(out.state.od, [{ x: 2, z: 0 }, { x: 2, z: -1 }, { x: 3, z: -1, c: { t: 'R', v: 0.125 } }, { x: 3, z: -2 }]);
  assert.deepEqual(out.state.ops.odR, [1, null]);
  assert.deepEqual(out.undo, { n: 8, at: 7 });
  assert.deepEqual(out.snapshot.R, { odR: [1, null], boR: null });
  assert.deepEqual(out.snapshot.od, out.state.od);
  assert.equal(out.snapshot.ops, undefined);
  assert.deepEqual(out.state.bo, [{ x: 1, z: 0 }, { x: 1, z: -1 }]);
  // What the state writes reads back the same, the Geometry Expert rows included; while the bore
  // holds the points they made, the table shows those rows.
  const written = file('written.json', out.state);
  assert.deepEqual(json('state', written).state, out.state);
  assert.deepEqual(json('elements', written, '--side', 'bo').rows, [
    { t: 'L', ang: 180, lpz: 0, lpx: 1, epz: null, epx: null },
    { t: 'L', ang: 270, lpz: -1, lpx: null, epz: null, epx: null },
  ]);
  const s = out.settings;
  assert.deepEqual([s.a, s.id, s.b, s.ptype, s.fa], [2.5, 0, 4.5, 'bar', 0.1]);
  // Without a drawing there is no snapshot, and without toStock no settings.
  const empty = json('edit', file('none.json', {}), '--ops', file('ops2.json', [{ op: 'fromStock' }]),
    '--settings', settings);
  assert.equal(empty.snapshot, null);
  assert.equal(empty.settings, null);
  assert.deepEqual(empty.state.st, { od: 6, id: 0, len: 7, face: 0.1, name: '', mat: '' });
});

test('mistakes are one line on stderr and exit 2', () => {
  const state = file('ok.json', {});
  const cases = [
    [['frob'], 'unknown designer subcommand: frob'],
    [[], 'designer needs a subcommand: state, number, expand, elements, profile, pick, edit, program, material or preview'],
    [['program', file('list.json', '[1]')], 'STATE.json must be a Part Designer state (a JSON record)'],
    [['program', state, '--prefs', file('p.json', 'nope')], `--prefs ${path.join(dir, 'p.json')} is not JSON`],
    [['material', state, 'Unobtainium'], 'not a material in the list: Unobtainium'],
    [['material', state], 'material needs STATE.json and a material NAME'],
    [['state', path.join(dir, 'missing.json')], `cannot read ${path.join(dir, 'missing.json')}: No such file or directory`],
    [['state', file('broken.json', '{"od": [')], `STATE.json ${path.join(dir, 'broken.json')} is not JSON`],
    [['expand', state, '--side', 'id'], '--side must be od or bo, not id'],
    [['profile', file('r.json', [])], 'profile needs --side od|bo'],
    [['pick', state, '--view', file('v.json', { s: 100, ox: 0, oy: 0, w: 800, h: 600 }), '--at', '1'],
      '--at must be two numbers A,B, not 1'],
    [['pick', state, '--view', file('v0.json', { s: 0, ox: 0, oy: 0, w: 800, h: 600 }), '--at', '1,2'],
      "'view' needs a positive scale, size and pixel ratio"],
    [['edit', state, '--ops', file('o.json', { op: 'add' })], "'ops' must be a list of operations"],
  ];
  for (const [args, message] of cases) {
    const r = run(...args);
    assert.equal(r.status, 2, args.join(' '));
    assert.equal(r.stderr, `tornavix-cli: ${message}\n`, args.join(' '));
    assert.equal(r.stdout, '');
  }
});

test('program prints the stepped shaft line by line; the refusal exits 1 and still prints', () => {
  const state = file('shaft.json', '{"od":[{"x":6,"z":0},{"x":6,"z":-2},{"x":8,"z":-2}]}');
  const r = run('program', state);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stderr, '');
  const lines = r.stdout.split('\n');
  assert.deepEqual(lines.slice(0, 6), ['%', 'O0001(PART DESIGNER)', '(STOCK OD 8. X 12. LONG)',
    '(MADE IN TORNAVIX PART DESIGNER - CHECK EVERY NUMBER)', 'G20', 'N1(FACE)']);
  assert.deepEqual(lines.slice(-4), ['G0Z5.', 'M30', '%', '']);
  const inserted = run('program', state, '--insert').stdout.split('\n');
  assert.equal(inserted[0], '(STOCK OD 8. X 12. LONG)');
  assert.ok(!inserted.includes('%') && !inserted.includes('M30'));
  const prefs = file('prefs.json', { app: 'xz1', nown: 0 });
  const settings = file('settings.json', { arcRev: 1, jg: 50 });
  const out = json('program', state, '--prefs', prefs, '--settings', settings, '--json');
  assert.ok(out.lines.includes('(FACE)') && out.lines.includes('N1G50S621M42') && out.lines.includes('G0X8.2Z.16M8'));
  assert.deepEqual(out.warnings, []);
  assert.equal(out.settings.jg, 9.815);
  assert.equal(out.settings.arcRev, 1);
  assert.equal(out.grip, 'Jaw grip set to 9.815 so the jaws clear the deepest cut (Z-2.)');
  const empty = run('program', file('blank.json', {}));
  assert.equal(empty.status, 1);
  assert.equal(empty.stderr, 'warning: Draw the OD (and bore) first – pick ╱ Line or ▭ Shape\n');
  assert.ok(empty.stdout.startsWith('%\n'));
});

test('material rescales the speeds and preview gives the roughing passes', () => {
  const state = file('mat.json', '{"od":[{"x":6,"z":0},{"x":6,"z":-2},{"x":8,"z":-2}]}');
  const picked = json('material', state, 'Brass');
  assert.equal(picked.state.st.mat, 'Brass');
  assert.equal(picked.msg, 'Brass: SFPM set to 1200 rough, 1470 finish (scaled from your mild-steel speeds) – change any of them under Machining');
  const preview = json('preview', state);
  assert.equal(preview.od.length, 9);
  assert.deepEqual(preview.od[0], [7.8, 0.16, 7.8, -2]);
  assert.deepEqual(preview.bo, []);
});
