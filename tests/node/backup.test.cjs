// Backups and the cloud copy through the WebAssembly module: the page's binding (JS strings
// in and out, unit for unit) against the JSON methods and against the browser's own
// JSON.stringify, and values with astral characters at chunk cuts read back exactly.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const root = path.join(__dirname, '..', '..');
const enginePromise = require(path.join(root, 'build', 'wasm', 'wasm', 'tornavix-engine.js'))()
  // The JSON methods through a session, as the page makes one; the text functions are the module's.
  .then((m) => Object.assign(m, { session: new m.Session() }));

async function call(name, args) {
  const engine = await enginePromise;
  return JSON.parse(engine.session.call(name, JSON.stringify(args)));
}

// The hash the way a page without the engine would write it: FNV-1a over charCodeAt.
function jsHash(s) {
  let h = 2166136261;
  for (let i = 0; i < s.length; i++) h = Math.imul(h ^ s.charCodeAt(i), 16777619) >>> 0;
  return `${h.toString(36)}.${s.length}`;
}

const SAVED = '2026-03-07T14:05:09.123Z';

test('the hash of JS strings through the binding and the JSON method', async () => {
  const engine = await enginePromise;
  const lone = `a${String.fromCharCode(0xd83d)}b`;  // half a pair: JSON cannot carry it, the binding can
  const cases = [['', 'ztntfp.0'], ['G0 X1.', '6s7o25.6'], ['Ø', 'pte5k7.1'], ['📂', '3norz2.2'],
    ['O0001 (⌀ 📂)', '1wisra1.12'], [lone, jsHash(lone)]];
  for (const [text, h] of cases) {
    assert.equal(jsHash(text), h, `reference ${JSON.stringify(text)}`);
    assert.deepEqual(engine.cloudHash({ text }), { ok: true, h, units: text.length });
    if (text !== lone) assert.deepEqual(await call('cloudHash', { text }), { ok: true, h, units: text.length });
  }
  assert.deepEqual(engine.cloudHash({ text: 5 }), { ok: false, err: "'text' must be a text" });
});

test('the backup text is what JSON.stringify writes, and reads back unit for unit', async () => {
  const engine = await enginePromise;
  assert.deepEqual(engine.syncedKeys(), ['didizuduri.settings.v1', 'gcbp_macros', 'gcbp_defS', 'gcbp_defTL',
    'gcbp_tplx', 'gcbp_tplhide', 'gcbp_uz', 'gcbp_prefs']);
  const storage = {
    gcbp_prefs: '{"wrap":1}',
    gcbp_pd: '{"od":[]}',
    'didizuduri.settings.v1': JSON.stringify({ v: 4, text: 'O1 (⌀ 📂)\n\t"q"\\\u0001\u007f' }),
    gcbp_macros: `x${String.fromCharCode(0xdc00)}y`,
  };
  const built = engine.backupBuild({ storage, version: '3.55.0', saved: SAVED, date: [2026, 3, 7] });
  const keys = { 'didizuduri.settings.v1': storage['didizuduri.settings.v1'], gcbp_macros: storage.gcbp_macros,
    gcbp_prefs: storage.gcbp_prefs };
  assert.deepEqual(built, {
    ok: true, file: 'Tornavix_backup_2026-03-07.json',
    text: JSON.stringify({ app: 'Tornavix', version: '3.55.0', saved: SAVED, keys }),
  });
  // A half of a pair, which no text the page stores holds, comes back as U+FFFD.
  assert.deepEqual(engine.backupRead({ text: built.text }),
    { ok: true, keys: { ...keys, gcbp_macros: 'x\ufffdy' }, ignored: [] });
  assert.deepEqual(JSON.parse(built.text).keys, keys);
  // The JSON method makes the same text from what JSON can carry.
  const plain = { ...storage, gcbp_macros: '[]' };
  assert.equal((await call('backupBuild', { storage: plain, version: '3.55.0', saved: SAVED })).text,
    engine.backupBuild({ storage: plain, version: '3.55.0', saved: SAVED }).text);
  assert.equal(engine.backupBuild({ storage, version: '1', saved: 'yesterday' }).ok, false);
  assert.equal(engine.backupBuild({ storage, version: '1', saved: SAVED, date: [2026, 2, 30] }).ok, false);
  assert.deepEqual(engine.backupBuild({ storage: { gcbp_uz: 1.1 }, version: '1', saved: SAVED }),
    { ok: false, err: "'storage.gcbp_uz' must be a text" });
});

