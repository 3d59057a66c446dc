import { topDlg } from './dialogs.js';

// The one-line status message. A new text replaces the old one; it shows over the topmost
// open dialog (so it is never hidden behind one), else over the page.
let timer = 0;

export function toastTime(text) {
  return Math.max(3200, 55 * String(text).length);
}

export function toast(text, ms) {
  const el = document.getElementById('toast');
  const host = topDlg() || document.body;
  if (el.parentElement !== host) host.appendChild(el);
  el.textContent = text;
  el.classList.add('show');
  clearTimeout(timer);
  timer = setTimeout(() => el.classList.remove('show'), ms ?? toastTime(text));
}
