// Browser timing: typing into a 20,000-line program. For every keystroke, the time from the
// key event to the next painted frame (upper-casing, re-colouring and the gutter; the
// analysis is held back while a line is typed), and the page's memory before and after.
// The machine's load average is printed too: on a shared machine the times scale with it.
//   node bench/browser/editor-typing.mjs [keystrokes] [lines] [wrap]
import { loadavg } from 'node:os';
import { start } from '../../tests/browser/harness.mjs';

const keys = Number(process.argv[2] ?? 200);
const size = Number(process.argv[3] ?? 20000);
const wrap = process.argv[4] === 'wrap';
const loadBefore = loadavg()[0];
const app = await start();
const { page } = app;
await page.goto(app.url);
await page.evaluate(() => globalThis.tornavix.engineReady);
const cdp = await page.context().newCDPSession(page);
await cdp.send('Performance.enable');
const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));

const program = await page.evaluate(({ size, wrap }) => {
  const lines = ['%', 'O1000 (LONG PROGRAM)', 'G20 G99', 'T0101 (OD TURN)', 'G50 S3000', 'G96 S500 M3'];
  for (let i = 0; lines.length < size - 1; i++) {
    const x = (2 - (i % 200) * 0.005).toFixed(4);
    lines.push(i % 7 === 0 ? `G0 X${x} Z.1` : i % 11 === 0 ? `G2 X${x} Z-${(i % 50) * 0.01 + 0.1} R.05` : `G1 Z-${((i % 90) * 0.02 + 0.1).toFixed(3)} F.008`);
  }
  lines.push('M30');
  const text = lines.join('\n');
  const started = performance.now();
  globalThis.tornavix.editor.setEditorText(text);
  if (wrap) globalThis.tornavix.editor.setWrap(true);
  globalThis.tornavix.editor.resetHistory();
  // The analysis is not part of typing's cost: without this, keys slowed down by a busy
  // machine leave time for the auto-redraw between them.
  globalThis.tornavix.state.watch = 0;
  return { lines: lines.length, chars: text.length, loadMs: performance.now() - started };
}, { size, wrap });
const before = await metrics();

// Typing in the middle of the program.
await page.evaluate(() => {
  const ta = document.getElementById('ta');
  const at = ta.value.indexOf('\n', Math.floor(ta.value.length / 2));
  ta.focus();
  ta.setSelectionRange(at, at);
  globalThis.__lat = [];
  globalThis.__handler = [];
  let t0 = 0;
  document.addEventListener('input', () => { t0 = performance.now(); }, true);
  addEventListener('input', () => globalThis.__handler.push(performance.now() - t0));
  ta.addEventListener('keydown', (e) => {
    const t0 = e.timeStamp;
    requestAnimationFrame(() => setTimeout(() => globalThis.__lat.push(performance.now() - t0), 0));
  });
});
const text = ' x1.5 z-.25 f.01';
for (let i = 0; i < keys; i++) {
  const ch = text[i % text.length];
  await page.keyboard.press(i % 40 === 39 ? 'Enter' : ch === ' ' ? 'Space' : ch);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
}
const lat = (await page.evaluate(() => globalThis.__lat)).sort((a, b) => a - b);

const handler = (await page.evaluate(() => globalThis.__handler)).sort((a, b) => a - b);

