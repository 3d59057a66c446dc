// The program editor: a plain text field `ta` over its coloured copy `pre` (one element per
// line in view) beside the line gutter `gut`. It keeps the text upper case, re-colours only
// the lines that changed, keeps an undo history of text plus Settings and tool list, and
// offers find, quick find, bookmarks, the right-click G-code edits and the status line. The
// engine does the reading (token classes, motion classes, descriptions, searches); this
// module draws.
import { call } from '../engine.js';
import { moveCount } from '../analysis/moves.js';
import { codeHelpMenuItems } from '../codes/codes.js';
import { closeCtxMenu, initCtxMenu, showCtxMenu } from '../ui/ctxmenu.js';
import { topDlg } from '../ui/dialogs.js';
import { esc } from '../ui/escape.js';
import { closeMenu } from '../ui/menus.js';
import { toast } from '../ui/toast.js';
import { setUpToolsFromText } from '../tools/tools.js';
import { prefs, saveWorkspaceSoon, storePrefs, storedMember } from '../workspace/store.js';
import { addAnalysisStep, runAnalysis, state } from '../state.js';
import { fieldHolds, fieldWindow, initField, keepWindow, lineOf, lineStart, native } from './field.js';

const HISTORY_MAX = 300;
const HISTORY_SHOWN = 60;
const CACHE_MAX = 60000;
const IDLE_LINE_MS = 2500;
const HISTORY_PAUSE_MS = 350;

const $ = (id) => document.getElementById(id);
let ta;
let scr;   // the scroller around the field
let sz;    // its sizer, as tall as the whole program
let ed;
let preIn;
let gutIn;

// ---- Colouring: the layer and the gutter ----
// Only the lines in view (and a margin around them) are in the layer and the gutter: a long
// program would otherwise put hundreds of thousands of elements in the page. Both are moved
// under the field so that their first row sits where that line sits in the field.

const markup = new Map();  // line text -> { spans, h: plain mark-up, q: mark-up as a cycle target }
let pqHint = 'Start/end of a canned cycle (P/Q)';
let lineCount = 1;
let painted = null;        // what the layer shows: { text, lines, lm: motion classes, pq: cycle-target lines }
let wholeTimer = 0;
const WHOLE_PASS_NOW = 60000;     // characters: shorter programs get the whole-text pass at once
const WHOLE_PASS_DELAY_MS = 400;  // a pause in typing, not the gap between two keys
const PAD_X = 8;                  // the field's padding, as in the style sheet
const PAD_Y = 4;

const scheme = () => (state.es === 'cimco2' ? 'cimco2' : state.es === 'cimco' || state.es == null ? 'cimco' : 'own');

function spansToHtml(spans, pq) {
  let html = '';
  let marked = false;
  for (const [text, cls] of spans) {
    if (!cls) {
      html += esc(text);
    } else if (pq && !marked && cls === 'n') {
      marked = true;
      html += `<span class="n pq" title="${esc(pqHint)}">${esc(text)}</span>`;
    } else {
      html += `<span class="${cls}">${esc(text)}</span>`;
    }
  }
  return html || '\u200b';  // an empty line keeps its height
}

/** Marks of the lines from the last analysis: problem lines, closed lines, playback line. */
function lineMarks() {
  const er = new Set();
  for (const p of state.problems ?? []) if (p && !p.w && Number.isInteger(p.ln)) er.add(p.ln);
  const dim = Array.isArray(state.closedRanges) ? state.closedRanges : [];
  const bm = new Set(state.bookmarks ?? []);
  const cur = Number.isInteger(state.curLine) ? state.curLine : -1;
  return { er, dim, bm, cur };
}

function inRanges(ranges, i) {
  for (const r of ranges) if (Array.isArray(r) && i >= r[0] && i <= r[1]) return true;
  return false;
}

/** Brings the layer and the gutter in step with the text: finds the changed run of lines,
 *  brings the motion classes up to date and redraws the lines in view that differ. `full`
 *  redraws every row (scheme change). */
export function paint(full = false) {
  const text = ta.value;
  const old = painted && !full ? painted.lines : [];
  // While the field's window stays put, only its own lines can have changed.
  const win = fieldWindow();
  let lines;
  let sameHead = 0;
  let sameTail = 0;
  if (painted && !full && painted.win === win.id) {
    sameHead = win.first;
    sameTail = win.total - win.first - win.lines;
    lines = old.slice(0, sameHead).concat(native.value.split('\n'), old.slice(old.length - sameTail));
  } else {
    lines = text.split('\n');
  }
  // The lines that differ from what is shown: common head and tail are kept.
  const most = Math.min(lines.length, old.length);
  let head = Math.min(sameHead, most);
  while (head < most && lines[head] === old[head]) head++;
  let tail = Math.min(sameTail, most - head);
  while (tail < most - head && lines[lines.length - 1 - tail] === old[old.length - 1 - tail]) tail++;
  const newEnd = lines.length - tail;
  const oldEnd = old.length - tail;

  // The motion classes and cycle targets read the whole text. On a long program typing only
  // shifts the other lines' classes; the whole-text pass follows a moment after the last key.
  let lm;
  let pq;
  if (full || !painted || text.length <= WHOLE_PASS_NOW) {
    clearTimeout(wholeTimer);
    const r = call('editorColours', { text, want: [] });
    if (!r.ok) return;
    pqHint = r.pqHint ?? pqHint;
    lm = r.lm;
    pq = new Set(r.pq);
  } else {
    const was = painted.lm;
    const fill = was[head - 1] ?? '-';
    const mid = was.slice(head, oldEnd).padEnd(newEnd - head, fill).slice(0, newEnd - head);
    lm = was.slice(0, head) + mid + was.slice(oldEnd);
    pq = new Set();
    for (const i of painted.pq) if (i < head) pq.add(i); else if (i >= oldEnd) pq.add(i + newEnd - oldEnd);
    clearTimeout(wholeTimer);
    wholeTimer = setTimeout(wholePass, WHOLE_PASS_DELAY_MS);
  }
  painted = { text, lines, lm, pq, win: win.id };
  lineCount = lines.length;
  // A whole-text replace (a fix, a transform) can leave the marks past the new last line.
  if (state.selLine != null && state.selLine >= lineCount) state.selLine = lineCount - 1;
  if (state.curLine != null && state.curLine >= lineCount) state.curLine = lineCount - 1;
  if (full) dropRows();
  if (wrapOn()) wrapLinesChanged(head, oldEnd, newEnd, full);
  setStyle(ed, 'data-es', scheme());
  setStyle(ed, '--gd', String(String(lineCount).length));
  placeField();
  render();
  follow();
  updateStatus();
}

function wholePass() {
  if (!painted || painted.text !== ta.value) return paint(false);
  const r = call('editorColours', { text: painted.text, want: [] });
  if (!r.ok) return;
  painted.lm = r.lm;
  painted.pq = new Set(r.pq);
  render();
}

// The rows in the layer and the gutter show lines rowFirst … rowFirst + rowKey.length - 1.
let rowFirst = 0;
let rowKey = [];   // each layer row's line text (with a mark when it is a cycle target)
let rowCls = [];   // each layer row's class attribute
let gutNum = [];   // each gutter row's line number
let gutCls = [];   // each gutter row's class attribute
let gutH = [];     // each gutter row's height in wrap mode
let view = { top: 0, left: 0, height: 800 };  // the field's scroll and height at the last frame

