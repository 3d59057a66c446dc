import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, beforeEach, test } from 'node:test';
import { frames, openApp, shots } from './harness.mjs';

const program = [
  'O1000 (SHAFT)', 'G20', 'N10G0X2.5Z.1', 'G71 P100 Q200 U.02 W.005', 'N100 G1 X2. Z0', 'N200 Z-1.25 (FACE)',
  'G28 U0 W0', 'M30',
].join('\n');

let app;
before(async () => {
  app = await openApp();
});
after(async () => app?.close());

// A fresh program typed into the editor, the unit marking and settings back to a lathe in inches.
beforeEach(async () => {
  await app.page.keyboard.press('Escape');
  await app.page.evaluate((text) => {
    const { state, closeDlg } = globalThis.tornavix;
    for (const id of ['rndlg', 'smdlg']) closeDlg(id);
    state.markedUnit = 'inch';
    state.settings = { type: 'lathe', a: 2.5, b: 3.5, hx: 10, hz: 5 };
    state.tools = [{ n: 1, nr: 0.0313, bl: 1.25 }];
    const ta = document.getElementById('ta');
    ta.value = text;
    ta.dispatchEvent(new Event('input'));
  }, program);
});

const editorText = () => app.page.inputValue('#ta');
const toastText = () => app.page.locator('#toast').textContent();

async function menuEntry(title) {
  await app.page.click('#fmtBtn');
  await app.page.locator('.fmi b', { hasText: title }).first().click();
}

test('the ✎ Format menu sits in the top bar with its entries and sub-lines in order', async () => {
  const { page } = app;
  assert.equal(await page.locator('#top #fmtMenu #fmtBtn').getAttribute('title'), 'Tidy up the program text');
  await page.click('#fmtBtn');
  const rows = await page.locator('#fmtMenu .mlist > *').evaluateAll((els) => els.map((e) => (e.matches('.fmi')
    ? [e.querySelector('b').textContent, e.querySelector('small')?.textContent ?? ''] : [e.textContent.trim()])));
  assert.deepEqual(rows, [
    ['Add spaces between words', 'G1X1.5Z-2. → G1 X1.5 Z-2.'],
    ['Remove spaces', 'G1 X1.5 Z-2. → G1X1.5Z-2.'],
    ['Set decimal places', 'Give X Y Z U W I J K R this many decimals – adds or removes zeros (real digits are never cut)'],
    ['Decimal places'],
    ['Trim extra zeros', 'X4.5000 → X4.5 · Z5.0000 → Z5.0 · F.0150 → F.015'],
    ['Also drop the leading 0 (Z0.07 → Z.07)'],
    ['🔢 Renumber N blocks…', 'Add, renumber or remove N numbers – keeps G70/G71 P/Q right'],
    ['↔ Shift / Mirror…', 'Move every Z (or X) by an amount, or mirror it'],
    ['Add ; to every line', 'For controls that need an end-of-block ;'],
    ['Add ; automatically when I press Enter'],
    ['Units · this program is in inches'],
    ['Convert program to millimeters', 'Every coordinate × 25.4, G20 → G21'],
    ['Convert program to inches', 'Every coordinate ÷ 25.4, G21 → G20'],
    ['Feed rates and thread leads (F) convert with the coordinates'],
    ['Switch units without changing numbers', ''],
  ]);
  await page.screenshot({ path: join(shots, 'format-menu.png') });
  // The option rows keep the menu open.
  await page.click('#fmtLead');
  assert.ok(await page.locator('#fmtMenu .mlist').isVisible());
  await page.click('#fmtLead');
  await page.keyboard.press('Escape');
  assert.deepEqual(app.errors, []);
});

test('a transform is one undoable edit that keeps the scroll position', async () => {
  const { page } = app;
  const long = Array.from({ length: 300 }, (_, i) => `G1X${i}.Z-1.`).join('\n');
  await page.evaluate((text) => {
    const ta = document.getElementById('ta');
    ta.value = text;
    ta.dispatchEvent(new Event('input'));
    ta.scrollTop = 1500;
  }, long);
  await menuEntry('Add spaces between words');
  assert.equal(await toastText(), 'Spaces added');
  assert.equal((await editorText()).split('\n')[5], 'G1 X5. Z-1.');
  assert.equal(await page.evaluate(() => globalThis.tornavix.state.text.split('\n')[5]), 'G1 X5. Z-1.');
  await frames(page);  // the scroll is put back at once and again on the next frame
  assert.ok(Math.abs(await page.$eval('#ta', (t) => t.scrollTop) - 1500) <= 1);
  await page.focus('#ta');
  await page.keyboard.press('Control+z');
  assert.equal(await editorText(), long);
  await menuEntry('Remove spaces');
  assert.equal(await toastText(), 'Nothing to change');
  assert.equal(await editorText(), long);
});

