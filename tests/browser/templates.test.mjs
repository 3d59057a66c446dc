import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { openApp, root, shots } from './harness.mjs';

let app;
before(async () => {
  app = await openApp();
  // Exports go to a browser download the test can catch.
  await app.page.evaluate(() => { delete window.showSaveFilePicker; });
});
after(async () => app?.close());

const dir = join(tmpdir(), `tornavix-tpl-${process.pid}`);
mkdirSync(dir, { recursive: true });

async function openWindow() {
  const { page } = app;
  if (await page.locator('#tpdlg').isVisible()) return;
  await page.click('#shopMenu > button');
  await page.click('#bTpl');
  await page.waitForSelector('#tpdlg:not([hidden])');
}

async function pickBook(title) {
  await app.page.locator('#tpBooks .tpname', { hasText: title }).click();
  await app.page.waitForFunction((t) => document.querySelector('#tpBooks .tpbook.on .tpname')?.textContent.startsWith(t), title);
}

const preview = () => app.page.locator('#tpPre').innerText();
const info = () => app.page.locator('#tpInfo').textContent();
const toastText = () => app.page.locator('#toast').textContent();
const field = (label) => app.page.locator('.tpfield', { has: app.page.locator('label', { hasText: label }) });

test('the window: list, form, coloured preview and info line', async () => {
  const { page } = app;
  await openWindow();
  assert.equal(await page.locator('#tpT').textContent(), '📋 Program Templates');
  assert.equal(await page.locator('.tpintro').textContent(), 'Your Excel G-code sheets – fill in the sizes, get the program.');
  assert.deepEqual(await page.locator('#tpBooks .tpname').allTextContents(), [
    'Counterbore (TL40 XL C\'BORE)', 'Bore for bearings (TL40 XL BFB)', 'Semi-finish journals (TL40 XL SEMI)']);
  assert.deepEqual(await page.locator('#tpType option').allTextContents(), [
    'TURN & C\'BORE OFF O.D.', 'TURN & C\'BORE OFF I.D.-2 FLIP', 'FACE & C\'BORE ONLY', 'SPOT & C\'BORE']);
  assert.match(await preview(), /^%\nO1001 \(TL40 XL C'BORE\)\n/);
  assert.match(await info(), /^\d+ lines$/);
  assert.ok(await page.locator('#tpPre .L span.g').count() > 10);  // coloured by the token classes
  assert.equal(await field('ROUGH O.D.').locator('.tptag').textContent(), '→ Stock & Machine');

  // The material dropdown changes the speeds at once.
  assert.match(await preview(), /G96 S850 M3/);
  await field('MATERIAL').locator('select').selectOption({ label: 'ALUMINUM' });
  assert.match(await preview(), /G96 S1300 M3/);
  // Typing a size rebuilds the preview after a short pause, and marks the box.
  const od = field('ROUGH O.D.').locator('input');
  await od.fill('7.25');
  await page.waitForFunction(() => document.querySelector('#tpPre').innerText.includes('(ROUGH O.D. 7.250'));
  assert.equal(await od.getAttribute('class'), 'chg');
  await page.evaluate(() => globalThis.tornavix.saveWorkspaceNow());
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('didizuduri.settings.v1')).TPV);
  assert.deepEqual(stored.cbore2, { 'FILL IN!B3': 7.25, 'FILL IN!B7': 3 });
  // A broken formula shows in its line and in the info line.
  await field('STOCK I.D.').locator('input').fill('abc');
  await page.waitForFunction(() => document.querySelector('#tpInfo').textContent.includes('formula error'));
  assert.match(await info(), /^\d+ lines · ⚠ \d+ formula errors? \(check the inputs\)$/);
  await field('STOCK I.D.').locator('input').fill('2');
  await page.waitForFunction(() => !document.querySelector('#tpInfo').textContent.includes('error'));

  await page.screenshot({ path: join(shots, 'templates.png') });
  mkdirSync('/work/briefs/shots', { recursive: true });
  copyFileSync(join(shots, 'templates.png'), '/work/briefs/shots/templates-window.png');

  // Clearing empties the boxes; the dropdowns stay.
  await page.click('#tpClear');
  assert.equal(await toastText(), 'Sizes cleared – type in the sizes for the new part');
  assert.equal(await od.inputValue(), '');
  assert.equal(await field('MATERIAL').locator('select option:checked').textContent(), 'ALUMINUM');
});

