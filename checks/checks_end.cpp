// The end-of-run checks: crash summaries, two-axis approaches, the rapids summary, the stock
// length, and the outside corners left sharp on the final stock.
#include <algorithm>
#include <cmath>
#include <limits>

#include "checks/check_problems.h"
#include "checks/checks.h"
#include "checks/checks_internal.h"

namespace tvx {

using namespace checks;

void MachineChecks::afterRun(RunView& it) {
  // Crash summaries, in the order the kinds reached their fourth move.
  static constexpr CrashPart kParts[kLimitedCount] = {CrashPart::SteadyRest, CrashPart::ChuckJaws,
                                                      CrashPart::ChuckBody, CrashPart::Headstock,
                                                      CrashPart::TravelLimit};
  std::vector<int> kinds;
  for (int k = 0; k < kLimitedCount; ++k)
    if (limited_[static_cast<size_t>(k)].count > 3) kinds.push_back(k);
  std::sort(kinds.begin(), kinds.end(), [this](int a, int b) {
    return limited_[static_cast<size_t>(a)].order < limited_[static_cast<size_t>(b)].order;
  });
  for (int k : kinds) {
    const LimitedCount& c = limited_[static_cast<size_t>(k)];
    Problem p = problems::moreCrashes(kParts[k], c.count - 3);
    p.ln = c.fourthLine;
    it.add(std::move(p));
  }
  if (noToolCount_ > 1) {
    Problem p = problems::moreNoTool(noToolCount_ - 1);
    p.ln = noToolSecond_;
    it.add(std::move(p));
  }
  if (!it.lathe()) return;
  const std::vector<Move>& moves = it.moves();

  // Approach: after a tool change or a G28, rapids until the first feed should not move X and Z together.
  int tn = 0;
  bool approach = false, afterG28 = false;
  for (const Move& m : moves) {
    const std::uint16_t f = lineFlags(it, m.ln);
    if (m.tn != tn) approach = true;
    tn = m.tn;
    if (afterG28 && !(f & kG28)) approach = true;
    afterG28 = (f & kG28) != 0;
    if (!approach) continue;
    if (m.feeds()) {
      approach = false;
      continue;
    }
    if ((f & kG28) || !(f & kXWord) || !(f & kZWord) || (f & kG70to76)) continue;
    const Point& a = m.pts.front();
    const Point& b = m.pts.back();
    if (std::fabs(b.x - a.x) > 0.0001 * u_ && std::fabs(b.z - a.z) > 0.0001 * u_ && b.z >= -0.0001 * u_) {
      Problem p = problems::approachXZ(b.x / it.xf(), b.z);
      p.ln = m.ln;
      p.pt = b;
      if (m.tn != 0) {
        p.tc = m.tool;
        p.tn = m.tn;
      }
      it.add(std::move(p));
    }
  }

  // Rapids summary: crashes through stock may mean the real part is not a plain bar.
  if (set_.crash && set_.stock) {
    const bool crashed = std::any_of(moves.begin(), moves.end(), [](const Move& m) { return m.crash; });
    const auto& items = it.problems();
    const bool rapid = std::any_of(items.begin(), items.end(), [](const Problem& p) {
      return p.kind == ProblemKind::RapidThroughStock || p.kind == ProblemKind::RapidIntoStock;
    });
    if (crashed && rapid) it.reportAt(0, problems::rapidsHitStock());
  }

  // Stock length: a feed behind the jaw face means the stock set up is shorter than the part.
  if (set_.crash && (set_.chuck || set_.stock) && !moves.empty()) {
    double deepest = std::numeric_limits<double>::infinity(), deepestZ = 0, deepestFace = 0;
    bool behind = false;
    for (const Move& m : moves) {
      if (!m.feeds()) continue;
      const double jf = workshift(set_, m.side) - set_.b + set_.jg;
      for (const Point& p : m.pts) {
        if (p.z - jf < deepest) {
          deepest = p.z - jf;
          deepestZ = p.z;
          deepestFace = jf;
        }
        behind = behind || p.z < jf - 0.001 * u_;
      }
    }
    if (set_.chuck && behind) it.reportAt(0, problems::cutsPastStock(deepestZ, set_.b, deepestFace));
  }
}

namespace {

// Distance from (z, x) to the segment a–b in the Z–X plane.
double segmentDistance(double z, double x, const Point& a, const Point& b) {
  const double dz = b.z - a.z, dx = b.x - a.x;
  const double len2 = dz * dz + dx * dx;
  double t = len2 > 0 ? ((z - a.z) * dz + (x - a.x) * dx) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ez = a.z + t * dz - z, ex = a.x + t * dx - x;
  return std::sqrt(ez * ez + ex * ex);
}

struct Corner {
  double radius;
  int sample;
};

}  // namespace

void MachineChecks::sharpEdges(RunView& it) {
  if (!it.lathe() || !set_.stock || set_.edge == 0 || profile_.od.empty()) return;
  const std::vector<Move>& moves = it.moves();
  if (std::none_of(moves.begin(), moves.end(), [](const Move& m) { return m.feeds(); })) return;

  // The sizes below are inches; a millimetre program reads them × 25.4.
  const double u = u_;
  const int n = profile_.samples.count;
  const double l = profile_.samples.spacing;
  std::vector<double> R(static_cast<size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    const double od = profile_.od[static_cast<size_t>(i)], id = profile_.id[static_cast<size_t>(i)];
    R[static_cast<size_t>(i)] = od > id + 0.001 * u ? od : 0;
  }
  auto at = [&R](int i) { return R[static_cast<size_t>(i)]; };
  const double g = std::max(0.01 * u, 2.5 * l);
  const int f = std::max(3, static_cast<int>(std::ceil(0.06 * u / l)));
  const double t = std::max(0.0015 * u, 0.15 * l);
  auto flat = [&](int i, int d, double rho) {
    for (int s = 1; s <= f; ++s) {
      const int j = i + s * d;
      if (j < 0 || j > n || std::fabs(at(j) - rho) > t) return false;
    }
    return true;
  };
  const bool flipped =
      std::any_of(moves.begin(), moves.end(), [](const Move& m) { return m.side == 2 || m.fln; });
  const double q = set_.a / 2;

  std::vector<Corner> corners;
  if (at(0) > 0.02 * u && at(0) < q - 0.001 * u && flat(0, 1, at(0))) corners.push_back({at(0), 0});
  for (int i = 1; i <= n; ++i) {
    const double d = at(i) - at(i - 1);
    if (std::fabs(d) < g) continue;
    const bool rising = d > 0;
    int j = i;
    while (j + 1 <= n) {
      const double next = at(j + 1) - at(j);
      if (std::fabs(next) < g || (next > 0) != rising) break;
      ++j;
    }
    const int top = rising ? j : i - 1;
    const int bottom = rising ? i - 1 : j;
    if (at(top) - at(bottom) >= 0.02 * u && at(top) > 0.02 * u && flat(top, rising ? 1 : -1, at(top)))
      corners.push_back({at(top), top});
    i = j;
  }
  if (flipped && at(n) > 0.02 * u && at(n) < q - 0.001 * u && flat(n, -1, at(n)))
    corners.push_back({at(n), n});

  // Whether a segment lies on the finished surface: the final stock stands no lower than the
  // segment's point nearest the corner (the nose may leave it a little higher). A move that
  // cut deeper material away later (roughing pull-offs before the finishing pass), or that ran
  // in the air, shaped nothing the part is left with.
  auto onFinalSurface = [&](const Move& m, const Point& a, const Point& b, double cz, double rho,
                            double nose) {
    const double dz = b.z - a.z, dx = b.x - a.x;
    const double len2 = dz * dz + dx * dx;
    const double t = len2 > 0 ? std::clamp(((cz - a.z) * dz + (rho - a.x) * dx) / len2, 0.0, 1.0) : 0;
    const double z = a.z + t * dz, r = a.x + t * dx;
    const double k = sampleAt(set_, profile_.samples, m.side, z);
    if (k < -0.5 || k > n + 0.5) return false;
    const double od = at(nearestSample(set_, profile_.samples, m.side, z));
    return od >= r - (nose + 2.5 * l + 0.002 * u);
  };

  const double ws1 = workshift(set_, 1), ws2 = workshift(set_, 2);
  int reported = 0;
  for (const Corner& c : corners) {
    bool broken = false, faced = false;
    const Move* maker = nullptr;
    double makerZ = 0;
    for (auto mv = moves.rbegin(); mv != moves.rend() && !broken; ++mv) {
      const Move& m = *mv;
      if (!m.feeds()) continue;
      const ToolEntry& tool = toolOf(m.tn);
      if (isInsideType(tool.type)) continue;
      const double cz = m.side == 1 ? ws1 - c.sample * l : ws2 - set_.b + c.sample * l;
      const double nose = tool.type == ToolType::Groove ? 0 : tool.nr;
      for (size_t s = m.pts.size() - 1; s > 0; --s) {
        const Point& a = m.pts[s - 1];
        const Point& b = m.pts[s];
        const double dist = segmentDistance(cz, c.radius, a, b);
        if (dist > 0.15 * u) continue;
        const double dz = std::fabs(b.z - a.z), dx = std::fabs(b.x - a.x);
        if (dist <= 0.1 * u && dz > 0.0001 * u && dx > 0.0001 * u) {
          // Only a chamfer or radius the finished part still has breaks the edge.
          if (onFinalSurface(m, a, b, cz, c.radius, nose)) {
            broken = true;
            break;
          }
          continue;
        }
        if (dz >= 0.0001 * u) continue;
        const double off = std::fabs(a.z - cz);
        const double hi = std::max(a.x, b.x), lo = std::min(a.x, b.x);
        if (off <= 2 * nose + 3 * l && hi >= c.radius - 0.01 * u - 2 * nose && lo < c.radius - 0.02 * u) {
          faced = true;
          if (!maker && off <= std::max(0.03 * u, 2 * nose) + 2 * l) {
            maker = &m;
            makerZ = cz;
          }
        }
      }
    }
    if (broken || !maker || !faced) continue;
    const ToolEntry tool = lookupTool(tools_, maker->tn, unit_);
    if (tool.type == ToolType::Groove || tool.type == ToolType::Thread) continue;
    // Print the Z the program wrote: the nearest feed point on that side within 2.5 samples.
    double z = makerZ, best = 2.5 * l;
    for (const Move& m : moves) {
      if (!m.feeds() || m.side != maker->side) continue;
      for (const Point& p : m.pts)
        if (std::fabs(p.z - makerZ) <= best) {
          best = std::fabs(p.z - makerZ);
          z = p.z;
        }
    }
    ++reported;
    if (reported > 6) continue;
    Problem p = problems::edgeNotBroken(c.radius / it.xf(), z,
                                        flipped ? (maker->side == 1 ? " (End A)" : " (End B)") : "");
    p.ln = maker->ln;
    p.pt = Point{c.radius, 0, z};
    if (maker->tn != 0) {
      p.tc = maker->tool;
      p.tn = maker->tn;
    }
    it.add(std::move(p));
  }
  if (reported > 6) it.reportAt(0, problems::moreSharpEdges(reported - 6));
}

}  // namespace tvx
