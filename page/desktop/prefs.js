// The preferences dialog's sections for new programs, playback and the code Tornavix writes.
// Every change is stored at once in the preferences record; the Saving and Editor sections are
// their areas' own (workspace/files.js, editor/editor.js).
import { call } from '../engine.js';
import { savedDefault } from '../machine/machine.js';
import { setSpeedStep } from '../playback/playback.js';
import { toast } from '../ui/toast.js';
import { state } from '../state.js';
import { forgetDefaultTools } from '../tools/tools.js';
import { prefs, readKey, removeKey, storePrefs, writeKey } from '../workspace/store.js';

const $ = (id) => document.getElementById(id);
const MACHINE_KEY = 'gcbp_defS';
const TOOLS_KEY = 'gcbp_defTL';

const tools = (n) => `${n} tool${n === 1 ? '' : 's'}`;

function setPref(name, value) {
  storePrefs({ ...prefs(), [name]: value });
}

function showDefaults() {
  const machine = !!savedDefault();
  $('pfMachSt').textContent = machine ? '⭐ saved' : 'none – new tabs copy the current one';
  $('pfMachClr').disabled = !machine;
  let count = 0;
  try {
    const stored = JSON.parse(readKey(TOOLS_KEY) || '[]');
    count = Array.isArray(stored) ? stored.length : 0;
  } catch {
    count = 0;
  }
  $('pfToolSt').textContent = count ? `⭐ ${tools(count)}` : 'none saved';
}

/** Fills the sections from the stored preferences (the dialog is opening). */
export function showPrefs() {
  const p = prefs();
  $('pfUnit').value = ['last', 'in', 'mm'].includes(p.unit) ? p.unit : 'last';
  $('pfSpd').value = ['0', '1', '2', '4', '10', '20'].includes(String(p.spd)) ? String(p.spd) : '0';
  $('pfApp').value = ['zx', 'xz', 'xz1'].includes(p.app) ? p.app : 'zx';
  $('pfNown').checked = Number(p.nown) !== 0;
  $('pfWatch').checked = state.watch !== 0 && state.watch !== false;
  showDefaults();
}

async function setSpeed() {
  const spd = Number($('pfSpd').value);
  setPref('spd', spd);
  if (spd > 0) {
    const r = await call('speedText', { factor: spd });
    if (r.ok) setSpeedStep(r.step);
  }
}

async function saveTools() {
  const answer = await call('toolsSaveDefault', { tools: state.tools });
  if (!answer.ok) return toast(answer.err);
  if (!writeKey(TOOLS_KEY, JSON.stringify(answer.tools))) return toast('Could not save – this browser is blocking storage');
  forgetDefaultTools();
  toast(`⭐ Saved ${tools(answer.tools.length)} as your default`);
  showDefaults();
  return undefined;
}

export function initPrefs() {
  // files.js opens the dialog on the same click; this fills the sections it does not own.
  $('sPref').addEventListener('click', showPrefs);
  $('pfUnit').addEventListener('change', () => setPref('unit', $('pfUnit').value));
  $('pfSpd').addEventListener('change', () => setSpeed());
  $('pfApp').addEventListener('change', () => setPref('app', $('pfApp').value));
  $('pfNown').addEventListener('change', () => setPref('nown', $('pfNown').checked ? 1 : 0));
  $('pfWatch').addEventListener('change', () => {
    const box = $('autoRd');
    if (!box) return;
    box.checked = $('pfWatch').checked;
    box.dispatchEvent(new Event('change', { bubbles: true }));
  });
  $('pfMachSave').addEventListener('click', () => {
    if (!writeKey(MACHINE_KEY, JSON.stringify(state.settings))) {
      toast('Could not save – this browser is blocking storage');
      return;
    }
    toast('⭐ This tab’s Stock & Machine is now the default for new programs');
    showDefaults();
  });
  $('pfMachClr').addEventListener('click', () => {
    removeKey(MACHINE_KEY);
    toast('Default machine cleared');
    showDefaults();
  });
  $('pfToolSave').addEventListener('click', () => saveTools());
  $('pfToolClr').addEventListener('click', () => {
    removeKey(TOOLS_KEY);
    forgetDefaultTools();
    toast('Default tools cleared');
    showDefaults();
  });
}
