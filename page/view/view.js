// The backplot on the canvas `cv`: the view state, the colour schemes, the pointer and key
// interaction, and the drawing of the display list the engine builds for each frame. All
// geometry (projection, fit, hit tests, material outline, tool shapes) is the engine's; this
// file only turns its shapes and labels into canvas calls.
import { bulk, call } from '../engine.js';
import { anySideB, moveAt, moveCount } from '../analysis/moves.js';
import { colouredLine } from '../editor/editor.js';
import { bindWorkholdingSwitch } from '../machine/machine.js';
import { addAnalysisStep, onDraw, requestDraw, runAnalysis, state } from '../state.js';
import { toast } from '../ui/toast.js';
import { saveWorkspaceSoon, storedMember } from '../workspace/store.js';

const $ = (id) => document.getElementById(id);

// ---- View state and options ----

/** The view of the window: turn, scale and pan; `fitted` once a fit has run. */
export const view = { yaw: 0, pitch: 0, s: 50, px: 0, py: 0, fitted: false };

/** The "Drawing" options with their defaults. */
export const DRAWING_DEFAULTS = { cut: 1, ctool: 1, fade: 1, rap: 1, ghost: 1, pts: 0, grid: 1, gs: 'cimco' };

/** The drawing options in effect (stored with the workspace under `O`). */
export function viewOptions() {
  if (!state.viewOptions) state.viewOptions = { ...DRAWING_DEFAULTS, ...storedOptions() };
  return state.viewOptions;
}

function storedOptions() {
  const stored = storedMember('O');
  const o = stored && typeof stored === 'object' ? stored : {};
  const out = {};
  for (const key of Object.keys(DRAWING_DEFAULTS)) if (o[key] !== undefined) out[key] = o[key];
  if (out.gs !== 'mp' && out.gs !== 'cimco') delete out.gs;
  return out;
}

// ---- Colour schemes ----

const ROLES = ['feed', 'rapid', 'text', 'muted', 'grid', 'stock', 'material', 'error', 'acc4', 'acc5', 'zaxis', 'xaxis',
  'panel', 'tool', 'millx', 'milly', 'millz'];
const ROLE_TOOL = 13;

/** Every colour role of both schemes in light and dark. */
export const SCHEMES = {
  mp: {
    light: { feed: '#0f766e', rapid: '#c2410c', text: '#161a21', muted: '#646d7b', grid: '#dfe3e9', stock: '#94a3b8',
      material: '#0f766e', error: '#dc2626', acc4: '#7c3aed', acc5: '#be185d', zaxis: '#3b82f6', xaxis: '#ef4444',
      panel: '#ffffff', bg: '#f6f8fb' },
    dark: { feed: '#2dd4bf', rapid: '#f59e0b', text: '#e6eaf0', muted: '#8e98a8', grid: '#2a313c', stock: '#64748b',
      material: '#2dd4bf', error: '#f87171', acc4: '#a78bfa', acc5: '#f472b6', zaxis: '#3b82f6', xaxis: '#ef4444',
      panel: '#161a21', bg: '#0a0d12' },
  },
  cimco: {
    light: { feed: '#ffff3c', rapid: '#ff8a8a', text: '#ffffff', muted: '#dfe2ff', grid: 'rgba(255,255,255,.12)',
      stock: 'rgba(255,255,255,.8)', material: '#ffffff', error: '#ff4040', acc4: '#ffc2ff', acc5: '#7dffb0',
      zaxis: 'rgba(15,15,60,.55)', xaxis: 'rgba(15,15,60,.55)', panel: '#2a2aa0',
      bg: 'linear-gradient(165deg, #2f2fc4 0%, #4e4ed6 50%, #8585e8 100%)' },
    dark: { feed: '#ffff3c', rapid: '#ff7a7a', text: '#ffffff', muted: '#b9bdf0', grid: 'rgba(160,170,255,.12)',
      stock: 'rgba(220,225,255,.7)', material: '#e8ebff', error: '#ff4d4d', acc4: '#d9a8ff', acc5: '#7dffb0',
      zaxis: 'rgba(170,180,255,.4)', xaxis: 'rgba(170,180,255,.4)', panel: '#10104a',
      bg: 'linear-gradient(165deg, #06062a 0%, #121252 55%, #24247a 100%)' },
  },
};
const MILL_AXES = { millx: '#ef4444', milly: '#22c55e', millz: '#3b82f6' };
const DASHES = [[], [5, 4], [4, 4], [14, 3, 2, 3], [5, 3], [6, 4], [2, 3]];

