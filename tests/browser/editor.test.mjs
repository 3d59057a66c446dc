import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, beforeEach, test } from 'node:test';
import { openApp, shots } from './harness.mjs';

let app;
before(async () => {
  app = await openApp();
  await app.page.waitForSelector('#pre .L');
});
after(async () => app?.close());

// Every test starts from a known program with a fresh history and no bookmarks.
async function load(text) {
  await app.page.evaluate((t) => {
    const { editor, state } = globalThis.tornavix;
    state.bookmarks = [];
    editor.setEditorText(t);
    editor.resetHistory();
    state.selLine = null;
  }, text);
}
beforeEach(() => load('O100\nG0 X1. Z.1\nG1 Z-1. F.01\nM30'));

const value = () => app.page.evaluate(() => document.getElementById('ta').value);
const toastText = () => app.page.locator('#toast').textContent();
const layer = () => app.page.evaluate(() => [...document.querySelectorAll('#pre .L')].map((l) => l.textContent.replace(/\u200b/g, '')));

async function caretAt(pos) {
  await app.page.evaluate((p) => {
    const ta = document.getElementById('ta');
    ta.focus();
    ta.setSelectionRange(p, p);
  }, pos);
}

test('typing is upper-cased at once with the caret kept, and the layer follows line by line', async () => {
  const { page } = app;
  await load('G0 X1.\nM30');
  await caretAt(6);
  await page.keyboard.press('Enter');
  await page.keyboard.type('g1x1.');
  assert.equal(await value(), 'G0 X1.\nG1X1.\nM30');
  assert.deepEqual(await page.evaluate(() => [document.getElementById('ta').selectionStart, document.getElementById('ta').selectionEnd]), [12, 12]);
  assert.deepEqual(await layer(), ['G0 X1.', 'G1X1.', 'M30']);
  // The typed line is coloured as feed in the default scheme; the gutter has a row per line.
  assert.match(await page.locator('#pre .L').nth(1).getAttribute('class'), /lm1/);
  assert.equal(await page.locator('#gut .G').count(), 3);
  // Typing in the middle of a line keeps the caret there too.
  await caretAt(9);
  await page.keyboard.type('z');
  assert.equal(await value(), 'G0 X1.\nG1ZX1.\nM30');
  assert.equal(await page.evaluate(() => document.getElementById('ta').selectionStart), 10);

  // An input-method composition stays as typed until it ends.
  const during = await page.evaluate(() => {
    const ta = document.getElementById('ta');
    ta.dispatchEvent(new CompositionEvent('compositionstart'));
    ta.setRangeText('m8', ta.value.length, ta.value.length, 'end');
    ta.dispatchEvent(new InputEvent('input', { isComposing: true, bubbles: true }));
    const seen = ta.value;
    ta.dispatchEvent(new CompositionEvent('compositionend'));
    return seen;
  });
  assert.equal(during, 'G0 X1.\nG1ZX1.\nM30m8');
  assert.equal(await value(), 'G0 X1.\nG1ZX1.\nM30M8');
  assert.deepEqual(app.errors, []);
});

test('undo and redo step across a text edit and a Settings change', async () => {
  const { page } = app;
  await page.evaluate(() => {
    const { state } = globalThis.tornavix;
    state.settings = { a: 2, b: 4 };
    globalThis.tornavix.editor.resetHistory();
  });
  await caretAt(4);
  await page.keyboard.type(' (MAIN)');
  await page.evaluate(() => globalThis.tornavix.editor.recordHistory());
  await page.evaluate(() => {
    const { state } = globalThis.tornavix;
    state.settings.a = 3;
    delete state.settings.b;
    document.dispatchEvent(new CustomEvent('tvx:settings', { detail: { reason: 'stock' } }));
  });
  const settings = () => page.evaluate(() => globalThis.tornavix.state.settings);

  await page.keyboard.press('Control+z');
  assert.deepEqual(await settings(), { a: 2, b: 4 });
  assert.equal(await toastText(), '↶ Settings undone');
  assert.equal(await value(), 'O100 (MAIN)\nG0 X1. Z.1\nG1 Z-1. F.01\nM30');
  await page.keyboard.press('Control+z');
  assert.equal(await value(), 'O100\nG0 X1. Z.1\nG1 Z-1. F.01\nM30');
  assert.equal(await page.evaluate(() => globalThis.tornavix.editor.undo()), false);  // at the oldest state

  await page.keyboard.press('Control+y');
  assert.equal(await value(), 'O100 (MAIN)\nG0 X1. Z.1\nG1 Z-1. F.01\nM30');
  await page.keyboard.press('Control+Shift+z');
  assert.deepEqual(await settings(), { a: 3 });
  assert.equal(await toastText(), '↷ Settings redone');

  // The history menu names both steps, newest first.
  await page.click('#histMenu > button');
  const rows = await page.locator('#histMenu .mlist button').allTextContents();
  assert.deepEqual(rows, ['● Settings: stock OD, stock length', 'Edited line 1O100 → O100 (MAIN)', 'Opened / start']);
  await page.click('#histMenu .mlist button[data-h="0"]');
  assert.equal(await value(), 'O100\nG0 X1. Z.1\nG1 Z-1. F.01\nM30');
  assert.equal(await toastText(), '🕘 Went to: Opened / start');
  assert.deepEqual(await settings(), { a: 2, b: 4 });
  await page.evaluate(() => { globalThis.tornavix.state.settings = null; });
});

