import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, beforeEach, test } from 'node:test';
import { openApp, shots } from './harness.mjs';

let app;
before(async () => {
  app = await openApp();
});
after(async () => app?.close());
beforeEach(async () => {
  // Each test starts from the defaults with the dialog closed.
  await app.page.evaluate(() => {
    const t = globalThis.tornavix;
    t.closeDlg('dlg');
    t.state.settings = t.call('settingsRead', {}).settings;
    localStorage.removeItem('gcbp_defS');
  });
});

const settings = () => app.page.evaluate(() => globalThis.tornavix.state.settings);
const visible = (sel) => app.page.locator(sel).isVisible();
const toastText = () => app.page.locator('#toast').textContent();
async function openDialog() {
  await app.page.click('#bCfg');
  assert.ok(await visible('#dlg'));
}

test('rows follow the machine type and the part kind', async () => {
  const { page } = app;
  await openDialog();
  assert.equal(await page.locator('label[for=cfA]').textContent(), 'Stock diameter (OD)');
  assert.equal(await page.locator('#sPt').inputValue(), 'hole');
  const cases = [
    { kind: 'bar', on: ['#cfA', '#cfFa2', '#cfJg', '#cfSrz', '#cfArc'], off: ['#cfId', '#cfRcd', '#cfStp', '#cfC', '#cfHy'] },
    { kind: 'heads', on: ['#cfId', '#cfRcd', '#cfRcz', '#cfRce'], off: ['#cfStp', '#cfStpr'] },
    { kind: 'journals', on: ['#cfStp', '#cfStpe', '#cfStpr'], off: ['#cfId', '#cfRcd'] },
  ];
  for (const { kind, on, off } of cases) {
    await page.selectOption('#sPt', kind);
    for (const sel of on) assert.ok(await visible(sel), `${kind}: ${sel} shown`);
    for (const sel of off) assert.ok(!(await visible(sel)), `${kind}: ${sel} hidden`);
  }
  await page.selectOption('#sPt', 'heads');
  assert.equal(await page.locator('label[for=cfId]').textContent(), 'Head bore (ID)');
  await page.selectOption('#sType', 'mill');
  for (const sel of ['#cfC', '#cfHy', '#cfA', '#cfHz']) assert.ok(await visible(sel), `mill: ${sel}`);
  for (const sel of ['#sPt', '#cfId', '#cfFa', '#cfJg', '#cfSr', '#cfArc']) assert.ok(!(await visible(sel)), `mill hides ${sel}`);
  assert.equal(await page.locator('label[for=cfA]').textContent(), 'Stock width (X)');
  assert.equal(await page.locator('label[for=cfHx]').textContent(), 'Home X');
  assert.equal(await page.locator('#cfB').inputValue(), '3');
  assert.equal(await page.locator('#dlg [data-f=a] .u').textContent(), 'in');
  await page.click('#cfgCancel');
});

test('switching the type remembers each type’s sizes until Apply', async () => {
  const { page } = app;
  await openDialog();
  await page.fill('#cfA', '3.25');
  await page.selectOption('#sType', 'mill');
  assert.equal(await page.locator('#cfA').inputValue(), '4');
  await page.fill('#cfA', '6');
  await page.selectOption('#sType', 'lathe');
  assert.equal(await page.locator('#cfA').inputValue(), '3.25');
  await page.selectOption('#sType', 'mill');
  assert.equal(await page.locator('#cfA').inputValue(), '6');
  await page.click('#cfgCancel');
  const s = await settings();
  assert.equal(s.type, 'lathe');
  assert.equal(s.a, 2.5);
  assert.equal(s.tmem, undefined, 'Cancel keeps nothing');
});