let palette = null; // colours by role index, read once per scheme and theme change

function isDarkPage() {
  const m = getComputedStyle(document.body).backgroundColor.match(/\d+(\.\d+)?/g);
  if (!m) return false;
  const [r, g, b] = m.map(Number);
  return 0.299 * r + 0.587 * g + 0.114 * b < 110;
}

function schemeColours() {
  if (palette) return palette;
  const gs = viewOptions().gs === 'mp' ? 'mp' : 'cimco';
  const dark = isDarkPage();
  const roles = { ...SCHEMES[gs][dark ? 'dark' : 'light'], ...MILL_AXES, tool: '' };
  palette = { gs, dark, bg: roles.bg, byRole: ROLES.map((r) => roles[r]) };
  const vp = $('vp');
  vp.dataset.gs = gs;
  vp.dataset.theme = dark ? 'dark' : 'light';
  vp.style.background = roles.bg;
  return palette;
}

/** Drops the cached role colours (after a scheme or theme change) and redraws; the zoom stays. */
export function schemeChanged() {
  palette = null;
  drawNow();
}

// ---- The scene: the analysis's moves, held by the engine between frames ----

let sceneMoves = null;
let sceneDirty = true;

/** Drops the drawing caches; the analysis cycle calls it whenever it made a new move list. */
export function dropDrawingCaches() {
  sceneDirty = true;
  requestDraw();
}

function sceneArgs() {
  return {
    settings: state.settings ?? {}, tools: state.tools ?? [], unit: state.unit === 'mm' ? 'mm' : 'inch',
    problems: state.problems ?? [], text: state.text ?? '',
  };
}

function syncScene() {
  if (!sceneDirty && sceneMoves === state.moves) return;
  // The moves are the engine's own from the last analysis; only the records cross here.
  const answer = call('viewScene', sceneArgs());
  if (!answer.ok) console.error('view scene refused', answer.err);
  const newList = sceneMoves !== state.moves;
  sceneMoves = state.moves;
  sceneDirty = false;
  labelKey = '';
  if (newList) {
    lastSide = null; // a new move list never animates a flip
    hover = null;
    hoverInfo = null;
    if (!view.fitted && moveCount(state.moves)) fit();
  }
}

// ---- Canvas ----

let cv = null;
let ctx = null;
let width = 0;
let height = 0;

function resize() {
  const r = cv.getBoundingClientRect();
  const dpr = devicePixelRatio || 1;
  width = Math.max(1, r.width);
  height = Math.max(1, r.height);
  cv.width = Math.round(width * dpr);
  cv.height = Math.round(height * dpr);
  if (!view.fitted && state.moves) fit();
  else drawNow();
}

function viewArg() {
  return { yaw: view.yaw, pitch: view.pitch, s: view.s, px: view.px, py: view.py, w: width, h: height };
}

function pbArg() {
  const pb = state.pb ?? { i: 0, f: 0 };
  return { i: pb.i, f: pb.f };
}

function optArg() {
  return viewOptions();
}

/** What the measure tool asks the engine with: the scene brought up to date, the view, the
 *  playback position and the view options. Null before the first analysis. */
export function pointerArgs() {
  if (!state.moves) return null;
  syncScene();
  return { view: viewArg(), pb: pbArg(), opt: optArg() };
}

/** The normal key hint under the graph. */
export 
function setView(v) {
  Object.assign(view, { yaw: v.yaw, pitch: v.pitch, s: v.s, px: v.px, py: v.py });
}