test('the history keeps 300 states and drops the oldest', async () => {
  const count = await app.page.evaluate(() => {
    const { editor } = globalThis.tornavix;
    const ta = document.getElementById('ta');
    for (let i = 0; i < 305; i++) {
      ta.value = `G0 X${i}.`;
      editor.recordHistory();
    }
    let undos = 0;
    while (editor.undo()) undos++;
    return { undos, text: ta.value };
  });
  assert.deepEqual(count, { undos: 299, text: 'G0 X5.' });
});

test('find counts with Code only, steps and wraps; quick find goes round the program', async () => {
  const { page } = app;
  await load('G0 X1. (X1. CHECK)\nT0101\nG1 X1. F.01\nT0202\nM30');
  await page.evaluate(() => { globalThis.tornavix.state.tools = [{ n: 1, name: 'OD ROUGH' }]; });
  await caretAt(0);
  await page.keyboard.press('Control+f');
  assert.ok(await page.locator('#findbar').isVisible());
  await page.fill('#fdQ', 'x1.');
  assert.equal(await page.locator('#fdN').textContent(), '0 of 3');
  await page.check('#fdC');
  assert.equal(await page.locator('#fdN').textContent(), '0 of 2');
  await page.press('#fdQ', 'Enter');
  assert.equal(await page.locator('#fdN').textContent(), '1 of 2');
  await page.press('#fdQ', 'Enter');
  assert.equal(await page.locator('#fdN').textContent(), '2 of 2');
  assert.equal(await page.evaluate(() => globalThis.tornavix.state.selLine), 2);
  await page.press('#fdQ', 'Enter');
  assert.equal(await page.locator('#fdN').textContent(), '1 of 2');
  await page.fill('#fdQ', 'nothing here');
  assert.equal(await page.locator('#fdN').textContent(), 'No matches');
  await page.press('#fdQ', 'Escape');
  assert.ok(await page.locator('#findbar').isHidden());

  // Quick find: from the last T line forward wraps to the first.
  await caretAt((await value()).indexOf('T0202'));
  await page.click('#qfGrp button[data-qf="T"]');
  assert.equal(await toastText(), 'Line 2: T0101 – OD ROUGH (back to the top)');
  await page.keyboard.press('Alt+f');
  assert.equal(await toastText(), 'Line 3: F.01');
  await page.keyboard.press('Alt+s');
  assert.equal(await toastText(), 'No spindle speed in this program');
});

test('bookmarks toggle, step and move with inserted and deleted lines', async () => {
  const { page } = app;
  await load(Array.from({ length: 25 }, (_, i) => `G1 X${i + 1}.`).join('\n'));
  const marks = () => page.evaluate(() => globalThis.tornavix.state.bookmarks);
  const text = await value();
  for (const line of [11, 20]) {
    await caretAt(text.split('\n').slice(0, line - 1).join('\n').length + 1);
    await page.keyboard.press('Control+F2');
  }
  assert.equal(await toastText(), '🔖 Bookmark set on line 20');
  assert.deepEqual(await marks(), [10, 19]);
  assert.equal(await page.locator('#bmCount').textContent(), '2');
  assert.equal(await page.locator('#gut .G.bm').count(), 2);

  // Delete lines 10–12: the mark on 11 goes, the one on 20 moves to 17.
  const lines = text.split('\n');
  const from = lines.slice(0, 9).join('\n').length + 1;
  const to = lines.slice(0, 12).join('\n').length + 1;
  await page.evaluate(([s, e]) => {
    const ta = document.getElementById('ta');
    ta.focus();
    ta.setSelectionRange(s, e);
  }, [from, to]);
  await page.keyboard.press('Delete');
  assert.deepEqual(await marks(), [16]);

  // Two lines inserted above it move it down by two.
  await caretAt(0);
  await page.keyboard.type('N1\nN2\n');
  assert.deepEqual(await marks(), [18]);

  await caretAt(0);
  await page.keyboard.press('F2');
  assert.equal(await page.evaluate(() => globalThis.tornavix.state.selLine), 18);
  await page.click('#bmMenu > button');
  assert.deepEqual(await page.locator('#bmMenu .mlist button').allTextContents(), ['19G1 X20.', 'Clear all bookmarks']);
  await page.click('#bmMenu .mlist button[data-bm="clear"]');
  await page.keyboard.press('F2');
  assert.equal(await toastText(), 'No bookmarks yet – put the cursor on a line and press 🔖 (or Ctrl+F2)');
});

