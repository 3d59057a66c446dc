import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { shots, start } from './harness.mjs';

const KEY = 'didizuduri.settings.v1';
let app;

before(async () => {
  app = await start();
  mkdirSync(shots, { recursive: true });
});
after(async () => app?.close());

async function ready() {
  await app.page.evaluate(() => globalThis.tornavix.engineReady);
  await app.page.waitForFunction(() => globalThis.tornavix.tabs.length > 0);
}

/** A fresh start: nothing stored, then the page loads. */
async function freshStart(setup) {
  const { page } = app;
  await page.goto(app.url);
  await ready();
  await page.evaluate((fn) => {
    globalThis.tornavix.keepStorage(); // the closing page must not write its workspace back
    localStorage.clear();
    sessionStorage.clear();
    if (fn) new Function(fn)();
  }, setup ?? null);
  await page.reload();
  await ready();
}

async function reload() {
  await app.page.evaluate(() => globalThis.tornavix.saveWorkspaceNow());
  await app.page.reload();
  await ready();
}

const tabNames = () => app.page.$$eval('#ptabs .ptab .ptname', (els) => els.map((e) => e.textContent));
const toastText = () => app.page.locator('#toast').textContent();
const editorText = () => app.page.locator('#ta').inputValue();

async function typeProgram(text) {
  await app.page.fill('#ta', text);
}

