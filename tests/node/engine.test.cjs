// The WebAssembly build answers exactly as the native one: same cases, same text.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const enginePath = path.join(__dirname, '..', '..', 'build', 'wasm', 'wasm', 'tornavix-engine.js');
const enginePromise = require(enginePath)()
  // A session of its own, as the page makes one: it holds the last analysis between calls.
  .then((m) => Object.assign(m, { session: new m.Session() }));

async function call(name, args) {
  const engine = await enginePromise;
  return JSON.parse(engine.session.call(name, typeof args === 'string' ? args : JSON.stringify(args)));
}

test('program numbers match the native formatter', async () => {
  const cases = [
    [2, 'inch', '2.'], [-0.5, 'inch', '-.5'], [-0.0, 'inch', '0.'], [1.23456, 'mm', '1.235'],
    [0.03125, 'inch', '.0313'], [9.99996, 'inch', '10.'], [-0.00004, 'inch', '0.'], [25.4, 'mm', '25.4'],
  ];
  for (const [value, unit, text] of cases) {
    assert.deepEqual(await call('programNumber', { value, unit }), { ok: true, text }, `${value} ${unit}`);
  }
});

test('bad arguments come back as records, not exceptions', async () => {
  assert.deepEqual(await call('programNumber', { value: 'x' }), { ok: false, err: "'value' must be a number" });
  assert.deepEqual(await call('programNumber', 'not json'), { ok: false, err: 'arguments are not JSON' });
  assert.deepEqual(await call('nope', {}), { ok: false, err: 'unknown method: nope' });
});

test('the module reports the repository version', async () => {
  const fs = require('node:fs');
  const version = fs.readFileSync(path.join(__dirname, '..', '..', 'VERSION'), 'utf8').trim();
  assert.equal((await enginePromise).version(), version);
});