test('right-click edits: block delete and comment on a range, then undo', async () => {
  const { page } = app;
  await load('G0 X1.\nG1 X2. (CUT)\n\nM30');
  await page.evaluate(() => {
    const ta = document.getElementById('ta');
    ta.focus();
    ta.setSelectionRange(0, 21);  // lines 1–3
  });
  const box = await page.locator('#ta').boundingBox();
  await page.mouse.click(box.x + 40, box.y + 12, { button: 'right' });
  const labels = await page.locator('#ctxMenu button').allTextContents();
  assert.ok(labels.includes('/ Block delete on / off (lines 1–3)'), labels.join('|'));
  assert.ok(labels.some((l) => l.startsWith('❓ Help: G0')), labels.join('|'));
  await page.screenshot({ path: join(shots, 'editor-menu.png') });
  await page.click('#ctxMenu button:has-text("Block delete")');
  assert.equal(await value(), '/G0 X1.\n/G1 X2. (CUT)\n\nM30');
  assert.equal(await toastText(), 'Block delete toggled – ↶ Undo to put it back');

  await page.mouse.click(box.x + 40, box.y + 12, { button: 'right' });
  await page.click('#ctxMenu button:has-text("Comment")');
  assert.equal(await value(), '(/G0 X1.)\n(/G1 X2. CUT)\n\nM30');
  await page.mouse.click(box.x + 40, box.y + 12, { button: 'right' });
  await page.click('#ctxMenu button:has-text("Comment")');
  assert.equal(await value(), '/G0 X1.\n/G1 X2. CUT\n\nM30');

  await page.keyboard.press('Control+z');
  await page.keyboard.press('Control+z');
  await page.keyboard.press('Control+z');
  assert.equal(await value(), 'G0 X1.\nG1 X2. (CUT)\n\nM30');

  // Escape closes the menu without doing anything.
  await page.mouse.click(box.x + 40, box.y + 12, { button: 'right' });
  assert.ok(await page.locator('#ctxMenu').isVisible());
  await page.keyboard.press('Escape');
  assert.ok(await page.locator('#ctxMenu').isHidden());
});

test('automatic semicolon on Enter', async () => {
  const { page } = app;
  await load('G0 X1.\n(NOTE)');
  await page.evaluate(() => { globalThis.tornavix.state.autoSemi = 1; });
  await caretAt(6);
  await page.keyboard.press('Enter');
  await page.keyboard.type('g1 z0');
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  assert.equal(await value(), 'G0 X1.;\nG1 Z0;\n\n(NOTE)');
  // Not on a comment line, nor with text after the caret.
  await caretAt((await value()).length);
  await page.keyboard.press('Enter');
  await caretAt(2);
  await page.keyboard.press('Enter');
  assert.equal(await value(), 'G0\n X1.;\nG1 Z0;\n\n(NOTE)\n');
  await page.evaluate(() => { globalThis.tornavix.state.autoSemi = 0; });
});

test('pasting a commented program makes an undo step and sets up its tools', async () => {
  const { page } = app;
  await load('');
  await page.evaluate(() => { globalThis.tornavix.state.tools = []; });
  await page.evaluate(() => globalThis.tornavix.editor.resetHistory());
  await page.focus('#ta');
  const program = 'o200\nt0505 (T5 boring bar cnmg 432)\ng0 x1.\nm30';
  await page.evaluate((text) => {
    const ta = document.getElementById('ta');
    const data = new DataTransfer();
    data.setData('text/plain', text);
    ta.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    // The browser's own paste: what the default action does with the text.
    ta.setRangeText(text, ta.selectionStart, ta.selectionEnd, 'end');
    ta.dispatchEvent(new InputEvent('input', { inputType: 'insertFromPaste', bubbles: true }));
  }, program);
  await page.waitForFunction(() => globalThis.tornavix.state.tools.some((t) => t.n === 505 || t.n === 5));
  assert.equal(await value(), 'O200\nT0505 (T5 BORING BAR CNMG 432)\nG0 X1.\nM30');
  const tool = await page.evaluate(() => globalThis.tornavix.state.tools.find((t) => t.n === 505 || t.n === 5));
  assert.equal(tool.type, 'Boring');
  // The paste's second undo step is recorded on a task of its own, after the paste.
  await page.waitForFunction(() => {
    const h = globalThis.tornavix.editor.getHistory();
    return h.states[h.pos]?.text === document.getElementById('ta').value;
  });
  assert.equal(await page.evaluate(() => globalThis.tornavix.editor.undo()), true);
  assert.equal(await value(), '');
});

test('pasting with Ctrl+V puts the text in upper case with the caret after it, as one edit of the field', async () => {
  const { page } = app;
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: app.url });
  await load('G0 X1.\nM30');
  await caretAt(7);
  await page.evaluate(() => {
    // The rest of the page (the tab's dot, the workspace) follows the field's input events.
    globalThis.__inputs = 0;
    document.getElementById('ta').addEventListener('input', () => { globalThis.__inputs++; });
    return navigator.clipboard.writeText('g1 z-1. f.01\nx2.\n');
  });
  await page.keyboard.press('Control+V');
  assert.equal(await value(), 'G0 X1.\nG1 Z-1. F.01\nX2.\nM30');
  assert.equal(await page.evaluate(() => globalThis.__inputs), 1);
  assert.equal(await page.evaluate(() => document.getElementById('ta').selectionStart), 24);
  assert.deepEqual(await layer(), ['G0 X1.', 'G1 Z-1. F.01', 'X2.', 'M30']);
  // Undone in one step, like any paste of three lines or more.
  assert.equal(await page.evaluate(() => globalThis.tornavix.editor.undo()), true);
  assert.equal(await value(), 'G0 X1.\nM30');
});