test('Apply refuses bad boxes, marks them and lists the messages; outside click says so', async () => {
  const { page } = app;
  await openDialog();
  await page.fill('#cfA', '');
  await page.fill('#cfZ0', '5');
  await page.fill('#cfZ1', '5');
  await page.click('#cfgOk');
  assert.ok(await visible('#dlg'));
  assert.equal(await page.locator('#cfgErr').innerText(), 'Please fill in every box with a number.\nMax Z must be larger than Min Z.');
  assert.deepEqual(await page.$$eval('#dlg input.bad', (l) => l.map((e) => e.id)), ['cfA', 'cfZ0', 'cfZ1']);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'cfA');
  // A press and release outside the box is an Apply that fails here.
  await page.mouse.click(5, 790);
  await page.waitForFunction(() => document.getElementById('toast').textContent === 'Fix the boxes marked in red first');
  assert.ok(await visible('#dlg'));
  await page.screenshot({ path: join(shots, 'machine-refused.png') });
  await page.keyboard.press('Escape');
  assert.ok(!(await visible('#dlg')));
  assert.equal((await settings()).z0, -130);
});

test('Apply copies the boxes, widens Min Z and confirms; outside click applies too', async () => {
  const { page } = app;
  await page.evaluate(() => { globalThis.tornavix.state.settings.b = 20; });
  await openDialog();
  await page.fill('#cfB', '140');
  await page.selectOption('#sPt', 'journals');
  await page.fill('#cfStp', ' 1.165x2.75, 1.528x4 ');
  await page.click('#cfgOk');
  assert.ok(!(await visible('#dlg')));
  await page.waitForFunction(() => document.getElementById('toast').textContent.startsWith('✓ Stock & Machine saved'));
  assert.equal(await toastText(), '✓ Stock & Machine saved – Min Z travel widened to -142 to fit the longer stock');
  const s = await settings();
  assert.equal(s.b, 140);
  assert.equal(s.z0, -142);
  assert.equal(s.stp, '1.165x2.75, 1.528x4');
  assert.equal(s.ptype, 'journals');

  await openDialog();
  await page.fill('#cfHz', '7');
  await page.mouse.click(5, 790);
  assert.ok(!(await visible('#dlg')));
  assert.equal((await settings()).hz, 7);
});

test('number boxes ignore the wheel and the arrow keys', async () => {
  const { page } = app;
  await openDialog();
  await page.click('#cfA');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowDown');
  await page.mouse.wheel(0, -300);
  assert.equal(await page.locator('#cfA').inputValue(), '2.5');
  assert.equal(await page.locator('#cfA').getAttribute('type'), null);
  await page.click('#cfgCancel');
});

test('the master switch turns stock, chuck and rest together and shows mixed', async () => {
  const { page } = app;
  await page.evaluate(() => Object.assign(globalThis.tornavix.state.settings, { stock: 1, chuck: 0, sr: 0, srOn: 2 }));
  await openDialog();
  assert.equal(await page.locator('#wkAll2').evaluate((e) => e.indeterminate), true);
  await page.click('#wkAll2');
  assert.equal(await page.locator('#cfStock').isChecked(), true);
  assert.equal(await page.locator('#cfChuck').isChecked(), true);
  assert.equal(await page.locator('#cfSr').inputValue(), '2');
  assert.equal(await page.locator('#wkAll2').evaluate((e) => e.indeterminate || !e.checked), false);
  await page.click('#wkAll2');
  assert.equal(await page.locator('#cfStock').isChecked(), false);
  assert.equal(await page.locator('#cfSr').inputValue(), '0');
  await page.click('#cfChuck');
  assert.equal(await page.locator('#wkAll2').evaluate((e) => e.indeterminate), true);
  await page.click('#cfgCancel');
});