/** Fits the view to everything that is drawn; `preset` "front", "top" or "3d" also turns it. */
export function fit(preset) {
  if (!cv) return;
  syncScene();
  const r = call('viewFit', { view: viewArg(), pb: pbArg(), preset });
  if (!r.ok) return console.error('fit failed', r.err);
  setView(r.view);
  // A canvas without a size (its view hidden on a narrow screen) is fitted again once shown.
  view.fitted = width > 1 && height > 1;
  drawNow();
}

// ---- Overlays of other areas, in their drawing order ----

const overlays = { compare: [], import: [], designer: [], measure: [] };

/** Adds an overlay drawing: `place` is "import" (drawing import), "designer", "compare" or "measure".
 *  It gets (ctx, project) where project(point) gives the screen pixel of a path-space point. */
export function addOverlay(place, fn) {
  overlays[place].push(fn);
}

function runOverlays(place) {
  for (const fn of overlays[place]) {
    try {
      ctx.save();
      fn(ctx, { view: viewArg(), colours: palette });
    } catch (err) {
      console.error(`${place} overlay failed`, err);
    } finally {
      ctx.restore();
    }
  }
}

// ---- Drawing ----

let hover = null;      // {i, start} of the hovered end point
let toolHiddenAt = null; // playback position key when the tool was hidden
let lastSide = null;
let flipAnim = null;   // {t0}
let lastFlipRequest = -1e9;
let lastFrame = null;  // head of the last frame, for the tests and the benchmark

function pbKey() {
  const pb = state.pb ?? { i: 0, f: 0 };
  return `${pb.i}:${pb.f}`;
}

function tracePath(xy, at, n, close) {
  ctx.beginPath();
  let start = true;
  const end = 2 * (at + n);
  for (let k = 2 * at; k < end; k += 2) {
    const x = xy[k];
    if (x !== x) { // NaN: a new subpath
      if (close) ctx.closePath();
      start = true;
      continue;
    }
    if (start) { ctx.moveTo(x, xy[k + 1]); start = false; } else ctx.lineTo(x, xy[k + 1]);
  }
  if (close) ctx.closePath();
}

function drawShapes(head, xy, colours) {
  const sh = head.shapes;
  const count = sh.length / 9;
  for (let k = 0; k < count; k++) {
    if (k === head.ovCompare) runOverlays('compare');
    if (k === head.ovImport) { runOverlays('import'); runOverlays('designer'); }
    const o = 9 * k;
    const role = sh[o]; const w = sh[o + 1]; const alpha = sh[o + 2]; const fill = sh[o + 3];
    const dash = sh[o + 4]; const close = sh[o + 5] === 1; const at = sh[o + 6]; const n = sh[o + 7]; const clip = sh[o + 8];
    if (w < 0 || n === 0) continue; // a clip outline only
    const colour = role === ROLE_TOOL ? head.cols[k] : colours.byRole[role];
    if (clip >= 0) {
      ctx.save();
      ctx.beginPath();
      ctx.rect(-width, -height, 3 * width, 3 * height);
      const c = 9 * clip;
      const cx = xy; let first = true;
      for (let q = 2 * sh[c + 6]; q < 2 * (sh[c + 6] + sh[c + 7]); q += 2) {
        if (cx[q] !== cx[q]) { first = true; continue; }
        if (first) { ctx.moveTo(cx[q], cx[q + 1]); first = false; } else ctx.lineTo(cx[q], cx[q + 1]);
      }
      ctx.closePath();
      ctx.clip('evenodd');
    }
    tracePath(xy, at, n, close);
    if (fill > 0) {
      ctx.globalAlpha = fill;
      ctx.fillStyle = colour;
      ctx.fill();
    }
    if (w > 0) {
      ctx.globalAlpha = alpha;
      ctx.strokeStyle = colour;
      ctx.lineWidth = w;
      ctx.setLineDash(DASHES[dash] ?? []);
      ctx.stroke();
    }
    ctx.globalAlpha = 1;
    if (clip >= 0) ctx.restore();
  }
  ctx.setLineDash([]);
  if (head.ovCompare >= count) runOverlays('compare');
  if (head.ovImport >= count) { runOverlays('import'); runOverlays('designer'); }
}

