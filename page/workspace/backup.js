// Backups: the engine builds the backup file from the synced keys and reads a chosen one
// back; this module moves it to the host, a file or a download, and writes a restore into
// storage after a question. In the desktop app an automatic backup goes to the host 8 s after
// start, every 6 hours and, as a beacon, when the page goes.
import { textCall } from '../engine.js';
import { pageVersion } from '../desktop/update.js';
import { ask } from '../ui/ask.js';
import { closeDlg, openDlg } from '../ui/dialogs.js';
import { esc } from '../ui/escape.js';
import { toast } from '../ui/toast.js';
import { download, saveToFile } from './files.js';
import {
  keepStorage, readKey, readSyncTimes, removeKey, saveWorkspaceNow, writeKey, writeSyncTimes,
} from './store.js';

const $ = (id) => document.getElementById(id);
const desktop = () => globalThis.TORNAVIX_DESKTOP === 1;
const AUTO_FIRST = 8000;
const AUTO_EVERY = 6 * 3600000;
// The host takes no larger backup; a larger file is not one, and is not read whole.
const MAX_FILE = 67108864;
const NOT_BACKUP = 'That is not a Tornavix backup file';

/** Calls one of the engine's text functions (texts cross as they are, without JSON). */
export function engineText(name, args) {
  return textCall(name, args);
}

/** The local-storage keys backups and the cloud copy cover, in order (empty while the engine loads). */
export function syncedKeys() {
  return textCall('syncedKeys') ?? [];
}

/** The stored texts of the synced keys. */
export function syncedStorage() {
  const storage = {};
  for (const key of syncedKeys()) {
    const value = readKey(key);
    if (value !== null) storage[key] = value;
  }
  return storage;
}

/** Saves the workspace now and builds the backup: {text, file}, or null while the engine loads. */
export function buildBackup() {
  saveWorkspaceNow();
  const now = new Date();
  const answer = engineText('backupBuild', {
    storage: syncedStorage(),
    version: pageVersion() || '0',
    saved: now.toISOString(),
    date: [now.getFullYear(), now.getMonth() + 1, now.getDate()],
  });
  return answer.ok ? answer : null;
}

async function hostJson(path, init) {
  const res = await fetch(path, { cache: 'no-store', ...init });
  return res.json();
}

function postBackup(text) {
  return hostJson('/api/backup', { method: 'POST', body: text, headers: { 'Content-Type': 'application/json' } });
}

function openBackupsFolder() {
  return fetch('/api/open?what=backups', { method: 'POST' }).catch(() => null);
}

/** An automatic backup (desktop app): the host's answer, or null when there is none. */
export async function autoBackup() {
  if (!desktop()) return null;
  try {
    const backup = buildBackup();
    return backup ? await postBackup(backup.text) : null;
  } catch {
    return null;
  }
}

const declined = (v) => v === 'declined' || v?.code === 'declined' || v?.message === 'declined';

/** "⬇ Download backup": the host's Backups folder, else a file, the runtime's downloads or a
 *  browser download. Only a cancel or a decline ends without a message. */
export async function downloadBackup() {
  const backup = buildBackup();
  if (!backup) return toast('The backup could not be made – the engine is still loading');
  const name = backup.file;
  if (desktop()) {
    try {
      const answer = await postBackup(backup.text);
      if (answer?.ok === true) {
        const file = String(answer.file || name).split(/[\\/]/).pop() || name;
        toast(`💾 Backup saved: ${file} – opening the Backups folder (copy it to a USB stick or the shop drive from there)`, 9000);
        openBackupsFolder();
        return;
      }
    } catch {
      // Falls through to a file.
    }
  }
  const saved = await saveToFile(name, backup.text, 'application/json');
  if (saved === 'cancel') return;
  if (saved === 'ok') return toast(`Saved ${name}`);
  if (window.claude?.use) {
    try {
      const downloads = await window.claude.use('downloads');
      const result = await downloads.save({ filename: name, data: backup.text });
      if (declined(result)) return;
      return toast(`Saved ${name}`);
    } catch (err) {
      if (declined(err)) return;
    }
  }
  download(name, backup.text, 'application/json');
  toast(`Saved ${name}`);
}

