// Browser timing of the backplot on a long program (default 150,000 moves) at 1,500 × 950:
// the time of a fit, and of every redraw while the playback runs and while the view pans.
// "draw" is the script time of one redraw (frame built by the engine, canvas calls); "frame"
// is the time from the start of the redraw to the next animation frame, which includes the
// browser's painting of the canvas.
//   node bench/browser/backplot.mjs [moves] [frames]
import { start } from '../../tests/browser/harness.mjs';

const moves = Number(process.argv[2] ?? 150000);
const frames = Number(process.argv[3] ?? 120);
const app = await start();
const { page } = app;
await page.setViewportSize({ width: 1500, height: 950 });
await page.goto(app.url);
await page.evaluate(() => globalThis.tornavix.engineReady);

console.error('loading the program…');
const loaded = await page.evaluate((moves) => {
  // Roughing passes on a 3 in bar: rapid in, cut along Z, feed out, rapid back: four moves a pass.
  const lines = ['%', 'O1000 (LONG ROUGHING)', 'G20 G99', 'T0101 (ROUGHER CNMG 432)', 'G96 S500 M3', 'G0 X3.1 Z.1'];
  const passes = Math.ceil(moves / 4);
  for (let k = 0; k < passes; k++) {
    const x = (2.95 - (k % 150) * 0.01).toFixed(3);
    const z = (-(0.5 + (k % 9) * 0.17)).toFixed(3);
    lines.push(`G0 X${x} Z.1`, `G1 Z${z} F.012`, `X${(Number(x) + 0.1).toFixed(3)}`, 'G0 Z.1');
  }
  lines.push('G0 X10. Z5.', 'M30', '%');
  const t = globalThis.tornavix;
  t.state.settings = { ...t.call('settingsRead', {}).settings, stock: 1, chuck: 1, a: 3, b: 3, jg: 1 };
  const started = performance.now();
  // The editor is not what is measured: the text goes straight to the analysis.
  t.state.text = lines.join('\n');
  t.runAnalysis();
  const analysed = performance.now() - started;
  t.state.pb = { i: 0, f: 0, play: false, rev: false, cs: -1 };
  return { lines: lines.length, moves: t.state.moves.length, analysisMs: analysed };
}, moves);

console.error('analysed', JSON.stringify(loaded));
const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { median: +q(0.5).toFixed(2), p95: +q(0.95).toFixed(2), max: +s[s.length - 1].toFixed(2) };
};

// Runs `step` on `frames` animation frames; returns the draw and frame times.
async function run(kind) {
  return page.evaluate(async ({ kind, frames }) => {
    const t = globalThis.tornavix;
    const bp = t.backplot;
    const draw = [];
    const frame = [];
    const count = t.state.moves.length;
    for (let k = 0; k < frames; k++) {
      if (kind === 'play') {
        // About 4× real time on a roughing program: a few moves per frame, with a partial move.
        const i = Math.min(count - 1, 2000 + k * 3);
        t.state.pb = { i, f: 0.4, play: true, rev: false, cs: -1 };
      } else {
        bp.view.px += 6;
        bp.view.py += k % 2 ? -3 : 3;
      }
      const t0 = performance.now();
      bp.drawNow();
      const t1 = performance.now();
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      draw.push(t1 - t0);
      frame.push(performance.now() - t0);
    }
    t.state.pb.play = false;
    return { draw, frame };
  }, { kind, frames });
}

const fit = await page.evaluate(() => {
  const bp = globalThis.tornavix.backplot;
  const times = [];
  for (let k = 0; k < 5; k++) {
    const t0 = performance.now();
    bp.fit();
    times.push(performance.now() - t0);
  }
  const t0 = performance.now();
  globalThis.tornavix.call('viewFit', { view: { w: 1000, h: 900 }, pb: { i: 0, f: 0 } });
  return { fitAndDraw: times, boundsAndFitOnly: performance.now() - t0 };
});
const first = await page.evaluate(() => globalThis.tornavix.backplot.lastFrameInfo());
// The first frame at the starting position (move 2,000) cuts every move before it once; playback then only
// cuts the few moves since the last frame. That first cut is reported on its own.
const warm = await page.evaluate(() => {
  const t = globalThis.tornavix;
  t.state.pb = { i: 2000, f: 0.4, play: false, rev: false, cs: -1 };
  const t0 = performance.now();
  t.backplot.drawNow();
  return performance.now() - t0;
});
const play = await run('play');
const pan = await run('pan');
const canvas = await page.evaluate(() => {
  const c = document.getElementById('cv');
  return { css: [c.clientWidth, c.clientHeight], backing: [c.width, c.height] };
});
console.log(JSON.stringify({
  program: loaded,
  canvas,
  pointsInFrame: first?.points,
  firstMaterialFrameMs: +warm.toFixed(1),
  fitMs: { fitAndDraw: stats(fit.fitAndDraw), boundsAndFitOnly: +fit.boundsAndFitOnly.toFixed(2) },
  playbackMs: { draw: stats(play.draw), frame: stats(play.frame) },
  panMs: { draw: stats(pan.draw), frame: stats(pan.frame) },
}, null, 1));
await app.close();