test('a first start opens the full-part example in one saved tab and marks the upgrades', async () => {
  await freshStart();
  const { page } = app;
  assert.deepEqual(await tabNames(), ['📄 Full part']);
  assert.match(await editorText(), /O2006 \(FULL PART/);
  assert.equal(await page.locator('#ptabs .ptdot').count(), 0, 'an example is not dirty');
  const markers = await page.evaluate(() => ['gcbp_fs18', 'gcbp_fs17', 'gcbp_z130', 'gcbp_d3364', 'gcbp_spd4', 'gcbp_mig315']
    .map((k) => localStorage.getItem(k)));
  assert.deepEqual(markers, ['1', '1', '1', '1', '1', '1']);
  const s = await page.evaluate(() => globalThis.tornavix.state.settings);
  assert.equal(s.a, 6.25);
  assert.equal(s.b, 8.25);
  assert.deepEqual(app.errors, []);
});

test('two programs keep their own text, settings, tools and unit across a reload', async () => {
  await freshStart();
  const { page } = app;
  // Tab 1: the example with a bigger bar and a tool of its own.
  await page.evaluate(() => {
    const t = globalThis.tornavix;
    t.state.settings = { ...t.state.settings, a: 7 };
    t.state.tools = [{ n: 9, name: 'My groover', type: 'Groove', nr: 0.0625 }];
  });
  await page.click('#tabAdd');
  assert.deepEqual(await tabNames(), ['📄 Full part', '📄 Untitled 2']);
  await typeProgram('G21\nG0 X20. Z2.\nG1 Z-10. F.2\n');
  await page.fill('#pname', 'Metric pin');
  await page.evaluate(() => {
    const t = globalThis.tornavix;
    t.state.settings = { ...t.state.settings, a: 30, b: 45 };
    t.state.markedUnit = 'mm';
  });
  await reload();
  assert.deepEqual(await tabNames(), ['📄 Full part', '📄 Metric pin']);
  assert.equal(await page.locator('#ptabs .ptab.on .ptname').textContent(), '📄 Metric pin');
  assert.equal(await editorText(), 'G21\nG0 X20. Z2.\nG1 Z-10. F.2\n');
  let live = await page.evaluate(() => ({ s: globalThis.tornavix.state.settings, u: globalThis.tornavix.state.markedUnit }));
  assert.equal(live.s.a, 30);
  assert.equal(live.u, 'mm');
  assert.equal(await page.locator('#ptabs .ptab.on .ptdot').count(), 1, 'a typed program is unsaved');
  await page.click('#ptabs .ptab >> nth=0');
  assert.match(await editorText(), /O2006/);
  live = await page.evaluate(() => ({ s: globalThis.tornavix.state.settings, tools: globalThis.tornavix.state.tools }));
  assert.equal(live.s.a, 7);
  assert.ok(live.tools.some((t) => t.n === 9 && t.name === 'My groover'));
  await page.screenshot({ path: join(shots, 'workspace-tabs.png') });
  assert.deepEqual(app.errors, []);
});

test('closing asks before unsaved work goes; blank tabs close at once; the last tab empties', async () => {
  await freshStart();
  const { page } = app;
  await page.click('#tabAdd');
  await typeProgram('G0 X1. Z1.\n');
  await page.click('#ptabs .ptab.on .ptx');
  assert.ok(await page.locator('#closedlg').isVisible());
  const msg = await page.locator('#closeM').textContent();
  assert.match(msg, /Close “Untitled 2”\?/);
  assert.match(msg, /⚠ This program has changes that have not been saved to a file\./);
  assert.ok(await page.locator('#clSave').isVisible());
  await page.click('#clCancel');
  assert.equal((await tabNames()).length, 2);
  await page.click('#ptabs .ptab.on .ptx');
  await page.click('#clOk');
  assert.deepEqual(await tabNames(), ['📄 Full part']);
  // A saved example asks too, but says it is saved.
  await page.click('#tabAdd');
  await page.click('#ptabs .ptab >> nth=0');
  await page.click('#ptabs .ptab >> nth=0 >> .ptx');
  assert.match(await page.locator('#closeM').textContent(), /It is saved – you can open the file again later\./);
  assert.ok(await page.locator('#clSave').isHidden());
  await page.click('#clOk');
  // Closing the blank one, now the only tab, empties it without a question.
  assert.deepEqual(await tabNames(), ['📄 Untitled 2']);
  await page.click('#ptabs .ptab.on .ptx');
  assert.ok(await page.locator('#closedlg').isHidden());
  assert.deepEqual(await tabNames(), ['📄 Untitled']);
});

test('tab menu: duplicate, close the others keeps unsaved ones, closing a tab on the left keeps the program', async () => {
  await freshStart();
  const { page } = app;
  await page.click('#ptabs .ptab', { button: 'right' });
  await page.click('#ctxMenu >> text=⧉ Duplicate');
  assert.deepEqual(await tabNames(), ['📄 Full part', '📄 Full part (copy)']);
  assert.equal(await page.locator('#ptabs .ptab.on .ptdot').count(), 1, 'a copy counts as unsaved');
  assert.match(await toastText(), /Duplicated – changes here don’t touch the original/);
  await page.click('#tabAdd');
  await typeProgram('G0 X2.\n');
  // Close the first tab (saved example): the current program stays on screen.
  await page.click('#ptabs .ptab >> nth=0 >> .ptx');
  await page.click('#clOk');
  assert.equal(await editorText(), 'G0 X2.\n');
  assert.equal(await page.locator('#ptabs .ptab.on .ptname').textContent(), '📄 Untitled 3');
  await page.click('#tabAdd');
  await page.click('#ptabs .ptab >> nth=2', { button: 'right' });
  await page.click('#ctxMenu >> text=Close the other tabs');
  // New tabs are numbered by the count of tabs, so a name can repeat after a close.
  assert.deepEqual(await tabNames(), ['📄 Full part (copy)', '📄 Untitled 3', '📄 Untitled 3']);
  assert.equal(await toastText(), 'Closed the others – kept 2 with changes that are not saved to a file');
});

test('a corrupted workspace record falls back, keeps the broken copy and says so', async () => {
  await freshStart(`localStorage.setItem('${KEY}', '{"v":4,"tabs":[{"name":"A"');`);
  const { page } = app;
  assert.match(await toastText(), /could not be read/);
  assert.deepEqual(await tabNames(), ['📄 Full part']);
  assert.equal(await page.evaluate(() => localStorage.getItem('gcbp_wsBad')), '{"v":4,"tabs":[{"name":"A"');
  // A readable record with a foreign member keeps the rest.
  await freshStart(`localStorage.setItem('${KEY}', JSON.stringify({ v: 4, TI: 0, tabs: [5, { name: 'Kept', text: 'G0 X1.', TL: 'x' }] }));`);
  assert.deepEqual(await tabNames(), ['📄 Kept']);
  assert.match(await toastText(), /Part of your saved workspace could not be read \(a program tab and a program’s tool list\)/);
  assert.deepEqual(app.errors, []);
});

test('the one-time upgrades run once', async () => {
  const old = { v: 1, UNIT: 'in', FS: 13, S: { z0: -80, xm: 20, chuck: 1, sr: 2 }, tabs: [{ name: 'Old', text: 'G0 X1.', UNIT: 'in', S: { z0: -80, xm: 20 } }], TI: 0 };
  await freshStart(`localStorage.setItem('${KEY}', ${JSON.stringify(JSON.stringify(old))});`);
  const { page } = app;
  let s = await page.evaluate(() => globalThis.tornavix.state.settings);
  assert.equal(s.z0, -130);
  assert.equal(s.xm, 25);
  await page.evaluate(() => globalThis.tornavix.saveWorkspaceNow());
  const stored = await page.evaluate((k) => JSON.parse(localStorage.getItem(k)), KEY);
  assert.equal(stored.v, 4);
  assert.equal(stored.FS, 17);
  // The same old values written again are left alone: the markers are set. The closing page
  // must not write over the planted record.
  await page.evaluate(([k, rec]) => {
    localStorage.setItem(k, rec);
    const set = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key, v) { if (key !== k) set.call(this, key, v); };
  }, [KEY, JSON.stringify({ ...old, v: 4 })]);
  await page.reload();
  await ready();
  s = await page.evaluate(() => globalThis.tornavix.state.settings);
  assert.equal(s.z0, -80);
  assert.equal(s.xm, 20);
});