function dropRows() {
  preIn.textContent = '';
  gutIn.textContent = '';
  rowFirst = 0;
  rowKey = [];
  rowCls = [];
  gutNum = [];
  gutCls = [];
  gutH = [];
}

/** Adds (n > 0) or removes (n < 0) rows at the front or the back of the shown range. */
function addRows(n, front) {
  if (n < 0) {
    for (let k = 0; k < -n; k++) {
      (front ? preIn.firstChild : preIn.lastChild).remove();
      (front ? gutIn.firstChild : gutIn.lastChild).remove();
    }
    const at = front ? 0 : rowKey.length + n;
    for (const a of [rowKey, rowCls, gutNum, gutCls, gutH]) a.splice(at, -n);
    return;
  }
  const rows = document.createDocumentFragment();
  const guts = document.createDocumentFragment();
  for (let k = 0; k < n; k++) {
    rows.appendChild(document.createElement('div'));
    guts.appendChild(document.createElement('div'));
  }
  preIn.insertBefore(rows, front ? preIn.firstChild : null);
  gutIn.insertBefore(guts, front ? gutIn.firstChild : null);
  const blank = (v) => new Array(n).fill(v);
  for (const a of [rowKey, rowCls, gutNum, gutCls, gutH]) {
    if (front) a.unshift(...blank(null));
    else a.push(...blank(null));
  }
}

/** The lines to show for the last known scroll: those in view and a margin. The range is kept
 *  while it still covers the view, so small scrolls only move the layer. */
function rowRange() {
  const first = lineAtY(view.top - PAD_Y);
  const last = Math.min(lineCount, lineAtY(view.top + view.height) + 1);
  const margin = Math.max(8, Math.ceil(view.height / lineHeight / 2));
  const from = rowFirst;
  const to = rowFirst + rowKey.length;
  const spread = last - first + 4 * margin;
  if (from <= Math.max(0, first - 2) && to >= Math.min(lineCount, last + 2) && to <= lineCount && to - from <= spread) return [from, to];
  return [Math.max(0, first - margin), Math.min(lineCount, last + margin)];
}

/** Draws the rows for the lines around the view: moves the shown range, colours lines met for
 *  the first time, writes only the mark-up and classes that changed and places both columns. */
function render() {
  if (!painted) return;
  const [first, last] = rowRange();
  // Keep the rows of lines still in range; add and remove at the ends.
  const oldFirst = rowFirst;
  const oldLast = rowFirst + rowKey.length;
  if (last <= oldFirst || first >= oldLast) {
    addRows(-rowKey.length, false);
    addRows(last - first, false);
  } else {
    addRows(oldFirst - first, true);
    addRows(last - oldLast, false);
  }
  rowFirst = first;

  const { lines, lm, pq } = painted;
  if (markup.size > CACHE_MAX) markup.clear();
  const want = [];
  for (let i = first; i < last; i++) if (!markup.has(lines[i])) want.push(lines[i]);
  if (want.length) {
    const r = call('editorSpans', { lines: want });
    want.forEach((t, k) => {
      const spans = (r.ok && r.spans[k]) || [];
      markup.set(t, { spans, h: spansToHtml(spans, false), q: null });
    });
  }

  const cimco = scheme() !== 'own';
  const { er, dim, bm, cur } = lineMarks();
  const sel = Number.isInteger(state.selLine) ? state.selLine : -1;
  const wrap = wrapOn();
  const rows = preIn.children;
  const grows = gutIn.children;
  for (let k = 0; k < last - first; k++) {
    const i = first + k;
    const isPq = pq.has(i);
    const key = isPq ? `${lines[i]}\n` : lines[i];
    if (rowKey[k] !== key) {
      const m = markup.get(lines[i]);
      if (isPq && m.q == null) m.q = spansToHtml(m.spans, true);
      rows[k].innerHTML = isPq ? m.q : m.h;
      rowKey[k] = key;
    }
    let c = 'L';
    let g = 'G';
    if (cimco && lm[i] !== '-') c += ` lm${lm[i]}`;
    if (i === sel) { c += ' sel'; g += ' sel'; }
    if (er.has(i)) { c += ' er'; g += ' er'; }
    if (dim.length && inRanges(dim, i)) c += ' dim';
    if (i === cur) { c += ' cur'; g += ' cur'; }
    if (bm.has(i)) g += ' bm';
    if (rowCls[k] !== c) { rows[k].className = c; rowCls[k] = c; }
    if (gutCls[k] !== g) { grows[k].className = g; gutCls[k] = g; }
    if (gutNum[k] !== i) { grows[k].textContent = String(i + 1); gutNum[k] = i; }
    const h = wrap && wrapRows ? `${wrapRows[i] * lineHeight}px` : '';
    if (gutH[k] !== h) { grows[k].style.height = h; gutH[k] = h; }
  }
  place();
}

/** Sizes the scroller's content to the whole program and puts the field where its window's
 *  first line belongs. Writes only, so it is safe on the typing path. */
function placeField() {
  const { first, lines, total } = fieldWindow();
  const top = lineTop(first);
  const bottom = lineTop(Math.min(first + lines, total));
  const height = `${bottom - top + 2 * PAD_Y + lineHeight}px`;
  setStyle(ta, 'top', `${top}px`);
  setStyle(ta, 'height', height);
  setStyle(sz, 'height', `${lineTop(total) + 2 * PAD_Y}px`);
}

/** Sets a style property (or, for `data-es`, the attribute) only when it changes: even an equal
 *  value makes the browser re-check the styles of everything under it, the whole editor for
 *  `ed`, on every key. */
function setStyle(el, name, value) {
  if (name === 'data-es') {
    if (el.dataset.es !== value) el.dataset.es = value;
  } else if (el.style.getPropertyValue(name) !== value) {
    el.style.setProperty(name, value);
  }
}

/** Puts the first shown row where its line sits in the field. */
function place() {
  const y = lineTop(rowFirst) - view.top;
  preIn.style.transform = `translate(${-view.left}px, ${y}px)`;
  gutIn.style.transform = `translateY(${y}px)`;
}

// ---- Layout: following the field's scroll, wrap heights, line positions ----

const wrapOn = () => ed.classList.contains('wrapon');
let lineHeight = 20;

export const TEXT_SIZE_DEFAULT = 17;
const TEXT_SIZE_MIN = 8;
const TEXT_SIZE_MAX = 30;

/** Sets the text size (px, 8–30); the line height is 1.54 times it, in whole pixels. A size
 *  the user chose (`quiet` false) is said in a toast and kept with the workspace. */
export function setTextSize(px, quiet = true) {
  const n = Math.round(Number(px));
  const size = Math.max(TEXT_SIZE_MIN, Math.min(TEXT_SIZE_MAX, Number.isFinite(n) && n > 0 ? n : TEXT_SIZE_DEFAULT));
  state.textSize = size;
  lineHeight = Math.round(size * 1.54);
  for (const el of [ed, $('left')]) {
    el?.style.setProperty('--fs', `${size}px`);
    el?.style.setProperty('--lh', `${lineHeight}px`);
  }
  const shown = $('pfFs');
  if (shown) shown.textContent = `${size}px`;
  wrapWidth = -1;
  render();
  follow();
  if (quiet) return;
  toast(`Text size ${size}px`);
  saveWorkspaceSoon();
}

