// The graphics check: the page notices that the browser draws with the processor (no graphics
// acceleration), says so once, and offers the fix that fits where it runs — in the desktop app a
// one-click restart with acceleration forced on. What the renderer text means and which steps
// and buttons fit are the engine's; this module reads WebGL, the host and storage.
import { call, engineReady } from '../engine.js';
import { closeDlg, openDlg, topDlg } from '../ui/dialogs.js';
import { esc } from '../ui/escape.js';
import { toast } from '../ui/toast.js';
import { readKey, removeKey, saveWorkspaceNow, writeKey } from '../workspace/store.js';

const $ = (id) => document.getElementById(id);
const desktop = () => globalThis.TORNAVIX_DESKTOP === 1;
const TRY_KEY = 'gcbp_gpuTry';
const NO_KEY = 'gcbp_gpuNo';
const BUTTONS = { fix: 'gpuFix', winupdate: 'gpuWU', copy: 'gpuCopy' };

let reading = null; // {renderer, software, name}, read once per page unless cleared
let shown = { address: '', forceKnown: false };

function readRenderer() {
  try {
    const canvas = document.createElement('canvas');
    const gl = canvas.getContext('webgl') || canvas.getContext('experimental-webgl');
    if (!gl) return { renderer: 'no WebGL', software: true };
    const ext = gl.getExtension('WEBGL_debug_renderer_info');
    const renderer = String(gl.getParameter(ext ? ext.UNMASKED_RENDERER_WEBGL : gl.RENDERER) ?? '');
    // The context is only needed for the question: give it back at once.
    gl.getExtension('WEBGL_lose_context')?.loseContext();
    return { renderer, software: null };
  } catch {
    return { renderer: 'unknown', software: false };
  }
}

/** The graphics reading {renderer, software, name}: worked out once, then reused. */
export async function graphicsReading() {
  if (reading) return reading;
  const r = readRenderer();
  const named = await call('deskGpu', { renderer: r.renderer });
  reading = {
    renderer: r.renderer,
    software: r.software ?? (named.ok ? named.software === 1 : false),
    name: named.ok ? named.name : r.renderer,
  };
  return reading;
}

/** Forgets the reading, so the next check reads the graphics again. */
export function clearGraphicsReading() {
  reading = null;
}

function fillDialog(help, renderer) {
  $('gpuMsg').innerHTML = 'Your browser is drawing with the processor instead of the graphics card, so zooming, '
    + 'panning and playback can be slow. A web page can’t turn it on for you, but it only takes a minute:'
    + `<br><small class="muted">Drawing with: ${esc(renderer)}</small>`;
  // The steps are the engine's own mark-up (bold button names), not user text.
  $('gpuSteps').innerHTML = help.steps.map((s) => `<li>${s}</li>`).join('');
  for (const [name, id] of Object.entries(BUTTONS)) $(id).hidden = !help.buttons.includes(name);
  const fix = help.buttons.includes('fix');
  $('gpuFix').classList.toggle('pri', fix);
  $('gpuOk').classList.toggle('pri', !fix);
  $('gpuNo').checked = false;
}

/** Runs the graphics check; `explicit` when the user asked (the settings menu). */
export async function graphicsCheck(explicit = false) {
  await engineReady;
  const g = await graphicsReading();
  const tried = readKey(TRY_KEY);
  removeKey(TRY_KEY);
  if (!g.software) {
    if (tried) toast('✅ Graphics acceleration is on now – Tornavix is using the graphics card', 6000);
    else if (explicit) toast(`🖥️ Graphics acceleration is on (${g.name.slice(0, 70)})`, 6000);
    return;
  }
  if (!explicit && !tried && readKey(NO_KEY)) return;
  let info = null;
  if (desktop()) info = await fetch('/api/info', { cache: 'no-store' }).then((r) => r.json()).catch(() => null);
  const forceKnown = typeof info?.gpuForce === 'boolean';
  const help = await call('deskSteps', {
    where: desktop() ? 'desktop' : null,
    ua: navigator.userAgent,
    force: forceKnown ? info.gpuForce : null,
  });
  if (!help.ok) return;
  shown = { address: help.address, forceKnown };
  fillDialog(help, g.renderer);
  if ($('gpudlg').hidden) openDlg('gpudlg');
}

async function turnOn() {
  let ok = false;
  try {
    ok = (await fetch('/api/gpu', { method: 'POST' })).ok;
  } catch {
    ok = false;
  }
  if (!ok) {
    toast('Couldn’t reach Tornavix for Windows – close it and open it again');
    return;
  }
  writeKey(TRY_KEY, String(Date.now()));
  saveWorkspaceNow();
  toast('⚡ Restarting Tornavix…', 4000);
  setTimeout(() => window.close(), 400);
  // Seen only when the window stayed open.
  setTimeout(() => toast('Close Tornavix and open it again to finish turning on graphics acceleration', 10000), 2500);
}

function openWindowsUpdate() {
  if (desktop() && shown.forceKnown) {
    fetch('/api/open?what=winupdate', { method: 'POST' }).catch(() => {});
  } else {
    location.href = 'ms-settings:windowsupdate-optionalupdates';
  }
}

async function copyAddress() {
  const address = shown.address;
  try {
    await navigator.clipboard.writeText(address);
    toast(`📋 Copied ${address} – paste it into a new tab`, 6000);
  } catch {
    toast(`Type ${address} into a new tab`, 6000);
  }
}

export function initGraphics() {
  $('gpuFix').addEventListener('click', turnOn);
  $('gpuWU').addEventListener('click', openWindowsUpdate);
  $('gpuCopy').addEventListener('click', copyAddress);
  $('gpuOk').addEventListener('click', () => {
    if ($('gpuNo').checked) writeKey(NO_KEY, '1');
    closeDlg('gpudlg');
  });
  $('sGpu').addEventListener('click', () => {
    clearGraphicsReading();
    graphicsCheck(true).catch((err) => console.error('graphics check', err));
  });
  // After start: not over another dialog, unless the user is waiting for a fix's result.
  setTimeout(() => {
    if (!topDlg()) graphicsCheck(false).catch(() => {});
    else if (readKey(TRY_KEY)) setTimeout(() => graphicsCheck(false).catch(() => {}), 6000);
  }, 4000);
}

/** For the tests: the check on demand. */
export const graphics = { graphicsCheck, graphicsReading, clearGraphicsReading };
