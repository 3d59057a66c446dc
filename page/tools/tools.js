// 🔧 Tool Manager (tdlg), the insert guide (igdlg), the stick-out help (sodlg) and the
// centre-drill chart (pldlg). The table's rules live in the engine; this module draws the
// rows, sends each edit to the engine and stores the default list.
import { call } from '../engine.js';
import { closeDlg, onDlgClose, openDlg, topDlg } from '../ui/dialogs.js';
import { esc } from '../ui/escape.js';
import { toast } from '../ui/toast.js';
import { runAnalysis, state } from '../state.js';
import { readKey, writeKey } from '../workspace/store.js';

const DEFAULT_KEY = 'gcbp_defTL';
const $ = (id) => document.getElementById(id);

let catalog = null;       // engine catalogue for the current unit
let catalogUnit = '';
let defaultCache = null;  // the saved default list, read once until the next write
let guideFor = -1;        // row whose insert the guide picks, or -1
let quietClose = false;   // Escape and ✕ close without the saved message

let unitFor = { text: null, marked: null, unit: 'inch' };

/** The program's unit: its G20/G21, else the unit marked for the tab. */
export function unit() {
  const marked = state.markedUnit === 'mm' ? 'mm' : 'inch';
  if (unitFor.text !== state.text || unitFor.marked !== marked) {
    const answer = call('toolUnit', { text: state.text ?? '', marked });
    unitFor = { text: state.text, marked, unit: answer.ok ? answer.unit : marked };
  }
  return unitFor.unit;
}

function cat() {
  if (!catalog || catalogUnit !== unit()) {
    const answer = call('toolsCatalog', { unit: unit() });
    if (!answer.ok) throw new Error(answer.err);
    catalog = answer;
    catalogUnit = unit();
  }
  return catalog;
}

// ---- Default list ----

/** The saved default list (possibly empty); a broken store reads as none. */
export function savedDefaults() {
  if (defaultCache) return defaultCache;
  let saved = [];
  try {
    const raw = readKey(DEFAULT_KEY);
    const list = raw ? JSON.parse(raw) : [];
    if (Array.isArray(list) && list.length) {
      // Normalised once: old offset fields converted, old types renamed.
      const answer = call('toolsView', { tools: list, unit: unit() });
      if (answer.ok) saved = answer.tools;
    }
  } catch {
    saved = [];
  }
  defaultCache = saved;
  return saved;
}

/** Forgets the cached default list: call after anything else writes or clears the store. */
export function forgetDefaultTools() {
  defaultCache = null;
}

function saveDefault() {
  const answer = call('toolsSaveDefault', { tools: state.tools });
  if (!answer.ok) return toast(answer.err);
  if (!writeKey(DEFAULT_KEY, JSON.stringify(answer.tools))) return toast('Could not save – this browser is blocking storage');
  forgetDefaultTools();
  toast(answer.message);
}

function loadDefault() {
  const saved = savedDefaults();
  if (!saved.length) {
    toast('No default tools saved yet – set up your tools, then press ⭐ Save as default');
    return;
  }
  state.tools = structuredClone(saved);
  drawRows();
  toast('Default tools loaded');
}

// ---- Program hooks ----

/** Sets the table up from a program's comments (after a paste or a file open); true when it changed. */
export function setUpToolsFromText(text) {
  const answer = call('toolsFromComments', { tools: state.tools, defaults: savedDefaults(), text, unit: unit() });
  if (!answer.ok || !answer.changed.length) return false;
  state.tools = answer.tools;
  document.dispatchEvent(new CustomEvent('tvx:tools', { detail: { reason: 'comments' } }));
  if (!$('tdlg').hidden) drawRows();
  toast(answer.message, 9000);
  return true;
}

// ---- Pictures ----

