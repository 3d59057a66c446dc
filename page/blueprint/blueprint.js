// 📐 Blueprint → Part (bpdlg): a customer drawing (PDF page or picture) shown beside the tab's
// table of turned steps. PDF.js gives the page and its text, Tesseract.js reads drawings without
// text; the engine reads the dimensions, lays out the steps, writes the program and fits the
// stock. This file loads, draws and wires the dialog only.
import { call, cleanOcrImage } from '../engine.js';
import { closeDlg, onDlgClose, openDlg } from '../ui/dialogs.js';
import { esc } from '../ui/escape.js';
import { toast } from '../ui/toast.js';
import { replaceText } from '../editor/editor.js';
import { requestDraw, runAnalysis, state } from '../state.js';
import { addOverlay, dropDrawingCaches, fit } from '../view/view.js';
import { saveWorkspaceSoon } from '../workspace/store.js';

const $ = (id) => document.getElementById(id);

const PDFJS_SOURCES = [
  'https://cdn.jsdelivr.net/npm/pdfjs-dist@4.10.38/build/',
  'https://unpkg.com/pdfjs-dist@4.10.38/build/',
];
const TESS_PUBLIC = 'https://cdn.jsdelivr.net/npm/tesseract.js@5.1.1/dist/tesseract.esm.min.js';
const desktop = () => globalThis.TORNAVIX_DESKTOP === 1;
const OCR_MAX = 5200;
const WHITELIST = '0123456789.RXrx()/-°';
const SCAN_NOTE = 'This drawing’s text was saved as lines, so the numbers are being read like a scan. It takes about half a minute.';

// ---- The drawing being viewed (not stored; reset when a file is opened) ----

const blank = () => ({
  name: '', kind: '', pdf: null, pages: 0, page: 1, img: null, rot: 0, scale: 0,
  dims: [], hits: [], chips: [], notes: ['No drawing loaded yet.'], ocr: false,
  words: {}, ignore: {}, pdfTurned: new Set(), ocrTurned: false, reading: null,
});
let drawing = blank();
let focus = null;        // the last focused step box {row, box}
let ignoreMode = false;
let renderTask = null;
let generation = 0;      // a newer file or page drops what an older one still does
let pdfjs = null;
let tess = null;         // {worker} once started
let lastAnswer = null;   // the engine's answer for the table as shown

const unit = () => (state.unit === 'mm' ? 'mm' : 'inch');
const bp = () => {
  if (!state.blueprint) state.blueprint = { rows: [], mode: 'cum', show: 1 };
  return state.blueprint;
};
const pageKey = () => (drawing.kind === 'pdf' ? `${drawing.page}:${drawing.rot}` : 'img');

// ---- The step table ----

function run(ops = []) {
  const answer = call('blueprintRun', { bp: bp(), ops, settings: state.settings ?? {}, unit: unit(), editor: state.text ?? '' });
  if (!answer.ok) {
    toast(answer.err);
    return null;
  }
  return answer;
}

/** Applies the user's actions to the tab's table; the table is saved and the graph follows. */
function apply(ops) {
  const answer = run(ops);
  if (!answer) return null;
  const before = JSON.stringify(bp());
  const after = JSON.stringify(answer.bp);
  if (before !== after) {
    state.blueprint = { ...answer.bp, show: bp().show };
    saveWorkspaceSoon();
    requestDraw();
  }
  lastAnswer = answer;
  renderRows();
  renderSummary(answer);
  return answer;
}

function refresh() {
  lastAnswer = run();
  renderRows();
  if (lastAnswer) renderSummary(lastAnswer);
}

const EDGES = [['', 'none'], ['ch', 'Chamfer'], ['r', 'Radius']];

function edgeSelect(i, f, value) {
  const opts = EDGES.map(([v, t]) => `<option value="${v}"${v === value ? ' selected' : ''}>${t}</option>`).join('');
  return `<select data-i="${i}" data-f="${f}">${opts}</select>`;
}

function numberBox(i, f, value, title, disabled = false) {
  return `<input type="text" inputmode="decimal" data-i="${i}" data-f="${f}" value="${esc(value ?? '')}" title="${title}"`
    + `${disabled ? ' disabled' : ''} autocomplete="off" spellcheck="false">`;
}

