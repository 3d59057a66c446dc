#include "sim/material.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tvx {

namespace {

// A sub-step of a segment near enough the stock to cut: its distance from End A's raw face,
// its radius and its sample.
struct SubStep {
  double q;
  double r;
  int k;
};

// std::round (halves away from zero, the sign of zero kept) without the library call, which
// costs more than the rest of a sub-step. The fraction x − trunc(x) is exact below 2^52.
double roundHalfAway(double x) {
  if (!(std::abs(x) < 4503599627370496.0)) return std::round(x);
  const double t = static_cast<double>(static_cast<long long>(x));
  const double f = x - t;
  if (f >= 0.5) return t + 1;
  if (f <= -0.5) return t - 1;
  return std::copysign(t, x);
}

}  // namespace

void cutMaterial(StockProfile& profile, const std::vector<Point>& polyline, const ToolEntry& tool, int side,
                 const Settings& settings, Unit unit, MaterialState* live) {
  if (!isLathe(settings) || profile.od.empty() || polyline.size() < 2) return;
  const int count = profile.samples.count;
  const double dz = profile.samples.spacing;
  if (!(dz > 0) || static_cast<int>(profile.od.size()) != count + 1) return;
  const double length = count * dz;  // b, as the samples were laid out
  const double w0 = workshift(settings, side);
  const bool side2 = side == 2;
  // Towards the turret is towards End A's raw face on side 1 (falling k), away from it on side 2.
  const int dir = side2 ? 1 : -1;
  auto qOf = [&](double z) { return side2 ? z - w0 + length : w0 - z; };

  const double m = std::min(std::max(0.0, tool.nr), length / 8);
  const int fn = static_cast<int>(std::min(160.0, std::floor(m / dz)));
  const bool groove = tool.type == ToolType::Groove;
  const bool inside = isInsideType(tool.type);
  const bool drill = isDrillType(tool.type);
  const int drillSamples =
      drill ? static_cast<int>(std::min(4000.0, std::ceil(pointLength(tool) / dz) + 1)) : 0;
  const int reach =
      static_cast<int>(std::min<double>(count, std::round((unit == Unit::Millimetre ? 3.2 : 0.125) / dz)));
  // A sample stands for the half spacing either side of it: a sharp tool (m = 0) still takes
  // the sample it passes over.
  const double slack = dz / 2;
  const double farP = 2 * m + slack;

  float* od = profile.od.data();
  float* id = profile.id.data();
  float* eu = profile.eu.data();

  // The drill's cut radius at each depth sample is the same for every sub-step.
  std::vector<double> drillRadius(drill ? drillSamples + 1 : 0);
  for (int j = 0; j < static_cast<int>(drillRadius.size()); ++j) drillRadius[j] = cutRadiusAt(tool, j * dz);

  // Distance of sample s from the tool point at q along +Z.
  auto pOf = [&](int s, double q) { return dir * (s * dz - q); };
  // How far above the tip line the nose circle stands at distance p.
  auto liftAt = [&](double p) {
    if (groove) return 0.0;
    const double u = std::clamp(p - m, -m, m);
    return m - std::sqrt(std::max(0.0, m * m - u * u));
  };
  // A tool point that reaches or passes the centre line (r clamped to 0) clears its whole nose
  // window: the part turns, so the nose sweeps the axis and leaves no nub there.
  auto cutAt = [&](int s, double r, double lift) {
    if (inside)
      id[s] = std::max(id[s], static_cast<float>(r - lift));
    else
      od[s] = std::min(od[s], static_cast<float>(r > 0 ? r + lift : 0.0));
  };
  // The nose at one tool point: the samples from one before the tool point to 2·fn + 1 behind
  // it, as one run of indices. The programmed point is the imaginary tip; the nose circle
  // touches the tip line at Z + m.
  // The lift is never negative, so a sample already at or past r (in float) keeps its value:
  // no need to work out the lift there.
  auto cutDone = [&](int s, float r) { return inside ? id[s] >= r : od[s] <= r; };
  auto noseAt = [&](const SubStep& c) {
    const int sA = std::max(0, side2 ? c.k - 1 : c.k - 2 * fn - 1);
    const int sB = std::min(count, side2 ? c.k + 2 * fn + 1 : c.k + 1);
    const float rf = static_cast<float>(c.r);
    for (int s = sA; s <= sB; ++s) {
      if (cutDone(s, rf)) continue;
      const double p = pOf(s, c.q);
      if (p < -slack || p > farP) continue;
      cutAt(s, c.r, liftAt(p));
    }
  };

  // The nose along a whole segment. Every cut keeps the lowest od (highest id), and rounding
  // to float keeps order, so a sample only needs the sub-step that cuts it deepest:
  // - sub-steps at one q cut the same samples, the one of lowest (inside: highest) r deepest;
  // - at one r (a pass along Z), the sub-steps that reach a sample are a run (q is monotone
  //   along the segment) and the lift grows with the distance from the nose centre, so the
  //   deepest is one of the two either side of the centre: found with pointers that only move
  //   forward as the sample moves on.
  auto noseAlong = [&](std::vector<SubStep>& cuts) {
    const size_t n = cuts.size();
    if (n == 0) return;
    bool sameQ = true, sameR = true;
    for (const SubStep& c : cuts) {
      sameQ = sameQ && c.q == cuts[0].q;
      sameR = sameR && c.r == cuts[0].r;
    }
    if (sameQ) {
      SubStep deepest = cuts[0];
      for (const SubStep& c : cuts) deepest.r = inside ? std::max(deepest.r, c.r) : std::min(deepest.r, c.r);
      noseAt(deepest);
      return;
    }
    if (cuts.front().q > cuts.back().q) std::reverse(cuts.begin(), cuts.end());
    bool rising = sameR;
    for (size_t i = 1; i < n && rising; ++i)
      rising = cuts[i - 1].q <= cuts[i].q && cuts[i - 1].k <= cuts[i].k;
    if (!rising) {
      for (const SubStep& c : cuts) noseAt(c);
      return;
    }
    const double r = cuts[0].r;
    const float rf = static_cast<float>(r);
    const int sFrom = std::max(0, side2 ? cuts.front().k - 1 : cuts.front().k - 2 * fn - 1);
    const int sTo = std::min(count, side2 ? cuts.back().k + 2 * fn + 1 : cuts.back().k + 1);
    // First sub-steps whose k reaches the sample's window, whose k passes it, whose P enters
    // 0 … 2m, whose P leaves it, and whose P is past the nose centre (P falls as q rises on
    // side 2, rises on side 1).
    size_t kIn = 0, kOut = 0, pIn = 0, pOut = 0, centre = 0;
    for (int s = sFrom; s <= sTo; ++s) {
      const int kLo = side2 ? s - 2 * fn - 1 : s - 1;
      const int kHi = side2 ? s + 1 : s + 2 * fn + 1;
      while (kIn < n && cuts[kIn].k < kLo) ++kIn;
      while (kOut < n && cuts[kOut].k <= kHi) ++kOut;
      if (side2) {
        while (pIn < n && !(pOf(s, cuts[pIn].q) <= farP)) ++pIn;
        while (pOut < n && !(pOf(s, cuts[pOut].q) < -slack)) ++pOut;
        while (centre < n && !(pOf(s, cuts[centre].q) <= m)) ++centre;
      } else {
        while (pIn < n && !(pOf(s, cuts[pIn].q) >= -slack)) ++pIn;
        while (pOut < n && !(pOf(s, cuts[pOut].q) > farP)) ++pOut;
        while (centre < n && !(pOf(s, cuts[centre].q) >= m)) ++centre;
      }
      const size_t lo = std::max(kIn, pIn);
      const size_t end = std::min(kOut, pOut);
      if (lo >= end || cutDone(s, rf)) continue;
      const size_t near = std::clamp(centre, lo, end - 1);
      const size_t before = centre > lo ? std::min(centre - 1, end - 1) : lo;
      cutAt(s, r, liftAt(pOf(s, cuts[near].q)));
      if (before != near) cutAt(s, r, liftAt(pOf(s, cuts[before].q)));
    }
  };

  // Whether no sub-step of segment a–b can change a sample: every cut leaves the lower od of
  // the sample's and r + lift ≥ r (inside: the higher id and r − lift ≤ r; a drill cuts to r
  // plus its radius at the depth), and float rounding keeps that order.
  const double drillReach = drill ? *std::max_element(drillRadius.begin(), drillRadius.end()) : 0;
  auto airMove = [&](const Point& a, const Point& b, int trail) {
    const double kA = roundHalfAway(qOf(a.z) / dz);
    const double kB = roundHalfAway(qOf(b.z) / dz);
    const int spread = drill ? drillSamples : 2 * fn + 1 + trail;
    const double lo = std::max(0.0, std::min(kA, kB) - spread);
    const double hi = std::min(static_cast<double>(count), std::max(kA, kB) + spread);
    if (lo > hi) return true;
    const int sLo = static_cast<int>(lo);
    const int sHi = static_cast<int>(hi);
    if (!inside && !drill) {
      const float rMin = static_cast<float>(std::max(0.0, std::min(a.x, b.x)));
      for (int s = sLo; s <= sHi; ++s)
        if (od[s] > rMin) return false;
      return true;
    }
    const float rMax = static_cast<float>(std::max(0.0, std::max(a.x, b.x)) + drillReach);
    for (int s = sLo; s <= sHi; ++s)
      if (id[s] < rMax) return false;
    return true;
  };

  // Kept from call to call: a long pass holds thousands of sub-steps, and the checks cut
  // every segment of every move.
  thread_local std::vector<SubStep> cuts;
  std::vector<double> firstR, lastR;  // per tool-point sample: r at its first and last sub-step
  const size_t last = polyline.size() - 1;
  for (size_t seg = 1; seg <= last; ++seg) {
    const Point& a = polyline[seg - 1];
    const Point& b = polyline[seg];
    const double dr = b.x - a.x;
    const double dzSeg = b.z - a.z;
    const double segLength = std::hypot(dr, dzSeg);
    const int steps = static_cast<int>(std::max(1.0, std::min(20000.0, std::ceil(segLength / (dz / 2)))));
    const bool pureX = std::abs(dzSeg) < 1e-7 && std::abs(dr) > 1e-7;
    // Behind a tool that moves in X, the insert's edge sweeps the stock it leaves to its radius.
    const int trail = (std::abs(dr) > 1e-6 && !drill && !groove) ? reach : 0;

    // A segment in the air leaves every sample it could reach as it is: most moves of a
    // program (rapids, passes over stock already cut) are skipped here without sub-steps.
    if (!pureX && !live && airMove(a, b, trail)) continue;

    // The trailing reach of every sub-step is applied after the sub-steps, at once: k moves at
    // most one sample per sub-step and r runs linearly, so the sub-steps whose reach covers a
    // sample are a run of consecutive sub-steps, and the smallest radius among them is at the
    // first or last sub-step of that run's end samples.
    int kFrom = 0, kTo = -1;
    if (trail > 0) {
      auto kAt = [&](double t) { return roundHalfAway(qOf(a.z + dzSeg * t) / dz); };
      const double lo = std::max(-2.0 * fn, std::min(kAt(0), kAt(1)));
      const double hi = std::min(count + 2.0 * fn, std::max(kAt(0), kAt(1)));
      if (lo <= hi) {
        kFrom = static_cast<int>(lo);
        kTo = static_cast<int>(hi);
        firstR.assign(kTo - kFrom + 1, std::numeric_limits<double>::quiet_NaN());
        lastR.assign(kTo - kFrom + 1, std::numeric_limits<double>::quiet_NaN());
      }
    }

    cuts.clear();
    for (int step = 0; step <= steps; ++step) {
      const double t = static_cast<double>(step) / steps;
      const double r = std::max(0.0, a.x + dr * t);
      const double q = qOf(a.z + dzSeg * t);
      const double kExact = roundHalfAway(q / dz);
      if (kExact < -2.0 * fn || kExact > count + 2.0 * fn) continue;
      const int k = static_cast<int>(kExact);
      const bool onStock = k >= 0 && k <= count;
      const bool lastPoint = seg == last && step == steps;

      if ((pureX || (live && lastPoint)) && onStock) {
        eu[k] = static_cast<float>(q);
        if (live) live->lj = k;
      }

      cuts.push_back({q, r, k});
      if (drill) continue;

      if (trail > 0 && k >= kFrom && k <= kTo) {
        if (std::isnan(firstR[k - kFrom])) firstR[k - kFrom] = r;
        lastR[k - kFrom] = r;
      }

      if (live) live->lt = LiveTool{q, r, m, inside, groove, side2};
    }

    if (drill) {
      // Sub-steps at one sample cut alike but for r: the highest r of each run cuts deepest.
      for (size_t i = 0; i < cuts.size(); ++i) {
        if (i + 1 < cuts.size() && cuts[i + 1].k == cuts[i].k) {
          cuts[i + 1].r = std::max(cuts[i + 1].r, cuts[i].r);
          continue;
        }
        const int k = cuts[i].k;
        const double r = cuts[i].r;
        for (int j = 0; j <= drillSamples; ++j) {
          const int s = k + dir * j;
          if (s < 0 || s > count) continue;
          id[s] = std::max(id[s], static_cast<float>(r + drillRadius[j]));
        }
        if (tool.bd > 0 && k >= 0 && k <= count) id[k] = std::max(id[k], static_cast<float>(r));
      }
      continue;
    }
    noseAlong(cuts);

    if (trail > 0 && kTo >= kFrom) {
      // Sample s lies in the reach of tool points k with s + fn + 1 ≤ k ≤ s + J (side 1) or
      // s − J ≤ k ≤ s − fn − 1 (side 2); the reach stops at the stock's ends.
      const int sA = std::max(0, side2 ? kFrom + fn + 1 : kFrom - trail);
      const int sB = std::min(count, side2 ? kTo + trail : kTo - fn - 1);
      for (int s = sA; s <= sB; ++s) {
        const int klo = std::max(kFrom, side2 ? s - trail : s + fn + 1);
        const int khi = std::min(kTo, side2 ? s - fn - 1 : s + trail);
        if (klo > khi) continue;
        const double r = std::min(std::min(firstR[klo - kFrom], lastR[klo - kFrom]),
                                  std::min(firstR[khi - kFrom], lastR[khi - kFrom]));
        if (std::isnan(r)) continue;
        if (inside)
          id[s] = std::max(id[s], static_cast<float>(r));
        else
          od[s] = std::min(od[s], static_cast<float>(r));
      }
    }
  }
}

std::vector<Point> partialPolyline(const std::vector<Point>& pts, double fraction) {
  if (pts.size() < 2 || fraction >= 1) return pts;
  std::vector<Point> out{pts.front()};
  const double want = std::max(0.0, fraction) * pathLength(pts);
  double run = 0;
  for (size_t i = 1; i < pts.size(); ++i) {
    const Point& a = pts[i - 1];
    const Point& b = pts[i];
    const double d =
        std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
    if (run + d >= want) {
      const double t = d > 0 ? (want - run) / d : 0;
      out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
      return out;
    }
    out.push_back(b);
    run += d;
  }
  return out;
}

std::string materialKey(const Settings& settings, const ToolTable& tools, Unit unit) {
  std::string key = profileKey(settings, unit);
  char buf[160];
  for (const ToolEntry& t : tools) {
    // The nose radius is in the key too: a cached profile cut with the old radius is wrong.
    std::snprintf(buf, sizeof buf, "|%d:%d:%.17g:%.17g:%.17g:%.17g", t.n, static_cast<int>(t.type), t.bd,
                  t.pd, t.pl, t.nr);
    key += buf;
  }
  return key;
}

}  // namespace tvx
