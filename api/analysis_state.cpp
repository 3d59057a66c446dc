/*
 * Stores a finished run in the state and rebuilds what depends on it: the cycle totals, each
 * move's playback duration, the material cache and the view scene. setScene also drops the drawn
 * material and the outline key, so the next frame cuts and outlines afresh.
 */
#include "api/analysis_state.h"

#include <algorithm>

#include "sim/playback.h"

namespace tvx::api {

void AnalysisState::keep(std::vector<Move> runMoves, std::vector<int> runLnpos, const Settings& runSettings,
                         const ToolTable& runTools, Unit runUnit, std::string runText, double extra) {
  // Timed before runMoves is moved into moves, because the move would leave it empty.
  cycle = estimateCycleTime(runMoves, extra, runSettings, runUnit);
  moves = std::move(runMoves);
  lnpos = std::move(runLnpos);
  settings = runSettings;
  tools = runTools;
  unit = runUnit;
  // Counted before text takes the string: "G0\nG1" gives 2, and a trailing newline also adds a
  // line.
  lineCount = static_cast<int>(std::count(runText.begin(), runText.end(), '\n')) + 1;
  text = std::move(runText);
  trailingExtra = extra;
  durations.clear();
  durations.reserve(moves.size());
  for (const Move& m : moves) durations.push_back(playbackDuration(m, settings, unit));
  cache.discard();
  setScene(settings, tools, unit, text, problems);
}

void AnalysisState::setScene(const Settings& sceneSettings, const ToolTable& sceneTools, Unit sceneUnit,
                             std::string sceneText, const std::vector<Problem>& active) {
  scene.settings = sceneSettings;
  scene.tools = sceneTools;
  scene.unit = sceneUnit;
  scene.text = std::move(sceneText);
  scene.crashPoints.clear();
  for (const Problem& p : active)
    if (!p.w && p.pt) scene.crashPoints.push_back(*p.pt);
  scene.flips = std::any_of(moves.begin(), moves.end(), [](const Move& m) { return m.side == 2; });
  drawn.reset();
  drawnAt = {-1, 0};
  outlineKey.clear();
}

}  // namespace tvx::api