test('the colour schemes in light and dark', async () => {
  const { page } = app;
  await load('%\nO100 (SHAFT)\nN10 G50 S2500\nT0101 (OD TURN)\nG96 S400 M3\nG0 X2.1 Z.1 M8\nG71 U.1 R.03\n'
    + 'G71 P20 Q30 U.02 W.005 F.01\nN20 G0 X1.\nG1 Z-1.\nX2.\nG2 X2.5 Z-1.25 R.25\nN30 Z-2.\n#100=2\nG70 P20 Q30\nM30\n%');
  for (const dark of [false, true]) {
    await page.evaluate((d) => {
      if (d) document.documentElement.dataset.theme = 'dark';
      else delete document.documentElement.dataset.theme;
    }, dark);
    for (const es of ['cimco', 'cimco2', 'own']) {
      await page.selectOption('#esSel', es);
      await page.screenshot({ path: join(shots, `editor-${es}-${dark ? 'dark' : 'light'}.png`) });
    }
  }
  assert.equal(await toastText(), 'Code shown in Tornavix colors');
  // "X2." after a G1 line is a feed line; T0101 has no motion class.
  const classes = await page.evaluate(() => [...document.querySelectorAll('#pre .L')].map((l) => l.className));
  assert.doesNotMatch(classes[3], /lm/);
  await page.selectOption('#esSel', 'cimco');
  const cimco = await page.evaluate(() => [...document.querySelectorAll('#pre .L')].map((l) => l.className));
  assert.match(cimco[10], /lm1/);
  assert.match(cimco[11], /lm2/);
  assert.doesNotMatch(cimco[3], /lm/);
  assert.equal(await page.locator('#pre .n.pq').count(), 2);
  await page.evaluate(() => { delete document.documentElement.dataset.theme; });
});

// Long programs: only the lines around the view are drawn, and the text field holds only a
// window of lines around it. Every drawn row must show the program's line beside its gutter
// number, at the height where the field has that line, and the rows and the field's window must
// cover the view. Returns the mismatches (empty when all is in step) and what is drawn.
function inStep(page) {
  return page.evaluate(() => {
    const ta = document.getElementById('ta');
    const lines = ta.value.split('\n');
    const rows = [...document.querySelectorAll('#pre .L')];
    const guts = [...document.querySelectorAll('#gut .G')];
    const box = document.getElementById('scr').getBoundingClientRect();
    const bad = [];
    // The field's own text: where its first line is in the program (the test programs have no
    // two lines alike) and where that line sits on the screen.
    const own = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').get.call(ta);
    const windowFirst = ta.value.slice(0, ta.value.indexOf(own)).split('\n').length - 1;
    const field = ta.getBoundingClientRect();
    const lh = parseFloat(getComputedStyle(ta).lineHeight);
    const fieldTop = field.top + parseFloat(getComputedStyle(ta).paddingTop);
    const wrapped = document.getElementById('ed').classList.contains('wrapon');
    if (field.top > box.top + 0.5 || field.bottom < box.bottom - 0.5) bad.push(`the field's lines ${windowFirst + 1}… do not cover the view`);
    const textLeft = field.left + parseFloat(getComputedStyle(ta).paddingLeft);
    if (rows.length && Math.abs(rows[0].getBoundingClientRect().left - textLeft) > 0.5) bad.push('rows and field apart sideways');
    rows.forEach((row, k) => {
      const i = Number(guts[k].textContent) - 1;
      const at = i - windowFirst;
      if (wrapped || at < 0 || at >= own.split('\n').length) return;
      if (Math.abs(row.getBoundingClientRect().top - (fieldTop + at * lh)) > 0.5) bad.push(`line ${i + 1}: row not where the field has it`);
    });
    if (rows.length !== guts.length) bad.push(`${rows.length} rows, ${guts.length} gutter rows`);
    const shown = [];
    rows.forEach((row, k) => {
      const i = Number(guts[k].textContent) - 1;
      shown.push(i);
      const r = row.getBoundingClientRect();
      const g = guts[k].getBoundingClientRect();
      if (row.textContent.replace(/\u200b/g, '') !== lines[i]) bad.push(`row of line ${i + 1} shows "${row.textContent}"`);
      if (Math.abs(r.top - g.top) > 0.5 || Math.abs(r.height - g.height) > 0.5) bad.push(`line ${i + 1}: row and gutter apart`);
      if (k && i !== shown[k - 1] + 1) bad.push(`line ${i + 1} follows line ${shown[k - 1] + 1}`);
    });
    const first = rows[0]?.getBoundingClientRect();
    const last = rows[rows.length - 1]?.getBoundingClientRect();
    if (!first || first.top > box.top + 4.5) bad.push('the view starts before the first row');
    if (!last || (last.bottom < box.top + ta.clientHeight - 0.5 && shown[shown.length - 1] !== lines.length - 1)) bad.push('the view ends after the last row');
    return { bad, first: shown[0], last: shown[shown.length - 1], rows: rows.length };
  });
}