function drawLabels(head, colours) {
  for (const l of head.labels) {
    ctx.font = `${l.bold ? 'bold ' : ''}11px system-ui, "Segoe UI", sans-serif`;
    ctx.textAlign = l.align < 0 ? 'left' : l.align > 0 ? 'right' : 'center';
    ctx.textBaseline = 'middle';
    const colour = l.role === ROLE_TOOL ? (l.col || colours.byRole[2]) : colours.byRole[l.role];
    if (l.box) {
      const w = ctx.measureText(l.t).width + 10;
      const x = l.align < 0 ? l.x - 5 : l.align > 0 ? l.x - w + 5 : l.x - w / 2;
      ctx.fillStyle = colours.byRole[12];
      ctx.strokeStyle = colours.byRole[9];
      ctx.lineWidth = 1;
      ctx.fillRect(x, l.y - 9, w, 18);
      ctx.strokeRect(x + 0.5, l.y - 8.5, w - 1, 17);
    }
    ctx.fillStyle = colour;
    ctx.fillText(l.t, l.x, l.y);
  }
}

function frameArgs() {
  const line = state.selLine;
  const hl = Number.isInteger(line) ? line : -1;
  let hlText = '';
  let hlAt = -1;
  if (hl >= 0) {
    const text = state.text ?? '';
    let s = 0;
    for (let k = 0; k < hl && s >= 0; k++) {
      const n = text.indexOf('\n', s);
      s = n < 0 ? -1 : n + 1;
    }
    if (s >= 0) {
      const e = text.indexOf('\n', s);
      hlText = text.slice(s, e < 0 ? undefined : e);
    }
    const at = state.lnpos?.[hl];
    if (typeof at === 'number') hlAt = at;
  }
  const hidden = toolHiddenAt !== null && toolHiddenAt === pbKey();
  if (!hidden) toolHiddenAt = null;
  return { view: viewArg(), pb: pbArg(), opt: optArg(), hl, hlText, hlAt, hover: hover ?? {}, toolHidden: hidden };
}

/** Draws the frame now (the page's drawing routine; playback asks for it through requestDraw). */
export function drawNow() {
  if (!ctx || !state.settings) return;
  const started = performance.now();
  syncScene();
  const colours = schemeColours();
  const out = bulk('viewFrame', JSON.stringify(frameArgs()));
  if (!out) return;
  const head = JSON.parse(out.head);
  if (!head.ok) return console.error('frame failed', head.err);
  const dpr = cv.width / width;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, cv.width, cv.height);
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  let squeeze = 1;
  if (flipAnim) {
    const t = (performance.now() - flipAnim.t0) / 550;
    if (t >= 1) flipAnim = null;
    else {
      squeeze = Math.max(0.04, Math.abs(Math.cos(Math.PI * t)));
      requestAnimationFrame(() => drawNow());
    }
  }
  if (squeeze !== 1) {
    ctx.translate(width / 2, 0);
    ctx.scale(squeeze, 1);
    ctx.translate(-width / 2, 0);
  }
  ctx.lineJoin = 'round';
  ctx.lineCap = 'round';
  drawShapes(head, out.xy, colours);
  drawLabels(head, colours);
  runOverlays('measure');
  checkFlip(head.side);
  lastFrame = { head, points: out.xy.length / 2, ms: performance.now() - started };
  updateStrip();
  updateProgramLabel(head);
}

// The part turned around while stepping: squeeze the graph to a line and back.
function checkFlip(side) {
  const was = lastSide;
  lastSide = side;
  if (was === null || was === side) return;
  const now = performance.now();
  const ready = !flipAnim && now - lastFlipRequest >= 900;
  lastFlipRequest = now;
  if (!ready) return;
  flipAnim = { t0: now };
  toast(side === 2 ? '↻ Part flipped – now machining the other end (End B)' : '↻ Part flipped back – End A');
  requestAnimationFrame(() => drawNow());
}

// ---- Strip, tip and program label ----

