import { ask, askText, initAsk } from './ui/ask.js';
import { closeDlg, initDialogs, openDlg } from './ui/dialogs.js';
import { esc } from './ui/escape.js';
import { closeMenu, initMenus } from './ui/menus.js';
import { initSmallView } from './ui/smallview.js';
import { toast } from './ui/toast.js';
import { analyseFlat, bulk, call, engineReady } from './engine.js';
import { initAnalysis } from './analysis/analysis.js';
import { moveAt, moveCount } from './analysis/moves.js';
import { codeHelpMenuItems, initCodes, openCodeLibrary } from './codes/codes.js';
import * as blueprint from './blueprint/blueprint.js';
import * as designer from './designer/designer.js';
import { initAbout, openAbout } from './desktop/about.js';
import { buildReport, errorLog, initDesktop, recordError } from './desktop/desktop.js';
import { feedback, initFeedback, openFeedback } from './desktop/feedback.js';
import { graphics, initGraphics } from './desktop/gpu.js';
import { initLook } from './desktop/look.js';
import { initPlacement, placementReport } from './desktop/placement.js';
import { initPrefs } from './desktop/prefs.js';
import { initUpdates, updates } from './desktop/update.js';
import * as editor from './editor/editor.js';
import { initFormat } from './format/format.js';
import { initMeasure } from './measure/measure.js';
import { bindWorkholdingSwitch, initMachine, liveSettings } from './machine/machine.js';
import { initProblems, renderProblems, runFixButton, showProblem } from './problems/problems.js';
import { runAnalysis, state } from './state.js';
import { initOutline, renderOutline } from './text/outline.js';
import { initPlayback, jumpToLine, jumpToMove } from './playback/playback.js';
import { initUnit } from './text/unit.js';
import * as backplot from './view/view.js';
import { initTemplates, openTemplates } from './templates/templates.js';
import { initTools, openToolManager, setUpToolsFromText } from './tools/tools.js';
import { initWorkspace, startWorkspace } from './workspace/workspace.js';
import { keepStorage, saveWorkspaceNow } from './workspace/store.js';
import { checkFiles, openFile, saveProgram } from './workspace/files.js';
import { autoBackup, engineText, initBackup, openBackupDialog, restoreFile } from './workspace/backup.js';
import { cloud, initCloud, pushCloud } from './workspace/cloud.js';
import { tabs } from './workspace/tabs.js';

// First: errors from the other areas' start are recorded, and the app's reload keys swallowed.
initDesktop();
initDialogs();
initAsk();
initMenus();
initSmallView();
initFormat();
initAnalysis();
initOutline();
initUnit();
initPlayback();
initCodes();
initPlacement();
initUpdates();
initMachine();
initProblems();
editor.initEditor();
backplot.initView();
// A click on a move lands the playback at the end of that very move, not of its line.
backplot.setJumpToLine(jumpToLine);
designer.initDesigner();
blueprint.initBlueprint();
initMeasure();
initWorkspace();
initTemplates();
initBackup();
initCloud();
initLook({ redraw: () => backplot.schemeChanged() });
initGraphics();
initFeedback();
initAbout();
initPrefs();

engineReady.then(
  (info) => {
    document.documentElement.dataset.engine = info.version;
    initTools();
    try {
      startWorkspace();
    } catch (err) {
      // The page must still open with whatever the editor holds.
      console.error('workspace start failed', err);
      state.text = document.getElementById('ta').value;
      liveSettings();
      runAnalysis();
    }
    editor.resetHistory();
    document.getElementById('title').title = `Tornavix ${info.version} · engine ready in ${Math.round(info.ms)} ms`;
  },
  (err) => toast(`The engine did not load: ${err?.message ?? err}`),
);

// A handle for the browser tests and for the console; the page itself never uses it.
// One name per line, so that areas add theirs without touching the others'.
globalThis.tornavix = {
  analyseFlat,
  ask,
  askText,
  autoBackup,
  backplot,
  bindWorkholdingSwitch,
  blueprint,
  buildReport,
  bulk,
  call,
  checkFiles,
  closeDlg,
  closeMenu,
  cloud,
  codeHelpMenuItems,
  designer,
  editor,
  engineText,
  errorLog,
  jumpToLine,
  jumpToMove,
  engineReady,
  esc,
  feedback,
  graphics,
  keepStorage,
  moveAt: (i) => moveAt(state.moves, i),
  moveCount: () => moveCount(state.moves),
  openAbout,
  openBackupDialog,
  openCodeLibrary,
  openDlg,
  openFeedback,
  openFile,
  openTemplates,
  openToolManager,
  placementReport,
  pushCloud,
  recordError,
  renderOutline,
  renderProblems,
  restoreFile,
  runFixButton,
  runAnalysis,
  saveProgram,
  saveWorkspaceNow,
  setUpToolsFromText,
  showProblem,
  state,
  tabs,
  toast,
  updates,
};
