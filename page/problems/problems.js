// The problems panel `errs`: the active problems in their severity groups with tips and
// one-click fixes, the ignored section, the tab badges, the fix preview `fxdlg`, the
// panel's split bar `hsplit`, and the crash pill's click. The engine builds the rows, the
// tips and the edits; this module only draws them and wires the clicks.
import { moveCount } from '../analysis/moves.js';
import { call } from '../engine.js';
import { ask } from '../ui/ask.js';
import { showCtxMenu } from '../ui/ctxmenu.js';
import { closeDlg, onDlgClose, openDlg } from '../ui/dialogs.js';
import { esc } from '../ui/escape.js';
import { toast } from '../ui/toast.js';
import * as editor from '../editor/editor.js';
import { openCodeLibrary } from '../codes/codes.js';
import { openStockDialog } from '../machine/machine.js';
import { selectEditorLine } from '../text/outline.js';
import { openToolManager } from '../tools/tools.js';
import { readKey, saveWorkspaceSoon, writeKey } from '../workspace/store.js';
import { addAnalysisStep, requestDraw, runAnalysis, state } from '../state.js';

const $ = (id) => document.getElementById(id);

const HEIGHT_KEY = 'gcbp_errh';
const FIRST_HEIGHT = 120;
const IGNORE_TIP = 'Move this to the Ignored list (you can bring it back any time)';
const UNIGNORE_TIP = 'Make this an active warning again';
const TAG_TIP = 'The tool cutting at this line';
const BADGE_TIPS = { c: 'Critical – crash risks', w: 'Warnings', n: 'Suggestions & notes' };
const BADGE_ICONS = { c: '✖', w: '⚠', n: '💡' };

let view = null;            // the last panel record from the engine
let paneTop = 0;            // the list's scroll offset, from its scroll events
let shownFor = null;        // the problem list the panel was last drawn for
let ignoredOpen = false;    // the Ignored section's open state lasts for the window
let pending = null;         // the fix waiting in the preview: { text, label, line }

// Windows a fix can open. Areas that are built later register theirs with setFixWindow.
const windows = {
  stock: () => openStockDialog(),
  tools: () => openToolManager(),
  codes: () => openCodeLibrary(),
  fitStock: () => {
    openStockDialog();
    $('stkFit')?.click();
  },
  stockOff: () => turnStockOff(),
};
const WINDOW_NAMES = { macros: '📂 Macros', radius: '◜ Radius / Chamfer' };

/** Lets a later area open its window from a fix ("macros" gets the search text). */
export function setFixWindow(name, open) {
  windows[name] = open;
}

// ---- The list --------------------------------------------------------------------------

function active() {
  return Array.isArray(state.problems) ? state.problems : [];
}

function ignoredList() {
  return Array.isArray(state.ignoredProblems) ? state.ignoredProblems : [];
}

function actionButton(action, kind, i) {
  if (!action) return '';
  const cls = kind === 'secondary' ? 'pfix pfix2' : 'pfix';
  return `<button type="button" class="${cls}" data-fix="${kind}" data-i="${i}">${esc(action.label)}</button>`;
}

function rowHtml(row) {
  const tag = row.tag ? ` <span class="ptag" title="${esc(TAG_TIP)}">${esc(row.tag)}</span>` : '';
  const ignore = row.ignorable
    ? `<button type="button" class="pign" data-ign="${row.i}" title="${esc(IGNORE_TIP)}">🙈 Ignore</button>` : '';
  let html = `<div class="prow p${esc(row.cat)}" data-i="${row.i}">`
    + `<div class="pline"><span class="picon">${row.icon}</span>`
    + `<span class="ptext"><b>${esc(row.line)}</b>${tag}: ${esc(row.msg)}</span>${ignore}</div>`;
  if (row.tip != null) {
    html += `<div class="ptip"><span class="ptipt">💡 ${esc(row.tip)}</span>`
      + actionButton(row.primary, 'primary', row.i) + actionButton(row.secondary, 'secondary', row.i) + '</div>';
  }
  return `${html}</div>`;
}

function panelHtml(v) {
  if (v.none) return `<div class="pnone">${esc(v.none)}</div>`;
  let html = '';
  for (const g of v.groups) {
    html += `<div class="phead p${g.cat}"><b>${esc(g.title)}</b> <span class="pcount">${g.count}</span>`
      + ` <span class="psub">${esc(g.sub)}</span></div>`;
    for (const row of g.rows) html += rowHtml({ ...row, cat: g.cat });
  }
  if (v.more) html += `<div class="pmore">${esc(v.more)}</div>`;
  return html;
}

