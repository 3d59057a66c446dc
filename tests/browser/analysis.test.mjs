import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { analysedAfter, analysisRuns, openApp, root, shots } from './harness.mjs';

const example = (name) => readFileSync(join(root, 'examples', name), 'utf8');

// Turns into the chuck jaws once stock and chuck are on; line 5 (0-based) cannot be read.
const PROGRAM = ['%', 'O1000', 'G20 G40 G99', 'T0101', 'G97 S800 M3', 'G0 Z.1', 'X2.2', 'G1 Z-3.2 F.01', 'X2.6',
  'G0 Z.1', 'G28 U0. W0.', 'M30', '%'].join('\n');

let app;
before(async () => {
  app = await openApp();
});
after(async () => app?.close());

// A program put in through the editor, then one analysis as a blur runs it.
async function setProgram(page, text) {
  await page.evaluate((t) => {
    const { editor } = globalThis.tornavix;
    editor.setEditorText(t);
  }, text);
  await page.evaluate(() => globalThis.tornavix.runAnalysis());
}

const problemsOn = (page, ln) => page.evaluate((ln) => globalThis.tornavix.state.problems.filter((p) => p.ln === ln)
  .map((p) => p.msg), ln);

test('one run fills the page state: moves as flat arrays, problems, crash and time pills', async () => {
  const { page } = app;
  await page.evaluate(() => {
    const t = globalThis.tornavix;
    t.state.settings = { ...t.call('settingsRead', { unit: 'inch' }).settings, stock: 1, chuck: 1 };
  });
  await setProgram(page, PROGRAM);
  const st = await page.evaluate(() => {
    const s = globalThis.tornavix.state;
    const args = { text: s.text, settings: s.settings, tools: s.tools, unit: s.markedUnit };
    const n = globalThis.tornavix.moveCount();
    const flat = Array.from({ length: n }, (_, i) => globalThis.tornavix.moveAt(i));
    // The JSON API's move records and the page's flat arrays describe the same moves.
    const viaJson = globalThis.tornavix.call('analyse', args);
    const record = (m) => JSON.stringify([m.ln, m.tn, m.mode, m.side, m.type, m.rest, m.crash ?? 0, m.pts, m.t0, m.t1]);
    return {
      same: viaJson.out.length === n && viaJson.out.every((m, i) => record(m) === record(flat[i])),
      moves: n, pts: flat[1].pts, timed: flat.every((m) => m.t1 >= m.t0),
      crash: document.getElementById('crash').textContent, eta: document.getElementById('eta').textContent,
      etaTip: document.getElementById('eta').title, critical: s.critical, lnpos: s.lnpos['7'],
    };
  });
  assert.equal(st.same, true);
  assert.ok(st.moves > 3);
  assert.equal(st.pts[0].length, 3);
  assert.ok(st.timed);
  assert.equal(st.crash, '⚠ 3 crash risks');
  assert.match(st.eta, /^⏱ \d+:\d\d$/);
  assert.match(st.etaTip, /^Estimated cycle time /);
  assert.deepEqual(st.critical, [7, 8, 9]);
  assert.equal(typeof st.lnpos, 'number');
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: join(shots, 'analysis-crash-pill.png') });

  await page.evaluate(() => {
    const s = globalThis.tornavix.state;
    s.settings = { ...s.settings, stock: 0, chuck: 0 };
  });
  await setProgram(page, PROGRAM);
  assert.equal(await page.locator('#crash').textContent(), '');
  assert.ok(await page.locator('#crash').isHidden());
});

