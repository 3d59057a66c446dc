// Browser timing of the analysis cycle through the WebAssembly build, on the programs of
// bench/programs.mjs: the engine call alone (analysis, answer record and the move list's flat
// arrays), and the page's whole cycle (the call, the Move records, outline, editor marks) up
// to the next painted frame.
//   node bench/browser/analysis.mjs [runs]
import { latheProgram, longProgram, benchSettings } from '../programs.mjs';
import { start } from '../../tests/browser/harness.mjs';

const runs = Number(process.argv[2] ?? 15);
const app = await start();
const { page } = app;
await page.goto(app.url);
await page.evaluate(() => globalThis.tornavix.engineReady);

const median = (list) => [...list].sort((a, b) => a - b)[list.length >> 1];

async function measure(name, text, times) {
  const r = await page.evaluate(async ({ text, settings, times }) => {
    const t = globalThis.tornavix;
    t.editor.setEditorText(text);
    t.state.settings = { ...t.state.settings, ...settings };
    t.runAnalysis();  // the first run completes the tool table; the timed runs find it complete
    const args = {
      text, settings: t.state.settings, tools: t.state.tools, unit: 'inch', closed: [], ignored: [], out: false,
    };
    const engine = [];
    const cycle = [];
    const frame = [];
    for (let i = 0; i < times; i++) {
      let t0 = performance.now();
      const { answer } = t.analyseFlat(args);
      engine.push(performance.now() - t0);
      if (!answer.ok) throw new Error(answer.err);
      t0 = performance.now();
      t.runAnalysis();
      cycle.push(performance.now() - t0);
      await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
      frame.push(performance.now() - t0);
    }
    return { engine, cycle, frame, moves: t.state.moves.length, problems: t.state.problems.length };
  }, { text, settings: benchSettings, times });
  const lines = text.split('\n').length;
  console.log(`${name}: ${lines} lines, ${r.moves} moves, ${r.problems} problems — median over ${times} runs: `
    + `engine ${median(r.engine).toFixed(1)} ms, page cycle ${median(r.cycle).toFixed(1)} ms, `
    + `to the next frame ${median(r.frame).toFixed(1)} ms`);
}

await measure('3,000-line lathe program', latheProgram(), runs);
await measure('150,000-move program', longProgram(), Math.max(3, Math.min(runs, 5)));
await app.close();
