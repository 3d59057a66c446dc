#pragma once
// The simulation the playback methods run on: the last interpreted program, its timed move
// list and its material cache. The page crosses the move list once per analysis; every
// playback frame then asks only for a position's material, readout or advance.
#include <vector>

#include "api/api.h"
#include "engine/records.h"
#include "machine/settings.h"
#include "machine/tools.h"
#include "sim/cycle_time.h"
#include "sim/material.h"

namespace tvx::api {

/// The program the playback methods work on.
struct Simulation {
  std::vector<Move> moves;        ///< the timed move list
  std::vector<int> lnpos;         ///< per line: moves in the list when first reached, -1 never
  Settings settings;              ///< the machine and stock it was interpreted for
  ToolTable tools;                ///< the tool table
  Unit unit = Unit::Inch;         ///< the program's unit
  int lineCount = 0;              ///< lines of the program text
  double trailingExtra = 0;       ///< extra seconds after the last move
  CycleTotals cycle;              ///< the cycle-time totals
  std::vector<double> durations;  ///< playback duration of every move
  MaterialCache cache;            ///< material at playback positions
};

/// The one simulation of this module (one page, one CLI run).
Simulation& simulation();

/// Times the moves, then keeps them with their machine facts as the simulation; the cache starts over.
void keepSimulation(std::vector<Move> moves, std::vector<int> lnpos, const Settings& settings,
                    const ToolTable& tools, Unit unit, int lineCount, double trailingExtra);

/// The Settings under `settings` read over the unit's defaults (absent: the defaults).
Settings simSettingsArg(const Json& args, Unit unit);

/// The cycle totals as the API answers them: {total, cut, rap, ex, skip}.
Json cycleJson(const CycleTotals& totals);

}  // namespace tvx::api
