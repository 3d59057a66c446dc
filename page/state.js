// Page-wide state: the records the whole user interface works on, every field declared here
// (add a field here before a module uses it). Records are plain JSON values as the engine
// reads and writes them.
export const state = {
  // The tab's program and records (kept with the workspace).
  text: '',          // the active program text
  markedUnit: 'inch',// the tab's marked unit, used when the program has no G20/G21
  settings: null,    // Settings record (machine, stock, workholding)
  tools: [],         // tool table: ToolEntry records
  closed: new Set(), // keys of outline blocks the user closed
  ignored: [],       // keys of problems the user ignored
  bookmarks: [],     // bookmarked line numbers
  blueprint: null,   // blueprint dimension table {rows, mode, show}
  designer: null,    // the tab's Part Designer drawing, or null
  mcu: undefined,    // the user's own M codes {number: text}; undefined until read at start

  // What the last analysis gave (set by the analysis cycle, read by the other steps).
  unit: 'inch',      // the program's unit of the last analysis: G20/G21, else the marked unit
  moves: null,       // the move list of the last analysis
  movePack: null,    // the same moves as the engine's flat arrays
  problems: [],      // Problem records of the last analysis
  ignoredProblems: [], // the problems the user's ignore keys hid, for the Ignored group
  critical: [],      // lines that hold a critical problem
  outline: [],       // OutlineBlock records of the last analysis
  closedRanges: [],  // [first, last] line of every closed block, for the interpreter
  lnpos: {},         // line → moves in the list when the interpreter first reached it
  usedTools: [],     // tool numbers the program calls
  insideTools: [],   // tool numbers the table marks as inside (ID) tools
  toolCount: 0,      // how many tools the program calls
  crashes: 0,        // how many crash risks the problems hold
  hasProblems: false,// the last analysis listed any problem
  freshFit: null,    // stock sized at the program's first cut, for the fresh-stock step to apply
  cycleTime: null,   // estimated cycle time in seconds, or null with no moves
  analysisRuns: 0,   // analysis cycles finished since the page loaded (tests wait on it)
  analysedText: null,// the text the last finished cycle read (tests wait on it)
  settingsNote: '',  // the last "Settings converted to …" of an analysis, for the open-file message

  // Editor.
  typingLine: null,  // the line being typed: its problems wait until the caret leaves it
  selLine: null,     // the marked line (caret, problem or jump), or null
  curLine: null,     // the line of the playback's current move, or null
  theme: undefined,  // the look: 'auto' (follows the system), 'light' or 'dark'; undefined until read
  textSize: null,    // font size in pixels; null until the editor starts (17)
  wrap: undefined,   // long lines wrap (1) or scroll (0); undefined until the preferences are read
  es: undefined,     // colour scheme of the code: 'cimco', 'cimco2' or 'own'; undefined until read
  autoSemi: undefined, // Enter ends the block with ';' (1/0); undefined until read
  dec: null,         // decimal places the format menu writes; null until the menu starts (4)
  watch: null,       // Auto redraw: analyse after a pause in typing (1/0); null until read (1)

  // Playback and view.
  // Playback position: next move i, fraction f of it run, running, backwards, crash paused at.
  pb: { i: 0, f: 0, play: false, rev: false, cs: -1 },
  speed: null,       // playback speed factor, or null until restored
  spdStep: null,     // its step in the engine's list of speeds
  viewOptions: null, // the "Drawing" options in effect; null until first read from storage
  measureOn: false,  // the measure tool is on: Escape belongs to it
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
  state.analysisRuns++;
  state.analysedText = state.text;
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
