#pragma once
// The analysis cycle: what runs after every edit, setting change, tool change or tab switch.
// One call reads the program unit and the outline, interprets the program with the machine
// checks, completes the tool table from the program (and interprets again when it changed),
// runs the drill checks, keys the problems and sorts them into active and ignored ones,
// times the moves and sizes a fresh stock. Drawing is left to the page.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/codes.h"
#include "engine/interpret.h"
#include "engine/outline.h"
#include "engine/records.h"
#include "machine/settings.h"
#include "machine/tools.h"
#include "sim/cycle_time.h"
#include "sim/playback.h"

namespace tvx {

/// Everything one run of the cycle reads.
struct AnalysisInput {
  std::string text;               ///< the program text
  Settings settings;              ///< the tab's Settings; brought to the program's unit when it names another
  ToolTable tools;                ///< the tab's tool table
  ToolTable defaults;             ///< the default tool list (saved, else the built-in shop list)
  Unit marked = Unit::Inch;       ///< the tab's marked unit, used when the program has no G20/G21
  std::set<std::string> closed;   ///< keys of the outline blocks the user closed
  std::set<std::string> ignored;  ///< keys of the problems the user ignored
  std::optional<int> typing;      ///< the line being typed (its problems are held back), if any
  UserCodes mcodes;               ///< the user's own M codes (they are not flagged)
  PlaybackPosition playback;      ///< the playback position before the run
  int movesBefore = 0;            ///< length of the move list before the run
};

/// One outline block with the estimated time of its lines, once the moves are timed.
struct OutlineRow {
  OutlineBlock block;          ///< the block
  std::string mean;            ///< for T blocks: what the T word means with the completed tool table
  std::optional<double> time;  ///< seconds; none for N blocks or when nothing is timed
};

/// Everything one run of the cycle gives.
struct AnalysisResult {
  Unit unit = Unit::Inch;               ///< the program unit: G20/G21, else the marked unit
  bool unitSet = false;                 ///< a G20 or G21 in the program decided the unit
  std::vector<OutlineRow> outline;      ///< the outline with block times
  std::vector<LineRange> closedRanges;  ///< first and last line of every closed block
  std::vector<Move> out;                ///< the move list, timed
  std::vector<Problem> er;              ///< active problems, each with its `key`
  std::vector<Problem> ignored;         ///< problems whose key the user ignored
  std::vector<int> critical;            ///< lines of active problems without `w`, ascending, once each
  int crashes = 0;                      ///< active problems of a crash kind
  CycleTotals cycle;                    ///< the cycle time summary
  PlaybackPosition playback;            ///< the playback position after the run
  int toolCount = 0;                    ///< distinct tool keys other than 0 in the moves
  ToolTable tools;                      ///< the tool table, completed from the program
  std::vector<int> toolsChanged;        ///< keys the completion added or turned into boring bars
  std::string toolsMessage;             ///< the toast about added tools, or ""
  Settings settings;                    ///< the Settings in the program's unit, after the fresh-stock rule
  std::string settingsMessage;          ///< "Settings converted to millimetres" when they were, else ""
  std::string freshMessage;             ///< the fresh-stock toast when the stock was sized, else ""
  bool fit = false;                     ///< the fresh stock was sized: the view is fitted to the program
  std::vector<int> lnpos;               ///< per line: moves in the list when first reached, -1 never
  std::vector<int> used;                ///< tools called by T words, in first-called order
  std::vector<int> idt;                 ///< tools that ran an inside (boring) profile
  double xt = 0;                        ///< extra seconds pending after the last move
  int runs = 0;  ///< interpretations made (1, 2 when tools were added; more after fresh stock)
};

/// "⚠ {n} crash risk" ("risks" above one), or "" for none: the crash pill.
std::string crashPillText(int crashes);

/// Runs the whole analysis cycle once (twice when a fresh stock was sized).
AnalysisResult analyse(const AnalysisInput& in);

}  // namespace tvx
