// The ⚙ Stock & Machine dialog. The engine owns the rules (which rows a machine and part
// kind show, how the boxes are filled, type switching, Apply's checks, the size
// suggestion); this module only moves values between the controls and those calls.
import { closeDlg, onDlgClose, openDlg } from '../ui/dialogs.js';
import { toast } from '../ui/toast.js';
import { call } from '../engine.js';
import { addAnalysisStep, runAnalysis, state } from '../state.js';
import { WORKSPACE_KEY, keepStorage, readKey, removeKey, writeKey } from '../workspace/store.js';

const DEFAULT_KEY = 'gcbp_defS';

const $ = (id) => document.getElementById(id);
let dlg = null;
let tmem = {};          // the per-type memory as the open dialog left it (written at Apply)
let restBack = 1;       // the rest mode the master switch brings back while the dialog is open

/** The program's unit: "inch" or "mm". */
export function programUnit() {
  return state.unit === 'mm' || (!state.unit && state.markedUnit === 'mm') ? 'mm' : 'inch';
}

/** The live Settings record, made from the defaults on first use. */
export function liveSettings() {
  if (!state.settings) {
    const r = call('settingsRead', { unit: programUnit() });
    if (r.ok) state.settings = r.settings;
  }
  return state.settings;
}

/** Tells the rest of the page that the Settings changed (history, view switches, material). */
function settingsChanged(detail) {
  document.dispatchEvent(new CustomEvent('tvx:settings', { detail }));
}

function boxes() {
  return [...dlg.querySelectorAll('input[data-box]')];
}

// --- Filling and reading the controls ---------------------------------------------------

function fillForm(form) {
  $('sType').value = form.type;
  $('sPt').value = form.kind;
  for (const input of boxes()) input.value = form.boxes[input.dataset.box] ?? '';
  $('cfStp').value = form.stp ?? '';
  $('cfCrash').checked = !!form.crash;
  $('cfStock').checked = !!form.stock;
  $('cfChuck').checked = !!form.chuck;
  $('cfSr').value = String(form.sr);
  $('cfArc').value = String(form.arcRev);
  $('cfRce').value = String(form.rce);
  $('cfStpe').value = String(form.stpe);
  tmem = form.tmem ?? {};
}

function readForm() {
  const form = {
    type: $('sType').value, kind: $('sPt').value, boxes: {}, stp: $('cfStp').value,
    crash: $('cfCrash').checked ? 1 : 0, stock: $('cfStock').checked ? 1 : 0, chuck: $('cfChuck').checked ? 1 : 0,
    sr: Number($('cfSr').value), arcRev: Number($('cfArc').value), rce: Number($('cfRce').value),
    stpe: Number($('cfStpe').value), tmem,
  };
  for (const input of boxes()) form.boxes[input.dataset.box] = input.value;
  return form;
}

function clearMarks() {
  for (const input of boxes()) {
    input.classList.remove('bad');
    input.removeAttribute('title');
  }
  $('cfgErr').textContent = '';
}

// Rows by machine type and part kind; labels and units follow the type and the unit.
function showRows() {
  const type = $('sType').value;
  const kind = $('sPt').value;
  const r = call('settingsShown', { type, kind });
  const shown = new Set(r.ok ? r.shown : []);
  for (const row of dlg.querySelectorAll('[data-f]')) row.hidden = !shown.has(row.dataset.f);
  for (const el of dlg.querySelectorAll('[data-lathe]')) el.hidden = type === 'mill';
  for (const label of dlg.querySelectorAll('[data-lathe-label]')) {
    label.textContent = type === 'mill' ? label.dataset.millLabel : label.dataset.latheLabel;
  }
  dlg.querySelector('label[for=cfId]').textContent = kind === 'heads' ? 'Head bore (ID)' : 'Bore / hole (ID)';
  const mm = programUnit() === 'mm';
  for (const u of dlg.querySelectorAll('[data-u]')) {
    u.textContent = u.dataset.u === 'rate' ? (mm ? 'mm/min' : 'in/min') : (mm ? 'mm' : 'in');
  }
}

// --- The master workholding switch ------------------------------------------------------

function showMaster() {
  const r = call('workholdingState', {
    stock: $('cfStock').checked ? 1 : 0, chuck: $('cfChuck').checked ? 1 : 0, sr: Number($('cfSr').value),
  });
  const box = $('wkAll2');
  box.indeterminate = r.state === 'mixed';
  box.checked = r.state === 'on';
  box.title = r.state === 'mixed' ? 'Some are on – click to turn all on' : '';
}