test('restore refusals through the binding', async () => {
  const engine = await enginePromise;
  const macros = 'That is a macros backup – open 📂 Macros and use ⬆ Import';
  const cases = [
    ['O0001', { refused: 'That is not a Tornavix backup file' }],
    ['{"items":[{"n":"O9001"}]}', { refused: macros }],
    ['{"keys":"x"}', { refused: 'That is not a Tornavix backup file' }],
    ['{"keys":{"gcbp_pd":"{}","gcbp_uz":1.1,"gcbp_macros":"[]"}}', { keys: { gcbp_macros: '[]' }, ignored: ['gcbp_pd', 'gcbp_uz'] }],
  ];
  for (const [text, answer] of cases) {
    assert.deepEqual(engine.backupRead({ text }), { ok: true, ...answer }, text);
    assert.deepEqual(await call('backupRead', { text }), { ok: true, ...answer }, text);
  }
});

test('a pushed value with pairs at the cuts comes back identical into an empty browser', async () => {
  const engine = await enginePromise;
  // 📂 straddles unit 60,000 and unit 120,000 (after the first cut moved); a lone half of a pair,
  // longer than the texts embind copies one by one, comes back as it went.
  const value = `${'a'.repeat(59999)}📂${'b'.repeat(59997)}📂${'c'.repeat(7)}`;
  const lone = `${'z'.repeat(40)}${String.fromCharCode(0xd800)}`;
  const push = engine.cloudPush({ local: { gcbp_macros: value, gcbp_uz: lone, gcbp_pd: 'x' }, now: 1700000000000 });
  assert.equal(push.ok, true);
  assert.deepEqual(push.writes.map((w) => `${w.id} ${w.key} ${w.doc.v.length} ${w.doc.n ?? '-'}`), [
    'k_gcbp_macros_0 gcbp_macros 59999 -', 'k_gcbp_macros_1 gcbp_macros 59999 -', 'k_gcbp_macros_2 gcbp_macros 9 -',
    'k_gcbp_macros gcbp_macros 0 3', 'k_gcbp_uz gcbp_uz 41 1']);
  // Every chunk is whole text: no half pair at either end.
  const high = (u) => u >= 0xd800 && u <= 0xdbff;
  const low = (u) => u >= 0xdc00 && u <= 0xdfff;
  for (const w of push.writes.slice(0, 3)) {
    assert.ok(!low(w.doc.v.charCodeAt(0)) && !high(w.doc.v.charCodeAt(w.doc.v.length - 1)), w.id);
  }
  assert.deepEqual(push.pushed, { gcbp_macros: jsHash(value), gcbp_uz: jsHash(lone) });
  assert.deepEqual(push.sync, { gcbp_macros: 1700000000000, gcbp_uz: 1700000000000 });
  // The JSON method plans the same writes for what JSON can carry.
  const viaJson = await call('cloudPush', { local: { gcbp_macros: value }, now: 1700000000000 });
  assert.deepEqual(viaJson.writes, push.writes.slice(0, 4));

  const docs = {};
  const first = engine.cloudStart({ local: {}, docs });
  assert.deepEqual(first.need, engine.syncedKeys().map((k) => `k_${k.replace(/[^A-Za-z0-9_]/g, '_')}`));
  for (const id of first.need) docs[id] = null;
  docs.k_gcbp_macros = push.writes[3].doc;
  docs.k_gcbp_uz = push.writes[4].doc;
  const second = engine.cloudStart({ local: {}, docs });
  assert.deepEqual(second, { ok: true, need: ['k_gcbp_macros_0', 'k_gcbp_macros_1', 'k_gcbp_macros_2'] });
  for (const w of push.writes.slice(0, 3)) docs[w.id] = w.doc;
  const done = engine.cloudStart({ local: {}, sync: {}, docs });
  assert.equal(done.restored.gcbp_macros, value);
  assert.equal(done.restored.gcbp_uz, lone);
  assert.deepEqual(done.absent, ['didizuduri.settings.v1', 'gcbp_defS', 'gcbp_defTL', 'gcbp_tplx', 'gcbp_tplhide', 'gcbp_prefs']);
  assert.deepEqual(done.sync, push.sync);
  assert.deepEqual(done.pushed, push.pushed);
  // The JSON method decides the same for the same documents.
  const jsonDocs = { ...docs };
  delete jsonDocs.k_gcbp_uz;
  const viaJsonStart = await call('cloudStart', { local: {}, docs: { ...jsonDocs, k_gcbp_uz: null } });
  assert.equal(viaJsonStart.restored.gcbp_macros, value);
  // Bad state records are refused with the member named.
  assert.deepEqual(engine.cloudPush({ local: {}, sync: { gcbp_uz: '1' }, now: 1 }), { ok: false, err: "'sync.gcbp_uz' must be a number" });
  assert.deepEqual(engine.cloudPush({ local: {} }), { ok: false, err: "'now' must be a number" });
  assert.deepEqual(engine.cloudStart({ docs: { k_gcbp_uz: 5 } }), { ok: false, err: "'docs.k_gcbp_uz' must be a document or null" });
});
