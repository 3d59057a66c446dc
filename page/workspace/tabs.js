// Program tabs: one open program each, with its own text, Settings, tool list, unit and side
// data. The live values sit in the page-wide state; a tab's record holds them while another
// tab is shown. Stashing copies the live values into the current record, loading copies a
// record back into the live values.
import { call } from '../engine.js';
import { showCtxMenu } from '../ui/ctxmenu.js';
import { closeDlg, onDlgClose, openDlg } from '../ui/dialogs.js';
import { esc } from '../ui/escape.js';
import { toast } from '../ui/toast.js';
import {
  getHistory, markLine, recordHistory, resetHistory, setEditorText, setHistory,
} from '../editor/editor.js';
import { restorePosition } from '../playback/playback.js';
import { runAnalysis, state } from '../state.js';
import { example } from './examples.js';
import { prefs, readKey, saveWorkspaceSoon } from './store.js';

const $ = (id) => document.getElementById(id);
const clone = (v) => (v === undefined ? undefined : structuredClone(v));

export const tabs = [];   // tab records in strip order
let cur = 0;              // index of the current tab
let nextId = 1;
let waiting = 0;          // linked files waiting for read permission
let checkFiles = null;    // the file module's "check now" (the 🔄 item)
let saveProgram = null;   // the file module's save of the current program

// A tab that is not shown keeps the newest part of its undo history, for this page only.
const TAB_HISTORY = 80;

/** Index of the current tab. */
export const currentIndex = () => cur;
/** The current tab's record (its live values are in the state until the next stash). */
export const currentTab = () => tabs[cur];

/** Lets the file module plug in its save and its check of linked files. */
export function setFileHooks(hooks) {
  saveProgram = hooks.save;
  checkFiles = hooks.check;
}

/** Sets how many linked files wait for permission (the 🔄 item), then redraws. */
export function setWaitingFiles(n) {
  waiting = n;
  drawTabs();
}

const blankTab = () => ({
  id: nextId++, name: '', text: '', saved: '', BP: { rows: [], mode: 'cum', show: 1 }, CL: [], IGN: [], BM: [],
});

const unitName = () => (state.markedUnit === 'mm' ? 'mm' : 'in');
const unitOfTab = (t) => (t.UNIT === 'mm' ? 'mm' : 'inch');

function drawingPoints(pd) {
  if (!pd || typeof pd !== 'object') return 0;
  const n = (list) => (Array.isArray(list) ? list.length : 0);
  return { shown: n(pd.od) + n(pd.bo), any: n(pd.od) + n(pd.bo) + n(pd.geo) };
}

/** Dirty flags of every tab; the current tab's text is the editor's. */
export function dirtyFlags() {
  const editor = $('ta');
  const answer = call('tabsDirty', {
    tabs: tabs.map((t, i) => ({ text: i === cur ? editor.value : t.text, saved: t.saved ?? '' })),
  });
  return answer.ok ? answer.dirty.map(Boolean) : tabs.map(() => false);
}

/** True when the tab at index has changes not saved to a file. */
export const isDirtyTab = (i) => dirtyFlags()[i];

// ---- Stash and load ----

/** Copies the editor and the live settings into the current tab's record. */
export function stashTab() {
  const t = tabs[cur];
  if (!t) return;
  const name = $('pname').value.trim();
  t.name = name || (t.needName ? '' : 'Untitled');
  t.text = $('ta').value;
  t.S = clone(state.settings);
  t.TL = clone(state.tools);
  t.BP = clone(state.blueprint) ?? { rows: [], mode: 'cum', show: 1 };
  t.UNIT = unitName();
  t.CL = [...state.closed];
  t.IGN = [...(state.ignored ?? [])];
  t.BM = [...(state.bookmarks ?? [])];
  if (state.designer) t.PD = clone(state.designer);
  else delete t.PD;
  keepHistory(t);
  // The marked line and the playback position, for the running page only.
  t.mk = Number.isInteger(state.selLine) ? state.selLine : null;
  t.pi = Number.isInteger(state.pb?.i) ? state.pb.i : 0;
}

