// Interpretation step of the analysis cycle: the program text and the machine facts in,
// the move list, the problems and the line positions out, kept on the page state.
import { call } from '../engine.js';
import { addAnalysisStep } from '../state.js';

function interpretStep(st) {
  const answer = call('interpret', {
    text: st.text, settings: st.settings, tools: st.tools, unit: st.markedUnit, closed: st.closedRanges,
  });
  if (!answer.ok) {
    console.error('interpretation failed', answer.err);
    return;
  }
  st.moves = answer.out;
  st.problems = answer.er;
  st.lnpos = answer.lnpos;
}

export function initAnalysis() {
  addAnalysisStep('interpret', interpretStep);
}
