// The ✎ Format menu and its two dialogs. Every transform runs in the engine; this module
// only gathers the choices, puts the new text into the editor and shows the message.
import { call } from '../engine.js';
import { replaceText } from '../editor/editor.js';
import { runAnalysis, state } from '../state.js';
import { closeDlg, openDlg } from '../ui/dialogs.js';
import { closeMenu } from '../ui/menus.js';
import { switchUnits } from '../text/unit.js';
import { toast } from '../ui/toast.js';

const $ = (id) => document.getElementById(id);
const editor = () => $('ta');

// Not stored: starts off with every page start.
let dropLeadingZero = false;
// The two snapshots of the last unit conversion (before, after), for the exact way back.
let unitSnaps = null;
// The selected line range when the Shift / Mirror dialog opened (0-based, inclusive).
let selection = { first: 0, last: 0 };

/** Puts a new program text into the editor as one undoable edit, keeping the scroll position. */
export function replaceProgramText(text) {
  // Through the editor: one step in its undo history, scroll and caret kept, analysis run.
  replaceText(text);
}

const unitWord = (unit) => (unit === 'mm' ? 'millimeters' : 'inches');

function programText() {
  return editor().value;
}

// A transform answer: the new text goes into the editor, the message into a toast.
function applyAnswer(ans) {
  if (!ans.ok) {
    toast(ans.err);
    return false;
  }
  if (ans.changed && ans.text !== programText()) replaceProgramText(ans.text);
  toast(ans.message);
  return true;
}

function runEntry(kind) {
  const text = programText();
  const unit = state.markedUnit;
  switch (kind) {
    case 'spaces': return applyAnswer(call('addSpaces', { text }));
    case 'nospaces': return applyAnswer(call('removeSpaces', { text }));
    case 'decimals': return applyAnswer(call('setDecimalPlaces', { text, places: state.dec, unit }));
    case 'trim': return applyAnswer(call('trimZeros', { text, dropLeadingZero }));
    case 'semicolons': return applyAnswer(call('addSemicolons', { text }));
    case 'renumber': return openRenumber();
    case 'shift': return openShiftMirror();
    case 'tomm': return convert('mm');
    case 'toinch': return convert('inch');
    case 'switch': return switchUnits();
    default: return false;
  }
}

function convert(to) {
  const ans = call('convertUnits', {
    text: programText(), unit: state.markedUnit, to,
    settings: state.settings, tools: state.tools, snaps: unitSnaps,
  });
  if (!ans.ok) return toast(ans.err);
  if (ans.changed) {
    // Settings and tools first, so the analysis that follows the new text sees them.
    state.markedUnit = ans.unit;
    state.settings = ans.settings;
    state.tools = ans.tools ?? [];
    unitSnaps = ans.snaps;
    if (ans.text !== programText()) replaceProgramText(ans.text);
    else runAnalysis();
    // The stock, tools and home are in the new unit's numbers: the graph is fitted to them.
    document.dispatchEvent(new CustomEvent('tvx:settings', { detail: { source: 'convert', fit: true } }));
  }
  return toast(ans.message);
}

function refreshUnitLine() {
  const ans = call('unit', { text: programText(), marked: state.markedUnit });
  if (ans.ok) $('fmtUnit').textContent = `Units · this program is in ${unitWord(ans.unit)}`;
}

// ---- 🔢 Renumber N blocks ----

function renumberMode() {
  return document.querySelector('input[name=rnMode]:checked').value;
}

function openRenumber() {
  $('rnErr').textContent = '';
  $('rnNums').hidden = renumberMode() === 'remove';
  openDlg('rndlg');
  $('rnOk').focus();
}

function applyRenumber() {
  const ans = call('renumberBlocks', {
    text: programText(), mode: renumberMode(),
    start: $('rnStart').value, step: $('rnStep').value,
  });
  if (!ans.ok || ans.keep) {
    $('rnErr').textContent = ans.ok ? ans.message : ans.err;
    return;
  }
  closeDlg('rndlg');
  applyAnswer(ans);
}

// ---- ↔ Shift / Mirror ----

const isMill = () => state.settings?.type === 'mill';
const smOp = () => document.querySelector('input[name=smOp]:checked').value;
const smAxis = () => document.querySelector('input[name=smAxis]:checked')?.value ?? 'Z';

function selectedLines() {
  const ta = editor();
  const text = ta.value;
  const start = ta.selectionStart;
  let end = ta.selectionEnd;
  // A selection of whole lines ends at the start of the next one; that line is not meant.
  if (end > start && text[end - 1] === '\n') end -= 1;
  const lineOf = (at) => text.slice(0, at).split('\n').length - 1;
  return { first: lineOf(start), last: lineOf(Math.max(start, end)) };
}

