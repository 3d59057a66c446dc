import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { openApp, root, shots } from './harness.mjs';

let app;
before(async () => {
  app = await openApp();
  // A first start opens an example; these tests start from one blank program with the
  // first-start table instead.
  await app.page.evaluate(() => {
    const t = globalThis.tornavix;
    t.keepStorage();
    const firstStart = t.call('toolsCatalog', { unit: 'inch' }).firstStart;
    localStorage.setItem('didizuduri.settings.v1',
      JSON.stringify({ v: 4, tabs: [{ name: 'Untitled', text: '', TL: firstStart }], TI: 0 }));
  });
  await app.page.reload();
  await app.page.evaluate(() => globalThis.tornavix.engineReady);
  await app.page.waitForSelector('#toolBtn');
  mkdirSync(shots, { recursive: true });
});
after(async () => app?.close());

const tools = () => app.page.evaluate(() => globalThis.tornavix.state.tools);

test('Tool Manager: add a tool, change its type, save it as default', async () => {
  const { page } = app;
  await page.click('#toolBtn');
  assert.ok(await page.locator('#tdlg').isVisible());
  assert.equal(await page.locator('#trows .trow').count(), 1);  // the first-start table: T1 "OD Turning"

  await page.click('#tAdd');
  assert.equal(await page.locator('#trows .trow').count(), 2);
  let list = await tools();
  assert.deepEqual([list[1].n, list[1].name, list[1].type, list[1].nr], [2, 'Tool 2', 'OD turn', 0.031]);
  assert.equal(await page.locator('.trow[data-i="1"] .tcode').textContent(), 'T0202');

  // A new type brings its own sizes and controls.
  await page.selectOption('.trow[data-i="1"] select[data-f="type"]', 'Center');
  await page.waitForSelector('.trow[data-i="1"] select[data-f="csz"]');
  list = await tools();
  assert.deepEqual([list[1].type, list[1].csz, list[1].bd, list[1].pd, list[1].ori], ['Center', '6', 0.5, 0.2187, 'up']);
  assert.equal(await page.locator('.trow[data-i="1"] .tnone').first().textContent(), '— no insert');
  await page.selectOption('.trow[data-i="1"] select[data-f="csz"]', '3');
  await page.waitForFunction(() => globalThis.tornavix.state.tools[1].csz === '3');
  await page.screenshot({ path: join(shots, 'tool-manager.png') });

  await page.click('#tSaveDef');
  assert.equal(await page.locator('#toast').textContent(),
    '⭐ Saved 2 tools as your default – new programs use them by T number');
  const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('gcbp_defTL')));
  assert.deepEqual(stored.map((t) => [t.n, t.type]), [[1, 'OD turn'], [2, 'Center']]);
  assert.equal(stored.some((t) => 'auto' in t), false);

  // Load default gives the saved list back after a change.
  await page.click('.trow[data-i="1"] .tdel');
  assert.equal(await page.locator('#trows .trow').count(), 1);
  await page.click('#tLoadDef');
  assert.equal(await page.locator('#toast').textContent(), 'Default tools loaded');
  assert.equal(await page.locator('#trows .trow').count(), 2);

  await page.click('#tDone');
  assert.ok(await page.locator('#tdlg').isHidden());
  assert.equal(await page.locator('#toast').textContent(), '✓ Tool Manager saved');
  assert.deepEqual(app.errors, []);
});

