// Updates in the desktop app against the real host and a stand-in web site (a main and a
// backup server on 127.0.0.1): the offer in the top bar, the dialog, the page update with a
// reload that keeps the tabs, and the new Windows app button with its failure.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import {
  chmodSync, copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync,
} from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { hostBin, openApp, root, shots } from './harness.mjs';

/** A web site on a free port: `set(path, status, body)` chooses each answer; `seen` lists requests. */
async function startSite() {
  const answers = new Map();
  const seen = [];
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    seen.push({ method: req.method, path: url.pathname, query: url.search });
    const a = answers.get(url.pathname) ?? { status: 404, body: '404 page not found\n' };
    res.writeHead(a.status, { 'Content-Type': 'application/octet-stream' });
    res.end(a.body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    base: `http://127.0.0.1:${server.address().port}`,
    seen,
    set: (path, status, body = '') => answers.set(path, { status, body }),
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

const built = readFileSync(join(root, 'build', 'page', 'index.html'), 'utf8');
const offered = built.replace(/const VERSION='[0-9.]+'/, "const VERSION='99.0.0'");

let main, backup, app, bin, opened;

before(async () => {
  main = await startSite();
  backup = await startSite();
  // The main site lost its page; the backup has a newer one and a newer Windows app whose
  // executable is missing.
  backup.set('/app/index.html', 200, offered);
  backup.set('/app.json', 200, JSON.stringify({ app: '1.9' }));
  // A stand-in for the desktop's opener, so "open the download" is seen, not done.
  bin = mkdtempSync(join(tmpdir(), 'tornavix-opener-'));
  opened = join(bin, 'opened.txt');
  writeFileSync(join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${opened}'\n`);
  chmodSync(join(bin, 'xdg-open'), 0o755);
  app = await openApp({
    env: { TORNAVIX_SITE_URL: `${main.base}/,${backup.base}`, PATH: `${bin}:${process.env.PATH}` },
  });
});
after(async () => {
  await app?.close();
  await main?.close();
  await backup?.close();
  rmSync(bin, { recursive: true, force: true });
});

const toastText = () => app.page.locator('#toast').textContent();
/** Waits until the toast says exactly this (start-up messages may come and go before). */
const waitToast = (text) => app.page.waitForFunction((t) => document.getElementById('toast').textContent === t, text);
/** Keeps every toast text from now on, in `toastsShown`, so none is missed when the next replaces it. */
const watchToasts = (page) => page.evaluate(() => {
  globalThis.toastsShown = [];
  const el = document.getElementById('toast');
  new MutationObserver(() => globalThis.toastsShown.push(el.textContent))
    .observe(el, { childList: true, characterData: true, subtree: true });
});
const toastsShown = (page) => page.evaluate(() => globalThis.toastsShown);
const tabNames = () => app.page.$$eval('#ptabs .ptab .ptname', (els) => els.map((e) => e.textContent));
const dialogText = () => app.page.evaluate(() => ({
  title: document.getElementById('updT').textContent,
  msg: document.getElementById('updMsg').textContent,
  dirty: document.getElementById('updDirty').hidden ? null : document.getElementById('updDirty').innerHTML,
  no: document.getElementById('updNo').textContent,
  yes: document.getElementById('updYes').textContent,
  focus: document.activeElement?.id,
}));

test('a newer page is offered, the dialog names the unsaved tab, Escape keeps it, and the update reloads with the tabs', async () => {
  const { page } = app;
  // One program not yet saved to a file.
  await page.click('#tabAdd');
  await page.fill('#ta', 'G0 X1. Z1.\nG1 Z-2. F.1\n');
  await page.fill('#pname', 'Pin <B>');
  const update = page.locator('#bUpd');
  await page.waitForFunction(() => document.getElementById('bUpd').textContent === '⟳ Update to v99.0.0');
  assert.ok(await page.locator('#updGrp').isVisible());
  assert.equal(await update.getAttribute('title'), 'A newer Tornavix is ready – click to update (your settings and macros stay)');
  assert.equal(main.seen.filter((r) => r.path === '/app/index.html').length > 0, true, 'the main site is asked first');
  assert.match(backup.seen.find((r) => r.path === '/app/index.html').query, /^\?t=\d+$/);

  await update.click();
  await page.locator('#upddlg').waitFor({ state: 'visible' });
  assert.deepEqual(await dialogText(), {
    title: 'Update to Tornavix v99.0.0?',
    msg: 'Tornavix reloads to finish the update. Your open tabs, tools, settings and macros all come back just as they are.',
    dirty: 'Not saved to a file yet (they still come back after the update): <b>Pin &lt;B&gt;</b>',
    no: 'Not now',
    yes: '⟳ Update and reload',
    focus: 'updYes',
  });
  await page.screenshot({ path: join(shots, 'update-dialog.png') });
  await page.keyboard.press('Escape');
  await page.locator('#upddlg').waitFor({ state: 'hidden' });
  await page.waitForFunction(() => document.getElementById('bUpd').textContent === '⟳ Update to v99.0.0');
  assert.equal(await update.isEnabled(), true);
  assert.ok(!existsSync(join(app.data, 'index.html')), 'Escape installed the page');

  await update.click();
  await page.locator('#upddlg').waitFor({ state: 'visible' });
  const reloaded = page.waitForEvent('load');
  await page.click('#updYes');
  await waitToast('Updated to v99.0.0 – reloading…');
  await reloaded;
  await page.evaluate(() => globalThis.tornavix.engineReady);
  await page.waitForFunction(() => globalThis.tornavix.tabs.length > 1);
  assert.equal(await page.locator('#verLink').evaluate((e) => e.firstChild.textContent), 'v99.0.0');
  assert.deepEqual((await tabNames()).map((n) => n.replace(/^\S+ /, '')), ['Full part', 'Pin <B>']);
  assert.equal(await page.locator('#ta').inputValue(), 'G0 X1. Z1.\nG1 Z-2. F.1\n');
  assert.equal(readFileSync(join(app.data, 'index.html'), 'utf8'), offered);
  assert.match(readFileSync(join(app.data, 'Tornavix-log.txt'), 'utf8'), / {2}updated the page to v99\.0\.0\r\n/);
  // The app's version joins the page's.
  await page.waitForSelector('#verLink .appver');
  assert.equal(await page.locator('#verLink').textContent(), 'v99.0.0 · app 1.8');
  assert.equal(await page.locator('#verLink .appver').getAttribute('title'),
    'Windows app 1.8 (Tornavix.exe) – the Tornavix page inside it is v99.0.0');
});

test('a new Windows app gets its button after the update button; a failed install opens the download instead', async () => {
  const { page } = app;
  const exe = page.locator('#bExe');
  await exe.waitFor({ state: 'visible' });
  // The page is the newest now: only the new-app button shows.
  assert.equal(await page.locator('#bUpd').isHidden(), true);
  assert.ok(await page.locator('#updGrp').isVisible());
  assert.equal(await page.evaluate(() => document.getElementById('bUpd').nextElementSibling?.id), 'bExe');
  assert.equal(await exe.textContent(), '⬇ New Windows app 1.9');
  assert.equal(await exe.getAttribute('class'), 'b on');
  assert.equal(await exe.getAttribute('title'),
    'A new Windows app (1.9) is out – click to install it. Tornavix downloads it, closes and opens again by itself.');

  // The settings menu's item clicks the new-app button while there is one.
  await page.click('#setMenu > button');
  await page.click('#sUpd');
  await page.locator('#upddlg').waitFor({ state: 'visible' });
  assert.deepEqual(await dialogText(), {
    title: 'Install Windows app 1.9?',
    msg: 'Tornavix downloads the new Tornavix.exe and the newest Tornavix version, closes and opens again by itself in a few seconds. Your open tabs, tools, settings and macros all stay.',
    dirty: 'Not saved to a file yet (they still come back after the update): <b>Pin &lt;B&gt;</b>',
    no: 'Not now',
    yes: '⬇ Install and restart',
    focus: 'updYes',
  });
  await page.click('#updNo');
  await page.locator('#upddlg').waitFor({ state: 'hidden' });
  assert.equal(backup.seen.filter((r) => r.path === '/Tornavix.exe').length, 0);

  await exe.click();
  await page.click('#updYes');
  await waitToast('Couldn’t install the new app (the update site said 404 Not Found) – opening the download in your browser instead');
  assert.equal(await exe.textContent(), '⬇ New Windows app 1.9');
  assert.equal(await exe.isEnabled(), true);
  const downloads = backup.seen.filter((r) => r.path === '/Tornavix.exe');
  assert.deepEqual(downloads.map((r) => r.query), [''], 'the executable comes from the site whose app.json answered');
  const deadline = Date.now() + 5000;
  while (!existsSync(opened) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  assert.equal(readFileSync(opened, 'utf8'), `${main.base}/\n`);
  assert.match(readFileSync(join(app.data, 'Tornavix-log.txt'), 'utf8'),
    / {2}app update failed: the update site said 404 Not Found\r\n/);
  assert.deepEqual(app.errors, []);
});

test('the update button tells why a check failed', async () => {
  const { page } = app;
  const cases = [
    [404, 404, 'This Tornavix.exe looks for updates in an old place – download the newest Tornavix-Windows.zip once and use that .exe'],
    [404, 500, 'Could not reach the update site (500 Internal Server Error) – is this PC online?'],
    [404, 200, 'Tornavix v99.0.0 is the newest version'],
  ];
  for (const [mainStatus, backupStatus, want] of cases) {
    main.set('/app/index.html', mainStatus, 'no');
    backup.set('/app/index.html', backupStatus, backupStatus === 200 ? offered : 'broken');
    await page.evaluate(() => globalThis.tornavix.toast(''));
    await page.evaluate(() => globalThis.tornavix.updates.clickUpdate());
    assert.equal(await toastText(), want);
    assert.equal(await page.locator('#bUpd').isEnabled(), true);
    assert.equal(await page.locator('#bUpd').textContent(), '⟳ Update');
  }
});

test('outside the desktop app "Check for updates" writes the workspace at once and reloads', async () => {
  const { page } = app;
  await page.fill('#pname', 'Kept name');
  await page.evaluate(() => { delete globalThis.TORNAVIX_DESKTOP; });
  await page.click('#setMenu > button');
  const reloaded = page.waitForEvent('load');
  // What the click did before the page goes: the record is written and the toast shows.
  const { stored, shown } = await page.evaluate(() => {
    document.getElementById('sUpd').click();
    return {
      stored: JSON.parse(localStorage.getItem('didizuduri.settings.v1')).tabs.map((t) => t.name),
      shown: document.getElementById('toast').textContent,
    };
  });
  assert.ok(stored.includes('Kept name'), stored.join(', '));
  assert.equal(shown, 'Loading the newest Tornavix…');
  await reloaded;
  await page.evaluate(() => globalThis.tornavix.engineReady);
  await page.waitForFunction(() => globalThis.tornavix.tabs.length > 1);
  assert.equal(await page.locator('#pname').inputValue(), 'Kept name');
});

test('a new Windows app is installed beside the running program and the window closes for the restart', async () => {
  // A copy of the host in a folder of its own, so the swap never touches the build.
  const folder = mkdtempSync(join(tmpdir(), 'tornavix-install-'));
  const running = join(folder, 'tornavix');
  copyFileSync(hostBin, running);
  chmodSync(running, 0o755);
  const site = await startSite();
  const fresh = Buffer.concat([readFileSync(hostBin), Buffer.from('the next build')]);
  site.set('/app.json', 200, JSON.stringify({ app: '2.0', sha256: createHash('sha256').update(fresh).digest('hex') }));
  site.set('/Tornavix.exe', 200, fresh);
  const own = await openApp({ bin: running, env: { TORNAVIX_SITE_URL: site.base } });
  try {
    const { page } = own;
    await page.evaluate(() => { window.close = () => { globalThis.closedByPage = true; }; });
    await watchToasts(page);
    const exe = page.locator('#bExe');
    await exe.waitFor({ state: 'visible' });
    await exe.click();
    await page.click('#updYes');
    await page.waitForFunction(() => globalThis.closedByPage === true);
    assert.ok((await toastsShown(page)).includes('Windows app 2.0 installed – restarting Tornavix…'));
    assert.ok(readFileSync(running).equals(fresh), 'the new program is in place');
    assert.ok(readFileSync(`${running}.old`).equals(readFileSync(hostBin)), 'the old one is beside it');
    assert.equal(statSync(running).mode & 0o777, 0o755);
    const info = JSON.parse((await (await fetch(`${own.url}api/info`)).text()));
    assert.equal(info.pendingApp, '2.0');
    assert.match(readFileSync(join(own.data, 'Tornavix-log.txt'), 'utf8'),
      / {2}downloaded Tornavix\.exe \(app 2\.0\) – it starts when this window closes\r\n/);
    // The window stayed open here, so the follow-up says what to do.
    await page.waitForFunction(
      () => globalThis.toastsShown.includes('Close Tornavix and open it again to start the new Windows app'));
    assert.deepEqual(own.errors, []);
  } finally {
    await own.close();
    await site.close();
    rmSync(folder, { recursive: true, force: true });
  }
});