function ignoredHtml(v) {
  if (!v.ignored.length) return '';
  const verb = ignoredOpen ? 'hide' : 'show';
  let html = `<div class="pignhead" role="button" tabindex="0">${ignoredOpen ? '▾' : '▸'} ${esc(v.ignoredHead)}`
    + ` <span class="pcount">${v.ignored.length}</span>`
    + ` <span class="psub">Not counted as active problems – click to ${verb}</span></div>`;
  if (ignoredOpen) {
    for (const r of v.ignored) {
      html += `<div class="pignrow" data-g="${r.i}"><span class="ptext">${esc(r.text)}</span>`
        + `<button type="button" class="punign" data-unign="${r.i}" title="${esc(UNIGNORE_TIP)}">↩ Un-ignore</button></div>`;
    }
  }
  return html;
}

function drawBadges(counts) {
  const tab = document.querySelector('#tabs .tab[data-tab="errs"]');
  if (!tab) return;
  let html = 'Problems';
  for (const c of ['c', 'w', 'n']) {
    if (counts[c] > 0) html += ` <span class="pbadge b${c}" title="${esc(BADGE_TIPS[c])}">${BADGE_ICONS[c]} ${counts[c]}</span>`;
  }
  tab.innerHTML = html;
}

/** Draws the problems panel, the tab badges and the crash pill from the last analysis. */
export function renderProblems(st = state) {
  const list = Array.isArray(st.problems) ? st.problems : [];
  shownFor = st.problems;
  const args = {
    active: list, ignored: ignoredList(), text: st.text ?? '', settings: st.settings ?? null,
    tools: Array.isArray(st.tools) ? st.tools : [], unit: st.unit === 'mm' ? 'mm' : 'inch',
    moves: moveCount(st.moves),
  };
  const answer = call('problemsView', args);
  if (!answer.ok) {
    console.error('problem list failed', answer.err);
    return;
  }
  view = answer;
  const pane = $('errs');
  pane.innerHTML = panelHtml(answer) + ignoredHtml(answer);
  // The list keeps its scroll. Known from the scroll events: reading or setting it would make
  // the browser lay the page out in the middle of the analysis (tens of ms with a long list).
  if (paneTop) pane.scrollTop = paneTop;
  drawBadges(answer.counts);
  const pill = $('crash');
  if (pill) {
    pill.textContent = answer.pill;
    pill.title = answer.crash ? 'Show the first crash risk' : '';
  }
  document.body.classList.toggle('hasproblems', list.length > 0);
}

// ---- Showing a problem --------------------------------------------------------------------

/** Shows a problem: its line in the editor, the playback position, the graph. */
export function showProblem(p) {
  if (!p) return;
  const ln = Number.isInteger(p.ln) ? p.ln : 0;
  editor.goToLine(ln);
  selectEditorLine(ln);
  editor.markLine(ln);
  if (p.pt) document.dispatchEvent(new CustomEvent('tvx:showpoint', { detail: { pt: p.pt, margin: 60 } }));
  requestDraw();
}

// ---- Ignoring -----------------------------------------------------------------------------

function rerunKeepingScroll() {
  const pane = $('errs');
  const top = pane.scrollTop;
  runAnalysis();
  if (shownFor !== state.problems) renderProblems();
  pane.scrollTop = top;
  saveWorkspaceSoon();
}

function ignoreKeys(keys) {
  const set = new Set(state.ignored ?? []);
  for (const k of keys) if (k) set.add(k);
  state.ignored = [...set];
}

function ignoreOne(i) {
  const p = active()[i];
  if (!p?.w) return;
  ignoreKeys([p.key]);
  toast('🙈 Moved to the Ignored list – open “Ignored” at the bottom to bring it back');
  rerunKeepingScroll();
}

function ignoreAllLike(i) {
  const r = call('problemsLike', { active: active(), index: i });
  if (!r.ok || !r.keys.length) return;
  ignoreKeys(r.keys);
  toast(`🙈 Moved ${r.keys.length} to the Ignored list – open “Ignored” at the bottom to bring them back`);
  rerunKeepingScroll();
}

function unignore(i) {
  const p = ignoredList()[i];
  if (!p) return;
  state.ignored = (state.ignored ?? []).filter((k) => k !== p.key);
  toast('↩ Back in the active problems');
  rerunKeepingScroll();
}

function toggleIgnored() {
  ignoredOpen = !ignoredOpen;
  rerunKeepingScroll();
}

