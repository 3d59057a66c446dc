// Updates in the desktop app: the page asks the host whether the web site has a newer page
// or a newer Windows app, offers them in the top bar, and installs them on a click. The
// workspace is written before any reload or restart, so every tab comes back.
import { closeDlg, onDlgClose, openDlg } from '../ui/dialogs.js';
import { esc } from '../ui/escape.js';
import { toast } from '../ui/toast.js';
import { saveWorkspaceNow } from '../workspace/store.js';
import { currentIndex, dirtyFlags, tabs } from '../workspace/tabs.js';

const $ = (id) => document.getElementById(id);
const HOUR = 3600000;
const UPD_TIP = 'Tornavix for Windows: get the newest version';
const READY_TIP = 'A newer Tornavix is ready – click to update (your settings and macros stay)';

const desktop = () => globalThis.TORNAVIX_DESKTOP === 1;

/** The running page's version, from the marker in its head (empty when it has none). */
export function pageVersion() {
  for (const node of document.head.childNodes) {
    if (node.nodeType !== Node.COMMENT_NODE) continue;
    const m = /const VERSION='([0-9.]+)'/.exec(node.data);
    if (m) return m[1];
  }
  return '';
}

async function getJson(path, init) {
  const res = await fetch(path, { cache: 'no-store', ...init });
  return res.json();
}

// ---- The top-bar group ----

/** Shows `bUpd` while an update waits or runs, and the group while it or `bExe` shows. */
function applyVisibility() {
  const b = $('bUpd');
  const shown = b.classList.contains('on') || !!b.dataset.busy;
  b.hidden = !shown;
  $('updGrp').hidden = !(shown || $('bExe'));
}

function offer(latest) {
  const b = $('bUpd');
  b.textContent = `⟳ Update to v${latest}`;
  b.classList.add('on');
  b.title = READY_TIP;
}

function noOffer() {
  const b = $('bUpd');
  b.textContent = '⟳ Update';
  b.classList.remove('on');
  b.title = UPD_TIP;
}

const isNewer = (answer) => !!answer?.latest && answer.newer === true;

/** Asks the host for a newer page and labels `bUpd`; the answer, or null when none came. */
async function pageCheck(announce) {
  let answer;
  try {
    answer = await getJson('/api/check');
  } catch {
    if (announce) toast('Could not check for updates');
    return null;
  }
  if (isNewer(answer)) {
    offer(answer.latest);
  } else {
    noOffer();
    if (announce) {
      toast(answer?.latest ? `Tornavix v${pageVersion()} is the newest version`
        : 'Could not check for updates – is this PC online?');
    }
  }
  applyVisibility();
  return answer;
}

/** The names of the open tabs with changes not saved to a file. */
function unsavedNames() {
  const flags = dirtyFlags();
  const names = [];
  tabs.forEach((t, i) => {
    if (!flags[i]) return;
    const name = i === currentIndex() ? ($('pname').value.trim() || t.name) : t.name;
    names.push(name || 'Untitled');
  });
  return names;
}

// ---- The update dialog ----

let settle = null;

function answerDialog(yes) {
  const done = settle;
  settle = null;
  if (done) done(yes);
}

/** Asks whether to update now; resolves true only for the yes button. */
function askUpdate({ answer = {}, title, text, yes, unsaved = [] } = {}) {
  answerDialog(false);
  $('updT').textContent = title ?? `Update to Tornavix v${answer.version || answer.latest}?`;
  $('updMsg').textContent = text
    ?? 'Tornavix reloads to finish the update. Your open tabs, tools, settings and macros all come back just as they are.';
  const note = $('updDirty');
  note.hidden = !unsaved.length;
  note.innerHTML = unsaved.length
    ? `Not saved to a file yet (they still come back after the update): ${unsaved.map((n) => `<b>${esc(n)}</b>`).join(', ')}`
    : '';
  $('updYes').textContent = yes ?? '⟳ Update and reload';
  const result = new Promise((resolve) => { settle = resolve; });
  openDlg('upddlg');
  $('updYes').focus();
  return result;
}

function initDialog() {
  // Escape, ✕ and "Not now" all close the dialog, which answers no.
  onDlgClose('upddlg', () => answerDialog(false));
  $('updNo').addEventListener('click', () => closeDlg('upddlg'));
  $('updYes').addEventListener('click', () => {
    answerDialog(true);
    closeDlg('upddlg');
  });
}

// ---- Page update ----

async function clickUpdate() {
  const b = $('bUpd');
  try {
    const label = b.textContent;
    b.disabled = true;
    b.textContent = '⟳ Checking…';
    const answer = await pageCheck(false);
    if (!isNewer(answer)) {
      if (!answer) b.textContent = label;
      b.disabled = false;
      delete b.dataset.busy;
      applyVisibility();
      const err = answer?.err ? String(answer.err) : '';
      if (answer?.latest) toast(`Tornavix v${pageVersion()} is the newest version`);
      else if (err.includes('404')) {
        toast('This Tornavix.exe looks for updates in an old place – download the newest Tornavix-Windows.zip once and use that .exe');
      } else toast(`Could not reach the update site${err ? ` (${err})` : ''} – is this PC online?`);
      return;
    }
    const yes = await askUpdate({ answer, unsaved: unsavedNames() });
    if (!yes) {
      b.disabled = false;
      b.textContent = '⟳ Update';
      await pageCheck(false);
      return;
    }
    b.textContent = '⟳ Updating…';
    b.dataset.busy = '1';
    applyVisibility();
    const done = await getJson('/api/update', { method: 'POST' });
    if (done.ok) {
      saveWorkspaceNow();
      toast(`Updated to v${done.version} – reloading…`);
      setTimeout(() => location.reload(), 900);
      return;
    }
    toast(`Update failed: ${done.err || 'unknown'}`);
    b.disabled = false;
    delete b.dataset.busy;
    await pageCheck(false);
  } catch (err) {
    toast(`Update failed: ${err?.message ?? err}`);
    b.disabled = false;
    delete b.dataset.busy;
    applyVisibility();
  }
}