/** Puts the newest states of the editor's history into the tab (`HS`, position `hi`). The
 *  kept window always holds the current state, even after undoing far back. */
function keepHistory(t) {
  recordHistory();
  const { states, pos } = getHistory();
  const from = Math.max(0, Math.min(states.length - TAB_HISTORY, pos));
  t.HS = states.slice(from, from + TAB_HISTORY);
  t.hi = Math.max(0, pos - from);
}

/** Forgets a tab's history: the next load starts it afresh at the tab's text. */
export function dropHistory(t) {
  delete t.HS;
  delete t.hi;
}

/** Gives the editor the tab's own history, or a fresh one. */
function restoreHistory(t) {
  if (!Array.isArray(t.HS) || !t.HS.length) {
    resetHistory();
    return;
  }
  setHistory({ states: t.HS, pos: Number.isInteger(t.hi) ? t.hi : t.HS.length - 1 });
  // A text put into the tab from outside the editor (a file's new version) is one more step.
  recordHistory();
}

/** Loads the current tab into the editor, the live settings and the views, then analyses. */
export function loadTab() {
  const t = tabs[cur];
  const editor = $('ta');
  state.markedUnit = unitOfTab(t);
  if (t.S) state.settings = clone(t.S);
  let tools = [];
  if (Array.isArray(t.TL) && t.TL.length) {
    // Normalised on the way in: older tool types (Part-off) read as today's.
    const answer = call('toolsView', { tools: t.TL, unit: unitOfTab(t) });
    tools = answer.ok ? answer.tools : [];
  }
  state.tools = tools;
  state.blueprint = clone(t.BP) ?? { rows: [], mode: 'cum', show: 1 };
  state.closed = new Set(t.CL ?? []);
  state.ignored = [...(t.IGN ?? [])];
  state.bookmarks = [...(t.BM ?? [])];
  state.designer = clone(t.PD) ?? null;
  // Each tab keeps its own text and its own undo history, so an undo never brings another
  // tab's text into this one.
  setEditorText(t.text ?? '');
  restoreHistory(t);
  showName();
  document.dispatchEvent(new CustomEvent('tvx:settings', { detail: { source: 'tab' } }));
  document.dispatchEvent(new CustomEvent('tvx:tools', { detail: { reason: 'tab' } }));
  document.dispatchEvent(new CustomEvent('tvx:tab', { detail: { id: t.id } }));
  runAnalysis();
  restorePosition(t.pi);
  markLine(Number.isInteger(t.mk) && t.mk < editor.value.split('\n').length ? t.mk : null);
  drawTabs();
}

function showName(setValue = true) {
  const t = tabs[cur];
  const box = $('pname');
  if (setValue) box.value = t.name ?? '';
  const need = !!t.needName && !t.name;
  box.classList.toggle('need', need);
  box.placeholder = need ? 'Name this program…' : 'Program name';
  box.title = need ? 'This program has no name yet – type one here (it is used when you save)' : '';
}

/** Makes a list of stored tab records the tab list (new ids) with `index` current. */
export function restoreTabs(list, index) {
  tabs.length = 0;
  for (const t of list) tabs.push({ ...t, id: nextId++ });
  cur = Math.max(0, Math.min(index, tabs.length - 1));
  loadTab();
}

/** Starts with one tab of a name and a text (the text counts as unsaved). */
export function firstTab(name, text) {
  tabs.length = 0;
  tabs.push({ ...blankTab(), name, text, S: clone(state.settings), UNIT: unitName() });
  cur = 0;
  loadTab();
}

// ---- Operations ----

/** Switches to the tab at index. */
export function switchTab(i) {
  if (i === cur || !tabs[i]) return;
  stashTab();
  cur = i;
  loadTab();
  saveWorkspaceSoon();
}