/** "⬆ Restore from a backup…": in the desktop app the Backups folder's path goes to the
 *  clipboard first, then the file chooser opens. */
async function restoreButton() {
  if (desktop()) {
    try {
      const info = await hostJson('/api/info');
      if (typeof info?.backups === 'string' && info.backups) {
        await navigator.clipboard.writeText(info.backups);
        toast('📂 To go to your Backups folder: in the window that opens, press Ctrl+V in the File name box, then Enter', 12000);
      }
    } catch {
      // The chooser opens all the same.
    }
  }
  $('bkFile').click();
}

/** Writes restored keys; on a refused write every key gets its old text back. True when all were written. */
function writeAll(keys) {
  const before = new Map();
  for (const [key, value] of Object.entries(keys)) {
    before.set(key, readKey(key));
    if (writeKey(key, value)) continue;
    for (const [k, old] of before) {
      if (old === null) removeKey(k);
      else writeKey(k, old);
    }
    return false;
  }
  return true;
}

/** Reads a chosen file and restores it after the question; a wrong file is refused first. */
export async function restoreFile(file) {
  let text;
  try {
    if (file.size > MAX_FILE) return toast(NOT_BACKUP);
    text = await file.text();
  } catch {
    return toast('Could not read that file');
  }
  const got = engineText('backupRead', { text });
  if (!got.ok) return toast(NOT_BACKUP);
  if (got.refused) return toast(got.refused);
  const yes = await ask('Restore this backup?',
    'Your settings, tabs, macros and defaults will be replaced with the ones in this backup.',
    { ok: 'Restore', danger: true });
  if (!yes) return;
  if (!writeAll(got.keys)) return toast('Could not restore – this browser’s storage is full or blocked. Nothing was changed.', 7000);
  // The restored texts count as newer than any cloud copy.
  const times = readSyncTimes();
  const now = Date.now();
  for (const key of syncedKeys()) times[key] = now;
  writeSyncTimes(times);
  keepStorage();
  toast('Backup restored – reloading…');
  setTimeout(() => location.reload(), 700);
}

// ---- The dialog ----

async function showAutomatic() {
  const box = $('bkAuto');
  box.hidden = !desktop();
  if (!desktop()) return;
  box.textContent = '💾 Automatic backups…';
  await autoBackup();
  let info;
  try {
    info = await hostJson('/api/info');
    if (typeof info?.backups !== 'string') throw new Error('no backups folder');
  } catch {
    box.textContent = 'Could not check the automatic backups';
    return;
  }
  box.innerHTML = `<b>💾 Automatic backups: on</b> – a backup is saved every day to <b>${esc(info.backups)}</b>`
    + ` (the last 30 days are kept${info.last ? `, newest: ${esc(info.last)}` : ''}).`
    + ' To go back to one, click ⬆ Restore and pick it from that folder.'
    + (info.portable ? '<br>📌 Portable mode – everything is kept in the TornavixData folder next to Tornavix.exe.' : '')
    + ' <button id="bkOpen">📂 Open backup folder</button>';
}

/** Opens the backup dialog (settings menu `bBk`, preferences `pfBk`). */
export function openBackupDialog() {
  openDlg('bkdlg');
  return showAutomatic();
}

export function initBackup() {
  $('bBk').addEventListener('click', openBackupDialog);
  $('pfBk')?.addEventListener('click', () => {
    closeDlg('prefdlg');
    openBackupDialog();
  });
  $('bkSave').addEventListener('click', downloadBackup);
  $('bkLoad').addEventListener('click', restoreButton);
  $('bkClose').addEventListener('click', () => closeDlg('bkdlg'));
  $('bkAuto').addEventListener('click', (e) => {
    if (e.target.closest('#bkOpen')) openBackupsFolder();
  });
  $('bkFile').addEventListener('change', () => {
    const file = $('bkFile').files?.[0];
    $('bkFile').value = '';
    if (file) restoreFile(file);
  });
  if (!desktop()) return;
  setTimeout(autoBackup, AUTO_FIRST);
  setInterval(autoBackup, AUTO_EVERY);
  // After the workspace's own save, which was registered first.
  addEventListener('pagehide', () => {
    const backup = buildBackup();
    if (backup) navigator.sendBeacon('/api/backup', new Blob([backup.text], { type: 'text/plain' }));
  });
}