function renderRows() {
  const b = bp();
  const step = b.mode === 'step';
  $('bpLenH').textContent = step ? 'Length' : 'Distance from face';
  $('bpCum').classList.toggle('on', !step);
  $('bpStep').classList.toggle('on', step);
  $('bpShow').checked = b.show !== 0;
  $('bpRows').innerHTML = b.rows.map((r, i) => `<tr>`
    + `<td>${i + 1}</td>`
    + `<td>${numberBox(i, 'd', r.d, 'Diameter')}</td>`
    + `<td>${numberBox(i, 'l', r.l, step ? 'Length of this step' : 'Distance from the end face')}</td>`
    + `<td>${edgeSelect(i, 'ft', r.ft ?? '')}</td>`
    + `<td>${numberBox(i, 'fs', r.fs, 'Front edge size', !r.ft)}</td>`
    + `<td>${edgeSelect(i, 'bt', r.bt ?? '')}</td>`
    + `<td>${numberBox(i, 'bs', r.bs, 'Back edge or fillet size', !r.bt)}</td>`
    + `<td><button data-del="${i}" title="Remove this step">✕</button></td></tr>`).join('');
}

function renderSummary(answer) {
  const s = answer.summary;
  let html = '';
  if (s.part) html += `<div>${esc(s.part)}</div>`;
  html += `<div class="bpbar"><span>${esc(s.stock)}</span><button id="bpFitStock" title="Set the stock to this part's size">Make stock fit this part</button></div>`;
  for (const m of s.msgs) html += `<div class="bpwarn">⚠ ${esc(m)}</div>`;
  $('bpSum').innerHTML = html;
}

function boxEl(f) {
  if (!f) return null;
  return $('bpRows').querySelector(`[data-i="${f.row}"][data-f="${f.box}"]`);
}

/** Fills a step box from a dimension: a chip gives its own, a hit box the one that suits the box. */
function useDims(dims) {
  const target = boxEl(focus) ? focus : null;
  const op = dims.length === 1 ? { op: 'use', ...dims[0] } : { op: 'use', dims };
  if (target) Object.assign(op, { row: target.row, box: target.box });
  const answer = apply([op]);
  if (!answer) return;
  const entry = answer.log[0];
  if (entry.msg) toast(entry.msg);
  if (!entry.filled) return;
  const filled = boxEl(entry.filled);
  if (filled) {
    filled.classList.add('flash');
    setTimeout(() => filled.classList.remove('flash'), 600);
  }
  focus = entry.next ?? null;
  boxEl(focus)?.focus();
}

// ---- The dimension list ----

const GROUPS = [['dia', 'Diameters'], ['len', 'Lengths'], ['rad', 'Radii'], ['ch', 'Chamfers']];

function renderDims(status) {
  const el = $('bpDims');
  if (status) {
    el.innerHTML = `<div class="bpnote">🔎 ${esc(status)}</div>`;
    return;
  }
  let html = drawing.notes.map((n) => `<div class="bpnote">${esc(n)}</div>`).join('');
  for (const [kind, head] of GROUPS) {
    const chips = drawing.chips.filter((c) => c.kind === kind);
    if (!chips.length) continue;
    html += `<div class="bphead">${head}</div><div class="bpchips">`
      + chips.map((c) => `<button class="bpchip" data-kind="${c.kind}" data-v="${c.value}">${esc(c.text)}</button>`).join('')
      + '</div>';
  }
  el.innerHTML = html;
}

function takeDims(answer) {
  drawing.hits = answer.hits;
  drawing.dims = answer.dims;
  drawing.chips = answer.chips;
  drawing.notes = answer.notes;
  renderDims();
  drawHits();
}

// ---- The drawing area ----

const stage = () => $('bpStage');

function say(text) {
  stage().innerHTML = `<div class="bpmsg">${esc(text)}</div>`;
  stage().style.width = '';
}

function areaWidth() {
  return Math.max(100, $('bpView').clientWidth - 20);
}

// Hit boxes and ignore areas over the drawing, in CSS pixels of the shown scale.
function drawHits() {
  const st = stage();
  for (const el of st.querySelectorAll('.bphit, .bpign')) el.remove();
  const s = drawing.scale || 1;
  const k = drawing.kind === 'pdf' && !drawing.ocr ? 1 : s;  // PDF text boxes come at the shown scale
  for (const [i, h] of drawing.hits.entries()) {
    const b = document.createElement('button');
    b.className = 'bphit';
    b.dataset.i = String(i);
    b.dataset.kind = h.dims[0]?.kind ?? '';
    b.title = h.title;
    Object.assign(b.style, {
      left: `${h.box[0] * k - 2}px`, top: `${h.box[1] * k - 2}px`,
      width: `${(h.box[2] - h.box[0]) * k + 4}px`, height: `${(h.box[3] - h.box[1]) * k + 4}px`,
    });
    st.appendChild(b);
  }
  for (const a of drawing.ignore[pageKey()] ?? []) {
    const d = document.createElement('div');
    d.className = 'bpign';
    Object.assign(d.style, {
      left: `${a[0] * s}px`, top: `${a[1] * s}px`, width: `${(a[2] - a[0]) * s}px`, height: `${(a[3] - a[1]) * s}px`,
    });
    st.appendChild(d);
  }
}

