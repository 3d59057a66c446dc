#pragma once
// Cycle time as the control runs the program: rapids at the rapid rate, feeds per minute or
// per revolution, constant surface speed capped by the top spindle speed, and the tool changes
// and dwells the interpreter charged before each move. Also the times the player and the
// outline read off the timed move list.
#include <string>
#include <vector>

#include "engine/numfmt.h"
#include "engine/records.h"
#include "machine/settings.h"

namespace tvx {

/// The cycle-time totals in seconds: whole program, feed moves, rapids, tool changes and dwells.
struct CycleTotals {
  double total = 0;  ///< the whole cycle
  double cut = 0;    ///< feed moves
  double rap = 0;    ///< rapid moves
  double ex = 0;     ///< tool changes and dwells
  int skip = 0;      ///< feed moves not timed (no feed or no spindle speed)
};

/// The rapid rate used for timing: Settings `rr`, 394 when unset, at least 1.
double rapidRate(const Settings& settings);

/// The top spindle speed used for timing: Settings `mx`, 1300 when unset, at least 1.
double topSpindleSpeed(const Settings& settings);

/// Times every move (writes `t0` and `t1`) and returns the totals; `trailingExtra` is the
/// extra time charged after the last move.
CycleTotals estimateCycleTime(std::vector<Move>& moves, double trailingExtra, const Settings& settings,
                              Unit unit);

/// Seconds as "h:mm:ss" from an hour up, else "m:ss"; rounded, never negative.
std::string formatTime(double seconds);

/// The time pill's tip: the total, the split, the untimed moves and the machine constants, one per line.
std::string cycleTip(const CycleTotals& totals, const Settings& settings);

/// Seconds from program start at playback position (i, f): 0 with no moves, the total at the end.
double elapsedAt(const std::vector<Move>& moves, int i, double f, double total);

/// Seconds spent on the lines first … last: the sum of (t1 − t0 + xt) over their moves.
double blockTime(const std::vector<Move>& moves, int first, int last);

/// Seconds of program time the player spends on a move: rapids slowed to the G0 playback
/// speed, nothing faster than the rapid rate, never zero. The cycle time is untouched.
double playbackDuration(const Move& move, const Settings& settings, Unit unit);

}  // namespace tvx