/** The insert picture as SVG mark-up: outline in the tool colour, hole, red cutting corner. */
export function insertSvg(picture, colour, size = 40) {
  const col = esc(colour || '#1f6feb');
  const title = `<title>${esc(picture.title)}</title>`;
  if (!picture.known) {
    return `<svg class="ipic" width="${size}" height="${size}" viewBox="0 0 40 40">${title}`
      + '<rect x="6" y="6" width="28" height="28" rx="6" fill="none" stroke="currentColor" stroke-dasharray="3 3" opacity=".6"/></svg>';
  }
  const shape = picture.round
    ? `<circle cx="${picture.cx}" cy="${picture.cy}" r="${picture.r}"`
    : `<polygon points="${picture.pts.map((p) => `${p[0].toFixed(2)},${p[1].toFixed(2)}`).join(' ')}"`;
  const [hx, hy] = picture.holeAt;
  const hole = picture.hole ? `<circle cx="${hx.toFixed(2)}" cy="${hy.toFixed(2)}" r="3.2" fill="var(--panel)" stroke="${col}"/>` : '';
  const [cx, cy] = picture.corner;
  return `<svg class="ipic" width="${size}" height="${size}" viewBox="0 0 40 40">${title}`
    + `${shape} fill="${col}" fill-opacity=".22" stroke="${col}" stroke-width="1.4" stroke-linejoin="round"/>`
    + `${hole}<circle cx="${cx.toFixed(2)}" cy="${cy.toFixed(2)}" r="2.6" fill="#e11d48"/></svg>`;
}

// ---- Rows ----

const num = (v) => (v ? String(+(+v).toFixed(5)) : '');
const field = (i, f, value, extra = '') =>
  `<input type="number" class="tnum" data-i="${i}" data-f="${f}" value="${esc(value)}" step="any" min="0" ${extra}>`;
const labelled = (label, control, cls = '') => `<label class="tfield ${cls}"><span>${label}</span>${control}</label>`;

function typeSelect(i, type) {
  return `<select data-i="${i}" data-f="type" title="Tool type">${cat().types
    .map((t) => `<option value="${esc(t.name)}"${t.name === type ? ' selected' : ''}>${esc(t.shown)}</option>`)
    .join('')}</select>`;
}

function insertSelect(i, tool) {
  const none = tool.type === 'End mill' || tool.type === 'Ball mill' || tool.type === 'Drill' ? '—' : 'Not set';
  const options = cat().inserts.map((ins) => {
    const desc = ins.description.replace(/^\d+°\s*/, '');
    // The round insert's description already starts with "round".
    const text = ins.angle ? `${ins.angle}° ${desc}` : desc;
    return `<option value="${ins.code}"${ins.code === tool.ins ? ' selected' : ''}>${ins.code} – ${esc(text)}</option>`;
  });
  return `<select data-i="${i}" data-f="ins" class="tins" title="Insert shape"><option value="">${none}</option>${options.join('')}</select>`;
}

function noseSelect(i, tool, row) {
  const radii = cat().noseRadii;
  const other = row.nrIndex < 0;
  const options = radii.map((r, k) =>
    `<option value="${k}" title="${esc(r.text)}"${k === row.nrIndex ? ' selected' : ''}>${esc(r.shown)}</option>`);
  const box = other ? field(i, 'nr', num(tool.nr), 'title="Nose radius" class="tnum tnr"') : '';
  return `<select data-i="${i}" data-f="nrSel" class="tnrsel" title="${esc(other ? 'Other nose radius' : radii[row.nrIndex].text)}">`
    + `${options.join('')}<option value="other"${other ? ' selected' : ''}>Other…</option></select>${box}`;
}

function insertCells(i, tool, row) {
  switch (tool.type) {
    case 'Drill':
    case 'Center':
      return '<span class="tnone">— no insert</span><span class="tnone">— no nose radius</span>';
    case 'Groove':
      return `<span class="tnone">Groove insert</span>${labelled('Width', field(i, 'width', num(tool.nr * 2)))}`;
    case 'Thread':
      return '<span class="tnone">Threading insert (60°)</span><span class="tnone">— pitch comes from the program (F)</span>';
    default:
      return `<button class="tpic" data-i="${i}" title="${esc(row.picture.title)} – click to pick a shape">${insertSvg(row.picture, tool.col)}</button>`
        + insertSelect(i, tool) + noseSelect(i, tool, row);
  }
}

