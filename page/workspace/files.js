// Program files: opening (button, file input, drop), saving (picker, save folder, download),
// the store of file handles, and the watch that notices a linked file changed outside.
// The checks and names come from the engine; this module does the browser's file work.
import { moveCount } from '../analysis/moves.js';
import { call } from '../engine.js';
import { closeDlg, onDlgClose, openDlg } from '../ui/dialogs.js';
import { esc } from '../ui/escape.js';
import { toast } from '../ui/toast.js';
import { runAnalysis, state } from '../state.js';
import { setUpToolsFromText } from '../tools/tools.js';
import { prefs, saveWorkspaceSoon, storePrefs } from './store.js';
import {
  currentIndex, currentTab, drawTabs, dropHistory, isDirtyTab, loadTab, newTab, setFileHooks, setWaitingFiles, stashTab,
  switchTab, tabs,
} from './tabs.js';

const $ = (id) => document.getElementById(id);
const OPEN_TYPES = ['.txt', '.nc', '.tap', '.cnc', '.min', '.prg', '.gc', '.ngc', '.eia', '.mpf', '.ptp'];
const hasPickers = () => typeof window.showOpenFilePicker === 'function';

// ---- The file-handle store ----

let dbPromise = null;

function db() {
  if (!dbPromise) {
    dbPromise = new Promise((resolve, reject) => {
      const req = indexedDB.open('tornavix-files', 1);
      req.onupgradeneeded = () => req.result.createObjectStore('h');
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error);
    });
    dbPromise.catch(() => { dbPromise = null; });
  }
  return dbPromise;
}

async function handleOp(mode, fn) {
  const d = await db();
  return new Promise((resolve, reject) => {
    const tx = d.transaction('h', mode);
    const req = fn(tx.objectStore('h'));
    tx.oncomplete = () => resolve(req?.result);
    tx.onerror = () => reject(tx.error);
    tx.onabort = () => reject(tx.error);
  });
}

/** A stored handle, or null when there is none or the store fails. */
export async function getHandle(key) {
  try {
    return (await handleOp('readonly', (s) => s.get(key))) ?? null;
  } catch {
    return null;
  }
}

/** Stores a handle; false when the store fails (the tab is then not watched). */
export async function putHandle(key, handle) {
  try {
    await handleOp('readwrite', (s) => s.put(handle, key));
    return true;
  } catch {
    return false;
  }
}

// ---- Opening ----

/** Links a file to a tab: name, time and size, and its handle when there is one. */
export async function linkFile(tab, file, handle) {
  tab.file = { name: file.name, lm: file.lastModified || 0, size: file.size || 0 };
  if (handle) {
    const key = `fh${tab.id}_${Date.now()}`;
    tab.fk = key;
    if (!(await putHandle(key, handle))) delete tab.fk;
  } else {
    delete tab.fk;
  }
  saveWorkspaceSoon();
}

/** Opens a program file, optionally with its handle (then it is watched). */
export async function openFile(file, handle = null) {
  const size = call('fileSize', { size: file.size ?? 0 });
  if (size.ok && size.refusal) return toast(size.refusal);
  if (/\.vnc$/i.test(file.name)) {
    document.dispatchEvent(new CustomEvent('tvx:vnc', { detail: { file } }));
    return toast('CAM part files open in the ✏️ Part Designer');
  }
  let raw;
  try {
    raw = await file.text();
  } catch {
    return toast('Could not read that file');
  }
  const checked = call('fileText', { text: raw });
  if (!checked.ok || checked.refusal) return toast(checked.ok ? checked.refusal : 'That doesn’t look like a G-code text file');
  const text = checked.text;
  state.settingsNote = '';
  if ($('ta').value.trim()) {
    newTab(file.name, text);
  } else {
    $('pname').value = file.name;
    stashTab();
  }
  const tab = currentTab();
  tab.name = file.name;
  tab.text = text;
  tab.saved = text;
  tab.CL = [];
  delete tab.needName;
  dropHistory(tab);
  loadTab();
  // What the opening changed besides the text is said with it.
  const notes = [`Opened ${file.name}`];
  if (state.settingsNote) notes.push(state.settingsNote);
  if (setUpToolsFromText(text)) runAnalysis();
  // A bar too short for the program grows to hold it (only once the program has moves).
  if (moveCount(state.moves) && state.settings) {
    // The engine fits the stock to the moves of the analysis it just made.
    const fit = call('stockFitOnOpen', {
      settings: state.settings, unit: state.unit === 'mm' ? 'mm' : 'inch', tools: state.tools,
    });
    if (fit.ok && fit.changed) {
      state.settings = fit.settings;
      runAnalysis();
      if (fit.msg) notes.push(fit.msg);
    }
  }
  await linkFile(tab, file, handle);
  drawTabs();
  $('ta').scrollTop = 0;
  $('ta').setSelectionRange?.(0, 0);
  saveWorkspaceSoon();
  toast(notes.join(' · '));
}

