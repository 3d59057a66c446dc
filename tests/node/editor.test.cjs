// The editor's engine methods through the WebAssembly API: what the page sends and reads.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const root = path.join(__dirname, '..', '..');
const enginePromise = require(path.join(root, 'build', 'wasm', 'wasm', 'tornavix-engine.js'))()
  // A session of its own, as the page makes one: it holds the last analysis between calls.
  .then((m) => Object.assign(m, { session: new m.Session() }));

async function call(name, args) {
  const engine = await enginePromise;
  return JSON.parse(engine.session.call(name, JSON.stringify(args)));
}

test('editorColours gives motion classes for every line and spans only for the wanted ones', async () => {
  const text = 'G71 P20 Q30 U.02\nN20 G0 X1.\nX2.\nT0101\nN30 G1 Z-1.';
  const r = await call('editorColours', { text, want: [1, 9] });
  assert.equal(r.ok, true);
  assert.equal(r.count, 5);
  assert.equal(r.lm, '-00-1');
  assert.deepEqual(r.pq, [1, 4]);
  assert.deepEqual(r.spans[0], [['N20', 'n'], [' ', ''], ['G0', 'r'], [' ', ''], ['X1.', 'x']]);
  assert.deepEqual(r.spans[1], []);  // past the end: nothing, not an error
  assert.equal((await call('editorColours', { text, want: 'x' })).ok, false);
});

test('historyDescribe names text and setting changes', async () => {
  const cases = [
    [{ before: 'A\nB', after: 'A\nB', beforeSnap: { s: { a: 2 }, t: [] }, afterSnap: { s: { a: 2 }, t: [] } }, 'No change'],
    [{ before: 'A', after: 'A', beforeSnap: { s: { a: 2, mx: 3000 }, t: [] }, afterSnap: { s: { a: 3, mx: 2500 }, t: [{ n: 1 }] } },
      'Settings: Tool Manager, stock OD, max RPM'],
    [{ before: 'A', after: 'A', beforeSnap: { s: { a: 1, b: 1, id: 1, jg: 1 } }, afterSnap: { s: {} } },
      'Settings: stock OD, stock length, stock ID +1 more'],
    [{ before: 'A', after: 'A\nB', beforeSnap: { s: { z0: 1, z1: 1 } }, afterSnap: { s: { z0: 2, z1: 2, qq: 1 } } },
      'Added 1 line at line 2 · Settings: qq, Z travel'],
  ];
  for (const [args, label] of cases) assert.equal((await call('historyDescribe', args)).label, label);
  const long = await call('historyDescribe', { before: 'X', after: 'Y'.repeat(300) });
  assert.equal([...long.detail].length, 140);
});

test('quickFind, lineEdit, semiOnEnter, findMatches and bookmarksAdjust answer and refuse bad arguments', async () => {
  const text = 'T0303\nG97 S1200 M3\nM30';
  assert.equal((await call('quickFind', { text, letter: 'T', caret: 1, tools: [{ n: 3, name: 'DRILL' }] })).msg,
    'Line 1: T0303 – DRILL (back to the top)');
  assert.equal((await call('quickFind', { text, letter: 'S', caret: 2, back: 1 })).msg, 'Line 2: S1200 RPM (G97)');
  assert.equal((await call('quickFind', { text, letter: 'F', caret: 0 })).msg, 'No feed rate in this program');
  assert.equal((await call('quickFind', { text, letter: 'X', caret: 0 })).ok, false);
  assert.deepEqual((await call('lineEdit', { lines: ['G0 X1. (RAPID)'], kind: 'comment' })).lines, ['(G0 X1. RAPID)']);
  assert.equal((await call('lineEdit', { lines: ['G0'], kind: 'rot13' })).ok, false);
  assert.equal((await call('semiOnEnter', { line: '%' })).line, null);
  assert.deepEqual((await call('findMatches', { text: 'X1. (X1.)', query: 'x1.', codeOnly: 1 })).at, [0]);
  assert.deepEqual((await call('bookmarksAdjust', { marks: [10, 19], delta: -3, caret: 9 })).marks, [16]);
  assert.equal((await call('bookmarksAdjust', { marks: [1], delta: 'a', caret: 0 })).ok, false);
});

test('editorSpans colours single lines like editorColours', async () => {
  const r = await call('editorSpans', { lines: ['G1X2.5Z-1.', ''] });
  assert.deepEqual(r.spans, [[['G1', 'r'], ['X2.5', 'x'], ['Z-1.', 'x']], []]);
  assert.equal((await call('editorSpans', { lines: [1] })).ok, false);
});