// The main thread's own time per key, from a trace (thread time, so a busy machine inflates
// it less than the wall-clock latency): all of it, the key's events (the browser's edit and
// the handlers), layout, and paint.
async function mainThreadPerKey(n, gap = 0) {
  const events = [];
  const collect = (d) => events.push(...d.value);
  cdp.on('Tracing.dataCollected', collect);
  const done = new Promise((r) => cdp.once('Tracing.tracingComplete', r));
  await cdp.send('Tracing.start', { categories: 'toplevel,devtools.timeline', transferMode: 'ReportEvents' });
  await page.evaluate(() => { globalThis.__lat = []; });
  for (let i = 0; i < n; i++) {
    await page.keyboard.press(text[i % text.length] === ' ' ? 'Space' : text[i % text.length]);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    if (gap) await page.waitForTimeout(gap);
  }
  await cdp.send('Tracing.end');
  await done;
  cdp.off('Tracing.dataCollected', collect);
  const tid = events.find((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain')?.tid;
  const cpu = { all: 0, events: 0, layout: 0, paint: 0 };
  for (const e of events) {
    if (e.tid !== tid || e.ph !== 'X' || e.tdur == null) continue;
    if (e.name === 'ThreadControllerImpl::RunTask') cpu.all += e.tdur;
    else if (e.name === 'EventDispatch' && e.args?.data?.type === 'keypress') cpu.events += e.tdur;
    else if (e.name === 'Layout') cpu.layout += e.tdur;
    else if (e.name === 'Paint' || e.name === 'PrePaint') cpu.paint += e.tdur;
  }
  for (const k of Object.keys(cpu)) cpu[k] /= n * 1000;
  const l = (await page.evaluate(() => globalThis.__lat)).sort((x, y) => x - y);
  cpu.latency = l[l.length >> 1];
  return cpu;
}
const traced = 30;
const cpu = await mainThreadPerKey(traced);
// A slow typist: every key is followed by the work that waits for a pause (the workspace
// write, the tab's dot, the colours of the whole text).
const paused = await mainThreadPerKey(8, 600);
// One workspace write after an edit, on its own, when it is due: after the pause that lets
// the other pause work (the tab's dot) run first.
const write = await page.evaluate(async () => {
  const ta = document.getElementById('ta');
  const times = [];
  for (let i = 0; i < 9; i++) {
    ta.setRangeText('X', ta.value.length >> 1, ta.value.length >> 1);
    ta.dispatchEvent(new Event('input'));
    await new Promise((r) => setTimeout(r, 300));
    const t0 = performance.now();
    globalThis.tornavix.saveWorkspaceNow();
    times.push(performance.now() - t0);
  }
  return times.sort((a, b) => a - b)[4];
});
// The same keys in a plain text field holding the same program: the browser's own cost of a
// long text field, which no colouring can take away.
await page.evaluate(() => {
  const t = document.createElement('textarea');
  t.id = 'bare';
  t.wrap = 'off';
  t.spellcheck = false;
  t.style.cssText = 'position:fixed;left:0;top:0;width:700px;height:600px;font:13px/20px monospace;white-space:pre;z-index:9';
  document.body.appendChild(t);
  t.value = document.getElementById('ta').value;
  t.focus();
  t.setSelectionRange(t.value.length >> 1, t.value.length >> 1);
  t.addEventListener('keydown', (e) => {
    const t0 = e.timeStamp;
    requestAnimationFrame(() => setTimeout(() => globalThis.__lat.push(performance.now() - t0), 0));
  });
});
const bare = await mainThreadPerKey(traced);
await page.evaluate(() => document.getElementById('bare').remove());
await cdp.send('HeapProfiler.collectGarbage');
const after = await metrics();

// Where the changed lines are found: in the page, or by a call into the engine.
const diff = await page.evaluate(() => {
  const ta = document.getElementById('ta');
  const a = ta.value;
  const b = a.slice(0, a.length >> 1) + 'X' + a.slice(a.length >> 1);
  const runs = 20;
  let t = performance.now();
  for (let r = 0; r < runs; r++) {
    const la = a.split('\n');
    const lb = b.split('\n');
    let h = 0;
    while (h < la.length && la[h] === lb[h]) h++;
  }
  const page = (performance.now() - t) / runs;
  t = performance.now();
  for (let r = 0; r < runs; r++) globalThis.tornavix.call('editorChange', { before: a, after: b });
  const engine = (performance.now() - t) / runs;
  t = performance.now();
  for (let r = 0; r < runs; r++) globalThis.tornavix.call('editorColours', { text: b, want: [] });
  const colours = (performance.now() - t) / runs;
  return { page, engine, colours };
});
// Scrolling: a screen at a time down a stretch of the program (the field's window moves every
// few hundred lines), then a jump to the end; each step timed to the next painted frame.
const scroll = await page.evaluate(async () => {
  const scr = document.getElementById('scr');
  const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  const steps = [];
  scr.scrollTop = 0;
  await frame();
  for (let k = 1; k <= 60; k++) {
    const t = performance.now();
    scr.scrollTop = k * scr.clientHeight;
    await frame();
    steps.push(performance.now() - t);
  }
  const t = performance.now();
  scr.scrollTop = scr.scrollHeight;
  await frame();
  const jump = performance.now() - t;
  steps.sort((a, b) => a - b);
  return { median: steps[steps.length >> 1], max: steps[steps.length - 1], jump };
});
// Pasting (Ctrl+V) 2,000 and 20,000 lower-case lines into the long program: key to the next frame.
await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: app.url });
const pastes = [];
for (const n of [2000, 20000]) {
  await page.evaluate(async (n) => {
    const ta = document.getElementById('ta');
    ta.focus();
    ta.setSelectionRange(ta.value.length >> 1, ta.value.length >> 1);
    await navigator.clipboard.writeText(Array.from({ length: n }, (_, i) => `g1 z-${i}. f.01`).join('\n'));
    document.addEventListener('keydown', () => { globalThis.__pasteAt = performance.now(); }, { once: true, capture: true });
  }, n);
  await page.keyboard.press('Control+V');
  pastes.push([n, await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(performance.now() - globalThis.__pasteAt), 0))))]);
}
const rows = await page.evaluate(() => document.querySelectorAll('#pre .L').length);
// The text field holds a window of the program; its own text is what the browser lays out.
const fieldLines = await page.evaluate(() => Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')
  .get.call(document.getElementById('ta')).split('\n').length);
