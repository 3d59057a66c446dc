// 📋 Program Templates (tpdlg): the shop's spreadsheet workbooks as a form that writes the
// program. The engine owns the workbooks, the form's rules, the program and what opening it
// sets up; it keeps the selected workbook open between keystrokes. This module draws the
// window, keeps the user's workbooks (gcbp_tplx), the deleted built-ins (gcbp_tplhide) and the
// typed sizes (TPV in the workspace record), and reads and writes the .xlsx files.
import { bulk, call } from '../engine.js';
import { ask, askText } from '../ui/ask.js';
import { closeDlg, onDlgClose, openDlg } from '../ui/dialogs.js';
import { esc } from '../ui/escape.js';
import { toast, toastTime } from '../ui/toast.js';
import { recordSettings } from '../editor/editor.js';
import { runAnalysis, state } from '../state.js';
import { saveToFile } from '../workspace/files.js';
import { readKey, saveWorkspaceSoon, storedMember, writeKey } from '../workspace/store.js';
import { currentTab, dropHistory, loadTab, newTab, stashTab } from '../workspace/tabs.js';

const $ = (id) => document.getElementById(id);
const USER_KEY = 'gcbp_tplx';
const HIDE_KEY = 'gcbp_tplhide';
const MACROS_KEY = 'gcbp_macros';
const TYPE_DELAY = 120;   // a pause in typing before the preview is rebuilt
const EDIT_DELAY = 250;
const XLSX_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';
// JSZip: the host's copy in the desktop app, else two public copies in turn.
const JSZIP_SOURCES = [
  'https://cdn.jsdelivr.net/npm/jszip@3.10.1/dist/jszip.min.js',
  'https://unpkg.com/jszip@3.10.1/dist/jszip.min.js',
];

let user = null;     // the user's workbooks by key (imported ones, edited copies of built-ins)
let hidden = [];     // keys of deleted built-ins
let list = [];       // the window's list: {key, title, label, types, builtin, edited}
let curKey = '';
let curType = '';
let book = null;     // the selected workbook's record
let program = '';    // the generated program
let typeTimer = 0;
let editTimer = 0;
let editing = false;
let jszip = null;
let formChoices = [];  // the shown form's choices by field index

// ---- Storage ----

function readJson(key, fallback) {
  try {
    const value = JSON.parse(readKey(key) || 'null');
    return value ?? fallback;
  } catch {
    return fallback;
  }
}

function loadStore() {
  const stored = readJson(USER_KEY, {});
  user = stored && typeof stored === 'object' && !Array.isArray(stored) ? stored : {};
  const h = readJson(HIDE_KEY, []);
  hidden = Array.isArray(h) ? h.filter((k) => typeof k === 'string') : [];
  if (!state.tpv) {
    const tpv = storedMember('TPV');
    state.tpv = tpv && typeof tpv === 'object' && !Array.isArray(tpv) ? tpv : {};
  }
}

function storeUser() {
  if (!writeKey(USER_KEY, JSON.stringify(user))) {
    toast('This workbook is too big to remember after a reload, but you can use it now', 6000);
  }
}

function storeHidden() {
  writeKey(HIDE_KEY, JSON.stringify(hidden));
}

function inputsOf(key) {
  const v = state.tpv?.[key];
  return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
}

function keepInputs(inputs) {
  state.tpv = { ...(state.tpv ?? {}), [curKey]: inputs };
  saveWorkspaceSoon();
}

function macroLibrary() {
  const lib = readJson(MACROS_KEY, null);
  return lib && Array.isArray(lib.items) ? { folders: Array.isArray(lib.folders) ? lib.folders : [], items: lib.items } : { folders: [], items: [] };
}

/** A method on the open workbook (select, set, pick, section, clear, form, program, open, preview). */
function tpl(method, args = {}) {
  const text = bulk('templateCall', method, JSON.stringify(args));
  return text == null ? { ok: false, err: 'the engine is still loading' } : JSON.parse(text);
}

// ---- The list ----