function updateShiftNote() {
  const axis = smAxis();
  const mill = isMill();
  const mirror = smOp() === 'mirror';
  $('smAmtL').textContent = mirror ? `Mirror about ${axis} =` : `Move ${axis} by`;
  let note;
  if (mirror) {
    note = `Every ${axis} value becomes its mirror image about ${axis}${$('smAmt').value.trim()}. G2 ↔ G3 swap`
      + (mill ? ', I/J signs flip' : ', W, K and corner C/R signs flip') + ' to match.';
  } else {
    note = `Adds the amount to every absolute ${axis} value`
      + (!mill && axis === 'X' ? ' (a diameter amount, because X is a diameter)' : '') + '.';
  }
  note += mill
    ? ' Lines with G28, G92, G4 and incremental moves (G91) are left alone.'
    : ' Lines with G28, G50, G4 and incremental moves (U, W) are left alone.';
  $('smNote').textContent = note;
}

function openShiftMirror() {
  const axes = isMill() ? ['X', 'Y', 'Z'] : ['Z', 'X'];
  const keep = smAxis();
  $('smAxes').innerHTML = axes.map((a) => `<label><input type="radio" name="smAxis" value="${a}"${a === (axes.includes(keep) ? keep : 'Z') ? ' checked' : ''}> ${a}</label>`).join('');
  selection = selectedLines();
  $('smSelL').textContent = selection.first === selection.last
    ? `Only line ${selection.first + 1}`
    : `Only the selected lines (${selection.first + 1}–${selection.last + 1})`;
  document.querySelector(`input[name=smLines][value=${selection.last > selection.first ? 'sel' : 'all'}]`).checked = true;
  $('smErr').textContent = '';
  updateShiftNote();
  openDlg('smdlg');
  $('smAmt').focus();
  $('smAmt').select();
}

function applyShiftMirror() {
  const onlySelected = document.querySelector('input[name=smLines]:checked').value === 'sel';
  const ans = call('shiftMirror', {
    text: programText(), op: smOp(), axis: smAxis(), amount: $('smAmt').value,
    machine: isMill() ? 'mill' : 'lathe', unit: state.markedUnit,
    ...(onlySelected ? selection : {}),
  });
  if (!ans.ok || ans.keep) {
    $('smErr').textContent = ans.ok ? ans.message : ans.err;
    return;
  }
  closeDlg('smdlg');
  applyAnswer(ans);
}

export function initFormat() {
  // Kept in the workspace record as `dec` and `autoSemi2` once it is written; the editor
  // adds the semicolon on Enter.
  state.dec ??= 4;
  state.autoSemi ??= 0;

  const menu = $('fmtMenu');
  const top = $('top');
  top.insertBefore(menu, top.querySelector('.grow'));
  $('fmtBtn').addEventListener('click', () => {
    refreshUnitLine();
    $('fmtDec').value = String(state.dec);
    $('fmtLead').checked = dropLeadingZero;
    $('fmtSemi').checked = !!state.autoSemi;
  });
  menu.querySelector('.mlist').addEventListener('click', (e) => {
    const item = e.target.closest('[data-fmt]');
    if (!item) return;
    closeMenu();
    runEntry(item.dataset.fmt);
  });
  $('fmtDec').addEventListener('change', () => {
    const n = Math.round(Number($('fmtDec').value));
    state.dec = Number.isFinite(n) ? Math.min(6, Math.max(1, n)) : 4;
    $('fmtDec').value = String(state.dec);
  });
  $('fmtLead').addEventListener('change', () => { dropLeadingZero = $('fmtLead').checked; });
  $('fmtSemi').addEventListener('change', () => { state.autoSemi = $('fmtSemi').checked ? 1 : 0; });

  for (const r of document.querySelectorAll('input[name=rnMode]')) {
    r.addEventListener('change', () => {
      $('rnNums').hidden = renumberMode() === 'remove';
      $('rnErr').textContent = '';
    });
  }
  $('rnOk').addEventListener('click', applyRenumber);
  $('rnNo').addEventListener('click', () => closeDlg('rndlg'));
  for (const id of ['rnStart', 'rnStep']) {
    $(id).addEventListener('keydown', (e) => {
      if (e.key !== 'Enter') return;
      // The editor takes the focus back; the Enter must not type into it.
      e.preventDefault();
      applyRenumber();
    });
  }

  $('smdlg').addEventListener('change', (e) => {
    if (e.target.name === 'smOp' || e.target.name === 'smAxis') updateShiftNote();
  });
  $('smAmt').addEventListener('input', updateShiftNote);
  $('smAmt').addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    applyShiftMirror();
  });
  $('smOk').addEventListener('click', applyShiftMirror);
  $('smNo').addEventListener('click', () => closeDlg('smdlg'));

}