/** One step larger (+1) or smaller (−1), as A+ / A− and Ctrl with + or − do. */
export function stepTextSize(d) {
  setTextSize((state.textSize ?? TEXT_SIZE_DEFAULT) + d, false);
}

/** Turns line wrapping on or off (the preference `wrap`); `store` keeps the choice. */
export function setWrap(on, store = false) {
  state.wrap = on ? 1 : 0;
  ed.classList.toggle('wrapon', !!on);
  ta.wrap = on ? 'soft' : 'off';
  const box = $('pfWrap');
  if (box) box.checked = !!on;
  wrapWidth = -1;
  wrapRows = null;
  render();
  follow();
  if (store) storePrefs({ ...prefs(), wrap: state.wrap });
}

// With wrapping on, a line takes as many rows as the field breaks it into. A line of plain
// characters that fits the width takes one; longer lines and lines with other characters are
// measured in a hidden copy of the layer that breaks lines as the field does.
let wrapRows = null;         // each line's row count, in wrap mode
let wrapTops = null;         // wrapTops[i]: rows above line i; rebuilt when a count changes
let wrapWidth = -1;          // the field's text width the counts were taken at
let wrapFont = '';           // the text size and scheme they were taken with
const wrapMeasured = new Map();  // line text -> row count at wrapWidth
const PLAIN = /^[\x20-\x7e]*$/;

function mirror() {
  let m = $('pre').querySelector(':scope > .mir');
  if (!m) {
    m = document.createElement('div');
    m.className = 'mir';
    $('pre').appendChild(m);
  }
  m.style.width = `${wrapWidth}px`;
  return m;
}

/** Row counts of the lines, measured together in the hidden copy (one layout for all). */
function measureRows(texts) {
  const m = mirror();
  const frag = document.createDocumentFragment();
  for (const t of texts) {
    const row = document.createElement('div');
    row.className = 'L';
    row.textContent = t || '\u200b';
    frag.appendChild(row);
  }
  m.appendChild(frag);
  const counts = [...m.children].map((row) => Math.max(1, Math.round(row.offsetHeight / lineHeight)));
  m.textContent = '';
  return counts;
}

function rowsOf(texts) {
  const charWidth = glyphWidth();
  const out = new Array(texts.length);
  const unknown = [];
  texts.forEach((t, k) => {
    if (t.length * charWidth <= wrapWidth - 1 && PLAIN.test(t)) out[k] = 1;
    else if (wrapMeasured.has(t)) out[k] = wrapMeasured.get(t);
    else unknown.push(k);
  });
  if (unknown.length) {
    const counts = measureRows(unknown.map((k) => texts[k]));
    unknown.forEach((k, n) => {
      out[k] = counts[n];
      wrapMeasured.set(texts[k], counts[n]);
    });
    if (wrapMeasured.size > CACHE_MAX) wrapMeasured.clear();
  }
  return out;
}

/** Takes every line's row count afresh when the width, text size or scheme changed. */
function checkWrap() {
  if (!painted || !wrapOn() || !view.width) return;
  const width = view.width - 2 * PAD_X;
  const font = `${lineHeight}|${scheme()}`;
  if (wrapRows && width === wrapWidth && font === wrapFont && wrapRows.length === lineCount) return;
  wrapWidth = width;
  wrapFont = font;
  wrapMeasured.clear();
  wrapRows = rowsOf(painted.lines);
  wrapTops = null;
}

function wrapLinesChanged(head, oldEnd, newEnd, full) {
  if (!wrapRows || full || wrapWidth < 0) {
    wrapRows = null;
    checkWrap();
    return;
  }
  wrapRows.splice(head, oldEnd - head, ...rowsOf(painted.lines.slice(head, newEnd)));
  wrapTops = null;
}

function tops() {
  if (!wrapTops) {
    wrapTops = new Float64Array(wrapRows.length + 1);
    for (let i = 0; i < wrapRows.length; i++) wrapTops[i + 1] = wrapTops[i] + wrapRows[i];
  }
  return wrapTops;
}

let followQueued = false;

/** Keeps the layer and the gutter under the field: same scroll, inset by its scroll bars.
 *  Measured on the next frame, so an edit never forces the field's layout on its own. */
function follow() {
  if (followQueued) return;
  followQueued = true;
  requestAnimationFrame(() => {
    followQueued = false;
    followNow();
  });
}

function followNow() {
  const width = scr.clientWidth;
  const height = scr.clientHeight;
  const sbh = scr.offsetHeight - height;
  const pre = $('pre');
  setStyle(pre, 'width', `${width}px`);
  setStyle(pre, 'height', `${height}px`);
  // The field never scrolls itself: the scroller around it does.
  if (native.scrollTop) native.scrollTop = 0;
  if (native.scrollLeft) native.scrollLeft = 0;
  view = { top: scr.scrollTop, left: scr.scrollLeft, height, width };
  const fieldWidth = wrapOn() ? width : Math.max(width, ta.scrollWidth);
  setStyle(ta, 'width', `${fieldWidth}px`);
  setStyle(sz, 'width', `${fieldWidth}px`);
  const lw = wrapOn() ? width - 2 * PAD_X : fieldWidth - 2 * PAD_X - 4;
  setStyle(ed, '--lw', `${Math.max(0, lw)}px`);
  setStyle(ed, '--gut-pb', `${48 + sbh}px`);
  if (wrapOn()) checkWrap();
  keepWindow(...viewLines(), composing);
  placeField();
  render();
}

/** The lines in view now, first and last. */
function viewLines() {
  const top = scr.scrollTop;
  return [lineAtY(top - PAD_Y), lineAtY(top + (scr.clientHeight || view.height))];
}

/** The top of line i in the field's content, in pixels (padding not counted). */
function lineTop(i) {
  if (!wrapOn() || !wrapRows) return i * lineHeight;
  const t = tops();
  return t[Math.max(0, Math.min(i, t.length - 1))] * lineHeight;
}

