/*
 * Sizes raw stock from a program's move geometry, once pathMoves has reduced each interpreter move
 * to its side, feed flag, boring-bar flag and points. suggestSize, fitStockOnOpen and
 * sizeFreshStock each stop unless some feed move has points. They then share fitOd for the OD,
 * fitApproaches for workshifts and bore, and lowestZ for the depth, rounding with the unit's
 * Steps. None edits Settings in place: the dialog gets a SizeSuggestion, and the other two return
 * a StockFit holding a changed copy.
 */
#include "machine/stock_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "machine/stock.h"

namespace tvx {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Multiples are taken with this allowance so that 2.125 stays 2.125 after a division.
constexpr double kSnap = 1e-9;

const char* const kNoCuts = "This program has no cutting moves yet";

double round4(double v) { return std::round(v * 10000) / 10000; }
double round3(double v) { return std::round(v * 1000) / 1000; }
// The snap keeps a quotient computed a hair off a whole number on that number. For example, 0.3 ÷
// 0.1 is just under 3, so without the snap roundDown(0.3, 0.1) would give 0.2. Otherwise
// roundUp(2.13, 0.0625) takes ceil(34.08) = 35 steps, giving 2.1875.
double roundUp(double v, double step) { return std::ceil(v / step - kSnap) * step; }
double roundDown(double v, double step) { return std::floor(v / step + kSnap) * step; }

std::string num(double v) { return formatNumber(v, NumberStyle{4, true, WholeStyle::Bare}); }

// Lengths of the sizing rules, given in inches with their own millimetre values.
struct Steps {
  double step, rapidGap, approach, approachCap, boreGap, margin, millTop;
  double u;  // the tolerances below are inches: × 25.4 in a millimetre program
};
Steps stepsFor(Unit unit) {
  // Millimetre lengths are set on their own rather than converted. Only the small tolerances
  // written inline are scaled by u.
  if (unit == Unit::Millimetre) return {1.0, 0.3, 0.1, 6.0, 0.02, 5.0, 2.0, 25.4};
  return {1.0 / 16, 0.01, 0.005, 0.25, 0.001, 0.25, 0.1, 1};
}

bool hasFeed(const std::vector<PathMove>& moves) {
  for (const PathMove& m : moves)
    if (m.feed && !m.pts.empty()) return true;
  return false;
}

// A feed move that does not move outward ends no farther from the axis than it started.
bool notOutward(const PathMove& m) { return m.pts.back()[0] <= m.pts.front()[0] + 0.000001; }

// The feed moves the OD and the cut depth are read from; when every feed move moves
// outward (rare: a program that only faces outward) all of them count.
std::vector<const PathMove*> sizingFeeds(const std::vector<PathMove>& moves) {
  std::vector<const PathMove*> inward, all;
  for (const PathMove& m : moves) {
    if (!m.feed || m.pts.empty()) continue;
    all.push_back(&m);
    if (notOutward(m)) inward.push_back(&m);
  }
  // The pointers point into moves and stay valid only while that vector is alive and unchanged.
  return inward.empty() ? all : inward;
}

// The stock OD: just inside the closest rapid behind the raw face, else round the cut.
double fitOd(const Settings& s, const std::vector<PathMove>& moves, const Steps& k) {
  // o is the largest diameter a sizing feed ends at; t is the largest any of its points reaches.
  double o = -kInf, t = -kInf;
  for (const PathMove* m : sizingFeeds(moves)) {
    o = std::max(o, 2 * m->pts.back()[0]);
    for (const auto& p : m->pts) t = std::max(t, 2 * p[0]);
  }
  const double face = workshift(s, 1);
  double behind = kInf;
  for (const PathMove& m : moves) {
    if (m.feed || m.pts.empty()) continue;
    const auto& e = m.pts.back();
    // Only rapids ending behind End A's raw face and outside o count, and the nearest such
    // diameter bounds the bar.
    if (e[2] < face - 0.001 * k.u && 2 * e[0] > o + 0.0001 * k.u) behind = std::min(behind, 2 * e[0]);
  }
  // Inch example: a rapid ending at Ø2.6 with o = 2.4 gives roundDown(2.59, 1/32) = 2.5625. With
  // no such rapid, t = 2.43 rounds up to 2.4375. Subtracting 0.000001 keeps an exact multiple from
  // growing a step.
  const double od =
      behind < kInf ? std::max(o, roundDown(behind - k.rapidGap, k.step / 2)) : roundUp(t - 0.000001, k.step);
  // A program that only drills on the axis says nothing about the bar: keep the one set.
  return od > 0 ? round4(od) : s.a;
}

double lowestZ(const std::vector<const PathMove*>& feeds) {
  double z = kInf;
  for (const PathMove* m : feeds)
    for (const auto& p : m->pts) z = std::min(z, p[2]);
  return z;
}

struct Approaches {
  double fa = 0, fa2 = 0, id = 0;
};

// Workshifts from where the rapids stop in front of each face, and the bore from where the
// boring bar's rapids go in.
Approaches fitApproaches(const Settings& s, const std::vector<PathMove>& moves, double od, const Steps& k) {
  double nearA = kInf, nearB = kInf, boreD = kInf;
  const double face = workshift(s, 1);
  for (const PathMove& m : moves) {
    if (m.feed) continue;
    for (size_t i = 1; i < m.pts.size(); ++i) {
      const double d = 2 * m.pts[i][0], z = m.pts[i][2];
      // Points after the first that lie in front of Z0, inside the OD and off the axis show how
      // close this side's rapids come to the face.
      if (z > 0.0001 * k.u && d < od - 0.0001 * k.u && d > 0.02 * k.u)
        (m.side == 2 ? nearB : nearA) = std::min(m.side == 2 ? nearB : nearA, z);
      // A boring-bar rapid point off the axis, and no more than half a unit in front of End A's
      // face, gives the bore diameter; the smallest wins.
      if (m.boring && z < face + 0.5 * k.u && m.pts[i][0] > 0.05 * k.u) boreD = std::min(boreD, d);
    }
  }
  // Backs off one approach step, rounds down to that step and holds the result to 0 … approachCap.
  // In inches, near = 0.1 gives 0.095, near = 0.5 is capped at 0.25, and no rapid gives 0.
  auto shift = [&](double near) {
    if (near == kInf) return 0.0;
    return round4(std::min(k.approachCap, std::max(0.0, roundDown(near - k.approach, k.approach))));
  };
  Approaches a;
  a.fa = shift(nearA);
  a.fa2 = nearB < kInf ? shift(nearB) : a.fa;
  // A bore at or beyond the OD counts as solid stock (0).
  a.id = boreD < od ? round4(boreD - k.boreGap) : 0;
  return a;
}

}  // namespace

