// The feedback dialog: a suggestion, bug or question with up to six pictures, sent with the
// problem report to the feedback endpoint as one plain-text POST. The endpoint is configuration:
// TORNAVIX_FEEDBACK_URL when the page is built, or a global of that name defined before the
// page's scripts run (the tests' seam). Nothing typed is lost when sending fails.
import { call } from '../engine.js';
import { closeDlg, openDlg } from '../ui/dialogs.js';
import { toast } from '../ui/toast.js';
import { state } from '../state.js';
import { readKey, writeKey } from '../workspace/store.js';
import { buildReport } from './desktop.js';
import { pageVersion } from './update.js';

/* global TORNAVIX_BUILT_FEEDBACK_URL */
const $ = (id) => document.getElementById(id);
const NAME_KEY = 'gcbp_fbName';
const MAX_PICS = 6;
const PROGRAM_CAP = 15000;
const PLACEHOLDERS = {
  Bug: 'What did you do, what happened, and what did you expect? Steps to make it happen again help a lot.',
  Question: 'What would you like to know?',
  Suggestion: 'What would you like Tornavix to do?',
};

let kind = 'Suggestion';
let pics = []; // {type: 'image/jpeg', data: base64 without prefix}

/** The feedback endpoint's address, or '' when this copy has none. */
export function feedbackUrl() {
  const override = globalThis.TORNAVIX_FEEDBACK_URL;
  if (typeof override === 'string') return override;
  return typeof TORNAVIX_BUILT_FEEDBACK_URL === 'string' ? TORNAVIX_BUILT_FEEDBACK_URL : '';
}

function chooseKind(k) {
  kind = PLACEHOLDERS[k] ? k : 'Suggestion';
  for (const b of $('fbKind').querySelectorAll('[data-k]')) b.classList.toggle('on', b.dataset.k === kind);
  $('fbB').placeholder = PLACEHOLDERS[kind];
}

/** Opens the dialog: the stored name filled in, the focus on the first empty field. */
export function openFeedback() {
  if ($('fbdlg').hidden) $('fbN').value = readKey(NAME_KEY) ?? $('fbN').value;
  openDlg('fbdlg');
  ($('fbN').value.trim() ? $('fbT') : $('fbN')).focus();
}

/** "Report a problem": feedback as a bug, the title focused. */
export function reportProblem() {
  closeDlg('helpdlg');
  openFeedback();
  chooseKind('Bug');
  setTimeout(() => $('fbT').focus(), 50);
}

// ---- Pictures ----

function showPics() {
  const box = $('fbPics');
  box.replaceChildren();
  pics.forEach((p, i) => {
    const cell = document.createElement('span');
    cell.className = 'fbpic';
    const img = document.createElement('img');
    img.src = `data:${p.type};base64,${p.data}`;
    img.alt = `Picture ${i + 1}`;
    const x = document.createElement('button');
    x.type = 'button';
    x.textContent = '✕';
    x.title = 'Remove';
    x.addEventListener('click', () => {
      pics.splice(i, 1);
      showPics();
    });
    cell.append(img, x);
    box.append(cell);
  });
  $('fbAddPic').disabled = pics.length >= MAX_PICS;
}

function loadImage(file) {
  return new Promise((resolve, reject) => {
    const url = URL.createObjectURL(file);
    const img = new Image();
    img.onload = () => {
      URL.revokeObjectURL(url);
      resolve(img);
    };
    img.onerror = () => {
      URL.revokeObjectURL(url);
      reject(new Error('unreadable'));
    };
    img.src = url;
  });
}

/** One picture as JPEG at quality 0.85 on white, its longer side at most 1600 px. */
async function pictureEntry(file) {
  const img = await loadImage(file);
  const fit = await call('deskPicture', { width: img.naturalWidth, height: img.naturalHeight });
  if (!fit.ok || !fit.width || !fit.height) throw new Error('empty picture');
  const canvas = document.createElement('canvas');
  canvas.width = fit.width;
  canvas.height = fit.height;
  const g = canvas.getContext('2d');
  // Transparent parts of a PNG would turn black in a JPEG.
  g.fillStyle = '#fff';
  g.fillRect(0, 0, fit.width, fit.height);
  g.drawImage(img, 0, 0, fit.width, fit.height);
  const url = canvas.toDataURL('image/jpeg', 0.85);
  return { type: 'image/jpeg', data: url.slice(url.indexOf(',') + 1) };
}