await app.close();

const q = (f) => lat[Math.min(lat.length - 1, Math.floor(f * lat.length))].toFixed(1);
const mb = (v) => (v / 1048576).toFixed(1);
console.log(`load average ${loadBefore.toFixed(1)} before, ${loadavg()[0].toFixed(1)} after (${wrap ? 'wrapping on' : 'no wrapping'})`);
console.log(`program: ${program.lines} lines, ${program.chars} characters; first colouring ${program.loadMs.toFixed(0)} ms`);
console.log(`keystroke to paint over ${lat.length} keys: median ${q(0.5)} ms, p90 ${q(0.9)} ms, max ${lat[lat.length - 1].toFixed(1)} ms`);
console.log(`the page's input handlers per keystroke: median ${handler[handler.length >> 1].toFixed(1)} ms, `
  + `p90 ${handler[Math.floor(handler.length * 0.9)].toFixed(1)} ms`);
const cpuLine = (c) => `${c.all.toFixed(1)} ms in all, ${c.events.toFixed(1)} ms in the key's events, `
  + `${c.layout.toFixed(1)} ms layout, ${c.paint.toFixed(1)} ms paint (latency median ${c.latency.toFixed(1)} ms while traced)`;
console.log(`main-thread time per key, editor: ${cpuLine(cpu)}`);
console.log(`main-thread time per key, a plain text field with the same program: ${cpuLine(bare)}`);
console.log(`main-thread time per key with a 0.6 s pause after each: ${cpuLine(paused)}`);
console.log(`one workspace write after an edit: median ${write.toFixed(1)} ms`);
console.log(`JS heap ${mb(before.JSHeapUsedSize)} MB after loading, ${mb(after.JSHeapUsedSize)} MB after typing; DOM nodes ${after.Nodes}; lines in the text field ${fieldLines} of ${program.lines}; layer rows ${rows}`);
console.log(`scrolling a screen at a time: median ${scroll.median.toFixed(1)} ms, max ${scroll.max.toFixed(1)} ms to the next frame; a jump to the end ${scroll.jump.toFixed(1)} ms`);
console.log(`pasting lower-case lines with Ctrl+V, key to the next frame: ${pastes.map(([n, ms]) => `${n} lines ${ms.toFixed(0)} ms`).join(', ')}`);
console.log(`finding the changed lines: ${diff.page.toFixed(2)} ms in the page, ${diff.engine.toFixed(2)} ms through the engine; `
  + `motion classes and cycle targets of the whole text: ${diff.colours.toFixed(2)} ms`);