test('choices shown by rules, recessed sections and grouped journals', async () => {
  const { page } = app;
  await openWindow();
  await pickBook('Bore for bearings');
  // The angle shows only for a chamfer.
  assert.equal(await field('CHAMFER ANGLE').count(), 1);
  await field('EDGE OF THE BORE').locator('select').selectOption('1');  // "R"
  assert.equal(await field('CHAMFER ANGLE').count(), 0);
  await field('EDGE OF THE BORE').locator('select').selectOption('0');
  assert.equal(await field('CHAMFER ANGLE').count(), 1);
  // The recessed head's section: closed for the other types, open for RECESSED.
  assert.equal(await page.locator('.tpsec label').textContent(), ' Head is recessed');
  assert.equal(await page.locator('.tpsec .tpsub').textContent(), 'tick to fill in');
  assert.equal(await field('FINISH DIA OF RECESS').count(), 0);
  await page.selectOption('#tpType', 'TURN & BFB RECESSED');
  assert.equal(await page.locator('.tpsec input').isChecked(), true);
  assert.equal(await page.locator('.tpsec .tpsub').textContent(), 'fill in the sizes below');
  assert.equal(await field('FINISH DIA OF RECESS').count(), 1);

  await pickBook('Semi-finish');
  assert.deepEqual(await page.locator('.tphead').allTextContents(), ['ROLL', 'FIRST JOURNAL', 'CENTERS']);
  await page.selectOption('#tpType', 'SEMI 3 STEP');
  assert.deepEqual(await page.locator('.tphead').allTextContents(), ['ROLL', 'FIRST JOURNAL', 'SECOND JOURNAL', 'THIRD JOURNAL', 'CENTERS']);
  const pick = field('CENTER DRILL END A');
  assert.equal(await pick.locator('.tptag').textContent(), '📂 Centers');
  assert.equal(await pick.locator('.tpnote').textContent(), 'No macros with a program number in this folder yet – add them in 📂 Macros');
});

test('open as a new program sets up the tab', async () => {
  const { page } = app;
  await openWindow();
  await pickBook('Semi-finish');
  await page.selectOption('#tpType', 'SEMI 2 STEP');
  await field('LENGTH OF PART').locator('input').fill('25');
  await page.waitForTimeout(200);
  const tabsBefore = await page.evaluate(() => globalThis.tornavix.tabs.length);
  await page.click('#tpOpen');
  assert.equal(await page.locator('#tpdlg').isVisible(), false);
  assert.equal(await toastText(),
    'Program built from “SEMI 2 STEP” – stock Ø5 × 25.06 · journals 3.15x4, 3.65x6 – give it a name in the Program name box, then press ▶ Play');
  const s = await page.evaluate(() => {
    const t = globalThis.tornavix;
    return { tabs: t.tabs.length, settings: t.state.settings, tools: t.state.tools.map((x) => x.n), text: t.state.text,
      unit: t.state.markedUnit, name: document.getElementById('pname').value, ph: document.getElementById('pname').placeholder };
  });
  assert.equal(s.tabs, tabsBefore + 1);  // the editor held a program
  assert.deepEqual([s.settings.a, s.settings.b, s.settings.stp, s.settings.stock, s.settings.srz], [5, 25.06, '3.15x4, 3.65x6', 1, 15]);
  assert.deepEqual(s.tools, [1, 3]);
  assert.match(s.text, /^%\nO3001 \(TL40 XL SEMI\)\n/);
  assert.equal(s.unit, 'inch');
  assert.deepEqual([s.name, s.ph], ['', 'Name this program…']);
  assert.equal(await page.locator('.ptab.on .ptname').textContent(), '📄 Needs a name');
});

test('edit a program type, rename, delete and get the original back', async () => {
  const { page } = app;
  await openWindow();
  await pickBook('Counterbore');
  await page.click('#tpEdit');
  assert.equal(await page.locator('#tpEditT').textContent(), 'Edit template – TURN & C\'BORE OFF O.D.');
  assert.equal(await page.locator('#tpType').isDisabled(), true);
  const text = await page.locator('#tpLines').inputValue();
  assert.match(text, /^%\n="O"&'FILL IN'!B2&" \(TL40 XL C'BORE\)"\n/);
  await page.locator('#tpLines').fill(text.replace('G20 G40 G99 G18', 'G20 G40 G99 G18\n(CHECKED BY THE TEST)'));
  // The preview follows the typed lines after a short pause.
  await page.waitForFunction(() => document.querySelector('#tpPre').innerText.includes('(CHECKED BY THE TEST)'));
  assert.match(await info(), /^preview · /);
  await page.click('#tpEditOk');
  assert.equal(await toastText(), 'Template saved – “TURN & C\'BORE OFF O.D.” now uses your lines');
  assert.equal(await page.locator('#tpBooks .tpbook.on .tpname').textContent(), 'Counterbore (TL40 XL C\'BORE) (edited)');
  assert.match(await preview(), /G20 G40 G99 G18\n\(CHECKED BY THE TEST\)\n/);
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('gcbp_tplx')));
  assert.equal(stored.cbore2.edited, 1);

  // A name another sheet has, in any case, is refused.
  await page.click('#tpTypeRen');
  await page.fill('#askI', 'face & c\'bore only');
  await page.click('#askOk');
  assert.equal(await toastText(), 'There is already a sheet called “face & c\'bore only”');
  await page.click('#tpTypeDel');
  assert.equal(await page.locator('#askT').textContent(), 'Delete program type?');
  assert.equal(await page.locator('#askM').textContent(), '“TURN & C\'BORE OFF O.D.”\n\n↺ Original template can bring it back.');
  await page.click('#askOk');
  assert.equal(await toastText(), 'Program type deleted');
  assert.equal(await page.locator('#tpType option').count(), 3);

  await page.click('#tpOrig');
  assert.equal(await page.locator('#askT').textContent(), 'Back to the original template?');
  await page.click('#askOk');
  assert.equal(await toastText(), 'Template back to the original');
  assert.equal(await page.locator('#tpType option').count(), 4);
  assert.equal(await page.locator('#tpBooks .tpbook.on .tpname').textContent(), 'Counterbore (TL40 XL C\'BORE)');
  assert.equal(await page.locator('#tpOrig').isHidden(), true);
});

