// The code dictionary on the page: the help line above the editor, the Code Library dialog
// with its line builder, and "My machine’s codes". The engine owns the dictionary, the
// search, the block choice and the built lines; this module draws them and handles clicks.
import { closeDlg, openDlg } from '../ui/dialogs.js';
import { esc } from '../ui/escape.js';
import { toast } from '../ui/toast.js';
import { call } from '../engine.js';
import { addAnalysisStep, runAnalysis, state } from '../state.js';
import { saveWorkspaceNow, storedMember } from '../workspace/store.js';

const $ = (id) => document.getElementById(id);

let chosenKey = '';   // the entry shown in the dialog's form
let chosen = null;    // that entry

const machine = () => (state.settings?.type === 'mill' ? 'mill' : 'lathe');
const mine = () => state.mcu;

// ---- The user's codes, kept in the workspace record beside the other preferences ----

/** Reads the stored codes; anything unreadable is left out rather than failing the page. */
function loadMyCodes() {
  const codes = {};
  const stored = storedMember('MCU');
  if (stored && typeof stored === 'object') {
    for (const [n, text] of Object.entries(stored)) {
      if (/^\d{1,4}$/.test(n) && typeof text === 'string' && text.trim()) codes[String(Number(n))] = text;
    }
  }
  return codes;
}

// The workspace record carries them (member MCU); a refused write is reported there.
function saveMyCodes() {
  saveWorkspaceNow();
}

// ---- The editor's caret line ----

function caretLine() {
  const ta = $('ta');
  const text = ta.value;
  const at = ta.selectionStart ?? 0;
  const start = text.lastIndexOf('\n', at - 1) + 1;
  let end = text.indexOf('\n', at);
  if (end < 0) end = text.length;
  return { text: text.slice(start, end), start, end };
}

function editorChanged() {
  $('ta').dispatchEvent(new Event('input', { bubbles: true }));
}

// ---- The help line ----

function helpBar() {
  let bar = $('codehelp');
  if (!bar) {
    bar = document.createElement('div');
    bar.id = 'codehelp';
    const edwrap = $('edwrap');
    edwrap.parentElement.insertBefore(bar, edwrap);
  }
  return bar;
}

// What the help line shows now: it depends only on the caret's line, the machine type and
// the user's own codes, so a key that leaves all three alone leaves the line as it is.
let helpShown = { line: null, machine: null, mine: null };

/** Redraws the help line for the caret's line. */
export function refreshCodeHelp() {
  const bar = helpBar();
  const line = caretLine();
  const now = { line: line.text, machine: machine(), mine: mine() };
  if (now.line === helpShown.line && now.machine === helpShown.machine && now.mine === helpShown.mine && bar.isConnected) return;
  helpShown = now;
  const help = call('codeHelpLine', now);
  if (!help.ok || !help.main) {
    bar.innerHTML = '<span class="chmuted">Type a G or M code to see its fields here – or open <b>G/M Codes</b>.</span>';
    return;
  }
  const m = help.main;
  const hint = esc(m.note || m.name);
  let html = `<span class="chcode" title="${hint}">${esc(m.id)}</span>`
    + `<span class="chtitle" title="${hint}">${esc(m.name)}</span>`;
  if (help.blocks > 1) html += `<span class="chblock"> · block ${help.block}/${help.blocks}</span>`;
  for (const o of help.others) {
    html += `<button class="chip chother" data-open="${esc(o.key)}" title="${esc(o.note || o.name)}">`
      + `<b>${esc(o.id)}</b> ${esc(o.name)}</button>`;
  }
  for (const f of help.fields) {
    html += `<button class="chip chfield${f.has ? ' on' : ''}" data-letter="${esc(f.l)}" title="${esc(f.d)} – click to add">`
      + `<b>${esc(f.l)}</b> ${esc(f.shown)}</button>`;
  }
  html += `<button class="chip chmore" data-open="${esc(m.key)}">more…</button>`;
  bar.innerHTML = html;
}

function insertLetter(letter) {
  const ta = $('ta');
  const line = caretLine();
  const r = call('codeInsertField', { line: line.text, letter });
  if (!r.ok) return;
  ta.focus();
  ta.setRangeText(r.line, line.start, line.end, 'preserve');
  ta.setSelectionRange(line.start + r.caret, line.start + r.caret);
  editorChanged();
  refreshCodeHelp();
}

// ---- The Code Library dialog ----

function entryFor(code) {
  const r = call('codeEntry', { code, machine: machine(), mine: mine() });
  return r.ok ? r.entry : null;
}

