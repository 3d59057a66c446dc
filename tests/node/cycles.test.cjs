// Canned cycles through the command line and through WebAssembly: every example program that
// uses them gives the same passes in both, to the last digit.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..', '..');
const cli = path.join(root, 'build', 'bin', 'tornavix-cli');
const run = (...args) => spawnSync(cli, args, { encoding: 'utf8', maxBuffer: 1 << 28 });
const enginePromise = require(path.join(root, 'build', 'wasm', 'wasm', 'tornavix-engine.js'))()
  // A session of its own, as the page makes one: it holds the last analysis between calls.
  .then((m) => Object.assign(m, { session: new m.Session() }));

const cycleExamples = ['two_op_shaft.nc', 'ex_shaft_cycle.nc', 'shop_shaft.nc', 'ex_grooving.nc',
  'ex_drill_tap.nc', 'ex_facing.nc', 'ex_npt_bore_thread.nc'];

test('cycle programs give the same moves natively and in WebAssembly', async () => {
  const engine = await enginePromise;
  for (const name of cycleExamples) {
    const file = path.join(root, 'examples', name);
    const native = run('interpret', file);
    assert.equal(native.status, 0, native.stderr);
    const wasm = JSON.parse(engine.session.call('interpret', JSON.stringify({ text: fs.readFileSync(file, 'utf8') })));
    assert.equal(wasm.ok, true, name);
    delete wasm.ok;
    assert.deepEqual(wasm, JSON.parse(native.stdout), name);
  }
});

test('the two-operation program: every cycle line makes its passes and the run is clean', () => {
  const r = run('interpret', path.join(root, 'examples', 'two_op_shaft.nc'));
  assert.equal(r.status, 0, r.stderr);
  const out = JSON.parse(r.stdout);
  assert.deepEqual(out.er, []);
  const lines = fs.readFileSync(path.join(root, 'examples', 'two_op_shaft.nc'), 'utf8').split('\n');
  const feeds = {};
  for (const m of out.out) if (m.type === 'feed') feeds[m.ln] = (feeds[m.ln] ?? 0) + 1;
  const cycleFeeds = Object.fromEntries(Object.entries(feeds)
    .filter(([ln]) => /^G7[0-6] .*[XZUWP]/.test(lines[ln]))
    .map(([ln, n]) => [lines[ln].split(' ').slice(0, 2).join(' '), n]));
  assert.deepEqual(cycleFeeds, {
    'G71 P100': 7 * 2 + 70,  // seven levels with a cut and a pull-off, then 70 profile points (60 on the fillet)
    'G75 X1.1': 14,         // two plunges of seven pecks
    'G76 X1.1478': 14,      // twelve passes to the thread height, two spring passes
    'G74 Z-1.2': 6,         // six pecks to the hole's depth
    'G71 P300': 6 * 2 + 5,  // six levels up the bore, then the semi-finish pass
    'G71 P500': 5 * 2 + 7,  // the second end
  });
  assert.deepEqual(out.idt, [6]);
});
