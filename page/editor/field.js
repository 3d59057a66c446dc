// The program's text field holds only a window of a long program: the lines around the view
// and the caret. A browser text field lays out its whole text again on every edit, which at
// 20,000 lines costs far more than a keystroke may take; a window of a few hundred lines costs
// almost nothing. The field sits in a scroller `scr` whose sizer `sz` is as tall as the whole
// program, at the height of its first line.
//
// The rest of the page keeps using the field as if it held the whole program: its `value`,
// selection, `setSelectionRange`, `setRangeText`, `select` and scroll properties are given
// here in whole-program terms. The editor reads the browser's own values through `native`.

const areaProto = HTMLTextAreaElement.prototype;
const elemProto = Element.prototype;
const own = (proto, name) => Object.getOwnPropertyDescriptor(proto, name);
const nValue = own(areaProto, 'value');
const nStart = own(areaProto, 'selectionStart');
const nEnd = own(areaProto, 'selectionEnd');
const nDir = own(areaProto, 'selectionDirection');
const nSetSel = areaProto.setSelectionRange;
const nSetRange = areaProto.setRangeText;
const nScrollTop = own(elemProto, 'scrollTop');
const nScrollLeft = own(elemProto, 'scrollLeft');

const ALL_LINES = 1500;   // a program up to this many lines is held whole
const MARGIN = 400;       // lines held above and below the view
const EDGE = 120;         // the window moves when the view comes this close to its edge
const MOST_NATIVE = 6000; // a selection over more lines than this is kept here, not in the field

let ta;
let scr;
let hooks;
// The whole text is head + the field's own text + tail; the field shows lines first … .
let head = '';
let tail = '';
let first = 0;
let tailLines = 0;
let shown = '';       // the field's text when `whole` was last put together
let whole = '';
let outside = null;   // { s, e, d }: a selection the window does not hold (whole-program offsets)
let pointerDown = false;
let windowId = 0;

const fieldText = () => nValue.get.call(ta);

// The field's line count, counted again only when its text changed.
let counted = { text: null, n: 1 };
function ownLines() {
  const v = fieldText();
  if (counted.text !== v) counted = { text: v, n: countLines(v) };
  return counted.n;
}

/** Whether the field holds less than the whole program. */
const windowed = () => first > 0 || tailLines > 0;

function text() {
  const v = fieldText();
  if (v !== shown) {
    shown = v;
    whole = head + v + tail;
  }
  return whole;
}

function countLines(s) {
  let n = 1;
  for (let i = s.indexOf('\n'); i >= 0; i = s.indexOf('\n', i + 1)) n++;
  return n;
}

/** Where line `line` (0-based) of a text starts; the text's length past its last line. */
export function lineStart(s, line) {
  let at = 0;
  for (let k = 0; k < line; k++) {
    at = s.indexOf('\n', at);
    if (at < 0) return s.length;
    at++;
  }
  return at;
}

/** The 0-based line of a text that holds offset `pos`. */
export function lineOf(s, pos) {
  let n = 0;
  for (let i = s.indexOf('\n'); i >= 0 && i < pos; i = s.indexOf('\n', i + 1)) n++;
  return n;
}

/** The browser's own field: its text and scroll, for the editor's drawing. */
export const native = {
  get value() { return fieldText(); },
  get scrollTop() { return nScrollTop.get.call(ta); },
  set scrollTop(v) { nScrollTop.set.call(ta, v); },
  get scrollLeft() { return nScrollLeft.get.call(ta); },
  set scrollLeft(v) { nScrollLeft.set.call(ta, v); },
};

/** The window: its first line, its line count, the whole program's line count, the
 *  whole-text offset of its first character, and `id`, which changes whenever the text around
 *  the window may have changed (so that, while it stays, only the field's own lines can). */
export function fieldWindow() {
  const lines = ownLines();
  return { first, lines, total: first + lines + tailLines, base: head.length, id: windowId };
}