function sizeRow(i, tool, row) {
  const turning = ['OD turn', 'Finisher', 'Facing'].includes(tool.type);
  if (!row.known || ['Drill', 'Center', 'Groove', 'Thread'].includes(tool.type)) return '';
  return `<div class="tsub">${labelled('Size (ANSI)', `<input type="text" data-i="${i}" data-f="isz" value="${esc(tool.isz ?? '')}" placeholder="432" class="tisz">`)}`
    + labelled('IC', field(i, 'ic', num(tool.ic)))
    + labelled('Thickness', field(i, 'th', num(tool.th)))
    + (turning ? labelled('Holder shank', field(i, 'hw', num(tool.hw))) + labelled('Holder length', field(i, 'hl', num(tool.hl))) : '')
    + `<span class="tsum">${esc(row.summary)}</span></div>`;
}

function insideRow(i, tool) {
  if (!['Boring', 'Drill', 'Center'].includes(tool.type)) return '';
  let out = '<div class="tsub">';
  if (tool.type === 'Boring') {
    out += labelled('Insert', `<select data-i="${i}" data-f="ori"><option value="up"${tool.ori !== 'down' ? ' selected' : ''}>Up (normal)</option>`
      + `<option value="down"${tool.ori === 'down' ? ' selected' : ''}>Upside down</option></select>`);
    out += labelled('Bar Ø', field(i, 'bd', num(tool.bd)));
  }
  if (tool.type === 'Drill') out += labelled('Drill Ø', field(i, 'bd', num(tool.bd)));
  if (tool.type === 'Center') {
    const sizes = cat().centerDrills.map((s) =>
      `<option value="${s.size}"${String(s.size) === tool.csz ? ' selected' : ''}>${esc(s.label)}</option>`);
    out += labelled('Size', `<select data-i="${i}" data-f="csz"><option value="">Custom</option>${sizes.join('')}</select>`);
    out += labelled('Body Ø', field(i, 'bd', num(tool.bd)));
    out += '<button class="thelp" data-help="pldlg" title="Measuring a center drill">?</button>';
    out += labelled('Pilot Ø', field(i, 'pd', num(tool.pd)));
    out += labelled('Pilot length', field(i, 'pl', num(tool.pl)));
  } else {
    out += labelled('Stick-out length', field(i, 'bl', num(tool.bl)));
    out += '<button class="thelp" data-help="sodlg" title="What is stick-out?">?</button>';
  }
  return `${out}</div>`;
}

function drawRows() {
  const answer = call('toolsView', { tools: state.tools, unit: unit() });
  if (!answer.ok) {
    $('trows').textContent = answer.err;
    return;
  }
  state.tools = answer.tools;
  const html = state.tools.map((tool, i) => {
    const row = answer.rows[i];
    return `<div class="trow${row.dup ? ' dup' : ''}" data-i="${i}">`
      + '<div class="tmain">'
      + `<span class="thandle" data-i="${i}" title="Drag to change the order">⠿</span>`
      + `<label class="tfield tsmall"><span>Tool</span>${field(i, 'tool', row.tool, 'max="99" step="1" title="Tool number"')}<span class="tgap">&nbsp;</span></label>`
      + `<label class="tfield tsmall"><span>Offset</span>${field(i, 'offset', row.offset, `max="99" step="1" title="Offset number – the program calls this tool as ${row.code}"`)}<span class="tcode">${row.code}</span></label>`
      + `<input type="text" class="tname" data-i="${i}" data-f="name" value="${esc(tool.name)}" placeholder="Name" title="Name">`
      + typeSelect(i, tool.type)
      + insertCells(i, tool, row)
      + `<input type="color" data-i="${i}" data-f="col" value="${esc(/^#[0-9a-f]{6}$/i.test(tool.col) ? tool.col : '#1f6feb')}" title="Colour of its path">`
      + `<button class="tdel" data-i="${i}" title="Remove this tool">✕</button>`
      + '</div>'
      + sizeRow(i, tool, row) + insideRow(i, tool)
      + '</div>';
  });
  $('trows').innerHTML = html.join('') || '<div class="tempty">No tools yet – press + Add tool.</div>';
  const dup = answer.rows.find((r) => r.dup);
  $('tmsg').textContent = dup ? `${dup.code} is already in the list – change the tool or offset` : '';
}