/** The line at a height in the field's content. */
function lineAtY(y) {
  if (!wrapOn() || !wrapRows) return Math.max(0, Math.min(lineCount - 1, Math.floor(y / lineHeight)));
  const t = tops();
  const row = y / lineHeight;
  let lo = 0;
  let hi = lineCount - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (t[mid] <= row) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

/** Scrolls the line into view: a third from the top when it was outside or within one line
 *  of the top or two lines of the bottom edge. */
function scrollToLine(i) {
  const top = lineTop(i);
  const view = ta.clientHeight;
  const rel = top - ta.scrollTop;
  if (rel < lineHeight || rel > view - 3 * lineHeight) ta.scrollTop = Math.max(0, top - view / 3);
  follow();
}

// ---- Lines and the caret ----

const caretLine = () => lineOf(ta.value, ta.selectionStart);

/** The selection's lines [first, last]: a selection that ends right after a line feed does
 *  not take in the next line. */
function selectedLines() {
  const text = ta.value;
  const s = ta.selectionStart;
  let e = ta.selectionEnd;
  if (e > s && text[e - 1] === '\n') e--;
  return [lineOf(text, s), lineOf(text, e)];
}

/** Marks a line (the caret's or a chosen one), or none. */
export function markLine(i) {
  state.selLine = Number.isInteger(i) && i >= 0 ? i : null;
  paintMarks();
  updateStatus();
}

/** Goes to a line: marks it and moves the playback there. */
export function goToLine(i) {
  markLine(i);
  document.dispatchEvent(new CustomEvent('tvx:goto', { detail: { line: i } }));
}

function caretToLine(i, select = false) {
  const text = ta.value;
  const start = lineStart(text, i);
  let end = text.indexOf('\n', start);
  if (end < 0) end = text.length;
  ta.focus({ preventScroll: true });
  ta.setSelectionRange(start, select ? end : start);
  scrollToLine(i);
}

// Marks only, without re-reading the text when the layer already shows it.
let marksQueued = false;
function paintMarks() {
  if (marksQueued) return;
  marksQueued = true;
  queueMicrotask(() => {
    marksQueued = false;
    if (painted && painted.text === ta.value) render();
    else paint(false);
  });
}

// ---- Typing ----

let lastText = '';
let typingLine = null;
let idleTimer = 0;
let watchTimer = 0;
let historyTimer = 0;

/** Upper-cases what an input changed, keeping the selection, its direction and the scroll. */
function upperCaseEdit() {
  const v = ta.value;
  const old = lastText;
  const most = Math.min(v.length, old.length);
  let a = 0;
  while (a < most && v.charCodeAt(a) === old.charCodeAt(a)) a++;
  let b = 0;
  while (b < most - a && v.charCodeAt(v.length - 1 - b) === old.charCodeAt(old.length - 1 - b)) b++;
  const part = v.slice(a, v.length - b);
  const upper = part.toUpperCase();
  if (upper === part || upper.length !== part.length) return;
  const { selectionStart: s, selectionEnd: e, selectionDirection: d, scrollTop, scrollLeft } = ta;
  ta.setRangeText(upper, a, v.length - b);
  ta.setSelectionRange(s, e, d);
  ta.scrollTop = scrollTop;
  ta.scrollLeft = scrollLeft;
}

function onInput(e) {
  if (e?.isComposing || composing) return;
  // Deletions and inserts already upper case (see onBeforeInput) need no second look.
  const data = e?.data;
  const plain = e && (e.inputType?.startsWith('delete') || e.inputType === 'insertLineBreak'
    || (typeof data === 'string' && data === data.toUpperCase()));
  if (!plain) upperCaseEdit();
  textChanged(true);
}

/** Typed and pasted text goes in upper case at once, through the browser's own editing: that
 *  changes the field in place, where replacing its value would make the browser lay the whole
 *  program out anew (over a second for 20,000 lines). */
function onBeforeInput(e) {
  // A drop goes where the mouse let go, so it is left to the browser (and upper-cased after).
  if (e.isComposing || composing || !e.cancelable || !['insertText', 'insertFromPaste'].includes(e.inputType)) return;
  const data = typeof e.data === 'string' ? e.data : e.dataTransfer?.getData('text/plain');
  if (!data) return;
  const upper = data.toUpperCase();
  if (upper === data || upper.length !== data.length) return;
  e.preventDefault();
  editRange(upper, ta.selectionStart, ta.selectionEnd);
}

/** Replaces a range of the field as the browser's own edit (see onBeforeInput); its input
 *  event brings the layer, bookmarks and history in step. */
function editRange(text, start, end) {
  ta.focus({ preventScroll: true });
  if (ta.selectionStart !== start || ta.selectionEnd !== end) ta.setSelectionRange(start, end);
  if (!text && start === end) return;
  // The browser's own insert makes every line break a new paragraph, one after the other:
  // 10 s for 2,000 pasted lines, minutes for a whole program. Text with line breaks goes in at
  // once instead (the field holds a window, so that costs little).
  const lines = text.includes('\n');
  if (lines || !fieldHolds(start, end) || !document.execCommand(text ? 'insertText' : 'delete', false, text)) {
    ta.setRangeText(text, start, end, 'end');
    // Heard like the browser's own edit: the tab's dot and the workspace follow input events.
    ta.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: text ? 'insertText' : 'deleteContent', data: text || null }));
  }
  revealCaret();
}

/** Scrolls just enough to show the caret's line: the browser's own insert shows it within the
 *  field, but the field does not scroll, its scroller does. */
function revealCaret() {
  const line = caretLine();
  const top = lineTop(line);
  const bottom = lineTop(line + 1) + 2 * PAD_Y;
  const height = scr.clientHeight;
  if (top < scr.scrollTop) scr.scrollTop = top;
  else if (bottom > scr.scrollTop + height) scr.scrollTop = bottom - height;
  if (wrapOn()) return;
  // Sideways: the field is made wide enough for the caret's column at once (it is sized to its
  // text only on the next frame) and must not scroll itself.
  const text = ta.value;
  const at = ta.selectionStart;
  const cw = glyphWidth();
  const x = PAD_X + (at - text.lastIndexOf('\n', at - 1) - 1) * cw;
  const need = Math.ceil(x + PAD_X + 4 * cw);
  if (need > parseFloat(ta.style.width || '0')) {
    ta.style.width = `${need}px`;
    sz.style.width = `${need}px`;
  }
  if (native.scrollLeft) native.scrollLeft = 0;
  const width = scr.clientWidth;
  if (x - 2 * cw < scr.scrollLeft) scr.scrollLeft = Math.max(0, x - PAD_X - 2 * cw);
  else if (x + 2 * cw > scr.scrollLeft + width) scr.scrollLeft = x + 4 * cw - width;
}

let glyph = { font: '', width: 0 };

/** The width of one character of the editor's font (the fonts are monospaced). */
function glyphWidth() {
  const font = `${lineHeight}|${scheme()}`;
  if (glyph.font !== font || !glyph.width) {
    const m = mirror();
    m.innerHTML = `<span>${'0'.repeat(100)}</span>`;
    glyph = { font, width: m.firstChild.getBoundingClientRect().width / 100 };
    m.textContent = '';
  }
  return glyph.width;
}

/** After every change of the field's text: colour, bookmarks, state, timers. */
function textChanged(typed) {
  const before = lastText;
  const text = ta.value;
  const oldCount = lineCount;
  lastText = text;
  state.text = text;
  paint(false);
  const delta = lineCount - oldCount;
  if (delta && state.bookmarks?.length) {
    const r = call('bookmarksAdjust', { marks: state.bookmarks, delta, caret: caretLine() });
    if (r.ok) setBookmarks(r.marks);
  }
  if (findOpen) recount(false);
  if (!typed || before === text) return;
  clearTimeout(historyTimer);
  historyTimer = setTimeout(recordHistory, HISTORY_PAUSE_MS);
  typingLine = caretLine();
  state.typingLine = typingLine;
  clearTimeout(idleTimer);
  idleTimer = setTimeout(releaseLine, IDLE_LINE_MS);
  clearTimeout(watchTimer);
  if (state.watch !== 0 && state.watch !== false) {
    const moves = moveCount(state.moves);
    watchTimer = setTimeout(analyse, Math.max(450, Math.min(1500, 300 + moves / 25)));
  } else {
    $('stale').textContent = 'Program changed – press Redraw';
  }
}

/** The caret left the line being typed (or time passed): its problems may show now. */
function releaseLine() {
  clearTimeout(idleTimer);
  if (typingLine == null) return;
  typingLine = null;
  state.typingLine = null;
  analyse();
}

function analyse() {
  clearTimeout(watchTimer);
  $('stale').textContent = '';
  runAnalysis();
}

let composing = false;