async function openButton() {
  if (hasPickers()) {
    try {
      const [handle] = await window.showOpenFilePicker({
        id: 'tornavix-open',
        types: [{ description: 'G-code program', accept: { 'text/plain': OPEN_TYPES } }],
        excludeAcceptAllOption: false,
      });
      const file = await handle.getFile();
      await openFile(file, handle);
      return;
    } catch (err) {
      if (err?.name === 'AbortError') return;
    }
  }
  $('fi').click();
}

// ---- Saving ----

const typeNames = { '.txt': 'G-code program', '.nc': 'G-code program', '.html': 'Web page', '.json': 'Backup file', '.xlsx': 'Excel workbook' };

async function writeHandle(handle, data) {
  const w = await handle.createWritable();
  await w.write(data);
  await w.close();
}

let savedHandle = null; // the handle the last save produced, for linking
let savedInFolder = false; // the last save went to the save folder, which said so itself

async function writable(handle) {
  if (!handle) return false;
  const opts = { mode: 'readwrite' };
  if ((await handle.queryPermission?.(opts)) === 'granted') return true;
  return (await handle.requestPermission?.(opts)) === 'granted';
}

let replaceAnswer = null;

function askReplace(name, folder) {
  $('repM').innerHTML = `“${esc(name)}” is already in ${esc(folder)}.`;
  openDlg('repdlg');
  $('repNo').focus();
  return new Promise((resolve) => { replaceAnswer = resolve; });
}

function answerReplace(choice) {
  const done = replaceAnswer;
  replaceAnswer = null;
  closeDlg('repdlg');
  done?.(choice);
}

async function exists(dir, name) {
  try {
    await dir.getFileHandle(name);
    return true;
  } catch {
    return false;
  }
}

async function saveInFolder(name, data) {
  const dir = await getHandle('saveDir');
  let ok = false;
  try {
    ok = await writable(dir);
  } catch {
    ok = false;
  }
  if (!ok) {
    toast('Your save folder isn’t available – pick where to save this time (⚙ Settings → Preferences → Saving to choose it again)', 7000);
    return undefined;
  }
  try {
    let target = name;
    if (await exists(dir, name)) {
      const choice = await askReplace(name, dir.name);
      if (choice === 'cancel') return 'cancel';
      if (choice === 'copy') {
        target = '';
        for (let n = 2; n <= 199 && !target; n++) {
          const candidate = call('copyFileName', { name, n }).name;
          if (!(await exists(dir, candidate))) target = candidate;
        }
        // Every numbered name is taken: never overwrite, let the user pick.
        if (!target) throw new Error('every numbered copy name up to 199 is taken');
      }
    }
    const handle = await dir.getFileHandle(target, { create: true });
    await writeHandle(handle, data);
    savedHandle = handle;
    savedInFolder = true;
    toast(`💾 Saved ${target} in ${dir.name}`, 4000);
    return 'ok';
  } catch (err) {
    toast(`Couldn’t save in your save folder (${err?.message ?? err}) – pick where to save instead`, 7000);
    return undefined;
  }
}

/** Saves data to a file: "ok", "cancel", or undefined when the caller must fall back. */
export async function saveToFile(name, data, type = 'text/plain') {
  savedHandle = null;
  savedInFolder = false;
  if (prefs().save === 'folder') {
    const answer = await saveInFolder(name, data);
    if (answer) return answer;
  }
  if (typeof window.showSaveFilePicker !== 'function') return undefined;
  const ext = (/\.[^.]+$/.exec(name)?.[0] ?? '.txt').toLowerCase();
  try {
    const handle = await window.showSaveFilePicker({
      suggestedName: name,
      id: `tornavix-save-${ext.slice(1)}`,
      types: [{ description: typeNames[ext] ?? 'File', accept: { [type]: [ext] } }],
    });
    await writeHandle(handle, data);
    savedHandle = handle;
    return 'ok';
  } catch (err) {
    return err?.name === 'AbortError' ? 'cancel' : undefined;
  }
}