/** Whether a range of the whole text lies in the field, so the browser's own editing can
 *  change it (it acts on the field's selection only). */
export function fieldHolds(start, end) {
  const base = head.length;
  return !outside && start >= base && end <= base + fieldText().length;
}

function selection() {
  if (outside) return outside;
  const base = head.length;
  return { s: base + nStart.get.call(ta), e: base + nEnd.get.call(ta), d: nDir.get.call(ta) };
}

/** Shows the selection: in the field when the window holds it, else kept here, with the part
 *  inside the window selected in the field so that it looks selected. */
function select(s, e, d = 'none') {
  const len = text().length;
  s = Math.max(0, Math.min(len, s));
  e = Math.max(s, Math.min(len, e));
  const base = head.length;
  const own = fieldText().length;
  if (s >= base && e <= base + own) {
    outside = null;
    nSetSel.call(ta, s - base, e - base, d);
    return;
  }
  outside = { s, e, d };
  const a = Math.max(0, Math.min(own, s - base));
  const b = Math.max(0, Math.min(own, e - base));
  nSetSel.call(ta, a, b, d);
}

/** Puts lines from … to - 1 of the whole text in the field, keeping the selection and the
 *  scroll. */
function setWindow(all, from, to, sel) {
  const a = lineStart(all, from);
  let b = to >= countLinesCached(all) ? all.length : lineStart(all, to) - 1;
  if (b < a) b = a;
  const top = scr.scrollTop;
  const left = scr.scrollLeft;
  head = all.slice(0, a);
  tail = all.slice(b);
  windowId++;
  first = from;
  tailLines = tail ? countLines(tail) - 1 : 0;
  const part = all.slice(a, b);
  nValue.set.call(ta, part);
  shown = fieldText();
  whole = all;
  select(sel.s, sel.e, sel.d);
  hooks.placed();
  scr.scrollTop = top;
  scr.scrollLeft = left;
}

let countMemo = { text: null, n: 0 };
function countLinesCached(all) {
  if (countMemo.text !== all) countMemo = { text: all, n: countLines(all) };
  return countMemo.n;
}

/** The window for lines in view lo … hi (and, when given, the selection's lines). */
function windowFor(total, lo, hi) {
  if (total <= ALL_LINES) return [0, total];
  return [Math.max(0, lo - MARGIN), Math.min(total, hi + MARGIN + 1)];
}

/** Replaces the whole text (as setting the field's value does), keeping the window near the
 *  view; the caret goes to the end unless a selection is given. */
function load(all, sel) {
  const total = countLinesCached(all);
  const [lo, hi] = hooks.viewLines();
  const [from, to] = windowFor(total, Math.min(lo, total - 1), Math.min(hi, total - 1));
  setWindow(all, from, to, sel ?? { s: all.length, e: all.length, d: 'none' });
}

/** Moves the window when the view has come near its edge or left it (called after every
 *  frame's scroll). Not while the mouse selects, nor during an input-method composition. */
export function keepWindow(lo, hi, composing) {
  if (pointerDown || composing) return;
  const { lines, total } = fieldWindow();
  const last = first + lines;
  if (total <= ALL_LINES) {
    if (first !== 0 || last !== total) setWindow(text(), 0, total, selection());
    return;
  }
  const tooBig = lines > 2 * MARGIN + (hi - lo) + 4 * EDGE;
  const nearTop = first > 0 && lo - first < EDGE;
  const nearEnd = last < total && last - 1 - hi < EDGE;
  if (!tooBig && !nearTop && !nearEnd) return;
  const [from, to] = windowFor(total, lo, hi);
  if (from === first && to === last) return;
  setWindow(text(), from, to, selection());
}

/** Brings the selection into the window before the browser acts on it (a key, a drop). A
 *  selection too long for the window is widened to take all of it only for keys that need it. */
function takeSelection() {
  if (!outside) return;
  const all = text();
  const sel = outside;
  const a = lineOf(all, sel.s);
  const b = lineOf(all, sel.e);
  const total = countLinesCached(all);
  // Around the selection: the browser brings the caret into view as it acts.
  const [from, to] = windowFor(total, a, b);
  setWindow(all, from, to, sel);
}