function onKeyDown(e) {
  const mod = e.ctrlKey || e.metaKey;
  const key = e.key;
  if (mod && !e.altKey && (key === 'z' || key === 'Z') && !e.shiftKey) {
    e.preventDefault();
    undo();
  } else if (mod && !e.altKey && (((key === 'z' || key === 'Z') && e.shiftKey) || key === 'y' || key === 'Y')) {
    e.preventDefault();
    redo();
  } else if (key === 'Tab' && !mod && !e.altKey && !e.shiftKey) {
    e.preventDefault();
    editRange('  ', ta.selectionStart, ta.selectionEnd);
  } else if (key === 'Enter' && !mod && !e.altKey && !e.shiftKey && state.autoSemi) {
    semicolonOnEnter();
  } else if (mod && !e.altKey && (key === '=' || key === '+')) {
    e.preventDefault();
    stepTextSize(1);
  } else if (mod && !e.altKey && key === '-') {
    e.preventDefault();
    stepTextSize(-1);
  } else if (mod && !e.altKey && key === '0') {
    e.preventDefault();
    setTextSize(TEXT_SIZE_DEFAULT, false);
  } else if (key === 'Escape' && findOpen && !e.defaultPrevented) {
    // The find bar closes from the program as from its own box.
    e.preventDefault();
    closeFind();
  }
}

/** With the automatic semicolon on: Enter at the end of a code line first ends it with ";". */
function semicolonOnEnter() {
  const text = ta.value;
  const at = ta.selectionStart;
  if (at !== ta.selectionEnd) return;
  const start = text.lastIndexOf('\n', at - 1) + 1;
  let end = text.indexOf('\n', at);
  if (end < 0) end = text.length;
  if (text.slice(at, end).trim() !== '') return;
  const r = call('semiOnEnter', { line: text.slice(start, end) });
  if (!r.ok || r.line == null) return;
  editRange(r.line, start, end);
}

function afterCaretMove() {
  const line = caretLine();
  if (typingLine != null && line !== typingLine) releaseLine();
  const moved = line !== state.selLine;
  markLine(line);
  // The graph redraws its marked line: only when the caret changed lines, not on every key.
  if (moved) document.dispatchEvent(new CustomEvent('tvx:caretline', { detail: { line } }));
}

// ---- Undo history: text plus Settings and tool list ----

let history = { states: [], pos: -1 };

function snapshot() {
  if (state.settings == null && !(state.tools?.length)) return null;
  return JSON.stringify({ s: state.settings ?? {}, t: state.tools ?? [] });
}

function describe(prev, next) {
  if (!prev) return { label: 'Opened / start', detail: '' };
  const r = call('historyDescribe', {
    before: prev.text, after: next.text,
    beforeSnap: prev.snap ? JSON.parse(prev.snap) : null,
    afterSnap: next.snap ? JSON.parse(next.snap) : null,
  });
  return r.ok ? { label: r.label, detail: r.detail } : { label: 'No change', detail: '' };
}

/** State i with its description. Descriptions compare two whole texts, so they are made when
 *  first shown rather than on every pause in typing. */
function described(i) {
  const s = history.states[i];
  if (s && s.label == null) Object.assign(s, describe(i > 0 ? history.states[i - 1] : null, s));
  return s;
}

function pushState(entry) {
  const { states } = history;
  states.length = history.pos + 1;
  entry.label = states.length ? null : 'Opened / start';
  entry.detail = '';
  states.push(entry);
  if (states.length > HISTORY_MAX) {
    states.shift();
    states[0].label = 'Opened / start';
    states[0].detail = '';
  }
  history.pos = states.length - 1;
}

/** Records a history state when the text differs from the current state's. */
export function recordHistory() {
  clearTimeout(historyTimer);
  const text = ta.value;
  const cur = history.states[history.pos];
  if (cur && cur.text === text) return;
  pushState({ text, snap: snapshot() });
}

/** Records a Settings or tool-list change (Stock & Machine, Tool Manager). */
export function recordSettings() {
  recordHistory();
  const snap = snapshot();
  const cur = history.states[history.pos];
  if (!cur) return pushState({ text: ta.value, snap });
  if (cur.snap == null) {
    cur.snap = snap;
    if (history.pos > 0) cur.label = null;
    return;
  }
  if (snap !== cur.snap) pushState({ text: cur.text, snap });
}

/** Forgets the history and starts it again at the current text. */
export function resetHistory() {
  clearTimeout(historyTimer);
  history = { states: [], pos: -1 };
  pushState({ text: ta.value, snap: snapshot() });
}

/** The history of the running page (for the program tabs): { states, pos }. */
export function getHistory() {
  return history;
}

/** Puts back a tab's history; a missing or broken one starts afresh. */
export function setHistory(h) {
  clearTimeout(historyTimer);
  if (h && Array.isArray(h.states) && h.states.length && Number.isInteger(h.pos)) {
    const states = h.states.slice(-HISTORY_MAX);
    const pos = h.pos - (h.states.length - states.length);
    history = { states, pos: Math.max(0, Math.min(pos, states.length - 1)) };
    // The oldest kept state is where this history now starts.
    Object.assign(states[0], { label: 'Opened / start', detail: '' });
  } else {
    resetHistory();
  }
}

function applyState(entry, settingsToast) {
  const { scrollTop, scrollLeft } = ta;
  const caret = Math.min(ta.selectionStart, entry.text.length);
  const settingsChanged = entry.snap != null && entry.snap !== snapshot();
  if (ta.value !== entry.text) {
    ta.value = entry.text;
    ta.setSelectionRange(caret, caret);
  }
  if (settingsChanged) {
    const snap = JSON.parse(entry.snap);
    // Keys missing from the snapshot go from the Settings; the record itself stays the same object.
    if (state.settings && typeof state.settings === 'object') {
      for (const k of Object.keys(state.settings)) if (!(k in (snap.s ?? {}))) delete state.settings[k];
      Object.assign(state.settings, snap.s ?? {});
    } else {
      state.settings = snap.s ?? {};
    }
    state.tools = snap.t ?? [];
  }
  if (state.settings && typeof state.settings === 'object') delete state.settings.freshStock;
  ta.scrollTop = scrollTop;
  ta.scrollLeft = scrollLeft;
  textChanged(false);
  typingLine = null;
  state.typingLine = null;
  analyse();
  if (settingsChanged) {
    document.dispatchEvent(new CustomEvent('tvx:settings', { detail: { reason: 'history' } }));
    toast(settingsToast);
  }
  restoreScroll(scrollTop, scrollLeft);
  return settingsChanged;
}

function restoreScroll(top, left) {
  const put = () => {
    if (Math.abs(ta.scrollTop - top) > 1 || Math.abs(ta.scrollLeft - left) > 1) {
      ta.scrollTop = top;
      ta.scrollLeft = left;
      follow();
    }
  };
  put();
  requestAnimationFrame(put);
}

export function undo() {
  recordHistory();
  if (history.pos <= 0) return false;
  history.pos--;
  applyState(history.states[history.pos], '↶ Settings undone');
  return true;
}

export function redo() {
  recordHistory();
  if (history.pos >= history.states.length - 1) return false;
  history.pos++;
  applyState(history.states[history.pos], '↷ Settings redone');
  return true;
}

function goToState(i) {
  recordHistory();
  if (i < 0 || i >= history.states.length || i === history.pos) return;
  history.pos = i;
  const entry = described(i);
  applyState(entry, '');
  toast(`🕘 Went to: ${entry.label}`);
}