function showPages() {
  $('bpPages').hidden = !(drawing.kind === 'pdf' && drawing.pages > 1);
  $('bpPageN').textContent = `Page ${drawing.page} / ${drawing.pages}`;
}

// ---- Libraries ----

async function loadPdfJs() {
  if (pdfjs) return pdfjs;
  const bases = desktop() ? ['/lib/pdfjs/', ...PDFJS_SOURCES] : PDFJS_SOURCES;
  for (const base of bases) {
    try {
      const src = `${base}pdf.min.mjs`;
      const lib = await import(src);
      // The worker first: a library without its worker would parse on this thread.
      lib.GlobalWorkerOptions.workerSrc = `${base}pdf.worker.min.mjs`;
      pdfjs = lib;
      return lib;
    } catch {
      // the next copy
    }
  }
  const err = new Error('library');
  err.library = true;
  throw err;
}

async function startReader() {
  if (tess) return tess;
  renderDims('Loading the number reader (first time only)…');
  const local = desktop();
  const src = local ? '/lib/tess/tesseract.esm.min.js' : TESS_PUBLIC;
  const lib = await import(src);
  const Tesseract = lib.default ?? lib;
  const where = local ? { workerPath: '/lib/tess/worker.min.js', corePath: '/lib/tess', langPath: '/lib/tess' } : {};
  const worker = await Tesseract.createWorker('eng', Tesseract.OEM?.LSTM_ONLY ?? 1, {
    ...where,
    workerBlobURL: !local,
    logger: (m) => progress(m),
  });
  await worker.setParameters({ tessedit_pageseg_mode: '11', tessedit_char_whitelist: WHITELIST });
  tess = { worker };
  return tess;
}

let pass = 0;
function progress(m) {
  if (!drawing.reading || m.status !== 'recognizing text') return;
  const pct = Math.round((m.progress ?? 0) * 100);
  const bar = $('bpProg');
  bar.hidden = false;
  bar.value = (pass - 1 + (m.progress ?? 0)) / 3;
  drawing.reading.status = `Reading the numbers… (${pass}/3) ${pct}%`;
  renderDims(`${drawing.reading.status} ${drawing.reading.scan ? SCAN_NOTE : ''}`.trim());
}

// ---- Opening a file ----

async function openFile(file) {
  if (!file) return;
  const isPdf = file.type === 'application/pdf' || /\.pdf$/i.test(file.name);
  const isPicture = /^image\//.test(file.type) || /\.(png|jpe?g)$/i.test(file.name);
  if (!isPdf && !isPicture) return toast('Please choose a PDF or a picture (JPG / PNG)');
  drawing = blank();
  drawing.name = file.name;
  const mine = ++generation;
  renderTask?.cancel();
  ignoreMode = false;
  $('bpView').classList.remove('ign');
  say(`Opening ${file.name}…`);
  drawing.notes = [];
  renderDims();
  if (isPdf) await openPdf(file, mine);
  else await openPicture(file, mine);
}

async function openPdf(file, mine) {
  let lib;
  try {
    lib = await loadPdfJs();
    const data = new Uint8Array(await file.arrayBuffer());
    const doc = await lib.getDocument({ data, isEvalSupported: false }).promise;
    if (mine !== generation) return;
    Object.assign(drawing, { kind: 'pdf', pdf: doc, pages: doc.numPages, page: 1 });
  } catch (err) {
    if (mine !== generation) return;
    const why = err?.library
      ? 'The PDF reader could not be loaded – check the internet connection and try again.'
      : 'The file may be damaged or password-protected.';
    say(`Could not open this PDF. ${why} You can still type the dimensions in on the right.`);
    drawing.notes = ['No drawing loaded yet.'];
    drawing.kind = '';
    renderDims();
    return;
  }
  await showPdfPage();
}