test('a quota error keeps the programs open, says so once and keeps trying', async () => {
  await freshStart();
  const { page } = app;
  await page.evaluate(() => {
    const set = Storage.prototype.setItem;
    globalThis.restoreStorage = () => { Storage.prototype.setItem = set; };
    Storage.prototype.setItem = function (k, v) {
      if (k === 'didizuduri.settings.v1') throw new DOMException('full', 'QuotaExceededError');
      set.call(this, k, v);
    };
  });
  await page.click('#tabAdd');
  await typeProgram('G0 X3.\n');
  assert.equal(await page.evaluate(() => globalThis.tornavix.saveWorkspaceNow()), false);
  assert.match(await toastText(), /storage is full or blocked – your programs stay open here/);
  assert.equal(await editorText(), 'G0 X3.\n');
  assert.equal((await tabNames()).length, 2);
  await page.evaluate(() => globalThis.restoreStorage());
  assert.equal(await page.evaluate(() => globalThis.tornavix.saveWorkspaceNow()), true);
  assert.equal(await toastText(), 'Your programs are stored again');
  const stored = await page.evaluate((k) => JSON.parse(localStorage.getItem(k)), KEY);
  assert.equal(stored.tabs[1].text, 'G0 X3.\n');
});

test('opening files: checks, upper case, a blank editor reuses its tab', async () => {
  await freshStart();
  const { page } = app;
  // Reading a file is asynchronous; each open waits for the note it must give.
  const open = async (name, bytes, note) => {
    await page.evaluate(() => { document.getElementById('toast').textContent = ''; });
    await page.setInputFiles('#fi', { name, mimeType: 'text/plain', buffer: Buffer.from(bytes) });
    await page.waitForFunction((t) => document.getElementById('toast').textContent === t, note);
  };
  await open('bad.nc', 'G0 X1.\u0000\n', 'That doesn’t look like a G-code text file');
  await open('pin.nc', 'g0 x1.\r\ng1 z-1. f.01\r', 'Opened pin.nc');
  assert.deepEqual(await tabNames(), ['📄 Full part', '📄 pin.nc']);
  assert.equal(await editorText(), 'G0 X1.\nG1 Z-1. F.01\n');
  assert.equal(await page.locator('#ptabs .ptab.on .ptdot').count(), 0);
  await page.click('#tabAdd');
  await open('ring.tap', 'G0 X2.\n', 'Opened ring.tap');
  assert.deepEqual(await tabNames(), ['📄 Full part', '📄 pin.nc', '📄 ring.tap']);
  await open('big.nc', Buffer.alloc(20000001, 0x41), 'That file is too big (over 20 MB)');
  // What the opening changed besides the text is said with it: the bar grown to hold the
  // program, the inch Settings brought to a millimetre program.
  const openSaying = async (name, bytes, pattern) => {
    await page.evaluate(() => { document.getElementById('toast').textContent = ''; });
    await page.setInputFiles('#fi', { name, mimeType: 'text/plain', buffer: Buffer.from(bytes) });
    await page.waitForFunction((p) => new RegExp(p).test(document.getElementById('toast').textContent), pattern.source);
  };
  await openSaying('long.nc', 'G20 G99\nT0101\nG0 X1. Z.1\nG1 Z-6. F.01\nG0 X2.\nM30\n',
    /^Opened long\.nc · Stock set to Ø[\d.]+ × [\d.]+ long to fit this program – check it in ⚙ Stock & Machine$/);
  await openSaying('metric.nc', 'G21 G99\nT0101\nG0 X25. Z2.\nG1 Z-10. F.2\nG0 X50.\nM30\n',
    /^Opened metric\.nc · Settings converted to millimetres$/);
  assert.equal(await page.evaluate(() => globalThis.tornavix.state.settings.unit), 'mm');
});

