// The workspace record in local storage and the preferences: the one place that reads and
// writes "didizuduri.settings.v1". The engine reads the record back (upgrades, broken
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
  const answer = call('workspaceBuild', { live });
  if (!answer.ok) {
    console.error('workspace not built', answer.err);
    return false;
  }
  const text = JSON.stringify(answer.record);
  if (writeKey(WORKSPACE_KEY, text)) {
    members = answer.record;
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
  addEventListener('pagehide', saveWorkspaceNow);
  addEventListener('beforeunload', saveWorkspaceNow);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') saveWorkspaceNow();
  });
}