async function showPdfPage() {
  const mine = ++generation;
  const doc = drawing.pdf;
  showPages();
  const page = await doc.getPage(drawing.page);
  if (mine !== generation) return;
  const rotation = (page.rotate + drawing.rot) % 360;
  if (!drawing.scale) {
    const base = page.getViewport({ scale: 1, rotation });
    drawing.scale = Math.max(0.2, areaWidth() / base.width);
  }
  const viewport = page.getViewport({ scale: drawing.scale, rotation });
  const dpr = Math.min(2, devicePixelRatio || 1);
  const canvas = document.createElement('canvas');
  canvas.width = Math.round(viewport.width * dpr);
  canvas.height = Math.round(viewport.height * dpr);
  canvas.style.width = `${viewport.width}px`;
  canvas.style.height = `${viewport.height}px`;
  const c = canvas.getContext('2d');
  c.fillStyle = '#fff';
  c.fillRect(0, 0, canvas.width, canvas.height);
  renderTask?.cancel();
  const task = page.render({ canvasContext: c, viewport, transform: dpr === 1 ? null : [dpr, 0, 0, dpr, 0, 0], background: '#fff' });
  renderTask = task;
  try {
    await task.promise;
  } catch (err) {
    if (err?.name === 'RenderingCancelledException') return;
    throw err;
  }
  if (mine !== generation) return;
  const st = stage();
  st.innerHTML = '';
  st.appendChild(canvas);
  st.style.width = `${viewport.width}px`;
  const text = await page.getTextContent();
  if (mine !== generation) return;
  const items = text.items.filter((t) => typeof t.str === 'string')
    .map((t) => ({ str: t.str, transform: t.transform, width: t.width }));
  const ignore = (drawing.ignore[pageKey()] ?? []).map((a) => a.map((v) => v * drawing.scale));
  const answer = call('blueprintDimensions', {
    source: 'pdf', view: viewport.transform, scale: drawing.scale, items, ignore, unit: unit(),
  });
  if (!answer.ok) return toast(answer.err);
  if (answer.ocr) return readPdfPage(page, rotation, mine);
  drawing.ocr = false;
  if (answer.turn && !drawing.pdfTurned.has(drawing.page)) {
    drawing.pdfTurned.add(drawing.page);
    drawing.rot = (drawing.rot + answer.turn) % 360;
    drawing.scale = 0;
    toast('↻ Turned the drawing so its text reads the right way – use the rotate buttons if it’s still off', 6000);
    return showPdfPage();
  }
  drawing.pdfTurned.add(drawing.page);
  takeDims(answer);
}

// A PDF page without text: read like a scan, once per page and rotation.
async function readPdfPage(page, rotation, mine) {
  drawing.ocr = true;
  const key = pageKey();
  if (!drawing.words[key]) {
    const other = Object.keys(drawing.words).find((k) => k.startsWith(`${drawing.page}:`));
    if (other) {
      const from = drawing.words[other];
      const turn = (drawing.rot - Number(other.split(':')[1]) + 360) % 360;
      const turned = call('blueprintTurnWords', { words: from.words, w: from.w, h: from.h, turn });
      if (turned.ok) drawing.words[key] = { words: turned.words, w: turned.w, h: turned.h };
    }
  }
  if (!drawing.words[key]) {
    const base = page.getViewport({ scale: 1, rotation });
    const s = Math.min(4, OCR_MAX / Math.max(base.width, base.height));
    const vp = page.getViewport({ scale: s, rotation });
    const canvas = document.createElement('canvas');
    canvas.width = Math.round(vp.width);
    canvas.height = Math.round(vp.height);
    const c = canvas.getContext('2d');
    c.fillStyle = '#fff';
    c.fillRect(0, 0, canvas.width, canvas.height);
    await page.render({ canvasContext: c, viewport: vp, background: '#fff' }).promise;
    if (mine !== generation) return;
    const read = await recognise(canvas, true, mine);
    if (!read || mine !== generation) return;
    // Kept at scale 1 like the ignore areas; shown at the view's scale.
    drawing.words[key] = {
      words: read.words.map((w) => ({ ...w, box: w.box.map((v) => v / s) })), w: base.width, h: base.height,
    };
    if (read.turn && !drawing.ocrTurned) {
      drawing.ocrTurned = true;
      toast('↻ Turned the drawing so its numbers read the right way – use the rotate buttons if it’s still off', 6000);
      drawing.rot = (drawing.rot + read.turn) % 360;
      drawing.scale = 0;
      return showPdfPage();
    }
    drawing.ocrTurned = true;
  }
  applyWords();
}

// ---- Pictures ----