test('saving writes the file, links it, and a change on disk is noticed', async () => {
  await freshStart();
  const { page } = app;
  // The origin's private file system stands in for the user's disk; the save picker hands out its files.
  await page.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    globalThis.suggested = [];
    window.showOpenFilePicker = async () => { throw new DOMException('x', 'AbortError'); };
    window.showSaveFilePicker = async (opts) => {
      globalThis.suggested.push(opts);
      return root.getFileHandle(opts.suggestedName, { create: true });
    };
  });
  await page.click('#tabAdd');
  await typeProgram('O12\nG0 X1.\n');
  await page.fill('#pname', 'PART:A/B');
  await page.click('#bSave');
  await page.waitForFunction(() => document.getElementById('toast').textContent.startsWith('Saved'));
  assert.equal(await toastText(), 'Saved PART-A-B.txt');
  const opts = await page.evaluate(() => globalThis.suggested[0]);
  assert.equal(opts.id, 'tornavix-save-txt');
  assert.equal(opts.types[0].description, 'G-code program');
  const written = await page.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    return (await (await root.getFileHandle('PART-A-B.txt')).getFile()).text();
  });
  assert.equal(written, 'O12\nG0 X1.\n');
  assert.equal(await page.locator('#ptabs .ptab.on .ptdot').count(), 0);
  const tab = await page.evaluate(() => { const t = globalThis.tornavix.tabs.at(-1); return { file: t.file, fk: t.fk }; });
  assert.equal(tab.file.name, 'PART-A-B.txt');
  assert.match(tab.fk, /^fh\d+_\d+$/);

  // Someone edits the file outside; coming back to the window asks.
  await page.evaluate(async () => {
    await new Promise((r) => setTimeout(r, 20));
    const root = await navigator.storage.getDirectory();
    const w = await (await root.getFileHandle('PART-A-B.txt')).createWritable();
    await w.write('o12\ng0 x1.5\n');
    await w.close();
  });
  await page.evaluate(() => globalThis.tornavix.checkFiles());
  await page.locator('#fchgdlg').waitFor();
  assert.match(await page.locator('#fchgM').textContent(), /“PART-A-B.txt” \(tab “PART:A\/B”\) was changed outside Tornavix on/);
  await page.click('#fchgLoad');
  assert.equal(await editorText(), 'O12\nG0 X1.5\n');
  assert.match(await toastText(), /Loaded the new version of PART-A-B.txt/);
  // A touch that leaves the text alone only updates the time.
  await page.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    await new Promise((r) => setTimeout(r, 20));
    const w = await (await root.getFileHandle('PART-A-B.txt')).createWritable();
    await w.write('O12\nG0 X1.5\n');
    await w.close();
  });
  await page.evaluate(() => globalThis.tornavix.checkFiles());
  assert.ok(await page.locator('#fchgdlg').isHidden());

  // Without pickers the program is downloaded under the empty-name rule.
  await page.evaluate(() => { delete window.showSaveFilePicker; window.showSaveFilePicker = undefined; });
  await page.fill('#pname', '');
  await page.fill('#ta', 'O7\nG0 X1.\n');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#bSave')]);
  assert.equal(download.suggestedFilename(), 'O0007.txt');
  assert.deepEqual(app.errors, []);
});

