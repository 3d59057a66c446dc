// Browser timing: a keystroke in a size box of the 📋 Program Templates window to the rebuilt
// preview, on the largest built-in workbook's longest program type. Two figures: the whole
// way from the key to the new preview on screen (it includes the window's 120 ms pause after
// the last key, which is meant to let a whole number be typed first), and the work of one
// rebuild alone (the input set in the engine, the program generated, its lines coloured and
// put on the page). The machine's load average is printed too: on a shared machine the times
// scale with it.
//   node bench/browser/templates.mjs [keystrokes]
import { loadavg } from 'node:os';
import { start } from '../../tests/browser/harness.mjs';

const keys = Number(process.argv[2] ?? 60);
const loadBefore = loadavg()[0];
const app = await start();
const { page } = app;
await page.goto(app.url);
await page.evaluate(() => globalThis.tornavix.engineReady);

// The largest built-in by formula count, and its longest program type.
const target = await page.evaluate(() => {
  const t = globalThis.tornavix;
  let best = null;
  for (const b of t.call('templateList', {}).books) {
    const book = t.call('templateBuiltin', { key: b.key }).book;
    const formulas = book.sheets.reduce((n, s) => n + Object.values(s.cells).filter((c) => typeof c === 'string' && c.startsWith('=')).length, 0);
    if (!best || formulas > best.formulas) best = { key: b.key, title: b.title, formulas, types: b.types };
  }
  let longest = '';
  let lines = 0;
  const book = t.call('templateBuiltin', { key: best.key }).book;
  for (const type of best.types) {
    const r = t.call('templateRun', { book, type });
    if (r.lines > lines) [longest, lines] = [type, r.lines];
  }
  return { ...best, type: longest, lines };
});

await page.evaluate(() => globalThis.tornavix.openTemplates());
await page.locator('#tpBooks .tpname', { hasText: target.title }).click();
await page.selectOption('#tpType', target.type);
const box = page.locator('.tpfield input[inputmode="decimal"]').first();
const label = await page.locator('.tpfield', { has: box }).locator('label').textContent();
await box.click();

// Key to preview: from the key event to the frame after the preview changed.
await page.evaluate(() => {
  globalThis.__lat = [];
  let t0 = 0;
  document.getElementById('tpdlg').addEventListener('keydown', (e) => { t0 = e.timeStamp; }, true);
  new MutationObserver(() => {
    const start = t0;
    requestAnimationFrame(() => setTimeout(() => globalThis.__lat.push(performance.now() - start), 0));
  }).observe(document.getElementById('tpPre'), { childList: true });
});
const digits = '123456789';
for (let i = 0; i < keys; i++) {
  await box.press('Control+A');
  await box.press(digits[i % digits.length]);
  await page.waitForFunction((n) => globalThis.__lat.length >= n, i + 1);
}
const lat = (await page.evaluate(() => globalThis.__lat)).sort((a, b) => a - b);

// One rebuild's work, without the pause: what the window does after the pause, in a loop.
const work = await page.evaluate(({ n, type }) => {
  const t = globalThis.tornavix;
  const times = [];
  const addr = document.querySelector('.tpfield input[inputmode="decimal"]').dataset.addr;
  for (let i = 0; i < n; i++) {
    const t0 = performance.now();
    t.bulk('templateCall', 'set', JSON.stringify({ addr, value: String(2 + (i % 9) / 4) }));
    const p = JSON.parse(t.bulk('templateCall', 'program', JSON.stringify({ type })));
    const lines = p.text.split('\n');
    const spans = t.call('editorSpans', { lines });
    document.getElementById('tpPre').innerHTML = lines.map((l, k) => `<div class="L">${spans.spans[k].map(([s, c]) => `<span class="${c}">${t.esc(s)}</span>`).join('')}</div>`).join('');
    document.getElementById('tpPre').getBoundingClientRect();
    times.push(performance.now() - t0);
  }
  return times.sort((a, b) => a - b);
}, { n: 200, type: target.type });

const pct = (a, p) => a[Math.min(a.length - 1, Math.floor(a.length * p))];
console.log(`workbook: ${target.title} (${target.formulas} formulas), type ${target.type} (${target.lines} lines); typing into "${label.trim()}"`);
console.log(`key to rebuilt preview (incl. the 120 ms pause): median ${pct(lat, 0.5).toFixed(1)} ms, p95 ${pct(lat, 0.95).toFixed(1)} ms, max ${lat[lat.length - 1].toFixed(1)} ms over ${lat.length} keys`);
console.log(`one rebuild's work: median ${pct(work, 0.5).toFixed(2)} ms, p95 ${pct(work, 0.95).toFixed(2)} ms over ${work.length}`);
console.log(`load average: ${loadBefore.toFixed(2)} before, ${loadavg()[0].toFixed(2)} after`);
await app.close();
