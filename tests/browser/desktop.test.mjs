// The page in the desktop app: its placement reports reach the host, the library files load
// in the browser from the host's compressed copies, and the page's own desktop features — the
// error log, feedback with pictures, button size, theme, the settings menu, About and the
// graphics check with its one-click fix.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { openApp, shots } from './harness.mjs';

let app;
before(async () => {
  app = await openApp();
});
after(async () => app?.close());

test('the page reports its placement to the host, which keeps it in window.json', async () => {
  const file = join(app.data, 'window.json');
  const deadline = Date.now() + 10000;
  while (!existsSync(file) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  const outer = await app.page.evaluate(() => ({
    X: screenX, Y: screenY, W: outerWidth, H: outerHeight,
    Max: outerWidth >= screen.availWidth - 2 && outerHeight >= screen.availHeight - 2,
  }));
  assert.equal(readFileSync(file, 'utf8'), JSON.stringify(outer));
});

test('a maximized window reports the size it returns to', async () => {
  const reports = await app.page.evaluate(() => {
    const set = (o, name, value) => Object.defineProperty(o, name, { get: () => value, configurable: true });
    const place = (x, y, w, h) => { set(window, 'screenX', x); set(window, 'screenY', y); set(window, 'outerWidth', w); set(window, 'outerHeight', h); };
    set(screen, 'availWidth', 1920);
    set(screen, 'availHeight', 1040);
    const out = [];
    place(100, 50, 1200, 800);
    out.push(globalThis.tornavix.placementReport());
    place(-8, -8, 1936, 1056);
    out.push(globalThis.tornavix.placementReport());
    place(0, 0, 1918, 1038);
    out.push(globalThis.tornavix.placementReport());
    return out;
  });
  assert.deepEqual(reports, [
    '{"X":100,"Y":50,"W":1200,"H":800,"Max":false}',
    '{"X":100,"Y":50,"W":1200,"H":800,"Max":true}',
    '{"X":100,"Y":50,"W":1200,"H":800,"Max":true}',
  ]);
});

test('PDF.js and Tesseract.js load from the host', async () => {
  const found = await app.page.evaluate(async () => {
    const pdf = await import('/lib/pdfjs/pdf.min.mjs');
    const tess = await import('/lib/tess/tesseract.esm.min.js');
    const model = await fetch('/lib/tess/eng.traineddata.gz').then((r) => r.arrayBuffer());
    return { pdf: pdf.version, createWorker: typeof tess.default.createWorker, model: model.byteLength };
  });
  assert.deepEqual(found, { pdf: '4.10.38', createWorker: 'function', model: 2952873 });
  assert.deepEqual(app.errors, []);
});

// ---- The page's desktop features ----

const waitToast = (page, text) => page.waitForFunction(
  (t) => document.getElementById('toast').textContent === t, text, { timeout: 8000 });

/** A JPEG's size from its start-of-frame segment. */
function jpegSize(bytes) {
  assert.equal(bytes.readUInt16BE(0), 0xffd8, 'not a JPEG');
  let at = 2;
  while (at < bytes.length) {
    const marker = bytes.readUInt16BE(at);
    const length = bytes.readUInt16BE(at + 2);
    if (marker >= 0xffc0 && marker <= 0xffc3) return { width: bytes.readUInt16BE(at + 7), height: bytes.readUInt16BE(at + 5) };
    at += 2 + length;
  }
  throw new Error('no frame in the JPEG');
}

test('a rejected promise reaches the host log once, cut to 600 characters', async () => {
  const { page } = app;
  const long = 'x'.repeat(700);
  await page.evaluate((text) => {
    Promise.reject(new Error(text));
    Promise.reject(new Error(text));
  }, long);
  const want = `[page] promise: ${long}`.slice(0, '[page] '.length + 600);
  let lines = [];
  const deadline = Date.now() + 5000;
  while (Date.now() < deadline) {
    const log = await page.evaluate(() => fetch('/api/log').then((r) => r.text()));
    lines = log.split('\n').map((l) => l.replace(/\r$/, '')).filter((l) => l.includes('[page] promise:'));
    if (lines.length) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  await new Promise((r) => setTimeout(r, 300));
  const log = await page.evaluate(() => fetch('/api/log').then((r) => r.text()));
  lines = log.split('\n').map((l) => l.replace(/\r$/, '')).filter((l) => l.includes('[page] promise:'));
  assert.equal(lines.length, 1, log);
  assert.ok(lines[0].endsWith(`  ${want}`), lines[0]);
  const kept = await page.evaluate(() => globalThis.tornavix.errorLog().map((e) => e.message));
  assert.deepEqual(kept.filter((m) => m.startsWith('promise:')), [`promise: ${long}`.slice(0, 600)]);
  // The problem report carries the host's log in the 12-hour form.
  const report = await page.evaluate(() => globalThis.tornavix.buildReport());
  assert.match(report.info, /^Tornavix problem report\nVersion: v[0-9.]+ \(Tornavix for Windows\)\nDate: \d\d\/\d\d\/\d{4} \d{1,2}:\d\d:\d\d [AP]M \(/);
  assert.match(report.info, /\nWindows app: 1\.8 \(built with page v[0-9.]+\)\nData folder: .+\nBackups: \d+ in .+$/);
  assert.match(report.log, /^\d\d\/\d\d\/\d{4} \d{1,2}:\d\d:\d\d [AP]M {2}/);
  assert.ok(report.log.includes('[page] promise: xxx'));
  // The two rejections were made on purpose: they are not the page's own errors.
  for (let i = app.errors.length - 1; i >= 0; i--) if (String(app.errors[i]?.message).includes('xxxx')) app.errors.splice(i, 1);
});

test('in the app F5, the refresh key and Ctrl/Cmd+R are swallowed before any other handler', async () => {
  const swallowed = await app.page.evaluate(() => [
    { key: 'F5' }, { key: 'BrowserRefresh' }, { key: 'r', ctrlKey: true }, { key: 'R', metaKey: true }, { key: 'r' },
  ].map((init) => {
    let seen = false;
    const spy = () => { seen = true; };
    document.addEventListener('keydown', spy, true);
    const e = new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true });
    document.body.dispatchEvent(e);
    document.removeEventListener('keydown', spy, true);
    return e.defaultPrevented && !seen;
  }));
  assert.deepEqual(swallowed, [true, true, true, true, false]);
});

test('feedback: pictures are fitted to 1600 px and sent as JPEG in the JSON body', async () => {
  const received = [];
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (d) => { body += d; });
    req.on('end', () => {
      received.push({ type: req.headers['content-type'], body });
      res.end('ok');
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { page } = app;
  try {
    await page.evaluate((url) => { globalThis.TORNAVIX_FEEDBACK_URL = url; }, `http://127.0.0.1:${server.address().port}/fb`);
    await page.click('#setMenu > button');
    await page.click('#sRep');
    await page.waitForSelector('#fbdlg:not([hidden])');
    assert.equal(await page.getAttribute('#fbKind [data-k="Bug"]', 'class'), 'on');
    // Two screenshots dropped on the dialog: one too large, one that keeps its size.
    await page.evaluate(async () => {
      const shot = (w, h) => new Promise((resolve) => {
        const c = document.createElement('canvas');
        c.width = w;
        c.height = h;
        const g = c.getContext('2d');
        g.fillStyle = '#3060c0';
        g.fillRect(0, 0, w / 2, h / 2);
        c.toBlob((b) => resolve(new File([b], `shot-${w}.png`, { type: 'image/png' })), 'image/png');
      });
      const dt = new DataTransfer();
      dt.items.add(await shot(4000, 3000));
      dt.items.add(await shot(1200, 800));
      dt.items.add(new File(['not a picture'], 'notes.txt', { type: 'text/plain' }));
      document.getElementById('fbdlg').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    });
    await page.waitForFunction(() => document.querySelectorAll('#fbPics .fbpic').length === 2);
    // The name and the title are required, in that order.
    await page.fill('#fbN', '');
    await page.click('#fbGo');
    await waitToast(page, 'Type your full name first');
    await page.fill('#fbN', 'Ada Machinist');
    await page.click('#fbGo');
    await waitToast(page, 'Give it a short title first');
    await page.fill('#fbT', 'Jaws drawn too long');
    await page.fill('#fbB', 'They overlap the stock.');
    await page.click('#fbGo');
    await waitToast(page, '✅ Thanks – your bug was sent');
    const deadline = Date.now() + 5000;
    while (!received.length && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    assert.equal(received.length, 1);
    assert.match(received[0].type, /^text\/plain/);
    const sent = JSON.parse(received[0].body);
    assert.deepEqual(Object.keys(sent), ['name', 'type', 'title', 'details', 'info', 'log', 'pics']);
    assert.equal(sent.name, 'Ada Machinist');
    assert.equal(sent.type, 'Bug');
    assert.equal(sent.title, 'Jaws drawn too long');
    assert.match(sent.details, /^They overlap the stock\.\n\nProgram \(.+\):\n/);
    assert.match(sent.info, /^Version: v/);
    assert.deepEqual(sent.pics.map((p) => p.type), ['image/jpeg', 'image/jpeg']);
    assert.deepEqual(sent.pics.map((p) => jpegSize(Buffer.from(p.data, 'base64'))),
      [{ width: 1600, height: 1200 }, { width: 1200, height: 800 }]);
    assert.equal(await page.evaluate(() => localStorage.getItem('gcbp_fbName')), 'Ada Machinist');
    assert.ok(await page.locator('#fbdlg').isHidden());
    assert.equal(await page.locator('#fbPics .fbpic').count(), 0);
    // Without an endpoint the message says so and nothing is lost.
    await page.evaluate(() => { globalThis.TORNAVIX_FEEDBACK_URL = ''; });
    await page.click('#bFb');
    await page.fill('#fbT', 'Kept');
    await page.click('#fbGo');
    await waitToast(page, 'Feedback isn’t set up in this copy of Tornavix');
    assert.equal(await page.inputValue('#fbT'), 'Kept');
    await page.click('#fbX');
  } finally {
    await new Promise((resolve) => server.close(resolve));
  }
});

test('button size stops at 160 %, is stored and comes back', async () => {
  const { page } = app;
  await page.click('#setMenu > button');
  for (let i = 0; i < 8; i++) await page.click('#uzP');
  await waitToast(page, 'Button size 160%');
  assert.equal(await page.textContent('#uzLbl'), '160%');
  assert.ok(await page.locator('#setMenu .mlist').isVisible(), 'the menu stays open');
  assert.equal(await page.evaluate(() => localStorage.getItem('gcbp_uz')), '1.76');
  assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--uz').trim()), '1.76');
  await page.reload();
  await page.evaluate(() => globalThis.tornavix.engineReady);
  await page.waitForFunction(() => document.getElementById('uzLbl').textContent === '160%');
  await page.click('#setMenu > button');
  for (let i = 0; i < 8; i++) await page.click('#uzM');
  await waitToast(page, 'Button size 80%');
  await page.click('#uzP');
  await page.click('#uzP');
  await waitToast(page, 'Button size 100%');
  await page.keyboard.press('Escape');
});

test('theme: the root carries data-theme, auto carries none, the choice is kept', async () => {
  const { page } = app;
  const theme = () => page.evaluate(() => document.documentElement.getAttribute('data-theme'));
  await page.click('#setMenu > button');
  await page.click('#thGrp [data-th="dark"]');
  assert.equal(await theme(), 'dark');
  const bg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  assert.equal(bg, 'rgb(20, 23, 28)');
  await page.click('#thGrp [data-th="light"]');
  assert.equal(await theme(), 'light');
  await page.click('#thGrp [data-th="auto"]');
  assert.equal(await theme(), null);
  await page.click('#thGrp [data-th="dark"]');
  await page.keyboard.press('Escape');
  await page.evaluate(() => globalThis.tornavix.saveWorkspaceNow());
  await page.reload();
  await page.evaluate(() => globalThis.tornavix.engineReady);
  assert.equal(await theme(), 'dark');
  await page.click('#setMenu > button');
  await page.click('#thGrp [data-th="auto"]');
  await page.keyboard.press('Escape');
});

test('the settings menu lists its items in order; an older host copies the folder path', async () => {
  const { page } = app;
  await page.click('#setMenu > button');
  const items = await page.$$eval('#setMenu .mlist > *:not([hidden])', (els) => els.map(
    (e) => e.id || (e.classList.contains('mhead') ? e.textContent : e.querySelector('[id]')?.id)));
  assert.deepEqual(items, ['Look', 'uzM', 'thGrp', 'This computer', 'sData', 'sBk', 'sGpu', 'Preferences', 'sPref',
    'bBk', 'Help', 'sUpd', 'sRep', 'sAbout', 'sReset']);
  assert.equal(await page.textContent('#sRep small'), 'Opens Feedback – the version, computer details and recent errors go with it');
  await page.route('**/api/info', (route) => route.fulfill({
    contentType: 'application/json', body: JSON.stringify({ app: '1.3', data: 'C:\\Tornavix', backups: 'C:\\Tornavix\\Backups' }),
  }));
  try {
    await page.click('#sData');
    await page.waitForFunction(() => document.getElementById('toast').textContent.startsWith('Windows app 1.3 can’t show folders – update to app 1.4 to fix it. '));
  } finally {
    await page.unroute('**/api/info');
  }
});

test('About: the latest versions and a search, with a screenshot', async () => {
  const { page } = app;
  await page.click('#setMenu > button');
  await page.click('#sAbout');
  await page.waitForSelector('#aboutdlg:not([hidden])');
  assert.equal(await page.textContent('#abList h4'), 'Latest');
  await page.fill('#abQ', 'graphics');
  await page.waitForFunction(() => /^\d+ matching changes$/.test(document.querySelector('#abList h4').textContent));
  await page.screenshot({ path: join(shots, 'about-search.png') });
  await page.fill('#abQ', 'zzzz');
  await page.waitForFunction(() => document.querySelector('#abList h4').textContent === 'No changes mention that.');
  await page.keyboard.press('Escape');
  assert.deepEqual(app.errors, []);
});

test('graphics check: "⚡ Turn on and restart" writes gpu.json and the next start shows the forced host\'s help', async () => {
  const own = await openApp({ gpuCheck: true });
  try {
    const { page } = own;
    // The automatic check 4 s after start: headless chromium draws in software.
    await page.waitForSelector('#gpudlg:not([hidden])', { timeout: 10000 });
    const visible = () => page.$$eval('#gpudlg .btns button', (bs) => bs.filter((b) => !b.hidden).map((b) => b.id));
    assert.deepEqual(await visible(), ['gpuFix', 'gpuWU', 'gpuOk']);
    assert.equal(await page.locator('#gpuSteps li').count(), 3);
    assert.match(await page.textContent('#gpuMsg'), /Drawing with: .+/);
    assert.equal(await page.isChecked('#gpuNo'), false);
    await page.screenshot({ path: join(shots, 'graphics-dialog.png') });
    // The app window closes itself to restart; this test's page stays.
    await page.evaluate(() => { window.close = () => { globalThis.closedByPage = true; }; });
    await page.click('#gpuFix');
    await waitToast(page, '⚡ Restarting Tornavix…');
    await page.waitForFunction(() => globalThis.closedByPage === true);
    assert.equal(readFileSync(join(own.data, 'gpu.json'), 'utf8'), '{"force":true}');
    assert.ok(await page.evaluate(() => localStorage.getItem('gcbp_gpuTry')));
    // "Don't show this again" does not hide the result of a fix attempt.
    await page.evaluate(() => localStorage.setItem('gcbp_gpuNo', '1'));
    await page.reload();
    await page.waitForFunction(() => {
      const first = document.querySelector('#gpuSteps li');
      return !document.getElementById('gpudlg').hidden && first?.textContent.startsWith('Tornavix already has');
    }, null, { timeout: 10000 });
    assert.deepEqual(await visible(), ['gpuWU', 'gpuOk']);
    assert.equal(await page.evaluate(() => localStorage.getItem('gcbp_gpuTry')), null);
    await page.click('#gpuOk');
    assert.ok(await page.locator('#gpudlg').isHidden());
  } finally {
    await own.close();
  }
});