function drawList() {
  const answer = call('templateList', { user, hidden });
  if (!answer.ok) {
    toast(`The stored workbooks could not be read: ${answer.err}`);
    list = [];
  } else {
    list = answer.books;
  }
  const box = $('tpBooks');
  box.innerHTML = list.length
    ? list.map((b) => `<div class="tpbook${b.key === curKey ? ' on' : ''}" data-key="${esc(b.key)}" role="option">`
      + `<button class="tpname" data-act="pick">${esc(b.label)}</button>`
      + '<button class="tpico" data-act="ren" title="Rename workbook">✏</button>'
      + '<button class="tpico" data-act="del" title="Delete workbook">🗑</button></div>').join('')
    : `<div class="tpempty">${esc(answer.emptyText ?? 'No workbooks – import an Excel template.')}</div>`;
  const note = $('tpHidden');
  note.hidden = !answer.deletedText;
  note.innerHTML = answer.deletedText ? `${esc(answer.deletedText)} · <a data-act="back">bring back</a>` : '';
  $('tpExp').disabled = !list.length;
}

function entry(key) {
  return list.find((b) => b.key === key);
}

/** The workbook's record: the user's copy, else the built-in. */
function recordOf(key) {
  if (user[key]) return user[key];
  const b = call('templateBuiltin', { key });
  return b.ok ? b.book : null;
}

function selectBook(key, type = '') {
  const chosen = recordOf(key);
  if (!chosen) return false;
  const answer = tpl('select', { book: chosen, inputs: inputsOf(key), macros: macroLibrary() });
  if (!answer.ok) {
    toast(`This workbook could not be opened: ${answer.err}`);
    return false;
  }
  curKey = key;
  book = chosen;
  const types = answer.types;
  curType = types.includes(type) ? type : (types[0] ?? '');
  $('tpType').innerHTML = types.map((t) => `<option>${esc(t)}</option>`).join('');
  $('tpType').value = curType;
  for (const el of $('tpBooks').querySelectorAll('.tpbook')) el.classList.toggle('on', el.dataset.key === key);
  $('tpOrig').hidden = !(entry(key)?.edited);
  closeEdit();
  drawForm();
  drawPreview();
  return true;
}

function showEmpty() {
  curKey = '';
  book = null;
  program = '';
  $('tpType').innerHTML = '';
  $('tpForm').innerHTML = '';
  $('tpPre').innerHTML = '';
  $('tpInfo').textContent = '';
  $('tpOrig').hidden = true;
}

// ---- The form ----

function valueText(v) {
  return v === null || v === undefined ? '' : String(v);
}

function drawForm(keepScroll = false) {
  const form = $('tpForm');
  const top = form.scrollTop;
  const answer = tpl('form', { type: curType });
  if (!answer.ok) {
    form.innerHTML = `<div class="tpempty">${esc(answer.err)}</div>`;
    return;
  }
  let html = '';
  for (const [i, f] of answer.fields.entries()) {
    if (!f.shown) continue;
    if (f.head !== undefined) {
      if (f.section) {
        html += `<div class="tpsec"><label><input type="checkbox" data-sec="${esc(f.key)}"${f.ticked ? ' checked' : ''}> ${esc(f.title)}</label>`
          + `<span class="tpsub">${esc(f.sub)}</span></div>`;
      } else {
        html += `<div class="tphead">${esc(f.title)}</div>`;
      }
      continue;
    }
    const id = `tpF${i}`;
    const tag = f.tag ? `<span class="tptag" title="${esc(f.hint)}">${esc(f.tag)}</span>` : '';
    let control;
    if (f.control === 'select') {
      const current = f.macro !== undefined ? f.macro : valueText(f.value);
      const options = f.choices.map(([v, label], k) => `<option value="${k}"${valueText(v) === current ? ' selected' : ''}>${esc(label)}</option>`);
      // A stored value that is none of the choices still shows.
      if (!f.choices.some(([v]) => valueText(v) === current) && current !== '') {
        options.unshift(`<option value="" selected>${esc(current)}</option>`);
      }
      const mac = f.macro !== undefined ? ' data-mac="1"' : '';
      control = `<select id="${id}" data-addr="${esc(f.addr)}" data-i="${i}"${mac}${f.changed ? ' class="chg"' : ''}>${options.join('')}</select>`;
    } else {
      control = `<input id="${id}" type="text" data-addr="${esc(f.addr)}" autocomplete="off" spellcheck="false"`
        + `${f.numeric ? ' inputmode="decimal"' : ''} value="${esc(valueText(f.value))}"${f.changed ? ' class="chg"' : ''}>`;
    }
    html += `<div class="tpfield"><label for="${id}">${esc(f.caption)}${tag}</label>${control}`
      + `${f.note ? `<div class="tpnote">${esc(f.note)}</div>` : ''}</div>`;
  }
  form.innerHTML = html || '<div class="tpempty">This program type has no sizes to fill in.</div>';
  formChoices = answer.fields.map((f) => f.choices ?? []);
  if (keepScroll) form.scrollTop = top;
}