test('examples load in a new tab with their set-up, text fields have the shared menu', async () => {
  await freshStart();
  const { page } = app;
  await page.click('#sampMenu > button');
  await page.click('#sampList [data-sample=bore]');
  assert.deepEqual(await tabNames(), ['📄 Full part', '📄 Boring bar']);
  const live = await page.evaluate(() => ({ s: globalThis.tornavix.state.settings, tools: globalThis.tornavix.state.tools }));
  assert.equal(live.s.id, 0.75);
  assert.deepEqual(live.tools.map((t) => t.name).slice(0, 2), ['OD Turning', 'Boring bar']);
  await page.click('#sampMenu > button');
  await page.click('#sampList [data-sample=mill]');
  assert.equal(await page.evaluate(() => globalThis.tornavix.state.settings.type), 'mill');
  await page.click('#pname', { button: 'right' });
  const labels = await page.$$eval('#ctxMenu button', (els) => els.map((e) => `${e.textContent}${e.disabled ? ' (off)' : ''}`));
  assert.deepEqual(labels, ['✂ CutCtrl+X (off)', '⧉ CopyCtrl+C (off)', '📋 PasteCtrl+V', 'Select allCtrl+A', '↶ UndoCtrl+Z']);
  await page.click('#ctxMenu >> text=Select all');
  // The problems list has the shared menu too.
  await page.evaluate(() => { document.getElementById('errs').innerHTML = '<div>Line 4: feed missing</div>'; });
  await page.click('#errs > div', { button: 'right' });
  assert.deepEqual(await page.$$eval('#ctxMenu button', (els) => els.map((e) => `${e.textContent}${e.disabled ? ' (off)' : ''}`)),
    ['⧉ CopyCtrl+C', '⧉ Copy all problems']);
  await page.keyboard.press('Escape');
  await page.click('#pname');
  await page.keyboard.press('Control+A');
  assert.deepEqual(await page.evaluate(() => { const el = document.activeElement; return [el.id, el.selectionStart, el.selectionEnd]; }), ['pname', 0, 'Mill contour'.length]);
  await page.screenshot({ path: join(shots, 'workspace-examples.png') });
});

test('the save folder: chosen once, then a file of the same name asks to replace or copy', async () => {
  await freshStart();
  const { page } = app;
  await page.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    for await (const name of root.keys()) await root.removeEntry(name, { recursive: true });
    const dir = await root.getDirectoryHandle('shop', { create: true });
    window.showDirectoryPicker = async () => dir;
  });
  await page.click('#setMenu > button');
  await page.click('#sPref');
  assert.ok(await page.locator('#prefSave').isVisible());
  assert.equal(await page.locator('#psDir').textContent(), 'no folder chosen yet');
  await page.check('#psFolder');
  await page.waitForFunction(() => document.getElementById('psDir').textContent === '📁 shop');
  assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('gcbp_prefs')).save), 'folder');
  await page.click('#pfOk');
  await page.click('#tabAdd');
  await typeProgram('G0 X1.\n');
  await page.fill('#pname', 'shaft.nc');
  await page.click('#bSave');
  await page.waitForFunction(() => document.getElementById('toast').textContent === '💾 Saved shaft.nc in shop');
  await typeProgram('G0 X2.\n');
  await page.click('#bSave');
  await page.locator('#repdlg').waitFor();
  assert.equal(await page.locator('#repM').textContent(), '“shaft.nc” is already in shop.');
  await page.click('#repCopy');
  await page.waitForFunction(() => document.getElementById('toast').textContent === '💾 Saved shaft (2).nc in shop');
  const files = await page.evaluate(async () => {
    const dir = await (await navigator.storage.getDirectory()).getDirectoryHandle('shop');
    const out = {};
    for await (const [name, h] of dir.entries()) out[name] = await (await h.getFile()).text();
    return out;
  });
  assert.deepEqual(files, { 'shaft.nc': 'G0 X1.\n', 'shaft (2).nc': 'G0 X2.\n' });
  await page.click('#bSave');
  await page.locator('#repdlg').waitFor();
  await page.keyboard.press('Escape');
  assert.ok(await page.locator('#repdlg').isHidden());
  assert.equal(await page.locator('#ptabs .ptab.on .ptdot').count(), 0, 'the copy was saved');
});

