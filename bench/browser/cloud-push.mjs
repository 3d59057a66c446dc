// Browser timing of the cloud copy's push on a 5 MB workspace value (5,000,000 UTF-16 units):
// the engine call alone (the text into the module, its hash, 84 chunk texts back out), and the
// page's whole push with a runtime stand-in whose writes cost nothing, changed and unchanged.
// The page runs outside the desktop app, as in the artifact runtime.
//   node bench/browser/cloud-push.mjs [runs]
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { root } from '../../tests/browser/harness.mjs';

const runs = Number(process.argv[2] ?? 9);
const html = readFileSync(join(root, 'build', 'page', 'index.html'));
const server = createServer((req, res) => res.writeHead(200, { 'Content-Type': 'text/html' }).end(html));
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
const page = await browser.newPage();
await page.addInitScript(() => {
  const docs = new Map();
  window.claude = {
    use: async (name) => (name === 'user' ? { id: async () => 'bench' } : {
      collection: () => ({ doc: (id) => ({ get: async () => null, set: async (d) => { docs.set(id, d); } }) }),
    }),
  };
});
await page.goto(`http://127.0.0.1:${server.address().port}/`);
await page.waitForFunction(() => globalThis.tornavix?.cloud?.state === 'on', null, { timeout: 30000 });

const r = await page.evaluate(async (times) => {
  const t = globalThis.tornavix;
  const line = 'G1 X1.2345 Z-2.5 F.005 (FINISH ⌀ 📂)\\n';
  let value = '{"v":4,"tabs":[{"name":"Shaft","text":"';
  value += line.repeat(Math.floor((5000000 - 3 - value.length) / line.length));
  value += 'x'.repeat(5000000 - 3 - value.length) + '"}]';
  const engine = [];
  let chunks = 0;
  for (let i = 0; i < times; i++) {
    const t0 = performance.now();
    const answer = t.engineText('cloudPush', { local: { 'didizuduri.settings.v1': value }, now: Date.now() });
    engine.push(performance.now() - t0);
    if (!answer.ok) throw new Error(answer.err);
    chunks = answer.writes.length - 1;
  }
  // The whole push needs the value in storage; a browser that refuses 5 MB is reported.
  t.keepStorage();
  let stored = true;
  try {
    localStorage.setItem('didizuduri.settings.v1', value);
  } catch {
    stored = false;
  }
  const changed = [];
  const unchanged = [];
  for (let i = 0; stored && i < times; i++) {
    localStorage.setItem('didizuduri.settings.v1', value.slice(0, -3) + String(i % 10) + '"]');
    let t0 = performance.now();
    await t.pushCloud();
    changed.push(performance.now() - t0);
    t0 = performance.now();
    await t.pushCloud();
    unchanged.push(performance.now() - t0);
  }
  return { engine, changed, unchanged, chunks, units: value.length, stored, state: t.cloud.state };
}, runs);
const median = (list) => [...list].sort((a, b) => a - b)[list.length >> 1].toFixed(1);
console.log(`cloudPush of ${r.units} units (${r.chunks} chunks), median over ${runs} runs: engine call ${median(r.engine)} ms`);
if (r.stored) {
  console.log(`page push, value changed: ${median(r.changed)} ms; unchanged: ${median(r.unchanged)} ms (state ${r.state})`);
} else {
  console.log('page push not measured: this browser refused to store 5,000,000 units in local storage');
}
await browser.close();
server.close();
