// The workspace record in local storage and the preferences: the one place that reads and
// writes "didizuduri.settings.v1", and the one gate to the browser's storage for every module. The engine reads the record back (upgrades, broken
// members) and builds it for storage; this module only moves text in and out of storage.
import { call } from '../engine.js';
import { toast } from '../ui/toast.js';

export const WORKSPACE_KEY = 'didizuduri.settings.v1';
const PREFS_KEY = 'gcbp_prefs';
const BROKEN_KEY = 'gcbp_wsBad';    // an unreadable record is set aside here, never thrown away
const SAVE_DELAY = 400;
const RETRY_DELAY = 30000;

const PREF_DEFAULTS = { unit: 'last', spd: 0, wrap: 0, app: 'zx', nown: 1, save: 'ask', dirName: '' };

let members = {};        // the record as last read or written (members other areas own, like MCU)
let builder = null;      // the tab module's function that gathers the live members
let timer = 0;
let retryTimer = 0;
let keep = false;        // set before a reload that must not be overwritten by this page
let refused = false;     // the last write was refused: the user has been told once

/** Reads a storage key; a blocked storage reads as nothing. */
export function readKey(key) {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Writes a storage key; false when the browser refused. */
export function writeKey(key, value) {
  try {
    localStorage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

/** Removes a storage key; false when the browser refused. */
export function removeKey(key) {
  try {
    localStorage.removeItem(key);
    return true;
  } catch {
    return false;
  }
}

/** Reads a session-storage key (kept while the window is open); a blocked storage reads as nothing. */
export function readSession(key) {
  try {
    return sessionStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Writes a session-storage key; false when the browser refused. */
export function writeSession(key, value) {
  try {
    sessionStorage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

/** True the first time this browser session asks for `key` (a note shown once per session);
 *  false after that, and when the session storage is blocked. */
export function firstInSession(key) {
  try {
    if (sessionStorage.getItem(key)) return false;
    sessionStorage.setItem(key, '1');
    return true;
  } catch {
    return false;
  }
}

const SYNC_KEY = 'gcbp__sync';

/** The cloud bookkeeping: per synced key the time it was last matched, pushed or restored.
 *  A broken record, or a member that is not a time, reads as nothing known. */
export function readSyncTimes() {
  let stored;
  try {
    stored = JSON.parse(readKey(SYNC_KEY) || '{}');
  } catch {
    stored = {};
  }
  const times = {};
  if (stored && typeof stored === 'object' && !Array.isArray(stored)) {
    for (const [key, t] of Object.entries(stored)) if (Number.isFinite(t)) times[key] = t;
  }
  return times;
}

/** Stores the cloud bookkeeping; false when the browser refused. */
export function writeSyncTimes(times) {
  return writeKey(SYNC_KEY, JSON.stringify(times));
}

/** The preferences laid over their defaults; a broken record reads as the defaults. */
export function prefs() {
  try {
    const stored = JSON.parse(readKey(PREFS_KEY) || '{}');
    return { ...PREF_DEFAULTS, ...(stored && typeof stored === 'object' && !Array.isArray(stored) ? stored : {}) };
  } catch {
    return { ...PREF_DEFAULTS };
  }
}

/** Stores the preferences; false when the browser refused. */
export function storePrefs(p) {
  return writeKey(PREFS_KEY, JSON.stringify(p));
}

/** A member of the stored record (as read at start or last written), for areas that keep theirs in it. */
export function storedMember(name) {
  if (!Object.keys(members).length) readRecordText();
  return members[name];
}

function readRecordText() {
  const text = readKey(WORKSPACE_KEY);
  try {
    const parsed = JSON.parse(text || '{}');
    members = parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? parsed : {};
  } catch {
    members = {};
  }
  return text;
}

/** Reads the record at start and runs the one-time upgrades: the engine's answer
 *  ({status, message, record, start}) after the markers and the default machine are stored. */
export function readWorkspace() {
  const text = readRecordText();
  const markers = [];
  const answer0 = call('workspaceRead', { record: null, markers: [], defS: null });
  const all = answer0.ok ? answer0.done : [];
  for (const key of all) if (readKey(key) === '1') markers.push(key);
  let defS = null;
  try {
    defS = JSON.parse(readKey('gcbp_defS') || 'null');
  } catch {
    defS = null;
  }
  const answer = call('workspaceRead', { record: text, markers, defS });
  if (!answer.ok) return { status: 'broken', message: answer.err, record: null, start: 'first' };
  if (answer.status === 'broken' && text) writeKey(BROKEN_KEY, text);
  if (answer.defS) writeKey('gcbp_defS', JSON.stringify(answer.defS));
  for (const key of answer.done) writeKey(key, '1');
  return answer;
}

/** Gives the function that gathers the live members and the tabs for a write. */
export function setWorkspaceBuilder(fn) {
  builder = fn;
}

/** Stops this page from writing the record: a restore or reset wrote what the next page reads. */
export function keepStorage() {
  keep = true;
  clearTimeout(timer);
}

// A text's stand-in as the record holds it after the engine's round trip.
const STAND_IN = /\{"len":\d+,"textRef":(\d+)\}/g;
let written = '';  // the record as last written
let lastQuoted = new Map();  // program text -> its JSON, from the last write

/** The record with its stand-ins replaced by the texts. */
function withTexts(record, texts) {
  const put = (v) => (v && typeof v === 'object' && Number.isInteger(v.textRef) ? texts[v.textRef] : v);
  if ('text' in record) record.text = put(record.text);
  for (const t of Array.isArray(record.tabs) ? record.tabs : []) {
    t.text = put(t.text);
    t.saved = put(t.saved);
  }
  return record;
}

/** Writes the record now. A refused write keeps everything open in the page, tells the
 *  user once and tries again later. */
export function saveWorkspaceNow() {
  clearTimeout(timer);
  timer = 0;
  if (keep || !builder) return true;
  let live;
  try {
    live = builder();
  } catch (err) {
    console.error('workspace not gathered', err);
    return false;
  }
  // The program texts stay here: the engine sees stand-ins with their lengths, and the
  // texts go into the written record as they are.
  const texts = [];
  const standIn = (text) => {
    texts.push(text);
    return { len: text.length, textRef: texts.length - 1 };
  };
  if (typeof live.text === 'string') live.text = standIn(live.text);
  if (Array.isArray(live.tabs)) {
    live.tabs = live.tabs.map((t) => {
      if (!t || typeof t !== 'object') return t;
      const out = { ...t };
      if (typeof t.text === 'string') out.text = standIn(t.text);
      if (typeof t.saved === 'string') out.saved = standIn(t.saved);
      return out;
    });
  }
  const answer = call('workspaceBuild', { live });
  if (!answer.ok) {
    console.error('workspace not built', answer.err);
    return false;
  }
  // Each text is quoted once: the editor's text is also the current tab's, and the texts
  // that did not change since the last write are quoted already.
  const quoted = new Map();
  const quote = (t) => {
    let q = quoted.get(t) ?? lastQuoted.get(t);
    if (q === undefined) q = JSON.stringify(t);
    quoted.set(t, q);
    return q;
  };
  const text = JSON.stringify(answer.record).replace(STAND_IN, (_, ref) => quote(texts[Number(ref)]));
  lastQuoted = quoted;
  if (text === written) return true;  // nothing changed since the last write
  if (writeKey(WORKSPACE_KEY, text)) {
    written = text;
    members = withTexts(answer.record, texts);
    if (refused) {
      refused = false;
      clearTimeout(retryTimer);
      toast('Your programs are stored again');
    }
    return true;
  }
  if (!refused) {
    refused = true;
    toast('The browser’s storage is full or blocked – your programs stay open here but are not stored. '
      + '💾 Save them to files; Tornavix keeps trying.', 9000);
  }
  clearTimeout(retryTimer);
  retryTimer = setTimeout(saveWorkspaceNow, RETRY_DELAY);
  return false;
}

/** Writes the record 400 ms after the last call. */
export function saveWorkspaceSoon() {
  if (keep) return;
  clearTimeout(timer);
  timer = setTimeout(saveWorkspaceNow, SAVE_DELAY);
}

/** True while a write is waiting (tests and the unload handlers look). */
export function savePending() {
  return timer !== 0;
}

/** Saves soon after every input, change, click, pointer-up or key-up, and now when the page goes. */
export function initStore() {
  for (const type of ['input', 'change', 'click', 'pointerup', 'keyup']) {
    document.addEventListener(type, saveWorkspaceSoon, true);
  }
  // Another window of the page wrote the record: the next write here must not be skipped.
  addEventListener('storage', (e) => {
    if (e.key === WORKSPACE_KEY || e.key === null) written = '';
  });
  addEventListener('pagehide', saveWorkspaceNow);
  addEventListener('beforeunload', saveWorkspaceNow);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') saveWorkspaceNow();
  });
}