const HINT = 'Point at the toolpath to read X and Z · click it to jump to that line';
const TOUCH_HINT = 'Tap the toolpath to jump to that line';
/** The normal key hint under the graph. */
export const KEY_HINT = 'Click the graph, then use ↑ ↓ to move line by line · ← → step moves · Space play/pause · Esc or click empty space to clear the highlight and tool';
let hoverInfo = null;
let touchScreen = false;

function updateStrip() {
  const hv = $('hv');
  if (!hv) return;
  if (hoverInfo) {
    hv.innerHTML = '';
    const dot = document.createElement('span');
    dot.className = 'hvdot';
    dot.textContent = '●';
    hv.append(dot, ` ${hoverInfo.strip}`);
    return;
  }
  const line = state.selLine;
  delete hv.dataset.es;
  if (Number.isInteger(line)) {
    // Coloured as the editor colours it (the editor's cache: no split of the program per frame).
    const coloured = colouredLine(line);
    hv.textContent = '';
    hv.dataset.es = coloured.es;
    const n = document.createElement('b');
    n.textContent = `Line ${line + 1}`;
    const code = document.createElement('code');
    code.className = coloured.lm;
    code.innerHTML = coloured.html;
    hv.append(n, code);
    return;
  }
  hv.textContent = touchScreen ? TOUCH_HINT : HINT;
}

function showTip(info, x, y) {
  const tip = $('vtip');
  if (!info) {
    tip.hidden = true;
    return;
  }
  tip.textContent = info.tip.join('\n');
  tip.hidden = false;
  const box = $('vp').getBoundingClientRect();
  const left = Math.min(x + 14, box.width - tip.offsetWidth - 4);
  const top = Math.min(y + 14, box.height - tip.offsetHeight - 4);
  tip.style.left = `${Math.max(0, left)}px`;
  tip.style.top = `${Math.max(0, top)}px`;
}

let labelKey = '';
let labelText = '';

function updateProgramLabel(head) {
  const lbl = $('progLbl');
  const playing = !!state.pb?.play;
  const hint = $('keyhint');
  if (!playing || head.current < 0) {
    lbl.hidden = true;
    if (hint) hint.hidden = false;
    return;
  }
  const line = moveAt(state.moves, head.current)?.ln ?? 0;
  // The label changes only with the line or the side: the program text crosses only then.
  const key = `${line}:${head.side}`;
  if (key !== labelKey) {
    labelKey = key;
    const r = call('viewProgramLabel', { line, side: head.side, flips: head.flips ?? flipsNow(),
      name: $('pname')?.value ?? '' });
    labelText = r.ok ? r.lines.join('\n') : '';
  }
  lbl.textContent = labelText;
  lbl.hidden = !labelText;
  if (hint) hint.hidden = !!labelText;
}

function flipsNow() {
  return anySideB(state.moves);
}

// ---- Jumping to a line ----

// The playback's jump to a line, given at start (the view does not import the playback).
let jumpToMove = () => {};

/** Replaces the jump used by a click on a move: fn(line, moveIndex). */
export function setJumpToLine(fn) {
  jumpToMove = fn;
}

/** Clears the highlighted line and hides the tool until the playback position changes. */
export function hideToolAndHighlight() {
  toolHiddenAt = pbKey();
  globalThis.tornavix?.editor?.markLine?.(null);
  drawNow();
}

// ---- Pointer, wheel and keys ----

let measureClick = null; // set by the measure overlay: fn(x, y) → true when it took the click

/** The measure tool takes clicks on the graph while it is on: fn(x, y) returns true when it did. */
export function setMeasureClick(fn) {
  measureClick = fn;
}

const pointers = new Map();
let press = null; // {x, y, button, shift, moved, touch}
let pinch = null;

function local(e) {
  const r = cv.getBoundingClientRect();
  return { x: e.clientX - r.left, y: e.clientY - r.top };
}