// ---- Fixes: preview and apply ------------------------------------------------------------

function fixArgs(p, button) {
  return {
    text: state.text ?? '', problem: p, button, settings: state.settings ?? null,
    tools: Array.isArray(state.tools) ? state.tools : [], unit: state.unit === 'mm' ? 'mm' : 'inch',
  };
}

function openWindow(action, p) {
  if (action.open === 'radius') showProblem(p);
  const open = windows[action.open];
  if (open) {
    open(action.arg);
    return;
  }
  toast(`${WINDOW_NAMES[action.open] ?? action.label} is not part of this build yet`);
}

function previewSide(lines, cls) {
  return lines.map((l) => `<div class="fxl${l.changed ? ` ${cls}` : ''}"><span class="fxn">${l.n}</span>`
    + `<span class="fxt">${esc(l.text) || ' '}</span></div>`).join('');
}

/** Runs a fix button: window actions open at once, edits are previewed first. */
export function runFixButton(i, button) {
  const p = active()[i];
  if (!p) return;
  const r = call('problemFix', fixArgs(p, button));
  if (!r.ok) {
    toast(r.err);
    return;
  }
  if (r.action?.open) {
    openWindow(r.action, p);
    return;
  }
  if (!r.changed) {
    toast(r.msg || 'Nothing would change');
    return;
  }
  pending = { text: r.text, label: r.action?.label ?? '', line: r.line };
  $('fxT').textContent = r.title;
  $('fxBefore').innerHTML = previewSide(r.preview.before, 'fxdel');
  $('fxAfter').innerHTML = previewSide(r.preview.after, 'fxadd');
  $('fxSum').textContent = r.preview.summary;
  openDlg($('fxdlg'));
  $('fxApply').focus();
}

function applyPending() {
  const fix = pending;
  pending = null;
  closeDlg($('fxdlg'));
  if (!fix) return;
  editor.replaceText(fix.text);
  if (fix.line >= 0) {
    editor.goToLine(fix.line);
    selectEditorLine(fix.line);
  }
  toast(`✓ ${fix.label || 'Fix'} applied – ↶ Undo to put it back`);
}

async function turnStockOff() {
  const yes = await ask('Turn off the part stock?',
    'The bar will not be drawn and Tornavix will no longer check for rapids or cuts through the material. '
    + 'You can turn it back on in View options or Stock & Machine (or press ↶ Undo).', { ok: 'Turn off' });
  if (!yes) return;
  state.settings = { ...(state.settings ?? {}), stock: 0 };
  document.dispatchEvent(new CustomEvent('tvx:settings', { detail: { source: 'fix', discardMaterial: true } }));
  runAnalysis();
  toast('Part stock off – only the tool path is drawn · ↶ Undo to turn it back on');
}

// ---- The row menu ------------------------------------------------------------------------

async function copyProblem(p) {
  try {
    await navigator.clipboard.writeText(`Line ${p.ln + 1}: ${p.msg}`);
    toast('Copied');
  } catch {
    toast('Copy is blocked here – select the text and press Ctrl+C');
  }
}

function rowMenu(e, i) {
  const p = active()[i];
  if (!p) return;
  const like = p.w ? call('problemsLike', { active: active(), index: i }) : null;
  const n = like?.ok ? like.keys.length : 0;
  showCtxMenu([
    { label: '⧉ Copy problem text', run: () => copyProblem(p) },
    { label: '▶ Show on simulator', run: () => showProblem(p) },
    { label: `🙈 Ignore all like this${n > 1 ? ` (${n})` : ''}`, disabled: !p.w, run: () => ignoreAllLike(i), sep: true },
  ], e.clientX, e.clientY, {
    // The error log records it (and the host's log in the app).
    failed: (err) => document.dispatchEvent(new CustomEvent('tvx:error', { detail: { message: `menu: ${err?.message ?? err}` } })),
  });
}

// ---- The panel: split bar, hiding, tabs ----------------------------------------------------

function storedHeight() {
  const stored = readKey(HEIGHT_KEY);  // blocked storage: the first height
  const v = stored == null || stored === '' ? NaN : Number(stored);
  return Number.isFinite(v) && v >= 0 ? v : FIRST_HEIGHT;
}

function maxHeight() {
  return Math.max(60, ($('left')?.clientHeight ?? 400) - 200);
}

let lastShown = FIRST_HEIGHT;   // the height to come back to after hiding

