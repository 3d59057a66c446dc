/*
 * Times each move the way the control would run it, stores the running clock on the moves as t0
 * and t1, and answers the player's and outline's questions from those stored times.
 * estimateCycleTime is the only writer. elapsedAt, blockTime and playbackDuration read t0 and t1,
 * so they see zeros or fallbacks until it has run. Rates are per minute and times are in seconds.
 * Machine constants are always read through rapidRate and topSpindleSpeed, so an unset value falls
 * back the same way everywhere.
 */
#include "sim/cycle_time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/portable_math.h"

namespace tvx {
namespace {

double distance(const Point& a, const Point& b) {
  return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
}

// Walks a polyline by length, forwards only, so a move's pieces cost one pass over its points.
class Walker {
 public:
  explicit Walker(const std::vector<Point>& pts) : pts_(pts) {}
  // seg_ and run_ keep the segment reached so far, so `along` must not fall from one call to the
  // next. A distance past the end gives the last point.
  Point at(double along) {
    if (pts_.empty()) return {};
    while (seg_ + 1 < pts_.size()) {
      const double d = distance(pts_[seg_], pts_[seg_ + 1]);
      if (run_ + d >= along) {
        // A zero-length segment gives t = 0, its start point, instead of a division by zero.
        const double t = d > 0 ? (along - run_) / d : 0;
        const Point& a = pts_[seg_];
        const Point& b = pts_[seg_ + 1];
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
      }
      run_ += d;
      ++seg_;
    }
    return pts_.back();
  }

 private:
  const std::vector<Point>& pts_;
  size_t seg_ = 0;
  double run_ = 0;
};

// A machine constant that may be unset (0 or not a number) in old records.
double constantOr(double value, double fallback) {
  // Zero, infinity and NaN take the fallback, and any result below 1 becomes 1: 0 gives the
  // fallback, 0.5 gives 1.
  return std::max(1.0, std::isfinite(value) && value != 0 ? value : fallback);
}

std::string plain(double v) {
  NumberStyle style;
  style.leadingZero = true;
  style.whole = WholeStyle::Bare;
  return formatNumber(v, style);
}

}  // namespace

double rapidRate(const Settings& settings) { return constantOr(settings.rr, 394); }

double topSpindleSpeed(const Settings& settings) { return constantOr(settings.mx, 1300); }

CycleTotals estimateCycleTime(std::vector<Move>& moves, double trailingExtra, const Settings& settings,
                              Unit unit) {
  const double rapid = rapidRate(settings);
  const double top = topSpindleSpeed(settings);
  const bool metric = unit == Unit::Millimetre;
  const bool lathe = isLathe(settings);
  // Turns the CSS surface speed into path units: metres to millimetres, or feet to inches.
  const double k = metric ? 1000 : 12;
  const double pieceLength = std::max(settings.a / 60, 0.002 * unitScale(unit));
  CycleTotals totals;
  double clock = 0;
  for (Move& m : moves) {
    // A tool change or dwell charged to this move runs before it, so t0 falls after it.
    const double xt = std::isfinite(m.xt) ? m.xt : 0;
    clock += xt;
    totals.ex += xt;
    m.t0 = clock;
    const double length = std::isfinite(m.len) ? m.len : 0;
    double duration = 0;
    if (m.type == MoveType::Rapid) {
      duration = length / rapid * 60;
      totals.rap += duration;
    } else {
      const bool thread = m.mode == 32;
      // F is in the program's unit: in/rev or in/min after G20, mm/rev or mm/min after G21;
      // a thread's F is its lead.
      const double feed = m.feed;
      if (!(feed > 0)) {
        ++totals.skip;
      } else if (!thread && !m.fpr) {
        duration = length / feed * 60;
      } else {
        // Per-revolution and thread moves are cut into 1 to 60 pieces, because under CSS the
        // spindle speed changes with the radius along the move.
        const int n = static_cast<int>(std::max(1.0, std::min(60.0, std::ceil(length / pieceLength))));
        const double step = length / n;
        const double cap = m.smax > 0 ? m.smax : top;
        Walker walk(m.pts);
        bool timed = true;
        for (int p = 0; p < n; ++p) {
          double rpm;
          if (lathe && m.css) {
            // This is the diameter at the middle of piece p. The floor keeps a point on the centre
            // line from dividing by zero.
            const double d = std::max(2 * std::abs(walk.at((p + 0.5) * step).x), 0.000001);
            // Example: 500 SFM at a 2 in diameter gives 12·500/(π·2) ≈ 955 RPM before the caps.
            rpm = std::min({k * m.speed / (kPi * d), cap, top});
          } else {
            rpm = std::min(m.speed, top);
          }
          if (!(rpm > 0)) {
            timed = false;
            break;
          }
          // 0.1 in at 0.01 in/rev and 1000 RPM takes 0.1/(0.01·1000)·60 = 0.6 s.
          duration += step / (feed * rpm) * 60;
        }
        // One piece without a speed leaves the whole move untimed, not partly timed.
        if (!timed) {
          duration = 0;
          ++totals.skip;
        }
      }
      totals.cut += duration;
    }
    clock += duration;
    m.t1 = clock;
  }
  const double tail = std::isfinite(trailingExtra) ? trailingExtra : 0;
  clock += tail;
  totals.ex += tail;
  totals.total = clock;
  return totals;
}

std::string formatTime(double seconds) {
  // 3725 s gives "1:02:05"; 65 s gives "1:05".
  const long s = std::isfinite(seconds) && seconds > 0 ? std::lround(seconds) : 0;
  const long h = s / 3600, m = (s % 3600) / 60, r = s % 60;
  char buf[48];
  if (h > 0)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", h, m, r);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", m, r);
  return buf;
}

