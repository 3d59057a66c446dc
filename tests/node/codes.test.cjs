// The code dictionary through the WebAssembly API (what the page calls) and through the CLI.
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

async function call(name, args) {
  const engine = await enginePromise;
  return JSON.parse(engine.session.call(name, JSON.stringify(args)));
}

test('the help line picks block and fields the same way in the page engine', async () => {
  const cases = [
    ['G71 U.1 R.03', 'lathe', 'G71', 1, 2, 'U R'],
    ['G71 P100 Q200 U.02 W.005 F.01', 'lathe', 'G71', 2, 2, 'P Q U W F'],
    ['G90 X1.9 Z-1. F.01', 'lathe', 'G90', 1, 1, 'X Z F'],
    ['G90 G54', 'mill', 'G90', 1, 1, ''],
  ];
  for (const [line, machine, id, block, blocks, marked] of cases) {
    const help = await call('codeHelpLine', { line, machine });
    assert.equal(help.ok, true, line);
    assert.equal(help.main.id, id, line);
    assert.deepEqual([help.block, help.blocks], [block, blocks], line);
    assert.equal(help.fields.filter((f) => f.has).map((f) => f.l).join(' '), marked, line);
  }
  const g90 = await call('codeHelpLine', { line: 'G90', machine: 'lathe' });
  assert.equal(g90.main.name, 'Turning cycle (straight / taper)');
  assert.equal(g90.fields.length, 4);
  assert.deepEqual(await call('codeHelpLine', { line: 'X1. Z2.' }), { ok: true, main: null });
});

test('a user code replaces the library row and becomes known', async () => {
  const mine = { 24: 'CHIP CONVEYOR ON', 600: 'Bar feeder load' };
  const { entry } = await call('codeEntry', { code: 'M24', mine });
  assert.deepEqual(entry, {
    key: 'M24|B', id: 'M24', name: 'CHIP CONVEYOR ON', type: 'B', b: [[]], note: 'Your machine – added by you.',
    p: 'M24', mine: 1,
  });
  assert.ok(!(await call('knownMCodes', {})).codes.includes(600));
  assert.ok((await call('knownMCodes', { mine })).codes.includes(600));
  const checks = [
    [{ number: 'M600', text: ' Bar feeder load ' }, { ok: true, n: 600, text: 'Bar feeder load', message: 'M600 saved: Bar feeder load' }],
    [{ number: '12345', text: 'x' }, { ok: false, err: 'Enter an M number, e.g. 24' }],
    [{ number: '24', text: '' }, { ok: false, err: 'Describe what M24 does' }],
  ];
  for (const [args, want] of checks) assert.deepEqual(await call('myCodeCheck', args), want);
});

test('the form builds lines, with semicolons when the editor adds them', async () => {
  const values = [['', '', ''], ['.9', '-1.', '', '0383', '50', '.0625']];
  assert.deepEqual((await call('codeBuild', { key: 'G76|L', values })).lines, ['G76 X.9 Z-1. P0383 Q50 F.0625']);
  values[0] = ['020060', '50', '.001'];
  assert.deepEqual((await call('codeBuild', { key: 'G76|L', values, semi: 1 })).lines,
    ['G76 P020060 Q50 R.001;', 'G76 X.9 Z-1. P0383 Q50 F.0625;']);
  assert.deepEqual((await call('codeBuild', { key: 'M8|B' })).lines, ['M8']);
});

test('the right-click help looks back for the motion still active', async () => {
  const text = 'O0100\nG0 X2. Z.1\nG1 Z-1. F.01\n(TURN)\nX2.2\nO0200\nX1.';
  const menu = async (line) => (await call('codeHelpMenu', { text, line })).items.map((i) => i.label);
  assert.deepEqual(await menu(4), ['❓ Help: G1 – Linear feed move (still active)']);
  assert.deepEqual(await menu(6), ['❓ G/M code help']);
  assert.deepEqual(await menu(1), ['❓ Help: G0 – Rapid move']);
  const insert = await call('codeInsertField', { line: 'G71 U.1 (ROUGH)', letter: 'R' });
  assert.deepEqual(insert, { ok: true, line: 'G71 U.1 R (ROUGH)', caret: 9 });
});

test('bad arguments are answered, not thrown', async () => {
  const cases = [
    ['codeHelpLine', { line: 'G1', machine: 'robot' }, "'machine' must be lathe or mill, not robot"],
    ['codeList', { mine: { M9X: 'x' } }, "'mine' holds M9X, not an M number 0-9999"],
    ['codeList', { mine: { 24: 5 } }, "'mine' M24 must be a text"],
    ['codeList', { mine: 5 }, "'mine' must be a map of M numbers or a list"],
    ['codeBuild', { key: 'G999|B' }, 'no code G999|B in the list'],
    ['codeBuild', { key: 'G1|B', values: 'X1' }, "'values' must be a list of blocks"],
    ['codeInsertField', { line: 'G1', letter: 'XY' }, "'letter' must be one address letter"],
    ['codeHelpMenu', { text: 'G1', line: 0.5 }, "'line' must be a whole number"],
  ];
  for (const [name, args, err] of cases) assert.deepEqual(await call(name, args), { ok: false, err }, name);
});

test('tornavix-cli codes: list, entry, search and the user codes file', () => {
  const run = (...args) => spawnSync(cli, ['codes', ...args], { encoding: 'utf8' });
  const list = JSON.parse(run().stdout).list;
  assert.equal(list.length, 171);
  assert.equal(JSON.parse(run('G90', '--machine', 'mill').stdout).entry.name, 'Absolute mode');
  assert.equal(JSON.parse(run('g90').stdout).entry.name, 'Turning cycle (straight / taper)');
  assert.equal(JSON.parse(run('m08').stdout).entry.id, 'M8');
  assert.deepEqual(JSON.parse(run('high-pressure', 'coolant').stdout).list.map((e) => e.id), ['M88', 'M89']);
  const thread = JSON.parse(run('thread').stdout).list.map((e) => e.id);
  for (const id of ['G32', 'G76', 'G92']) assert.ok(thread.includes(id), id);

  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tvx-codes-'));
  const file = path.join(dir, 'mine.json');
  fs.writeFileSync(file, JSON.stringify({ 24: 'CHIP CONVEYOR ON' }));
  assert.equal(JSON.parse(run('M24', '--mine', file).stdout).entry.name, 'CHIP CONVEYOR ON');
  fs.writeFileSync(file, '{oops');
  const failures = [
    [['G400'], 1, 'tornavix-cli: G400 isn’t in the G/M code list'],
    [['--mine', file], 2, `tornavix-cli: ${file} is not JSON`],
    [['--mine', path.join(dir, 'none.json')], 2, `tornavix-cli: cannot read ${path.join(dir, 'none.json')}: No such file or directory`],
    [['G1', '--machine', 'robot'], 2, 'tornavix-cli: --machine must be lathe or mill, not robot'],
    [['--all'], 2, 'tornavix-cli: unknown option --all'],
  ];
  for (const [args, status, message] of failures) {
    const r = run(...args);
    assert.equal(r.status, status, args.join(' '));
    assert.equal(r.stderr.split('\n')[0], message);
    assert.equal(r.stdout, '');
  }
  fs.rmSync(dir, { recursive: true, force: true });
});