test('Suggest a size fills the boxes from the move list', async () => {
  const { page } = app;
  // The engine suggests from the moves of its last analysis.
  const analyse = (text) => page.evaluate((text) => {
    globalThis.tornavix.editor.setEditorText(text);
    globalThis.tornavix.runAnalysis();
  }, text);
  await analyse('');
  await openDialog();
  await page.click('#stkFit');
  assert.equal(await toastText(), 'This program has no cutting moves yet');
  await page.click('#cfgCancel');
  // From home to radius .9, out to 1.05 at Z−.5, then a cut at radius 1 to Z−2.
  await analyse('G20\nT0101\nG0 X1.8 Z.1\nX2.1 Z-.5\nX2. Z.1\nG1 Z-2. F.01\nM30');
  await openDialog();
  await page.click('#stkFit');
  assert.equal(await page.locator('#cfA').inputValue(), '2.0625');
  assert.equal(await page.locator('#cfB').inputValue(), '3.345');
  assert.equal(await page.locator('#cfFa').inputValue(), '0.095');
  assert.match(await toastText(), /^Suggested Ø2.0625, solid, 0.095 workshift, 2.25 deep/);
  assert.equal((await settings()).a, 2.5, 'only the boxes change');
  await page.click('#cfgCancel');
});

test('Save as default stores the applied record; ↺ Default fills the boxes from it', async () => {
  const { page } = app;
  await openDialog();
  await page.click('#cfgDefLoad');
  assert.equal(await toastText(), 'No default saved yet – set things up, then press ⭐ Save as default');
  await page.fill('#cfA', '4.5');
  await page.click('#cfgDefSave');
  assert.ok(!(await visible('#dlg')));
  await page.waitForFunction(() => document.getElementById('toast').textContent.startsWith('⭐'));
  assert.equal(await toastText(), '⭐ Saved as your default – new tabs and opened files start with these settings');
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('gcbp_defS')));
  assert.equal(stored.a, 4.5);
  await page.evaluate(() => { globalThis.tornavix.state.settings.a = 1; });
  await openDialog();
  assert.equal(await page.locator('#cfA').inputValue(), '1');
  await page.click('#cfgDefLoad');
  assert.equal(await page.locator('#cfA').inputValue(), '4.5');
  assert.equal(await toastText(), 'Default filled in – press Apply to use it');
  assert.equal((await settings()).a, 1);
  await page.click('#cfgCancel');
});

test('a roll with heads and journals, chuck and steady rest on', async () => {
  const { page } = app;
  await openDialog();
  await page.fill('#cfA', '2.5');
  await page.fill('#cfB', '30.25');
  await page.selectOption('#sPt', 'journals');
  await page.fill('#cfStp', '1.165x2.75, 1.528x4');
  await page.fill('#cfFa', '0.06');
  await page.fill('#cfFa2', '0.06');
  await page.fill('#cfJg', '1.5');
  await page.fill('#cfSrz', '15');
  await page.check('#cfStock');
  await page.check('#cfChuck');
  await page.selectOption('#cfSr', '1');
  await page.screenshot({ path: join(shots, 'machine-dialog.png') });
  await page.click('#cfgOk');
  const s = await settings();
  // Kept beside the screenshots so the command line can be run on the very record the dialog made.
  writeFileSync(join(shots, 'roll-from-dialog.json'), JSON.stringify(s, null, 1));
  assert.deepEqual([s.ptype, s.stock, s.chuck, s.sr, s.jg, s.srz], ['journals', 1, 1, 1, 1.5, 15]);
  const profile = await page.evaluate((st) => globalThis.tornavix.call('stockProfile', { settings: st, every: 100 }), s);
  assert.equal(profile.count, 20167);
  assert.ok(Math.abs(profile.od[0] - 0.5825) < 1e-6);
  assert.ok(Math.abs(profile.od[Math.floor(profile.od.length / 2)] - 1.25) < 1e-6);
  assert.deepEqual(app.errors, []);
});

test('a browser that blocks storage is told the default was not saved', async () => {
  const { page } = app;
  await page.evaluate(() => {
    globalThis.realSetItem = Storage.prototype.setItem;
    Storage.prototype.setItem = () => { throw new Error('QuotaExceededError'); };
  });
  try {
    await openDialog();
    await page.fill('#cfA', '3');
    await page.click('#cfgDefSave');
    // Read as it shows: the workspace's own refused write says so a moment later.
    const said = await page.waitForFunction(() => {
      const text = document.getElementById('toast').textContent;
      return text.startsWith('Could not save') && text;
    });
    assert.equal(await said.jsonValue(), 'Could not save – this browser is blocking storage');
    assert.equal((await settings()).a, 3, 'the dialog was still applied');
  } finally {
    await page.evaluate(() => { Storage.prototype.setItem = globalThis.realSetItem; });
  }
});

