// The About box: name, version, credits, the safety note and "What's new" — the page's change
// log, newest first, with a search. The grouping and the search are the engine's.
import changelog from '../changelog.json';
import { call } from '../engine.js';
import { openDlg } from '../ui/dialogs.js';
import { esc } from '../ui/escape.js';
import { pageVersion } from './update.js';

const $ = (id) => document.getElementById(id);

function versionHtml(v) {
  const lines = v.lines.map((l) => `<li>${esc(l)}</li>`).join('');
  return `<div class="abv"><b>v${esc(v.version)}</b> <span class="muted">${esc(v.date)}</span><ul>${lines}</ul></div>`;
}

let asked = 0;

/** Shows the change log for the search text (empty: latest and earlier groups). */
export async function showChanges(search = '') {
  const n = ++asked;
  const r = await call('deskAbout', { log: changelog, search });
  // A later search answered first wins.
  if (n !== asked) return;
  const list = $('abList');
  if (!r.ok) {
    list.textContent = '';
    return;
  }
  if (r.heading !== undefined) {
    list.innerHTML = `<h4>${esc(r.heading)}</h4>${r.versions.map(versionHtml).join('')}`;
    return;
  }
  let html = `<h4>Latest</h4>${r.latest.map(versionHtml).join('')}`;
  if (r.earlier.length) {
    html += '<h4>Earlier</h4>';
    for (const g of r.earlier) {
      html += `<details><summary>${esc(g.title)}</summary>${g.versions.map(versionHtml).join('')}</details>`;
    }
  }
  list.innerHTML = html;
}

/** Opens the About box with the search empty. */
export async function openAbout() {
  $('abVer').textContent = `Version ${pageVersion()}${globalThis.TORNAVIX_APP ? ` · Windows app ${globalThis.TORNAVIX_APP}` : ''}`;
  $('abQ').value = '';
  await showChanges('');
  openDlg('aboutdlg');
  $('abQ').focus();
}

export function initAbout() {
  $('sAbout').addEventListener('click', openAbout);
  $('verLink').addEventListener('click', openAbout);
  $('abQ').addEventListener('input', () => showChanges($('abQ').value));
}
