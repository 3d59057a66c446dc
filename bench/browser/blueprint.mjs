// Browser timing of 📐 Blueprint → Part's number reader: the clean-up of a 5200 × 3700 page
// in WebAssembly, and three recognition passes on a 2000 × 1400 drawing with the longest
// main-thread task seen while they run. The machine's load average is printed too: on a
// shared machine the times scale with it.
//   node bench/browser/blueprint.mjs
import { loadavg } from 'node:os';
import { start } from '../../tests/browser/harness.mjs';

const loadBefore = loadavg()[0];
const app = await start();
const { page } = app;
await page.goto(app.url);
await page.evaluate(() => globalThis.tornavix.engineReady);

// A drawing: a frame, dimension lines and numbers, at the given size.
const drawingPng = (w, h) => page.evaluate(async ([w, h]) => {
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  const g = c.getContext('2d');
  g.fillStyle = '#fff';
  g.fillRect(0, 0, w, h);
  g.strokeStyle = '#000';
  g.lineWidth = Math.max(2, w / 800);
  g.strokeRect(w * .02, h * .02, w * .96, h * .96);
  g.fillStyle = '#000';
  g.font = `${Math.round(h / 30)}px sans-serif`;
  const texts = ['1.500', 'R.25', '.06X45', '2.250', '(3.000)', 'R.125', '.750', '4.000'];
  texts.forEach((t, i) => {
    const x = w * (.1 + .2 * (i % 4));
    const y = h * (.25 + .4 * Math.floor(i / 4));
    g.fillText(t, x, y);
    g.beginPath();
    g.moveTo(x - w * .03, y + h * .02);
    g.lineTo(x + w * .15, y + h * .02);
    g.stroke();
  });
  return c.toDataURL('image/png');
}, [w, h]);

// The clean-up alone, five times on the largest page the reader takes.
const clean = await page.evaluate(async (url) => {
  const img = new Image();
  await new Promise((r) => { img.onload = r; img.src = url; });
  const c = document.createElement('canvas');
  c.width = 5200;
  c.height = 3700;
  const g = c.getContext('2d');
  g.drawImage(img, 0, 0);
  const times = [];
  for (let k = 0; k < 5; k++) {
    const data = g.getImageData(0, 0, c.width, c.height);
    const t0 = performance.now();
    globalThis.tornavix.blueprint.cleanImage(data);
    times.push(performance.now() - t0);
  }
  return times;
}, await drawingPng(5200, 3700));
console.log(`clean-up 5200 × 3700: ${clean.map((t) => t.toFixed(0)).join(', ')} ms (goal < 300)`);

// Three passes on a 2000 × 1400 drawing, through the dialog, with the long tasks observed.
await page.evaluate(() => {
  globalThis.longest = 0;
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) if (globalThis.blueprintReading) globalThis.longest = Math.max(globalThis.longest, e.duration);
  }).observe({ type: 'longtask', buffered: false });
  globalThis.tornavix.blueprint.openBlueprint();
});
const png = Buffer.from((await drawingPng(2000, 1400)).split(',')[1], 'base64');
// The first start loads the reader; it is timed apart.
const t0 = Date.now();
await page.locator('#bpFile').setInputFiles({ name: 'drawing.png', mimeType: 'image/png', buffer: png });
await page.waitForFunction(() => {
  const reading = !!globalThis.tornavix.blueprint.current().drawing.reading;
  globalThis.blueprintReading = reading;
  return !reading && globalThis.tornavix.blueprint.current().drawing.words.img;
}, null, { timeout: 180000, polling: 50 });
const first = Date.now() - t0;
const t1 = Date.now();
await page.evaluate(() => { globalThis.longest = 0; });
await page.locator('#bpFile').setInputFiles({ name: 'drawing2.png', mimeType: 'image/png', buffer: png });
await page.waitForFunction(() => {
  const reading = !!globalThis.tornavix.blueprint.current().drawing.reading;
  globalThis.blueprintReading = reading;
  return !reading && globalThis.tornavix.blueprint.current().drawing.words.img;
}, null, { timeout: 180000, polling: 50 });
const again = Date.now() - t1;
const { longest, chips } = await page.evaluate(() => ({
  longest: globalThis.longest,
  chips: [...document.querySelectorAll('#bpDims .bpchip')].map((c) => c.textContent),
}));
console.log(`three passes on 2000 × 1400: ${(again / 1000).toFixed(1)} s (first, with the reader's start: ${(first / 1000).toFixed(1)} s; goal < 30 s)`);
console.log(`longest main-thread task while reading: ${longest.toFixed(0)} ms (goal < 100)`);
console.log(`read: ${chips.join(' ')}`);
console.log(`load average ${loadBefore.toFixed(1)} before, ${loadavg()[0].toFixed(1)} after`);
await app.close();
