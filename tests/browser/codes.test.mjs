import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { openApp, shots } from './harness.mjs';

let app;
before(async () => {
  app = await openApp();
});
after(async () => app?.close());

/** Puts text in the editor and the caret at the end of the given line (from 0). */
async function typeProgram(page, text, line) {
  await page.locator('#ta').fill(text);
  await page.evaluate((line) => {
    const ta = document.getElementById('ta');
    const lines = ta.value.split('\n');
    const at = lines.slice(0, line + 1).join('\n').length;
    ta.focus();
    ta.setSelectionRange(at, at);
    ta.dispatchEvent(new MouseEvent('click', { bubbles: true }));
  }, line);
}

const helpText = (page) => page.locator('#codehelp').innerText();
const marked = (page) => page.locator('#codehelp .chfield.on b').allInnerTexts();

test('the help line shows the block and fields of the caret line', async () => {
  const { page } = app;
  assert.match(await helpText(page), /Type a G or M code to see its fields here – or open G\/M Codes\./);
  await typeProgram(page, 'G71 U.1 R.03\nG71 P100 Q200 U.02 W.005 F.01\nG0 X1. M8\nG76 P020060 Q50 R.001', 0);
  assert.match(await helpText(page), /^G71\s*Rough turning cycle \(OD \/ ID\)\s*· block 1\/2/);
  assert.deepEqual(await marked(page), ['U', 'R']);
  assert.equal(await page.locator('#codehelp .chcode').getAttribute('title'),
    await page.evaluate(() => globalThis.tornavix.call('codeEntry', { code: 'G71' }).entry.note));
  await page.locator('#codehelp').screenshot({ path: join(shots, 'codes-helpline-block1.png') });

  await typeProgram(page, await page.locator('#ta').inputValue(), 1);
  assert.match(await helpText(page), /· block 2\/2/);
  assert.deepEqual(await marked(page), ['P', 'Q', 'U', 'W', 'F']);
  await page.screenshot({ path: join(shots, 'codes-helpline.png') });

  await typeProgram(page, await page.locator('#ta').inputValue(), 2);
  assert.equal(await page.locator('#codehelp .chcode').innerText(), 'G0');
  assert.deepEqual(await page.locator('#codehelp .chother').allInnerTexts(), ['M8 Coolant on']);

  await typeProgram(page, await page.locator('#ta').inputValue(), 3);
  const first = page.locator('#codehelp .chfield').first();
  assert.equal(await first.innerText(), 'P Finish passes + chamfer…');
  assert.equal(await first.getAttribute('title'), 'Finish passes + chamfer + angle (e.g. 020060) – click to add');
  assert.equal(await page.locator('#codehelp .chfield').count(), 3);
  assert.equal(await page.locator('#codehelp .chmore').innerText(), 'more…');
});

test('a field chip adds its letter at the end of the code part and keeps the caret there', async () => {
  const { page } = app;
  await typeProgram(page, 'G0 X1.\nG71 U.1  (ROUGH)', 1);
  await page.locator('#codehelp .chfield', { hasText: 'Retract' }).click();
  assert.equal(await page.locator('#ta').inputValue(), 'G0 X1.\nG71 U.1 R  (ROUGH)');
  assert.deepEqual(await page.evaluate(() => [document.activeElement.id, document.getElementById('ta').selectionStart]),
    ['ta', 'G0 X1.\nG71 U.1 R'.length]);
  await page.keyboard.type('.02');
  assert.equal(await page.locator('#ta').inputValue(), 'G0 X1.\nG71 U.1 R.02  (ROUGH)');
  assert.deepEqual(await marked(page), ['U', 'R']);
});

