// The 📏 Measure mode of the graph: the pointer locks onto what the engine finds under it
// (cut ends, part corners, arc points, the path, the part edge), two clicks give ΔX, ΔZ, the
// distance and the angle. The engine snaps and words the results; this file keeps the picks,
// listens to the pointer and strokes the overlay.
import { call } from '../engine.js';
import { state } from '../state.js';
import { toast } from '../ui/toast.js';
import { KEY_HINT, addOverlay, drawNow, pointerArgs, setMeasureClick } from '../view/view.js';

const MEASURE_HINT = 'Measuring: move over the part – it locks onto corners and shows X / Z · click two points · Esc or 📏 to stop';
// The "ok" colour of the locked hover ring, per scheme and theme.
const OK = { mp: { light: '#15803d', dark: '#4ade80' }, cimco: { light: '#7dffb0', dark: '#7dffb0' } };

const m = { pts: [], hov: null }; // picks in path space; hov {pt, kind, lines, x, y}
let pending = null; // the pointer position waiting for the next animation frame
let cv = null;

const $ = (id) => document.getElementById(id);

/** Turns measuring on or off: the picks and the hover start afresh. */
export function setMeasuring(on) {
  state.measureOn = !!on;
  m.pts = [];
  m.hov = null;
  pending = null;
  $('vMeas')?.classList.toggle('on', state.measureOn);
  $('vMeas')?.setAttribute('aria-pressed', state.measureOn ? 'true' : 'false');
  const hint = $('keyhint');
  if (hint) hint.textContent = state.measureOn ? MEASURE_HINT : KEY_HINT;
  if (cv) cv.style.cursor = state.measureOn ? 'crosshair' : 'grab';
  drawNow();
}

function snapAt(x, y) {
  const args = pointerArgs();
  if (!args) return null;
  const r = call('measureSnap', { ...args, x, y, pts: m.pts });
  if (!r.ok) {
    console.error('measure snap refused', r.err);
    return null;
  }
  return r;
}

function pick(x, y) {
  if (!state.measureOn) return false;
  const r = snapAt(x, y);
  if (!r) return true;
  if (!r.snap) {
    toast(r.msg);
    return true;
  }
  if (m.pts.length >= 2) m.pts = [];
  m.pts.push(r.snap.pt);
  m.hov = null;
  drawNow();
  return true;
}

function hoverNow() {
  const p = pending;
  pending = null;
  if (!p || !state.measureOn) return;
  const r = snapAt(p.x, p.y);
  m.hov = r?.snap ? { pt: r.snap.pt, kind: r.snap.kind, lines: r.lines, x: p.x, y: p.y } : null;
  drawNow();
}

function onMove(e) {
  if (!state.measureOn || e.buttons) return;
  const r = cv.getBoundingClientRect();
  // At most one snap per animation frame, at the latest pointer position.
  if (!pending) requestAnimationFrame(hoverNow);
  pending = { x: e.clientX - r.left, y: e.clientY - r.top };
}

function onLeave() {
  pending = null;
  if (!m.hov) return;
  m.hov = null;
  drawNow();
}

function onKey(e) {
  if (e.key !== 'Escape' || !state.measureOn || e.defaultPrevented) return;
  const t = document.activeElement;
  if (t && (t.tagName === 'TEXTAREA' || t.tagName === 'INPUT' || t.tagName === 'SELECT' || t.isContentEditable)) return;
  if (document.querySelector('.dlg:not([hidden])')) return;
  setMeasuring(false);
}

// ---- Drawing ----