test('export and import an .xlsx file', async () => {
  const { page } = app;
  await openWindow();
  await pickBook('Bore for bearings');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#tpExp')]);
  assert.equal(download.suggestedFilename(), 'Bore for bearings (TL40 XL BFB).xlsx');
  const file = join(dir, 'BFB_Shop.xlsx');
  await download.saveAs(file);
  assert.equal(readFileSync(file).readUInt32LE(0), 0x04034B50);
  assert.equal(await toastText(), 'Saved Bore for bearings (TL40 XL BFB).xlsx');

  await page.setInputFiles('#tpFile', file);
  await page.waitForFunction(() => document.getElementById('toast').textContent.startsWith('Imported'));
  assert.equal(await toastText(), 'Imported BFB_Shop.xlsx – 4 program types');
  assert.equal(await page.locator('#tpBooks .tpbook.on .tpname').textContent(), 'BFB Shop (imported)');
  assert.match(await preview(), /^%\nO2001 \(TL40 XL BFB\)\n/);
  // Its dropdowns came back from the file's validations and labels.
  assert.deepEqual(await field('MATERIAL').locator('option').allTextContents(), ['1 – STEEL', '2 – STAINLESS', '3 – ALUMINUM']);

  // Importing again over an edited copy asks first.
  await field('TURN DIAMETER').locator('input').fill('7.5');
  await page.click('#tpEdit');
  await page.click('#tpEditOk');
  await page.setInputFiles('#tpFile', file);
  await page.waitForSelector('#askdlg:not([hidden])');
  assert.equal(await page.locator('#askT').textContent(), 'Replace workbook?');
  await page.click('#askNo');

  // Broken files: a text file and an archive without a workbook.
  const notes = join(dir, 'notes.xlsx');
  writeFileSync(notes, 'not a spreadsheet');
  await page.setInputFiles('#tpFile', notes);
  await page.waitForFunction(() => document.getElementById('toast').textContent.startsWith('Could not read that file: '));
  const empty = join(dir, 'empty.xlsx');
  const zip = await page.evaluate(async () => {
    const z = new globalThis.JSZip();
    z.file('docProps/app.xml', '<x/>');
    return Array.from(await z.generateAsync({ type: 'uint8array' }));
  });
  writeFileSync(empty, Buffer.from(zip));
  await page.setInputFiles('#tpFile', empty);
  await page.waitForFunction(() => document.getElementById('toast').textContent === 'This is not an Excel .xlsx file');
});

test('delete workbooks and bring the built-ins back', async () => {
  const { page } = app;
  await openWindow();
  await page.locator('.tpbook', { hasText: 'BFB Shop' }).locator('[data-act="del"]').click();
  assert.equal(await page.locator('#askM').textContent(), '“BFB Shop”\n\nThis can’t be undone – you would need to import the Excel file again.');
  await page.click('#askOk');
  assert.equal(await toastText(), 'Workbook deleted');
  await page.locator('.tpbook', { hasText: 'Semi-finish' }).locator('[data-act="del"]').click();
  assert.equal(await page.locator('#askM').textContent(), '“Semi-finish journals (TL40 XL SEMI)”\n\nBuilt-in workbooks can be brought back later.');
  await page.click('#askOk');
  assert.equal(await page.locator('#tpHidden').textContent(), '1 built-in workbook deleted · bring back');
  await page.click('#tpHidden a');
  assert.equal(await toastText(), 'Built-in workbooks are back');
  assert.equal(await page.locator('#tpBooks .tpbook').count(), 3);
  assert.deepEqual(app.errors, []);
});