test('Reset all needs a second click within 4 seconds and then reloads without the workspace', async () => {
  const { page } = app;
  await page.evaluate(() => localStorage.setItem('didizuduri.settings.v1', '{"tabs":[]}'));
  await openDialog();
  await page.click('#rstSet');
  assert.equal(await page.locator('#rstSet').textContent(), 'Click again to erase');
  assert.ok(await visible('#dlg'));
  await Promise.all([page.waitForEvent('load'), page.click('#rstSet')]);
  await page.evaluate(() => globalThis.tornavix.engineReady);
  assert.equal(await page.evaluate(() => localStorage.getItem('didizuduri.settings.v1')), null);
  assert.equal(await page.locator('#rstSet').textContent(), 'Reset all');
});

test('a View-options master switch follows the live Settings and turns all three together', async () => {
  const { page } = app;
  await page.evaluate(() => {
    const t = globalThis.tornavix;
    Object.assign(t.state.settings, { stock: 1, chuck: 0, sr: 0, srOn: 2, freshStock: 1 });
    // The switch lives in the View options panel, wired when the panel first opens.
    if (document.getElementById('opt').hidden) document.getElementById('bOpt').click();
  });
  assert.equal(await page.locator('#wkAll').evaluate((e) => e.indeterminate), true);
  await page.click('#wkAll');
  let s = await settings();
  assert.deepEqual([s.stock, s.chuck, s.sr, s.freshStock], [1, 1, 2, undefined]);
  assert.equal(await page.locator('#wkAll').evaluate((e) => e.checked && !e.indeterminate), true);
  await page.click('#wkAll');
  s = await settings();
  assert.deepEqual([s.stock, s.chuck, s.sr, s.srOn], [0, 0, 0, 2]);
  // A change made in the dialog shows on the switch.
  await openDialog();
  await page.check('#cfChuck');
  await page.click('#cfgOk');
  // The confirmation comes a moment after the dialog closes; it must not land in the next test.
  await page.waitForFunction(() => document.getElementById('toast').textContent.startsWith('✓ Stock & Machine saved'));
  assert.equal(await page.locator('#wkAll').evaluate((e) => e.indeterminate), true);
  await page.evaluate(() => { document.getElementById('opt').hidden = true; });
});

test('a fresh lathe tab sizes its stock from the first cut and leaves it off', async () => {
  const { page } = app;
  await page.evaluate(() => {
    const t = globalThis.tornavix;
    Object.assign(t.state.settings, { freshStock: 1, stock: 0 });
    // Turns Ø2.0 and rapids at Ø2.1 behind the face.
    t.editor.setEditorText('G20\nT0101\nG97 S1000 M3\nG0 X1.8 Z.1\nG0 X2.1 Z-.5\nG0 X2. Z.1\nG1 Z-2. F.01\nM30');
    t.runAnalysis();
  });
  const s = await settings();
  assert.deepEqual([s.a, s.b, s.fa, s.stock, s.freshStock], [2.0625, 3.25, 0.095, 0, undefined]);
  assert.equal(await toastText(),
    'Part stock sized from this program: Ø2.0625 × 3.25 – it is off; turn it on in View options or ⚙ Stock & Machine');
  // The graph is fitted to the sized stock: fitting again changes the scale by no more than
  // the panel under the editor may have changed the canvas since.
  const scale = () => page.evaluate(() => globalThis.tornavix.backplot.view.s);
  const shown = await scale();
  await page.evaluate(() => globalThis.tornavix.backplot.fit());
  const ratio = shown / await scale();
  assert.ok(ratio > 0.9 && ratio < 1.1, `scale ${shown}, fitted again ${await scale()}`);
});