function box(c, lines, x, y, colour, colours) {
  c.font = '12px system-ui, "Segoe UI", sans-serif';
  const bold = 'bold 12px system-ui, "Segoe UI", sans-serif';
  let w = 0;
  lines.forEach((t, k) => {
    c.font = k === 0 ? bold : '12px system-ui, "Segoe UI", sans-serif';
    w = Math.max(w, c.measureText(t).width);
  });
  w += 16;
  const h = lines.length * 17 + 8;
  const cw = c.canvas.clientWidth || c.canvas.width;
  const ch = c.canvas.clientHeight || c.canvas.height;
  // Kept 6 pixels inside the canvas.
  const bx = Math.max(6, Math.min(x, cw - w - 6));
  const by = Math.max(6, Math.min(y, ch - h - 6));
  c.globalAlpha = 0.95;
  c.fillStyle = colours?.byRole?.[12] ?? '#ffffff';
  c.fillRect(bx, by, w, h);
  c.globalAlpha = 1;
  c.lineWidth = 1.5;
  c.strokeStyle = colour;
  c.setLineDash([]);
  c.strokeRect(bx, by, w, h);
  c.fillStyle = colours?.byRole?.[2] ?? '#161a21';
  c.textAlign = 'left';
  c.textBaseline = 'top';
  lines.forEach((t, k) => {
    c.font = k === 0 ? bold : '12px system-ui, "Segoe UI", sans-serif';
    c.fillText(t, bx + 8, by + 5 + k * 17);
  });
}

function drawMeasure(c, { view, colours }) {
  if (!state.measureOn || (!m.pts.length && !m.hov)) return;
  const r = call('measureDraw', { view, pts: m.pts, hover: m.hov?.pt ?? null });
  if (!r.ok) return console.error('measure drawing refused', r.err);
  const accent = colours?.byRole?.[9] ?? '#be185d';
  const ok = OK[colours?.gs === 'mp' ? 'mp' : 'cimco'][colours?.dark ? 'dark' : 'light'];
  c.lineWidth = 1.5;
  // The picks: dots with their labels just above right.
  for (const p of r.picks) {
    c.fillStyle = accent;
    c.beginPath();
    c.arc(p.xy[0], p.xy[1], 5, 0, Math.PI * 2);
    c.fill();
    c.font = 'bold 12px system-ui, "Segoe UI", sans-serif';
    c.textAlign = 'left';
    c.textBaseline = 'bottom';
    c.fillText(p.label, p.xy[0] + 8, p.xy[1] - 6);
  }
  if (r.picks.length === 2 && r.result) {
    const [a, b] = r.picks;
    c.strokeStyle = accent;
    c.setLineDash([6, 4]);
    c.beginPath();
    c.moveTo(a.xy[0], a.xy[1]);
    c.lineTo(b.xy[0], b.xy[1]);
    c.stroke();
    c.setLineDash([]);
    box(c, r.result, (a.xy[0] + b.xy[0]) / 2 + 10, (a.xy[1] + b.xy[1]) / 2 + 10, accent, colours);
  }
  if (m.hov && r.hover) {
    const [hx, hy] = r.hover;
    const snapped = m.hov.kind !== 'free';
    if (snapped) {
      c.strokeStyle = ok;
      c.lineWidth = 2;
      c.beginPath();
      c.arc(hx, hy, 8, 0, Math.PI * 2);
      for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1]]) {
        c.moveTo(hx + dx * 4, hy + dy * 4);
        c.lineTo(hx + dx * 13, hy + dy * 13);
      }
      c.stroke();
    }
    if (r.picks.length === 1) {
      c.strokeStyle = accent;
      c.lineWidth = 1.5;
      c.setLineDash([4, 4]);
      c.beginPath();
      c.moveTo(r.picks[0].xy[0], r.picks[0].xy[1]);
      c.lineTo(hx, hy);
      c.stroke();
      c.setLineDash([]);
    }
    box(c, m.hov.lines, m.hov.x + 16, m.hov.y + 16, snapped ? ok : accent, colours);
  }
}

/** What the measure tool holds (for the tests). */
export function measureInfo() {
  return { on: !!state.measureOn, pts: m.pts.map((p) => [...p]), hov: m.hov && { kind: m.hov.kind, lines: [...m.hov.lines] } };
}

export function initMeasure() {
  cv = $('cv');
  $('vMeas')?.addEventListener('click', () => setMeasuring(!state.measureOn));
  cv?.addEventListener('pointermove', onMove);
  cv?.addEventListener('pointerleave', onLeave);
  document.addEventListener('keydown', onKey);
  setMeasureClick(pick);
  addOverlay('measure', drawMeasure);
  // A new program or tab: the picks belong to the old one.
  document.addEventListener('tvx:tab', () => { if (state.measureOn) setMeasuring(true); });
}
