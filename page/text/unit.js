// The unit readout in the top bar: the program's unit, where it comes from, and a click
// that switches the marked unit without changing any number.
import { call } from '../engine.js';
import { toast } from '../ui/toast.js';
import { addAnalysisStep, runAnalysis, state } from '../state.js';

/** Flips the marked unit (also the Format menu's "Switch units without changing numbers"). */
export function switchUnits() {
  const res = call('switchUnit', { text: state.text, marked: state.markedUnit });
  if (!res.ok) return;
  if (res.changed) {
    state.markedUnit = res.marked;
    runAnalysis();
  }
  toast(res.msg);
}

export function initUnit() {
  const button = document.createElement('button');
  button.id = 'units';
  button.className = 'pill unitpill';
  const top = document.getElementById('top');
  top.insertBefore(button, document.getElementById('title').nextSibling);
  button.addEventListener('click', switchUnits);
  addAnalysisStep('unit', (s) => {
    const res = call('unit', { text: s.text, marked: s.markedUnit });
    if (!res.ok) throw new Error(res.err);
    s.unit = res.unit;
    button.textContent = res.text;
    button.title = res.hint;
  });
}
