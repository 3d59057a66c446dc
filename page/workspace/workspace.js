// The workspace at start and on every write: reading the stored record back into the tabs
// and the live state, the members gathered for a write, the welcome-back note, and the
// right-click menu of text fields.
import { call } from '../engine.js';
import { applyTheme } from '../desktop/look.js';
import { applyStored } from '../editor/editor.js';
import { initCtxMenu, showCtxMenu } from '../ui/ctxmenu.js';
import { toast } from '../ui/toast.js';
import { runAnalysis, state } from '../state.js';
import { EXAMPLES } from './examples.js';
import { initFiles, watchAtStart } from './files.js';
import { firstInSession, initStore, readWorkspace, saveWorkspaceSoon, setWorkspaceBuilder } from './store.js';
import {
  checkDot, currentIndex, dirtyFlags, firstTab, initTabs, loadExample, restoreTabs, stashTab, tabs,
} from './tabs.js';

const $ = (id) => document.getElementById(id);

// Members this build reads back but no area of the page uses yet: kept as they were, so a
// write never drops what the user had.
let kept = {};
const KEPT = ['spd', 'spdX', 'O', 'THEME', 'watch', 'lw', 'SFP', 'TPV'];

function gather() {
  // Edits that come without an input event (undo, transforms) show on the dot by now too.
  checkDot();
  stashTab();
  const live = { ...kept };
  live.S = state.settings;
  live.TL = state.tools;
  live.UNIT = state.markedUnit === 'mm' ? 'mm' : 'in';
  live.CL = [...state.closed];
  if (state.watch != null) live.watch = state.watch ? 1 : 0;
  live.BP = state.blueprint ?? { rows: [], mode: 'cum', show: 1 };
  const mcu = state.mcu ?? kept.MCU;
  if (mcu) live.MCU = mcu;
  // The sizes typed into the program templates, per workbook.
  const tpv = state.tpv ?? kept.TPV;
  if (tpv) live.TPV = tpv;
  if (state.theme) live.THEME = state.theme;
  if (state.viewOptions) live.O = { ...(kept.O ?? {}), ...state.viewOptions };
  // The editor's own members: its code colours, text size, ";" on Enter, and the decimal
  // places of the format menu.
  if (state.es) live.O = { ...(live.O ?? kept.O ?? {}), es: state.es };
  if (state.textSize != null) live.FS = state.textSize;
  if (state.autoSemi != null) live.autoSemi2 = state.autoSemi ? 1 : 0;
  if (state.dec != null) live.dec = state.dec;
  // Undo histories live only as long as the page: they are not part of the stored record
  // (and copying them for it would cost a long program's text many times over).
  live.tabs = tabs.map(({ HS, hi, mk, pi, ...stored }) => stored);
  live.TI = currentIndex();
  // The playback speed: its slider step and factor.
  if (state.speed > 0) {
    live.spdX = state.speed;
    live.spd = state.spdStep;
  }
  live.text = $('ta').value;
  return live;
}


/** Reads the stored workspace and opens its tabs; tells the user what could not be read. */
export function startWorkspace() {
  const answer = readWorkspace();
  const r = answer.record ?? {};
  kept = {};
  for (const key of KEPT) if (r[key] !== undefined) kept[key] = r[key];
  if (r.MCU) kept.MCU = r.MCU;
  if (r.S) state.settings = r.S;
  if (Array.isArray(r.TL) && r.TL.length) {
    const tools = call('toolsView', { tools: r.TL, unit: r.UNIT === 'mm' ? 'mm' : 'inch' });
    if (tools.ok) state.tools = tools.tools;
  }
  state.markedUnit = r.UNIT === 'mm' ? 'mm' : 'inch';
  state.closed = new Set(r.CL ?? []);
  if (r.watch != null) state.watch = r.watch ? 1 : 0;
  if (r.dec != null) state.dec = r.dec;
  applyStored({ FS: r.FS, es: r.O?.es, autoSemi2: r.autoSemi2 });
  state.blueprint = r.BP;
  state.speed = r.speed;
  state.theme = ['light', 'dark'].includes(r.THEME) ? r.THEME : 'auto';
  applyTheme(state.theme);
  if (r.lw) $('left').style.width = r.lw;
  setWorkspaceBuilder(gather);
  if (answer.start === 'tabs') {
    restoreTabs(r.tabs, r.TI ?? 0);
  } else if (answer.start === 'text') {
    firstTab('Program 1', r.text);
  } else if (answer.start === 'basics') {
    firstTab('Turning basics', '');
    loadExample(state.settings?.type === 'mill' ? 'mill' : 'lathe');
    tabs[0].name = 'Turning basics';
    $('pname').value = 'Turning basics';
  } else {
    firstTab('Full part', '');
    loadExample('full');
  }
  runAnalysis();
  if (answer.message) toast(answer.message, 9000);
  saveWorkspaceSoon();
  watchAtStart();
  setTimeout(welcomeBack, 2500);
}

