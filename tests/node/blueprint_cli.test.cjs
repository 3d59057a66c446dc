// tornavix-cli dimensions and blueprint: Blueprint → Part from the command line.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const cli = path.join(__dirname, '..', '..', 'build', 'bin', 'tornavix-cli');
let dir;
before(() => { dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tornavix-blueprint-')); });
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
const refused = (args, pattern) => {
  const r = run(...args);
  assert.equal(r.status, 2, `${args.join(' ')}: ${r.stdout}`);
  assert.equal(r.stdout, '');
  const lines = r.stderr.trim().split('\n');
  assert.equal(lines.length, 1, r.stderr);
  assert.match(lines[0], pattern);
};

test('dimensions --text: a chamfer with its count, nothing from a tolerance', () => {
  assert.deepEqual(json('dimensions', '--text', '(4) 0.06 × 45°'), { dims: [{ kind: 'ch', value: 0.06 }] });
  assert.deepEqual(json('dimensions', '--text', '1.500 ±.005'), { dims: [] });
  assert.deepEqual(json('dimensions', '--text=Ø1.5 R.25'), {
    dims: [{ kind: 'dia', value: 1.5 }, { kind: 'rad', value: 0.25 }],
  });
});

test('dimensions of PDF text items: joined sign, hit boxes, groups, ignore area, turn', () => {
  const view = [1, 0, 0, -1, 0, 792];
  const item = (str, x, y, width, transform = [12, 0, 0, 12, x, y]) => ({ str, transform, width });
  const words = file('pdf.json', {
    source: 'pdf', view, scale: 1,
    items: [item('Ø', 100, 700, 8), item('1.500', 110, 700, 30), item('R.25', 200, 700, 24), item('2.000 TYP', 300, 700, 60),
      item('Ø.75', 400, 100, 24)],
    ignore: [[390, 600, 500, 800]],
  });
  const out = json('dimensions', words);
  assert.deepEqual(out.hits.map((h) => h.text), ['Ø1.500', 'R.25', '2.000 TYP']);
  assert.deepEqual(out.hits[0].box, [100, 80, 140, 92]);
  assert.equal(out.hits[1].title, 'R.25 – click to use R .25');
  assert.deepEqual(out.groups, { dia: [1.5], len: [2], rad: [0.25], ch: [] });
  assert.equal(out.turn, 0);
  assert.deepEqual(out.notes, ['Click a box in the table below, then click a number here or on the drawing to fill it in.']);

  // Most text reading bottom to top: the page would turn by 90.
  const side = file('side.json', {
    source: 'pdf', view, scale: 1, items: [item('Ø1.500 THRU ALL', 10, 10, 80, [0, 12, -12, 0, 10, 10]), item('R.2', 0, 0, 10)],
  });
  assert.equal(json('dimensions', side).turn, 90);
  // No text at all: the number reader must read the page.
  assert.equal(json('dimensions', file('blank.json', { source: 'pdf', items: [{ str: ' ' }] })).ocr, 1);
});

test('dimensions of recognised words: overlaps across passes, upright boxes, the turn', () => {
  const word = (text, x0, y0, x1, y1, confidence) => ({ text, bbox: { x0, y0, x1, y1 }, confidence });
  const words = file('ocr.json', {
    source: 'ocr', w: 200, h: 100,
    passes: [
      { turn: 0, words: [word('1.500', 20, 70, 40, 90, 60), word('NOTES', 0, 0, 9, 9, 99)] },
      { turn: 90, words: [word('-1.500', 10, 20, 30, 40, 70), word('R.25', 50, 50, 60, 60, 40)] },
      { turn: 270, words: [] },
    ],
  });
  const out = json('dimensions', words);
  assert.deepEqual(out.words, [
    { text: '1.500', box: [20, 70, 40, 90], score: 170, turn: 90 },
    { text: 'R.25', box: [50, 40, 60, 50], score: 140, turn: 90 },
  ]);
  assert.equal(out.hits[0].title, '1.500 (read by OCR – check it) – click to use length 1.5');
  assert.deepEqual(out.groups, { dia: [], len: [1.5], rad: [0.25], ch: [] });
  assert.equal(out.turn, 0);
  assert.equal(out.notes[1], 'These were read like a scan – check each one against the drawing.');
});

test('blueprint: two clicks fill a step, the profile, summary, program and stock fit', () => {
  const bp = file('bp.json', { mode: 'cum', rows: [], show: 1 });
  const ops = file('ops.json', [
    { op: 'use', dims: [{ kind: 'dia', value: 1.5 }] },
    { op: 'use', kind: 'len', value: 2 },
    { op: 'use', kind: 'ch', value: 0.25, row: 0, box: 'fs' },
    { op: 'use', kind: 'rad', value: 0.1 },
  ]);
  const out = json('blueprint', bp, '--ops', ops);
  assert.deepEqual(out.bp, { mode: 'cum', rows: [{ d: '1.5', l: '2.', ft: 'ch', fs: '.25', bt: '', bs: '' }], show: 1 });
  assert.deepEqual(out.log.map((e) => e.msg), ['', '', '',
    'Click the size box (front edge or fillet) where this goes, then click the dimension again']);
  assert.deepEqual(out.log[0].next, { row: 0, box: 'l' });
  assert.deepEqual(out.profile.moves, [
    { g: 1, x: 1, z: 0 }, { g: 1, x: 1.5, z: -0.25 }, { g: 1, x: 1.5, z: -2 }, { g: 1, x: 0, z: -2 }]);
  assert.equal(out.summary.part, 'Finished part: 1 step · largest Ø 1.5 in · length 2. in');
  assert.equal(out.summary.stock, 'Stock now: Ø2.5 × 3.5 in');
  assert.deepEqual(out.program.lines, [
    '(BLUEPRINT PART – OD PROFILE)', '(CHECK EVERY NUMBER AGAINST THE DRAWING)', 'G20', 'G28 U0 W0',
    'T0101 (OD ROUGH / FINISH)', 'G50 S1300', 'G96 S500 M3', 'G0 X2.6 Z.1', 'G71 U.06 R.02',
    'G71 P100 Q200 U.015 W.005 F.012', 'N100 G0 X1.', 'G1 Z0. F.005', 'G1 X1.5 Z-.25', 'G1 Z-2.',
    'N200 G1 X2.6', 'G70 P100 Q200', 'G0 X2.6 Z.1', 'M5', 'G28 U0 W0', 'M30']);
  assert.equal(out.fit.msg, 'Stock set to Ø1.625 × 3.25 in (part + jaw grip + a little extra)');
  assert.equal(out.fit.settings.a, 1.625);

  // Into an editor that holds a program: only the cycle; a mill is refused.
  const editor = file('prog.nc', 'G20\nT0101\n');
  const cycle = json('blueprint', bp, '--ops', ops, '--editor', editor).program.lines;
  assert.equal(cycle[2], 'G0 X2.6 Z.1');
  assert.equal(cycle.at(-1), 'G0 X2.6 Z.1');
  const mill = file('mill.json', { type: 'mill' });
  assert.deepEqual(json('blueprint', bp, '--ops', ops, '--settings', mill).program,
    { err: 'Switch Stock & Machine to Lathe first' });
  assert.deepEqual(json('blueprint', bp).fit, { err: 'Fill in the steps first' });
});

test('blueprint: mode switch there and back, guess, add, del, clear, millimetres', () => {
  const bp = file('cum.json', { rows: [{ d: 1, l: 1 }, { d: 2, l: 3 }] });
  const ops = (list) => file('o.json', list);
  let out = json('blueprint', bp, '--ops', ops([{ op: 'mode', to: 'step' }]));
  assert.deepEqual(out.bp.rows.map((r) => r.l), ['1.', '2.']);
  assert.equal(out.bp.mode, 'step');
  out = json('blueprint', bp, '--ops', ops([{ op: 'mode', to: 'step' }, { op: 'mode', to: 'cum' }]));
  assert.deepEqual(out.bp.rows.map((r) => r.l), ['1.', '3.']);
  out = json('blueprint', bp, '--ops', ops([
    { op: 'guess', dims: [{ kind: 'dia', value: 2 }, { kind: 'dia', value: 1 }], drawing: 1, ocr: 0 }]));
  assert.deepEqual(out.bp.rows.map((r) => r.d), ['1.', '2.']);
  assert.equal(out.log[0].msg, 'Added 2 steps from the Ø dimensions, smallest first – check the order and fill in the lengths');
  assert.deepEqual(out.summary.msgs, ['Step 1: enter a distance from the face', 'Step 2: enter a distance from the face']);
  out = json('blueprint', bp, '--ops', ops([{ op: 'add' }, { op: 'del', row: 0 }]));
  assert.deepEqual(out.bp.rows.map((r) => r.d), ['2.', '']);
  assert.deepEqual(json('blueprint', bp, '--ops', ops([{ op: 'clear' }])).bp.rows, []);
  out = json('blueprint', file('mm.json', { rows: [{ d: '20', l: '10' }] }), '--unit', 'mm');
  assert.equal(out.program.lines[2], 'G21');
  assert.equal(out.fit.msg, 'Stock set to Ø23. × 40.4 mm (part + jaw grip + a little extra)');
});

test('bad arguments, files and JSON: exit 2 with one line', () => {
  const bp = file('ok.json', { rows: [] });
  refused(['dimensions'], /missing WORDS\.json/);
  refused(['dimensions', '--text'], /--text needs a value/);
  refused(['dimensions', path.join(dir, 'none.json')], /cannot read/);
  refused(['dimensions', file('bad.json', '{nope')], /not JSON/);
  refused(['dimensions', file('src.json', { source: 'svg' })], /'source' must be pdf, ocr or words/);
  refused(['dimensions', file('box.json', { source: 'ocr', w: 10, h: 10, passes: [{ turn: 45 }] })], /turn/);
  refused(['blueprint'], /missing BP\.json/);
  refused(['blueprint', bp, '--unit', 'cm'], /--unit must be inch or mm/);
  refused(['blueprint', bp, '--ops', file('badops.json', [{ op: 'fly' }])], /ops\[0\]\.op/);
  refused(['blueprint', bp, '--ops', file('del.json', [{ op: 'del', row: 3 }])], /row/);
  refused(['blueprint', bp, '--ops', file('use.json', [{ op: 'use', kind: 'dia', value: -1 }])], /value/);
  refused(['blueprint', file('list.json', [1]), '--editor', path.join(dir, 'none.nc')], /cannot read|BP\.json/);
  refused(['blueprint', bp, '--settings', file('s.json', 'x')], /not JSON/);
});