function onPointerDown(e) {
  cv.focus({ preventScroll: true });
  const p = local(e);
  pointers.set(e.pointerId, p);
  try {
    cv.setPointerCapture(e.pointerId);
  } catch {
    // a pointer the browser no longer tracks: the drag still works while it stays on the graph
  }
  if (e.pointerType === 'touch') touchScreen = true;
  if (pointers.size === 2) {
    const [a, b] = [...pointers.values()];
    pinch = { d: Math.hypot(a.x - b.x, a.y - b.y), mx: (a.x + b.x) / 2, my: (a.y + b.y) / 2 };
    press = null;
    return;
  }
  press = { x: p.x, y: p.y, lx: p.x, ly: p.y, button: e.button, shift: e.shiftKey, moved: false,
    touch: e.pointerType === 'touch' };
}

function onPointerMove(e) {
  const p = local(e);
  if (pointers.has(e.pointerId)) pointers.set(e.pointerId, p);
  if (pinch && pointers.size === 2) {
    const [a, b] = [...pointers.values()];
    const d = Math.hypot(a.x - b.x, a.y - b.y);
    const mx = (a.x + b.x) / 2; const my = (a.y + b.y) / 2;
    // Zoom about the old midpoint, then follow the midpoint: the pinched point stays under the fingers.
    if (pinch.d > 0 && d > 0) zoomAbout(d / pinch.d, pinch.mx, pinch.my);
    view.px += mx - pinch.mx;
    view.py += my - pinch.my;
    pinch = { d, mx, my };
    drawNow();
    return;
  }
  if (press) {
    if (!press.moved && Math.hypot(p.x - press.x, p.y - press.y) >= 6) press.moved = true;
    if (press.touch && !press.moved) return;
    const dx = p.x - press.lx; const dy = p.y - press.ly;
    press.lx = p.x; press.ly = p.y;
    if (press.button === 2 || press.shift) {
      view.yaw += dx * 0.01;
      view.pitch = Math.max(-Math.PI / 2, Math.min(Math.PI / 2, view.pitch + dy * 0.01));
    } else {
      view.px += dx;
      view.py += dy;
    }
    drawNow();
    return;
  }
  if (e.pointerType === 'mouse') hoverAt(p.x, p.y);
}

function onPointerUp(e) {
  pointers.delete(e.pointerId);
  if (pinch) {
    if (pointers.size < 2) pinch = null;
    return;
  }
  const p = local(e);
  const was = press;
  press = null;
  if (!was || was.button === 2) return;
  if (Math.hypot(p.x - was.x, p.y - was.y) >= 6 || was.moved) return;
  clickAt(p.x, p.y, was.touch);
}

function hoverAt(x, y) {
  if (!state.moves) return;
  // While measuring the measure tool's own box reads the point under the pointer.
  if (state.measureOn) {
    if (hoverInfo) {
      hover = null;
      hoverInfo = null;
      showTip(null);
    }
    return;
  }
  syncScene();
  const r = call('viewHitEnd', { view: viewArg(), pb: pbArg(), opt: optArg(), x, y, r: 15 });
  const next = r.ok && r.i >= 0 ? { i: r.i, start: r.start } : null;
  const changed = (next?.i ?? -1) !== (hover?.i ?? -1) || (next?.start ?? false) !== (hover?.start ?? false);
  hover = next;
  hoverInfo = next ? r : null;
  showTip(hoverInfo, x, y);
  if (changed) drawNow();
  else updateStrip();
}

function clickAt(x, y, touch) {
  if (measureClick && measureClick(x, y)) return;
  syncScene();
  const r = call('viewHitMove', { view: viewArg(), pb: pbArg(), opt: optArg(), x, y, r: touch ? 22 : 10 });
  if (r.ok && r.i >= 0) {
    if (state.pb?.play) return toast('⏸ Pause the simulation first, then click the move you want to go to');
    jumpToMove(r.ln, r.i);
    return;
  }
  hideToolAndHighlight();
}

function zoomAbout(f, x, y) {
  const r = call('viewZoom', { view: viewArg(), f, x, y });
  if (r.ok && r.view) setView(r.view);
}