function welcomeBack() {
  if (!firstInSession('gcbp_dirtyNote')) return;
  const flags = dirtyFlags();
  const dirty = tabs.filter((_, i) => flags[i]);
  if (!dirty.length) return;
  const who = dirty.length === 1 ? `“${dirty[0].name || 'Untitled'}” isn’t` : `${dirty.length} programs aren’t`;
  toast(`Welcome back – ${who} saved to a file yet. It’s right here in its tab – 💾 Save it when you’re ready.`, 7000);
}

// ---- Right-click menu of text fields ----

const NO_MENU = new Set(['checkbox', 'radio', 'range', 'color', 'file', 'button', 'submit', 'reset', 'image', 'hidden']);

function textField(el) {
  if (!el || el.id === 'ta' || el.readOnly || el.disabled) return null;
  if (el.tagName === 'TEXTAREA') return el;
  if (el.tagName === 'INPUT' && !NO_MENU.has(el.type)) return el;
  return null;
}

function edited(el) {
  el.dispatchEvent(new Event('input', { bubbles: true }));
  el.dispatchEvent(new Event('change', { bubbles: true }));
}

function putText(el, text) {
  if (el.type === 'number') {
    el.value = text.trim();
  } else {
    el.focus();
    if (!document.execCommand?.('insertText', false, text)) el.setRangeText(text, el.selectionStart, el.selectionEnd, 'end');
  }
  edited(el);
}

function fieldMenu(el, e) {
  const number = el.type === 'number';
  let sel = '';
  try {
    sel = el.value.slice(el.selectionStart ?? 0, el.selectionEnd ?? 0);
  } catch {
    sel = '';
  }
  const taken = number ? el.value : sel;
  const copy = async () => navigator.clipboard.writeText(taken);
  showCtxMenu([
    {
      label: '✂ Cut', hint: 'Ctrl+X', disabled: !taken,
      run: async () => {
        await copy();
        if (number) el.value = '';
        else {
          el.focus();
          if (!document.execCommand?.('delete')) el.setRangeText('', el.selectionStart, el.selectionEnd, 'end');
        }
        edited(el);
      },
    },
    { label: '⧉ Copy', hint: 'Ctrl+C', disabled: !taken, run: copy },
    {
      label: '📋 Paste', hint: 'Ctrl+V',
      run: async () => {
        let text;
        try {
          text = await navigator.clipboard.readText();
        } catch {
          toast('The browser blocked pasting from this menu – use Ctrl+V');
          return;
        }
        putText(el, text);
      },
    },
    { label: 'Select all', hint: 'Ctrl+A', run: () => { el.focus(); el.select(); } },
    { sep: true },
    { label: '↶ Undo', hint: 'Ctrl+Z', run: () => { el.focus(); document.execCommand?.('undo'); } },
  ], e.clientX, e.clientY, {
    // The error log records it (and the host's log in the app).
    failed: (err) => document.dispatchEvent(new CustomEvent('tvx:error', { detail: { message: `menu: ${err?.message ?? err}` } })),
  });
}

// The problems list: copying what it says. Its own fixes join this menu where the list is built.
function problemsMenu(e) {
  const list = $('errs');
  const row = e.target.closest('#errs > *');
  const picked = document.getSelection()?.toString() || row?.textContent?.trim() || '';
  const all = list.innerText.trim();
  showCtxMenu([
    { label: '⧉ Copy', hint: 'Ctrl+C', disabled: !picked, run: () => navigator.clipboard.writeText(picked) },
    { label: '⧉ Copy all problems', disabled: !all, run: () => navigator.clipboard.writeText(all) },
  ], e.clientX, e.clientY, {
    // The error log records it (and the host's log in the app).
    failed: (err) => document.dispatchEvent(new CustomEvent('tvx:error', { detail: { message: `menu: ${err?.message ?? err}` } })),
  });
}

export function initWorkspace() {
  initCtxMenu();
  initStore();
  initTabs();
  initFiles();
  const list = $('sampList');
  for (const ex of EXAMPLES) {
    const item = document.createElement('button');
    item.dataset.sample = ex.key;
    item.textContent = ex.line;
    list.appendChild(item);
  }
  list.addEventListener('click', (e) => {
    const item = e.target.closest('[data-sample]');
    if (item) loadExample(item.dataset.sample);
  });
  $('errs').addEventListener('contextmenu', (e) => {
    if (e.shiftKey || e.defaultPrevented) return;
    e.preventDefault();
    problemsMenu(e);
  });
  document.addEventListener('contextmenu', (e) => {
    if (e.shiftKey || e.defaultPrevented) return;
    const el = textField(e.target);
    if (!el) return;
    e.preventDefault();
    fieldMenu(el, e);
  });
}