async function openPicture(file, mine) {
  const url = URL.createObjectURL(file);
  const img = new Image();
  try {
    await new Promise((resolve, reject) => {
      img.onload = resolve;
      img.onerror = reject;
      img.src = url;
    });
  } catch {
    if (mine === generation) {
      say('Could not open that picture.');
      drawing.notes = ['No drawing loaded yet.'];
      renderDims();
    }
    return;
  } finally {
    URL.revokeObjectURL(url);
  }
  if (mine !== generation) return;
  // At most 5200 pixels on the longer side, on white: what is shown is what is read.
  const k = Math.min(1, OCR_MAX / Math.max(img.naturalWidth, img.naturalHeight));
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(img.naturalWidth * k));
  canvas.height = Math.max(1, Math.round(img.naturalHeight * k));
  const c = canvas.getContext('2d');
  c.fillStyle = '#fff';
  c.fillRect(0, 0, canvas.width, canvas.height);
  c.drawImage(img, 0, 0, canvas.width, canvas.height);
  Object.assign(drawing, { kind: 'img', img: canvas, scale: 0 });
  showPicture();
  drawing.notes = [];
  renderDims();
  const read = await recognise(canvas, false, mine);
  if (!read || mine !== generation) return;
  drawing.words.img = { words: read.words, w: canvas.width, h: canvas.height };
  if (read.turn && !drawing.ocrTurned) {
    drawing.ocrTurned = true;
    toast('↻ Turned the drawing so its numbers read the right way – use the rotate buttons if it’s still off', 6000);
    turnPicture(read.turn);
    return;
  }
  drawing.ocrTurned = true;
  applyWords();
}

function showPicture() {
  const src = drawing.img;
  if (!drawing.scale) drawing.scale = areaWidth() / src.width;
  const shown = document.createElement('canvas');
  shown.width = src.width;
  shown.height = src.height;
  shown.getContext('2d').drawImage(src, 0, 0);
  shown.style.width = `${src.width * drawing.scale}px`;
  shown.style.height = `${src.height * drawing.scale}px`;
  const st = stage();
  st.innerHTML = '';
  st.appendChild(shown);
  st.style.width = shown.style.width;
  showPages();
  drawHits();
}

function turnPicture(turn) {
  const src = drawing.img;
  const out = document.createElement('canvas');
  const side = turn === 90 || turn === 270;
  out.width = side ? src.height : src.width;
  out.height = side ? src.width : src.height;
  const c = out.getContext('2d');
  c.translate(out.width / 2, out.height / 2);
  c.rotate((turn * Math.PI) / 180);
  c.drawImage(src, -src.width / 2, -src.height / 2);
  const kept = drawing.words.img;
  if (kept) {
    const turned = call('blueprintTurnWords', { words: kept.words, w: kept.w, h: kept.h, turn });
    if (turned.ok) drawing.words.img = { words: turned.words, w: turned.w, h: turned.h };
  }
  drawing.ignore.img = [];
  drawing.img = out;
  drawing.scale = 0;
  showPicture();
  if (drawing.words.img) applyWords();
}

// The kept words of this page and rotation read for dimensions, outside the ignore areas.
function applyWords() {
  const kept = drawing.words[pageKey()];
  if (!kept) return;
  drawing.ocr = true;
  const answer = call('blueprintDimensions', {
    source: 'words', words: kept.words, ignore: drawing.ignore[pageKey()] ?? [], unit: unit(),
  });
  if (!answer.ok) return toast(answer.err);
  takeDims(answer);
}

// ---- Recognition ----

function turned(canvas, turn) {
  const out = document.createElement('canvas');
  out.width = canvas.height;
  out.height = canvas.width;
  const c = out.getContext('2d');
  c.translate(out.width / 2, out.height / 2);
  c.rotate((turn * Math.PI) / 180);
  c.drawImage(canvas, -canvas.width / 2, -canvas.height / 2);
  return out;
}

function wordsOf(data) {
  if (data.words?.length) return data.words;
  const out = [];
  for (const b of data.blocks ?? []) {
    for (const p of b.paragraphs ?? []) for (const l of p.lines ?? []) out.push(...(l.words ?? []));
  }
  return out;
}