SizeSuggestion suggestSize(const Settings& s, const std::vector<PathMove>& moves, Unit unit, double gripBox) {
  SizeSuggestion out;
  if (!hasFeed(moves)) {
    out.message = kNoCuts;
    return out;
  }
  const Steps k = stepsFor(unit);
  out.ok = true;
  // The mill block is centred on X0 Y0, twice the largest |x| and |y| of the feed points. It is
  // tall enough for the lowest Z plus millTop, and because mz starts at 0 the height is at least
  // millTop.
  if (!isLathe(s)) {
    double mx = 0, my = 0, mz = 0;
    for (const PathMove& m : moves) {
      if (!m.feed) continue;
      for (const auto& p : m.pts)
        mx = std::max(mx, std::abs(p[0])), my = std::max(my, std::abs(p[1])), mz = std::min(mz, p[2]);
    }
    out.a = round3(2 * mx), out.b = round3(2 * my), out.c = round3(-mz + k.millTop);
    out.message =
        "Suggested " + num(out.a) + " × " + num(out.b) + " × " + num(out.c) +
        " – the block just holds the program’s cutting moves. Use your real block size if you know it.";
    return out;
  }
  out.a = fitOd(s, moves, k);
  const Approaches ap = fitApproaches(s, moves, out.a, k);
  out.fa = ap.fa, out.fa2 = ap.fa2, out.id = ap.id;
  // Inch example: a lowest Z of −2.3 plus the 0.25 margin is 2.55, rounded up to 2.5625. With
  // gripBox 1 and fa 0.095 the length is 3.6575.
  const double depth = round4(roundUp(-lowestZ(sizingFeeds(moves)) + k.margin, k.step));
  out.b = round4(depth + gripBox + out.fa);
  std::string shift;
  if (out.fa != 0 || out.fa2 != 0) {
    shift = num(out.fa) + " workshift";
    if (out.fa2 != out.fa) shift += " (End B: " + num(out.fa2) + ")";
    shift += ", ";
  }
  out.message =
      "Suggested Ø" + num(out.a) + (out.id > 0 ? " with a Ø" + num(out.id) + " bore" : ", solid") + ", " +
      shift + num(depth) +
      " deep – it sits just inside the program’s rapid moves. Use your real bar size if you know it.";
  return out;
}