function defaultMachine() {
  try {
    const value = JSON.parse(readKey('gcbp_defS') || 'null');
    return value && typeof value === 'object' && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

/** Opens a new tab with a name (or "Untitled n") and a text, and makes it current. */
export function newTab(name, text = '') {
  stashTab();
  const r = call('settingsNewTab', {
    settings: state.settings, def: defaultMachine(), unit: state.unit === 'mm' ? 'mm' : 'inch', empty: text ? 0 : 1,
  });
  const p = prefs();
  const unit = p.unit !== 'last' && !text ? (p.unit === 'mm' ? 'mm' : 'in') : (state.unit === 'mm' ? 'mm' : 'in');
  const t = {
    ...blankTab(), name: name || `Untitled ${tabs.length + 1}`, text, TL: [], UNIT: unit,
    S: r.ok ? r.settings : clone(state.settings),
  };
  tabs.push(t);
  cur = tabs.length - 1;
  loadTab();
  saveWorkspaceSoon();
  return t;
}

/** Duplicates the tab at index right after it, as an unsaved copy. */
export function duplicateTab(i) {
  stashTab();
  // The copy starts its own history; the original's states are not copied along.
  const { HS, hi, ...record } = tabs[i];
  const copy = clone(record);
  copy.id = nextId++;
  copy.name = `${tabs[i].name || 'Untitled'} (copy)`;
  copy.saved = '';
  delete copy.fk;
  delete copy.file;
  tabs.splice(i + 1, 0, copy);
  cur = i + 1;
  loadTab();
  saveWorkspaceSoon();
  toast('Duplicated – changes here don’t touch the original');
}

/** Removes the tab at index without asking; the only tab is emptied instead. */
export function dropTab(i) {
  if (tabs.length === 1) {
    const t = tabs[0];
    Object.assign(t, { name: 'Untitled', text: '', saved: '', CL: [], BP: { rows: [], mode: 'cum', show: 1 } });
    delete t.PD;
    delete t.fk;
    delete t.file;
    delete t.needName;
    dropHistory(t);
    state.designer = null;
    document.dispatchEvent(new CustomEvent('tvx:tabEmptied'));
    if (state.settings) state.settings = { ...state.settings, stp: '', rcd: 0 };
    t.S = clone(state.settings);
    t.TL = clone(state.tools);
    cur = 0;
    loadTab();
    saveWorkspaceSoon();
    return;
  }
  if (i !== cur) stashTab();
  const wasCurrent = i === cur;
  tabs.splice(i, 1);
  if (i < cur) cur -= 1;
  else if (wasCurrent) cur = Math.min(i, tabs.length - 1);
  loadTab();
  saveWorkspaceSoon();
}

let closeAnswer = null;

function askClose(t, dirty) {
  const pts = drawingPoints(t.PD);
  let html = `Close <b>“${esc(t.name || 'Untitled')}”</b>?<br>`;
  html += dirty ? '⚠ This program has changes that have not been saved to a file.'
    : 'It is saved – you can open the file again later.';
  if (pts && pts.any) {
    html += `<br>⚠ It has a ✏️ Part Designer drawing (${pts.shown} points) – closing the tab deletes it.`;
  }
  $('closeM').innerHTML = html;
  $('clSave').hidden = !dirty;
  openDlg('closedlg');
  $('clCancel').focus();
  return new Promise((resolve) => { closeAnswer = resolve; });
}

function answerClose(choice) {
  const done = closeAnswer;
  closeAnswer = null;
  closeDlg('closedlg');
  done?.(choice);
}

/** Closes the tab at index, asking first unless it is blank and has no drawing. */
export async function closeTab(i) {
  if (i === cur) stashTab();
  const t = tabs[i];
  if (!t) return;
  const pts = drawingPoints(t.PD);
  if (!(t.text ?? '').trim() && !(pts && pts.any)) {
    dropTab(i);
    return;
  }
  const dirty = isDirtyTab(i);
  const choice = await askClose(t, dirty);
  if (choice === 'close') {
    dropTab(tabs.indexOf(t));
  } else if (choice === 'save') {
    switchTab(tabs.indexOf(t));
    await saveProgram?.();
    const at = tabs.indexOf(t);
    if (at >= 0 && !isDirtyTab(at)) dropTab(at);
  }
}

/** Keeps the tab at index and the dirty ones; the others are closed. */
export function closeOtherTabs(i) {
  stashTab();
  const keepTab = tabs[i];
  const flags = dirtyFlags();
  const kept = tabs.filter((t, j) => j === i || flags[j]);
  const keptDirty = kept.length - 1;
  tabs.length = 0;
  tabs.push(...kept);
  cur = tabs.indexOf(keepTab);
  loadTab();
  saveWorkspaceSoon();
  toast(keptDirty ? `Closed the others – kept ${keptDirty} with changes that are not saved to a file` : 'Closed the other tabs');
}

function renameTab(i) {
  switchTab(i);
  setTimeout(() => {
    $('pname').focus();
    $('pname').select();
  }, 30);
}

// ---- Examples ----

/** Loads an example program: in a new tab when the editor holds a program, else here. */
export function loadExample(key) {
  const ex = example(key);
  const setup = call('exampleSetup', { key });
  if (!ex || !setup.ok) return;
  if (tabs.length && $('ta').value.trim()) newTab(ex.title, '');
  else $('pname').value = ex.title;
  stashTab();
  const t = tabs[cur];
  const merged = { ...state.settings, ...setup.S };
  // The example brings its own stock: a fresh tab's mark must not resize it at the first cut.
  if (['a', 'b', 'id'].some((k) => k in (setup.S ?? {}))) delete merged.freshStock;
  const s = call('settingsLoad', { settings: merged, unit: 'inch', version: 4 });
  t.S = s.ok ? s.settings : clone(state.settings);
  // The example brings its own stock; a new tab's fresh-stock mark would resize it.
  delete t.S.freshStock;
  t.TL = setup.tools;
  t.UNIT = 'in';
  t.text = ex.text;
  t.saved = ex.text;
  t.CL = [];
  t.name = ex.title;
  delete t.fk;
  delete t.file;
  dropHistory(t);
  loadTab();
  $('ta').scrollTop = 0;
  saveWorkspaceSoon();
}

// ---- The strip ----

/** Rebuilds the tab strip. */
export function drawTabs() {
  const strip = $('ptabs');
  if (!strip) return;
  const flags = dirtyFlags();
  strip.innerHTML = '';
  tabs.forEach((t, i) => {
    const el = document.createElement('div');
    el.className = i === cur ? 'ptab on' : 'ptab';
    el.dataset.i = String(i);
    const shown = t.needName && !t.name ? 'Needs a name' : (t.name || 'Untitled');
    let tip = t.name || 'Untitled';
    if (t.file?.name) tip += ` · file: ${t.file.name}`;
    if (i === cur) tip += ' – double-click to rename';
    el.title = `${tip} – right-click for more`;
    const label = document.createElement('span');
    label.className = 'ptname';
    label.textContent = `📄 ${shown}`;
    el.appendChild(label);
    if (flags[i]) {
      const dot = document.createElement('span');
      dot.className = 'ptdot';
      dot.textContent = '●';
      dot.title = 'Not saved yet';
      el.appendChild(dot);
    }
    const x = document.createElement('span');
    x.className = 'ptx';
    x.textContent = '✕';
    x.title = 'Close this program';
    el.appendChild(x);
    strip.appendChild(el);
  });
  const add = document.createElement('button');
  add.id = 'tabAdd';
  add.textContent = '＋';
  add.title = 'New program (opens a new tab)';
  strip.appendChild(add);
  if (waiting > 0) {
    const chk = document.createElement('button');
    chk.id = 'fileChk';
    chk.textContent = `🔄 Check ${waiting} file${waiting > 1 ? 's' : ''} for changes`;
    chk.title = 'Windows asks once for each file before Tornavix can look at it again';
    strip.appendChild(chk);
  }
}

const DOT_PAUSE_MS = 250;
let dotTimer = 0;
let dotChecked = { tab: null, text: null, saved: null, dirty: false };  // what the shown dot was last checked for

/** Brings the current tab's dot in step with the editor's text; nothing to do when the text
 *  and the saved copy are the ones last checked. */
export function checkDot() {
  clearTimeout(dotTimer);
  const t = tabs[cur];
  if (!t) return;
  const text = $('ta').value;
  const saved = t.saved ?? '';
  const shown = !!$('ptabs').querySelector('.ptab.on .ptdot');
  const same = dotChecked.tab === t && dotChecked.text === text && dotChecked.saved === saved;
  if (same && shown === dotChecked.dirty) return;
  const answer = call('tabsDirty', { tabs: [{ text, saved }] });
  const dirty = answer.ok && !!answer.dirty[0];
  dotChecked = { tab: t, text, saved, dirty };
  if (dirty !== shown) drawTabs();
}

function tabMenu(i, e) {
  showCtxMenu([
    { label: '✏️ Rename', run: () => renameTab(i) },
    { label: '⧉ Duplicate', run: () => duplicateTab(i) },
    { label: '💾 Save as…', run: () => { switchTab(i); setTimeout(() => saveProgram?.(), 30); } },
    { sep: true },
    { label: '✕ Close', run: () => closeTab(i) },
    { label: 'Close the other tabs', disabled: tabs.length < 2, run: () => closeOtherTabs(i) },
  ], e.clientX, e.clientY, {
    // The error log records it (and the host's log in the app).
    failed: (err) => document.dispatchEvent(new CustomEvent('tvx:error', { detail: { message: `menu: ${err?.message ?? err}` } })),
  });
}

export function initTabs() {
  const strip = $('ptabs');
  strip.addEventListener('click', (e) => {
    if (e.target.closest('#tabAdd')) {
      newTab('', '');
      $('ta').focus();
      return;
    }
    if (e.target.closest('#fileChk')) {
      checkFiles?.(true);
      return;
    }
    const el = e.target.closest('.ptab');
    if (!el) return;
    const i = Number(el.dataset.i);
    if (e.target.closest('.ptx')) closeTab(i);
    else switchTab(i);
  });
  strip.addEventListener('dblclick', (e) => {
    const el = e.target.closest('.ptab');
    if (!el || Number(el.dataset.i) !== cur || e.target.closest('.ptx')) return;
    $('pname').focus();
    $('pname').select();
  });
  strip.addEventListener('contextmenu', (e) => {
    const el = e.target.closest('.ptab');
    if (!el || e.shiftKey) return;
    e.preventDefault();
    tabMenu(Number(el.dataset.i), e);
  });
  const box = $('pname');
  box.addEventListener('input', () => {
    const t = tabs[cur];
    if (!t) return;
    t.name = box.value.trim();
    if (t.name) delete t.needName;
    showName(false);
    drawTabs();
  });
  box.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      $('ta').focus();
    }
  });
  // The dot follows the text after a short pause in typing: comparing a long program with its
  // saved copy is too slow for every key. Only the current tab can change.
  $('ta').addEventListener('input', () => {
    clearTimeout(dotTimer);
    dotTimer = setTimeout(checkDot, DOT_PAUSE_MS);
  });
  $('clSave').addEventListener('click', () => answerClose('save'));
  $('clCancel').addEventListener('click', () => answerClose('cancel'));
  $('clOk').addEventListener('click', () => answerClose('close'));
  onDlgClose($('closedlg'), () => {
    const done = closeAnswer;
    closeAnswer = null;
    done?.('cancel');
  });
}