function fillHistoryMenu() {
  recordHistory();
  const list = $('histMenu').querySelector('.mlist');
  const { states, pos } = history;
  let html = '<div class="hnote" data-keep>Newest first · ● = now · faded = can be redone</div>';
  for (let i = states.length - 1; i >= 0 && i >= states.length - HISTORY_SHOWN; i--) {
    const s = described(i);
    const label = i === 0 ? 'Opened / start' : s.label;
    const cls = i === pos ? 'now' : i > pos ? 'later' : '';
    html += `<button class="${cls}" data-h="${i}">${i === pos ? '● ' : ''}${esc(label)}`
      + (s.detail ? `<span class="hdet">${esc(s.detail.slice(0, 140))}</span>` : '') + '</button>';
  }
  list.innerHTML = html;
}

// ---- Replacing the text as one undoable edit ----

/** Replaces the whole text as one undoable edit, keeping the caret (clipped) and the scroll,
 *  and runs the analysis. */
export function replaceText(text, { select } = {}) {
  recordHistory();
  const { scrollTop, scrollLeft } = ta;
  const caret = Math.min(ta.selectionStart, text.length);
  ta.value = text.toUpperCase().length === text.length ? text.toUpperCase() : text;
  if (select) ta.setSelectionRange(select[0], select[1]);
  else ta.setSelectionRange(caret, caret);
  ta.scrollTop = scrollTop;
  ta.scrollLeft = scrollLeft;
  textChanged(false);
  recordHistory();
  analyse();
  restoreScroll(scrollTop, scrollLeft);
}

/** Puts a text in the editor without an undo step (opening a program, switching tabs). */
export function setEditorText(text) {
  ta.value = text;
  lastText = text;
  state.text = text;
  paint(false);
}

// ---- Bookmarks ----

function setBookmarks(marks) {
  state.bookmarks = [...new Set(marks.filter((m) => Number.isInteger(m) && m >= 0))].sort((a, b) => a - b);
  $('bmCount').textContent = state.bookmarks.length ? String(state.bookmarks.length) : '';
  paintMarks();
}

export function toggleBookmark(line = caretLine()) {
  const marks = state.bookmarks ?? [];
  if (marks.includes(line)) {
    setBookmarks(marks.filter((m) => m !== line));
    toast(`Bookmark removed from line ${line + 1}`);
  } else {
    setBookmarks([...marks, line]);
    toast(`🔖 Bookmark set on line ${line + 1}`);
  }
}

export function nextBookmark(back = false) {
  const marks = state.bookmarks ?? [];
  if (!marks.length) {
    toast('No bookmarks yet – put the cursor on a line and press 🔖 (or Ctrl+F2)');
    return;
  }
  const here = caretLine();
  const to = back
    ? [...marks].reverse().find((m) => m < here) ?? marks[marks.length - 1]
    : marks.find((m) => m > here) ?? marks[0];
  caretToLine(to);
  goToLine(to);
}

function fillBookmarkMenu() {
  const list = $('bmMenu').querySelector('.mlist');
  const marks = state.bookmarks ?? [];
  if (!marks.length) {
    list.innerHTML = '<div class="bmnone" data-keep>No bookmarks yet. Put the cursor on a line and press 🔖 Toggle (Ctrl+F2).</div>';
    return;
  }
  const lines = ta.value.split('\n');
  let html = '';
  for (const m of marks) {
    const t = (lines[m] ?? '').slice(0, 40);
    html += `<button data-bm="${m}">${m + 1}<span class="bmtext">${t.trim() ? esc(t) : '<i>blank</i>'}</span></button>`;
  }
  list.innerHTML = `${html}<button data-bm="clear">Clear all bookmarks</button>`;
}

// ---- Find bar ----

let findOpen = false;
let matches = [];
let matchAt = -1;
let fresh = true;

function recount(restart) {
  const q = $('fdQ').value;
  const n = $('fdN');
  if (!q) {
    matches = [];
    n.textContent = '';
    n.classList.remove('none');
    return;
  }
  const r = call('findMatches', { text: ta.value, query: q, codeOnly: $('fdC').checked ? 1 : 0 });
  matches = r.ok ? r.at : [];
  if (restart) {
    matchAt = -1;
    fresh = true;
  } else if (matchAt >= matches.length) {
    matchAt = -1;
  }
  n.classList.toggle('none', !matches.length);
  n.textContent = matches.length ? `${matchAt + 1} of ${matches.length}` : 'No matches';
}

export function openFind() {
  if (topDlg()) return;
  // On a narrow screen the code may not be in view: it comes forward first.
  document.dispatchEvent(new CustomEvent('tvx:smallview', { detail: { view: 'code' } }));
  const bar = $('findbar');
  bar.hidden = false;
  findOpen = true;
  const sel = ta.value.slice(ta.selectionStart, ta.selectionEnd);
  if (sel && !sel.includes('\n')) $('fdQ').value = sel;
  $('fdQ').focus();
  $('fdQ').select();
  recount(true);
}

export function closeFind() {
  $('findbar').hidden = true;
  findOpen = false;
  const m = matches[matchAt];
  ta.focus({ preventScroll: true });
  if (m != null) ta.setSelectionRange(m, m + $('fdQ').value.length);
}

export function findStep(back = false) {
  if (!matches.length) recount(true);
  if (!matches.length) return;
  if (fresh || matchAt < 0) {
    const caret = ta.selectionStart;
    if (back) {
      let i = matches.length - 1;
      while (i >= 0 && matches[i] >= caret) i--;
      matchAt = i >= 0 ? i : matches.length - 1;
    } else {
      const i = matches.findIndex((m) => m >= caret);
      matchAt = i >= 0 ? i : 0;
    }
    fresh = false;
  } else {
    matchAt = (matchAt + (back ? -1 : 1) + matches.length) % matches.length;
  }
  const at = matches[matchAt];
  ta.setSelectionRange(at, at + $('fdQ').value.length);
  const line = lineOf(ta.value, at);
  goToLine(line);
  scrollToLine(line);
  $('fdN').textContent = `${matchAt + 1} of ${matches.length}`;
}

// ---- Quick find of T, F and S words ----

export function quickFind(letter, back = false) {
  const r = call('quickFind', { text: ta.value, letter, caret: caretLine(), back: back ? 1 : 0, tools: state.tools ?? [] });
  if (!r.ok) return;
  if (r.found) {
    caretToLine(r.line);
    goToLine(r.line);
  }
  toast(r.msg);
}

// ---- The right-click menu ----

let macroOpener = null;

/** The macro library registers how it opens, for "📂 Insert macro here". */
export function setMacroOpener(fn) {
  macroOpener = fn;
}

function editFailed(err) {
  const msg = `edit menu: ${err?.message ?? err}`;
  console.error(msg);
  document.dispatchEvent(new CustomEvent('tvx:error', { detail: { message: msg } }));
}

/** Block delete or comment on the selection's lines, as one undoable edit; the changed lines
 *  end up selected. */
function toggleLines(kind, first, last) {
  const text = ta.value;
  const lines = text.split('\n');
  const r = call('lineEdit', { lines: lines.slice(first, last + 1), kind });
  if (!r.ok) throw new Error(r.err);
  lines.splice(first, last - first + 1, ...r.lines);
  const next = lines.join('\n');
  const start = lineStart(next, first);
  const end = start + r.lines.join('\n').length;
  replaceText(next, { select: [start, end] });
  markLine(first);
  toast(kind === 'bdel' ? 'Block delete toggled – ↶ Undo to put it back' : 'Comment toggled – ↶ Undo to put it back');
}