function edit(i, f, value) {
  const answer = call('toolEdit', { tools: state.tools, index: i, field: f, value: String(value), unit: unit() });
  if (!answer.ok) return toast(answer.err);
  state.tools = answer.tools;
  if (answer.message) toast(answer.message);
}

// Redraw after an edit, keeping the focus on the control that had it (the row may be rebuilt).
function redrawKeepingFocus(focusField) {
  setTimeout(() => {
    const el = document.activeElement;
    const at = el?.closest?.('#trows') ? { i: el.dataset.i, f: el.dataset.f } : null;
    drawRows();
    const want = focusField ?? at;
    if (want) $('trows').querySelector(`[data-i="${want.i}"][data-f="${want.f}"]`)?.focus();
  }, 0);
}

// ---- Drag to reorder ----

let drag = null;

function dropPlace(y) {
  const rows = [...$('trows').querySelectorAll('.trow')];
  for (const row of rows) {
    const box = row.getBoundingClientRect();
    if (y < box.top || y > box.bottom) continue;
    const onto = +row.dataset.i;
    const below = y > box.top + box.height / 2;
    // Only where the row would really move: not onto itself or the gaps beside it.
    const lands = onto + (below ? 1 : 0);
    if (lands === drag.from || lands === drag.from + 1) return null;
    return { onto, below, row };
  }
  return null;
}

function showDropLine(place) {
  const line = $('tdrop');
  if (!place) {
    line.hidden = true;
    return;
  }
  const box = place.row.getBoundingClientRect();
  const host = $('trows').getBoundingClientRect();
  line.hidden = false;
  line.style.top = `${(place.below ? box.bottom : box.top) - host.top + $('trows').scrollTop - 1}px`;
}

function startDrag(e) {
  const handle = e.target.closest('.thandle');
  if (!handle) return;
  e.preventDefault();
  drag = { from: +handle.dataset.i, place: null };
  handle.closest('.trow').classList.add('dragging');
  handle.setPointerCapture(e.pointerId);
  if (!$('tdrop')) {
    const line = document.createElement('div');
    line.id = 'tdrop';
    line.hidden = true;
    $('trows').appendChild(line);
  }
}

function moveDrag(e) {
  if (!drag) return;
  drag.place = dropPlace(e.clientY);
  showDropLine(drag.place);
}

function endDrag() {
  if (!drag) return;
  const { from, place } = drag;
  drag = null;
  if (place) {
    const answer = call('toolMove', { tools: state.tools, from, onto: place.onto, below: place.below });
    if (answer.ok) state.tools = answer.tools;
  }
  drawRows();
}

// ---- Insert guide ----

function openGuide(forRow = -1) {
  guideFor = forRow;
  const tool = forRow >= 0 ? state.tools[forRow] : null;
  $('igFor').textContent = tool ? `Click an insert to use it for ${tool.name}` : '';
  $('igFor').hidden = !tool;
  $('igCards').innerHTML = cat().inserts.map((ins) => {
    const on = tool && tool.ins === ins.code ? ' on' : '';
    return `<button class="igcard${on}" data-code="${ins.code}"${tool ? '' : ' tabindex="-1"'}>`
      + `${insertSvg(ins.picture, tool?.col || '#1f6feb', 56)}<span class="igtext">`
      + `<span><b>${ins.code}</b> <span class="igangle">${ins.angle ? `${ins.angle}°` : 'round'}</span></span>`
      + `<span class="igdesc">${esc(ins.description)}</span><span class="iguse">${esc(ins.use)}</span></span></button>`;
  }).join('');
  $('igCards').classList.toggle('pick', !!tool);
  openDlg('igdlg');
}

function pickInsert(code) {
  if (guideFor < 0) return;
  const i = guideFor;
  edit(i, 'ins', code);
  guideFor = -1;
  closeDlg('igdlg');
  drawRows();
  toast(`${state.tools[i].name}: ${code} insert`);
}

function drawChart() {
  $('plRows').innerHTML = cat().centerHoles.map((r) =>
    `<tr><td>${esc(r.weight)}</td><td>${esc(r.drill)}</td><td>${esc(r.a)}″</td><td>${esc(r.b)}″</td><td>${esc(r.depth)}</td></tr>`).join('');
}