test('the Code Library builds a two-block G76 and inserts it below the caret line', async () => {
  const { page } = app;
  await typeProgram(page, 'G97 S800\nG76 X.9', 1);
  await page.click('#bCodes');
  assert.ok(await page.locator('#cddlg').isVisible());
  assert.equal(await page.locator('#cdT').innerText(), 'Code Library');
  assert.equal(await page.locator('#cdQ').getAttribute('placeholder'), 'Search: G71, thread, coolant…');
  assert.equal(await page.locator('#cdList .cdrow.on').innerText(), 'G76 – Threading cycle (multi-pass) [L]');
  assert.deepEqual(await page.locator('#cdForm .cdblk').allInnerTexts(), ['Block 1', 'Block 2']);
  const field = (k, f) => page.locator(`#cdForm input[data-k="${k}"][data-f="${f}"]`);
  assert.equal(await field(0, 0).getAttribute('placeholder'), 'Finish passes + chamfer + angle (e.g. 020060)');
  // Only the second block filled: one line.
  for (const [f, v] of [[0, '.9'], [1, '-1.'], [3, '383'], [4, '50'], [5, '.0625']]) await field(1, f).fill(v);
  assert.equal(await page.locator('#cdOut').innerText(), 'G76 X.9 Z-1. P383 Q50 F.0625');
  for (const [f, v] of [[0, '020060'], [1, '50'], [2, '.001']]) await field(0, f).fill(v);
  assert.equal(await page.locator('#cdOut').innerText(), 'G76 P020060 Q50 R.001\nG76 X.9 Z-1. P383 Q50 F.0625');
  await page.screenshot({ path: join(shots, 'codes-library.png') });
  await page.click('#cdIns');
  assert.ok(await page.locator('#cddlg').isHidden());
  assert.equal(await page.locator('#ta').inputValue(), 'G97 S800\nG76 X.9\nG76 P020060 Q50 R.001\nG76 X.9 Z-1. P383 Q50 F.0625');
  assert.equal(await page.evaluate(() => globalThis.tornavix.state.text), await page.locator('#ta').inputValue());
});

test('the search lists matches under their headings, or says there is none', async () => {
  const { page } = app;
  await page.evaluate(() => globalThis.tornavix.openCodeLibrary({ code: 'M8' }));
  assert.equal(await page.locator('#cdQ').inputValue(), '');
  assert.equal(await page.locator('#cdList .cdrow.on').innerText(), 'M8 – Coolant on');
  assert.equal(await page.locator('#cdForm .cdalone').innerText(), 'No fields – this code is used by itself on a line.');
  await page.locator('#cdQ').fill('thread');
  assert.deepEqual(await page.locator('#cdList .cdh').allInnerTexts(), ['G CODES', 'M CODES']);
  const rows = await page.locator('#cdList .cdrow').allInnerTexts();
  for (const row of ['G32 – Thread cutting (one pass) [L]', 'G76 – Threading cycle (multi-pass) [L]',
    'G92 – Threading cycle (canned) [L]', 'M24 – Thread pull-out (chamfer) off [L]']) assert.ok(rows.includes(row), row);
  await page.locator('#cdQ').fill('M9');
  assert.deepEqual(await page.locator('#cdList .cdh').allInnerTexts(), ['M CODES']);
  await page.locator('#cdQ').fill('nothing like this');
  assert.equal(await page.locator('#cdList').innerText(), 'No match');
  await page.click('#cdClose');
  assert.ok(await page.locator('#cddlg').isHidden());
});

test('Copy says whether the clipboard took the lines', async () => {
  const { page } = app;
  await page.evaluate(() => globalThis.tornavix.openCodeLibrary({ code: 'M30' }));
  await page.evaluate(() => {
    globalThis.copied = null;
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: async (t) => { globalThis.copied = t; } } });
    // Every message shown: the analysis of the last test's insert may put up its own a moment
    // after Copy's, before the test looks.
    globalThis.toasts = [];
    const el = document.getElementById('toast');
    new MutationObserver(() => globalThis.toasts.push(el.textContent)).observe(el, { childList: true, characterData: true, subtree: true });
  });
  await page.click('#cdCopy');
  await page.waitForFunction(() => globalThis.toasts.includes('Copied'));
  assert.equal(await page.evaluate(() => globalThis.copied), 'M30');
  await page.evaluate(() => {
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: async () => { throw new Error('denied'); } } });
  });
  await page.click('#cdCopy');
  await page.waitForFunction(() => globalThis.toasts.includes('Copy not available here – use Insert'));
  await page.keyboard.press('Escape');
});