function onWheel(e) {
  e.preventDefault();
  const p = local(e);
  const d = Math.max(-300, Math.min(300, e.deltaY));
  zoomAbout(Math.exp(-d * 0.0015), p.x, p.y);
  drawNow();
}

function onKey(e) {
  if (e.key !== 'Escape' || e.defaultPrevented) return;
  const t = document.activeElement;
  if (t && (t.tagName === 'TEXTAREA' || (t.tagName === 'INPUT' && t.type === 'text') || t.isContentEditable)) return;
  if (document.querySelector('.dlg:not([hidden])') || document.querySelector('.mlist:not([hidden])')) return;
  if (!$('opt').hidden) {
    $('opt').hidden = true;
    return;
  }
  if (measureClick && state.measureOn) return;
  hideToolAndHighlight();
}

// ---- View options panel ----

const DRAWING_SWITCHES = ['cut', 'ctool', 'fade', 'rap', 'ghost', 'pts', 'grid'];
const SETTINGS_SWITCHES = ['dia', 'stock', 'chuck', 'edge', 'autoflip', 'bdel', 'crash'];

function saveOptions() {
  saveWorkspaceSoon();
}

function fillPanel() {
  const o = viewOptions();
  for (const k of DRAWING_SWITCHES) $(`o_${k}`).checked = !!o[k];
  $('o_gs').value = o.gs === 'mp' ? 'mp' : 'cimco';
  $('o_es').value = state.es === 'cimco2' || state.es === 'own' ? state.es : 'cimco';
  const s = state.settings ?? {};
  for (const k of SETTINGS_SWITCHES) $(`o_${k}`).checked = k === 'dia' || k === 'edge' || k === 'autoflip' || k === 'crash'
    ? s[k] !== 0 : !!s[k];
  $('o_sr').checked = !!s.sr;
  const rsim = [30, 60, 120, 0].includes(Number(s.rsim ?? 60)) ? String(Number(s.rsim ?? 60)) : '0';
  $('rsimSel').value = rsim;
}

function settingsSwitch(field, value) {
  const s = { ...(state.settings ?? {}) };
  s[field] = value;
  if (field === 'sr' && value) s.sr = s.srOn || 1;
  if (field === 'sr' && !value && state.settings?.sr) s.srOn = state.settings.sr;
  delete s.freshStock;
  state.settings = s;
  document.dispatchEvent(new CustomEvent('tvx:settings', { detail: { source: 'view', discardMaterial: true } }));
  runAnalysis();
  dropDrawingCaches();
}

let masterBound = false;

function initPanel() {
  $('bOpt').addEventListener('click', () => {
    const panel = $('opt');
    panel.hidden = !panel.hidden;
    if (panel.hidden) return;
    // The master switch reads the live Settings, so it is wired once the engine answers.
    if (!masterBound) {
      bindWorkholdingSwitch($('wkAll'));
      masterBound = true;
    }
    fillPanel();
    const b = $('bOpt').getBoundingClientRect();
    panel.style.top = `${b.bottom + 4}px`;
    panel.style.left = `${Math.max(8, Math.min(b.left, innerWidth - panel.offsetWidth - 8))}px`;
  });
  for (const k of DRAWING_SWITCHES) {
    $(`o_${k}`).addEventListener('change', (e) => {
      viewOptions()[k] = e.target.checked ? 1 : 0;
      saveOptions();
      drawNow();
    });
  }
  $('o_gs').addEventListener('change', (e) => {
    viewOptions().gs = e.target.value === 'mp' ? 'mp' : 'cimco';
    saveOptions();
    schemeChanged();
  });
  $('o_es').addEventListener('change', (e) => {
    globalThis.tornavix?.editor?.setScheme?.(e.target.value);
  });
  for (const k of SETTINGS_SWITCHES) {
    $(`o_${k}`).addEventListener('change', (e) => settingsSwitch(k, e.target.checked ? 1 : 0));
  }
  $('o_sr').addEventListener('change', (e) => settingsSwitch('sr', e.target.checked ? 1 : 0));
  $('rsimSel').addEventListener('change', (e) => {
    const v = Number(e.target.value);
    const s = { ...(state.settings ?? {}), rsim: v };
    state.settings = s;
    document.dispatchEvent(new CustomEvent('tvx:settings', { detail: { source: 'view' } }));
    toast(v ? `G0 plays at ${v} in/min (cycle time unchanged)` : 'G0 plays at the real rapid rate');
  });
  document.addEventListener('tvx:settings', () => { if (!$('opt').hidden) fillPanel(); });
  document.addEventListener('pointerdown', (e) => {
    const panel = $('opt');
    if (!panel.hidden && !panel.contains(e.target) && e.target !== $('bOpt')) panel.hidden = true;
  });
}