test('decimal places, trim with its option and semicolons report their counts', async () => {
  const { page } = app;
  await page.click('#fmtBtn');
  await page.fill('#fmtDec', '3');
  await page.locator('#fmtDec').dispatchEvent('change');
  await page.locator('.fmi b', { hasText: 'Set decimal places' }).click();
  assert.equal(await toastText(), '8 values set to 3 decimals');
  assert.match(await editorText(), /N10G0X2.500Z.100\n/);
  assert.equal(await page.evaluate(() => globalThis.tornavix.state.dec), 3);

  await page.click('#fmtBtn');
  await page.check('#fmtLead');
  await page.locator('.fmi b', { hasText: 'Trim extra zeros' }).click();
  assert.equal(await toastText(), '8 values trimmed – 14 characters shorter');
  assert.match(await editorText(), /N10G0X2.5Z.1\n/);
  assert.match(await editorText(), /U.02 W.005/);

  await menuEntry('Add ; to every line');
  assert.equal(await toastText(), '; added');
  assert.match(await editorText(), /^O1000 \(SHAFT\);\nG20;\n/);
  await menuEntry('Add ; to every line');
  assert.equal(await toastText(), 'Every line already has ;');
});

test('Enter adds ; at the end of a code line when the option is on', async () => {
  const { page } = app;
  await page.click('#fmtBtn');
  await page.check('#fmtSemi');
  await page.keyboard.press('Escape');
  assert.equal(await page.evaluate(() => globalThis.tornavix.state.autoSemi), 1);
  await page.evaluate(() => { const ta = document.getElementById('ta'); ta.value = 'G0 X1.\n(NOTE)'; ta.focus(); ta.setSelectionRange(6, 6); });
  await page.keyboard.press('Enter');
  await page.keyboard.type('G1 Z1.');
  await page.evaluate(() => { const ta = document.getElementById('ta'); ta.setSelectionRange(ta.value.length, ta.value.length); });
  await page.keyboard.press('Enter');
  assert.equal(await editorText(), 'G0 X1.;\nG1 Z1.\n(NOTE)\n');
  await page.click('#fmtBtn');
  await page.uncheck('#fmtSemi');
  await page.keyboard.press('Escape');
});

test('the renumber dialog keeps its error and renumbers with P/Q following', async () => {
  const { page } = app;
  await menuEntry('🔢 Renumber N blocks…');
  assert.ok(await page.locator('#rndlg').isVisible());
  assert.equal(await page.locator('#rnT').textContent(), '🔢 Renumber N blocks');
  await page.fill('#rnStart', '-10');
  await page.click('#rnOk');
  assert.equal(await page.locator('#rnErr').textContent(), 'Start must be 0 or more and the step at least 1');
  assert.ok(await page.locator('#rndlg').isVisible());
  await page.screenshot({ path: join(shots, 'format-renumber.png') });
  await page.fill('#rnStart', '100');
  await page.fill('#rnStep', '5');
  await page.click('#rnOk');
  assert.ok(await page.locator('#rndlg').isHidden());
  assert.equal(await toastText(), '7 lines numbered N100 to N130 – cycle P/Q numbers updated to match');
  assert.equal(await editorText(), [
    'O1000 (SHAFT)', 'N100 G20', 'N105G0X2.5Z.1', 'N110 G71 P115 Q120 U.02 W.005', 'N115 G1 X2. Z0',
    'N120 Z-1.25 (FACE)', 'N125 G28 U0 W0', 'N130 M30',
  ].join('\n'));
});