test('my machine’s codes are checked, stored, known to the engine and removable', async () => {
  const { page } = app;
  await page.evaluate(() => globalThis.tornavix.openCodeLibrary({ code: 'M24' }));
  await page.click('#cdMine summary');
  assert.equal(await page.locator('#cdMList').innerText(),
    'None yet. Codes you add here are shown in the editor, the hints and the Problems list, and override the built-in meaning.');
  const toast = () => page.locator('#toast').textContent();
  await page.locator('#cdMn').fill('12345');
  await page.locator('#cdMt').fill('Anything');
  await page.click('#cdMAdd');
  assert.equal(await toast(), 'Enter an M number, e.g. 24');
  await page.locator('#cdMn').fill('M24');
  await page.locator('#cdMt').fill('');
  await page.click('#cdMAdd');
  assert.equal(await toast(), 'Describe what M24 does');
  await page.locator('#cdMt').fill('CHIP CONVEYOR ON');
  await page.locator('#cdMt').press('Enter');
  assert.equal(await toast(), 'M24 saved: CHIP CONVEYOR ON');
  assert.deepEqual([await page.locator('#cdMn').inputValue(), await page.locator('#cdMt').inputValue()], ['', '']);
  assert.equal(await page.locator('#cdMList').innerText(), 'M24\nCHIP CONVEYOR ON\nRemove');
  // The form and the list follow at once: the chosen M24 is now the user's.
  assert.equal(await page.locator('#cdForm h4').innerText(), 'M24 – CHIP CONVEYOR ON');
  assert.equal(await page.locator('#cdForm .cdnote').innerText(), 'Your machine – added by you.');
  await page.locator('#cdMn').fill('600');
  await page.locator('#cdMt').fill('Bar feeder load');
  await page.click('#cdMAdd');
  await page.screenshot({ path: join(shots, 'codes-mine.png') });
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('didizuduri.settings.v1')).MCU);
  assert.deepEqual(stored, { 24: 'CHIP CONVEYOR ON', 600: 'Bar feeder load' });
  assert.ok(await page.evaluate(() => globalThis.tornavix.call('knownMCodes', { mine: globalThis.tornavix.state.mcu }).codes.includes(600)));
  await page.keyboard.press('Escape');

  // After a reload the codes are still there and the help line uses them.
  await page.reload();
  await page.evaluate(() => globalThis.tornavix.engineReady);
  assert.deepEqual(await page.evaluate(() => globalThis.tornavix.state.mcu), { 24: 'CHIP CONVEYOR ON', 600: 'Bar feeder load' });
  await typeProgram(page, 'M600', 0);
  assert.match(await helpText(page), /^M600\s*Bar feeder load/);

  await page.evaluate(() => globalThis.tornavix.openCodeLibrary({ code: 'M600' }));
  await page.click('#cdMine summary');
  await page.locator('#cdMList button[data-remove="600"]').click();
  assert.equal(await page.locator('#cdMList').innerText(), 'M24\nCHIP CONVEYOR ON\nRemove');
  assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('didizuduri.settings.v1')).MCU),
    { 24: 'CHIP CONVEYOR ON' });
  await page.keyboard.press('Escape');
  assert.match(await helpText(page), /Type a G or M code/);
  assert.deepEqual(app.errors, []);
});

test('the editor menu’s help entries open the right code', async () => {
  const { page } = app;
  await page.locator('#ta').fill('G1 X1. Z0\nX1.5 Z-2.\nM777\n');
  const labels = await page.evaluate(() => [0, 1, 2, 3].map((i) => globalThis.tornavix.codeHelpMenuItems(i).map((x) => x.label)));
  assert.deepEqual(labels, [
    ['❓ Help: G1 – Linear feed move'], ['❓ Help: G1 – Linear feed move (still active)'], ['❓ Help: M777'],
    ['❓ G/M code help'],
  ]);
  await page.evaluate(() => globalThis.tornavix.codeHelpMenuItems(1)[0].run());
  assert.equal(await page.locator('#cdList .cdrow.on').innerText(), 'G1 – Linear feed move');
  await page.keyboard.press('Escape');
  await page.evaluate(() => globalThis.tornavix.codeHelpMenuItems(2)[0].run());
  assert.equal(await page.locator('#cdQ').inputValue(), 'M777');
  assert.equal(await page.locator('#toast').textContent(), 'M777 isn’t in the G/M code list – showing the closest matches');
  await page.keyboard.press('Escape');
  await page.evaluate(() => globalThis.tornavix.codeHelpMenuItems(3)[0].run());
  assert.equal(await page.locator('#cdList .cdrow.on').innerText(), 'G71 – Rough turning cycle (OD / ID) [L]');
  await page.keyboard.press('Escape');
  assert.deepEqual(app.errors, []);
});
