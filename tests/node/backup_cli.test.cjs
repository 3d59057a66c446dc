// tornavix-cli backup and cloud: every output record and exit code; exit 2 with one line on
// stderr for bad arguments, unreadable files, files that are not UTF-8 and bad state records.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const root = path.join(__dirname, '..', '..');
const cli = path.join(root, 'build', 'bin', 'tornavix-cli');
const run = (args, input) => spawnSync(cli, args, { encoding: 'utf8', input });
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tornavix-backup-'));

function file(name, value) {
  const p = path.join(dir, name);
  fs.writeFileSync(p, typeof value === 'string' || Buffer.isBuffer(value) ? value : JSON.stringify(value));
  return p;
}

const MACROS_REFUSAL = 'That is a macros backup – open 📂 Macros and use ⬆ Import';

test('cloud hash counts UTF-16 units', () => {
  const r = run(['cloud', 'hash', file('prog.nc', 'O0001 (⌀ 📂)')]);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stdout, '{"h":"1wisra1.12","units":12}\n');
  assert.equal(run(['cloud', 'hash', '-'], '').stdout, '{"h":"ztntfp.0","units":0}\n');
});

test('backup build: one line, synced keys in order, texts unchanged', () => {
  const storage = file('storage.json', {
    gcbp_uz: '1.1', gcbp_pd: '{"od":[]}', gcbp_fm: 3, 'didizuduri.settings.v1': '{"v":4,"text":"O1 (📂)"}',
  });
  const r = run(['backup', 'build', storage, '--version', '3.55.0', '--saved', '2026-03-07T14:05:09.123Z']);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stdout, '{"app":"Tornavix","version":"3.55.0","saved":"2026-03-07T14:05:09.123Z","keys":'
    + '{"didizuduri.settings.v1":"{\\"v\\":4,\\"text\\":\\"O1 (📂)\\"}","gcbp_uz":"1.1"}}\n');
  // --saved defaults to now in UTC with milliseconds.
  const now = JSON.parse(run(['backup', 'build', storage, '--version', '1']).stdout);
  assert.match(now.saved, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  assert.ok(Math.abs(Date.parse(now.saved) - Date.now()) < 60000);
});

test('backup read: what a restore writes, or the refusal with exit 1', () => {
  const good = run(['backup', 'read', file('good.json',
    '{"app":"Tornavix","keys":{"gcbp_prefs":"{}","gcbp_pd":"{}","gcbp_uz":1,"didizuduri.settings.v1":"{\\"v\\":4}"}}')]);
  assert.equal(good.status, 0, good.stderr);
  assert.equal(good.stdout, '{"keys":{"didizuduri.settings.v1":"{\\"v\\":4}","gcbp_prefs":"{}"},"ignored":["gcbp_pd","gcbp_uz"]}\n');
  const refusals = [
    ['macros.json', '{"items":[{"n":"O9001","t":"G0"}]}', MACROS_REFUSAL],
    ['notjson.json', 'O0001\nG0 X1.\n', 'That is not a Tornavix backup file'],
    ['keys.json', '{"keys":[1]}', 'That is not a Tornavix backup file'],
  ];
  for (const [name, text, message] of refusals) {
    const r = run(['backup', 'read', file(name, text)]);
    assert.equal(r.status, 1, name);
    assert.equal(r.stdout, `${JSON.stringify({ refused: message })}\n`, name);
  }
});

test('cloud push: chunks before the main document, whole bookkeeping after', () => {
  const value = `${'x'.repeat(59999)}📂y`;
  const state = file('push.json', {
    local: { gcbp_macros: value, gcbp_uz: '1.1', gcbp_pd: 'never' },
    sync: { gcbp_uz: 5, gcbp_fm: 1 },
    pushed: { gcbp_uz: '1ot2bxk.3' },
    now: 1772892309123,
  });
  const r = run(['cloud', 'push', state]);
  assert.equal(r.status, 0, r.stderr);
  const h = JSON.parse(run(['cloud', 'hash', file('v.txt', value)]).stdout).h;
  const uz = JSON.parse(run(['cloud', 'hash', file('uz.txt', '1.1')]).stdout).h;
  const expected = {
    writes: [
      { id: 'k_gcbp_macros_0', key: 'gcbp_macros', doc: { h, v: 'x'.repeat(59999) } },
      { id: 'k_gcbp_macros_1', key: 'gcbp_macros', doc: { h, v: '📂y' } },
      { id: 'k_gcbp_macros', key: 'gcbp_macros', doc: { t: 1772892309123, h, n: 2, v: '' } },
      { id: 'k_gcbp_uz', key: 'gcbp_uz', doc: { t: 1772892309123, h: uz, n: 1, v: '1.1' } },
    ],
    pushed: { gcbp_macros: h, gcbp_uz: uz },
    sync: { gcbp_macros: 1772892309123, gcbp_uz: 1772892309123 },
  };
  assert.equal(r.stdout, `${JSON.stringify(expected)}\n`);
  // Unchanged: nothing is written.
  const again = run(['cloud', 'push', file('again.json', { local: { gcbp_uz: '1.1' }, pushed: { gcbp_uz: uz }, now: 9 })]);
  assert.equal(again.stdout, '{"writes":[],"pushed":{"gcbp_uz":"' + uz + '"},"sync":{}}\n');
});