test('as a new user: an example, a stock change, a tool, a second program, a reload — all back', async () => {
  await freshStart();
  const { page } = app;
  await page.click('#sampMenu > button');
  await page.click('#sampList [data-sample=cyc]');
  await page.click('#bCfg');
  await page.fill('#cfA', '2.75');
  await page.click('#cfgOk');
  await page.click('#toolBtn');
  const before = await page.locator('#trows .trow').count();
  await page.click('#tAdd');
  await page.click('#tDone');
  await page.setInputFiles('#fi', { name: 'pin.nc', mimeType: 'text/plain', buffer: Buffer.from('G0 X1.\nG1 Z-1. F.01\n') });
  await page.waitForFunction(() => globalThis.tornavix.tabs.length === 3);
  const snapshot = () => page.evaluate(() => {
    const t = globalThis.tornavix;
    t.saveWorkspaceNow();
    return { tabs: t.tabs.map((x) => ({ name: x.name, text: x.text, a: x.S?.a, tools: (x.TL ?? []).length })), text: document.getElementById('ta').value };
  });
  const was = await snapshot();
  assert.equal(was.tabs[1].name, 'Roughing cycle');
  assert.equal(was.tabs[1].a, 2.75);
  assert.equal(was.tabs[1].tools, before + 1);
  await page.reload();
  await ready();
  assert.deepEqual(await snapshot(), was);
  await page.click('#ptabs .ptab >> nth=1');
  assert.equal(await page.evaluate(() => globalThis.tornavix.state.settings.a), 2.75);
  await page.screenshot({ path: join(shots, 'workspace-new-user.png') });
  assert.deepEqual(app.errors, []);
});

test('each tab keeps its own undo history: undo walks only its states, closing drops it', async () => {
  await freshStart();
  const { page } = app;
  const history = () => page.evaluate(() => {
    const h = globalThis.tornavix.editor.getHistory();
    return { texts: h.states.map((s) => s.text), pos: h.pos };
  });
  // Typed text becomes a history state after a pause; the tests take the pause at once.
  const edit = async (text) => {
    await typeProgram(text);
    await page.evaluate(() => globalThis.tornavix.editor.recordHistory());
  };
  const example = await editorText();
  // Tab A: two edits and a Stock & Machine change.
  await edit('G0 X1.\n');
  await edit('G0 X1.\nG1 Z-1. F.01\n');
  await page.click('#bCfg');
  await page.fill('#cfA', '7');
  await page.click('#cfgOk');
  await page.locator('#dlg').waitFor({ state: 'hidden' });
  const aStates = [example, 'G0 X1.\n', 'G0 X1.\nG1 Z-1. F.01\n', 'G0 X1.\nG1 Z-1. F.01\n'];
  assert.deepEqual(await history(), { texts: aStates, pos: 3 });

  // Tab B starts fresh: nothing to undo, then its own edits.
  await page.click('#tabAdd');
  assert.deepEqual(await history(), { texts: [''], pos: 0 });
  await page.click('#bUndo');
  assert.equal(await editorText(), '');
  await edit('T0202\n');
  await edit('T0202\nG0 X3.\n');
  await page.click('#bUndo');
  assert.equal(await editorText(), 'T0202\n');

  // Back on A: its states and position are back; undo walks them and never reaches B's text.
  await page.click('#ptabs .ptab >> nth=0');
  assert.equal(await editorText(), 'G0 X1.\nG1 Z-1. F.01\n');
  assert.deepEqual(await history(), { texts: aStates, pos: 3 });
  await page.click('#bUndo');
  assert.equal(await toastText(), '↶ Settings undone');
  assert.equal(await page.evaluate(() => globalThis.tornavix.state.settings.a), 6.25);
  const seen = [];
  for (let i = 0; i < 4; i++) {
    await page.click('#bUndo');
    seen.push(await editorText());
  }
  assert.deepEqual(seen, ['G0 X1.\n', example, example, example]);
  // The 🕘 menu lists A's states only, the oldest one now.
  await page.click('#histMenu > button');
  const items = await page.$$eval('#histMenu .mlist button', (els) => els.map((e) => e.textContent));
  assert.equal(items.length, 4);
  assert.match(items[3], /^● Opened \/ start/);
  await page.keyboard.press('Escape');

  // Each tab keeps its marked line and playback position too.
  const spot = () => page.evaluate(() => [globalThis.tornavix.state.selLine, globalThis.tornavix.state.pb.i]);
  await page.evaluate(() => {
    globalThis.tornavix.editor.markLine(1);
    globalThis.tornavix.state.pb.i = 1;
  });
  await page.click('#ptabs .ptab >> nth=1');
  const onB = await spot();
  await page.click('#ptabs .ptab >> nth=0');
  assert.deepEqual(await spot(), [1, 1]);
  await page.click('#ptabs .ptab >> nth=1');
  assert.deepEqual(await spot(), onB);

  // B kept its position (one step undone): redo brings its last edit back.
  assert.equal(await editorText(), 'T0202\n');
  await page.click('#bRedo');
  assert.equal(await editorText(), 'T0202\nG0 X3.\n');
  // Undo histories are not part of the stored record.
  await page.evaluate(() => globalThis.tornavix.saveWorkspaceNow());
  const stored = await page.evaluate((k) => JSON.parse(localStorage.getItem(k)).tabs, KEY);
  assert.ok(stored.every((t) => !('HS' in t) && !('hi' in t) && !('mk' in t) && !('pi' in t)));

  // Closing B drops its history; A, shown again, still has its own.
  await page.click('#ptabs .ptab.on .ptx');
  await page.click('#clOk');
  assert.equal(await editorText(), example);
  assert.deepEqual(await history(), { texts: aStates, pos: 0 });
  // The last tab, emptied by closing it, starts afresh: undo cannot bring the program back.
  await page.click('#ptabs .ptab.on .ptx');
  await page.click('#clOk');
  assert.equal(await editorText(), '');
  await page.click('#bUndo');
  assert.equal(await editorText(), '');
  assert.deepEqual(await history(), { texts: [''], pos: 0 });
  assert.deepEqual(app.errors, []);
});

