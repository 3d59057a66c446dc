// The "Outline / blocks" tab: the program's O programs, tool sections and cycle profiles,
// each with a tick box that closes it (the interpreter then skips its lines).
import { esc } from '../ui/escape.js';
import { addAnalysisStep, runAnalysis, state } from '../state.js';

const ICONS = { O: '📁', T: '🔧', N: '⛓' };
const EMPTY = 'No O-programs, tool sections or G71–G73 profile blocks found.';
const FOOTER = 'Uncheck a block to close it (skipped and dimmed in the editor). Closing a sub-program skips its M98 calls; closing an N profile skips the G70–G73 cycles that use it.';
const TICK_HINT = 'Open / close – closed blocks are skipped';

let renderQueued = false;

/** The analysis put the outline (with T-word meanings and block times) on the state: draw it
 *  once every step of this run has run. */
function outlineStep() {
  if (renderQueued) return;
  renderQueued = true;
  queueMicrotask(() => {
    renderQueued = false;
    renderOutline();
  });
}

/** Draws the outline list from the last analysis. */
export function renderOutline() {
  const pane = document.getElementById('outline');
  const blocks = state.outline ?? [];
  if (!blocks.length) {
    pane.innerHTML = `<div class="olempty">${esc(EMPTY)}</div>`;
    return;
  }
  const rows = blocks.map((b, i) => {
    const open = !state.closed.has(b.key);
    const muted = b.kind === 'T' ? b.mean ?? '' : b.note ? `(${b.note})` : '';
    return `<div class="olrow${open ? '' : ' olclosed'}" data-i="${i}">`
      + `<input type="checkbox" class="oltick" title="${esc(TICK_HINT)}"${open ? ' checked' : ''}>`
      + `<span class="oltext"><span class="olicon">${ICONS[b.kind] ?? ''}</span> <span class="ollabel">${esc(b.label)}</span>`
      + (muted ? ` <span class="olmuted">${esc(muted)}</span>` : '') + '</span>'
      + (b.time ? `<span class="oltime" title="${esc(b.hint)}">⏱ ${esc(b.time)}</span>` : '')
      + `<span class="ollines">L${b.ln + 1}–${b.end + 1}</span></div>`;
  });
  pane.innerHTML = `<div class="ollist">${rows.join('')}</div><div class="olfoot">${esc(FOOTER)}</div>`;
}

/** Selects a whole line in the editor, scrolls it to about 60 px below the top and marks it. */
export function selectEditorLine(ln) {
  const ta = document.getElementById('ta');
  const lines = ta.value.split('\n');
  if (ln < 0 || ln >= lines.length) return;
  let start = 0;
  for (let i = 0; i < ln; i++) start += lines[i].length + 1;
  ta.focus({ preventScroll: true });
  ta.setSelectionRange(start, start + lines[ln].length);
  const lineHeight = parseFloat(getComputedStyle(ta).lineHeight) || 19;
  ta.scrollTop = Math.max(0, ln * lineHeight - 60);
  ta.classList.remove('lineflash');
  void ta.offsetWidth;  // restart the highlight when the same line is picked again
  ta.classList.add('lineflash');
}

// The problems panel's tabs: a click shows its pane and hides the others.
function initPanelTabs() {
  const tabs = document.getElementById('tabs');
  tabs?.addEventListener('click', (e) => {
    const tab = e.target.closest('.tab[data-tab]');
    if (!tab) return;
    for (const t of tabs.querySelectorAll('.tab[data-tab]')) {
      t.classList.toggle('on', t === tab);
      const pane = document.getElementById(t.dataset.tab);
      if (pane) pane.hidden = t !== tab;
    }
  });
}

export function initOutline() {
  addAnalysisStep('outline', outlineStep);
  initPanelTabs();
  const pane = document.getElementById('outline');
  pane.addEventListener('change', (e) => {
    const tick = e.target.closest('.oltick');
    if (!tick) return;
    const block = state.outline?.[Number(tick.closest('.olrow').dataset.i)];
    if (!block) return;
    if (tick.checked) state.closed.delete(block.key);
    else state.closed.add(block.key);
    runAnalysis();
  });
  pane.addEventListener('click', (e) => {
    const text = e.target.closest('.oltext');
    if (!text) return;
    const block = state.outline?.[Number(text.closest('.olrow').dataset.i)];
    if (block) selectEditorLine(block.ln);
  });
}
