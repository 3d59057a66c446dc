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
const enginePromise = require(path.join(root, 'build', 'wasm', 'wasm', 'tornavix-engine.js'))()
  // A session of its own, as the page makes one: it holds the last analysis between calls.
  .then((m) => Object.assign(m, { session: new m.Session() }));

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

test('interpret --summary counts what the full record lists', () => {
  const file = temp('s.nc', 'T0101\nG0 X2. Z.1\nG1 Z-1. F.01\nG2 X2.5 Z-1.25\nG0 X3. Y1.\nM30\n');
  const full = JSON.parse(run('interpret', file).stdout);
  const r = run('interpret', '--summary', file);
  assert.equal(r.status, 0, r.stderr);
  const summary = JSON.parse(r.stdout);
  assert.deepEqual(Object.keys(summary).sort(), ['critical', 'cycle', 'idt', 'moves', 'problems', 'used', 'xt']);
  assert.equal(summary.moves, full.out.length);
  assert.equal(summary.problems, full.er.length);
  assert.equal(summary.critical, full.er.filter((p) => !p.w).length);
  assert.ok(summary.critical > 0 && summary.problems > summary.critical, r.stdout);
  assert.deepEqual(summary.cycle, full.cycle);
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
    // With settings the machine checks run: the first rapid after T0313 comes in on two axes.
    [3, 'Approach moves X and Z together (to X1.0000 Z0.0000) – come down Z first, then X on the next line'],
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

test('with a Settings record the machine checks run: their problems and the crash marks', () => {
  const program = temp('p.nc', '%\nT0101\nS800 M3\nG0 Z.1\nX1.5\nG0 Z-1.\nM30\n%\n');
  const settings = temp('s.json', JSON.stringify({ a: 2, b: 4, fa: 0.05, stock: 1, hx: 4, hz: 1 }));
  const tools = temp('t.json', JSON.stringify([{ n: 1, name: 'ROUGH', type: 'OD turn', ins: 'CNMG', nr: 0.0313 }]));
  const r = run('interpret', program, '--settings', settings, '--tools', tools);
  assert.equal(r.status, 0, r.stderr);
  const out = JSON.parse(r.stdout);
  assert.deepEqual(out.out.map((m) => m.crash ?? 0), [0, 0, 1]);
  assert.deepEqual(out.er.map((p) => [p.ln, p.msg, p.w ?? 0]), [
    [5, 'CRASH: Rapid (G0) moves through stock at X1.5 Z-0.018 – the tool is inside material that is still there (Ø0.0 to Ø2.0 at this Z), and G0 doesn’t cut', 0],
    [0, 'Rapids hit the stock: G0 moves go through material that Tornavix’s stock still has. Either the moves need fixing (see each line below), or the real part is not a plain bar – e.g. turned in an earlier operation, pre-bored, or with a head welded in recessed – so set its real shape in ⚙ Stock & Machine.', 1],
  ]);
  assert.deepEqual(out.er[0].pt, { x: 0.75, y: 0, z: out.er[0].pt.z });
  assert.equal(out.er[0].tc, 'T0101');
  // Without a Settings record only the interpreter's own problems come back.
  const bare = JSON.parse(run('interpret', program, '--tools', tools).stdout);
  assert.deepEqual(bare.er, []);
  assert.ok(bare.out.every((m) => !m.crash));
});

test('a file saved with a byte-order mark reads like the same file without one', async () => {
  const text = '%\nO0001\nT0101\nG0 X1. Z.1\nG1 Z-1. F.01\nM30\n%\n';
  const plain = run('interpret', temp('plain.nc', text));
  const marked = run('interpret', temp('marked.nc', `\uFEFF${text}`));
  assert.equal(marked.status, 0, marked.stderr);
  const out = JSON.parse(marked.stdout);
  assert.deepEqual(out.er, []);
  assert.deepEqual(out, JSON.parse(plain.stdout));
  // The check names no problem on the first line either.
  const check = run('check', temp('marked.nc', `\uFEFF${text}`));
  assert.doesNotMatch(check.stdout, /Malformed block|does not start with %/);
  // The API takes the text a page or a script hands it with the mark, too.
  const engine = await enginePromise;
  const wasm = JSON.parse(engine.session.call('interpret', JSON.stringify({ text: `\uFEFF${text}` })));
  assert.deepEqual(wasm.er, []);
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
    const wasm = JSON.parse(engine.session.call('interpret', JSON.stringify({ text: fs.readFileSync(file, 'utf8'), settings })));
    assert.equal(wasm.ok, true);
    delete wasm.ok;
    assert.deepEqual(wasm, JSON.parse(native.stdout), name);
  }
});
