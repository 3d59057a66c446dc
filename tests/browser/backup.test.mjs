// Backup & Restore in the desktop app against the real host (the daily file, the dialog, a
// download into the Backups folder, a restore through the file chooser), and cloud storage
// in a plain browser with a stand-in for the artifact runtime's `window.claude`, injected
// before the page's scripts run: a restore into an empty browser, a damaged copy, a push.
import assert from 'node:assert/strict';
import {
  chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync,
} from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { chromium } from 'playwright-core';
import { openApp, quietGraphics, root, shots } from './harness.mjs';

const require = createRequire(import.meta.url);
const enginePromise = require(join(root, 'build', 'wasm', 'wasm', 'tornavix-engine.js'))();
const KEY = 'didizuduri.settings.v1';

const pad = (n) => String(n).padStart(2, '0');
const today = () => {
  const d = new Date();
  return `Tornavix_backup_${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}.json`;
};
const jsHash = (s) => {
  let h = 2166136261;
  for (let i = 0; i < s.length; i++) h = Math.imul(h ^ s.charCodeAt(i), 16777619) >>> 0;
  return `${h.toString(36)}.${s.length}`;
};
const waitToast = (page, text) => page.waitForFunction((t) => document.getElementById('toast').textContent === t, text);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** A workspace record with one tab holding the program. */
const workspace = (name, text) => JSON.stringify({ v: 4, tabs: [{ name, text, saved: text, UNIT: 'in' }], TI: 0 });
// Longer than one chunk, with a pair of units right at the first cut.
const CLOUD_PROGRAM = `O5555 (CLOUD ⌀)\n${'G1 X1. Z-1. (FINISH PASS ALONG THE SHOULDER)\n'.repeat(1400)}(📂 END)\nM30\n`;

// ---- The desktop app ----

let app;
let opener;
let opened;

