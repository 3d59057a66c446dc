// The look: button size (the CSS variable --uz, stored as "gcbp_uz") and the theme (the root's
// data-theme, kept in the workspace record). The steps and the one-time upgrades of the stored
// factor are the engine's; this module reads and writes storage and the DOM.
import { call, engineReady } from '../engine.js';
import { closeMenu, openMenu } from '../ui/menus.js';
import { toast } from '../ui/toast.js';
import { state } from '../state.js';
import { readKey, saveWorkspaceSoon, writeKey } from '../workspace/store.js';

const $ = (id) => document.getElementById(id);
const UZ_KEY = 'gcbp_uz';
const THEMES = ['auto', 'light', 'dark'];

let factor = 1.1;
let themeChanged = () => {};

function showButtonSize(percent) {
  document.documentElement.style.setProperty('--uz', String(factor));
  const label = $('uzLbl');
  if (label) label.textContent = `${percent}%`;
}

/** Reads the stored factor with its one-time upgrades and applies it. */
async function startButtonSize() {
  await engineReady;
  const stored = Number.parseFloat(readKey(UZ_KEY) ?? '');
  const r = await call('deskButtons', {
    factor: Number.isFinite(stored) ? stored : null,
    uz125: readKey('gcbp_uz125') === '1',
    uz110: readKey('gcbp_uz110') === '1',
    uzb: readKey('gcbp_uzb') === '1',
  });
  if (!r.ok) return;
  for (const marker of r.markers) writeKey(marker, '1');
  if (Number.isFinite(stored) && r.factor !== stored) writeKey(UZ_KEY, String(r.factor));
  factor = r.factor;
  showButtonSize(r.percent);
}

/** − (−1) and + (+1): the next step, stored, shown and said. */
export async function stepButtonSize(direction) {
  const r = await call('deskButtons', { factor, step: direction });
  if (!r.ok) return;
  factor = r.factor;
  writeKey(UZ_KEY, String(factor));
  showButtonSize(r.percent);
  toast(`Button size ${r.percent}%`);
  // Menus were placed for the old size: only the settings menu stays open, placed again.
  const menu = $('setMenu');
  if (menu && !menu.querySelector('.mlist').hidden) openMenu(menu);
  else closeMenu();
}

/** Puts a theme on the root element: data-theme "light" or "dark", none for "auto". */
export function applyTheme(theme) {
  const root = document.documentElement;
  if (theme === 'light' || theme === 'dark') root.dataset.theme = theme;
  else delete root.dataset.theme;
  for (const b of document.querySelectorAll('#thGrp [data-th]')) {
    b.classList.toggle('on', b.dataset.th === (THEMES.includes(theme) ? theme : 'auto'));
  }
}

/** Chooses a theme: applied, saved with the workspace, the drawing's colours read again. */
export function setTheme(theme) {
  state.theme = THEMES.includes(theme) ? theme : 'auto';
  applyTheme(state.theme);
  saveWorkspaceSoon();
  themeChanged();
}

/** `redraw` runs after a theme change (the backplot reads its colours again). */
export function initLook({ redraw } = {}) {
  if (redraw) themeChanged = redraw;
  showButtonSize(100);
  $('uzM').addEventListener('click', () => stepButtonSize(-1));
  $('uzP').addEventListener('click', () => stepButtonSize(1));
  $('thGrp').addEventListener('click', (e) => {
    const b = e.target.closest('[data-th]');
    if (b) setTheme(b.dataset.th);
  });
  startButtonSize().catch((err) => console.error('button size', err));
}