/** Reads the numbers of a drawing: cleaned, then read upright, turned 90° and 270°. */
async function recognise(canvas, scan, mine) {
  drawing.reading = { status: 'Reading the numbers from the drawing…', scan };
  renderDims(`${drawing.reading.status} ${scan ? SCAN_NOTE : ''}`.trim());
  const bar = $('bpProg');
  bar.hidden = false;
  bar.value = 0;
  try {
    const { worker } = await startReader();
    const c = canvas.getContext('2d', { willReadFrequently: true });
    const image = c.getImageData(0, 0, canvas.width, canvas.height);
    cleanOcrImage(image);
    const clean = document.createElement('canvas');
    clean.width = canvas.width;
    clean.height = canvas.height;
    clean.getContext('2d').putImageData(image, 0, 0);
    const passes = [];
    for (const [k, turn] of [[1, 0], [2, 90], [3, 270]]) {
      if (mine !== generation) return null;
      pass = k;
      const img = turn ? turned(clean, turn) : clean;
      const { data } = await worker.recognize(img, {}, { blocks: true, text: false });
      passes.push({
        turn,
        words: wordsOf(data).map((w) => ({ text: w.text, bbox: w.bbox, confidence: w.confidence })),
      });
    }
    const answer = call('blueprintDimensions', { source: 'ocr', w: canvas.width, h: canvas.height, passes, unit: unit() });
    if (!answer.ok) throw new Error(answer.err);
    return { words: answer.words, turn: answer.turn };
  } catch (err) {
    if (mine === generation) {
      drawing.notes = [`Could not read the numbers on this drawing (${err?.message ?? err}). The number reader needs an internet connection the first time. Read the numbers off the drawing and type them below.`];
      drawing.hits = [];
      drawing.chips = [];
      renderDims();
    }
    return null;
  } finally {
    if (mine === generation) {
      drawing.reading = null;
      bar.hidden = true;
    }
  }
}

// ---- Pages, rotation, zoom ----

function redraw() {
  if (drawing.kind === 'pdf') showPdfPage();
  else if (drawing.kind === 'img') {
    showPicture();
  }
}

function rotate(by) {
  if (!drawing.kind) return;
  if (drawing.kind === 'img') return turnPicture((by + 360) % 360);
  drawing.rot = (drawing.rot + by + 360) % 360;
  drawing.scale = 0;
  showPdfPage();
}

function zoom(factor) {
  if (!drawing.kind) return;
  if (factor === 0) drawing.scale = 0;
  else drawing.scale = Math.min(20, Math.max(0.05, (drawing.scale || 1) * factor));
  redraw();
}

// ---- Pointer on the drawing: hit boxes, drag to scroll, ignore areas ----

function stagePoint(e) {
  const r = stage().getBoundingClientRect();
  return [e.clientX - r.left, e.clientY - r.top];
}

function bindView() {
  const view = $('bpView');
  let drag = null;
  view.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || e.target.closest('.bphit')) return;
    if (ignoreMode) {
      const [x, y] = stagePoint(e);
      const box = document.createElement('div');
      box.className = 'bpdrag';
      stage().appendChild(box);
      drag = { ignore: true, x, y, box };
    } else {
      drag = { x: e.clientX, y: e.clientY, left: view.scrollLeft, top: view.scrollTop, moved: false };
    }
    view.setPointerCapture(e.pointerId);
  });
  view.addEventListener('pointermove', (e) => {
    if (!drag) return;
    if (drag.ignore) {
      const [x, y] = stagePoint(e);
      Object.assign(drag.box.style, {
        left: `${Math.min(x, drag.x)}px`, top: `${Math.min(y, drag.y)}px`,
        width: `${Math.abs(x - drag.x)}px`, height: `${Math.abs(y - drag.y)}px`,
      });
      drag.to = [x, y];
      return;
    }
    const dx = e.clientX - drag.x;
    const dy = e.clientY - drag.y;
    if (!drag.moved && Math.hypot(dx, dy) <= 3) return;
    drag.moved = true;
    view.scrollLeft = drag.left - dx;
    view.scrollTop = drag.top - dy;
  });
  const end = () => {
    if (!drag) return;
    const d = drag;
    drag = null;
    if (!d.ignore) return;
    d.box.remove();
    if (!d.to || Math.abs(d.to[0] - d.x) <= 6 || Math.abs(d.to[1] - d.y) <= 6) return;
    const s = drawing.scale || 1;
    const area = [Math.min(d.x, d.to[0]) / s, Math.min(d.y, d.to[1]) / s, Math.max(d.x, d.to[0]) / s, Math.max(d.y, d.to[1]) / s];
    (drawing.ignore[pageKey()] ??= []).push(area);
    setIgnoreMode(false);
    if (drawing.kind === 'pdf' && !drawing.ocr) showPdfPage();
    else applyWords();
    drawHits();
    toast('That area is ignored – ↺ Use all brings it back');
  };
  view.addEventListener('pointerup', end);
  view.addEventListener('pointercancel', end);
  view.addEventListener('click', (e) => {
    const hit = e.target.closest('.bphit');
    if (!hit) return;
    const h = drawing.hits[Number(hit.dataset.i)];
    if (h) useDims(h.dims);
  });
  view.addEventListener('wheel', (e) => {
    if (!(e.ctrlKey || e.metaKey) || !drawing.kind) return;
    e.preventDefault();
    zoom(e.deltaY < 0 ? 1.15 : 0.87);
  }, { passive: false });
  // Drawings dropped here are opened; the page-wide drop leaves this area alone.
  view.addEventListener('dragover', (e) => {
    e.preventDefault();
    view.classList.add('drop');
  });
  view.addEventListener('dragleave', () => view.classList.remove('drop'));
  view.addEventListener('drop', (e) => {
    e.preventDefault();
    e.stopPropagation();
    view.classList.remove('drop');
    openFile(e.dataTransfer?.files?.[0]);
  });
}