function typed(el) {
  const answer = tpl('set', { addr: el.dataset.addr, value: el.value });
  if (!answer.ok) return toast(answer.err);
  el.classList.toggle('chg', !!answer.changed);
  keepInputs(answer.inputs);
  clearTimeout(typeTimer);
  typeTimer = setTimeout(drawPreview, TYPE_DELAY);
}

function picked(el) {
  const choice = el.value === '' ? null : formChoices[Number(el.dataset.i)]?.[Number(el.value)];
  if (!choice) return;
  const answer = el.dataset.mac
    ? tpl('pick', { addr: el.dataset.addr, id: String(choice[0]) })
    : tpl('set', { addr: el.dataset.addr, value: choice[0] });
  if (!answer.ok) return toast(answer.err);
  keepInputs(answer.inputs);
  // A dropdown may show or hide other fields: the form is drawn again where it was.
  drawForm(true);
  drawPreview();
}

// ---- The preview ----

function drawLines(text, info, errors) {
  const lines = text.split('\n');
  const spans = call('editorSpans', { lines });
  const html = lines.map((line, k) => {
    const parts = spans.ok ? spans.spans[k] : [[line, '']];
    const body = parts.map(([t, cls]) => (cls ? `<span class="${cls}">${esc(t)}</span>` : esc(t))).join('');
    const bad = /#(VALUE!|REF!|NAME\?|DIV\/0!|NUM!|CIRC!)/.test(line);
    return `<div class="L${bad ? ' err' : ''}">${body || '\u200b'}</div>`;
  }).join('');
  $('tpPre').innerHTML = html;
  $('tpInfo').textContent = info;
  $('tpInfo').classList.toggle('bad', errors > 0);
}

function drawPreview() {
  clearTimeout(typeTimer);
  if (!curKey) return;
  const p = tpl('program', { type: curType });
  if (!p.ok) {
    program = '';
    $('tpPre').textContent = p.err;
    $('tpInfo').textContent = '';
    return;
  }
  program = p.text;
  drawLines(p.text, p.info, p.errors);
}

// ---- Editing a program type ----

function openEdit() {
  if (!curKey) return;
  const answer = call('templateEditText', { book, type: curType });
  if (!answer.ok) return toast(answer.err);
  editing = true;
  $('tpEditT').textContent = `Edit template – ${curType}`;
  $('tpLines').value = answer.text;
  $('tpEditBox').hidden = false;
  $('tpdlg').querySelector('.tpbar').classList.add('busy');
  $('tpdlg').querySelector('.tpside').classList.add('busy');
  for (const id of ['tpType', 'tpTypeRen', 'tpTypeDel', 'tpEdit', 'tpOrig', 'tpImp', 'tpExp']) $(id).disabled = true;
  editPreview();
  $('tpLines').focus();
}

function closeEdit() {
  clearTimeout(editTimer);
  if (!editing) return;
  editing = false;
  $('tpEditBox').hidden = true;
  $('tpdlg').querySelector('.tpbar').classList.remove('busy');
  $('tpdlg').querySelector('.tpside').classList.remove('busy');
  for (const id of ['tpType', 'tpTypeRen', 'tpTypeDel', 'tpEdit', 'tpOrig', 'tpImp']) $(id).disabled = false;
  $('tpExp').disabled = !list.length;
}