async function clipboardCut(cut) {
  const s = ta.selectionStart;
  const e = ta.selectionEnd;
  const text = ta.value.slice(s, e);
  try {
    await navigator.clipboard.writeText(text);
    if (cut) editRange('', s, e);
  } catch {
    ta.focus();
    ta.setSelectionRange(s, e);
    // eslint-disable-next-line no-restricted-globals
    if (!document.execCommand(cut ? 'cut' : 'copy')) toast(`Use Ctrl+${cut ? 'X' : 'C'} here`);
  }
}

/** Inserts pasted text at the selection; three lines or more make an undo step and set the
 *  tools up from the pasted comments. */
export function insertPasted(text) {
  const many = text.split('\n').length >= 3;
  if (many) recordHistory();
  editRange(text.toUpperCase().length === text.length ? text.toUpperCase() : text, ta.selectionStart, ta.selectionEnd);
  if (many) {
    recordHistory();
    if (setUpToolsFromText(text)) analyse();
  }
}

async function menuPaste() {
  let text;
  try {
    text = await navigator.clipboard.readText();
  } catch {
    toast('The browser blocked pasting from this menu – use Ctrl+V');
    return;
  }
  insertPasted(text);
}

function openEditMenu(e) {
  if (e.shiftKey) return;  // Shift gives the browser's own menu
  e.preventDefault();
  closeMenu();
  const rect = scr.getBoundingClientRect();
  const y = e.clientY - rect.top + scr.scrollTop - PAD_Y;
  if (ta.selectionStart === ta.selectionEnd) {
    const clicked = Math.min(lineAtY(y), lineCount - 1);
    const at = lineStart(ta.value, clicked);
    ta.focus({ preventScroll: true });
    ta.setSelectionRange(at, at);
    afterCaretMove();
  }
  const hasSel = ta.selectionStart !== ta.selectionEnd;
  const [first, last] = selectedLines();
  const range = last > first ? ` (lines ${first + 1}–${last + 1})` : '';
  const line = caretLine();
  const marked = (state.bookmarks ?? []).includes(line);
  const items = [
    { label: '✂ Cut', hint: 'Ctrl+X', disabled: !hasSel, run: () => clipboardCut(true) },
    { label: '⧉ Copy', hint: 'Ctrl+C', disabled: !hasSel, run: () => clipboardCut(false) },
    { label: '📋 Paste', hint: 'Ctrl+V', run: menuPaste },
    { label: 'Select all', hint: 'Ctrl+A', run: () => { ta.focus(); ta.select(); } },
    { sep: true, label: '↶ Undo', hint: 'Ctrl+Z', run: undo },
    { label: '↷ Redo', hint: 'Ctrl+Y', run: redo },
    { sep: true, label: '▶ Show on simulator', run: () => goToLine(line) },
    { label: `/ Block delete on / off${range}`, run: () => toggleLines('bdel', first, last) },
    { label: `( ) Comment / uncomment${range}`, run: () => toggleLines('comment', first, last) },
    { label: marked ? '🔖 Remove bookmark' : '🔖 Bookmark this line', hint: 'Ctrl+F2', run: () => toggleBookmark(line) },
    {
      label: '📂 Insert macro here',
      disabled: !macroOpener,
      run: () => {
        const text = ta.value;
        const nl = text.indexOf('\n', ta.selectionStart);
        const at = nl < 0 ? text.length : nl + 1;
        ta.setSelectionRange(at, at);
        macroOpener();
      },
    },
  ];
  let help = [];
  try {
    help = codeHelpMenuItems(line);
  } catch (err) {
    editFailed(err);
  }
  help.forEach((h, i) => items.push({ ...h, sep: i === 0 }));
  showCtxMenu(items, e.clientX, e.clientY, { failed: editFailed });
}

// ---- Status line ----

function updateStatus() {
  const sel = Number.isInteger(state.selLine) ? state.selLine : null;
  const cur = Number.isInteger(state.curLine) ? state.curLine : null;
  const n = Math.min(lineCount, (sel ?? cur ?? 0) + 1);
  // Distinct tools of the moves, counted by the analysis.
  const tools = { size: Number.isInteger(state.toolCount) ? state.toolCount : 0 };
  const unit = state.unit === 'mm' ? 'Units: Millimeters' : 'Units: Inches';
  $('edstat').textContent = [
    `Line ${n} of ${lineCount}`,
    `${moveCount(state.moves)} moves in total`,
    `${tools.size} ${tools.size === 1 ? 'tool' : 'tools'}`,
    unit,
  ].join(' · ');
}

// ---- Scheme ----

const SCHEME_TOASTS = {
  cimco: 'Code shown in CIMCO style',
  cimco2: 'Code shown in CIMCO style, with G and M codes colored',
  own: 'Code shown in Tornavix colors',
};

/** Sets the editor colour scheme ("cimco", "cimco2" or the page's own) and rebuilds. */
export function setScheme(es, quiet = false) {
  state.es = es === 'cimco' || es === 'cimco2' ? es : 'own';
  $('esSel').value = state.es;
  paint(true);
  document.dispatchEvent(new CustomEvent('tvx:caretline', { detail: { line: state.selLine } }));
  if (quiet) return;
  toast(SCHEME_TOASTS[state.es]);
  saveWorkspaceSoon();
}

/** A line as the editor colours it, for the graph's coordinate strip: its mark-up, its
 *  motion class in the "cimco" schemes ('' otherwise) and the scheme. */
export function colouredLine(i) {
  const current = painted && painted.text === ta.value;
  let text = current ? painted.lines[i] : undefined;
  if (text === undefined) {
    const all = ta.value;
    const at = lineStart(all, i);
    const end = all.indexOf('\n', at);
    text = all.slice(at, end < 0 ? all.length : end);
  }
  let m = markup.get(text);
  if (!m) {
    const r = call('editorSpans', { lines: [text] });
    const spans = (r.ok && r.spans[0]) || [];
    m = { spans, h: spansToHtml(spans, false), q: null };
    markup.set(text, m);
  }
  const lm = current ? painted.lm[i] : undefined;
  const es = scheme();
  return { html: m.h, lm: es !== 'own' && lm && lm !== '-' ? `lm${lm}` : '', es };
}

// ---- On-screen keyboards on narrow screens ----

let fullHeight = 0;
function checkKeyboard() {
  const vv = globalThis.visualViewport;
  const narrow = innerWidth <= 760;
  const body = document.body;
  if (!narrow || !vv) {
    body.classList.remove('kb');
    body.style.height = '';
    return;
  }
  const focused = document.activeElement === ta;
  if (!fullHeight) fullHeight = Math.max(innerHeight, vv.height);
  if (!focused && vv.height > 0.9 * fullHeight) fullHeight = vv.height;
  const kb = focused && (vv.height < 0.8 * fullHeight || vv.height < 0.62 * screen.height);
  body.classList.toggle('kb', kb);
  body.style.height = kb ? `${vv.height}px` : '';
  if (kb) {
    scrollTo(0, 0);
    scrollToLine(caretLine());
  }
}

// ---- Start-up ----

function loadPreferences() {
  // An unreadable record reads as empty: the defaults stand. The workspace start applies the
  // record as the engine read it back (upgrades done) once the engine is ready.
  const o = storedMember('O');
  if (state.autoSemi === undefined) state.autoSemi = storedMember('autoSemi2') ? 1 : 0;
  if (state.es === undefined && o && typeof o.es === 'string') state.es = o.es;
  if (state.wrap === undefined) state.wrap = Number(prefs().wrap) ? 1 : 0;
}

