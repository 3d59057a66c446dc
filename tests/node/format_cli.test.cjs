// tornavix-cli format: new text on stdout, message on stderr, exit 3 when nothing changed,
// --in-place replacing the files whole.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const cli = path.join(__dirname, '..', '..', 'build', 'bin', 'tornavix-cli');
const run = (args, input) => spawnSync(cli, args, { encoding: 'utf8', input });
const program = 'O1000 (SHAFT)\nG20\nN10G0X1.Z.1\nG71 P100 Q200 U.02 W.005\nN100 G1 X2.0000 W-.5\nN200 Z-1.\nM30\n';

function tempDir() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'tvx-format-'));
}

test('each OP prints the new text and its message', () => {
  const cases = [
    [['spaces'], 'O1000 (SHAFT)\nG20\nN10 G0 X1. Z.1\nG71 P100 Q200 U.02 W.005\nN100 G1 X2.0000 W-.5\nN200 Z-1.\nM30\n', 'Spaces added'],
    [['trim'], program.replace('X2.0000', 'X2.0'), '1 values trimmed – 3 characters shorter'],
    [['decimals', '--places', '2'], 'O1000 (SHAFT)\nG20\nN10G0X1.00Z.10\nG71 P100 Q200 U.02 W.005\nN100 G1 X2.00 W-.50\nN200 Z-1.00\nM30\n', '5 values set to 2 decimals · 1 kept more because they have real digits past 2 places'],
    [['renumber', '--mode', 'existing', '--start', '5', '--step', '5'], program.replace('N10G0', 'N5G0').replace('P100 Q200', 'P10 Q15').replace('N100', 'N10').replace('N200', 'N15'), '3 lines numbered N5 to N15 – cycle P/Q numbers updated to match'],
    [['mirror', '--axis', 'z', '--about', '0'], program.replace('Z.1', 'Z-.1').replace('W.005', 'W-.005').replace('W-.5', 'W.5').replace('Z-1.', 'Z1.'), "4 lines changed – press ↶ Undo if it's not what you wanted"],
    [['shift', '--axis', 'Z', '--by', '-0.25', '--lines', '3-4'], program.replace('Z.1', 'Z-.15'), "1 line changed – press ↶ Undo if it's not what you wanted"],
    [['convert', '--to', 'mm'], 'O1000 (SHAFT)\nG21\nN10G0X25.4Z2.54\nG71 P100 Q200 U0.508 W0.127\nN100 G1 X50.8 W-12.7\nN200 Z-25.4\nM30\n', 'Converted 7 values to mm (stock, jaws, home and tools scaled; P/Q/D words untouched)'],
  ];
  for (const [args, out, message] of cases) {
    const r = run(['format', ...args, '-'], program);
    assert.equal(r.status, 0, `${args.join(' ')}: ${r.stderr}`);
    assert.equal(r.stdout, out, args.join(' '));
    assert.equal(r.stderr, `${message}\n`, args.join(' '));
  }
});

test('nothing to change, or a refusal, exits 3 with the message and no text', () => {
  const cases = [
    [['nospaces'], 'G0X1.\n', 'Nothing to change'],
    [['semicolons'], 'G0 X1.;\n', 'Every line already has ;'],
    [['convert', '--to', 'inch'], 'G20 G0 X1.\n', 'Already in inches – nothing converted'],
    [['shift', '--axis', 'Z', '--by', '0'], 'G0 Z1.\n', 'Type an amount'],
    [['mirror', '--axis', 'X', '--about', '0'], 'G0 X1.\n', 'Mirroring X on a lathe would put the tool past center – mirror Z instead'],
    [['renumber', '--mode', 'every', '--start', '-5'], 'G0 X1.\n', 'Start must be 0 or more and the step at least 1'],
  ];
  for (const [args, input, message] of cases) {
    const r = run(['format', ...args, '-'], input);
    assert.equal(r.status, 3, args.join(' '));
    assert.equal(r.stdout, '');
    assert.equal(r.stderr, `${message}\n`);
  }
});

test('usage mistakes exit 2', () => {
  const cases = [
    [['format'], 'format needs an OP'],
    [['format', 'polish', '-'], 'unknown format OP polish (spaces, nospaces, decimals, trim, semicolons, renumber, shift, mirror, convert)'],
    [['format', 'decimals', '-'], 'decimals needs --places'],
    [['format', 'renumber', '--mode', 'odd', '-'], '--mode must be every or existing or remove, not odd'],
    [['format', 'shift', '--axis', 'Z', '-'], 'shift needs --by'],
    [['format', 'shift', '--axis', 'Y', '--by', '1', '-'], 'a lathe has no Y axis'],
    [['format', 'shift', '--axis', 'Z', '--by', '1', '--lines', '5-2', '-'], '--lines must be FIRST-LAST with 1 <= FIRST <= LAST, not 5-2'],
    [['format', 'spaces', '--in-place', '-'], '--in-place needs a FILE, not -'],
    [['format', 'spaces', '/nonexistent/x.nc'], 'cannot read /nonexistent/x.nc: No such file or directory'],
  ];
  for (const [args, message] of cases) {
    const r = run(args, '');
    assert.equal(r.status, 2, args.join(' '));
    assert.equal(r.stderr.split('\n')[0], `tornavix-cli: ${message}`);
  }
});

test('--in-place replaces the program, settings and tools files and leaves no temporary file', () => {
  const dir = tempDir();
  const nc = path.join(dir, 'part.nc');
  const s = path.join(dir, 'settings.json');
  const t = path.join(dir, 'tools.json');
  fs.writeFileSync(nc, 'G20\nG0 X1. Z.5\n');
  fs.writeFileSync(s, JSON.stringify({ a: 2.5, b: 3.5, mx: 1300 }));
  fs.writeFileSync(t, JSON.stringify([{ n: 1, nr: 0.0313, bl: 1 }]));
  const r = run(['format', 'convert', '--to', 'mm', '--settings', s, '--tools', t, '--in-place', nc]);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stdout, '');
  assert.equal(fs.readFileSync(nc, 'utf8'), 'G21\nG0 X25.4 Z12.7\n');
  assert.deepEqual(JSON.parse(fs.readFileSync(s, 'utf8')), { a: 63.5, b: 88.9, mx: 1300 });
  assert.deepEqual(JSON.parse(fs.readFileSync(t, 'utf8')), [{ n: 1, nr: 0.795, bl: 25.4 }]);
  assert.deepEqual(fs.readdirSync(dir).sort(), ['part.nc', 'settings.json', 'tools.json']);

  // Nothing to change: the file is not touched at all.
  const before = fs.statSync(nc).mtimeMs;
  assert.equal(run(['format', 'convert', '--to', 'mm', '--in-place', nc]).status, 3);
  assert.equal(fs.statSync(nc).mtimeMs, before);
  fs.rmSync(dir, { recursive: true });
});

test('--in-place into a folder it cannot write fails and keeps the program whole', { skip: process.getuid?.() === 0 }, () => {
  const dir = tempDir();
  const nc = path.join(dir, 'part.nc');
  fs.writeFileSync(nc, 'G0X1.\n');
  fs.chmodSync(dir, 0o555);
  const r = run(['format', 'spaces', '--in-place', nc]);
  fs.chmodSync(dir, 0o755);
  assert.equal(r.status, 1);
  assert.match(r.stderr, /cannot write/);
  assert.equal(fs.readFileSync(nc, 'utf8'), 'G0X1.\n');
  fs.rmSync(dir, { recursive: true });
});
