// tornavix-cli: answers on stdout, usage mistakes on stderr with exit 2.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const cli = path.join(__dirname, '..', '..', 'build', 'bin', 'tornavix-cli');
const run = (...args) => spawnSync(cli, args, { encoding: 'utf8' });

test('number prints the program number style', () => {
  const cases = [
    [['number', '2'], '2.\n'], [['number', '-0.5'], '-.5\n'], [['number', '1.23456', '--unit', 'mm'], '1.235\n'],
    [['number', '--unit=inch', '0.00004'], '0.\n'],
  ];
  for (const [args, out] of cases) {
    const r = run(...args);
    assert.equal(r.status, 0, args.join(' '));
    assert.equal(r.stdout, out, args.join(' '));
  }
});

test('usage mistakes exit 2 with a clear message', () => {
  const cases = [
    [[], 'no command given'], [['frobnicate'], 'unknown command: frobnicate'], [['number'], 'missing value'],
    [['number', 'x'], 'not a number: x'], [['number', '1', '--unit', 'cm'], '--unit must be inch or mm, not cm'],
    [['number', '1', '2'], 'one value only, got also 2'], [['number', 'nan'], 'not a number: nan'],
  ];
  for (const [args, message] of cases) {
    const r = run(...args);
    assert.equal(r.status, 2, args.join(' '));
    assert.equal(r.stderr.split('\n')[0], `tornavix-cli: ${message}`);
    assert.equal(r.stdout, '');
  }
});

test('--help and --version answer on stdout', () => {
  assert.match(run('--help').stdout, /number VALUE/);
  assert.match(run('--version').stdout, /^tornavix-cli \d+\.\d+\.\d+\n$/);
});