// ---- Start ----

/** Wires the graph: canvas, buttons, pointer, wheel, keys, the options panel and the drawing. */
export function initView() {
  cv = $('cv');
  ctx = cv.getContext('2d');
  cv.tabIndex = 0;
  touchScreen = matchMedia('(pointer: coarse)').matches;
  $('vF').addEventListener('click', () => fit('front'));
  $('vT').addEventListener('click', () => fit('top'));
  $('vI').addEventListener('click', () => fit('3d'));
  $('vFit').addEventListener('click', () => fit());
  cv.addEventListener('dblclick', () => fit('front'));
  cv.addEventListener('pointerdown', onPointerDown);
  cv.addEventListener('pointermove', onPointerMove);
  cv.addEventListener('pointerup', onPointerUp);
  cv.addEventListener('pointercancel', (e) => { pointers.delete(e.pointerId); press = null; pinch = null; });
  cv.addEventListener('pointerleave', (e) => {
    if (e.pointerType !== 'mouse' || press) return;
    hover = null;
    hoverInfo = null;
    showTip(null);
    drawNow();
  });
  cv.addEventListener('wheel', onWheel, { passive: false });
  cv.addEventListener('contextmenu', (e) => e.preventDefault());
  document.addEventListener('keydown', onKey);
  $('keyhint').textContent = KEY_HINT;
  initPanel();
  new ResizeObserver(() => resize()).observe(cv);
  matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => schemeChanged());
  new MutationObserver(() => schemeChanged()).observe(document.documentElement, { attributes: true, attributeFilter: ['class'] });
  document.addEventListener('tvx:settings', (e) => {
    dropDrawingCaches();
    // A preset turns and fits; `fit` fits in the present turn (fresh stock, unit conversion).
    if (e.detail?.view || e.detail?.fit) queueMicrotask(() => fit(e.detail.view));
  });
  document.addEventListener('tvx:tools', () => dropDrawingCaches());
  document.addEventListener('tvx:caretline', () => requestDraw());
  // A problem shown from the list: its spot comes into view, the zoom kept.
  document.addEventListener('tvx:showpoint', (e) => {
    if (!e.detail?.pt || !state.moves) return;
    syncScene();
    const r = call('viewShowPoint', { view: viewArg(), pt: e.detail.pt, margin: e.detail.margin ?? 60 });
    if (r.ok && r.view) {
      setView(r.view);
      requestDraw();
    }
  });
  // A program shown in the editor (opened, an example, a tab switch) starts in its machine's
  // own view, fitted: the front on a lathe, 3-D on a mill. The tab's analysis runs right after
  // the event, so the fit waits for it.
  document.addEventListener('tvx:tab', () => {
    view.fitted = false;
    dropDrawingCaches();
    queueMicrotask(() => fit(state.settings?.type === 'mill' ? '3d' : 'front'));
  });
  addAnalysisStep('view', () => dropDrawingCaches());
  onDraw(() => drawNow());
}

/** What the last frame drew (for the tests and the benchmark); `flipping` while the flip
 *  animation still has frames to draw. */
export function lastFrameInfo() {
  return lastFrame && { ms: lastFrame.ms, points: lastFrame.points, side: lastFrame.head.side,
    current: lastFrame.head.current, mat: lastFrame.head.mat, labels: lastFrame.head.labels.map((l) => l.t),
    flipping: flipAnim !== null };
}
