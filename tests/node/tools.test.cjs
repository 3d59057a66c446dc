// The tool table through the WebAssembly API and through tornavix-cli tools.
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
const run = (...args) => spawnSync(cli, args, { encoding: 'utf8' });
const shop = path.join(root, 'examples', 'shop_shaft.nc');

async function call(name, args) {
  const engine = await enginePromise;
  return JSON.parse(engine.session.call(name, JSON.stringify(args)));
}

function tempJson(value) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tornavix-tools-'));
  const file = path.join(dir, 'tools.json');
  fs.writeFileSync(file, typeof value === 'string' ? value : JSON.stringify(value));
  return file;
}

test('the WebAssembly build guesses the shop program exactly as the CLI does', async () => {
  const text = fs.readFileSync(shop, 'utf8');
  const wasm = await call('toolsFromComments', { tools: [], text, unit: 'inch' });
  assert.equal(wasm.ok, true);
  const r = run('tools', 'guess', shop);
  assert.equal(r.status, 0, r.stderr);
  const native = JSON.parse(r.stdout);
  assert.deepEqual(native.tools, wasm.tools);
  assert.equal(native.message, wasm.message);
  assert.deepEqual(native.tools.map((t) => [t.n, t.name, t.type, t.ins, t.nr]), [
    [1, 'ROUGHER CNMG 432', 'OD turn', 'CNMG', 0.0313],
    [2, 'FINISHER DNMG 431', 'Finisher', 'DNMG', 0.0156],
    [3, 'GROOVER .125 WIDE', 'Groove', '', 0.0625],
    [4, 'CENTER DRILL #5', 'Center', '', 0],
    [5, '1/2 DRILL', 'Drill', '', 0],
    [6, 'BORING BAR CCMT 321', 'Boring', 'CCMT', 0.0156],
    [313, 'THREADER 60 DEG', 'Thread', '', 0.031],
  ]);
  assert.equal(native.tools.every((t) => t.auto === 1), true);
  assert.equal(native.message, '🔧 Tool Manager set up from the program: T1 ROUGHER CNMG 432 (OD turn), '
    + 'T2 FINISHER DNMG 431, T3 GROOVER .125 WIDE, T4 CENTER DRILL #5, T5 1/2 DRILL, T6 BORING BAR CCMT 321, '
    + 'T313 THREADER 60 DEG – check them in 🔧 Tool Manager; Ctrl+Z undoes it');
});

test('tools guess takes the unit from G20/G21 unless --unit says otherwise', () => {
  const file = tempJson('O1 (METRIC)\nG21\n(T1 ROUGHER CNMG)\nT0101\n(T5 BORING BAR)\nT0505\n');
  const cases = [[[], 0.8, 75], [['--unit', 'inch'], 0.031, 3], [['--unit', 'mm'], 0.8, 75]];
  for (const [extra, nr, bl] of cases) {
    const r = run('tools', 'guess', file, ...extra);
    assert.equal(r.status, 0, r.stderr);
    const { tools } = JSON.parse(r.stdout);
    assert.deepEqual([tools[0].nr, tools[1].bl], [nr, bl], extra.join(' '));
  }
});

test('the page reads the tool unit from the program, else the marked unit', async () => {
  const cases = [['G21\nT0101', 'inch', 'mm'], ['(G21)\nG20', 'mm', 'inch'], ['T0101', 'mm', 'mm'], ['', 'inch', 'inch']];
  for (const [text, marked, unit] of cases) {
    assert.deepEqual(await call('toolUnit', { text, marked }), { ok: true, unit }, text);
  }
  assert.deepEqual(await call('toolUnit', { text: '', marked: 'cm' }), { ok: false, err: "'unit' must be inch or mm, not cm" });
});

test('old entries convert and bad tool records come back as errors', async () => {
  const view = await call('toolsView', {
    tools: [{ n: 4, name: 'A', type: 'Part-off', off: 14, offSet: 1 }, { n: 5, name: 'B', off: 9 }], unit: 'inch',
  });
  assert.equal(view.ok, true);
  assert.deepEqual(view.tools.map((t) => [t.n, t.type, 'off' in t, 'offSet' in t]),
    [[414, 'Facing', false, false], [5, 'OD turn', false, false]]);
  assert.deepEqual(view.rows.map((r) => r.code), ['T0414', 'T0505']);
  const cases = [
    [{ tools: 'x' }, "'tools' must be a list of tool entries"],
    [{ tools: [7] }, 'tool entry 1 is not a record'],
    [{ tools: [{ name: 'A' }] }, "tool entry 1 has no 'n'"],
    [{ tools: [{ n: 1 }, { n: 2, type: 'Laser' }] }, "tool entry 2: unknown type 'Laser'"],
    [{ tools: [{ n: 1, nr: 'big' }] }, "tool entry 1: 'nr' is not a number"],
    [{ tools: [{ n: 1.5 }] }, "tool entry 1: 'n' must be a whole number 0–9999"],
  ];
  for (const [args, err] of cases) assert.deepEqual(await call('toolsView', args), { ok: false, err });
});

