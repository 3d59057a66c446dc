// Where the page runs and what it does differently there: the desktop app's keys and menu
// items, the error log (sent to the host's log in the app), the problem report, and opening
// Tornavix's folders. Every host request may fail or meet an older host: the user gets the
// step's message or nothing, never a thrown error.
import { call, engineReady } from '../engine.js';
import { openStockDialog } from '../machine/machine.js';
import { toast } from '../ui/toast.js';
import { tabs } from '../workspace/tabs.js';
import { graphicsReading } from './gpu.js';
import { pageVersion } from './update.js';

const $ = (id) => document.getElementById(id);
const LOG_SIZE = 40;
const MESSAGE_CAP = 600;

/** True in the desktop app (the host sets the flag in the page it serves). */
export const desktop = () => globalThis.TORNAVIX_DESKTOP === 1;

/** GET a host route as JSON; throws when the host is not there or answers something else. */
export async function hostJson(path, init) {
  const res = await fetch(path, { cache: 'no-store', ...init });
  if (!res.ok) throw new Error(`${path}: ${res.status}`);
  return res.json();
}

// ---- Error log ----

const errors = []; // {time (ms), message}, oldest first

/** Records an error message: cut to 600 characters, a repeat of the newest ignored, at most 40
 *  kept; in the desktop app also written to the host's log. */
export function recordError(message) {
  const text = String(message ?? '').slice(0, MESSAGE_CAP);
  if (!text || errors.at(-1)?.message === text) return;
  errors.push({ time: Date.now(), message: text });
  if (errors.length > LOG_SIZE) errors.shift();
  if (desktop()) {
    try {
      fetch('/api/log', { method: 'POST', body: text }).catch(() => {});
    } catch {
      // A page without fetch still keeps its own log.
    }
  }
}

/** The error log as kept (a copy). */
export const errorLog = () => errors.map((e) => ({ ...e }));

function uncaught(e) {
  let text = e.error?.message || e.message || 'error';
  if (e.filename) text += ` @ ${e.filename.split('/').pop()}:${e.lineno}`;
  recordError(text);
}

function rejected(e) {
  const reason = e.reason;
  const what = reason?.message || (reason != null && typeof reason !== 'object' ? String(reason) : '') || 'rejected';
  recordError(`promise: ${what}`);
}

// ---- Problem report ----

const two = (n) => String(n).padStart(2, '0');

/** A local time in the host's log form, "YYYY-MM-DD HH:MM:SS" (the engine writes it 12-hour). */
export function localStamp(date) {
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())} `
    + `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`;
}

/** The service whose artifact runtime holds the page, for the report's version line. */
function service() {
  return window.claude?.use ? 'Claude' : 'web browser';
}

/** The problem report: {info, log} — the version, computer, graphics and host facts, and the
 *  host's recent log in the app (else the page's own errors). */
export async function buildReport() {
  await engineReady;
  const gpu = await graphicsReading();
  const facts = {
    version: pageVersion(),
    desktop: desktop(),
    service: service(),
    now: localStamp(new Date()),
    zone: Intl.DateTimeFormat().resolvedOptions().timeZone || '',
    ua: navigator.userAgent,
    screen: `${screen.width}×${screen.height} @ ${devicePixelRatio}x, window ${innerWidth}×${innerHeight}`,
    tabs: tabs.length,
    renderer: gpu.renderer,
    software: gpu.software,
    errors: errors.map((e) => ({ time: localStamp(new Date(e.time)), message: e.message })),
  };
  if (desktop()) {
    facts.host = await hostJson('/api/info').catch(() => null);
    facts.hostLog = await fetch('/api/log', { cache: 'no-store' })
      .then((r) => (r.ok ? r.text() : null))
      .catch(() => null);
  }
  const r = await call('deskReport', facts);
  if (!r.ok) throw new Error(r.err);
  return { info: r.info, log: r.log };
}

// ---- Folders ----

async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

/** Opens the data ("data") or backups ("backups") folder in File Explorer; hosts before app
 *  1.4 opened it hidden, so there the path is copied instead. */
export async function openFolder(what, label) {
  try {
    const info = await hostJson('/api/info');
    const path = String((what === 'data' ? info.data : info.backups) ?? '');
    const app = String(info.app || info.exe || '');
    const rule = await call('deskFolders', { app: info.app ?? '' });
    if (!rule.ok || !rule.open) {
      const copied = path && (await copyText(path));
      toast(`Windows app ${app} can’t show folders – update to app 1.4 to fix it. `
        + (copied ? 'For now the folder’s path is copied: paste it into File Explorer’s address bar and press Enter.'
          : `The folder is ${path}`), 12000);
      return;
    }
    await hostJson(`/api/open?what=${what}`, { method: 'POST' });
    toast(`Opening ${label}…`);
  } catch {
    toast('This only works in Tornavix for Windows');
  }
}

// ---- Desktop extras ----

function swallowReload(e) {
  const key = e.key;
  const reload = key === 'F5' || key === 'BrowserRefresh' || ((e.ctrlKey || e.metaKey) && (key === 'r' || key === 'R'));
  if (!reload) return;
  e.preventDefault();
  e.stopImmediatePropagation();
}

/** The "desk" items of the settings menu: only in the desktop app. */
function showDeskItems() {
  for (const el of document.querySelectorAll('#setMenu .desk')) el.hidden = !desktop();
}

/** Records uncaught errors from now on; in the app the reload keys are swallowed before any
 *  other handler sees them. Runs first of all. */
export function initDesktop() {
  addEventListener('error', uncaught);
  addEventListener('unhandledrejection', rejected);
  // Failures the areas contain themselves (a menu action) are reported with this event.
  document.addEventListener('tvx:error', (e) => recordError(e.detail?.message));
  if (desktop()) addEventListener('keydown', swallowReload, true);
  showDeskItems();
  // Capture: the items are hidden before the menu is placed.
  $('setMenu').querySelector(':scope > button').addEventListener('click', showDeskItems, true);
  $('sData').addEventListener('click', () => openFolder('data', 'the data folder'));
  $('sBk').addEventListener('click', () => openFolder('backups', 'the backups folder'));
  $('sReset').addEventListener('click', () => {
    openStockDialog();
    const reset = $('rstSet');
    reset?.scrollIntoView({ block: 'nearest' });
    reset?.focus();
  });
}
