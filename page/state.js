// Page-wide state: the few records the whole user interface works on. Records are plain
// JSON values as the engine reads and writes them.
export const state = {
  text: '',          // the active program text
  markedUnit: 'inch',// the tab's marked unit, used when the program has no G20/G21
  unit: 'inch',      // the program's unit of the last analysis: G20/G21, else the marked unit
  settings: null,    // Settings record (machine, stock, workholding)
  tools: [],         // tool table: ToolEntry records
  moves: null,       // the move list of the last analysis
  problems: [],      // Problem records of the last analysis
  closed: new Set(), // keys of outline blocks the user closed
  ignored: [],       // keys of problems the user ignored
  bookmarks: [],     // bookmarked line numbers
  blueprint: null,   // blueprint dimension table {rows, mode, show}
  designer: null,    // the tab's Part Designer drawing, or null
  outline: [],       // OutlineBlock records of the last analysis
  closedRanges: [],  // [first, last] line of every closed block, for the interpreter
  lnpos: {},         // line → moves in the list when the interpreter first reached it
  settingsNote: '',  // the last "Settings converted to …" of an analysis, for the open-file message
  // Playback position: next move i, fraction f of it run, running, backwards, crash paused at.
  pb: { i: 0, f: 0, play: false, rev: false, cs: -1 },
};

const steps = [];

/** Adds a step to the analysis cycle; steps run in the order they were added. */
export function addAnalysisStep(name, fn) {
  steps.push({ name, fn });
}

/** Runs the analysis cycle: after every edit, setting change, tool change or tab switch.
 *  A failing step is contained: it is reported on the console and the others still run. */
export function runAnalysis() {
  for (const { name, fn } of steps) {
    try {
      fn(state);
    } catch (err) {
      console.error(`analysis step ${name} failed`, err);
    }
  }
}

const drawers = [];
let drawPending = false;

/** Adds a drawing routine; all of them run once per requested frame, in the order added. */
export function onDraw(fn) {
  drawers.push(fn);
}

/** Asks for a redraw on the next animation frame; many requests in one frame draw once. */
export function requestDraw() {
  if (drawPending) return;
  drawPending = true;
  requestAnimationFrame(() => {
    drawPending = false;
    for (const fn of drawers) {
      try {
        fn(state);
      } catch (err) {
        console.error('drawing failed', err);
      }
    }
  });
}
