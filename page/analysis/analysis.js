// The analysis cycle on the page: one engine call per run gives the unit, the outline, the
// timed move list (as flat arrays), the problems, the completed tool table and the stock
// after the fresh-stock rule; this module puts them on the page state and the top bar.
import { analyseFlat } from '../engine.js';
import { moveCount } from './moves.js';
import { addAnalysisStep, requestDraw, runAnalysis, state } from '../state.js';
import { savedDefaults } from '../tools/tools.js';
import { toast } from '../ui/toast.js';
import { saveWorkspaceSoon } from '../workspace/store.js';

const $ = (id) => document.getElementById(id);

/** What the cycle sends: the tab's program and records. */
function analysisArgs(st) {
  return {
    text: st.text ?? '',
    settings: st.settings ?? null,
    tools: Array.isArray(st.tools) ? st.tools : [],
    defaults: savedDefaults(),
    unit: st.markedUnit === 'mm' ? 'mm' : 'inch',
    closed: [...(st.closed ?? [])],
    ignored: [...(st.ignored ?? [])],
    typing: Number.isInteger(st.typingLine) ? st.typingLine : null,
    mcodes: st.mcu ?? null,
    out: false,
  };
}

function showTopBar(answer) {
  const crash = $('crash');
  if (crash) {
    crash.textContent = answer.crashPill;
    crash.title = answer.crashes ? 'Crash risks in this program – see the Problems list' : '';
  }
  const stale = $('stale');
  if (stale) stale.textContent = '';
}

function analysisStep(st) {
  const before = moveCount(st.moves);
  const { answer, moves } = analyseFlat(analysisArgs(st));
  if (!answer.ok) throw new Error(answer.err);
  st.unit = answer.unit;
  st.outline = answer.outline;
  st.closedRanges = answer.closedRanges;
  st.moves = moves;
  st.problems = answer.er;
  st.ignoredProblems = answer.ignored;
  st.critical = answer.critical;
  st.lnpos = answer.lnpos;
  st.usedTools = answer.used;
  st.insideTools = answer.idt;
  st.toolCount = answer.toolCount;
  st.crashes = answer.crashes;
  st.hasProblems = answer.er.length > 0;
  // Settings written for the other unit (another tab, the default, an old record) were
  // brought to this program's unit: keep them so, and say it once.
  if (answer.settingsNote) {
    st.settingsNote = answer.settingsNote;
    st.settings = answer.settings;
    toast(answer.settingsNote);
    saveWorkspaceSoon();
  }
  if (answer.toolsChanged.length) {
    st.tools = answer.tools;
    if (answer.toolsMessage) toast(answer.toolsMessage);
  }
  // The stock was sized at the program's first cut; the engine already ran again on it.
  st.freshFit = answer.fit ? { settings: { ...st.settings, ...answer.settings }, msg: answer.fresh } : null;
  if (st.freshFit) delete st.freshFit.settings.freshStock;
  // The playback's own step places its position and shows the time pill from this run.
  showTopBar(answer);
  document.dispatchEvent(new CustomEvent('tvx:analysed', { detail: { before, moves: moveCount(st.moves) } }));
  requestDraw();
}

// "↻ Redraw" and "Auto redraw" (kept with the workspace as `watch`).
function addRedrawGroup() {
  if ($('rdGrp')) return;
  const group = document.createElement('span');
  group.id = 'rdGrp';
  group.className = 'rdgrp';
  group.innerHTML = '<button id="bRedraw" title="Re-read the program and redraw the toolpath">↻ Redraw</button>'
    + '<label id="autoRdL" title="Redraw after a pause in typing"><input id="autoRd" type="checkbox"> Auto redraw</label>';
  const top = $('top');
  top.insertBefore(group, $('stale') ?? null);
  $('bRedraw').addEventListener('click', () => {
    state.typingLine = null;
    runAnalysis();
  });
  $('autoRd').addEventListener('change', (e) => {
    state.watch = e.target.checked ? 1 : 0;
    saveWorkspaceSoon();
    if (state.watch && $('stale')?.textContent) runAnalysis();
  });
}

export function initAnalysis() {
  addAnalysisStep('analyse', analysisStep);
  addRedrawGroup();
  addAnalysisStep('redraw switch', (st) => {
    const box = $('autoRd');
    if (box) box.checked = st.watch !== 0 && st.watch !== false;
  });
}