test('tools key follows the T-word rule with and without a tool file', () => {
  const own = tempJson([{ n: 409, name: 'OFFSET 9', type: 'OD turn' }]);
  const cases = [
    [['T0313'], 313, 'T0313'], [['T0303'], 3, 'T0303'], [['T0300'], 3, 'T0303'], [['t4'], 4, 'T0404'],
    [['T0409'], 4, 'T0404'], [['T0409', '--tools', own], 409, 'T0409'], [['0414'], 414, 'T0414'],
  ];
  for (const [args, key, code] of cases) {
    const r = run('tools', 'key', ...args);
    assert.equal(r.status, 0, `${args.join(' ')}: ${r.stderr}`);
    assert.deepEqual(JSON.parse(r.stdout), { key, code }, args.join(' '));
  }
});

test('tools geometry gives ramp angle, outline and the drill point', () => {
  const tools = tempJson([
    { n: 1, name: 'ROUGHER', type: 'OD turn', ins: 'DNMG', nr: 0.0313 },
    { n: 4, name: '#6 CENTER DRILL', type: 'Center', nr: 0, csz: '6', bd: 0.5, pd: 0.2187, pl: 0.2187, bl: 3 },
  ]);
  let r = run('tools', 'geometry', '--tools', tools, '--key', '1');
  assert.equal(r.status, 0, r.stderr);
  let g = JSON.parse(r.stdout);
  assert.equal(g.ramp, 30);
  assert.equal(g.outline.pts.length, 4);
  assert.equal(g.point, undefined);
  r = run('tools', 'geometry', '--tools', tools, '--key', '4');
  assert.equal(r.status, 0, r.stderr);
  g = JSON.parse(r.stdout);
  assert.equal(g.ramp, 90);
  const full = 0.2187 + (0.25 - 0.10935) / 0.57735;
  assert.ok(Math.abs(g.point.length - full) < 1e-9, `${g.point.length}`);
  assert.ok(Math.abs(g.point.countersinkDepth - full) < 1e-9);
  assert.equal(g.point.cuts.length, 5);
  assert.ok(Math.abs(g.point.cuts[4].radius - 0.25) < 1e-9, 'past the point the body cuts');
});

test('tools usage mistakes and bad files exit 2 with a clear message', () => {
  const bad = tempJson('[{"n": 1,');
  const notList = tempJson('{"n": 1}');
  const wrong = tempJson([{ n: 1, type: 'Laser' }]);
  const good = tempJson([{ n: 1, name: 'A' }]);
  const cases = [
    [['tools'], 'tools needs a subcommand'],
    [['tools', 'sharpen'], 'unknown tools subcommand: sharpen'],
    [['tools', 'guess', shop, '--tools', bad], `${bad}: not JSON`],
    [['tools', 'guess', shop, '--tools', notList], `${notList}: a tool table is a JSON array of tool entries`],
    [['tools', 'guess', shop, '--tools', wrong], `${wrong}: tool entry 1: unknown type 'Laser'`],
    [['tools', 'guess', shop, '--unit', 'cm'], '--unit must be inch or mm, not cm'],
    [['tools', 'guess', '/no/such/file.nc'], 'cannot read /no/such/file.nc'],
    [['tools', 'key', 'X12'], 'not a T word: X12'],
    [['tools', 'key', 'T12345'], 'not a T word: T12345'],
    [['tools', 'geometry', '--key', '1'], 'tools geometry needs --tools T.json'],
    [['tools', 'geometry', '--tools', good], 'tools geometry needs --key N'],
    [['tools', 'geometry', '--tools', good, '--key', '7'], 'no tool T0707 (key 7) in the table'],
  ];
  for (const [args, message] of cases) {
    const r = run(...args);
    assert.equal(r.status, 2, args.join(' '));
    assert.ok(r.stderr.startsWith(`tornavix-cli: ${message}`), `${args.join(' ')}: ${r.stderr.split('\n')[0]}`);
  }
});
