/*
 * Moves the player's position through a timed move list and turns a position into the values shown
 * beside the view. A position is a move index i plus the fraction f of that move already run. f =
 * 0 means the tool stands at the end of move i − 1, and i equal to the move count means the end.
 * advancePlayback steps the position by wall time against per-move durations and pauses before
 * crash moves. The slider, line jumps and re-analysis set the position directly, and
 * toolPositionAt and playbackReadout read it.
 */
#include "sim/playback.h"

#include <algorithm>
#include <cmath>

namespace tvx {
namespace {

std::string plain(double v, int decimals = 4) {
  NumberStyle style;
  style.decimals = decimals;
  style.leadingZero = true;
  style.whole = WholeStyle::Bare;
  return formatNumber(v, style);
}

double segmentLength(const Point& a, const Point& b) {
  return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
}

// Sums the whole length, then walks to the wanted share of it. Example: (0,0,0), (3,0,0), (3,4,0)
// at fraction 0.5 wants 3.5 of 7 and gives (3,0.5,0).
Point alongPolyline(const std::vector<Point>& pts, double fraction) {
  if (pts.empty()) return {};
  if (pts.size() == 1) return pts.front();
  double total = 0;
  for (size_t k = 1; k < pts.size(); ++k) total += segmentLength(pts[k - 1], pts[k]);
  const double want = std::clamp(fraction, 0.0, 1.0) * total;
  double run = 0;
  for (size_t k = 1; k < pts.size(); ++k) {
    const double d = segmentLength(pts[k - 1], pts[k]);
    if (run + d >= want) {
      const double t = d > 0 ? (want - run) / d : 0;
      const Point& a = pts[k - 1];
      const Point& b = pts[k];
      return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    run += d;
  }
  return pts.back();
}

bool crashStop(const std::vector<Move>& moves, const PlaybackPosition& pos, bool crashChecks) {
  // Stops at the start of a crash move unless that move is pos.cs, where the player last paused.
  // Pressing play again therefore runs into it instead of pausing once more.
  return crashChecks && pos.i < static_cast<int>(moves.size()) && moves[pos.i].crash && pos.i != pos.cs;
}

}  // namespace

const std::vector<double>& speedSteps() {
  static const std::vector<double> steps = {0.1, 0.25, 0.5, 0.75, 1,  1.5, 2,  3,  4,  5,  6,
                                            8,   10,   12,  15,   20, 25,  30, 35, 40, 45, 50};
  return steps;
}

int nearestSpeedStep(double factor) {
  // Picks the nearest step by ratio, not by difference: 0.6 is nearer 0.5 (ratio 1.2) than 0.75
  // (1.25). Ties keep the lower step. Zero, negative, NaN and infinite factors give the starting
  // step.
  if (!(factor > 0) || !std::isfinite(factor)) return kStartSpeedStep;
  const std::vector<double>& steps = speedSteps();
  int best = 0;
  for (int k = 1; k < static_cast<int>(steps.size()); ++k)
    if (std::abs(std::log(steps[k] / factor)) < std::abs(std::log(steps[best] / factor))) best = k;
  return best;
}

std::string speedText(double factor) {
  NumberStyle style;
  style.decimals = 2;
  style.leadingZero = false;
  style.whole = WholeStyle::Bare;
  return formatNumber(factor, style) + "\xC3\x97";
}

// Returns the move under the tool: at f = 0 it is the one just finished, and −1 before the first
// move.
int currentMove(const PlaybackPosition& pos) { return pos.f > 0 ? pos.i : pos.i - 1; }

PlaybackFrame advancePlayback(PlaybackPosition pos, double wallSeconds, double factor,
                              const std::vector<Move>& moves, const std::vector<double>& durations,
                              bool crashChecks) {
  PlaybackFrame frame;
  const int count = static_cast<int>(moves.size());
  auto duration = [&](int k) {
    // Missing or non-positive durations count as 0.0001 s, so the loops always move on and never
    // divide by zero.
    return k < static_cast<int>(durations.size()) && durations[k] > 0 ? durations[k] : 0.0001;
  };
  pos.i = std::clamp(pos.i, 0, count);
  pos.f = pos.i == count ? 0 : std::clamp(pos.f, 0.0, 1.0);
  // Takes at most 0.1 s of wall time per frame, so a stalled frame cannot jump far. Example: a 2 s
  // stall at 4× advances only 0.4 s of program time.
  double d = std::min(0.1, std::max(0.0, wallSeconds)) * (factor > 0 ? factor : 0);
  if (!pos.rev) {
    while (d > 0 && pos.i < count) {
      const double a = duration(pos.i);
      const double rest = (1 - pos.f) * a;
      // Example: at f = 0.5 of a 4 s move with d = 3, the 2 s left in the move are used up. The
      // next move, 5 s long, takes the remaining 1 s and ends at f = 0.2.
      if (d >= rest) {
        d -= rest;
        ++pos.i;
        pos.f = 0;
        // Time left over when a crash move is reached is dropped.
        if (crashStop(moves, pos, crashChecks)) break;
      } else {
        pos.f += d / a;
        d = 0;
      }
    }
    if (pos.f == 0 && crashStop(moves, pos, crashChecks)) {
      // Recording the move in cs lets the next play pass it.
      pos.cs = pos.i;
      pos.play = false;
      frame.message = "Paused \xE2\x80\x93 the next move is a crash risk (see Problems)";
    }
    if (pos.i >= count) pos.play = false;
  } else {
    while (d > 0 && (pos.i > 0 || pos.f > 0)) {
      // At a move's start in reverse, the position steps into the previous move at its end.
      if (pos.f <= 0) {
        --pos.i;
        pos.f = 1;
      }
      const double a = duration(pos.i);
      const double use = pos.f * a;
      if (d >= use) {
        d -= use;
        pos.f = 0;
      } else {
        pos.f -= d / a;
        d = 0;
      }
    }
    if (pos.i == 0 && pos.f <= 0) pos.play = false;
  }
  frame.pos = pos;
  return frame;
}

Point toolPositionAt(const std::vector<Move>& moves, int i, double f, const Point& home) {
  const int count = static_cast<int>(moves.size());
  if (count == 0) return home;
  // At the end of the list the tool stands at the last move's last point; a move with no points
  // falls back to home.
  if (i >= count) return moves.back().pts.empty() ? home : moves.back().pts.back();
  i = std::max(0, i);
  if (f > 0) return alongPolyline(moves[i].pts, f);
  if (i > 0) return moves[i - 1].pts.empty() ? home : moves[i - 1].pts.back();
  return moves[0].pts.empty() ? home : moves[0].pts.front();
}

int lineJumpIndex(const std::vector<Move>& moves, const std::vector<int>& lnpos, int line,
                  std::optional<int> move) {
  const int count = static_cast<int>(moves.size());
  if (move) return std::clamp(*move + 1, 0, count);
  for (int k = count - 1; k >= 0; --k)
    if (moves[k].ln == line) return k + 1;
  // A line with no moves uses its recorded position when it has one.
  if (line >= 0 && line < static_cast<int>(lnpos.size()) && lnpos[line] >= 0)
    return std::min(lnpos[line], count);
  int best = count, bestLine = 0;
  for (int k = 0; k < count; ++k)
    if (moves[k].ln > line && (best == count || moves[k].ln < bestLine)) {
      best = k;
      bestLine = moves[k].ln;
    }
  return best;
}

PlaybackPosition positionAfterAnalysis(PlaybackPosition pos, int oldCount, const std::vector<Move>& moves) {
  const int count = static_cast<int>(moves.size());
  if (pos.i >= oldCount) {
    const bool flips = std::any_of(moves.begin(), moves.end(), [](const Move& m) { return m.side == 2; });
    // A position at or past the old end follows the new end. The exception is the first analysis
    // of a program with a side-2 move, which starts at the beginning.
    pos.i = oldCount == 0 && flips ? 0 : count;
    pos.f = 0;
  }
  pos.i = std::clamp(pos.i, 0, count);
  if (pos.i == count) pos.f = 0;
  return pos;
}

PlaybackPosition positionFromSlider(PlaybackPosition pos, double value, int count) {
  if (!std::isfinite(value) || value < 0) value = 0;
  const double whole = std::floor(value);
  if (whole >= count) {
    pos.i = count;
    pos.f = 0;
  } else {
    // 3.25 gives move 3 with a quarter of it run. NaN and negative values give the start.
    pos.i = static_cast<int>(whole);
    pos.f = value - whole;
  }
  return pos;
}

std::vector<ReadoutBox> playbackReadout(const std::vector<Move>& moves, const PlaybackPosition& pos,
                                        const ReadoutContext& context) {
  // Without settings or tools, the readout uses defaults and still fills every box.
  static const Settings fallbackSettings;
  static const ToolTable noTools;
  const Settings& s = context.settings ? *context.settings : fallbackSettings;
  const ToolTable& tools = context.tools ? *context.tools : noTools;
  const bool lathe = isLathe(s);
  const bool metric = context.unit == Unit::Millimetre;
  const std::string unitText = metric ? "mm" : "in";
  const int count = static_cast<int>(moves.size());
  const int cur = std::clamp(currentMove(pos), -1, count - 1);
  const Move* m = cur >= 0 ? &moves[cur] : nullptr;
  const std::string none = "\xE2\x80\x93";
  std::vector<ReadoutBox> boxes;

  boxes.push_back(
      {"Line", m ? std::to_string(m->ln + 1) : none, "of " + std::to_string(context.lineCount), ""});

  std::string motion = none;
  if (m) {
    if (m->type == MoveType::Rapid)
      motion = "G0 rapid";
    else if (m->mode == 32)
      motion = "G32 thread";
    else
      motion = "G" + std::to_string(m->mode) +
               (m->mode == 1   ? " cut"
                : m->mode == 2 ? " arc CW"
                : m->mode == 3 ? " arc CCW"
                               : "");
  }
  boxes.push_back({"Motion", motion, "", m && m->type == MoveType::Rapid ? "rapid" : ""});
  boxes.push_back({"Mode", m ? (m->abs ? "G90 absolute" : "G91 incremental") : none, "", ""});

  Point home{s.hx, s.hy, s.hz};
  // In diameter mode hx is a diameter and path X is a radius, so home is halved here and X is
  // doubled for display.
  if (lathe) home = {s.dia ? s.hx / 2 : s.hx, 0, s.hz};
  const Point at = toolPositionAt(moves, pos.i, pos.f, home);
  const bool diameters = lathe && s.dia;
  boxes.push_back(
      {diameters ? "X (diameter)" : "X", toFixed(diameters ? at.x * 2 : at.x, 4) + " " + unitText, "", ""});
  if (!lathe) boxes.push_back({"Y", toFixed(at.y, 4) + " " + unitText, "", ""});
  boxes.push_back({"Z", toFixed(at.z, 4) + " " + unitText, "", ""});

  std::string target = none;
  // The move at pos.i is the one running or about to run, so its target is where the tool is
  // heading.
  if (pos.i < count) {
    const Point& t = moves[pos.i].tgt;
    target = "X" + toFixed(t.x, 4) + (lathe ? "" : " Y" + toFixed(t.y, 4)) + " Z" + toFixed(t.z, 4);
  }
  boxes.push_back({"Next target", target, "", ""});

  if (m) {
    const ToolEntry tool = lookupTool(tools, m->tn);
    boxes.push_back({"Tool", m->tool, tool.name, ""});
  } else {
    boxes.push_back({"Tool", none, "", ""});
  }

  if (!m) {
    boxes.push_back({"Feed", none, "", ""});
  } else if (!(m->feed > 0)) {
    // A move without a feed shows "none", tagged like a rapid.
    boxes.push_back({"Feed", "none", "", "rapid"});
  } else if (m->mode == 32) {
    boxes.push_back({"Feed", plain(m->feed) + " " + unitText + " lead", "", ""});
  } else {
    boxes.push_back({"Feed", plain(m->feed) + " " + unitText + (m->fpr ? "/rev" : "/min"), "", ""});
  }

  if (m) {
    std::string spindle =
        m->css ? plain(m->speed) + (metric ? " m/min (CSS)" : " SFM (CSS)") : plain(m->speed) + " RPM";
    spindle += " ";
    spindle += spindleCode(m->spin);
    if (!m->gear.empty()) spindle += " " + m->gear;
    if (m->smax > 0) spindle += " \xC2\xB7 max " + plain(m->smax);
    boxes.push_back({"Spindle", spindle, "", ""});
  } else {
    boxes.push_back({"Spindle", none, "", ""});
  }

  // The part-end box appears only when some move ran on side 2. fln is shown counting from 1, like
  // the line numbers.
  const bool flips = std::any_of(moves.begin(), moves.end(), [](const Move& mv) { return mv.side == 2; });
  if (flips) {
    if (m && m->side == 2)
      boxes.push_back(
          {"Part end", "End B", m->fln ? "flipped at line " + std::to_string(*m->fln + 1) : "", "accent"});
    else if (m && m->fln)
      boxes.push_back({"Part end", "End A", "flipped back at line " + std::to_string(*m->fln + 1), ""});
    else
      boxes.push_back({"Part end", "End A", "", ""});
  }

  if (m)
    boxes.push_back({"Coolant",
                     std::string(m->cool == Coolant::Off ? "off" : coolantName(m->cool)) +
                         (m->tail == "in" ? " \xC2\xB7 tailstock in" : ""),
                     "", ""});
  else
    boxes.push_back({"Coolant", none, "", ""});

  boxes.push_back({"Time", formatTime(elapsedAt(moves, pos.i, pos.f, context.total)),
                   "of " + formatTime(context.total), ""});
  return boxes;
}

}  // namespace tvx
