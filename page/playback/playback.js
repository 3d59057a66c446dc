// Playback under the graph: the transport bar (play, pause, step, reverse, restart, the
// position slider, the move counter and the speed), its keys, the readout, the cycle-time pill
// and the jump to a program line. The engine owns every rule (timing, advance, crash pause,
// readout text, where a line jump lands); this module only reads the DOM and shows answers.
import { moveCount } from '../analysis/moves.js';
import { refreshCodeHelp } from '../codes/codes.js';
import { call } from '../engine.js';
import * as editor from '../editor/editor.js';
import { addAnalysisStep, requestDraw, runAnalysis, state } from '../state.js';
import { renderOutline } from '../text/outline.js';
import { topDlg } from '../ui/dialogs.js';
import { esc } from '../ui/escape.js';
import { toast } from '../ui/toast.js';
import { prefs, saveWorkspaceSoon } from '../workspace/store.js';

const $ = (id) => document.getElementById(id);

let steps = [0.1, 0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4, 5, 6, 8, 10, 12, 15, 20, 25, 30, 35, 40, 45, 50];
let step = 8;            // index into steps
let speedRestored = false;
let lastCount = 0;       // moves of the previous analysis
let shownSide = 1;       // the side the last readout showed
let shownMoves = null;   // the move list the last readout was made for
let frameId = 0;
let lastFrame = 0;

const count = () => moveCount(state.moves);
const pb = () => state.pb;

// ---- Speed ----

function showSpeed() {
  $('spd').value = String(step);
  $('spdDn').disabled = step <= 0;
  $('spdUp').disabled = step >= steps.length - 1;
  const r = call('speedText', { factor: steps[step] });
  $('spdv').textContent = r.ok ? r.text : `${steps[step]}×`;
}

/** Sets the speed step (0 … 21); the factor is kept with the workspace. */
export function setSpeedStep(k) {
  step = Math.max(0, Math.min(steps.length - 1, Math.round(Number(k) || 0)));
  state.speed = steps[step];
  state.spdStep = step;
  showSpeed();
  saveWorkspaceSoon();
}

// The stored factor, or the Preferences' speed at start, to the nearest step by ratio.
function restoreSpeed() {
  speedRestored = true;
  const list = call('speedSteps', {});
  if (list.ok) steps = list.steps;
  let factor = state.speed;
  try {
    const p = prefs();
    if (Number(p.spd) > 0) factor = Number(p.spd);
  } catch {
    // Preferences unreadable: keep the stored speed.
  }
  const r = call('speedText', { factor: Number(factor) > 0 ? Number(factor) : steps[8] });
  step = r.ok ? r.step : 8;
  state.speed = steps[step];
  state.spdStep = step;
  showSpeed();
}

// ---- Position ----

function pause() {
  if (frameId) cancelAnimationFrame(frameId);
  frameId = 0;
  if (pb().play) {
    pb().play = false;
    showPlayButton();
    requestDraw();
  }
}

function showPlayButton() {
  $('bPlay').textContent = pb().play ? '❚❚ Pause' : '▶ Play';
}

function clearHighlight() {
  editor.markLine(null);
}

function setPosition(i, f) {
  const n = count();
  pb().i = Math.max(0, Math.min(n, i));
  pb().f = pb().i >= n ? 0 : Math.max(0, Math.min(1, f));
}

/** Redraws the readout under the graph, the slider, the move counter and the current line. */
export function updateReadout() {
  const n = count();
  const sl = $('sl');
  sl.max = String(n);
  sl.value = String(pb().i + pb().f);
  const r = call('playReadout', { i: pb().i, f: pb().f });
  if (!r.ok) return;
  if ($('pos').firstChild?.nodeType !== 1) $('pos').textContent = `Move ${r.cur + 1} of ${n}`;
  $('ro').innerHTML = r.boxes
    .map((b) => {
      const tip = `${b.label}: ${b.value}${b.sub ? ` ${b.sub}` : ''}`;
      return `<span class="rob${b.tone ? ` ${b.tone}` : ''}" title="${esc(tip)}"><b>${esc(b.label)}</b>` +
        `<span>${esc(b.value)}${b.sub ? `<small>${esc(b.sub)}</small>` : ''}</span></span>`;
    })
    .join('');
  // The current line: marked in the editor and kept in view unless the user is typing there.
  state.curLine = r.ln >= 0 ? r.ln : null;
  editor.markLine(state.selLine ?? null);
  if (r.ln >= 0 && document.activeElement !== $('ta')) keepLineInView(r.ln);
  if (shownMoves === state.moves && r.side !== shownSide) {
    document.dispatchEvent(new CustomEvent('tvx:side', { detail: { side: r.side } }));
  }
  shownSide = r.side;
  shownMoves = state.moves;
}

