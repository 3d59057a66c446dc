// The Part Designer's drawing in the page: each program tab keeps its own drawing through
// switches, a reload and undo, "gcbp_pd" holds the whole state, and the drawn part shows
// dashed on the simulator graph.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { openApp, shots } from './harness.mjs';

let app;
before(async () => {
  app = await openApp();
  await app.page.setViewportSize({ width: 1400, height: 900 });
});
after(async () => app?.close());

const FIRST = [[3, 0], [3, -2], [5, -2], [5, -5]];
const SECOND = [[1, 0], [1.5, -0.5], [1.5, -2], [2.2, -2], [2.2, -3]];

const edit = (op) => app.page.evaluate((o) => globalThis.tornavix.designer.edit(o), op);
const drawing = () => app.page.evaluate(() => {
  const t = globalThis.tornavix;
  return { od: (t.state.designer?.od ?? []).map((p) => [p.x, p.z]), pd: t.tabs.map((tab) => tab.PD?.od?.length ?? 0) };
});
const stored = () => app.page.evaluate(() => JSON.parse(localStorage.getItem('gcbp_pd') || 'null'));
const toast = () => app.page.locator('#toast').textContent();

// Draws the frame now and answers what the overlay drew.
const overlay = () => app.page.evaluate(() => {
  globalThis.tornavix.backplot.drawNow();
  return globalThis.tornavix.designer.overlayDrawn();
});

async function ready() {
  await app.page.evaluate(() => globalThis.tornavix.engineReady);
  await app.page.waitForFunction(() => globalThis.tornavix.tabs.length > 0 && globalThis.tornavix.designer.current());
}

async function shot(name) {
  await app.page.evaluate(() => globalThis.tornavix.backplot.drawNow());
  await app.page.screenshot({ path: join(shots, name) });
}

test('two tabs keep their own drawings through switches, a reload and undo, dashed on the graph', async () => {
  const { page } = app;
  await ready();
  for (const at of FIRST) assert.equal((await edit({ op: 'add', at })).done, 1);
  await edit({ op: 'corner', hit: { k: 'pt', p: 'od', i: 1 } });
  assert.deepEqual((await drawing()).od, FIRST);
  assert.deepEqual((await stored()).od.map((p) => [p.x, p.z]), FIRST);
  const first = await overlay();
  assert.equal(first.paths, 2, 'the OD on both sides of the centre line');
  assert.ok(first.label, 'the label beside the first point');

  await page.click('#tabAdd');
  await page.waitForFunction(() => globalThis.tornavix.tabs.length === 2);
  assert.deepEqual((await drawing()).od, [], 'a new tab starts without a drawing');
  assert.equal((await overlay()).paths, 0);
  for (const at of SECOND) await edit({ op: 'add', at });
  await shot('designer-tab2.png');
  assert.deepEqual(await drawing(), { od: SECOND, pd: [4, 5] });

  // Switching loads the other tab's drawing and starts its undo afresh.
  await page.click('#ptabs .ptab[data-i="0"]');
  assert.deepEqual((await drawing()).od, FIRST);
  assert.deepEqual((await stored()).od.map((p) => [p.x, p.z]), FIRST);
  assert.equal((await edit({ op: 'undo' })).done, 0, 'no undo into the other tab');
  assert.deepEqual((await drawing()).od, FIRST);
  await shot('designer-tab1-after-switch.png');

  // An edit here, then undo: only this tab's drawing moves.
  await edit({ op: 'add', at: [5, -6] });
  assert.equal((await drawing()).od.length, 5);
  assert.equal((await edit({ op: 'undo' })).done, 1);
  assert.deepEqual(await drawing(), { od: FIRST, pd: [4, 5] });
  await shot('designer-tab1-after-undo.png');

  // A reload brings both back: the current tab from its own copy, the other on switching.
  await page.evaluate(() => globalThis.tornavix.saveWorkspaceNow());
  await page.reload();
  await ready();
  assert.deepEqual((await drawing()).od, FIRST);
  assert.equal((await overlay()).paths, 2);
  await shot('designer-tab1-after-reload.png');
  await page.click('#ptabs .ptab[data-i="1"]');
  assert.deepEqual((await drawing()).od, SECOND);
  assert.equal((await overlay()).paths, 2);
  await shot('designer-tab2-after-reload.png');
  assert.equal((await edit({ op: 'undo' })).done, 0);
  await edit({ op: 'delete', hit: { k: 'pt', p: 'od', i: 4 } });
  await edit({ op: 'undo' });
  assert.deepEqual((await drawing()).od, SECOND);
  assert.deepEqual(app.errors, []);
});

test('the show button hides and shows the drawn part with its messages', async () => {
  await ready();
  await edit({ op: 'show' });
  assert.equal(await toast(), 'Hidden on the simulator graph');
  assert.equal(await overlay(), null);
  assert.equal((await stored()).show, 0);
  await edit({ op: 'show' });
  assert.equal(await toast(), 'The drawn part shows on the simulator graph (dashed)');
  assert.ok((await overlay()).paths > 0);
});

test('a stored state that does not read is ignored; a stored drawing goes to a tab without one', async () => {
  const { page } = app;
  await page.evaluate(() => {
    const t = globalThis.tornavix;
    t.keepStorage();
    localStorage.clear();
    localStorage.setItem('gcbp_pd', '{"od": [');
  });
  await page.reload();
  await ready();
  assert.deepEqual((await drawing()).od, []);
  assert.equal((await stored()).snap, 0.125, 'the defaults were written back');
  await page.evaluate(() => {
    globalThis.tornavix.keepStorage();
    localStorage.clear();
    localStorage.setItem('gcbp_pd', JSON.stringify({ st: { od: 4 }, od: [{ x: 2, z: 0 }, { x: 2, z: -1 }], _tab: 99 }));
  });
  await page.reload();
  await ready();
  const now = await page.evaluate(() => ({
    pd: globalThis.tornavix.tabs[0].PD?.od?.length, tab: JSON.parse(localStorage.getItem('gcbp_pd'))._tab,
    id: globalThis.tornavix.tabs[0].id,
  }));
  assert.equal(now.pd, 2);
  assert.equal(now.tab, now.id);
  // Emptying the last tab takes its drawing with it.
  await page.evaluate(() => globalThis.tornavix.editor.setEditorText(''));
  await page.click('#ptabs .ptab .ptx');
  await page.waitForSelector('#closedlg', { state: 'visible' });
  await page.click('#clOk');
  await page.waitForFunction(() => !globalThis.tornavix.state.designer);
  assert.equal((await stored()).od.length, 0);
  assert.deepEqual(app.errors, []);
});
