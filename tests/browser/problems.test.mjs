import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, beforeEach, test } from 'node:test';
import { openApp, shots } from './harness.mjs';

let app;
before(async () => {
  app = await openApp();
});
after(async () => app?.close());

beforeEach(async () => {
  await app.page.keyboard.press('Escape');
  await app.page.evaluate(() => {
    const { state, closeDlg } = globalThis.tornavix;
    closeDlg('fxdlg');
    state.markedUnit = 'inch';
    state.settings = { type: 'lathe', a: 2.5, b: 3.5, hx: 10, hz: 5, stock: 0, chuck: 0 };
    state.tools = [{ n: 1, nr: 0.0313, name: 'OD ROUGH', type: 'OD turn' }];
  });
});

async function typeProgram(text) {
  await app.page.evaluate((t) => {
    const ta = document.getElementById('ta');
    ta.focus();
    ta.value = t;
    ta.dispatchEvent(new Event('input'));
    // Leaving the field lets the typed line go and analyses now, so no typing pause is left
    // to analyse again over what a test sets up next.
    ta.blur();
  }, text);
}

const editorText = () => app.page.inputValue('#ta');
const toastText = () => app.page.locator('#toast').textContent();
const rowTexts = () => app.page.$$eval('#errs .prow .ptext', (els) => els.map((e) => e.textContent));

test('a decimal-point fix previews, applies as one edit, and undoes', async () => {
  const { page } = app;
  await typeProgram('%\nT0101\nG1 X5 Z-1 F.01\nM30\n%');
  assert.deepEqual(await rowTexts(), [
    'Line 3 T0101 · OD ROUGH: No decimal point: X5 = X0.0005, Z-1 = Z-0.0001 (inch programs read whole numbers in '
      + '0.0001 in steps – add a decimal point, e.g. X5.)',
  ]);
  assert.match(await page.textContent('#errs .phead'), /⚠ Warnings\s*1/);
  assert.match(await page.textContent('#tabs .tab[data-tab="errs"]'), /Problems ⚠ 1/);
  assert.match(await page.textContent('#errs .ptip'), /💡 Without a decimal point X5 means ten-thousandths of an inch/);

  await page.click('#errs .pfix');
  assert.equal(await page.isVisible('#fxdlg'), true);
  assert.equal(await page.textContent('#fxT'), 'Add decimal points');
  assert.equal(await page.textContent('#fxSum'), '1 line changed');
  assert.deepEqual(await page.$$eval('#fxBefore .fxdel .fxt', (els) => els.map((e) => e.textContent)), ['G1 X5 Z-1 F.01']);
  assert.deepEqual(await page.$$eval('#fxAfter .fxadd .fxt', (els) => els.map((e) => e.textContent)), ['G1 X5. Z-1. F.01']);
  await page.screenshot({ path: join(shots, 'problems-preview.png') });

  // Cancel changes nothing.
  await page.click('#fxCancel');
  assert.equal(await editorText(), '%\nT0101\nG1 X5 Z-1 F.01\nM30\n%');

  await page.click('#errs .pfix');
  await page.click('#fxApply');
  assert.equal(await editorText(), '%\nT0101\nG1 X5. Z-1. F.01\nM30\n%');
  assert.equal(await toastText(), '✓ Add decimal points applied – ↶ Undo to put it back');
  assert.deepEqual(await rowTexts(), []);
  assert.match(await page.textContent('#errs'), /✔ No problems found · \d+ moves/);
  assert.equal(await page.textContent('#tabs .tab[data-tab="errs"]'), 'Problems');

  await page.click('#bUndo');
  assert.equal(await editorText(), '%\nT0101\nG1 X5 Z-1 F.01\nM30\n%');
  assert.equal((await rowTexts()).length, 1);
});

test('a fix whose word is gone says so; window fixes open without a preview', async () => {
  const { page } = app;
  await typeProgram('%\nG1 X1. Z0 F.01\nG1 Z-.0325 R.05\nM30\n%');
  assert.equal(await page.textContent('#errs .pfix'), 'Use R.030');
  await page.evaluate(() => {
    // The line changes under the shown problem: the fix must not guess.
    document.getElementById('ta').value = '%\nG1 X1. Z0 F.01\nG1 Z-.0325\nM30\n%';
    globalThis.tornavix.state.text = document.getElementById('ta').value;
  });
  await page.click('#errs .pfix');
  assert.equal(await page.isVisible('#fxdlg'), false);
  assert.equal(await toastText(), 'Could not find the R word on that line');

  await page.evaluate(() => {
    const { state, renderProblems } = globalThis.tornavix;
    state.problems = [{ kind: 'jawGripTooDeep', ln: 1, msg: 'Jaw grip depth is not smaller than the stock length – nothing left to machine', w: 1, key: 'j|' }];
    renderProblems();
  });
  await page.click('#errs .pfix');
  assert.equal(await page.isVisible('#fxdlg'), false);
  assert.equal(await page.isVisible('#dlg'), true, 'Stock & Machine opens');
  await page.keyboard.press('Escape');
});