function lineHeight(ta) {
  const lh = parseFloat(getComputedStyle(ta).lineHeight);
  return Number.isFinite(lh) && lh > 0 ? lh : 18;
}

// The current line run off the editor's view: bring it back 60 pixels from the top.
function keepLineInView(line) {
  const ta = $('ta');
  const lh = lineHeight(ta);
  const pad = parseFloat(getComputedStyle(ta).paddingTop) || 0;
  const top = pad + line * lh;
  if (top < ta.scrollTop || top + lh > ta.scrollTop + ta.clientHeight) {
    ta.scrollTop = Math.max(0, top - 60);
    ta.dispatchEvent(new Event('scroll'));
  }
}

function moved() {
  updateReadout();
  requestDraw();
}

// ---- Playing ----

function frame(now) {
  frameId = 0;
  if (!pb().play) return;
  const dt = lastFrame ? (now - lastFrame) / 1000 : 0;
  lastFrame = now;
  const r = call('playAdvance', { ...pb(), dt, speed: steps[step] });
  if (r.ok) {
    Object.assign(pb(), { i: r.i, f: r.f, play: r.play, rev: r.rev, cs: r.cs });
    if (r.msg) toast(r.msg);
  } else {
    pb().play = false;
  }
  showPlayButton();
  moved();
  if (pb().play) frameId = requestAnimationFrame(frame);
}

/** Play, or pause when playing. Forward from the end restarts at 0; backwards from 0 starts at the end. */
export function togglePlay() {
  if (pb().play) {
    pause();
    return;
  }
  const n = count();
  if (!pb().rev && pb().i >= n) setPosition(0, 0);
  else if (pb().rev && pb().i <= 0 && pb().f <= 0) setPosition(n, 0);
  if (!n) {
    moved();
    return;
  }
  pb().play = true;
  showPlayButton();
  lastFrame = 0;
  if (!frameId) frameId = requestAnimationFrame(frame);
  moved();
}

/** One move forward. */
export function stepForward() {
  pause();
  clearHighlight();
  setPosition(pb().i + 1, 0);
  moved();
}

/** One move back: to the start of the running move, else of the one before. */
export function stepBack() {
  pause();
  clearHighlight();
  setPosition(pb().f > 0 ? pb().i : pb().i - 1, 0);
  moved();
}

/** Back to the first move, the crash memory cleared, the editor at its top. */
export function restart() {
  pause();
  clearHighlight();
  setPosition(0, 0);
  pb().cs = -1;
  const ta = $('ta');
  ta.setSelectionRange(0, 0);
  ta.scrollTop = 0;
  ta.dispatchEvent(new Event('scroll'));
  moved();
  state.curLine = 0;
  editor.markLine(null);
}

/** Toggles running backwards. */
export function toggleReverse() {
  pb().rev = !pb().rev;
  $('bRev').textContent = pb().rev ? '◀ Reversing' : '◀ Reverse';
  $('bRev').classList.toggle('on', pb().rev);
  $('spdv').classList.toggle('rev', pb().rev);
  toast(pb().rev ? '◀ Playback runs backwards' : '▶ Playback runs forwards');
}

/** Goes to move n (1-based), standing just inside it. */
export function jumpToMove(n) {
  const total = count();
  if (!(Number.isInteger(n) && n >= 1 && n <= total)) {
    toast(`Type a move from 1 to ${total}`);
    return false;
  }
  pause();
  setPosition(n - 1, 0.000001);
  moved();
  toast(`Moved to move ${n} of ${total}`);
  return true;
}

/** Puts the playback at a position (a tab shown again), clamped to the move count, paused. */
export function restorePosition(i) {
  pause();
  setPosition(Number.isInteger(i) ? i : 0, 0);
  moved();
}