// ---- Opening and closing ----

export function openToolManager() {
  drawRows();
  openDlg('tdlg');
}

function closed() {
  const quiet = quietClose;
  quietClose = false;
  $('tdrop')?.remove();
  runAnalysis();
  document.dispatchEvent(new CustomEvent('tvx:tools', { detail: { reason: 'manager' } }));
  if (!quiet) toast('✓ Tool Manager saved');
}

export function initTools() {
  if (!state.tools.length) state.tools = call('toolsCatalog', { unit: 'inch' }).firstStart ?? [];
  const top = $('top');
  if (top && !$('toolBtn')) {
    const button = document.createElement('button');
    button.id = 'toolBtn';
    button.textContent = '🔧 Tool Manager';
    button.title = 'Tools, inserts and nose radii the simulation cuts with';
    top.insertBefore(button, top.querySelector('.grow'));
    button.addEventListener('click', openToolManager);
  }

  $('tAdd').addEventListener('click', () => {
    const answer = call('toolAdd', { tools: state.tools, unit: unit() });
    if (!answer.ok) return toast(answer.err);
    state.tools = answer.tools;
    drawRows();
    $('trows').querySelector(`[data-i="${state.tools.length - 1}"][data-f="name"]`)?.focus();
  });
  $('tGuide').addEventListener('click', () => openGuide(-1));
  $('tSaveDef').addEventListener('click', saveDefault);
  $('tLoadDef').addEventListener('click', loadDefault);
  $('tDone').addEventListener('click', () => closeDlg('tdlg'));
  onDlgClose('tdlg', closed);

  // Escape and ✕ close quietly; Done and a click outside say it was saved.
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && topDlg() === $('tdlg')) quietClose = true;
  }, true);
  $('tdlg').querySelector('.dlgx').addEventListener('click', () => { quietClose = true; }, true);

  const rows = $('trows');
  rows.addEventListener('change', (e) => {
    const el = e.target;
    if (!el.dataset?.f) return;
    const i = +el.dataset.i;
    const f = el.dataset.f;
    edit(i, f, el.value);
    redrawKeepingFocus(f === 'nrSel' && el.value === 'other' ? { i, f: 'nr' } : null);
  });
  rows.addEventListener('click', (e) => {
    const del = e.target.closest('.tdel');
    if (del) {
      state.tools.splice(+del.dataset.i, 1);
      drawRows();
      return;
    }
    const pic = e.target.closest('.tpic');
    if (pic) return openGuide(+pic.dataset.i);
    const help = e.target.closest('.thelp');
    if (help) {
      if (help.dataset.help === 'pldlg') drawChart();
      openDlg(help.dataset.help);
    }
  });
  // Number boxes here change only by typing: no wheel, no arrow keys.
  for (const box of [rows, $('igdlg')]) {
    box.addEventListener('wheel', (e) => {
      if (e.target.matches?.('input[type=number]') && document.activeElement === e.target) e.preventDefault();
    }, { passive: false });
  }
  rows.addEventListener('keydown', (e) => {
    if ((e.key === 'ArrowUp' || e.key === 'ArrowDown') && e.target.matches('input[type=number]')) e.preventDefault();
    if (e.key === 'Enter' && e.target.matches('input')) e.target.blur();
  });
  rows.addEventListener('pointerdown', startDrag);
  rows.addEventListener('pointermove', moveDrag);
  rows.addEventListener('pointerup', endDrag);
  rows.addEventListener('pointercancel', endDrag);

  $('igCards').addEventListener('click', (e) => {
    const card = e.target.closest('.igcard');
    if (card) pickInsert(card.dataset.code);
  });
  onDlgClose('igdlg', () => { guideFor = -1; });

  // A paste of three lines or more sets the tools up from its comments.
  $('ta')?.addEventListener('paste', (e) => {
    const pasted = e.clipboardData?.getData('text') ?? '';
    if (pasted.split('\n').length < 3) return;
    setTimeout(() => {
      if (setUpToolsFromText(pasted)) runAnalysis();
    }, 0);
  });
}
