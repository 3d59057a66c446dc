import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { openApp, shots } from './harness.mjs';

// An OD from X2 at Z0 to Z-1 and up the shoulder to X2.4, with the bar stock on.
const PROGRAM = `%
O1000
G20 G18
T0101
G97 S1000 M03
G00 X2.6 Z0.1
G01 X2. Z0. F.01
Z-1.
X2.4
Z-1.5
G00 X3. Z1.
M30
%`;

let app;
before(async () => {
  app = await openApp({ viewport: { width: 1400, height: 900 } });
  await app.page.evaluate((text) => {
    const t = globalThis.tornavix;
    t.state.settings = { ...t.call('settingsRead', {}).settings, stock: 1, a: 2.5, b: 3 };
    t.state.tools = [];
    t.editor.setEditorText(text);
    t.runAnalysis();
    t.runAnalysis();
    t.state.pb = { i: t.moveCount(), f: 0, play: false, rev: false, cs: -1 };
    t.backplot.fit('front');
  }, PROGRAM);
});
after(async () => app?.close());

// Where a path point (radius, z) of the lathe lands in page pixels, in the front view.
async function screenOf(r, z) {
  const box = await app.page.locator('#cv').boundingBox();
  const v = await app.page.evaluate(() => ({ ...globalThis.tornavix.backplot.view }));
  return { x: box.x + box.width / 2 + v.px + z * v.s, y: box.y + box.height / 2 + v.py - r * v.s };
}
const info = () => app.page.evaluate(() => globalThis.tornavix.measureInfo());
const frame = () => new Promise((r) => setTimeout(r, 50));

test('measure: the hint, a locked hover, two picks and their results, Escape turns it off', async () => {
  const { page } = app;
  await page.click('#vMeas');
  assert.equal(await page.locator('#keyhint').textContent(),
    'Measuring: move over the part – it locks onto corners and shows X / Z · click two points · Esc or 📏 to stop');
  assert.equal(await page.locator('#cv').evaluate((c) => c.style.cursor), 'crosshair');

  const od = await screenOf(1.0, 0);
  const shoulder = await screenOf(1.2, -1);
  await page.mouse.move(od.x + 3, od.y + 2);
  await page.waitForFunction(() => globalThis.tornavix.measureInfo().hov?.kind === 'end point');
  await page.mouse.click(od.x + 3, od.y + 2);
  await page.mouse.move(shoulder.x - 2, shoulder.y + 3);
  await page.waitForFunction(() => globalThis.tornavix.measureInfo().hov?.lines.length === 5);
  assert.deepEqual((await info()).hov.lines, ['X 2.4  Z -1', '🔒 end point', 'ΔX 0.4 (dia)', 'ΔZ -1', 'Distance 1.0198']);
  await page.mouse.click(shoulder.x - 2, shoulder.y + 3);
  const picked = await info();
  assert.deepEqual(picked.pts, [[1, 0, 0], [1.2, 0, -1]]);
  const r = await page.evaluate((pts) => globalThis.tornavix.call('measureResults', { pts }), picked.pts);
  assert.deepEqual(r.lines, ['ΔX 0.4 (dia)', 'ΔZ -1', 'Distance 1.0198', 'Angle 11.3° from Z']);

  // The screenshot: two picks, the dashed line, the result box and a locked hover ring.
  const end = await screenOf(1.2, -1.5);
  await page.mouse.move(end.x + 2, end.y - 2);
  await page.waitForFunction(() => globalThis.tornavix.measureInfo().hov?.lines[0] === 'X 2.4  Z -1.5');
  await frame();
  await page.screenshot({ path: join(shots, 'measure.png') });

  // A third click starts a new pair.
  await page.mouse.click(end.x + 2, end.y - 2);
  assert.equal((await info()).pts.length, 1);

  await page.locator('#cv').focus();
  await page.keyboard.press('Escape');
  assert.equal((await info()).on, false);
  assert.match(await page.locator('#keyhint').textContent(), /^Click the graph/);
});

test('measure: a click in open space of a turned view says to switch to the front view', async () => {
  const { page } = app;
  await page.evaluate(() => globalThis.tornavix.backplot.fit('3d'));
  await page.click('#vMeas');
  const box = await page.locator('#cv').boundingBox();
  await page.mouse.click(box.x + 15, box.y + box.height - 15);
  await page.waitForFunction(() => document.getElementById('toast')?.textContent.includes('Switch to the Front view'));
  assert.deepEqual((await info()).pts, []);
  await page.click('#vMeas');
});