function editPreview() {
  clearTimeout(editTimer);
  const p = tpl('preview', { type: curType, text: $('tpLines').value });
  if (!p.ok) return;
  program = p.text;
  const errors = p.errors > 0 ? ` · ⚠ ${p.errors} formula error${p.errors > 1 ? 's' : ''}` : '';
  drawLines(p.text, `preview · ${p.lines} lines${errors}`, p.errors);
}

/** Stores a changed workbook under the current key and opens it again on the type. */
function keepBook(changed, type = curType) {
  user[curKey] = changed;
  storeUser();
  drawList();
  selectBook(curKey, type);
}

function saveEdit() {
  const answer = call('templateSaveLines', { book, type: curType, text: $('tpLines').value });
  if (!answer.ok) return toast(answer.err);
  closeEdit();
  if (answer.changed) keepBook(answer.book);
  toast(answer.message);
}

// ---- Workbooks and program types ----

async function renameBook(key) {
  const e = entry(key);
  const title = await askText('Rename workbook', '', { value: e?.title ?? '' });
  if (title == null) return;
  const answer = call('templateRenameBook', { book: recordOf(key), title });
  if (!answer.ok || !answer.changed) return;
  user[key] = answer.book;
  storeUser();
  drawList();
  if (key === curKey) selectBook(key, curType);
  toast(answer.message);
}

async function deleteBook(key) {
  const e = entry(key);
  if (!e) return;
  const why = e.builtin ? 'Built-in workbooks can be brought back later.'
    : 'This can’t be undone – you would need to import the Excel file again.';
  if (!(await ask('Delete workbook?', `“${e.title}”\n\n${why}`, { ok: 'Delete', danger: true }))) return;
  if (e.builtin) {
    if (!hidden.includes(key)) hidden.push(key);
    storeHidden();
  } else {
    delete user[key];
    storeUser();
  }
  if (state.tpv?.[key]) {
    const { [key]: gone, ...rest } = state.tpv;
    state.tpv = rest;
    saveWorkspaceSoon();
  }
  drawList();
  if (!list.length) {
    showEmpty();
    closeDlg('tpdlg');
    toast('Workbook deleted – no workbooks left; import one or bring back the built-ins from Program Templates', 7000);
    return;
  }
  if (key === curKey || !entry(curKey)) selectBook(list[0].key);
  toast('Workbook deleted');
}

function bringBack() {
  hidden = [];
  storeHidden();
  drawList();
  if (!curKey && list.length) selectBook(list[0].key);
  toast('Built-in workbooks are back');
}

async function renameType() {
  if (!curKey) return;
  const name = await askText('Rename program type', '', { value: curType });
  if (name == null) return;
  const answer = call('templateRenameType', { book, type: curType, name });
  if (!answer.ok) return toast(answer.err);
  if (answer.changed) keepBook(answer.book, name.trim());
  if (answer.message) toast(answer.message);
}

async function deleteType() {
  if (!curKey) return;
  if ($('tpType').options.length <= 1) {
    const answer = call('templateDeleteType', { book, type: curType });
    return toast(answer.ok ? answer.message : answer.err);
  }
  if (!(await ask('Delete program type?', `“${curType}”\n\n↺ Original template can bring it back.`, { ok: 'Delete', danger: true }))) return;
  const answer = call('templateDeleteType', { book, type: curType });
  if (!answer.ok) return toast(answer.err);
  if (answer.changed) keepBook(answer.book, '');
  toast(answer.message);
}

async function backToOriginal() {
  if (!curKey) return;
  const ok = await ask('Back to the original template?',
    'Undo all your changes to this workbook – edited lines, new names and deleted program types.', { ok: 'Undo changes' });
  if (!ok) return;
  if (entry(curKey)?.builtin) {
    delete user[curKey];
    storeUser();
    drawList();
    selectBook(curKey, curType);
  } else {
    const answer = call('templateOriginal', { book });
    if (!answer.ok) return toast(answer.err);
    keepBook(answer.book);
  }
  toast('Template back to the original');
}

function clearSizes() {
  if (!curKey) return;
  const answer = tpl('clear', { type: curType });
  if (!answer.ok) return toast(answer.err);
  keepInputs(answer.inputs);
  drawForm(true);
  drawPreview();
  toast(answer.message);
}

