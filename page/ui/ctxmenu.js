// The shared right-click menu `ctxMenu`: one list of items shown at a point. The tab strip,
// text fields, the problems list and the editor all use it. It closes on a press outside
// it, Escape, a window resize or blur, and whatever extra closers the caller asks for.
let menu = null;
let onClose = null;

function element() {
  if (menu) return menu;
  menu = document.getElementById('ctxMenu');
  if (!menu) {
    menu = document.createElement('div');
    menu.id = 'ctxMenu';
    menu.className = 'mlist ctxmenu';
    menu.setAttribute('role', 'menu');
    menu.hidden = true;
    document.body.appendChild(menu);
  }
  menu.addEventListener('mousedown', (e) => e.preventDefault()); // keep the focus where it was
  menu.addEventListener('click', (e) => {
    const row = e.target.closest('button[data-i]');
    if (!row || row.disabled) return;
    const item = menu.items?.[Number(row.dataset.i)];
    closeCtxMenu();
    if (!item?.run) return;
    try {
      const done = item.run();
      if (done && typeof done.catch === 'function') done.catch((err) => menu.failed?.(err));
    } catch (err) {
      menu.failed?.(err);
    }
  });
  return menu;
}

/** True while the menu is shown. */
export function ctxMenuOpen() {
  return !!menu && !menu.hidden;
}

/** Closes the menu (nothing happens when it is closed). */
export function closeCtxMenu() {
  if (!menu || menu.hidden) return;
  menu.hidden = true;
  menu.items = null;
  const fn = onClose;
  onClose = null;
  fn?.();
}

/** Shows items [{label, run, disabled, sep, hint, title}] at the window point (x, y), kept
 *  8 px inside the window. `failed(err)` is told when an item's run throws or rejects;
 *  `closed()` runs once when the menu closes. */
export function showCtxMenu(items, x, y, { failed, closed } = {}) {
  const el = element();
  closeCtxMenu();
  el.items = items;
  el.failed = failed;
  el.innerHTML = '';
  items.forEach((item, i) => {
    if (item.sep) {
      const hr = document.createElement('div');
      hr.className = 'ctxsep';
      el.appendChild(hr);
      if (!item.label) return;
    }
    const row = document.createElement('button');
    row.type = 'button';
    row.dataset.i = String(i);
    row.setAttribute('role', 'menuitem');
    row.disabled = !!item.disabled;
    const label = document.createElement('span');
    label.textContent = item.label;
    row.appendChild(label);
    if (item.hint) {
      const hint = document.createElement('span');
      hint.className = 'ctxhint';
      hint.textContent = item.hint;
      row.appendChild(hint);
    }
    if (item.title) row.title = item.title;
    el.appendChild(row);
  });
  el.style.left = '0px';
  el.style.top = '0px';
  el.hidden = false;
  const margin = 8;
  const w = el.offsetWidth;
  const h = el.offsetHeight;
  el.style.left = `${Math.max(margin, Math.min(x, innerWidth - margin - w))}px`;
  el.style.top = `${Math.max(margin, Math.min(y, innerHeight - margin - h))}px`;
  onClose = closed ?? null;
  return el;
}

let ready = false;

/** Wires the closers once; showCtxMenu works without it but then only closes on a choice. */
export function initCtxMenu() {
  if (ready) return;
  ready = true;
  element();
  document.addEventListener('pointerdown', (e) => {
    if (ctxMenuOpen() && !menu.contains(e.target)) closeCtxMenu();
  }, true);
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && ctxMenuOpen()) {
      e.preventDefault();
      e.stopPropagation();
      closeCtxMenu();
    }
  }, true);
  addEventListener('resize', closeCtxMenu);
  addEventListener('blur', closeCtxMenu);
}