async function scrollField(page, top) {
  await page.evaluate((y) => { document.getElementById('ta').scrollTop = y; }, top);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

test('a long program draws only the lines in view, in step with the field wherever it scrolls', async () => {
  const { page } = app;
  const program = Array.from({ length: 3000 }, (_, i) => (i % 10 === 0 ? `N${i + 1} G0 X${i}.` : `${i % 10 === 1 ? 'G1 ' : ''}X${i}. Z-.5`)).join('\n');
  await load(program);
  await page.evaluate(() => { globalThis.tornavix.state.curLine = null; globalThis.tornavix.state.problems = []; });
  await page.selectOption('#esSel', 'cimco');
  await scrollField(page, 0);
  let at = await inStep(page);
  assert.deepEqual(at.bad, []);
  assert.equal(at.first, 0);
  assert.ok(at.rows < 150, `${at.rows} rows drawn`);
  const lh = await page.evaluate(() => parseFloat(getComputedStyle(document.getElementById('ta')).lineHeight));
  // At the end the field shows its last screenful: the first line drawn is at most that far up.
  const top = 3000 - Math.floor(await page.evaluate(() => document.getElementById('ta').clientHeight) / lh);

  // Far down, a little further, and to the very end: the rows follow line by line.
  for (const line of [2000, 2003.5, 2600, 3000]) {
    await scrollField(page, line * lh);
    at = await inStep(page);
    assert.deepEqual(at.bad, [], `scrolled to line ${line}`);
    assert.ok(at.first <= Math.min(line, top) && at.last >= Math.min(line, 2999), `lines ${at.first}–${at.last} drawn at line ${line}`);
  }
  assert.equal(at.last, 2999);
  assert.equal(await page.locator('#pre .L').last().getAttribute('class'), 'L lm1');
  assert.equal(await page.evaluate(() => document.querySelectorAll('#pre .L').length), at.rows);

  // Marks on lines outside the view show when those lines come into view.
  await scrollField(page, 0);
  await page.evaluate(() => {
    const { editor, state } = globalThis.tornavix;
    state.problems = [{ ln: 2500, msg: 'test', w: 0 }];
    state.curLine = 2502;
    state.bookmarks = [2501];
    editor.markLine(2503);
  });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(r)));
  assert.equal(await page.locator('#gut .G.bm, #gut .G.er, #gut .G.cur, #gut .G.sel').count(), 0);
  await scrollField(page, 2490 * lh);
  assert.deepEqual((await inStep(page)).bad, []);
  const marked = await page.evaluate(() => {
    const out = {};
    for (const c of ['er', 'bm', 'cur', 'sel']) out[c] = [...document.querySelectorAll(`#gut .G.${c}`)].map((g) => Number(g.textContent));
    out.rows = [...document.querySelectorAll('#pre .L.er, #pre .L.cur, #pre .L.sel')].map((r) => r.textContent);
    return out;
  });
  assert.deepEqual(marked, { er: [2501], bm: [2502], cur: [2503], sel: [2504], rows: ['N2501 G0 X2500.', 'X2502. Z-.5', 'X2503. Z-.5'] });

  // Typing far down: the line is redrawn at once, its rows stay in step and the gutter counts on.
  await page.evaluate(() => {
    const ta = document.getElementById('ta');
    const at = ta.value.split('\n').slice(0, 2495).join('\n').length;
    ta.focus({ preventScroll: true });
    ta.setSelectionRange(at, at);
  });
  await page.keyboard.type(' f.01');
  await page.keyboard.press('Enter');
  await page.keyboard.type('m9');
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  assert.deepEqual((await inStep(page)).bad, []);
  assert.ok((await layer()).includes('X2494. Z-.5 F.01'));
  assert.deepEqual(await page.evaluate(() => globalThis.tornavix.state.bookmarks), [2502]);
  assert.equal(await page.locator('#gut .G.bm').textContent(), '2503');
  await page.evaluate(() => Object.assign(globalThis.tornavix.state, { problems: [], curLine: null, bookmarks: [] }));
});

