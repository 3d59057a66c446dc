// Playback under the graph: the transport bar, its keys, the move counter, the speed, the
// readout, the time pill and the jump to a program line.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { openApp, shots } from './harness.mjs';

const PROGRAM = [
  '%', 'O0001 (PLAYBACK)', 'G20 G99', 'T0101 (OD ROUGH CNMG 432)', 'G97 S500 M3', 'G0 X2.6 Z.1 M8',
  'G1 Z0 F.01', 'X-.03', 'G0 X2.2 Z.1', 'G1 Z-1.', 'X2.6', 'G0 Z.1', 'G4 P2.', 'M30', '%',
].join('\n');

let app;
before(async () => {
  app = await openApp();
  // From an empty program (the playback at its end) to this one: the playback stays at the end.
  await app.page.evaluate((text) => {
    const t = globalThis.tornavix;
    t.editor.replaceText('');
    t.editor.replaceText(text);
  }, PROGRAM);
  await app.page.waitForFunction(() => globalThis.tornavix.moveCount() === 7);
});
after(async () => app?.close());

const pb = () => app.page.evaluate(() => ({ ...globalThis.tornavix.state.pb }));
const text = (sel) => app.page.locator(sel).textContent();
const toastText = () => app.page.locator('#toast').textContent();

test('after the analysis the playback stands at the end with the time pill', async () => {
  const { page } = app;
  assert.deepEqual(await pb(), { i: 7, f: 0, play: false, rev: false, cs: -1 });
  assert.equal(await page.locator('#sl').getAttribute('max'), '7');
  assert.equal(await text('#pos'), 'Move 7 of 7');
  assert.match(await text('#eta'), /^⏱ \d+:\d\d$/);
  const tip = await page.locator('#eta').getAttribute('title');
  assert.match(tip, /^Estimated cycle time \d+:\d\d\nCutting .* · Rapids .* · Dwell\/tool change .*\nRapid 394\/min · max 1300 RPM · tool change 2s \(Stock & Machine settings\)$/);
  const labels = await page.locator('#ro .rob > b').allTextContents();
  assert.deepEqual(labels, ['Line', 'Motion', 'Mode', 'X (diameter)', 'Z', 'Next target', 'Tool', 'Feed', 'Spindle', 'Coolant', 'Time']);
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: join(shots, 'playback.png') });
});

test('step, back, restart, home and end move by whole moves', async () => {
  const { page } = app;
  await page.click('#bReset');
  assert.deepEqual(await pb(), { i: 0, f: 0, play: false, rev: false, cs: -1 });
  assert.equal(await text('#pos'), 'Move 0 of 7');
  assert.equal(await page.evaluate(() => document.getElementById('ta').selectionStart), 0);
  await page.click('#bFwd');
  await page.click('#bFwd');
  assert.equal((await pb()).i, 2);
  assert.equal(await text('#pos'), 'Move 2 of 7');
  // The readout shows the move just run: the cut to Z0 on line 7.
  assert.equal(await page.locator('#ro .rob').first().getAttribute('title'), 'Line: 7 of 15');
  assert.match(await page.locator('#ro .rob', { hasText: 'Motion' }).textContent(), /G1 cut/);
  await page.click('#bBack');
  assert.equal((await pb()).i, 1);
  // Keys act outside the editor: → ← Home End.
  await page.evaluate(() => document.activeElement?.blur());
  await page.keyboard.press('ArrowRight');
  assert.equal((await pb()).i, 2);
  await page.keyboard.press('End');
  assert.equal((await pb()).i, 7);
  await page.keyboard.press('Home');
  assert.equal((await pb()).i, 0);
  await page.keyboard.press('ArrowLeft');
  assert.equal((await pb()).i, 0);
});

