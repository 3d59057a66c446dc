import { ask, askText, initAsk } from './ui/ask.js';
import { closeDlg, initDialogs, openDlg } from './ui/dialogs.js';
import { esc } from './ui/escape.js';
import { closeMenu, initMenus } from './ui/menus.js';
import { toast } from './ui/toast.js';
import { call, engineReady } from './engine.js';
import { initFormat } from './format/format.js';
import { runAnalysis, state } from './state.js';
import { initOutline } from './text/outline.js';
import { initUnit } from './text/unit.js';

initDialogs();
initAsk();
initMenus();
initFormat();
initOutline();
initUnit();

const editor = document.getElementById('ta');
editor.addEventListener('input', () => {
  state.text = editor.value;
  runAnalysis();
});

engineReady.then(
  (info) => {
    document.documentElement.dataset.engine = info.version;
    state.text = editor.value;
    runAnalysis();
    document.getElementById('title').title = `Tornavix ${info.version} · engine ready in ${Math.round(info.ms)} ms`;
  },
  (err) => toast(`The engine did not load: ${err?.message ?? err}`),
);

// A handle for the browser tests and for the console; the page itself never uses it.
globalThis.tornavix = { ask, askText, call, closeDlg, closeMenu, engineReady, esc, openDlg, runAnalysis, state, toast };