/** Starts a browser download of the data under the name. */
export function download(name, data, type = 'text/plain') {
  const url = URL.createObjectURL(new Blob([data], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

function markSaved(text) {
  const tab = currentTab();
  tab.saved = text;
  drawTabs();
  saveWorkspaceSoon();
}

/** Saves the current program under the name box's name. */
export async function saveProgram() {
  const text = $('ta').value;
  if (!text.trim()) return toast('Nothing to save');
  const name = call('saveFileName', { name: $('pname').value, text }).name;
  const answer = await saveToFile(name, text, 'text/plain');
  if (answer === 'cancel') return;
  if (answer === 'ok') {
    markSaved(text);
    if (savedHandle) {
      const file = await savedHandle.getFile().catch(() => null);
      await linkFile(currentTab(), file ?? { name: savedHandle.name, lastModified: 0, size: text.length }, savedHandle);
      drawTabs();
    }
    if (!savedInFolder) toast(`Saved ${name}`);
    return;
  }
  if (window.claude?.use) {
    try {
      const downloads = await window.claude.use('downloads');
      const result = await downloads.save({ filename: name, data: text });
      if (result === 'declined') return;
      markSaved(text);
      toast(`Saved ${name}`);
      return;
    } catch {
      // Fall through to a plain download.
    }
  }
  download(name, text);
  markSaved(text);
  toast(`Saved ${name}`);
}

/** "📁 Choose folder…": the folder picker; true when a folder was stored. */
export async function chooseSaveFolder() {
  try {
    const dir = await window.showDirectoryPicker({ id: 'tornavix-savedir', mode: 'readwrite' });
    if (!(await putHandle('saveDir', dir))) throw new Error('the browser did not keep the folder');
    const p = prefs();
    p.save = 'folder';
    p.dirName = dir.name;
    storePrefs(p);
    toast(`💾 Files will save to ${dir.name}`);
    return true;
  } catch (err) {
    if (err?.name !== 'AbortError') toast(`Couldn’t use that folder (${err?.message ?? err})`);
    return false;
  }
}

// ---- The Saving section of the preferences ----

function showSaving() {
  const p = prefs();
  const folder = p.save === 'folder';
  $('psAsk').checked = !folder;
  $('psFolder').checked = folder;
  $('psDir').textContent = p.dirName ? `📁 ${p.dirName}` : 'no folder chosen yet';
  $('psNote').textContent = folder
    ? 'Save puts files straight into this folder; if a file with that name is there, Tornavix asks before replacing it.'
    : 'Save opens a window so you can pick the folder and file name.';
}

/** Opens the preferences; the Saving section only where the browser offers a folder picker. */
export function openPrefs() {
  const can = typeof window.showDirectoryPicker === 'function';
  $('prefSave').hidden = !can;
  $('prefNone').hidden = can;
  showSaving();
  openDlg('prefdlg');
}

async function pickSaving(mode) {
  const p = prefs();
  if (mode === 'ask') {
    p.save = 'ask';
    storePrefs(p);
  } else if (!(await getHandle('saveDir'))) {
    if (!(await chooseSaveFolder())) {
      const back = prefs();
      back.save = 'ask';
      storePrefs(back);
    }
  } else {
    p.save = 'folder';
    storePrefs(p);
  }
  showSaving();
}

// ---- Watching linked files ----

const queue = [];
let showing = false;

/** Looks at every linked file; `asking` (the 🔄 click) requests permission where needed. */
export async function checkFiles(asking = false) {
  if (!hasPickers()) return;
  let waitingNow = 0;
  for (const tab of [...tabs]) {
    if (!tab.fk || !tab.file) continue;
    const handle = await getHandle(tab.fk);
    if (!handle) continue;
    let perm = 'granted';
    try {
      perm = (await handle.queryPermission?.({ mode: 'read' })) ?? 'granted';
      if (perm !== 'granted' && asking) perm = await handle.requestPermission({ mode: 'read' });
    } catch {
      perm = 'denied';
    }
    if (perm !== 'granted') {
      waitingNow++;
      continue;
    }
    let file;
    try {
      file = await handle.getFile();
    } catch {
      continue;
    }
    if (file.lastModified === tab.file.lm) continue;
    let text;
    try {
      text = call('fileText', { text: await file.text() }).text ?? '';
    } catch {
      continue;
    }
    const i = tabs.indexOf(tab);
    const now = i === currentIndex() ? $('ta').value : tab.text;
    if (text === now || text === tab.saved) {
      tab.file.lm = file.lastModified;
      continue;
    }
    if (!queue.some((q) => q.tab === tab)) queue.push({ tab, text, lm: file.lastModified, size: file.size });
  }
  setWaitingFiles(waitingNow);
  saveWorkspaceSoon();
  showNextChange();
}

function showNextChange() {
  if (showing) return;
  while (queue.length && !tabs.includes(queue[0].tab)) queue.shift();
  const item = queue[0];
  if (!item) return;
  showing = true;
  const i = tabs.indexOf(item.tab);
  const when = new Date(item.lm).toLocaleString();
  let html = `<b>“${esc(item.tab.file.name)}”</b> (tab “${esc(item.tab.name || 'Untitled')}”) was changed outside Tornavix on ${esc(when)}.`;
  if (isDirtyTab(i)) {
    html += '<br>⚠ This tab also has changes that have not been saved – loading the file’s version replaces them (↶ Undo brings them back).';
  }
  $('fchgM').innerHTML = html;
  openDlg('fchgdlg');
}

function answerChange(load) {
  const item = queue.shift();
  showing = false;
  closeDlg('fchgdlg');
  if (item && tabs.includes(item.tab)) {
    if (load) {
      switchTab(tabs.indexOf(item.tab));
      const ta = $('ta');
      // One edit of the whole text (the field may hold only part of a long program, so not
      // the browser's own insert); the editor's history keeps the version before.
      ta.focus();
      ta.setRangeText(item.text, 0, ta.value.length, 'start');
      state.text = ta.value;
      item.tab.text = item.text;
      item.tab.saved = item.text;
      item.tab.file.size = item.size;
      ta.dispatchEvent(new Event('input', { bubbles: true }));
      runAnalysis();
      toast(`Loaded the new version of ${item.tab.file.name} – ↶ Undo to go back`);
    }
    item.tab.file.lm = item.lm;
    drawTabs();
  }
  saveWorkspaceSoon();
  setTimeout(showNextChange, 50);
}

// ---- Wiring ----

export function initFiles() {
  setFileHooks({ save: saveProgram, check: checkFiles });
  $('bOpen').addEventListener('click', openButton);
  $('bSave').addEventListener('click', saveProgram);
  $('fi').addEventListener('change', async () => {
    const file = $('fi').files?.[0];
    $('fi').value = '';
    if (file) await openFile(file);
  });
  $('sPref').addEventListener('click', openPrefs);
  $('pfOk').addEventListener('click', () => closeDlg('prefdlg'));
  $('psAsk').addEventListener('change', () => pickSaving('ask'));
  $('psFolder').addEventListener('change', () => pickSaving('folder'));
  $('psChoose').addEventListener('click', async () => {
    await chooseSaveFolder();
    showSaving();
  });
  $('fchgKeep').addEventListener('click', () => answerChange(false));
  $('fchgLoad').addEventListener('click', () => answerChange(true));
  onDlgClose($('fchgdlg'), () => {
    if (showing) answerChange(false);
  });
  $('repNo').addEventListener('click', () => answerReplace('cancel'));
  $('repCopy').addEventListener('click', () => answerReplace('copy'));
  $('repYes').addEventListener('click', () => answerReplace('replace'));
  onDlgClose($('repdlg'), () => {
    const done = replaceAnswer;
    replaceAnswer = null;
    done?.('cancel');
  });
  // Drops anywhere but the drawing viewer.
  let depth = 0;
  const inViewer = (e) => !!e.target?.closest?.('#bpView');
  document.addEventListener('dragenter', (e) => {
    if (inViewer(e) || !e.dataTransfer?.types?.includes('Files')) return;
    depth++;
    document.body.classList.add('fdrop');
  });
  document.addEventListener('dragleave', () => {
    depth = Math.max(0, depth - 1);
    if (!depth) document.body.classList.remove('fdrop');
  });
  document.addEventListener('dragover', (e) => {
    if (!inViewer(e) && e.dataTransfer?.types?.includes('Files')) e.preventDefault();
  });
  document.addEventListener('drop', (e) => {
    depth = 0;
    document.body.classList.remove('fdrop');
    if (inViewer(e)) return;
    const file = e.dataTransfer?.files?.[0];
    if (!file) return;
    e.preventDefault();
    if (/\.(pdf|png|jpe?g)$/i.test(file.name)) return toast('To read a drawing, open 📐 Blueprint → Part and drop it there');
    openFile(file);
  });
  addEventListener('focus', () => checkFiles(false));
}

/** Runs the first look at linked files 1.5 s after start, when any tab has one. */
export function watchAtStart() {
  if (tabs.some((t) => t.fk)) setTimeout(() => checkFiles(false), 1500);
}