before(async () => {
  // A stand-in for the desktop's opener, so "open the Backups folder" is seen, not done.
  opener = mkdtempSync(join(tmpdir(), 'tornavix-opener-'));
  opened = join(opener, 'opened.txt');
  writeFileSync(join(opener, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`);
  chmodSync(join(opener, 'xdg-open'), 0o755);
  app = await openApp({ env: { PATH: `${opener}:${process.env.PATH}` } });
  await app.page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
});
after(async () => {
  await app?.close();
  rmSync(opener, { recursive: true, force: true });
});

const daily = () => join(app.data, 'Backups', today());

test('the daily backup appears in the host’s Backups folder 8 s after start', async () => {
  const { page } = app;
  const started = await page.evaluate(() => Date.now() - performance.now());
  while (!existsSync(daily()) && Date.now() - started < 15000) await sleep(250);
  assert.ok(existsSync(daily()), 'no daily backup');
  assert.ok(Date.now() - started >= 8000, 'the automatic backup waits 8 s');
  const backup = JSON.parse(readFileSync(daily(), 'utf8'));
  assert.equal(backup.app, 'Tornavix');
  assert.match(backup.saved, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  assert.equal(backup.keys[KEY], await page.evaluate((k) => localStorage.getItem(k), KEY));
  assert.deepEqual(app.errors, []);
});

test('the dialog: automatic backups, a download into the Backups folder, the ways in and out', async () => {
  const { page } = app;
  rmSync(daily(), { force: true });
  await page.click('#setMenu > button');
  await page.click('#bBk');
  await page.locator('#bkdlg').waitFor();
  assert.equal(await page.locator('#bkT').textContent(), '💾 Backup & Restore');
  await page.waitForFunction(() => document.getElementById('bkAuto').textContent.includes('Automatic backups: on'));
  await page.locator('#bkdlg .box').screenshot({ path: join(shots, 'backup-dialog.png') });
  const backups = join(app.data, 'Backups');
  assert.equal(await page.locator('#bkAuto').innerHTML(), `<b>💾 Automatic backups: on</b> – a backup is saved every day to <b>${backups}</b>`
    + ` (the last 30 days are kept, newest: ${today()}). To go back to one, click ⬆ Restore and pick it from that folder.`
    + ' <button id="bkOpen">📂 Open backup folder</button>');
  assert.ok(existsSync(daily()), 'opening the dialog runs an automatic backup');
  rmSync(daily());
  await page.click('#bkSave');
  await waitToast(page, `💾 Backup saved: ${today()} – opening the Backups folder (copy it to a USB stick or the shop drive from there)`);
  assert.ok(existsSync(daily()));
  const seen = () => (existsSync(opened) ? readFileSync(opened, 'utf8') : '');
  const wait = Date.now();
  while (!seen().includes(backups) && Date.now() - wait < 5000) await sleep(100);
  assert.equal(seen(), `${backups}\n`);
  await page.click('#bkOpen');
  while (seen() === `${backups}\n` && Date.now() - wait < 5000) await sleep(100);
  assert.equal(seen(), `${backups}\n${backups}\n`);
  // A press and release outside the box closes it; the preferences open it too.
  await page.mouse.click(5, 400);
  assert.ok(await page.locator('#bkdlg').isHidden());
  await page.click('#setMenu > button');
  await page.click('#sPref');
  await page.click('#pfBk');
  assert.ok(await page.locator('#prefdlg').isHidden());
  await page.locator('#bkdlg').waitFor();
  await page.click('#bkClose');
  assert.ok(await page.locator('#bkdlg').isHidden());
  assert.deepEqual(app.errors, []);
});

test('restore through the file chooser: wrong files are refused, a backup comes back after one question', async () => {
  const { page } = app;
  const dir = mkdtempSync(join(tmpdir(), 'tornavix-restore-'));
  const file = (name, text) => {
    writeFileSync(join(dir, name), text);
    return join(dir, name);
  };
  const program = 'O4321 (BACK ⌀ 📂)\nG0 X1. Z.1\nG1 Z-1. F.01\nM30\n';
  const macros = '[{"n":"O9001","t":"G0 X1."}]';
  const good = file('good.json', JSON.stringify({
    app: 'Tornavix', version: '3.55.0', saved: '2026-03-07T14:05:09.123Z',
    keys: { [KEY]: workspace('Restored part', program), gcbp_macros: macros, gcbp_pd: '{"od":[1]}', gcbp_uz: 1.25 },
  }));
  await page.evaluate(() => globalThis.tornavix.saveWorkspaceNow());
  const before = await page.evaluate((k) => localStorage.getItem(k), KEY);
  const choose = async (path) => {
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#bkLoad')]);
    assert.equal(await page.locator('#bkFile').getAttribute('accept'), '.json,application/json');
    await chooser.setFiles(path);
  };
  await page.evaluate(() => globalThis.tornavix.openBackupDialog());
  for (const [name, text, message] of [
    ['macros.json', '{"items":[{"n":"O9001"}]}', 'That is a macros backup – open 📂 Macros and use ⬆ Import'],
    ['prog.json', 'O0001\nG0 X1.\n', 'That is not a Tornavix backup file'],
  ]) {
    await choose(file(name, text));
    await waitToast(page, message);
    assert.ok(await page.locator('#askdlg').isHidden());
  }
  assert.equal(await page.evaluate((k) => localStorage.getItem(k), KEY), before);
  // No: nothing changes.
  await choose(good);
  await page.locator('#askdlg').waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), join(app.data, 'Backups'));
  await page.click('#askNo');
  assert.equal(await page.evaluate((k) => localStorage.getItem(k), KEY), before);
  // Yes: written, marked newer than any cloud copy, and the page comes back with it.
  await choose(good);
  await page.locator('#askdlg').waitFor();
  assert.equal(await page.locator('#askT').textContent(), 'Restore this backup?');
  assert.equal(await page.locator('#askM').textContent(),
    'Your settings, tabs, macros and defaults will be replaced with the ones in this backup.');
  assert.equal(await page.locator('#askOk').textContent(), 'Restore');
  assert.ok(await page.locator('#askOk').evaluate((b) => b.classList.contains('danger')));
  const clicked = Date.now();
  await Promise.all([page.waitForEvent('load'), page.click('#askOk')]);
  assert.ok(Date.now() - clicked >= 600, 'the reload waits 700 ms');
  await page.evaluate(() => globalThis.tornavix.engineReady);
  await page.waitForFunction(() => globalThis.tornavix.tabs.length > 0);
  assert.deepEqual(await page.$$eval('#ptabs .ptab .ptname', (els) => els.map((e) => e.textContent)), ['📄 Restored part']);
  assert.equal(await page.locator('#ta').inputValue(), program);
  const stored = await page.evaluate(() => ({
    macros: localStorage.getItem('gcbp_macros'), pd: localStorage.getItem('gcbp_pd'), uz: localStorage.getItem('gcbp_uz'),
    sync: JSON.parse(localStorage.getItem('gcbp__sync')),
  }));
  assert.equal(stored.macros, macros);
  // The Part Designer keeps its own record; the backup's is never written.
  assert.notEqual(stored.pd, '{"od":[1]}');
  assert.equal(stored.uz, null);
  assert.deepEqual(Object.keys(stored.sync), (await enginePromise).syncedKeys());
  for (const t of Object.values(stored.sync)) assert.ok(Math.abs(t - clicked) < 5000);
  rmSync(dir, { recursive: true, force: true });
  assert.deepEqual(app.errors, []);
});

// ---- Cloud storage in a plain browser ----

let browser;
let server;
let plainUrl;

before(async () => {
  const html = readFileSync(join(root, 'build', 'page', 'index.html'));
  server = createServer((req, res) => {
    if (req.url !== '/') return res.writeHead(404).end();
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(html);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  plainUrl = `http://127.0.0.1:${server.address().port}/`;
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
});
after(async () => {
  await browser?.close();
  await new Promise((r) => (server ? server.close(r) : r()));
});

// The runtime's stand-in: documents live here in the test, the page reaches them through a
// binding, and the database hands back snapshots with data() and exists.
function fakeClaude() {
  const cloudCall = (...args) => globalThis.cloudCall(...args);
  window.showSaveFilePicker = undefined;
  window.claude = {
    use: async (name) => {
      if (name === 'db') {
        return {
          collection: (path) => ({
            doc: (id) => ({
              get: async () => {
                const data = await cloudCall('get', path, id);
                return { exists: data !== null, data: () => data };
              },
              set: (doc) => cloudCall('set', path, id, doc),
            }),
          }),
        };
      }
      if (name === 'user') return { id: async () => 'u42' };
      if (name === 'downloads') return { save: async ({ filename, data }) => cloudCall('download', filename, data) };
      throw new Error(`no service ${name}`);
    },
  };
}

/** A fresh browser (empty storage) with the stand-in; `docs` is what the account holds. */
async function cloudBrowser(docs = {}) {
  const store = new Map(Object.entries(docs).map(([id, d]) => [`data/users/u42/${id}`, d]));
  const writes = [];
  const downloads = [];
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.exposeFunction('cloudCall', (op, path, id, doc) => {
    if (op === 'get') return store.get(`${path}/${id}`) ?? null;
    if (op === 'set') {
      store.set(`${path}/${id}`, doc);
      writes.push({ path, id, doc });
      return undefined;
    }
    downloads.push({ filename: path, data: id });
    return 'ok';
  });
  await context.addInitScript(fakeClaude);
  await context.addInitScript(quietGraphics);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  let loads = 0;
  page.on('load', () => { loads++; });
  return { context, page, store, writes, downloads, errors, loads: () => loads };
}

/** The documents a push of these values writes, by id. */
async function pushed(local, now) {
  const answer = (await enginePromise).cloudPush({ local, now });
  return Object.fromEntries(answer.writes.map((w) => [w.id, w.doc]));
}

test('cloud: an empty browser gets the account’s copy with one reload and shows the program', async () => {
  const macros = '[{"n":"O9002","t":"(📂)"}]';
  const record = workspace('Cloud part', CLOUD_PROGRAM);
  const docs = await pushed({ [KEY]: record, gcbp_macros: macros }, 1700000000000);
  assert.ok(docs.k_didizuduri_settings_v1.n >= 2, 'the record is chunked');
  const c = await cloudBrowser(docs);
  await c.page.goto(plainUrl);
  await waitToast(c.page, '☁ Restoring your settings and macros from your Claude account…');
  await c.page.waitForFunction(() => globalThis.tornavix?.tabs?.[0]?.name === 'Cloud part', null, { timeout: 20000 });
  assert.equal(await c.page.locator('#ta').inputValue(), CLOUD_PROGRAM);
  // A push starts only where the start did not reload: the reloaded page stays.
  await c.page.waitForFunction(() => globalThis.tornavix.cloud.pushes > 0);
  assert.equal(c.loads(), 2, 'one reload');
  const after = await c.page.evaluate(() => ({
    rl: sessionStorage.getItem('gcbp_rl'), macros: localStorage.getItem('gcbp_macros'),
    sync: JSON.parse(localStorage.getItem('gcbp__sync')),
  }));
  assert.equal(after.rl, '1');
  assert.equal(after.macros, macros);
  assert.equal(after.sync.gcbp_macros, 1700000000000);
  assert.deepEqual(c.errors, []);
  await c.context.close();
});

test('cloud: a chunk left from an earlier write restores nothing', async () => {
  const older = await pushed({ [KEY]: workspace('Old part', CLOUD_PROGRAM.replace('CLOUD', 'OLDER')) }, 1600000000000);
  const docs = await pushed({ [KEY]: workspace('Cloud part', CLOUD_PROGRAM) }, 1700000000000);
  docs.k_didizuduri_settings_v1_1 = older.k_didizuduri_settings_v1_1;
  const c = await cloudBrowser(docs);
  await c.page.goto(plainUrl);
  await c.page.waitForFunction(() => globalThis.tornavix?.cloud?.pushes > 0, null, { timeout: 20000 });
  assert.equal(c.loads(), 1);
  assert.equal(await c.page.evaluate(() => sessionStorage.getItem('gcbp_rl')), null);
  assert.deepEqual(await c.page.evaluate(() => globalThis.tornavix.tabs.map((t) => t.name)), ['Full part']);
  assert.ok(!(await c.page.evaluate((k) => localStorage.getItem(k) ?? '', KEY)).includes('O5555'));
  assert.deepEqual(c.errors, []);
  await c.context.close();
});

test('cloud: an edit is pushed with its chunks before the main document; a backup downloads through the runtime', async () => {
  const c = await cloudBrowser();
  await c.page.goto(plainUrl);
  await c.page.waitForFunction(() => globalThis.tornavix?.cloud?.state === 'on', null, { timeout: 20000 });
  // The first push sends what the first start stored, and never a key outside the synced ones.
  await c.page.waitForFunction(() => globalThis.tornavix.cloud.pushed['didizuduri.settings.v1']);
  const synced = new Set((await enginePromise).syncedKeys().map((k) => `k_${k.replace(/[^A-Za-z0-9_]/g, '_')}`));
  for (const w of c.writes) {
    assert.equal(w.path, 'data/users/u42');
    assert.ok(synced.has(w.id.replace(/_\d+$/, '')) || synced.has(w.id), w.id);
  }
  c.writes.length = 0;
  await c.page.fill('#ta', CLOUD_PROGRAM);
  await c.page.waitForFunction(() => globalThis.tornavix.state.text.startsWith('O5555'));
  await c.page.evaluate(() => globalThis.tornavix.saveWorkspaceNow());
  const stored = await c.page.evaluate((k) => localStorage.getItem(k), KEY);
  const waited = Date.now();
  while (!c.writes.some((w) => w.id === 'k_didizuduri_settings_v1') && Date.now() - waited < 8000) await sleep(100);
  const ids = c.writes.map((w) => w.id);
  const main = c.writes.find((w) => w.id === 'k_didizuduri_settings_v1').doc;
  assert.ok(main.n >= 2);
  assert.equal(main.v, '');
  assert.deepEqual(ids, [...Array.from({ length: main.n }, (_, i) => `k_didizuduri_settings_v1_${i}`), 'k_didizuduri_settings_v1']);
  const chunks = c.writes.slice(0, main.n).map((w) => w.doc);
  for (const d of chunks) assert.deepEqual(Object.keys(d), ['h', 'v']);
  assert.equal(chunks.map((d) => d.v).join(''), stored);
  assert.equal(main.h, jsHash(stored));
  assert.deepEqual(Object.keys(main), ['t', 'h', 'n', 'v']);
  assert.equal(await c.page.evaluate(() => JSON.parse(localStorage.getItem('gcbp__sync'))['didizuduri.settings.v1']), main.t);
  // Nothing changed since: the next push writes nothing.
  c.writes.length = 0;
  const pushes = await c.page.evaluate(() => globalThis.tornavix.cloud.pushes);
  await c.page.waitForFunction((n) => globalThis.tornavix.cloud.pushes > n, pushes, { timeout: 10000 });
  assert.deepEqual(c.writes.map((w) => w.id), []);

  await c.page.click('#setMenu > button');
  await c.page.click('#bBk');
  assert.ok(await c.page.locator('#bkAuto').isHidden());
  await c.page.click('#bkSave');
  await waitToast(c.page, `Saved ${today()}`);
  assert.equal(c.downloads.length, 1);
  assert.equal(c.downloads[0].filename, today());
  assert.equal(JSON.parse(c.downloads[0].data).keys[KEY], stored);
  assert.deepEqual(c.errors, []);
  await c.context.close();
});