test('a program longer than the field holds: edits land at the caret wherever it is, and nothing is lost', async () => {
  const { page } = app;
  const lines = Array.from({ length: 5000 }, (_, i) => `N${i + 1} X${i}. Z-.5`);
  await load(lines.join('\n'));
  const ownLines = () => page.evaluate(() => Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')
    .get.call(document.getElementById('ta')).split('\n').length);
  assert.ok(await ownLines() < 2000, 'the field holds a window, not the whole program');
  const lineEnd = (n) => lines.slice(0, n + 1).join('\n').length;
  const caretLine = () => page.evaluate(() => {
    const ta = document.getElementById('ta');
    return ta.value.slice(0, ta.selectionStart).split('\n').length - 1;
  });
  const viewLine = () => page.evaluate(() => {
    const ta = document.getElementById('ta');
    return Math.round(ta.scrollTop / parseFloat(getComputedStyle(ta).lineHeight));
  });

  // Typing far down.
  await page.evaluate((at) => {
    const ta = document.getElementById('ta');
    ta.focus();
    ta.setSelectionRange(at, at);
  }, lineEnd(3999));
  await page.keyboard.type(' f.02');
  lines[3999] += ' F.02';
  assert.equal(await value(), lines.join('\n'));

  // Scrolled far away from the caret, the next key still goes in at the caret, which comes into view.
  await scrollField(page, 0);
  await page.keyboard.type('x');
  lines[3999] += 'X';
  assert.equal(await value(), lines.join('\n'));
  assert.equal(await caretLine(), 3999);
  const seen = await viewLine();
  assert.ok(seen > 3950 && seen <= 3999, `view at line ${seen}`);

  // Ctrl+End and Ctrl+Home reach the program's ends, not the window's.
  await page.keyboard.press('Control+End');
  await page.keyboard.type('m30');
  lines[4999] += 'M30';
  assert.equal(await value(), lines.join('\n'));
  await page.keyboard.press('Control+Home');
  await page.keyboard.type('%');
  lines[0] = `%${lines[0]}`;
  assert.equal(await value(), lines.join('\n'));
  assert.equal(await viewLine(), 0);

  // Shift+Ctrl+End from line 2 selects to the program's end; Backspace removes all of it.
  await page.evaluate(() => globalThis.tornavix.editor.recordHistory());
  const kept = lines.slice(0, 2).join('\n');
  await page.evaluate((at) => document.getElementById('ta').setSelectionRange(at, at), kept.length);
  await page.keyboard.press('Control+Shift+End');
  assert.deepEqual(await page.evaluate(() => [document.getElementById('ta').selectionStart, document.getElementById('ta').selectionEnd]), [kept.length, lines.join('\n').length]);
  await page.keyboard.press('Backspace');
  assert.equal(await value(), kept);
  await page.keyboard.press('Control+z');
  assert.equal(await value(), lines.join('\n'));

  // Select all copies the whole program, and typing over it replaces all of it; undo brings it back.
  await page.evaluate(() => globalThis.tornavix.editor.recordHistory());
  await page.keyboard.press('Control+a');
  const copied = await page.evaluate(() => {
    const data = new DataTransfer();
    document.getElementById('ta').dispatchEvent(new ClipboardEvent('copy', { clipboardData: data, bubbles: true, cancelable: true }));
    return data.getData('text/plain');
  });
  assert.equal(copied, lines.join('\n'));
  await page.keyboard.type('g0');
  assert.equal(await value(), 'G0');
  await page.keyboard.press('Control+z');
  assert.equal(await value(), lines.join('\n'));
  assert.deepEqual((await inStep(page)).bad, []);

  // A line typed past the right edge: the view follows the caret sideways, the layer with it.
  await page.evaluate((at) => document.getElementById('ta').setSelectionRange(at, at), lineEnd(2500));
  await page.keyboard.type(` (${'a long comment '.repeat(12)})`);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const side = await page.evaluate(() => {
    const scr = document.getElementById('scr');
    const row = [...document.querySelectorAll('#pre .L')].find((r) => r.textContent.includes('A LONG COMMENT'));
    const range = document.createRange();
    range.selectNodeContents(row);
    return { left: scr.scrollLeft, end: range.getBoundingClientRect().right, box: scr.getBoundingClientRect() };
  });
  assert.ok(side.left > 0, 'scrolled sideways');
  assert.ok(side.end > side.box.left && side.end <= side.box.right, `the typed end at ${side.end}, the view ${side.box.left}–${side.box.right}`);
  assert.deepEqual((await inStep(page)).bad, []);
  await scrollField(page, 0);
  await page.evaluate(() => { document.getElementById('scr').scrollLeft = 0; });
});

