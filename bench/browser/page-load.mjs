// Browser timing: from navigation to the engine answering, over several cold loads.
//   node bench/browser/page-load.mjs [runs]
import { start } from '../../tests/browser/harness.mjs';

const runs = Number(process.argv[2] ?? 5);
const app = await start();
const times = [];
for (let i = 0; i < runs; i++) {
  await app.page.goto(`${app.url}?run=${i}`);
  // performance.now() counts from the navigation's start.
  times.push(await app.page.evaluate(async () => {
    await globalThis.tornavix.engineReady;
    return performance.now();
  }));
}
await app.close();
times.sort((a, b) => a - b);
console.log(`navigation to engine ready: median ${times[times.length >> 1].toFixed(0)} ms, `
  + `min ${times[0].toFixed(0)} ms, max ${times[times.length - 1].toFixed(0)} ms over ${runs} loads`);