function longOutside() {
  if (!outside) return false;
  const all = text();
  return lineOf(all, outside.e) - lineOf(all, outside.s) > MOST_NATIVE;
}

/** An edit made here for a selection the field does not hold: the whole text changes and the
 *  page hears the same input event as for the browser's own edit. */
function editOutside(insert, inputType) {
  const { s, e } = outside;
  const all = text();
  const next = all.slice(0, s) + insert + all.slice(e);
  const at = s + insert.length;
  load(next, { s: at, e: at, d: 'none' });
  ta.dispatchEvent(new InputEvent('input', { bubbles: true, inputType, data: insert || null }));
  hooks.caretMoved();
}

const MOVE_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);
const BACK_KEYS = new Set(['ArrowLeft', 'ArrowUp', 'Home', 'PageUp']);

function onKeyDown(e) {
  const mod = e.ctrlKey || e.metaKey;
  const key = e.key;
  if (mod && !e.altKey && !e.shiftKey && (key === 'a' || key === 'A')) {
    // The browser would select only the window.
    if (windowed()) {
      e.preventDefault();
      select(0, text().length, 'none');
    }
    return;
  }
  if (mod && !e.altKey && (key === 'Home' || key === 'End') && windowed()) {
    // The browser would stop at the window's first or last line.
    e.preventDefault();
    const all = text();
    const to = key === 'Home' ? 0 : all.length;
    const sel = selection();
    const anchor = sel.d === 'backward' ? sel.e : sel.s;
    if (e.shiftKey) select(Math.min(anchor, to), Math.max(anchor, to), to < anchor ? 'backward' : 'forward');
    else select(to, to);
    if (!longOutside()) takeSelection();
    hooks.reveal(key === 'Home' ? 0 : countLinesCached(all) - 1);
    hooks.caretMoved();
    return;
  }
  if (!outside || ['Shift', 'Control', 'Alt', 'Meta', 'CapsLock'].includes(key)) return;
  if (mod && !MOVE_KEYS.has(key) && !['Backspace', 'Delete', 'v', 'V', 'x', 'X'].includes(key)) return;
  if (longOutside()) {
    if (MOVE_KEYS.has(key) && !e.shiftKey) {
      // Collapse to the end the key points at, as the browser would.
      e.preventDefault();
      const at = BACK_KEYS.has(key) ? outside.s : outside.e;
      select(at, at);
      takeSelection();
      hooks.caretMoved();
      return;
    }
    // Typing over it is done on the whole text (see onBeforeInput); Shift with a move key
    // needs the browser's own selection, so the window widens to hold it.
    if (!(MOVE_KEYS.has(key) && e.shiftKey)) return;
  }
  takeSelection();
}

function onBeforeInput(e) {
  if (!outside || !e.cancelable) return;
  const type = e.inputType;
  let insert;
  if (type === 'insertText' || type === 'insertReplacementText') insert = e.data ?? '';
  else if (type === 'insertFromDrop') {
    // A drop goes where the mouse let go, inside the window.
    outside = null;
    return;
  } else if (type === 'insertFromPaste') insert = e.dataTransfer?.getData('text/plain') ?? e.data ?? '';
  else if (type === 'insertLineBreak' || type === 'insertParagraph') insert = '\n';
  else if (type.startsWith('delete')) insert = '';
  else return takeSelection();
  const upper = insert.toUpperCase();
  e.preventDefault();
  e.stopImmediatePropagation();
  editOutside(upper.length === insert.length ? upper : insert, type);
}

function onCopy(e, cut) {
  if (!outside || outside.s === outside.e) return;
  e.preventDefault();
  e.stopImmediatePropagation();
  e.clipboardData?.setData('text/plain', text().slice(outside.s, outside.e));
  if (cut) editOutside('', 'deleteByCut');
}

