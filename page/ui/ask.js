import { closeDlg, onDlgClose, openDlg } from './dialogs.js';

// The question dialog. One question at a time: a new one answers the open one "no".
let settle = null;
let noAnswer = false; // what "no" is for the open question: false, or null for a text prompt

function answer(value) {
  const done = settle;
  settle = null;
  if (done) done(value);
}

function show(title, message, opts, withInput) {
  answer(noAnswer);
  noAnswer = withInput ? null : false;
  const dlg = document.getElementById('askdlg');
  const ok = document.getElementById('askOk');
  const no = document.getElementById('askNo');
  const input = document.getElementById('askI');
  document.getElementById('askT').textContent = title;
  document.getElementById('askM').textContent = message ?? '';
  ok.textContent = opts.ok ?? 'OK';
  no.textContent = opts.no ?? 'Cancel';
  ok.classList.toggle('danger', !!opts.danger);
  ok.classList.toggle('pri', !opts.danger);
  input.hidden = !withInput;
  input.value = withInput ? (opts.value ?? '') : '';
  input.placeholder = opts.placeholder ?? '';
  const result = new Promise((resolve) => { settle = resolve; });
  openDlg(dlg);
  (withInput ? input : ok).focus();
  if (withInput) input.select();
  return result;
}

/** Yes/no question: resolves true only when the OK button is pressed. */
export function ask(title, message, opts = {}) {
  return show(title, message, opts, false);
}

/** Text prompt: resolves the typed text on OK, null when cancelled or closed. */
export function askText(title, message, opts = {}) {
  return show(title, message, opts, true);
}

export function initAsk() {
  const dlg = document.getElementById('askdlg');
  const input = document.getElementById('askI');
  // Closing in any way answers "no"; OK answers first, so its close finds nothing left.
  onDlgClose(dlg, () => answer(noAnswer));
  document.getElementById('askOk').addEventListener('click', () => {
    answer(input.hidden ? true : input.value);
    closeDlg(dlg);
  });
  document.getElementById('askNo').addEventListener('click', () => closeDlg(dlg));
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      document.getElementById('askOk').click();
    }
  });
}