test('groups, badges, crash pill, ignore and the row menu', async () => {
  const { page } = app;
  await typeProgram('%\nT0101\nG0 X1. Z.1\nG1 Z-1. F.01\nG1 X2.\nM30\n%');
  const stub = () => page.evaluate(() => {
    // Leaving the editor lets it analyse the typed line now, not over the list set here.
    document.getElementById('ta').blur();
    const { state, renderProblems } = globalThis.tornavix;
    const p = (kind, ln, msg, w, extra = {}) => ({ kind, ln, msg, ...(w ? { w: 1 } : {}), tc: 'T0101', tn: 1, key: `${msg}|${ln}`, ...extra });
    state.problems = [
      p('feedPerMinSlow', 3, 'F60 is a very slow feed per minute – did you mean feed per revolution (G99)?', true),
      p('chuckBody', 2, 'CRASH: Tool hits chuck body at Z-5.000', false, { pt: { x: 0.5, y: 0, z: -1 } }),
      p('feedPerMinSlow', 4, 'F.15 is a very slow feed per minute – did you mean feed per revolution (G99)?', true),
      p('noM30', 0, 'Program has no M30 (or M2) at the end', true),
      p('edgeNotBroken', 4, 'Edge not broken: sharp 90° outside corner at X2.000 Z-1.000 – we always break edges', true),
      p('chuckJaws', 3, 'CRASH: Tool enters the chuck jaws / gripped area at Z-2.600 (jaw face at Z-2.500)', false),
      p('moveCap', 5, 'Too many moves – stopped', false),
    ];
    state.ignoredProblems = [p('centerline', 1, 'Tool crosses spindle centerline', true)];
    renderProblems();
  });
  await stub();
  assert.equal(await page.textContent('#crash'), '⚠ 2 crash risks');
  assert.deepEqual(await page.$$eval('#errs .phead b', (els) => els.map((e) => e.textContent)),
    ['✖ Critical – crash risks', '⚠ Warnings', '💡 Suggestions & notes']);
  assert.deepEqual(await page.$$eval('#tabs .pbadge', (els) => els.map((e) => [e.textContent, e.title])),
    [['✖ 3', 'Critical – crash risks'], ['⚠ 3', 'Warnings'], ['💡 1', 'Suggestions & notes']]);
  // Crash problems have no Ignore button; the program-wide one has no tool tag.
  assert.equal(await page.$$eval('#errs .prow.pc .pign', (els) => els.length), 0);
  assert.equal(await page.$$eval('#errs .prow.pw .pign', (els) => els.length), 3);
  assert.deepEqual(await page.$$eval('#errs .prow.pw .ptag', (els) => els.length), 2);
  assert.match(await page.textContent('#errs .pignhead'), /▸ 🙈 Ignored\s*1\s*Not counted as active problems – click to show/);
  await page.screenshot({ path: join(shots, 'problems-groups.png') });

  // The crash pill shows the first crash risk: its line selected in the editor.
  await page.click('#crash');
  const sel = await page.evaluate(() => {
    const ta = document.getElementById('ta');
    return ta.value.slice(ta.selectionStart, ta.selectionEnd);
  });
  assert.equal(sel, 'G0 X1. Z.1');

  // Showing the crash moved the caret, which lets the editor analyse again: put the list back.
  await stub();
  // Right click: the row's own menu; "Ignore all like this" counts the same warning with other numbers.
  await page.click('#errs .prow.pw >> nth=0', { button: 'right' });
  assert.deepEqual(await page.$$eval('#ctxMenu button', (els) => els.map((e) => `${e.textContent}${e.disabled ? ' (off)' : ''}`)),
    ['⧉ Copy problem text', '▶ Show on simulator', '🙈 Ignore all like this (2)']);
  await page.click('#ctxMenu >> text=Ignore all like this');
  assert.equal(await toastText(), '🙈 Moved 2 to the Ignored list – open “Ignored” at the bottom to bring them back');
  const ignored = await page.evaluate(() => globalThis.tornavix.state.ignored);
  assert.ok(ignored.includes('F60 is a very slow feed per minute – did you mean feed per revolution (G99)?|3'));
  assert.ok(ignored.includes('F.15 is a very slow feed per minute – did you mean feed per revolution (G99)?|4'));

  // A critical row's menu cannot ignore.
  await page.evaluate(() => {
    document.getElementById('ta').blur();
    const { state, renderProblems } = globalThis.tornavix;
    state.problems = [{ kind: 'chuckBody', ln: 2, msg: 'CRASH: Tool hits chuck body at Z-5.000', key: 'c|2' }];
    state.ignoredProblems = [{ kind: 'centerline', ln: 1, msg: 'Tool crosses spindle centerline', w: 1, key: 'x|1' }];
    state.ignored = ['x|1'];
    renderProblems();
  });
  await page.click('#errs .prow', { button: 'right' });
  assert.deepEqual(await page.$$eval('#ctxMenu button', (els) => els.map((e) => e.disabled)), [false, false, true]);
  await page.keyboard.press('Escape');
  // The Ignored header opens its section; opening draws the list from a real analysis, so the
  // program's own approach warning is the ignored one here.
  await page.evaluate(() => {
    const { state, runAnalysis } = globalThis.tornavix;
    state.ignored = ['Approach moves X and Z together (to X1.0000 Z0.1000) – come down Z first, then X on the next line|G0 X1. Z.1'];
    runAnalysis();
  });
  await page.click('#errs .pignhead');
  assert.match(await page.textContent('#errs .pignhead'), /▾ 🙈 Ignored\s*1/);
});