test('random edits on a program longer than the field give exactly the text the same edits give a string', async () => {
  const { page } = app;
  let seed = 20261216;
  const rnd = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648; };
  const start = Array.from({ length: 4000 }, (_, i) => `N${i + 1} X${i}. Z-.5`).join('\n');
  await load(start);
  await page.evaluate(() => { globalThis.tornavix.state.watch = 0; document.getElementById('ta').focus(); });
  const field = () => page.evaluate(() => {
    const ta = document.getElementById('ta');
    return { v: ta.value, s: ta.selectionStart, e: ta.selectionEnd };
  });
  const caret = (a, b = a) => page.evaluate(([a, b]) => {
    const ta = document.getElementById('ta');
    ta.focus({ preventScroll: true });
    ta.setSelectionRange(a, b);
  }, [a, b]);
  const cut = (f, insert) => f.v.slice(0, f.s) + insert + f.v.slice(f.e);
  // Each step: what it does in the page, and the text it must leave (null: unchanged).
  const steps = [
    [0.15, 'scroll', async (f) => { await scrollField(page, Math.floor(rnd() * 4000 * 20)); return null; }],
    [0.30, 'caret', async (f) => { await caret(Math.floor(rnd() * f.v.length)); return null; }],
    [0.50, 'type', async (f) => { const ch = 'gxz1.-'[Math.floor(rnd() * 6)]; await page.keyboard.type(ch); return cut(f, ch.toUpperCase()); }],
    [0.60, 'Enter', async (f) => { await page.keyboard.press('Enter'); return cut(f, '\n'); }],
    [0.70, 'Backspace', async (f) => {
      await page.keyboard.press('Backspace');
      if (f.s !== f.e) return cut(f, '');
      return f.s ? f.v.slice(0, f.s - 1) + f.v.slice(f.s) : f.v;
    }],
    [0.75, 'Ctrl+End', async () => { await page.keyboard.press('Control+End'); return null; }],
    [0.80, 'Shift+Up', async () => { for (let k = 0; k < 3; k++) await page.keyboard.press('Shift+ArrowUp'); return null; }],
    [0.85, 'Down', async () => { for (let k = 0; k < 5; k++) await page.keyboard.press('ArrowDown'); return null; }],
    [0.90, 'Shift+Ctrl+Home, type', async () => {
      await page.keyboard.press('Control+Shift+Home');
      const sel = await field();
      await page.keyboard.type('q');
      return cut(sel, 'Q');
    }],
    [0.95, 'select, Delete', async (f) => {
      const a = Math.floor(rnd() * f.v.length);
      const b = Math.min(f.v.length, a + 1 + Math.floor(rnd() * 200000));
      await caret(a, b);
      await page.keyboard.press('Delete');
      return f.v.slice(0, a) + f.v.slice(b);
    }],
    [1.00, 'Ctrl+A, type', async () => { await page.keyboard.press('Control+a'); await page.keyboard.type('w'); return 'W'; }],
  ];
  for (let n = 0; n < 80; n++) {
    const r = rnd();
    const [, name, run] = steps.find(([upTo]) => r < upTo);
    const before = await field();
    const want = (await run(before)) ?? before.v;
    const got = (await field()).v;
    if (got !== want) {
      let d = 0;
      while (d < want.length && want[d] === got[d]) d++;
      assert.fail(`step ${n} (${name}): differs at ${d}: ${JSON.stringify(got.slice(d - 10, d + 20))}, not ${JSON.stringify(want.slice(d - 10, d + 20))}`);
    }
    if (got.length < 100) await load(start);
  }
  assert.deepEqual((await inStep(page)).bad, []);
});

test('with wrapping on, long lines take their wrapped height in the layer and the gutter', async () => {
  const { page } = app;
  const long = (i) => `G1 X${i}. (${'LONG COMMENT '.repeat(12 + (i % 5) * 6)}END ${i})`;
  const program = Array.from({ length: 1200 }, (_, i) => (i % 4 === 0 ? long(i) : `X${i}. Z-.5`)).join('\n');
  await load(program);
  await page.evaluate(() => globalThis.tornavix.editor.setWrap(true));
  try {
    await scrollField(page, 0);
    const wraps = await page.evaluate(() => document.querySelector('#pre .L').getBoundingClientRect().height
      / parseFloat(getComputedStyle(document.getElementById('ta')).lineHeight));
    assert.ok(wraps >= 2, `the first line takes ${wraps} rows`);
    for (const frac of [0, 0.37, 0.8, 1]) {
      const top = await page.evaluate((f) => {
        const ta = document.getElementById('ta');
        return Math.round(f * (ta.scrollHeight - ta.clientHeight));
      }, frac);
      await scrollField(page, top);
      const at = await inStep(page);
      assert.deepEqual(at.bad, [], `scrolled to ${frac}`);
      if (frac === 1) assert.equal(at.last, 1199);
    }
    // At the end, the last row ends where the field's own wrapped text ends.
    const ends = await page.evaluate(() => {
      const ta = document.getElementById('ta');
      const row = [...document.querySelectorAll('#pre .L')].pop().getBoundingClientRect();
      const box = ta.getBoundingClientRect();
      const height = ta.style.height;
      ta.style.height = '0px';
      const text = Object.getOwnPropertyDescriptor(Element.prototype, 'scrollHeight').get.call(ta);
      ta.style.height = height;
      return { row: row.bottom, field: box.top + text - 4 };
    });
    assert.ok(Math.abs(ends.row - ends.field) < 1, JSON.stringify(ends));

    // Lengthening a line past the width adds a row; a narrower field breaks lines again.
    await page.evaluate(() => {
      const ta = document.getElementById('ta');
      ta.focus();
      ta.setSelectionRange(ta.value.length, ta.value.length);
    });
    const before = await page.evaluate(() => document.getElementById('ta').scrollHeight);
    await page.keyboard.type(' (' + 'more words '.repeat(16) + ')');
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.ok(await page.evaluate((b) => document.getElementById('ta').scrollHeight > b, before));
    await scrollField(page, 1e7);
    assert.deepEqual((await inStep(page)).bad, []);
    await page.setViewportSize({ width: 1000, height: 800 });
    // The editor follows a new size on the frame after its resize observer saw it.
    await page.waitForFunction(() => document.getElementById('pre').style.width
      === `${document.getElementById('scr').clientWidth}px`);
    await scrollField(page, 20000);
    assert.deepEqual((await inStep(page)).bad, [], 'after narrowing the window');
    await page.screenshot({ path: join(shots, 'editor-wrap.png') });
  } finally {
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.evaluate(() => globalThis.tornavix.editor.setWrap(false));
  }
});