test('cloud start: need, then the decision per key', () => {
  const push = JSON.parse(run(['cloud', 'push', file('p.json', {
    local: { 'didizuduri.settings.v1': `{"v":4,"text":"${'G1 X1.\\n'.repeat(9000)}"}`, gcbp_uz: '1.25', gcbp_prefs: '{}' },
    now: 1000,
  })]).stdout);
  const docs = {};
  const ask = () => JSON.parse(run(['cloud', 'start', file('s.json', {
    local: { gcbp_uz: '1.1', gcbp_prefs: '{}' }, sync: { gcbp_uz: 2000 }, pushed: {}, docs, now: 3000,
  })]).stdout);
  const first = ask();
  assert.deepEqual(first, { need: ['k_didizuduri_settings_v1', 'k_gcbp_macros', 'k_gcbp_defS', 'k_gcbp_defTL',
    'k_gcbp_tplx', 'k_gcbp_tplhide', 'k_gcbp_uz', 'k_gcbp_prefs'] });
  for (const id of first.need) docs[id] = push.writes.find((w) => w.id === id)?.doc ?? null;
  assert.deepEqual(ask(), { need: ['k_didizuduri_settings_v1_0', 'k_didizuduri_settings_v1_1'] });
  for (const w of push.writes) docs[w.id] = w.doc;
  docs.k_gcbp_macros = { h: 'x.1', v: '[]' };  // no time: as good as missing
  const done = ask();
  assert.deepEqual(Object.keys(done), ['restored', 'matched', 'kept', 'skipped', 'absent', 'sync', 'pushed']);
  assert.equal(done.restored['didizuduri.settings.v1'], push.writes[0].doc.v + push.writes[1].doc.v);
  assert.deepEqual(done.matched, ['gcbp_prefs']);
  assert.deepEqual(done.kept, ['gcbp_uz']);
  assert.deepEqual(done.skipped, []);
  assert.deepEqual(done.absent, ['gcbp_macros', 'gcbp_defS', 'gcbp_defTL', 'gcbp_tplx', 'gcbp_tplhide']);
  assert.deepEqual(done.sync, { 'didizuduri.settings.v1': 1000, gcbp_uz: 2000, gcbp_prefs: 1000 });
  assert.deepEqual(Object.keys(done.pushed), ['didizuduri.settings.v1', 'gcbp_prefs']);
});

test('exit 2 with one line on stderr', () => {
  const latin1 = file('latin1.nc', Buffer.from([0x4f, 0x31, 0x20, 0xd8, 0x0a]));
  const cases = [
    [['backup'], 'backup needs a subcommand: backup build STORAGE.json --version V [--saved ISO] | backup read FILE'],
    [['backup', 'copy', 'x'], 'unknown backup subcommand: copy'],
    [['backup', 'build', file('st.json', {})], 'backup build needs --version V'],
    [['backup', 'build', file('st2.json', {}), '--version', '1', '--saved', 'today'],
      "'saved' must be a UTC time like 2026-03-07T14:05:09.123Z"],
    [['backup', 'build', file('st3.json', { gcbp_uz: 1.1 }), '--version', '1'], "'storage.gcbp_uz' must be a text"],
    [['backup', 'build', file('st4.json', '[]'), '--version', '1'], `STORAGE.json ${dir}/st4.json is not a JSON object`],
    [['backup', 'read', path.join(dir, 'nothing.json')], `cannot read ${dir}/nothing.json: No such file or directory`],
    [['backup', 'read', latin1], `FILE ${latin1} is not UTF-8`],
    [['cloud', 'hash', latin1], `FILE ${latin1} is not UTF-8`],
    [['cloud', 'push', file('bad.json', '{"now":')], `STATE.json ${dir}/bad.json is not JSON`],
    [['cloud', 'push', file('nonow.json', { local: {} })], "'now' must be a number"],
    [['cloud', 'push', file('sync.json', { sync: { gcbp_uz: 'x' }, now: 1 })], "'sync.gcbp_uz' must be a number"],
    [['cloud', 'push', file('local.json', { local: [], now: 1 })], "'local' must be an object"],
    [['cloud', 'start', file('docs.json', { docs: { k_gcbp_uz: 'x' } })], "'docs.k_gcbp_uz' must be a document or null"],
    [['cloud', 'start', file('a.json', {}), file('b.json', {})], `one STATE.json only, got also ${dir}/b.json`],
    [['cloud', 'sync'], 'unknown cloud subcommand: sync'],
  ];
  for (const [args, message] of cases) {
    const r = run(args);
    assert.equal(r.status, 2, args.join(' '));
    assert.equal(r.stdout, '', args.join(' '));
    assert.equal(r.stderr, `tornavix-cli: ${message}\n`, args.join(' '));
  }
});