test('a tab that is not shown keeps its newest 80 states, always with the one it was at', async () => {
  await freshStart();
  const { page } = app;
  const run = (fn, arg) => page.evaluate(fn, arg);
  const history = () => run(() => {
    const h = globalThis.tornavix.editor.getHistory();
    return { first: h.states[0].text, count: h.states.length, pos: h.pos };
  });
  const states = (from) => run((n) => {
    const ta = document.getElementById('ta');
    for (let i = n; i < n + 120; i++) {
      ta.value = `G0 X${i}.\n`;
      globalThis.tornavix.editor.recordHistory();
    }
  }, from);
  const away = async () => {
    await page.click('#ptabs .ptab >> nth=1');
    await page.click('#ptabs .ptab >> nth=0');
  };
  await states(1);
  await page.click('#tabAdd');
  await page.click('#ptabs .ptab >> nth=0');
  assert.deepEqual(await history(), { first: 'G0 X41.\n', count: 80, pos: 79 });
  assert.equal(await editorText(), 'G0 X120.\n');
  // Undone far back, before the newest 80: the kept states start at the one shown, so the
  // text stays and can still be redone after the switch.
  await states(200);
  await run(() => { for (let i = 0; i < 100; i++) globalThis.tornavix.editor.undo(); });
  assert.equal(await editorText(), 'G0 X219.\n');
  await away();
  assert.equal(await editorText(), 'G0 X219.\n');
  assert.deepEqual(await history(), { first: 'G0 X219.\n', count: 80, pos: 0 });
  await page.click('#bRedo');
  assert.equal(await editorText(), 'G0 X220.\n');
  assert.deepEqual(app.errors, []);
});