test('Tool Manager: duplicate keys, number boxes, nose radius and the insert guide', async () => {
  const { page } = app;
  await page.click('#toolBtn');
  // Tool 2 set to tool 1: marked, with its message; number boxes ignore the arrow keys.
  const tool = '.trow[data-i="1"] input[data-f="tool"]';
  await page.fill(tool, '1');
  await page.press(tool, 'Tab');
  await page.waitForSelector('.trow.dup');
  assert.equal(await page.locator('#tmsg').textContent(), 'T0101 is already in the list – change the tool or offset');
  await page.focus(tool);
  await page.keyboard.press('ArrowUp');
  assert.equal(await page.inputValue(tool), '1');
  await page.fill(tool, '7');
  await page.press(tool, 'Tab');
  await page.waitForFunction(() => !document.querySelector('.trow.dup'));
  assert.equal((await tools())[1].n, 7);

  // Other… puts the cursor in the nose-radius box.
  await page.selectOption('.trow[data-i="0"] select[data-f="nrSel"]', 'other');
  await page.waitForSelector('.trow[data-i="0"] input[data-f="nr"]');
  await page.waitForFunction(() => document.activeElement?.dataset?.f === 'nr');
  assert.equal((await tools())[0].nro, 1);

  // The insert guide from the tool's picture sets its insert.
  await page.click('.trow[data-i="0"] .tpic');
  assert.equal(await page.locator('#igFor').textContent(), 'Click an insert to use it for OD Turning');
  assert.equal(await page.locator('.igcard').count(), 10);
  await page.screenshot({ path: join(shots, 'insert-guide.png') });
  await page.click('.igcard[data-code="DNMG"]');
  assert.ok(await page.locator('#igdlg').isHidden());
  assert.equal(await page.locator('#toast').textContent(), 'OD Turning: DNMG insert');
  assert.equal((await tools())[0].ins, 'DNMG');
  assert.equal(await page.locator('.trow[data-i="0"] .tsub input[data-f="isz"]').count(), 1);
  await page.fill('.trow[data-i="0"] input[data-f="isz"]', '432');
  await page.press('.trow[data-i="0"] input[data-f="isz"]', 'Tab');
  await page.waitForFunction(() => globalThis.tornavix.state.tools[0].ic === 0.5);
  // The rows are drawn again on a task after the change.
  await page.waitForFunction(() => document.querySelector('.trow[data-i="0"] .tsum')?.textContent.includes('IC'));
  assert.match(await page.locator('.trow[data-i="0"] .tsum').textContent(), /^IC 1\/2 · 3\/16 thick · R1\/32/);

  // A browser that blocks storage is told so; the cached default list stays as it was.
  await page.evaluate(() => {
    globalThis.realSetItem = Storage.prototype.setItem;
    Storage.prototype.setItem = () => { throw new DOMException('blocked', 'SecurityError'); };
  });
  await page.click('#tSaveDef');
  assert.equal(await page.locator('#toast').textContent(), 'Could not save – this browser is blocking storage');
  await page.evaluate(() => { Storage.prototype.setItem = globalThis.realSetItem; });

  // Escape closes quietly.
  await page.evaluate(() => globalThis.tornavix.toast('-'));
  await page.keyboard.press('Escape');
  assert.ok(await page.locator('#tdlg').isHidden());
  assert.equal(await page.locator('#toast').textContent(), '-');
  assert.deepEqual(app.errors, []);
});