test('the move counter takes a typed move and refuses others', async () => {
  const { page } = app;
  await page.click('#pos');
  await page.fill('#pos input', '4');
  await page.keyboard.press('Enter');
  const p = await pb();
  assert.equal(p.i, 3);
  assert.equal(p.f, 0.000001);
  assert.equal(await toastText(), 'Moved to move 4 of 7');
  assert.equal(await text('#pos'), 'Move 4 of 7');
  await page.click('#pos');
  await page.fill('#pos input', '9');
  await page.keyboard.press('Enter');
  assert.equal(await toastText(), 'Type a move from 1 to 7');
  assert.equal((await pb()).i, 3);
  await page.click('#pos');
  await page.fill('#pos input', '1');
  await page.keyboard.press('Escape');
  assert.equal((await pb()).i, 3);
  assert.equal(await text('#pos'), 'Move 4 of 7');
});

test('speed steps, reverse and play to the end', async () => {
  const { page } = app;
  assert.equal(await text('#spdv'), '4×');
  await page.click('#spdDn');
  await page.click('#spdDn');
  assert.equal(await text('#spdv'), '2×');
  for (let k = 0; k < 25 && !(await page.locator('#spdUp').isDisabled()); k++) await page.click('#spdUp');
  assert.equal(await text('#spdv'), '50×');
  assert.equal(await page.locator('#spdUp').isDisabled(), true);
  assert.equal(await page.evaluate(() => globalThis.tornavix.state.speed), 50);
  const slide = (v) => page.locator('#spd').evaluate((el, value) => {
    el.value = value;
    el.dispatchEvent(new Event('input'));
  }, v);
  await slide('0');
  assert.equal(await text('#spdv'), '.1×');
  assert.equal(await page.locator('#spdDn').isDisabled(), true);
  await slide('21');

  await page.click('#bRev');
  assert.equal(await text('#bRev'), '◀ Reversing');
  assert.equal(await toastText(), '◀ Playback runs backwards');
  assert.match(await page.locator('#spdv').getAttribute('class'), /rev/);
  await page.click('#bRev');
  assert.equal(await toastText(), '▶ Playback runs forwards');

  await page.click('#bPlay');
  assert.equal(await text('#bPlay'), '❚❚ Pause');
  await page.waitForFunction(() => !globalThis.tornavix.state.pb.play, null, { timeout: 20000 });
  assert.equal((await pb()).i, 7);
  assert.equal(await text('#bPlay'), '▶ Play');
  // Play at the end starts again from the first move (slowly, so the pause below finds it running).
  await slide('0');
  await page.click('#bPlay');
  assert.ok((await pb()).i < 7);
  await page.click('#bPlay');
  assert.equal((await pb()).play, false);
});

test('the slider sets the move and the fraction', async () => {
  const { page } = app;
  await page.locator('#sl').evaluate((el) => {
    el.value = '2.5';
    el.dispatchEvent(new Event('input'));
  });
  const p = await pb();
  assert.equal(p.i, 2);
  assert.equal(p.f, 0.5);
  assert.equal(await text('#pos'), 'Move 3 of 7');
});

test('a jump to a line puts the cursor there and the playback after its moves', async () => {
  const { page } = app;
  await page.evaluate(() => globalThis.tornavix.jumpToLine(9));
  assert.equal((await pb()).i, 5);  // G1 Z-1. is move 4
  const caret = await page.evaluate(() => document.getElementById('ta').selectionStart);
  assert.equal(caret, PROGRAM.split('\n').slice(0, 9).join('\n').length + 1);
  assert.equal(await page.evaluate(() => globalThis.tornavix.state.selLine), 9);
  // A line without moves: where the interpreter first reached it.
  await page.evaluate(() => globalThis.tornavix.jumpToLine(12));
  assert.equal((await pb()).i, 7);
  await page.evaluate(() => globalThis.tornavix.jumpToLine(3, 0));
  assert.equal((await pb()).i, 1);
  // ↓ steps to the next line through the same rule.
  await page.evaluate(() => document.activeElement?.blur());
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => globalThis.tornavix.state.selLine), 4);
  assert.deepEqual(app.errors, []);
});