// ---- Import and export ----

function loadScript(src) {
  return new Promise((resolve, reject) => {
    const s = document.createElement('script');
    s.src = src;
    s.onload = () => (globalThis.JSZip ? resolve(globalThis.JSZip) : reject(new Error('no JSZip')));
    s.onerror = () => {
      s.remove();
      reject(new Error(`could not load ${src}`));
    };
    document.head.appendChild(s);
  });
}

/** JSZip, loaded on first use: the host's copy in the desktop app, else the public copies in turn. */
async function loadJSZip() {
  if (jszip) return jszip;
  if (globalThis.JSZip) return (jszip = globalThis.JSZip);
  const sources = globalThis.TORNAVIX_DESKTOP === 1 ? ['/lib/jszip/jszip.min.js', ...JSZIP_SOURCES] : JSZIP_SOURCES;
  for (const src of sources) {
    try {
      jszip = await loadScript(src);
      return jszip;
    } catch {
      // the next copy
    }
  }
  throw new Error('Excel reader could not be loaded – check the internet connection');
}

async function importFile(file) {
  toast(`Reading ${file.name}…`);
  let JSZip;
  try {
    JSZip = await loadJSZip();
  } catch (err) {
    return toast(err.message);
  }
  let answer;
  try {
    const zip = await JSZip.loadAsync(file);
    const parts = {};
    // Only the XML parts: the engine reads the workbook from them.
    for (const [name, item] of Object.entries(zip.files)) {
      if (!item.dir && /\.(xml|rels)$/i.test(name)) parts[name] = await item.async('string');
    }
    answer = call('templateImport', { file: file.name, parts });
  } catch (err) {
    return toast(`Could not read that file: ${err?.message ?? err}`);
  }
  if (!answer.ok) return toast(answer.err);
  const key = answer.key;
  const existing = user[key];
  if (existing && existing.edited) {
    const ok = await ask('Replace workbook?',
      `“${existing.title}” has your changes and the sizes you typed.\n\nImporting ${file.name} replaces them.`,
      { ok: 'Replace', danger: true });
    if (!ok) return;
  }
  user[key] = answer.book;
  storeUser();
  if (state.tpv?.[key]) {
    const { [key]: gone, ...rest } = state.tpv;
    state.tpv = rest;
    saveWorkspaceSoon();
  }
  // An imported workbook takes a deleted built-in's key only by accident; show it anyway.
  hidden = hidden.filter((k) => k !== key);
  drawList();
  selectBook(key);
  if (answer.warning) {
    toast(answer.warning, 6000);
    setTimeout(() => toast(answer.message), 6000);
  } else {
    toast(answer.message);
  }
}

