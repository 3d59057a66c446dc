// Cloud storage inside the chat service's artifact runtime: the synced keys are copied into
// the user's account storage there and come back by themselves into an empty or older
// browser. The engine decides what to read, restore and write and checks every hash; this
// module only moves documents between `window.claude` and local storage.
import { engineReady } from '../engine.js';
import { toast } from '../ui/toast.js';
import { engineText, syncedKeys } from './backup.js';
import {
  keepStorage, readKey, readSession, readSyncTimes, writeKey, writeSession, writeSyncTimes,
} from './store.js';

const START_DELAY = 300;
const PUSH_EVERY = 5000;
const RELOAD_DELAY = 900;
const RELOADED = 'gcbp_rl';  // session key: this window already reloaded for a cloud restore
// Start asks for the main documents, then for the chunks of the keys it restores.
const MAX_ROUNDS = 3;

/** The cloud state while the page runs (read by the tests and the console). */
export const cloud = {
  state: 'starting',  // "starting", "on", "off" or "error"
  err: '',
  db: null,
  col: null,
  pushed: {},  // hash last pushed or matched per key
  last: 0,     // time of the last successful check
  busy: false,
  pushes: 0,   // pushes finished, written or not (tests wait on it)
};
// The very text last pushed or matched per key: an unchanged key is not even hashed again.
const sent = {};

/** A document as read: its members, or null when it is missing or the read failed. The runtime
 *  hands back a snapshot with data() and exists, a record with the members in `data`, or the
 *  members themselves. */
async function readDoc(id) {
  try {
    const got = await cloud.col.doc(id).get();
    if (!got || typeof got !== 'object') return null;
    let data = got;
    if (typeof got.data === 'function') {
      if (got.exists === false) return null;
      data = got.data();
    } else if (got.data && typeof got.data === 'object') {
      data = got.data;
    }
    return data && typeof data === 'object' && !Array.isArray(data) ? data : null;
  } catch {
    return null;
  }
}

function off() {
  cloud.state = 'off';
}

/** Starts cloud storage: reads the account's copy, restores what is missing or older, and
 *  then pushes every 5 s. */
export async function startCloud() {
  const claude = globalThis.claude;
  if (!claude || typeof claude.use !== 'function') return off();
  let db;
  let user;
  let id;
  try {
    [db, user] = await Promise.all([claude.use('db'), claude.use('user')]);
    if (!db || !user) return off();
    id = await user.id();
  } catch {
    return off();
  }
  if (!id) return off();
  try {
    await engineReady;
    cloud.db = db;
    cloud.col = db.collection(`data/users/${id}`);
  } catch {
    return off();
  }
  const keys = syncedKeys();
  const local = {};
  for (const key of keys) {
    const value = readKey(key);
    if (value !== null) local[key] = value;
  }
  const sync = readSyncTimes();
  const docs = {};
  let answer;
  for (let round = 0; ; round++) {
    answer = engineText('cloudStart', { local, sync, pushed: cloud.pushed, docs });
    if (!answer.ok || !answer.need) break;
    if (round === MAX_ROUNDS) {
      answer = { ok: false, err: 'the cloud copy kept asking for documents' };
      break;
    }
    const read = await Promise.all(answer.need.map((docId) => readDoc(docId)));
    answer.need.forEach((docId, i) => { docs[docId] = read[i]; });
  }
  if (!answer.ok) {
    cloud.state = 'error';
    cloud.err = answer.err;
    return;
  }
  const times = { ...answer.sync };
  const pushed = { ...answer.pushed };
  const restored = [];
  for (const [key, value] of Object.entries(answer.restored)) {
    if (writeKey(key, value)) {
      restored.push(key);
      sent[key] = value;
      continue;
    }
    // Not stored: the key must not count as in step with the cloud.
    if (key in sync) times[key] = sync[key];
    else delete times[key];
    if (key in cloud.pushed) pushed[key] = cloud.pushed[key];
    else delete pushed[key];
  }
  for (const key of answer.matched) sent[key] = local[key];
  cloud.pushed = pushed;
  writeSyncTimes(times);
  cloud.last = Date.now();
  cloud.state = 'on';
  if (restored.length) {
    if (readSession(RELOADED) !== '1') {
      writeSession(RELOADED, '1');
      keepStorage();
      toast('☁ Restoring your settings and macros from your Claude account…');
      setTimeout(() => location.reload(), RELOAD_DELAY);
      return;
    }
    toast('☁ Settings restored from your Claude account');
  }
  setInterval(pushCloud, PUSH_EVERY);
  addEventListener('pagehide', pushCloud);
  pushCloud();
}

/** Sends every synced key whose text changed since it was last pushed or matched. Never runs
 *  twice at once; a failure leaves the state "error" and the next push tries again. */
export async function pushCloud() {
  if (cloud.busy || !cloud.col) return;
  cloud.busy = true;
  const written = {};  // key -> t of its main document, once written
  try {
    const local = {};
    for (const key of syncedKeys()) {
      const value = readKey(key);
      if (value !== null && value !== sent[key]) local[key] = value;
    }
    const answer = engineText('cloudPush', { local, sync: readSyncTimes(), pushed: cloud.pushed, now: Date.now() });
    if (!answer.ok) throw new Error(answer.err);
    const writing = new Set(answer.writes.map((w) => w.key));
    // Texts that hash as pushed need not be looked at again.
    for (const key of Object.keys(local)) if (!writing.has(key)) sent[key] = local[key];
    for (const w of answer.writes) {
      await cloud.col.doc(w.id).set(w.doc);
      if (!('t' in w.doc)) continue;
      // The main document is written: this key is in step, whatever happens to the next one.
      cloud.pushed[w.key] = w.doc.h;
      written[w.key] = w.doc.t;
      sent[w.key] = local[w.key];
    }
    cloud.last = Date.now();
    if (cloud.state !== 'on') {
      cloud.state = 'on';
      cloud.err = '';
    }
  } catch (err) {
    cloud.state = 'error';
    cloud.err = String(err?.message ?? err);
  } finally {
    // Read again: a restore may have set the times while the documents were being written.
    if (Object.keys(written).length) writeSyncTimes({ ...readSyncTimes(), ...written });
    cloud.busy = false;
    cloud.pushes++;
  }
}

export function initCloud() {
  setTimeout(() => {
    startCloud().catch((err) => {
      cloud.state = 'error';
      cloud.err = String(err?.message ?? err);
    });
  }, START_DELAY);
}