namespace {

// OD and length of the fit used on open and for fresh stock.
struct OdAndLength {
  double od = 0, length = 0, lowest = 0;
};

OdAndLength fitOdAndLength(const Settings& s, const std::vector<PathMove>& moves, const Steps& k) {
  OdAndLength f;
  f.od = fitOd(s, moves, k);
  std::vector<const PathMove*> feeds;
  for (const PathMove& m : moves)
    if (m.feed && !m.pts.empty()) feeds.push_back(&m);
  // Unlike suggestSize, the lowest Z is taken over every feed move, outward ones included. The jaw
  // grip jg then replaces the dialog's grip, and no workshift is added.
  f.lowest = lowestZ(feeds);
  f.length = round4(roundUp(-f.lowest + k.margin, k.step) + s.jg);
  return f;
}

}  // namespace

StockFit fitStockOnOpen(const Settings& s, const std::vector<PathMove>& moves, Unit unit) {
  StockFit fit{false, s, ""};
  if (!isLathe(s) || !hasFeed(moves)) return fit;
  const Steps k = stepsFor(unit);
  const auto [od, length, lowest] = fitOdAndLength(s, moves, k);
  bool boresSolid = false;
  for (const PathMove& m : moves) boresSolid = boresSolid || (m.feed && m.boring && s.id == 0);
  // The stock is resized only when a cut reaches past the current jaw face or a boring feed runs
  // in stock with no bore.
  if (!(lowest < latheGeometry(s, 1).jawFace - 0.001 * k.u) && !boresSolid) return fit;

  Settings& n = fit.settings;
  n.b = length;
  n.a = od;
  double boreD = kInf;
  const double face = workshift(s, 1);
  for (const PathMove& m : moves) {
    if (m.feed || !m.boring || m.pts.empty()) continue;
    const auto& e = m.pts.back();
    // Only the end point of each boring rapid counts here, whereas fitApproaches reads every
    // point.
    if (e[2] < face + 0.5 * k.u && e[0] > 0.05 * k.u) boreD = std::min(boreD, 2 * e[0]);
  }
  // The old id stays when no boring rapid qualifies or when the fitted bore would not fit inside
  // the new OD.
  if (boreD < kInf && round4(boreD - k.boreGap) < n.a) n.id = round4(boreD - k.boreGap);
  n.z0 = widenedMinZ(n, 2);
  fit.changed = true;
  fit.message = "Stock set to Ø" + num(n.a) + (n.id > 0 ? " with a Ø" + num(n.id) + " bore" : "") + " × " +
                num(n.b) + " long to fit this program – check it in ⚙ Stock & Machine";
  return fit;
}

StockFit sizeFreshStock(const Settings& s, const std::vector<PathMove>& moves, Unit unit) {
  StockFit fit{false, s, ""};
  if (!s.freshStock || !isLathe(s) || !hasFeed(moves)) return fit;
  const Steps k = stepsFor(unit);
  const auto [od, length, lowest] = fitOdAndLength(s, moves, k);
  const Approaches ap = fitApproaches(s, moves, od, k);
  Settings& n = fit.settings;
  // Clearing freshStock in the returned copy means a call on that copy returns it unchanged.
  n.freshStock = false;
  // Journals and the recess are dropped and id comes from the boring rapids, so the sized stock is
  // a plain bar or tube.
  n.stp.clear();
  n.rcd = 0;
  n.a = od, n.b = length, n.fa = ap.fa, n.fa2 = ap.fa2, n.id = ap.id;
  n.z0 = widenedMinZ(n, 2);
  fit.changed = true;
  fit.message = "Part stock sized from this program: Ø" + num(n.a) + (n.id > 0 ? " × ID " + num(n.id) : "") +
                " × " + num(n.b) + " – it is off; turn it on in View options or ⚙ Stock & Machine";
  return fit;
}

std::vector<PathMove> pathMoves(const std::vector<Move>& moves, const ToolTable& tools) {
  std::vector<int> boring;
  for (const ToolEntry& t : tools)
    if (t.type == ToolType::Boring) boring.push_back(t.n);
  std::vector<PathMove> out;
  out.reserve(moves.size());
  for (const Move& m : moves) {
    if (m.pts.empty()) continue;
    PathMove p;
    p.side = m.side == 2 ? 2 : 1;
    p.feed = m.feeds();
    // A move counts as boring when its tool number matches any boring-type entry in the table.
    p.boring = std::find(boring.begin(), boring.end(), m.tn) != boring.end();
    p.pts.reserve(m.pts.size());
    for (const Point& q : m.pts) p.pts.push_back({q.x, q.y, q.z});
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace tvx