test('a commented program sets its tools up and the Tool Manager shows them', async () => {
  const { page } = app;
  const text = readFileSync(join(root, 'examples', 'shop_shaft.nc'), 'utf8');
  // A fresh page without the default list saved above: T0313 is the built-in list's threader.
  await page.evaluate(() => localStorage.removeItem('gcbp_defTL'));
  await page.reload();
  await page.waitForSelector('#toolBtn');
  await page.evaluate(() => { globalThis.tornavix.state.tools = []; });
  const changed = await page.evaluate((t) => globalThis.tornavix.setUpToolsFromText(t), text);
  assert.equal(changed, true);
  assert.match(await page.locator('#toast').textContent(), /^🔧 Tool Manager set up from the program: T1 ROUGHER CNMG 432/);
  await page.click('#toolBtn');
  assert.equal(await page.locator('#trows .trow').count(), 7);
  assert.deepEqual(await page.locator('#trows .tcode').allTextContents(),
    ['T0101', 'T0202', 'T0303', 'T0404', 'T0505', 'T0606', 'T0313']);
  assert.equal(await page.locator('.trow[data-i="3"] select[data-f="csz"]').inputValue(), '5');
  assert.equal(await page.locator('.trow[data-i="5"] select[data-f="ori"]').inputValue(), 'up');
  await page.screenshot({ path: join(shots, 'tool-manager-shop.png') });

  // Drag T1 by its handle into the lower half of the T2 row: it lands below T2.
  const handle = await page.locator('.trow[data-i="0"] .thandle').boundingBox();
  const second = await page.locator('.trow[data-i="1"]').boundingBox();
  await page.mouse.move(handle.x + handle.width / 2, handle.y + handle.height / 2);
  await page.mouse.down();
  await page.mouse.move(handle.x + 4, second.y + second.height * 0.25, { steps: 4 });
  assert.ok(await page.locator('#tdrop').isHidden(), 'above T2 is where T1 already is');
  await page.mouse.move(handle.x + 4, second.y + second.height * 0.75, { steps: 4 });
  assert.ok(await page.locator('#tdrop').isVisible());
  await page.mouse.up();
  assert.deepEqual((await tools()).slice(0, 3).map((t) => t.n), [2, 1, 3]);

  // The help windows: stick-out from the drill row, the centre-hole chart from the centre drill.
  await page.locator('.thelp[data-help="sodlg"]').first().click();
  assert.ok(await page.locator('#sodlg').isVisible());
  assert.equal(await page.locator('#soT').textContent(), 'What is stick-out?');
  await page.keyboard.press('Escape');
  assert.ok(await page.locator('#sodlg').isHidden());
  assert.ok(await page.locator('#tdlg').isVisible(), 'Escape closes only the topmost window');
  await page.click('.thelp[data-help="pldlg"]');
  const chart = await page.locator('#plRows tr').evaluateAll((rows) =>
    rows.map((r) => [...r.cells].map((c) => c.textContent)));
  assert.equal(chart.length, 12);
  assert.deepEqual(chart[0], ['1 lb', '#2', '3/16″', '5/64″', '.1728']);
  assert.deepEqual(chart[8], ['2,000 lb', '– (cut with a tool)', '1″', '1/2″', '–']);
  await page.screenshot({ path: join(shots, 'center-drill-chart.png') });
  await page.keyboard.press('Escape');
  await page.click('#tDone');
  assert.deepEqual(app.errors, []);
});

test('a G21 program gets metric nose radii and sizes', async () => {
  const { page } = app;
  await page.evaluate(() => {
    const { state } = globalThis.tornavix;
    state.text = 'G21\n';
    state.tools = [{ n: 1, name: 'ROUGHER', type: 'OD turn', ins: 'CNMG', nr: 0.8, col: '#2dd4bf' }];
  });
  await page.click('#toolBtn');
  const sel = '.trow[data-i="0"] select[data-f="nrSel"]';
  assert.equal(await page.locator(`${sel} option:checked`).textContent(), '0.8 mm');
  assert.equal(await page.locator(`${sel} option`).count(), 7);  // six metric radii and Other…
  await page.click('#tAdd');
  await page.selectOption('.trow[data-i="1"] select[data-f="type"]', 'Groove');
  await page.waitForSelector('.trow[data-i="1"] input[data-f="width"]');
  const list = await tools();
  assert.deepEqual([list[1].nr, list[1].type], [0.8, 'Groove']);  // keeps the new tool's 0.8 mm radius
  assert.equal(await page.inputValue('.trow[data-i="1"] input[data-f="width"]'), '1.6');
  await page.keyboard.press('Escape');
  await page.evaluate(() => { globalThis.tornavix.state.text = ''; });
  assert.deepEqual(app.errors, []);
});

test('the tools a typed program calls are added from the default list', async () => {
  const { page } = app;
  await page.evaluate(() => { globalThis.tornavix.state.tools = []; });
  await page.fill('#ta', 'T0101\nG0 X1.\nT0202\nT0505 (T5 BORING BAR CNMG 432)\nM30\n');
  await page.waitForFunction(() => globalThis.tornavix.state.tools.length === 3);
  assert.equal(await page.locator('#toast').textContent(),
    'Tool Manager: added the 3 tools this program uses (T1, T2, T5) – names come from your saved default tools or the program’s comments');
  const list = await tools();
  assert.deepEqual(list.map((t) => [t.n, t.name, t.type, t.auto]),
    [[1, 'ROUGHER', 'OD turn', 1], [2, 'FINISHER', 'Finisher', 1], [5, 'BORING BAR CNMG 432', 'Boring', 1]]);
  await page.fill('#ta', '');
  assert.deepEqual(app.errors, []);
});