// ---- New Windows app ----

const openDownload = () => fetch('/api/open?what=exe', { method: 'POST' }).catch(() => {});

async function installApp(button, latest) {
  const yes = await askUpdate({
    title: `Install Windows app ${latest}?`,
    text: 'Tornavix downloads the new Tornavix.exe and the newest Tornavix version, closes and opens again by itself in a few seconds. Your open tabs, tools, settings and macros all stay.',
    yes: '⬇ Install and restart',
    unsaved: unsavedNames(),
  });
  if (!yes) return;
  const label = button.textContent;
  button.disabled = true;
  button.textContent = '⬇ Downloading…';
  try {
    // The newest page comes along; without it the new app still starts.
    await fetch('/api/update', { method: 'POST' }).catch(() => {});
    const done = await getJson('/api/exeinstall', { method: 'POST' });
    if (!done.ok) throw new Error(done.err || 'unknown');
    saveWorkspaceNow();
    toast(`Windows app ${done.version || latest} installed – restarting Tornavix…`, 6000);
    setTimeout(() => window.close(), 700);
    // Seen only when the window did not close.
    setTimeout(() => toast('Close Tornavix and open it again to start the new Windows app', 10000), 3500);
  } catch (err) {
    button.disabled = false;
    button.textContent = label;
    toast(`Couldn’t install the new app (${err?.message ?? err}) – opening the download in your browser instead`, 8000);
    openDownload();
  }
}

/** Asks the host for a newer Windows app and, when there is one, adds `bExe`. */
async function hostCheck() {
  if ($('bExe')) return;
  let exe;
  try {
    exe = await getJson('/api/exe');
  } catch {
    return;
  }
  if (exe?.newer !== true || $('bExe')) return;
  const button = document.createElement('button');
  button.id = 'bExe';
  button.className = 'b on';
  button.textContent = `⬇ New Windows app ${exe.latest}`;
  button.title = `A new Tornavix.exe (Windows app ${exe.latest}) is out – you have app ${exe.exe}. Click to download it, close Tornavix, then run the new one.`;
  const info = await getJson('/api/info').catch(() => null);
  if (info?.selfUpdate === true) {
    button.title = `A new Windows app (${exe.latest}) is out – click to install it. Tornavix downloads it, closes and opens again by itself.`;
    button.addEventListener('click', () => installApp(button, exe.latest));
  } else {
    button.addEventListener('click', () => {
      openDownload();
      toast('Downloading the new Tornavix.exe in your browser – when it’s done, close Tornavix and run the new one (it replaces this one; your settings stay)', 9000);
    });
  }
  if ($('bExe')) return;
  $('bUpd').after(button);
  applyVisibility();
}

// ---- The settings menu's "Check for updates" ----

async function checkFromMenu() {
  if (!desktop()) {
    saveWorkspaceNow();
    toast('Loading the newest Tornavix…');
    setTimeout(() => location.reload(), 400);
    return;
  }
  const exe = $('bExe');
  if (exe && !exe.disabled) {
    exe.click();
    return;
  }
  const b = $('bUpd');
  if (b.classList.contains('on')) {
    b.click();
    return;
  }
  b.textContent = '⟳ Checking…';
  b.disabled = true;
  const answer = await getJson('/api/check').catch(() => null);
  b.disabled = false;
  if (answer?.newer === true) {
    offer(answer.latest);
    applyVisibility();
    b.click();
    return;
  }
  noOffer();
  applyVisibility();
  if (answer?.latest) {
    const app = globalThis.TORNAVIX_APP ? `, Windows app ${globalThis.TORNAVIX_APP}` : '';
    toast(`✅ You have the newest Tornavix (v${pageVersion()}${app})`);
  } else {
    toast('Could not check for updates – is this PC online?');
  }
}

// ---- The host's app version beside the page's ----

async function showAppVersion() {
  const info = await getJson('/api/info').catch(() => null);
  if (!info?.app) return;
  globalThis.TORNAVIX_APP = info.app;
  for (const old of document.querySelectorAll('.appver')) old.remove();
  const span = document.createElement('span');
  span.className = 'appver';
  span.textContent = ` · app ${info.app}`;
  span.title = `Windows app ${info.app} (Tornavix.exe) – the Tornavix page inside it is v${pageVersion()}`;
  $('verLink').append(span);
}

export function initUpdates() {
  globalThis.TORNAVIX_APP = '';
  $('verLink').textContent = `v${pageVersion()}`;
  initDialog();
  $('sUpd').addEventListener('click', () => {
    checkFromMenu().catch((err) => toast(`Could not check for updates (${err?.message ?? err})`));
  });
  if (!desktop()) return;
  $('bUpd').addEventListener('click', clickUpdate);
  setTimeout(() => {
    pageCheck(false);
    setInterval(() => pageCheck(false), HOUR);
  }, 1500);
  setTimeout(() => {
    hostCheck();
    setInterval(hostCheck, HOUR);
  }, 2500);
  setTimeout(showAppVersion, 300);
}

/** For the tests: the checks and the dialog, run on demand. */
export const updates = { pageCheck, hostCheck, checkFromMenu, clickUpdate, askUpdate };