test('the line being typed is held back until the caret leaves it', async () => {
  const { page } = app;
  await setProgram(page, 'G20\nT0101\nG0 X2. Z.1\nM30');
  await page.evaluate(() => {
    const ta = document.getElementById('ta');
    const at = ta.value.indexOf('\nM30');
    ta.focus();
    ta.setSelectionRange(at, at);
  });
  const runs = await analysisRuns(page);
  await page.keyboard.press('Enter');
  await page.keyboard.type('xx1.');
  // The typing pause passes and the cycle runs, but line 3 is still being typed.
  await analysedAfter(page, runs);
  assert.ok(await page.evaluate(() => globalThis.tornavix.state.text.includes('XX1.')));
  assert.equal(await page.locator('#stale').textContent(), '');
  assert.deepEqual(await problemsOn(page, 3), []);
  assert.equal(await page.evaluate(() => globalThis.tornavix.state.typingLine), 3);
  await page.keyboard.press('ArrowUp');
  await page.waitForFunction(() => globalThis.tornavix.state.problems.some((p) => p.ln === 3));
  assert.deepEqual(await problemsOn(page, 3), ['Malformed block: XX1.']);
  assert.deepEqual(await page.evaluate(() => globalThis.tornavix.state.critical), [3]);
});

test('with Auto redraw off the pill waits for Redraw', async () => {
  const { page } = app;
  await setProgram(page, 'G20\nT0101\nG0 X2. Z.1\nG1 Z-1. F.01\nM30');
  assert.equal(await page.locator('#bRedraw').getAttribute('title'), 'Re-read the program and redraw the toolpath');
  assert.ok(await page.locator('#autoRd').isChecked());
  await page.locator('#autoRd').uncheck();
  const moves = await page.evaluate(() => globalThis.tornavix.moveCount());
  await page.evaluate(() => {
    const ta = document.getElementById('ta');
    ta.focus();
    ta.setSelectionRange(ta.value.indexOf('\nM30'), ta.value.indexOf('\nM30'));
  });
  // The page's timers run on a clock this test moves: stopped while typing, then on past the
  // longest typing pause (1.5 s) but short of the 2.5 s after which the typed line is let go.
  await page.clock.install();
  await page.clock.pauseAt(Date.now() + 1000);
  try {
    await page.keyboard.type('\nx2.5');
    await page.clock.runFor(1800);
    assert.equal(await page.locator('#stale').textContent(), 'Program changed – press Redraw');
    assert.equal(await page.evaluate(() => globalThis.tornavix.moveCount()), moves);
    await page.screenshot({ path: join(shots, 'analysis-redraw-pill.png') });
    await page.click('#bRedraw');
    assert.equal(await page.locator('#stale').textContent(), '');
    assert.equal(await page.evaluate(() => globalThis.tornavix.moveCount()), moves + 1);
    await page.locator('#autoRd').check();
    assert.equal(await page.evaluate(() => globalThis.tornavix.state.watch), 1);
  } finally {
    await page.clock.resume();
  }
});

test('tools the program calls join an empty table with one message', async () => {
  const { page } = app;
  await page.evaluate(() => { globalThis.tornavix.state.tools = []; });
  await setProgram(page, '%\nO1000\nG20\nT0101\nG0 X2. Z.1\nT0202\nG0 X2. Z.1\nT0505\nG0 X0. Z.1\nM30\n%');
  assert.deepEqual(await page.evaluate(() => globalThis.tornavix.state.tools.map((t) => t.n)), [1, 2, 5]);
  assert.equal(await page.locator('#toast').textContent(),
    'Tool Manager: added the 3 tools this program uses (T1, T2, T5) – names come from your saved default tools or the program’s comments');
});

test('playback opens a two-sided program at the start and keeps the end at the end', async () => {
  const { page } = app;
  await setProgram(page, '');  // an empty list first, as in a new tab
  await setProgram(page, example('ex_roll_both_ends.nc'));
  assert.equal(await page.evaluate(() => globalThis.tornavix.state.pb.i), 0);
  await setProgram(page, '');
  await setProgram(page, example('ex_turning_basics.nc'));
  const { i, n } = await page.evaluate(() => ({ i: globalThis.tornavix.state.pb.i, n: globalThis.tornavix.moveCount() }));
  assert.ok(n > 0);
  assert.equal(i, n);
  await setProgram(page, example('ex_turning_basics.nc').replace('M30', 'G0 X5. Z5.\nM30'));
  assert.equal(await page.evaluate(() => globalThis.tornavix.state.pb.i), n + 1);
  assert.deepEqual(app.errors, []);
});