/** Adds the image files among `files`; a seventh picture is refused. */
export async function addPictures(files) {
  for (const file of [...(files ?? [])]) {
    if (!String(file.type).startsWith('image/')) continue;
    if (pics.length >= MAX_PICS) {
      toast('Up to 6 pictures');
      break;
    }
    try {
      const entry = await pictureEntry(file);
      if (pics.length >= MAX_PICS) {
        toast('Up to 6 pictures');
        break;
      }
      pics.push(entry);
    } catch {
      toast(`Couldn’t read ${file.name}`);
    }
    showPics();
  }
}

// ---- Sending ----

async function send() {
  const name = $('fbN').value.trim();
  if (!name) {
    toast('Type your full name first');
    $('fbN').focus();
    return;
  }
  const title = $('fbT').value.trim();
  if (!title) {
    toast('Give it a short title first');
    $('fbT').focus();
    return;
  }
  writeKey(NAME_KEY, name);
  const url = feedbackUrl();
  if (!url) {
    toast('Feedback isn’t set up in this copy of Tornavix', 6000);
    return;
  }
  const go = $('fbGo');
  go.disabled = true;
  go.textContent = 'Sending…';
  let details = $('fbB').value.trim() || '(no details)';
  const program = state.text ?? '';
  if (program.trim()) {
    details += `\n\nProgram (${$('pname').value.trim() || 'Untitled'}):\n${program.slice(0, PROGRAM_CAP)}`;
  }
  let info;
  let log;
  try {
    const report = await buildReport();
    info = report.info.split('\n').slice(1).join('\n');
    log = report.log;
  } catch {
    info = `Tornavix v${pageVersion()}`;
    log = '';
  }
  const body = JSON.stringify({ name, type: kind, title, details, info, log, pics });
  try {
    // A plain-text POST is a simple request: no preflight, and the answer is not read.
    await fetch(url, { method: 'POST', mode: 'no-cors', headers: { 'Content-Type': 'text/plain' }, body });
    closeDlg('fbdlg');
    toast(`✅ Thanks – your ${kind.toLowerCase()} was sent`, 6000);
    $('fbT').value = '';
    $('fbB').value = '';
    pics = [];
    showPics();
  } catch {
    toast('Couldn’t send – is this computer online? Try again in a moment', 7000);
  } finally {
    go.disabled = false;
    go.textContent = 'Send';
  }
}

export function initFeedback() {
  chooseKind('Suggestion');
  $('bFb').addEventListener('click', openFeedback);
  $('sRep').addEventListener('click', reportProblem);
  $('fbKind').addEventListener('click', (e) => {
    const b = e.target.closest('[data-k]');
    if (b) chooseKind(b.dataset.k);
  });
  $('fbAddPic').addEventListener('click', () => $('fbPicF').click());
  $('fbPicF').addEventListener('change', async () => {
    const files = [...$('fbPicF').files];
    $('fbPicF').value = '';
    await addPictures(files);
  });
  const dlg = $('fbdlg');
  dlg.addEventListener('paste', (e) => {
    const files = [...(e.clipboardData?.files ?? [])].filter((f) => String(f.type).startsWith('image/'));
    if (!files.length) return;
    e.preventDefault();
    addPictures(files);
  });
  // Files dropped here are pictures for the message, never programs to open.
  for (const type of ['dragenter', 'dragover', 'dragleave']) {
    dlg.addEventListener(type, (e) => {
      e.stopPropagation();
      if (type !== 'dragleave') e.preventDefault();
    });
  }
  dlg.addEventListener('drop', (e) => {
    e.preventDefault();
    e.stopPropagation();
    addPictures(e.dataTransfer?.files);
  });
  $('fbGo').addEventListener('click', send);
  $('fbX').addEventListener('click', () => closeDlg('fbdlg'));
  showPics();
}

/** For the tests: the pictures as they will be sent. */
export const feedback = { addPictures, pictures: () => pics.map((p) => ({ ...p })), feedbackUrl };