/** Gives the field whole-program properties and starts following. `hooks`: viewLines() → the
 *  lines in view [first, last]; placed() → the window moved (size and place the field);
 *  caretMoved() → the selection moved without a browser event; reveal(line) → scroll to a
 *  line; pointerUp() → a mouse selection ended (the window may move again). */
export function initField(field, scroller, fieldHooks) {
  ta = field;
  scr = scroller;
  hooks = fieldHooks;
  shown = fieldText();
  whole = shown;
  Object.defineProperties(ta, {
    value: {
      configurable: true,
      get: text,
      set(v) { load(String(v ?? '')); },
    },
    selectionStart: {
      configurable: true,
      get: () => selection().s,
      set(v) { const { e, d } = selection(); select(v, Math.max(v, e), d); },
    },
    selectionEnd: {
      configurable: true,
      get: () => selection().e,
      set(v) { const { s, d } = selection(); select(Math.min(s, v), v, d); },
    },
    selectionDirection: {
      configurable: true,
      get: () => selection().d,
      set(v) { const { s, e } = selection(); select(s, e, v); },
    },
    setSelectionRange: {
      configurable: true,
      value(s, e, d) {
        const len = text().length;
        s = Math.min(len, Math.max(0, Number(s) || 0));
        e = Math.min(len, Math.max(0, Number(e ?? s) || 0));
        if (s > e) s = e;
        select(s, e, d ?? 'none');
        if (outside && !longOutside()) takeSelection();
      },
    },
    select: {
      configurable: true,
      value() { ta.setSelectionRange(0, text().length); },
    },
    setRangeText: {
      configurable: true,
      value(insert, s, e, mode = 'preserve') {
        const sel = selection();
        if (s == null) { s = sel.s; e = sel.e; }
        const all = text();
        s = Math.min(all.length, Math.max(0, s));
        e = Math.min(all.length, Math.max(s, e));
        const base = head.length;
        if (!outside && s >= base && e <= base + fieldText().length) {
          nSetRange.call(ta, insert, s - base, e - base, mode);
          return;
        }
        // The rules of the browser's own setRangeText, on the whole text.
        const next = all.slice(0, s) + insert + all.slice(e);
        const delta = insert.length - (e - s);
        const newEnd = s + insert.length;
        let a = sel.s;
        let b = sel.e;
        if (mode === 'select') { a = s; b = newEnd; }
        else if (mode === 'start') { a = s; b = s; }
        else if (mode === 'end') { a = newEnd; b = newEnd; }
        else {
          if (a > e) a += delta; else if (a > s) a = s;
          if (b > e) b += delta; else if (b > s) b = newEnd;
        }
        load(next, { s: a, e: b, d: sel.d });
      },
    },
    scrollTop: {
      configurable: true,
      get: () => scr.scrollTop,
      set(v) { scr.scrollTop = v; },
    },
    scrollLeft: {
      configurable: true,
      get: () => scr.scrollLeft,
      set(v) { scr.scrollLeft = v; },
    },
    clientHeight: { configurable: true, get: () => scr.clientHeight },
    clientWidth: { configurable: true, get: () => scr.clientWidth },
    scrollHeight: { configurable: true, get: () => scr.scrollHeight },
  });
  ta.addEventListener('keydown', onKeyDown, true);
  ta.addEventListener('beforeinput', onBeforeInput, true);
  ta.addEventListener('copy', (e) => onCopy(e, false), true);
  ta.addEventListener('cut', (e) => onCopy(e, true), true);
  ta.addEventListener('dragstart', () => takeSelection(), true);
  ta.addEventListener('pointerdown', (e) => {
    pointerDown = true;
    // A plain click makes a new selection; Shift+click extends the one kept here.
    if (outside && e.shiftKey) takeSelection();
    else outside = null;
  }, true);
  const up = () => {
    if (!pointerDown) return;
    pointerDown = false;
    hooks.pointerUp();
  };
  addEventListener('pointerup', up, true);
  addEventListener('pointercancel', up, true);
}