function renderList(scroll) {
  const list = $('cdList');
  const r = call('codeSearch', { query: $('cdQ').value, mine: mine() });
  const rows = r.ok ? r.list : [];
  if (!rows.length) {
    list.innerHTML = '<div class="cdnone">No match</div>';
    return;
  }
  let html = '';
  let letter = '';
  for (const e of rows) {
    if (e.p[0] !== letter) {
      letter = e.p[0];
      html += `<div class="cdh">${letter === 'G' ? 'G CODES' : 'M CODES'}</div>`;
    }
    const kind = e.type === 'B' ? '' : ` <span class="cdk">[${e.type}]</span>`;
    const cls = `cdrow${e.key === chosenKey ? ' on' : ''}${e.mine ? ' mine' : ''}`;
    html += `<div class="${cls}" role="option" data-key="${esc(e.key)}" title="${esc(e.note)}">`
      + `${esc(e.id)} – ${esc(e.name)}${kind}</div>`;
  }
  list.innerHTML = html;
  if (scroll) scrollToChosen();
}

// Keeps the chosen row in sight: centred when it was out of view, else left where it is.
function scrollToChosen() {
  const list = $('cdList');
  const row = list.querySelector('.cdrow.on');
  if (!row) return;
  const top = row.offsetTop - list.offsetTop;
  if (top < list.scrollTop || top + row.offsetHeight > list.scrollTop + list.clientHeight) {
    list.scrollTop = top - (list.clientHeight - row.offsetHeight) / 2;
  }
}

function renderForm() {
  const form = $('cdForm');
  if (!chosen) {
    form.innerHTML = '';
    $('cdOut').textContent = '';
    return;
  }
  const e = chosen;
  let html = `<h4>${esc(e.id)} – ${esc(e.name)}</h4><p class="cdnote">${esc(e.note)}</p>`;
  e.b.forEach((block, k) => {
    if (e.b.length > 1) html += `<div class="cdblk">Block ${k + 1}</div>`;
    if (!block.length) {
      html += '<div class="cdalone">No fields – this code is used by itself on a line.</div>';
      return;
    }
    html += '<div class="cdfields">';
    block.forEach((f, i) => {
      html += `<label><b>${esc(f.l)}</b><input type="text" data-k="${k}" data-f="${i}" placeholder="${esc(f.d)}"`
        + ` title="${esc(f.d)}" autocomplete="off" spellcheck="false"></label>`;
    });
    html += '</div>';
  });
  form.innerHTML = html;
  renderBuilt();
}

function formValues() {
  const values = chosen ? chosen.b.map((block) => block.map(() => '')) : [];
  for (const input of $('cdForm').querySelectorAll('input[data-k]')) {
    values[Number(input.dataset.k)][Number(input.dataset.f)] = input.value;
  }
  return values;
}

function builtLines(semi) {
  if (!chosen) return [];
  const r = call('codeBuild', { key: chosen.key, values: formValues(), mine: mine(), semi: semi ? 1 : 0 });
  return r.ok ? r.lines : [];
}

function renderBuilt() {
  $('cdOut').textContent = builtLines(false).join('\n');
}

function choose(entry, scroll) {
  chosen = entry;
  chosenKey = entry ? entry.key : '';
  renderList(scroll);
  renderForm();
}

function chooseKey(key, scroll) {
  const r = call('codeList', { mine: mine() });
  choose((r.ok ? r.list : []).find((e) => e.key === key) ?? null, scroll);
}

/** Opens the Code Library on an entry key ("G90|L"), on a code ("G71"), or on the main
 *  code of the caret's line (G71 when it has none). */
export function openCodeLibrary({ key, code, search } = {}) {
  const dlg = openDlg('cddlg');
  $('cdQ').value = search ?? '';
  renderMyCodes();
  if (key) {
    chooseKey(key, true);
  } else {
    let entry = code ? entryFor(code) : null;
    if (!entry && !code) {
      const help = call('codeHelpLine', { line: caretLine().text, machine: machine(), mine: mine() });
      entry = help.ok && help.main ? help.main : null;
    }
    if (!entry && search === undefined) entry = entryFor('G71');
    if (entry) choose(entry, true);
    else renderList(true);
  }
  if (search === undefined) $('cdQ').focus();
  return dlg;
}

function insertBuilt() {
  const lines = builtLines(!!state.autoSemi);
  if (!lines.length) return;
  closeDlg('cddlg');
  const ta = $('ta');
  const line = caretLine();
  const text = (ta.value.length ? '\n' : '') + lines.join('\n');
  ta.focus();
  ta.setRangeText(text, line.end, line.end, 'end');
  editorChanged();
  refreshCodeHelp();
}

async function copyBuilt() {
  const text = builtLines(false).join('\n');
  try {
    await navigator.clipboard.writeText(text);
    toast('Copied');
  } catch {
    toast('Copy not available here – use Insert');
  }
}