function setHeight(h, keep = true) {
  const panel = $('errpanel');
  const height = Math.round(Math.max(0, Math.min(h, maxHeight())));
  // Hidden, the panel keeps only its tab strip, so a click on a tab can bring it back.
  panel.style.height = height === 0 ? 'auto' : `${height}px`;
  panel.classList.toggle('phidden', height === 0);
  if (height > 20) lastShown = height;
  if (keep) writeKey(HEIGHT_KEY, String(height));  // blocked storage: it lasts for the window
}

function panelHidden() {
  return $('errpanel').classList.contains('phidden');
}

function showPanel() {
  setHeight(lastShown > 20 ? lastShown : 160);
}

function initSplit() {
  const bar = $('hsplit');
  setHeight(storedHeight(), false);
  bar.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const startY = e.clientY;
    const startH = $('errpanel').offsetHeight;
    bar.setPointerCapture?.(e.pointerId);
    const move = (ev) => setHeight(startH - (ev.clientY - startY));
    const up = () => {
      bar.removeEventListener('pointermove', move);
      bar.removeEventListener('pointerup', up);
      bar.removeEventListener('pointercancel', up);
    };
    bar.addEventListener('pointermove', move);
    bar.addEventListener('pointerup', up);
    bar.addEventListener('pointercancel', up);
  });
  bar.addEventListener('dblclick', () => {
    if (panelHidden()) {
      showPanel();
      toast('Problems panel shown');
    } else {
      setHeight(0);
      toast('Problems panel hidden – click Problems (or double-click the bar) to bring it back');
    }
  });
  const tabs = $('tabs');
  // Capture: a click on a tab of the hidden panel brings it back before the tab switches.
  tabs.addEventListener('click', (e) => {
    if (e.target.closest('.tab[data-tab]') && panelHidden()) showPanel();
  }, true);
  tabs.addEventListener('dblclick', (e) => {
    if (!e.target.closest('.tab[data-tab]')) return;
    setHeight(0);
    toast('Panel hidden – click Problems or Outline to show it again');
  });
}

/** Selects the Problems tab (and the problems view on a narrow window). */
export function selectProblemsTab() {
  const tab = document.querySelector('#tabs .tab[data-tab="errs"]');
  tab?.click();
  if (innerWidth <= 760) document.dispatchEvent(new CustomEvent('tvx:smallview', { detail: { view: 'problems' } }));
}

/** The crash pill's click: the Problems tab, playback paused, the first crash risk shown. */
export function showFirstCrash() {
  selectProblemsTab();
  if (shownFor !== state.problems) renderProblems();
  const p = view && view.firstCrash >= 0 ? active()[view.firstCrash] : null;
  if (!p) return;
  document.dispatchEvent(new CustomEvent('tvx:pause'));
  if (state.pb) state.pb.play = false;
  showProblem(p);
}

// ---- Wiring ------------------------------------------------------------------------------

function onPanelClick(e) {
  const t = e.target;
  const ign = t.closest('[data-ign]');
  if (ign) return ignoreOne(Number(ign.dataset.ign));
  const un = t.closest('[data-unign]');
  if (un) return unignore(Number(un.dataset.unign));
  if (t.closest('.pignhead')) return toggleIgnored();
  const fix = t.closest('[data-fix]');
  if (fix) return runFixButton(Number(fix.dataset.i), fix.dataset.fix);
  const row = t.closest('.prow');
  if (row) showProblem(active()[Number(row.dataset.i)]);
  return undefined;
}

function problemsStep(st) {
  // The analysis may already have drawn the list for this run.
  if (shownFor !== st.problems || !view) renderProblems(st);
}

export function initProblems() {
  const pane = $('errs');
  pane.addEventListener('scroll', () => { paneTop = pane.scrollTop; });
  pane.addEventListener('click', onPanelClick);
  pane.addEventListener('keydown', (e) => {
    if ((e.key === 'Enter' || e.key === ' ') && e.target.closest('.pignhead')) {
      e.preventDefault();
      toggleIgnored();
    }
  });
  // Capture, so a row's own menu wins over the panel's plain copy menu.
  pane.addEventListener('contextmenu', (e) => {
    const row = e.target.closest('.prow');
    if (!row || e.shiftKey) return;
    e.preventDefault();
    rowMenu(e, Number(row.dataset.i));
  }, true);
  $('crash')?.addEventListener('click', showFirstCrash);
  $('fxApply').addEventListener('click', applyPending);
  $('fxCancel').addEventListener('click', () => closeDlg($('fxdlg')));
  onDlgClose($('fxdlg'), () => { pending = null; });
  initSplit();
  addAnalysisStep('problems', problemsStep);
}