function download(name, blob) {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

async function exportBook() {
  if (!curKey) return;
  const out = bulk('templateExport', JSON.stringify({ book, inputs: inputsOf(curKey), macros: macroLibrary() }));
  const answer = out ? JSON.parse(out.json) : { ok: false, err: 'the engine is still loading' };
  if (!answer.ok) return toast(`Could not save: ${answer.err}`);
  const blob = new Blob([out.bytes], { type: XLSX_TYPE });
  try {
    const saved = await saveToFile(answer.file, blob, XLSX_TYPE);
    if (saved === 'cancel') return;
    if (saved !== 'ok') {
      if (window.claude?.use) {
        const downloads = await window.claude.use('downloads');
        const result = await downloads.save({ filename: answer.file, data: out.bytes });
        if (result === 'declined') return;
      } else {
        download(answer.file, blob);
      }
    }
    toast(`Saved ${answer.file}`);
  } catch (err) {
    toast(`Could not save: ${err?.message ?? err}`);
  }
}

// ---- Copy and open ----

async function copyProgram() {
  try {
    await navigator.clipboard.writeText(program);
    toast('Program copied');
  } catch {
    toast('Copy not available here – use Open as a new program, then Save');
  }
}

function openProgram() {
  if (!curKey) return;
  if (editing) editPreview();
  else drawPreview();
  if (!program.trim()) return toast('Nothing to open');
  closeDlg('tpdlg');
  if ($('ta').value.trim()) newTab('', '');
  stashTab();
  const answer = tpl('open', { type: curType, settings: state.settings });
  if (!answer.ok || answer.blank) return toast(answer.ok ? answer.message : answer.err);
  const tab = currentTab();
  tab.name = '';
  tab.needName = true;
  tab.text = answer.text;
  tab.saved = '';
  tab.S = answer.settings;
  tab.TL = answer.tools;
  tab.UNIT = 'in';
  tab.CL = [];
  tab.pi = 0;
  delete tab.fk;
  delete tab.file;
  dropHistory(tab);
  loadTab();
  // Without a stock size from the inputs, a bar too short for the program grows to hold it.
  if (!answer.sized && state.moves?.length && state.settings) {
    const fit = call('stockFitOnOpen', {
      settings: state.settings, unit: state.unit === 'mm' ? 'mm' : 'inch', moves: state.moves, tools: state.tools,
    });
    if (fit.ok && fit.changed) {
      state.settings = fit.settings;
      runAnalysis();
    }
  }
  recordSettings();
  stashTab();
  $('ta').scrollTop = 0;
  saveWorkspaceSoon();
  toast(answer.message, Math.max(toastTime(answer.message), 7000));
}

// ---- The window ----

/** Opens the window on the last workbook and program type (the first ones the first time). */
export function openTemplates() {
  loadStore();
  drawList();
  openDlg('tpdlg');
  if (!list.length) return showEmpty();
  const key = entry(curKey) ? curKey : list[0].key;
  selectBook(key, key === curKey ? curType : '');
}

export function initTemplates() {
  $('bTpl').addEventListener('click', openTemplates);
  $('tpBooks').addEventListener('click', (e) => {
    const row = e.target.closest('.tpbook');
    const act = e.target.closest('[data-act]')?.dataset.act;
    if (!row || editing) return;
    if (act === 'ren') renameBook(row.dataset.key);
    else if (act === 'del') deleteBook(row.dataset.key);
    else if (row.dataset.key !== curKey) selectBook(row.dataset.key);
  });
  $('tpHidden').addEventListener('click', (e) => {
    if (e.target.closest('[data-act="back"]')) bringBack();
  });
  $('tpType').addEventListener('change', () => {
    curType = $('tpType').value;
    drawForm();
    drawPreview();
  });
  const form = $('tpForm');
  form.addEventListener('input', (e) => {
    if (e.target.matches('input[type="text"][data-addr]')) typed(e.target);
  });
  form.addEventListener('change', (e) => {
    if (e.target.matches('select[data-addr]')) picked(e.target);
    const sec = e.target.closest('[data-sec]');
    if (sec) {
      const answer = tpl('section', { key: sec.dataset.sec, on: sec.checked ? 1 : 0 });
      if (answer.ok) keepInputs(answer.inputs);
      drawForm(true);
    }
  });
  $('tpTypeRen').addEventListener('click', renameType);
  $('tpTypeDel').addEventListener('click', deleteType);
  $('tpEdit').addEventListener('click', openEdit);
  $('tpOrig').addEventListener('click', backToOriginal);
  $('tpClear').addEventListener('click', clearSizes);
  $('tpLines').addEventListener('input', () => {
    clearTimeout(editTimer);
    editTimer = setTimeout(editPreview, EDIT_DELAY);
  });
  $('tpEditOk').addEventListener('click', saveEdit);
  $('tpEditNo').addEventListener('click', () => {
    closeEdit();
    drawPreview();
  });
  $('tpImp').addEventListener('click', () => $('tpFile').click());
  $('tpFile').addEventListener('change', () => {
    const file = $('tpFile').files?.[0];
    $('tpFile').value = '';
    if (file) importFile(file);
  });
  $('tpExp').addEventListener('click', exportBook);
  $('tpCopy').addEventListener('click', copyProgram);
  $('tpClose').addEventListener('click', () => closeDlg('tpdlg'));
  $('tpOpen').addEventListener('click', openProgram);
  onDlgClose($('tpdlg'), () => {
    clearTimeout(typeTimer);
    closeEdit();
  });
}
