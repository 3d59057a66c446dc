#pragma once
// Playback of the move list: the position (next move and the fraction of it run), one frame's
// advance at a multiple of real time with the pause before a crash move, the speed steps,
// where a jump to a program line lands, the tool's position, and the readout under the graph.
#include <optional>
#include <string>
#include <vector>

#include "engine/numfmt.h"
#include "engine/records.h"
#include "machine/settings.h"
#include "machine/tools.h"
#include "sim/cycle_time.h"

namespace tvx {

/// The playback position of a window.
struct PlaybackPosition {
  int i = 0;          ///< index of the next move to run (0 … move count)
  double f = 0;       ///< fraction of move i already run (0 … 1)
  bool play = false;  ///< running
  bool rev = false;   ///< running backwards
  int cs = -1;        ///< crash move at which playback last paused; -1 none
};

/// The speed steps, in multiples of real time: 0.1 … 50.
const std::vector<double>& speedSteps();

/// The speed step at start: index 8, 4×.
constexpr int kStartSpeedStep = 8;

/// The step nearest to a stored factor, by ratio; the start step for anything not above 0.
int nearestSpeedStep(double factor);

/// The factor as the speed text shows it: "4×", "1.5×", ".5×".
std::string speedText(double factor);

/// The current move: i while f > 0, else i − 1; -1 at the start.
int currentMove(const PlaybackPosition& pos);

/// The result of one frame of playing.
struct PlaybackFrame {
  PlaybackPosition pos;  ///< the new position (play off when it paused)
  std::string message;   ///< the pause message to show, or empty
};

/// Advances one animation frame: min(0.1, wall seconds) × factor program seconds, forwards or
/// backwards, over the moves' playback durations; pauses before a crash move (forwards, with
/// crash checks on), at the end and at the start.
PlaybackFrame advancePlayback(PlaybackPosition pos, double wallSeconds, double factor,
                              const std::vector<Move>& moves, const std::vector<double>& durations,
                              bool crashChecks);

/// The tool's position at the playback position, in path space; `home` with no moves.
Point toolPositionAt(const std::vector<Move>& moves, int i, double f, const Point& home);

/// The move index a jump to line L lands on: after the given move, else after the last move
/// from L, else where the interpreter first reached L, else at the first move of a later line.
int lineJumpIndex(const std::vector<Move>& moves, const std::vector<int>& lnpos, int line,
                  std::optional<int> move = std::nullopt);

/// The position after a new analysis: one at the end stays at the new end (a program that had
/// no moves and now flips the part starts at 0); otherwise clamped to the new count.
PlaybackPosition positionAfterAnalysis(PlaybackPosition pos, int oldCount, const std::vector<Move>& moves);

/// The position a slider value gives: i = floor(value) (at most the count), f the rest.
PlaybackPosition positionFromSlider(PlaybackPosition pos, double value, int count);

/// One box of the readout under the graph.
struct ReadoutBox {
  std::string label;  ///< "Line", "Motion", …
  std::string value;  ///< the main text
  std::string sub;    ///< smaller text after it ("of 240", "flipped at line 12"), or empty
  std::string tone;   ///< "" normal, "rapid" in the rapid colour, "accent" in the accent colour
};

/// Everything the readout needs besides the moves.
struct ReadoutContext {
  const Settings* settings = nullptr;
  const ToolTable* tools = nullptr;
  Unit unit = Unit::Inch;
  int lineCount = 0;  ///< lines of the program text
  double total = 0;   ///< the cycle time
};

/// The readout boxes at a playback position, in their order (Y only on a mill, the part end
/// only when the program flips).
std::vector<ReadoutBox> playbackReadout(const std::vector<Move>& moves, const PlaybackPosition& pos,
                                        const ReadoutContext& context);

}  // namespace tvx