function toEnd(atEnd) {
  pause();
  setPosition(atEnd ? count() : 0, 0);
  moved();
}

// ---- Jump to a line ----

/** Goes to program line L (0-based): the editor's cursor and highlight, and the playback
 *  position after the moves of that line (or after `move` when a clicked move is given). */
export function jumpToLine(line, move) {
  const ta = $('ta');
  const text = ta.value;
  const lines = text.split('\n').length;
  const L = Math.max(0, Math.min(lines - 1, Math.trunc(Number(line) || 0)));
  let at = 0;
  for (let k = 0; k < L && at >= 0; k++) {
    at = text.indexOf('\n', at);
    if (at >= 0) at++;
  }
  if (at < 0) at = text.length;
  const hadFocus = document.activeElement === ta;
  ta.setSelectionRange(at, at);
  if (!hadFocus && document.activeElement === ta) ta.blur();
  const lh = lineHeight(ta);
  const top = (parseFloat(getComputedStyle(ta).paddingTop) || 0) + L * lh;
  if (top < ta.scrollTop || top + lh > ta.scrollTop + ta.clientHeight) {
    ta.scrollTop = Math.max(0, top - ta.clientHeight / 3);
    ta.dispatchEvent(new Event('scroll'));
  }
  editor.markLine(L);
  refreshCodeHelp();
  placeAtLine(L, move);
}

// The playback half of a line jump: pause, position, readout.
function placeAtLine(line, move) {
  pause();
  const args = { line };
  if (Number.isInteger(move)) args.move = move;
  const r = call('lineJump', args);
  if (r.ok) setPosition(r.i, 0);
  moved();
}

// ↑ / ↓: the previous or next line from the highlighted line, else the current one, else an end.
function stepLine(down) {
  const lines = $('ta').value.split('\n').length;
  const from = Number.isInteger(state.selLine) ? state.selLine : Number.isInteger(state.curLine) ? state.curLine : null;
  const to = from == null ? (down ? 0 : lines - 1) : from + (down ? 1 : -1);
  jumpToLine(Math.max(0, Math.min(lines - 1, to)));
}

// ---- The move counter as a number box ----

function editPosition() {
  const host = $('pos');
  if (host.querySelector('input')) return;
  const box = document.createElement('input');
  box.type = 'text';
  box.inputMode = 'numeric';
  box.value = String(Math.max(1, pb().f > 0 ? pb().i + 1 : pb().i));
  host.textContent = '';
  host.appendChild(box);
  box.focus();
  box.select();
  let done = false;
  const finish = (go) => {
    if (done) return;
    done = true;
    const text = box.value.trim();
    box.remove();
    if (go) jumpToMove(/^\d+$/.test(text) ? Number(text) : NaN);
    updateReadout();
  };
  box.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      finish(true);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      finish(false);
    }
  });
  box.addEventListener('blur', () => finish(true));
}

// ---- G0 playback speed (View options) ----

/** Sets the G0 playback speed (Settings `rsim`: 30, 60, 120 or 0 for the real rapid rate). */
export function setRapidPlaySpeed(value) {
  const v = [30, 60, 120].includes(Number(value)) ? Number(value) : 0;
  if (!state.settings) state.settings = {};
  state.settings.rsim = v;
  editor.recordSettings();
  runAnalysis();
  saveWorkspaceSoon();
  toast(v ? `G0 plays at ${v} in/min (cycle time unchanged)` : 'G0 plays at the real rapid rate');
}

/** Binds a "G0 speed in playback" selector (options 30, 60, 120, 0) to the Settings. */
export function bindRapidSpeedSelect(sel) {
  if (!sel) return;
  if (!sel.options.length) {
    for (const [v, label] of [[30, 'Slow (30 in/min)'], [60, 'Medium (60 in/min)'], [120, 'Fast (120 in/min)'], [0, 'Real rapid rate']]) {
      sel.add(new Option(label, String(v)));
    }
  }
  sel.addEventListener('change', () => {
    setRapidPlaySpeed(sel.value);
  });
}