test('after a pause in typing the tab dot and the stored record are right, texts stored exactly', async () => {
  await freshStart();
  const { page } = app;
  const stored = () => page.evaluate((k) => JSON.parse(localStorage.getItem(k)), KEY);
  const example = await editorText();
  const dot = page.locator('#ptabs .ptab.on .ptdot');
  await page.focus('#ta');
  await page.keyboard.press('Control+End');
  await page.keyboard.type('g0x1.');
  const typed = `${example}G0X1.`;
  // The dot and the record follow once typing pauses (the record 400 ms after the last key).
  await dot.waitFor();
  const storedText = (k) => JSON.parse(localStorage.getItem(k) ?? '{}').text ?? '';
  await page.waitForFunction(`(${storedText})('${KEY}').endsWith('G0X1.')`);
  let r = await stored();
  assert.equal(r.text, typed);
  assert.equal(r.tabs[0].text, typed);
  assert.equal(r.tabs[0].saved, example);
  // Undone back to the saved text: no key is typed, yet the dot goes and the record follows.
  await page.click('#bUndo');
  await dot.waitFor({ state: 'detached' });
  await page.waitForFunction(`!(${storedText})('${KEY}').endsWith('G0X1.')`);
  assert.equal((await stored()).tabs[0].text, example);

  // Texts go into the record as they are: quotes, backslashes, other scripts, line ends.
  const odd = 'G0 X1. (Ø25 "A" \\ B)\n(ÄÖ ☺ \u2028)\n\n';
  await typeProgram(odd);
  await page.waitForFunction(`(${storedText})('${KEY}').startsWith('G0 X1. (Ø')`);
  r = await stored();
  assert.equal(r.text, odd);
  assert.equal(r.tabs[0].text, odd);
  // A program of 1,500,000 characters or more is not kept; one character less is.
  for (const [n, kept] of [[1500000, false], [1499999, true]]) {
    await page.evaluate((len) => {
      globalThis.tornavix.editor.setEditorText('X'.repeat(len));
      globalThis.tornavix.saveWorkspaceNow();
    }, n);
    r = await stored();
    assert.equal(r.text.length, kept ? n : 0, `${n} characters`);
    assert.equal(r.tabs[0].text.length, kept ? n : 0, `${n} characters in the tab`);
  }
  assert.deepEqual(app.errors, []);
});

test('editor preferences are stored on change and applied at start: text size, code colours, decimals, ";" on Enter, wrapping', async () => {
  await freshStart();
  const { page } = app;
  const fontSize = () => page.evaluate(() => ({
    state: globalThis.tornavix.state.textSize,
    css: getComputedStyle(document.getElementById('ta')).fontSize,
  }));
  // Nothing stored: the default size, applied to the field.
  assert.deepEqual(await fontSize(), { state: 17, css: '17px' });

  await page.click('#zIn');
  assert.equal(await toastText(), 'Text size 18px');
  await page.click('#ta');
  await page.keyboard.press('Control+=');
  await page.keyboard.press('Control+=');
  assert.equal(await toastText(), 'Text size 20px');
  await page.selectOption('#esSel', 'own');
  await page.click('#fmtBtn');
  await page.fill('#fmtDec', '3');
  await page.press('#fmtDec', 'Tab');
  await page.check('#fmtSemi');
  await page.keyboard.press('Escape');
  await page.click('#setMenu > button');
  await page.click('#sPref');
  assert.equal(await page.locator('#pfFs').textContent(), '20px');
  await page.check('#pfWrap');
  await page.click('#pfZOut');
  await page.click('#pfOk');
  assert.equal(await page.evaluate(() => document.getElementById('ed').classList.contains('wrapon')), true);
  assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('gcbp_prefs'))).wrap, 1);

  await reload();
  assert.deepEqual(await fontSize(), { state: 19, css: '19px' });
  const back = await page.evaluate(() => {
    const { state } = globalThis.tornavix;
    return { es: state.es, esSel: document.getElementById('esSel').value, dataEs: document.getElementById('ed').dataset.es,
      dec: state.dec, semi: state.autoSemi, wrap: document.getElementById('ed').classList.contains('wrapon') };
  });
  assert.deepEqual(back, { es: 'own', esSel: 'own', dataEs: 'own', dec: 3, semi: 1, wrap: true });
  const stored = JSON.parse(await page.evaluate((k) => localStorage.getItem(k), KEY));
  assert.deepEqual([stored.FS, stored.O.es, stored.dec, stored.autoSemi2], [19, 'own', 3, 1]);
  // The format menu shows what came back, and Set decimal places uses it.
  await page.click('#fmtBtn');
  assert.equal(await page.locator('#fmtDec').inputValue(), '3');
  assert.equal(await page.locator('#fmtSemi').isChecked(), true);
  await page.keyboard.press('Escape');
  await page.click('#setMenu > button');
  await page.click('#sPref');
  assert.equal(await page.locator('#pfWrap').isChecked(), true);
  await page.screenshot({ path: join(shots, 'workspace-preferences.png') });
  await page.click('#pfOk');
});
