#pragma once
// The last analysis of one program, held between calls by whoever runs them: the page keeps
// one in its engine session, the command line makes its own, each test its own. The playback,
// material, view and stock-fit methods read it, so a frame sends only a position and a view
// and the move list never crosses back into the engine.
#include <optional>
#include <string>
#include <vector>

#include "engine/records.h"
#include "machine/settings.h"
#include "machine/tools.h"
#include "sim/cycle_time.h"
#include "sim/material.h"
#include "view/measure.h"
#include "view/view.h"

namespace tvx::api {

/// One program's last analysis: its timed moves with the machine facts they were made for,
/// the one material cache, its problems and the records the view draws them with.
struct AnalysisState {
  std::vector<Move> moves;        ///< the timed move list
  std::vector<int> lnpos;         ///< per line: moves in the list when first reached, -1 never
  Settings settings;              ///< the machine and stock it was interpreted for
  ToolTable tools;                ///< the tool table
  Unit unit = Unit::Inch;         ///< the program's unit
  std::string text;               ///< the program text
  int lineCount = 0;              ///< lines of the program text
  double trailingExtra = 0;       ///< extra seconds after the last move
  CycleTotals cycle;              ///< the cycle-time totals
  std::vector<double> durations;  ///< playback duration of every move
  MaterialCache cache;            ///< material at playback positions: playback and the view share it
  std::vector<Problem> problems;  ///< the active problems
  ViewScene scene;                ///< what the view draws the moves with: settings, tools, crash points

  /// The material of the last position drawn, so a pan or zoom redraws without cutting again.
  std::optional<MaterialState> drawn;
  /// The position of `drawn`.
  PlaybackPos drawnAt{-1, 0};
  /// The part outline the measure tool snaps to, and what it was made for.
  PartOutline outline;
  std::string outlineKey;

  /// Keeps a run: times its moves, starts the material and the view afresh.
  void keep(std::vector<Move> runMoves, std::vector<int> runLnpos, const Settings& runSettings,
            const ToolTable& runTools, Unit runUnit, std::string runText, double extra);

  /// Sets the view's records: the scene's settings, tools, unit, text and crash points.
  void setScene(const Settings& sceneSettings, const ToolTable& sceneTools, Unit sceneUnit,
                std::string sceneText, const std::vector<Problem>& active);
};

}  // namespace tvx::api