std::string cycleTip(const CycleTotals& totals, const Settings& settings) {
  // Appended piece by piece: g++ 12 warns falsely about "text" + std::string (its bug 105329).
  std::string tip = "Estimated cycle time ";
  tip += formatTime(totals.total);
  tip += "\nCutting ";
  tip += formatTime(totals.cut);
  tip += " · Rapids ";
  tip += formatTime(totals.rap);
  tip += " · Dwell/tool change ";
  tip += formatTime(totals.ex);
  if (totals.skip > 0) {
    tip += "\n";
    tip += std::to_string(totals.skip);
    tip += " feed move(s) had no feed or spindle speed and were not timed";
  }
  tip += "\nRapid ";
  // Shows the rates the timing used, after the fallbacks; the tool change time is shown as stored.
  tip += plain(rapidRate(settings));
  tip += "/min · max ";
  tip += plain(topSpindleSpeed(settings));
  tip += " RPM · tool change ";
  tip += plain(settings.tc);
  tip += "s (Stock & Machine settings)";
  return tip;
}

double elapsedAt(const std::vector<Move>& moves, int i, double f, double total) {
  const int count = static_cast<int>(moves.size());
  if (count == 0 || (i <= 0 && !(f > 0))) return 0;
  if (i >= count) return total;
  if (f > 0) {
    const double t0 = moves[i].t0.value_or(0);
    // t0 = 10, t1 = 14 and f = 0.25 give 11. A missing t1 counts the move as taking no time.
    return t0 + f * (moves[i].t1.value_or(t0) - t0);
  }
  // At f = 0 this is the end of move i − 1, before move i's own tool change or dwell.
  return moves[i - 1].t1.value_or(0);
}

double blockTime(const std::vector<Move>& moves, int first, int last) {
  double sum = 0;
  for (const Move& m : moves)
    if (m.ln >= first && m.ln <= last && m.t0 && m.t1) sum += *m.t1 - *m.t0 + m.xt;
  return sum;
}

double playbackDuration(const Move& move, const Settings& settings, Unit unit) {
  const double rapid = rapidRate(settings);
  const double timed = move.t0 && move.t1 ? *move.t1 - *move.t0 : 0;
  const double length = std::isfinite(move.len) ? move.len : 0;
  double rate = rapid;
  if (move.type == MoveType::Rapid && std::isfinite(settings.rsim) && settings.rsim > 0)
    rate = std::min(rapid, std::max(1.0, settings.rsim * (unit == Unit::Millimetre ? 25.4 : 1)));
  // Takes the largest of the timed span, the travel at the chosen rate and a floor. Example: a 10
  // in rapid at 394/min is timed at 1.52 s, but plays for 12 s with rsim 50.
  return std::max({timed, length / rate * 60, 0.0001});
}

}  // namespace tvx