// ---- My machine's codes ----

function renderMyCodes() {
  const numbers = Object.keys(state.mcu).map(Number).sort((a, b) => a - b);
  $('cdMList').innerHTML = numbers.length
    ? numbers.map((n) => `<div class="cdmrow"><b>M${n}</b><span>${esc(state.mcu[n])}</span>`
      + `<button data-remove="${n}">Remove</button></div>`).join('')
    : '<div class="cdmnone">None yet. Codes you add here are shown in the editor, the hints and the Problems list, and override the built-in meaning.</div>';
}

function myCodesChanged() {
  saveMyCodes();
  renderMyCodes();
  if (chosen && !$('cddlg').hidden) {
    // The chosen row may have been replaced by, or given back from, a user's code.
    const again = call('codeList', { mine: mine() });
    const list = again.ok ? again.list : [];
    chosen = list.find((e) => e.key === chosenKey) ?? entryFor(chosen.p);
    chosenKey = chosen ? chosen.key : '';
    renderForm();
  }
  renderList(false);
  runAnalysis();
}

function addMyCode() {
  const r = call('myCodeCheck', { number: $('cdMn').value, text: $('cdMt').value });
  if (!r.ok) {
    toast(r.err);
    return;
  }
  state.mcu = { ...state.mcu, [r.n]: r.text };
  $('cdMn').value = '';
  $('cdMt').value = '';
  myCodesChanged();
  toast(r.message);
}

function removeMyCode(n) {
  const next = { ...state.mcu };
  delete next[n];
  state.mcu = next;
  myCodesChanged();
}

// ---- The editor's right-click menu ----

/** The "❓ Help" entries for a line of the editor (from 0): [{ label, run }]. The editor's
 *  right-click menu shows them; each run() opens the Code Library accordingly. */
export function codeHelpMenuItems(lineIndex) {
  const r = call('codeHelpMenu', { text: $('ta').value, line: lineIndex, machine: machine(), mine: mine() });
  const items = r.ok ? r.items : [{ label: '❓ G/M code help', code: '', known: 0 }];
  return items.map((item) => ({
    label: item.label,
    run: () => {
      if (!item.code) openCodeLibrary({ code: 'G71' });
      else if (item.known) openCodeLibrary({ key: item.key });
      else {
        openCodeLibrary({ search: item.code });
        toast(`${item.code} isn’t in the G/M code list – showing the closest matches`);
      }
    },
  }));
}

// ---- Start-up ----

function addLibraryButton() {
  if ($('bCodes')) return;
  const button = document.createElement('button');
  button.id = 'bCodes';
  button.textContent = '📖 Code Library';
  button.title = 'Look up G and M codes and build lines';
  const top = $('top');
  top.insertBefore(button, top.querySelector('.grow'));
  button.addEventListener('click', () => openCodeLibrary());
}

export function initCodes() {
  state.mcu = loadMyCodes();
  addLibraryButton();
  const bar = helpBar();
  // Chips must not take the focus from the editor, so the caret stays where it was.
  bar.addEventListener('mousedown', (e) => {
    if (e.target.closest('button')) e.preventDefault();
  });
  bar.addEventListener('click', (e) => {
    const chip = e.target.closest('button');
    if (chip?.dataset.letter) insertLetter(chip.dataset.letter);
    else if (chip?.dataset.open) openCodeLibrary({ key: chip.dataset.open });
    else if (e.target.closest('.chmuted b')) openCodeLibrary();
  });
  const ta = $('ta');
  for (const type of ['click', 'keyup', 'input']) ta.addEventListener(type, refreshCodeHelp);
  addAnalysisStep('code help line', refreshCodeHelp);

  $('cdQ').addEventListener('input', () => renderList(true));
  $('cdQ').addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    const first = $('cdList').querySelector('.cdrow');
    if (first) chooseKey(first.dataset.key, true);
  });
  $('cdList').addEventListener('click', (e) => {
    const row = e.target.closest('.cdrow');
    if (row) chooseKey(row.dataset.key, false);
  });
  $('cdForm').addEventListener('input', renderBuilt);
  $('cdIns').addEventListener('click', insertBuilt);
  $('cdCopy').addEventListener('click', copyBuilt);
  $('cdClose').addEventListener('click', () => closeDlg('cddlg'));
  $('cdMAdd').addEventListener('click', addMyCode);
  for (const id of ['cdMn', 'cdMt']) {
    $(id).addEventListener('keydown', (e) => {
      if (e.key === 'Enter') addMyCode();
    });
  }
  $('cdMList').addEventListener('click', (e) => {
    const b = e.target.closest('button[data-remove]');
    if (b) removeMyCode(b.dataset.remove);
  });
  refreshCodeHelp();
}