/** Shows the Settings' `rsim` in a selector: a value other than 30, 60 or 120 is "Real rapid rate". */
export function showRapidSpeed(sel) {
  const v = Number(state.settings?.rsim ?? 60);
  if (sel) sel.value = [30, 60, 120].includes(v) ? String(v) : '0';
}

// ---- Keys ----

function keysAllowed(e) {
  if (e.ctrlKey || e.metaKey || e.altKey) return false;
  if (topDlg()) return false;
  const t = e.target;
  if (t instanceof HTMLElement && t.matches('input:not([type=range]), textarea, select, [contenteditable]')) return false;
  return true;
}

function onKey(e) {
  const mod = e.ctrlKey || e.metaKey;
  const t = e.target;
  const inField = t instanceof HTMLElement && t.matches('input:not([type=range]), textarea, select, [contenteditable]');
  if (mod && !e.altKey && !inField && !topDlg()) {
    const k = e.key.toLowerCase();
    if (k === 'z' && !e.shiftKey) {
      e.preventDefault();
      editor.undo();
    } else if (k === 'y' || (k === 'z' && e.shiftKey)) {
      e.preventDefault();
      editor.redo();
    }
    return;
  }
  if (!keysAllowed(e) || e.shiftKey) return;
  switch (e.key) {
    case ' ':
      if (t instanceof HTMLElement && t.matches('button')) return;
      e.preventDefault();
      togglePlay();
      break;
    case 'ArrowRight':
      e.preventDefault();
      stepForward();
      break;
    case 'ArrowLeft':
      e.preventDefault();
      stepBack();
      break;
    case 'Home':
      e.preventDefault();
      toEnd(false);
      break;
    case 'End':
      e.preventDefault();
      toEnd(true);
      break;
    case 'ArrowUp':
      e.preventDefault();
      stepLine(false);
      break;
    case 'ArrowDown':
      e.preventDefault();
      stepLine(true);
      break;
    default:
  }
}

// ---- After each analysis ----

function cyclePill() {
  const r = call('cycleTime', {});
  const pill = $('eta');
  state.cycleTime = r.ok && count() ? r.cycle.total : null;
  if (state.cycleTime == null) {
    pill.textContent = '';
    pill.title = '';
    return;
  }
  pill.textContent = `⏱ ${r.text}`;
  pill.title = r.tip;
}

function afterAnalysis(st) {
  if (!speedRestored) restoreSpeed();
  const r = call('playAfterAnalysis', { ...st.pb, old: lastCount });
  if (r.ok) Object.assign(st.pb, { i: r.i, f: r.f });
  lastCount = count();
  cyclePill();
  // The outline drew before this run's moves were timed: its block times follow now.
  renderOutline();
  updateReadout();
  requestDraw();
}

export function initPlayback() {
  const vp = $('vp');
  // The bar and the readout sit under the graph.
  vp.append($('pbar'), $('ro'));
  $('bPlay').addEventListener('click', togglePlay);
  $('bFwd').addEventListener('click', stepForward);
  $('bBack').addEventListener('click', stepBack);
  $('bReset').addEventListener('click', restart);
  $('bRev').addEventListener('click', toggleReverse);
  $('spd').addEventListener('input', () => setSpeedStep($('spd').value));
  $('spdDn').addEventListener('click', () => setSpeedStep(step - 1));
  $('spdUp').addEventListener('click', () => setSpeedStep(step + 1));
  $('sl').addEventListener('input', () => {
    pause();
    const r = call('playSlider', { ...pb(), value: Number($('sl').value) });
    if (r.ok) setPosition(r.i, r.f);
    moved();
  });
  $('pos').addEventListener('click', editPosition);
  $('pos').addEventListener('keydown', (e) => {
    if ((e.key === 'Enter' || e.key === ' ') && e.target === $('pos')) {
      e.preventDefault();
      editPosition();
    }
  });
  document.addEventListener('keydown', onKey);
  // The editor's own line jumps (outline, find, bookmarks, "Show on simulator") move the playback.
  document.addEventListener('tvx:goto', (e) => placeAtLine(e.detail.line));
  // The crash pill pauses the player before it shows the crash.
  document.addEventListener('tvx:pause', pause);
  addAnalysisStep('playback', afterAnalysis);
  showSpeed();
}