function setIgnoreMode(on) {
  ignoreMode = on;
  $('bpView').classList.toggle('ign', on);
  $('bpIgn').classList.toggle('on', on);
}

// ---- The part on the simulator graph ----

let overlayDrawn = null;

function drawOverlay(c, { view, colours }) {
  overlayDrawn = null;
  const b = state.blueprint;
  if (!b || b.show === 0 || !b.rows?.length) return;
  const answer = call('blueprintOverlay', { bp: b, view, settings: state.settings ?? {}, unit: unit() });
  if (!answer.ok || !answer.paths.length) return;
  const colour = getComputedStyle(document.documentElement).getPropertyValue('--c5').trim() || colours?.byRole?.[9] || '#be185d';
  c.strokeStyle = colour;
  c.lineWidth = 2;
  c.setLineDash([7, 4]);
  for (const p of answer.paths) {
    c.beginPath();
    c.moveTo(p[0], p[1]);
    for (let k = 2; k < p.length; k += 2) c.lineTo(p[k], p[k + 1]);
    c.stroke();
  }
  c.setLineDash([]);
  c.font = 'bold 11px system-ui, "Segoe UI", sans-serif';
  c.fillStyle = colour;
  c.textAlign = 'center';
  c.textBaseline = 'bottom';
  c.fillText('Blueprint part', answer.label[0], answer.label[1] - 6);
  overlayDrawn = { paths: answer.paths.length, label: 'Blueprint part' };
}

// ---- Insert and stock ----

function insertProgram() {
  const answer = run();
  if (!answer) return;
  if (answer.program.err) return toast(answer.program.err);
  const lines = answer.program.lines.join('\n');
  const ta = $('ta');
  const text = ta.value;
  if (!text.trim()) {
    replaceText(lines);
    fit();
  } else {
    // Below the cursor's line.
    const end = text.indexOf('\n', ta.selectionStart);
    const at = end < 0 ? text.length : end;
    const next = `${text.slice(0, at)}\n${lines}${text.slice(at)}`;
    const caret = at + 1 + lines.length;
    replaceText(next, { select: [caret, caret] });
  }
  closeDlg('bpdlg');
  toast(answer.program.msg);
}

function fitStock() {
  const answer = run();
  if (!answer) return;
  if (answer.fit.err) return toast(answer.fit.err);
  const s = { ...(state.settings ?? {}), ...answer.fit.settings };
  delete s.freshStock;
  state.settings = s;
  document.dispatchEvent(new CustomEvent('tvx:settings', { detail: { source: 'blueprint', discardMaterial: true } }));
  runAnalysis();
  dropDrawingCaches();
  refresh();
  toast(answer.fit.msg);
}

// ---- The dialog ----

/** Opens 📐 Blueprint → Part. */
export function openBlueprint() {
  openDlg('bpdlg');
  refresh();
  renderDims(drawing.reading?.status);
  if (!drawing.kind && !drawing.reading) {
    if (!stage().children.length) say('No drawing loaded yet. Import a PDF or a picture, or drop it here.');
    $('bpImp').focus();
  }
}

/** The number reader's image clean-up, for the benchmark. */
export const cleanImage = (imageData) => cleanOcrImage(imageData);

/** What the dialog shows and the graph drew, for the tests. */
export const current = () => ({ drawing, focus, overlay: overlayDrawn, answer: lastAnswer });

