import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { openApp, shots } from './harness.mjs';

const LATHE = [
  'O0100 (SHAFT)',
  'T0101 (OD ROUGH)',
  'G0 X2.1 Z.1',
  'G71 U.1 R.05',
  'G71 P100 Q200 U.02 W.005 F.01',
  'N100 G0 X1.',
  'G1 Z-1. F.005',
  'N200 X2.',
  'T0313',
  'G0 X3.',
  'M30',
].join('\n');

let app;
before(async () => {
  app = await openApp();
});
after(async () => app?.close());

async function setProgram(page, text) {
  await page.fill('#ta', text);
  await page.locator('#ta').blur();  // the editor runs the analysis when it loses the focus
}

const rowTexts = (page) => page.$$eval('#outline .olrow', (rows) => rows.map((r) => ({
  label: r.querySelector('.ollabel').textContent,
  icon: r.querySelector('.olicon').textContent,
  muted: r.querySelector('.olmuted')?.textContent ?? '',
  time: r.querySelector('.oltime')?.textContent ?? '',
  lines: r.querySelector('.ollines').textContent,
  open: r.querySelector('.oltick').checked,
})));

test('the outline tab lists programs, tool sections and profiles', async () => {
  const { page } = app;
  await page.evaluate(() => { globalThis.tornavix.state.tools = [{ n: 1, name: 'OD ROUGH 80°' }]; });
  await setProgram(page, LATHE);
  await page.click('#tabs .tab[data-tab="outline"]');
  assert.ok(await page.locator('#outline').isVisible());
  assert.ok(await page.locator('#errs').isHidden());
  // The moves are timed: two 2 s tool changes and the rapids, the G71's own pull-offs and
  // returns among them (its feeds have no spindle speed and are not timed); the profile lines
  // make no moves of their own.
  assert.deepEqual(await rowTexts(page), [
    { label: 'O100', icon: '📁', muted: '(SHAFT)', time: '⏱ 0:06', lines: 'L1–11', open: true },
    { label: 'T0101', icon: '🔧', muted: 'OD ROUGH 80°', time: '⏱ 0:04', lines: 'L2–8', open: true },
    { label: 'N100–N200 profile', icon: '⛓', muted: '', time: '', lines: 'L6–8', open: true },
    // Tool 3 is missing from the table, so the analysis adds it from the shop list.
    { label: 'T0313', icon: '🔧', muted: 'tool 3, offset 13 · THREADER', time: '⏱ 0:02', lines: 'L9–11', open: true },
  ]);
  assert.equal(await page.locator('#outline .oltick').first().getAttribute('title'),
    'Open / close – closed blocks are skipped');
  assert.equal(await page.locator('#outline .olfoot').textContent(),
    'Uncheck a block to close it (skipped and dimmed in the editor). Closing a sub-program skips its M98 calls; closing an N profile skips the G70–G73 cycles that use it.');
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: join(shots, 'outline.png') });
});

test('unticking a block closes it and re-runs the analysis; ticking opens it', async () => {
  const { page } = app;
  await setProgram(page, LATHE);
  await page.locator('#outline .olrow').nth(1).locator('.oltick').uncheck();
  assert.deepEqual(await page.evaluate(() => [...globalThis.tornavix.state.closed]), ['TT0101#1']);
  assert.deepEqual(await page.evaluate(() => globalThis.tornavix.state.closedRanges), [[1, 7]]);
  assert.equal(await page.locator('#outline .olrow.olclosed .ollabel').textContent(), 'T0101');
  assert.equal((await rowTexts(page))[1].open, false);
  await page.locator('#outline .olrow').nth(1).locator('.oltick').check();
  assert.deepEqual(await page.evaluate(() => globalThis.tornavix.state.closedRanges), []);
  assert.equal(await page.locator('#outline .olrow.olclosed').count(), 0);
});

test('a click on a row selects its line in the editor', async () => {
  const { page } = app;
  await setProgram(page, LATHE);
  await page.locator('#outline .olrow').nth(2).locator('.ollabel').click();
  const sel = await page.evaluate(() => {
    const ta = document.getElementById('ta');
    return ta.value.slice(ta.selectionStart, ta.selectionEnd);
  });
  assert.equal(sel, 'N100 G0 X1.');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'ta');
});

test('times come with the analysis: the whole program on the first O block', async () => {
  const { page } = app;
  await setProgram(page, LATHE);
  await page.waitForFunction(() => document.querySelector('#outline .oltime'));
  const rows = await rowTexts(page);
  assert.equal(rows[0].time, await page.locator('#eta').textContent());  // the time pill's total
  assert.deepEqual(rows.map((r) => r.time !== ''), [true, true, false, true]);
  const hints = await page.$$eval('#outline .oltime', (els) => els.map((e) => e.title));
  assert.deepEqual(hints, ['Estimated time for the whole program', 'Estimated time for these lines (every time they run)',
    'Estimated time for these lines (every time they run)']);
  await page.screenshot({ path: join(shots, 'outline-times.png') });
});

test('a program without blocks shows the empty text', async () => {
  const { page } = app;
  await setProgram(page, 'G0 X1.\nG1 Z-1.');
  assert.equal(await page.locator('#outline').textContent(),
    'No O-programs, tool sections or G71–G73 profile blocks found.');
});

test('the unit readout says where the unit comes from and a click switches the marked unit', async () => {
  const { page } = app;
  await setProgram(page, 'G0 X1.');
  const readout = page.locator('#top #units');
  assert.equal(await readout.textContent(), 'inches');
  assert.equal(await readout.getAttribute('title'),
    'No G20/G21 in the program – click to switch between inches and millimeters (no numbers are changed)');
  await readout.click();
  assert.equal(await page.locator('#toast').textContent(), 'Program marked as millimeters (no numbers changed)');
  assert.equal(await readout.textContent(), 'millimeters');
  assert.deepEqual(await page.evaluate(() => [globalThis.tornavix.state.markedUnit, globalThis.tornavix.state.unit]),
    ['mm', 'mm']);
  await readout.click();
  assert.equal(await page.locator('#toast').textContent(), 'Program marked as inches (no numbers changed)');
  await setProgram(page, 'G21\nG0 X1.');
  assert.equal(await readout.textContent(), 'millimeters (G21)');
  assert.equal(await readout.getAttribute('title'), 'Units are set by G21 in the program');
  await readout.click();
  assert.equal(await page.locator('#toast').textContent(),
    'Units come from G21 in the program. Use “Convert to …” to change the numbers.');
  assert.equal(await page.evaluate(() => globalThis.tornavix.state.markedUnit), 'inch');
  await page.screenshot({ path: join(shots, 'unit-readout.png') });
  assert.deepEqual(app.errors, []);
});
