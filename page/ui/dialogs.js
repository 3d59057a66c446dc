// Dialogs: every dialog is a `.dlg` veil holding a `.box`. Open ones form a stack; Escape
// and the ✕ button close the topmost. Dialogs marked data-outside also close on a press
// and release that both land outside their box (a drag that ends outside does not count).
const stack = [];
const closers = new Map();
let zNext = 100;

export function openDlg(dlg) {
  const el = typeof dlg === 'string' ? document.getElementById(dlg) : dlg;
  const at = stack.indexOf(el);
  if (at >= 0) stack.splice(at, 1);
  stack.push(el);
  el.style.zIndex = String(++zNext);
  el.hidden = false;
  return el;
}

/** Closes a dialog; its close handler (if any) runs once, as for Escape. */
export function closeDlg(dlg) {
  const el = typeof dlg === 'string' ? document.getElementById(dlg) : dlg;
  if (!el || el.hidden) return;
  el.hidden = true;
  const at = stack.indexOf(el);
  if (at >= 0) stack.splice(at, 1);
  const onClose = closers.get(el);
  if (onClose) onClose();
}

/** Runs `fn` whenever the dialog is closed by ✕, Escape, an outside click or closeDlg. */
export function onDlgClose(dlg, fn) {
  const el = typeof dlg === 'string' ? document.getElementById(dlg) : dlg;
  closers.set(el, fn);
}

/** The topmost open dialog, or null. */
export function topDlg() {
  for (let i = stack.length - 1; i >= 0; i--) if (!stack[i].hidden) return stack[i];
  return null;
}

export function initDialogs() {
  document.addEventListener('click', (e) => {
    const x = e.target.closest('.dlgx');
    if (x) closeDlg(x.closest('.dlg'));
  });
  let pressOutside = null;
  document.addEventListener('pointerdown', (e) => {
    const dlg = e.target.classList?.contains('dlg') ? e.target : null;
    pressOutside = dlg && dlg.hasAttribute('data-outside') ? dlg : null;
  });
  document.addEventListener('pointerup', (e) => {
    const dlg = pressOutside;
    pressOutside = null;
    if (dlg && e.target === dlg && dlg === topDlg()) closeDlg(dlg);
  });
  document.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape' || e.defaultPrevented) return;
    const dlg = topDlg();
    if (dlg) {
      e.preventDefault();
      closeDlg(dlg);
    }
  });
}