function masterSwitched() {
  const on = $('wkAll2').checked;
  const sr = Number($('cfSr').value);
  if (sr !== 0) restBack = sr;
  $('cfStock').checked = on;
  $('cfChuck').checked = on;
  $('cfSr').value = on ? String(restBack) : '0';
  showMaster();
}

/** The View-options master switch (`wkAll`): turns stock, chuck and rest on or off in the live Settings. */
export function setWorkholdingAll(on) {
  const r = call('workholdingSet', { settings: liveSettings(), on: on ? 1 : 0, unit: programUnit() });
  if (!r.ok) return;
  state.settings = r.settings;
  settingsChanged({ source: 'view', discardMaterial: true });
  runAnalysis();
}

/** The master switch state of the live Settings: "on", "off" or "mixed" (for `wkAll`). */
export function workholdingOf(settings = liveSettings()) {
  return call('workholdingState', { stock: settings.stock, chuck: settings.chuck, sr: settings.sr }).state;
}

/** Wires a checkbox (the View-options `wkAll`) as the master switch of the live Settings:
 *  on, off, or mixed (indeterminate) when only some of stock, chuck and rest are on. */
export function bindWorkholdingSwitch(input) {
  const show = () => {
    const st = workholdingOf();
    input.indeterminate = st === 'mixed';
    input.checked = st === 'on';
  };
  input.addEventListener('change', () => {
    setWorkholdingAll(input.checked);
    show();
  });
  document.addEventListener('tvx:settings', show);
  show();
}

// --- Open, Apply, Cancel ----------------------------------------------------------------

/** Opens the dialog with every box filled from the live Settings. */
export function openStockDialog() {
  const r = call('settingsForm', { settings: liveSettings(), unit: programUnit() });
  if (!r.ok) {
    toast(r.err);
    return;
  }
  fillForm(r.form);
  restBack = liveSettings().srOn === 2 ? 2 : 1;
  clearMarks();
  showRows();
  showMaster();
  openDlg(dlg);
}

/** Apply: checks the boxes; on success copies them into Settings, closes and re-runs the
 *  analysis; on failure marks the boxes and lists the messages. Returns true when applied.
 *  `confirmation` is the message (or a function giving it) shown once the dialog closed. */
export function applyStockDialog(confirmation = '✓ Stock & Machine saved') {
  clearMarks();
  const before = liveSettings();
  const r = call('settingsApply', { settings: before, form: readForm(), unit: programUnit() });
  if (!r.ok) {
    toast(r.err);
    return false;
  }
  if (!r.applied) {
    let first = null;
    for (const e of r.errors) {
      const input = dlg.querySelector(`input[data-box="${e.field}"]`);
      if (!input) continue;
      input.classList.add('bad');
      input.title = input.title ? `${input.title}\n${e.msg}` : e.msg;
      first ??= input;
    }
    $('cfgErr').textContent = r.messages.join('\n');
    first?.focus();
    return false;
  }
  const typeChanged = before.type !== r.settings.type;
  state.settings = r.settings;
  closeDlg(dlg);
  settingsChanged({ source: 'dialog', discardMaterial: true, typeChanged, view: typeChanged ? (r.settings.type === 'mill' ? '3d' : 'front') : null });
  runAnalysis();
  // The confirmation comes after the checks and only when the dialog did close.
  setTimeout(() => {
    if (!dlg.hidden) return;
    const text = typeof confirmation === 'function' ? confirmation() : confirmation;
    toast(r.note ? `${text} – ${r.note}` : text);
    settingsChanged({ source: 'dialog-saved' });
  }, 60);
  return true;
}

function cancelStockDialog() {
  closeDlg(dlg);
}

// --- Suggest a size, the saved default, Reset all -----------------------------------------

function suggestSize() {
  const jg = Number($('cfJg').value);
  const r = call('stockSuggest', {
    settings: liveSettings(), unit: programUnit(), tools: state.tools ?? [],
    jg: $('cfJg').value.trim() !== '' && Number.isFinite(jg) ? jg : null,
  });
  if (!r.ok) {
    toast(r.err);
    return;
  }
  if (r.found) {
    const fields = $('sType').value === 'mill' ? ['a', 'b', 'c'] : ['a', 'b', 'id', 'fa', 'fa2'];
    for (const f of fields) if (r[f] !== undefined) dlg.querySelector(`input[data-box="${f}"]`).value = String(r[f]);
    // A suggested bore is only kept by a kind that has one.
    if (r.id > 0 && ($('sPt').value === 'bar' || $('sPt').value === 'journals')) $('sPt').value = 'hole';
    showRows();
  }
  toast(r.msg);
}

