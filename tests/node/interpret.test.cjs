// The interpreter through the command line and through WebAssembly: the same program gives
// the same moves and problems, to the last digit.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..', '..');
const cli = path.join(root, 'build', 'bin', 'tornavix-cli');
const run = (...args) => spawnSync(cli, args, { encoding: 'utf8', maxBuffer: 1 << 28 });
const enginePromise = require(path.join(root, 'build', 'wasm', 'wasm', 'tornavix-engine.js'))();

function temp(name, text) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'tvx-')), name);
  fs.writeFileSync(file, text);
  return file;
}

test('interpret prints the result record of a lathe program with subprograms', () => {
  const r = run('interpret', path.join(root, 'examples', 'lathe_shaft.nc'));
  assert.equal(r.status, 0, r.stderr);
  const out = JSON.parse(r.stdout);
  assert.deepEqual(Object.keys(out).sort(), ['cycle', 'er', 'idt', 'lnpos', 'out', 'used', 'xt']);
  assert.equal(out.out.length, 72);
  assert.deepEqual(out.used, [1, 3, 5, 7]);
  assert.deepEqual(out.er, []);
  const first = out.out[0];
  assert.deepEqual(first.pts, [[5, 0, 5], [1.3, 0, 0.1]]);
  assert.equal(first.tool, 'T0101');
  assert.equal(first.xt, 2);
  assert.equal(first.fln, null);
  assert.deepEqual(first.tgt, { x: 2.6, y: 0, z: 0.1 });
  assert.equal(out.lnpos['0'], 0);
});

test('settings, tools, unit, closed blocks and machine codes are read from files', () => {
  const program = temp('p.nc', '%\nO0001\nT0313\nG0 X1. Z0\nM98 P10\nM250\nG0 X2\nM30\nO0010\nG0 X3.\nM99\n%\n');
  const settings = temp('s.json', JSON.stringify({ type: 'lathe', hx: 4, hz: 2, dia: 0 }));
  const tools = temp('t.json', JSON.stringify([{ n: 313, name: 'DRILL' }]));
  const mcodes = temp('m.json', JSON.stringify({ 250: 'Bar feeder push' }));
  const r = run('interpret', program, '--settings', settings, '--tools', tools, '--unit', 'mm',
    '--closed', '8-10', '--mcodes', mcodes);
  assert.equal(r.status, 0, r.stderr);
  const out = JSON.parse(r.stdout);
  assert.deepEqual(out.out.map((m) => [m.ln, m.pts]), [[3, [[4, 0, 2], [1, 0, 0]]], [6, [[1, 0, 0], [0.002, 0, 0]]]]);
  assert.equal(out.out[0].tn, 313);
  assert.deepEqual(out.er.map((p) => [p.ln, p.msg]), [
    [4, 'M98 P10 skipped – subprogram O10 is closed'],
    [6, 'No decimal point: X2 = X0.002 (mm programs read whole numbers in 0.001 mm steps – add a decimal point, e.g. X2.)'],
  ]);
});

test('machine codes outside the dictionary warn once, library codes are quiet', () => {
  const program = temp('p.nc', '%\nM6\nM250\nM251\nM251\nM30\n%\n');
  const r = run('interpret', program, '--mcodes', temp('m.json', JSON.stringify({ 250: 'Bar feeder push' })));
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(JSON.parse(r.stdout).er.map((p) => [p.ln, p.msg]), [
    [3, 'M251 isn’t a standard code – it’s specific to your machine. Add what it does in Shop Tools → Code Library → My machine’s codes.'],
  ]);
});

test('interpret refuses bad arguments with exit 2', () => {
  const program = temp('p.nc', 'G0 X1.\n');
  const cases = [
    [['interpret'], 'missing FILE'],
    [['interpret', program, '--closed', '5'], '--closed must be FIRST-LAST, not 5'],
    [['interpret', program, '--closed', '9-3'], '--closed must be FIRST-LAST with 0 <= FIRST <= LAST, not 9-3'],
    [['interpret', program, '--unit', 'cm'], '--unit must be inch or mm, not cm'],
    [['interpret', '/no/such/file.nc'], 'cannot read /no/such/file.nc: No such file or directory'],
  ];
  for (const [args, message] of cases) {
    const r = run(...args);
    assert.equal(r.status, 2, args.join(' '));
    assert.equal(r.stderr.split('\n')[0], `tornavix-cli: ${message}`);
  }
});

test('the WebAssembly build gives the same result as the command line', async () => {
  const engine = await enginePromise;
  for (const name of ['lathe_shaft.nc', 'mill_pocket.nc']) {
    const file = path.join(root, 'examples', name);
    const settings = name.startsWith('mill') ? { type: 'mill', hx: 0, hz: 2 } : {};
    const native = run('interpret', file, '--settings', temp('s.json', JSON.stringify(settings)));
    assert.equal(native.status, 0, native.stderr);
    const wasm = JSON.parse(engine.call('interpret', JSON.stringify({ text: fs.readFileSync(file, 'utf8'), settings })));
    assert.equal(wasm.ok, true);
    delete wasm.ok;
    assert.deepEqual(wasm, JSON.parse(native.stdout), name);
  }
});