export function initBlueprint() {
  // The Shop Tools menu's entry.
  const list = $('shopList');
  if (list && !$('bBp')) {
    const b = document.createElement('button');
    b.id = 'bBp';
    b.title = 'Import a drawing, enter the part’s diameters, lengths, chamfers and radii, then see it on the graph or make the G-code.';
    b.innerHTML = '📐 Blueprint → Part<small>Import a PDF drawing and lay out the finished part</small>';
    list.appendChild(b);
    b.addEventListener('click', openBlueprint);
  }
  $('bpImp').addEventListener('click', () => $('bpFile').click());
  $('bpFile').addEventListener('change', (e) => {
    openFile(e.target.files?.[0]);
    e.target.value = '';
  });
  $('bpPrev').addEventListener('click', () => {
    if (drawing.page > 1) { drawing.page--; drawing.scale = 0; showPdfPage(); }
  });
  $('bpNext').addEventListener('click', () => {
    if (drawing.page < drawing.pages) { drawing.page++; drawing.scale = 0; showPdfPage(); }
  });
  $('bpRotL').addEventListener('click', () => rotate(-90));
  $('bpRotR').addEventListener('click', () => rotate(90));
  $('bpZOut').addEventListener('click', () => zoom(0.8));
  $('bpZIn').addEventListener('click', () => zoom(1.25));
  $('bpFit').addEventListener('click', () => zoom(0));
  $('bpIgn').addEventListener('click', () => {
    if (!drawing.kind) return toast('Import a drawing first');
    setIgnoreMode(!ignoreMode);
    if (ignoreMode) toast('Drag a box around the notes, title block or parts list – numbers inside it are ignored');
  });
  $('bpAll').addEventListener('click', () => {
    delete drawing.ignore[pageKey()];
    if (drawing.kind === 'pdf' && !drawing.ocr) showPdfPage();
    else applyWords();
    drawHits();
  });
  $('bpDims').addEventListener('click', (e) => {
    const chip = e.target.closest('.bpchip');
    if (chip) useDims([{ kind: chip.dataset.kind, value: Number(chip.dataset.v) }]);
  });
  $('bpGuess').addEventListener('click', () => {
    const answer = apply([{ op: 'guess', dims: drawing.dims, drawing: drawing.kind ? 1 : 0, ocr: drawing.ocr ? 1 : 0 }]);
    const entry = answer?.log[0];
    if (entry) toast(entry.msg, entry.done ? undefined : 7000);
  });
  for (const id of ['bpCum', 'bpStep']) {
    $(id).addEventListener('click', (e) => apply([{ op: 'mode', to: e.currentTarget.dataset.mode }]));
  }
  $('bpAdd').addEventListener('click', () => apply([{ op: 'add' }]));
  $('bpClr').addEventListener('click', () => apply([{ op: 'clear' }]));
  $('bpRows').addEventListener('click', (e) => {
    const del = e.target.closest('[data-del]');
    if (del) apply([{ op: 'del', row: Number(del.dataset.del) }]);
  });
  $('bpRows').addEventListener('focusin', (e) => {
    const f = e.target.dataset?.f;
    if (f) focus = { row: Number(e.target.dataset.i), box: f };
  });
  const edited = (e) => {
    const f = e.target.dataset?.f;
    if (!f) return;
    const row = bp().rows[Number(e.target.dataset.i)];
    if (!row) return;
    row[f] = e.target.value;
    saveWorkspaceSoon();
    requestDraw();
    lastAnswer = run();
    if (lastAnswer) renderSummary(lastAnswer);
    // An edge kind switches its size box on or off.
    if (f === 'ft' || f === 'bt') renderRows();
  };
  $('bpRows').addEventListener('input', edited);
  $('bpRows').addEventListener('change', (e) => { if (e.target.tagName === 'SELECT') edited(e); });
  $('bpSum').addEventListener('click', (e) => { if (e.target.id === 'bpFitStock') fitStock(); });
  $('bpShow').addEventListener('change', (e) => {
    bp().show = e.target.checked ? 1 : 0;
    saveWorkspaceSoon();
    requestDraw();
  });
  $('bpIns').addEventListener('click', insertProgram);
  $('bpDone').addEventListener('click', () => closeDlg('bpdlg'));
  onDlgClose('bpdlg', () => setIgnoreMode(false));
  bindView();
  document.addEventListener('tvx:tab', () => {
    focus = null;
    if (!$('bpdlg').hidden) refresh();
    requestDraw();
  });
  addOverlay('import', drawOverlay);
}