test('on a narrow screen the find bar brings the code view forward and fits the width', async () => {
  const { page } = app;
  await load('G0 X1. Z.1\nG1 Z-1. F.01\nG0 X1.5\nM30');
  await page.setViewportSize({ width: 360, height: 740 });
  try {
    await page.waitForSelector('body.small #svBar');
    const inView = (sel) => page.locator(sel).isVisible();
    // The header above may still re-wrap after an analysis: the view buttons are pressed
    // where they are, not at a point on the screen.
    const showView = (v) => page.locator(`#svBar [data-sv=${v}]`).dispatchEvent('click');
    // Ctrl+F from the graph or the problems brings the code back with the bar open.
    for (const from of ['graph', 'problems']) {
      await showView(from);
      assert.ok(!(await inView('#ta')), `the code is hidden behind the ${from}`);
      await page.evaluate(() => document.activeElement?.blur());
      await page.keyboard.press('Control+f');
      assert.equal(await page.evaluate(() => document.body.dataset.sv), 'code', from);
      assert.ok(await inView('#ta'));
      assert.ok(await inView('#findbar'));
      assert.equal(await page.evaluate(() => document.activeElement.id), 'fdQ');
      await page.press('#fdQ', 'Escape');
    }
    // The tool bar wraps, so 🔍 stays on the screen.
    const bFind = await page.locator('#bFind').boundingBox();
    assert.ok(bFind && bFind.x >= 0 && bFind.x + bFind.width <= 360, 'the 🔍 button is on the screen');
    await page.click('#bFind');
    assert.ok(await inView('#findbar'));
    await page.press('#fdQ', 'Escape');
    await page.keyboard.press('Control+f');
    await page.fill('#fdQ', 'x1.');
    await page.press('#fdQ', 'Enter');
    assert.equal(await page.locator('#fdN').textContent(), '1 of 2');
    // Every part of the bar is on the screen, on one row.
    const parts = await page.$$eval('#findbar > *', (els) => els.map((e) => e.getBoundingClientRect().toJSON()));
    for (const r of parts) assert.ok(r.left >= 0 && r.right <= 360, `${JSON.stringify(r)} inside 360 px`);
    assert.ok(Math.max(...parts.map((r) => r.top)) - Math.min(...parts.map((r) => r.top)) < 8, 'one row');
    await page.screenshot({ path: join(shots, 'editor-find-narrow.png') });
    await page.press('#fdQ', 'Escape');
    // The graph, first shown now, is fitted to its real size.
    await showView('graph');
    await page.waitForFunction(() => globalThis.tornavix.backplot.view.fitted);
    await showView('problems');
    assert.ok(await inView('#errpanel'));
    assert.ok(!(await inView('#ta')) && !(await inView('#cv')));
  } finally {
    await page.setViewportSize({ width: 1280, height: 800 });
  }
  // A wide screen shows everything side by side again, without the view bar.
  await page.waitForSelector('body:not(.small)');
  for (const sel of ['#ta', '#cv', '#errpanel']) assert.ok(await page.locator(sel).isVisible(), sel);
  assert.ok(await page.locator('#svBar').isHidden());
  assert.deepEqual(app.errors, []);
});

test('Escape in the program closes the find bar and keeps the match selected', async () => {
  const { page } = app;
  await load('G0 X1. Z.1\nG1 Z-1. F.01\nG1 X2. Z-2.\nM30');
  await caretAt(0);
  await page.keyboard.press('Control+f');
  await page.fill('#fdQ', 'Z-2.');
  await page.press('#fdQ', 'Enter');
  // Back in the program with the bar still open: Escape there closes it too.
  await page.click('#ta');
  assert.ok(await page.locator('#findbar').isVisible());
  await caretAt(3);
  await page.keyboard.press('Escape');
  assert.ok(await page.locator('#findbar').isHidden());
  assert.equal(await page.evaluate(() => document.activeElement.id), 'ta');
  // With a menu open over the program, Escape closes the menu first and the bar stays.
  await page.keyboard.press('Control+f');
  await page.click('#ta', { button: 'right' });
  assert.ok(await page.locator('#ctxMenu').isVisible());
  await page.keyboard.press('Escape');
  assert.ok(await page.locator('#ctxMenu').isHidden());
  assert.ok(await page.locator('#findbar').isVisible());
  await page.press('#fdQ', 'Escape');
});

test('the status line never names a line past the end after a whole-text replace', async () => {
  const { page } = app;
  const long = Array.from({ length: 30 }, (_, i) => `G1 X${i + 1}. F.01`).join('\n');
  await load(long);
  await page.evaluate(() => globalThis.tornavix.jumpToLine(18));
  assert.match(await page.locator('#edstat').textContent(), /^Line 19 of 30 · /);
  await page.evaluate(() => globalThis.tornavix.editor.replaceText('G0 X1. Z.1\nG1 Z-1. F.01\nM30\n\n\n\n\n\n'));
  assert.match(await page.locator('#edstat').textContent(), /^Line 9 of 9 · /);
  assert.equal(await page.evaluate(() => globalThis.tornavix.state.selLine), 8);
});
