// The Part Designer's drawing in the page: the engine's editing context (the drawing, its undo
// history and the tab it belongs to) kept in step with the program tabs and local storage,
// and the drawn part shown dashed on the simulator graph. Every edit goes through edit(), so
// it ends the same way: stored, copied into the tab, the graph redrawn.
import { designerContext } from '../engine.js';
import { runAnalysis, requestDraw, state } from '../state.js';
import { toast } from '../ui/toast.js';
import { addOverlay, dropDrawingCaches } from '../view/view.js';
import { readKey, saveWorkspaceSoon, writeKey } from '../workspace/store.js';
import { currentTab } from '../workspace/tabs.js';

const KEY = 'gcbp_pd';

let ctx = null;     // the engine's editing context, made when the first tab is shown
let last = null;    // its last answer: {state, snapshot, undo, note}
let drawn = null;   // what the overlay drew last: {paths, label}, for the tests
let version = 0;    // counts the context's answers: the overlay is made again after each
let shown = { key: '', answer: null };  // the overlay last made and what it was made for

const unit = () => (state.markedUnit === 'mm' ? 'mm' : 'inch');

function take(answer) {
  if (!answer.ok) {
    console.error('designer refused', answer.err);
    return false;
  }
  last = answer;
  version += 1;
  return true;
}

// The whole state into "gcbp_pd" (a refused write is ignored), the drawing into the tab.
function store() {
  writeKey(KEY, JSON.stringify(last.state));
  state.designer = last.snapshot ?? null;
  const t = currentTab();
  if (t) {
    if (last.snapshot) t.PD = structuredClone(last.snapshot);
    else delete t.PD;
  }
  saveWorkspaceSoon();
}

// Page start: the stored state; its drawing goes to a current tab that has none.
function start(tab) {
  ctx = designerContext();
  if (!ctx) return;
  if (take(ctx.call('start', { record: readKey(KEY), tab, pd: state.designer, unit: unit() }))) store();
}

// A tab was loaded: another tab's drawing comes in (its own or the blank one), undo starts over.
function tabShown(tab) {
  if (!ctx) {
    start(tab);
    return;
  }
  const answer = ctx.call('op', { op: 'tab', id: tab, pd: state.designer, unit: unit() });
  if (!take(answer) || !answer.done) return;
  writeKey(KEY, JSON.stringify(last.state));
  state.designer = last.snapshot ?? null;
  if (last.state.show) requestDraw();
}

/** Runs one edit of the drawing ({op, …} as the engine's designer edits take it): the toast
 *  tells its message; a made edit is stored, copied into the tab and drawn. Null before the
 *  first tab is shown. */
export function edit(op) {
  if (!ctx) return null;
  const answer = ctx.call('op', { ...op, unit: unit(), settings: state.settings });
  if (!take(answer)) {
    toast(answer.err);
    return answer;
  }
  if (answer.msg) toast(answer.msg);
  if (!answer.done) return answer;
  store();
  if (answer.settings) {
    // "To Stock & Machine": the stock fields of the machine settings, then a new analysis.
    const { a, id, b, ptype } = answer.settings;
    const s = { ...(state.settings ?? {}), a, id, b, ptype };
    delete s.freshStock;
    state.settings = s;
    document.dispatchEvent(new CustomEvent('tvx:settings', { detail: { source: 'designer', discardMaterial: true } }));
    runAnalysis();
    dropDrawingCaches();
  }
  requestDraw();
  return answer;
}

/** The palette's show button: the drawn part on the simulator graph, or hidden. */
export const toggleOverlay = () => edit({ op: 'show' });

/** The context's last answer (state, snapshot, undo position), for the designer window and tests. */
export const current = () => last;

/** What the overlay drew last ({paths, label}), for the tests. */
export const overlayDrawn = () => drawn;

function drawOverlay(c, { view, colours }) {
  drawn = null;
  if (!ctx || !last?.state?.show) return;
  // Playback redraws every frame with the same view: the outline is made again only when the
  // drawing, the view or the machine changed.
  const s = state.settings ?? {};
  const key = `${version}|${s.type}|${s.flip}|${JSON.stringify(view)}`;
  if (shown.key !== key) shown = { key, answer: ctx.call('overlay', { view, settings: state.settings, unit: unit() }) };
  const answer = shown.answer;
  if (!answer.ok) {
    console.error('designer overlay refused', answer.err);
    return;
  }
  drawn = { paths: answer.paths.length, label: answer.label };
  if (!answer.paths.length) return;
  const colour = colours?.byRole?.[8] ?? '#a78bfa';
  c.strokeStyle = colour;
  c.lineWidth = 1.6;
  c.setLineDash([6, 4]);
  for (const p of answer.paths) {
    c.beginPath();
    c.moveTo(p[0], p[1]);
    for (let k = 2; k < p.length; k += 2) c.lineTo(p[k], p[k + 1]);
    c.stroke();
  }
  c.setLineDash([]);
  if (answer.label) {
    c.font = 'bold 11px system-ui, "Segoe UI", sans-serif';
    c.fillStyle = colour;
    c.textAlign = 'left';
    c.textBaseline = 'bottom';
    c.fillText('Part Designer', answer.label[0] + 6, answer.label[1] - 4);
  }
}

export function initDesigner() {
  document.addEventListener('tvx:tab', (e) => tabShown(e.detail.id));
  // The last tab emptied: its drawing is gone, and its next load starts blank.
  document.addEventListener('tvx:tabEmptied', () => {
    if (ctx && take(ctx.call('op', { op: 'tab', id: null, unit: unit() }))) writeKey(KEY, JSON.stringify(last.state));
  });
  addOverlay('designer', drawOverlay);
}