test('the shift / mirror dialog: selection label, errors in the dialog, then the change', async () => {
  const { page } = app;
  // Select lines 3–5.
  await page.evaluate(() => {
    const ta = document.getElementById('ta');
    const lines = ta.value.split('\n');
    const from = lines.slice(0, 2).join('\n').length + 1;
    const to = lines.slice(0, 5).join('\n').length;
    ta.focus();
    ta.setSelectionRange(from, to);
  });
  await menuEntry('↔ Shift / Mirror…');
  assert.equal(await page.locator('#smSelL').textContent(), 'Only the selected lines (3–5)');
  assert.ok(await page.locator('input[name=smLines][value=sel]').isChecked());
  assert.deepEqual(await page.locator('#smAxes label').allTextContents(), [' Z', ' X']);
  assert.equal(await page.locator('#smAmtL').textContent(), 'Move Z by');
  assert.equal(await page.locator('#smAmt').getAttribute('placeholder'), 'e.g. -0.25');
  assert.equal(await page.locator('#smNote').textContent(),
    'Adds the amount to every absolute Z value. Lines with G28, G50, G4 and incremental moves (U, W) are left alone.');
  await page.click('#smOk');
  assert.equal(await page.locator('#smErr').textContent(), 'Type an amount');
  await page.check('input[name=smOp][value=mirror]');
  await page.check('input[name=smAxis][value=X]');
  await page.fill('#smAmt', '0');
  assert.equal(await page.locator('#smAmtL').textContent(), 'Mirror about X =');
  assert.equal(await page.locator('#smNote').textContent(),
    'Every X value becomes its mirror image about X0. G2 ↔ G3 swap, W, K and corner C/R signs flip to match. '
    + 'Lines with G28, G50, G4 and incremental moves (U, W) are left alone.');
  await page.click('#smOk');
  assert.equal(await page.locator('#smErr').textContent(), 'Mirroring X on a lathe would put the tool past center – mirror Z instead');
  assert.ok(await page.locator('#smdlg').isVisible());
  await page.screenshot({ path: join(shots, 'format-shift-mirror.png') });

  await page.check('input[name=smOp][value=shift]');
  await page.check('input[name=smAxis][value=Z]');
  await page.fill('#smAmt', '-0.25');
  await page.press('#smAmt', 'Enter');
  assert.ok(await page.locator('#smdlg').isHidden());
  assert.equal(await toastText(), "2 lines changed – press ↶ Undo if it's not what you wanted");
  assert.deepEqual((await editorText()).split('\n').slice(2, 7),
    ['N10G0X2.5Z-.15', 'G71 P100 Q200 U.02 W.005', 'N100 G1 X2. Z-0.25', 'N200 Z-1.25 (FACE)', 'G28 U0 W0']);
});

test('the mill dialog offers X, Y and Z and its own note', async () => {
  const { page } = app;
  await page.evaluate(() => { globalThis.tornavix.state.settings = { type: 'mill' }; });
  await page.evaluate(() => { const ta = document.getElementById('ta'); ta.focus(); ta.setSelectionRange(0, 0); });
  await menuEntry('↔ Shift / Mirror…');
  assert.deepEqual(await page.locator('#smAxes label').allTextContents(), [' X', ' Y', ' Z']);
  assert.equal(await page.locator('#smSelL').textContent(), 'Only line 1');
  assert.ok(await page.locator('input[name=smLines][value=all]').isChecked());
  await page.check('input[name=smOp][value=mirror]');
  await page.check('input[name=smAxis][value=Y]');
  await page.fill('#smAmt', '1');
  assert.equal(await page.locator('#smNote').textContent(),
    'Every Y value becomes its mirror image about Y1. G2 ↔ G3 swap, I/J signs flip to match. '
    + 'Lines with G28, G92, G4 and incremental moves (G91) are left alone.');
  await page.click('#smOk');
  assert.equal(await page.locator('#smErr').textContent(), 'No Y values to change in that range');
  await page.click('#smdlg .dlgx');
  assert.ok(await page.locator('#smdlg').isHidden());
});

test('convert to millimetres and back restores text, settings and tools exactly', async () => {
  const { page } = app;
  const scale = () => page.evaluate(() => globalThis.tornavix.backplot.view.s);
  const inches = await scale();
  await menuEntry('Convert program to millimeters');
  // The part is 25.4 times as many units now: the graph is fitted to it again.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
  const converted = await scale();
  await page.evaluate(() => globalThis.tornavix.backplot.fit());
  assert.ok(Math.abs(converted - inches) > 1, `scale ${inches} → ${converted}`);
  assert.ok(Math.abs(converted - await scale()) < 1e-9, `scale ${converted}, fitted ${await scale()}`);
  assert.equal(await toastText(), 'Converted 9 values to mm (stock, jaws, home and tools scaled; P/Q/D words untouched)');
  assert.match(await editorText(), /^O1000 \(SHAFT\)\nG21\nN10G0X63.5Z2.54\n/);
  assert.deepEqual(await page.evaluate(() => {
    const { state } = globalThis.tornavix;
    return [state.markedUnit, state.settings.a, state.settings.hx, state.tools[0].nr];
  }), ['mm', 63.5, 254, 0.795]);
  await page.click('#fmtBtn');
  assert.equal(await page.locator('#fmtUnit').textContent(), 'Units · this program is in millimeters');
  await page.keyboard.press('Escape');
  await menuEntry('Convert program to inches');
  assert.equal(await toastText(), 'Back to inches – original values restored exactly');
  assert.equal(await editorText(), program);
  assert.deepEqual(await page.evaluate(() => globalThis.tornavix.state.settings), { type: 'lathe', a: 2.5, b: 3.5, hx: 10, hz: 5 });
  await menuEntry('Convert program to inches');
  assert.equal(await toastText(), 'Already in inches – nothing converted');
  await menuEntry('Switch units without changing numbers');
  assert.equal(await toastText(), 'Units come from G20 in the program. Use “Convert to …” to change the numbers.');
  assert.deepEqual(app.errors, []);
});