test('showing a problem brings its spot into the graph, the zoom kept', async () => {
  const { page } = app;
  await typeProgram('%\nT0101\nG0 X1. Z.1\nG1 Z-1. F.01\nG1 X2.\nM30\n%');
  const pt = { x: 0.5, y: 0, z: -1 };
  // Off at the far side of the canvas, then shown from the list.
  const before = await page.evaluate((spot) => {
    document.getElementById('ta').blur();
    const { state, renderProblems, backplot } = globalThis.tornavix;
    state.problems = [{ kind: 'chuckBody', ln: 3, msg: 'CRASH: Tool hits chuck body at Z-5.000', tc: 'T0101', tn: 1, key: 'k', pt: spot }];
    renderProblems();
    backplot.view.px += 5000;
    return { ...backplot.view };
  }, pt);
  await page.click('#errs .prow .ptext');
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
  const after = await page.evaluate((spot) => {
    const { backplot, call } = globalThis.tornavix;
    const cv = document.getElementById('cv');
    const view = { ...backplot.view, w: cv.clientWidth, h: cv.clientHeight };
    // Within a pixel of the centre: asked to show it with a margin that leaves only the centre.
    const centred = call('viewShowPoint', { view, pt: spot, margin: Math.min(view.w, view.h) / 2 - 1 }).view === null;
    return { ...backplot.view, centred };
  }, pt);
  assert.ok(after.centred, JSON.stringify(after));
  assert.equal(after.s, before.s);
  assert.ok(Math.abs(after.px - before.px) > 4000);

  // A spot already in view leaves the graph where it is.
  await page.click('#errs .prow .ptext');
  const again = await page.evaluate(() => ({ ...globalThis.tornavix.backplot.view }));
  assert.deepEqual([again.px, again.py, again.s], [after.px, after.py, after.s]);
});

test('the split bar resizes, hides and shows the panel', async () => {
  const { page } = app;
  const height = () => page.$eval('#errpanel', (e) => e.offsetHeight);
  const box = await page.locator('#hsplit').boundingBox();
  await page.mouse.move(box.x + 50, box.y + 2);
  await page.mouse.down();
  await page.mouse.move(box.x + 50, box.y - 98, { steps: 4 });
  await page.mouse.up();
  const dragged = await height();
  assert.ok(Math.abs(dragged - 220) <= 2, `height ${dragged}`);
  assert.equal(await page.evaluate(() => localStorage.getItem('gcbp_errh')), String(dragged));

  await page.dblclick('#hsplit');
  assert.equal(await toastText(), 'Problems panel hidden – click Problems (or double-click the bar) to bring it back');
  assert.equal(await page.isVisible('#errs'), false);
  await page.click('#tabs .tab[data-tab="errs"]');
  assert.equal(await height(), dragged);
  await page.dblclick('#tabs .tab[data-tab="outline"]');
  assert.equal(await toastText(), 'Panel hidden – click Problems or Outline to show it again');
  await page.dblclick('#hsplit');
  assert.equal(await toastText(), 'Problems panel shown');
  assert.equal(await height(), dragged);
});
