// The Format menu's transforms through the WebAssembly API, as the page calls them.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const enginePath = path.join(__dirname, '..', '..', 'build', 'wasm', 'wasm', 'tornavix-engine.js');
const enginePromise = require(enginePath)()
  // A session of its own, as the page makes one: it holds the last analysis between calls.
  .then((m) => Object.assign(m, { session: new m.Session() }));

async function call(name, args) {
  const engine = await enginePromise;
  return JSON.parse(engine.session.call(name, JSON.stringify(args)));
}

const inchProgram = 'G20\nG0 X2.5 Z.1 (STOCK 2.5)\nG1 Z-1.25 F.012\nG2 X3. W-.25 K-.25\nG71 P100 Q200 U.02 W.005\n';
const settings = { type: 'lathe', a: 2.5, b: 3.5, id: 0, hx: 10, hz: 5, jg: 1, jl: 2, jh: 2, cd: 12.5, xm: 25,
  z0: -130, z1: 25, rr: 394, mx: 1300, tc: 2, srz: 5, dia: 1, fa: 0.0313 };
const tools = [{ n: 1, name: 'ROUGHER', nr: 0.0313, bd: 0, bl: 1.25, col: 'ff0000' }, { n: 5, nr: 0.0156, bd: 0.75, bl: 3 }];

test('inch to mm and straight back restores the text, settings and tools exactly', async () => {
  const there = await call('convertUnits', { text: inchProgram, unit: 'inch', to: 'mm', settings, tools });
  assert.equal(there.ok, true);
  assert.equal(there.changed, true);
  assert.equal(there.unit, 'mm');
  assert.equal(there.text, 'G21\nG0 X63.5 Z2.54 (STOCK 2.5)\nG1 Z-31.75 F0.3048\nG2 X76.2 W-6.35 K-6.35\nG71 P100 Q200 U0.508 W0.127\n');
  assert.equal(there.message, 'Converted 9 values to mm (stock, jaws, home and tools scaled; P/Q/D words untouched)');
  // Every length field scaled to 4 decimals; the others (mx, tc, srz, fa, dia) untouched.
  assert.deepEqual(there.settings, { ...settings, a: 63.5, b: 88.9, hx: 254, hz: 127, jg: 25.4, jl: 50.8, jh: 50.8,
    cd: 317.5, xm: 635, z0: -3302, z1: 635, rr: 10007.6 });
  assert.deepEqual(there.tools, [{ ...tools[0], nr: 0.795, bl: 31.75 }, { n: 5, nr: 0.3962, bd: 19.05, bl: 76.2 }]);

  const back = await call('convertUnits', { text: there.text, unit: there.unit, to: 'inch', settings: there.settings,
    tools: there.tools, snaps: there.snaps });
  assert.equal(back.message, 'Back to inches – original values restored exactly');
  assert.equal(back.text, inchProgram);
  assert.deepEqual(back.settings, settings);
  assert.deepEqual(back.tools, tools);
  assert.equal(back.unit, 'inch');

  // And forth again through the same snapshots.
  const again = await call('convertUnits', { text: back.text, unit: back.unit, to: 'mm', settings: back.settings,
    tools: back.tools, snaps: back.snaps });
  assert.equal(again.message, 'Back to millimeters – original values restored exactly');
  assert.equal(again.text, there.text);
});

test('an edit after the conversion converts again instead of restoring', async () => {
  const there = await call('convertUnits', { text: inchProgram, unit: 'inch', to: 'mm', settings, tools });
  const edited = `${there.text}G0 X100.\n`;
  const back = await call('convertUnits', { text: edited, unit: 'mm', to: 'inch', settings: there.settings,
    tools: there.tools, snaps: there.snaps });
  assert.match(back.message, /^Converted 10 values to inches/);
  assert.equal(back.text.split('\n')[1], 'G0 X2.5 Z0.1 (STOCK 2.5)');
  assert.equal(back.settings.a, 2.5);
  const already = await call('convertUnits', { text: back.text, unit: 'inch', to: 'inch', settings, tools });
  assert.deepEqual([already.changed, already.message], [false, 'Already in inches – nothing converted']);
});

test('a marked-unit program converts without settings or tools', async () => {
  const r = await call('convertUnits', { text: 'G0 X1.', unit: 'inch', to: 'mm' });
  assert.deepEqual([r.text, r.unit, r.settings, r.tools], ['G0 X25.4', 'mm', null, null]);
});

test('dialog errors keep the dialog; bad arguments are refused', async () => {
  const cases = [
    ['shiftMirror', { text: 'G1 Z1.', op: 'shift', axis: 'Z', amount: '' }, 'Type an amount'],
    ['shiftMirror', { text: 'G1 Z1.', op: 'mirror', axis: 'X', amount: 0 }, 'Mirroring X on a lathe would put the tool past center – mirror Z instead'],
    ['shiftMirror', { text: 'G1 X1.', op: 'shift', axis: 'Z', amount: '.5' }, 'No Z values to change in that range'],
    ['renumberBlocks', { text: 'G0 X1.', mode: 'every', start: '', step: '10' }, 'Start must be 0 or more and the step at least 1'],
    ['renumberBlocks', { text: 'G0 X1.', mode: 'every', start: '10', step: '0' }, 'Start must be 0 or more and the step at least 1'],
  ];
  for (const [name, args, message] of cases) {
    const r = await call(name, args);
    assert.deepEqual([r.ok, r.changed, r.keep, r.message, r.text], [true, false, true, message, args.text], message);
  }
  const refused = [
    ['shiftMirror', { text: '', axis: 'Y', amount: '1' }, 'a lathe has no Y axis'],
    ['shiftMirror', { text: '', op: 'turn', amount: '1' }, "'op' must be shift or mirror, not turn"],
    ['renumberBlocks', { text: '', mode: 'all' }, "'mode' must be every, existing or remove, not all"],
    ['convertUnits', { text: '', to: 'cm' }, "'to' must be inch or mm, not cm"],
    ['convertUnits', { text: '', to: 'mm', tools: {} }, "'tools' must be a list"],
    ['addSpaces', {}, "'text' must be a text"],
  ];
  for (const [name, args, err] of refused) assert.deepEqual(await call(name, args), { ok: false, err }, err);
});

test('shift and mirror of the selected lines, typed as numbers or text', async () => {
  const text = 'G0 Z1.\nG1 Z.5\nG1 Z0\n';
  const r = await call('shiftMirror', { text, op: 'shift', axis: 'Z', amount: -0.25, first: 1, last: 2 });
  assert.equal(r.text, 'G0 Z1.\nG1 Z.25\nG1 Z-0.25\n');
  assert.equal(r.message, "2 lines changed – press ↶ Undo if it's not what you wanted");
  const m = await call('shiftMirror', { text, op: 'mirror', axis: 'Z', amount: '0.5', machine: 'lathe' });
  assert.equal(m.text, 'G0 Z0.\nG1 Z.5\nG1 Z1.\n');
});