/** Applies the stored editor members at start: text size, colour scheme and the ";" on Enter. */
export function applyStored({ FS, es, autoSemi2 }) {
  setTextSize(FS ?? TEXT_SIZE_DEFAULT);
  state.autoSemi = autoSemi2 ? 1 : 0;
  if (typeof es === 'string') setScheme(es, true);
}

export function initEditor() {
  ta = $('ta');
  scr = $('scr');
  sz = $('sz');
  ed = $('ed');
  initField(ta, scr, {
    viewLines,
    placed: placeField,
    caretMoved: afterCaretMove,
    pointerUp: follow,
    reveal: (line) => scrollToLine(line),
  });
  preIn = document.createElement('div');
  preIn.className = 'pin';
  $('pre').appendChild(preIn);
  gutIn = document.createElement('div');
  gutIn.className = 'gin';
  $('gut').appendChild(gutIn);
  initCtxMenu();
  loadPreferences();
  if (state.bookmarks == null) state.bookmarks = [];
  if (state.watch == null) state.watch = 1;
  $('esSel').value = scheme();
  setTextSize(state.textSize ?? TEXT_SIZE_DEFAULT);
  setWrap(!!state.wrap);
  $('zIn').addEventListener('click', () => stepTextSize(1));
  $('zOut').addEventListener('click', () => stepTextSize(-1));
  $('pfZIn').addEventListener('click', () => stepTextSize(1));
  $('pfZOut').addEventListener('click', () => stepTextSize(-1));
  $('pfWrap').addEventListener('change', () => setWrap($('pfWrap').checked, true));
  // Ctrl (Cmd) with the wheel over the editor sizes the text instead of zooming the page.
  $('edwrap').addEventListener('wheel', (e) => {
    if (!(e.ctrlKey || e.metaKey) || !e.deltaY) return;
    e.preventDefault();
    stepTextSize(e.deltaY < 0 ? 1 : -1);
  }, { passive: false });

  ta.addEventListener('compositionstart', () => { composing = true; });
  ta.addEventListener('compositionend', () => {
    composing = false;
    onInput();
  });
  ta.addEventListener('beforeinput', onBeforeInput);
  ta.addEventListener('input', onInput);
  ta.addEventListener('keydown', onKeyDown);
  const scrolled = () => {
    follow();
    closeCtxMenu();
  };
  scr.addEventListener('scroll', scrolled);
  ta.addEventListener('scroll', scrolled);
  ta.addEventListener('keyup', afterCaretMove);
  ta.addEventListener('mouseup', afterCaretMove);
  ta.addEventListener('click', (e) => {
    if (e.detail !== 3) return;
    const line = caretLine();
    caretToLine(line, true);
    goToLine(line);
    toast(`▶ Simulation moved to line ${line + 1}`);
  });
  ta.addEventListener('blur', () => {
    releaseLine();
    setTimeout(checkKeyboard, 150);
  });
  ta.addEventListener('focus', () => setTimeout(checkKeyboard, 350));
  ta.addEventListener('paste', (e) => {
    const pasted = e.clipboardData?.getData('text') ?? '';
    // The tool set-up from a pasted program is done by the tool table; the undo step is ours.
    if (pasted.split('\n').length >= 3) {
      recordHistory();
      setTimeout(recordHistory, 0);
    }
  });
  ta.addEventListener('contextmenu', openEditMenu);
  globalThis.visualViewport?.addEventListener('resize', checkKeyboard);
  new ResizeObserver(follow).observe(scr);

  document.addEventListener('keydown', (e) => {
    const mod = e.ctrlKey || e.metaKey;
    const inField = e.target instanceof HTMLElement && e.target.matches('input, textarea, select, [contenteditable]');
    if (mod && !e.altKey && (e.key === 'f' || e.key === 'F')) {
      if (topDlg()) return;
      e.preventDefault();
      openFind();
    } else if (e.key === 'F2') {
      if (topDlg()) return;
      e.preventDefault();
      if (mod) toggleBookmark();
      else nextBookmark(e.shiftKey);
    } else if (findOpen && (e.key === 'F3' || (mod && (e.key === 'g' || e.key === 'G')))) {
      e.preventDefault();
      findStep(e.shiftKey);
    } else if (e.altKey && !mod && ['t', 'f', 's'].includes(e.key.toLowerCase()) && !topDlg()) {
      e.preventDefault();
      quickFind(e.key.toUpperCase(), e.shiftKey);
    } else if (mod && !e.altKey && (e.key === 'a' || e.key === 'A') && !inField && !topDlg()) {
      e.preventDefault();
      ta.focus();
      ta.select();
    }
  });

  $('bUndo').addEventListener('click', undo);
  $('bRedo').addEventListener('click', redo);
  $('bmT').addEventListener('click', () => toggleBookmark());
  $('bmN').addEventListener('click', () => nextBookmark(false));
  $('bmP').addEventListener('click', () => nextBookmark(true));
  $('bFind').addEventListener('click', openFind);
  $('qfGrp').addEventListener('click', (e) => {
    const b = e.target.closest('button[data-qf]');
    if (b) quickFind(b.dataset.qf, e.shiftKey);
  });
  $('esSel').addEventListener('change', () => setScheme($('esSel').value));
  $('stale').addEventListener('click', analyse);
  $('histMenu').querySelector(':scope > button').addEventListener('click', fillHistoryMenu);
  $('histMenu').querySelector('.mlist').addEventListener('click', (e) => {
    const b = e.target.closest('button[data-h]');
    if (b) goToState(Number(b.dataset.h));
  });
  $('bmMenu').querySelector(':scope > button').addEventListener('click', fillBookmarkMenu);
  $('bmMenu').querySelector('.mlist').addEventListener('click', (e) => {
    const b = e.target.closest('button[data-bm]');
    if (!b) return;
    if (b.dataset.bm === 'clear') setBookmarks([]);
    else {
      const line = Number(b.dataset.bm);
      caretToLine(line);
      goToLine(line);
    }
  });

  const q = $('fdQ');
  q.addEventListener('input', () => recount(true));
  q.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      findStep(e.shiftKey);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      closeFind();
    }
  });
  $('fdC').addEventListener('change', () => recount(true));
  $('fdX').addEventListener('click', () => findStep(false));
  $('fdP').addEventListener('click', () => findStep(true));
  $('fdClose').addEventListener('click', closeFind);

  // Settings and tool changes join the undo history; a tab being shown brings its own.
  const ownChange = (d) => d?.reason !== 'history' && d?.reason !== 'tab' && d?.source !== 'tab';
  document.addEventListener('tvx:tools', (e) => { if (ownChange(e.detail)) recordSettings(); });
  document.addEventListener('tvx:settings', (e) => { if (ownChange(e.detail)) recordSettings(); });

  // Drawn once every step of the analysis has run, so the problem lines are current.
  let analysed = false;
  addAnalysisStep('editor', () => {
    if (analysed) return;
    analysed = true;
    queueMicrotask(() => {
      analysed = false;
      if (ta.value !== lastText) lastText = ta.value;
      if (painted && painted.text === ta.value) render();
      else paint(false);
      updateStatus();
    });
  });
  lastText = ta.value;
  state.text = ta.value;
  paint(true);
  updateStatus();
}