function saveDefault() {
  let said = '⭐ Saved as your default – new tabs and opened files start with these settings';
  if (!applyStockDialog(() => said)) return;
  if (!writeKey(DEFAULT_KEY, JSON.stringify(state.settings))) said = 'Could not save – this browser is blocking storage';
}

/** The stored default machine, or null. */
export function savedDefault() {
  try {
    const text = readKey(DEFAULT_KEY);
    const value = text ? JSON.parse(text) : null;
    return value && typeof value === 'object' && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

function loadDefault() {
  const stored = savedDefault();
  if (!stored) {
    toast('No default saved yet – set things up, then press ⭐ Save as default');
    return;
  }
  const r = call('settingsForm', { settings: stored, unit: programUnit() });
  if (!r.ok) {
    toast(r.err);
    return;
  }
  fillForm(r.form);
  clearMarks();
  showRows();
  showMaster();
  toast('Default filled in – press Apply to use it');
}

let resetTimer = 0;
function resetAll() {
  const btn = $('rstSet');
  if (!btn.classList.contains('armed')) {
    btn.classList.add('armed');
    btn.textContent = 'Click again to erase';
    resetTimer = setTimeout(() => {
      btn.classList.remove('armed');
      btn.textContent = 'Reset all';
    }, 4000);
    return;
  }
  clearTimeout(resetTimer);
  keepStorage();
  removeKey(WORKSPACE_KEY);  // refused, the reload still starts from what is there
  location.reload();
}

// --- Fresh stock at the end of an analysis run ------------------------------------------

// The analysis already sized the stock and ran again on it; the page follows here.
function freshStockStep(st) {
  const fit = st.freshFit;
  if (!fit) return;
  st.freshFit = null;
  st.settings = fit.settings;
  settingsChanged({ source: 'fresh', discardMaterial: true, replaceSnapshot: true, save: true, fit: true });
  toast(fit.msg);
}

// --- Wiring -------------------------------------------------------------------------------

export function initMachine() {
  dlg = $('dlg');
  $('bCfg').addEventListener('click', openStockDialog);
  $('cfgOk').addEventListener('click', () => applyStockDialog());
  $('cfgCancel').addEventListener('click', cancelStockDialog);
  $('stkFit').addEventListener('click', suggestSize);
  $('cfgDefSave').addEventListener('click', saveDefault);
  $('cfgDefLoad').addEventListener('click', loadDefault);
  $('rstSet').addEventListener('click', resetAll);
  $('sType').addEventListener('change', () => {
    const form = readForm();
    const from = form.type === 'mill' ? 'lathe' : 'mill';
    const r = call('settingsSwitchType', { form: { ...form, type: from }, type: form.type, unit: programUnit() });
    if (r.ok) fillForm(r.form);
    clearMarks();
    showRows();
  });
  $('sPt').addEventListener('change', showRows);
  $('wkAll2').addEventListener('change', masterSwitched);
  for (const id of ['cfStock', 'cfChuck', 'cfSr']) $(id).addEventListener('change', showMaster);
  $('cfSr').addEventListener('change', () => {
    const sr = Number($('cfSr').value);
    if (sr !== 0) restBack = sr;
  });
  // Number boxes are text boxes: neither the wheel nor the arrow keys change what they hold.
  for (const input of boxes()) {
    input.setAttribute('inputmode', 'decimal');
    input.setAttribute('autocomplete', 'off');
    input.setAttribute('spellcheck', 'false');
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') applyStockDialog();
    });
  }
  // A press and release both outside the box counts as Apply.
  let pressOutside = false;
  dlg.addEventListener('pointerdown', (e) => { pressOutside = e.target === dlg; });
  dlg.addEventListener('pointerup', (e) => {
    const outside = pressOutside && e.target === dlg;
    pressOutside = false;
    if (!outside) return;
    applyStockDialog();
    setTimeout(() => {
      if (!dlg.hidden) toast('Fix the boxes marked in red first');
    }, 60);
  });
  onDlgClose(dlg, clearMarks);
  addAnalysisStep('freshStock', freshStockStep);
}
