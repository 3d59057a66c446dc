#pragma once
// The plain material-removal step, sub-step by sub-step across the whole nose: the yardstick
// the fast cutMaterial must match bit for bit (tests) and beat (benchmarks).
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "sim/material.h"

namespace tvx {

inline void cutMaterialReference(StockProfile& profile, const std::vector<Point>& polyline,
                                 const ToolEntry& tool, int side, const Settings& settings, Unit unit,
                                 MaterialState* live = nullptr) {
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

  float* od = profile.od.data();
  float* id = profile.id.data();
  float* eu = profile.eu.data();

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

    // The trailing reach of every sub-step is applied after the sub-steps, at once: k moves at
    // most one sample per sub-step and r runs linearly, so the sub-steps whose reach covers a
    // sample are a run of consecutive sub-steps, and the smallest radius among them is at the
    // first or last sub-step of that run's end samples.
    int kFrom = 0, kTo = -1;
    if (trail > 0) {
      auto kAt = [&](double t) { return std::round(qOf(a.z + dzSeg * t) / dz); };
      const double lo = std::max(-2.0 * fn, std::min(kAt(0), kAt(1)));
      const double hi = std::min(count + 2.0 * fn, std::max(kAt(0), kAt(1)));
      if (lo <= hi) {
        kFrom = static_cast<int>(lo);
        kTo = static_cast<int>(hi);
        firstR.assign(kTo - kFrom + 1, std::numeric_limits<double>::quiet_NaN());
        lastR.assign(kTo - kFrom + 1, std::numeric_limits<double>::quiet_NaN());
      }
    }

    for (int step = 0; step <= steps; ++step) {
      const double t = static_cast<double>(step) / steps;
      const double r = std::max(0.0, a.x + dr * t);
      const double q = qOf(a.z + dzSeg * t);
      const double kExact = std::round(q / dz);
      if (kExact < -2.0 * fn || kExact > count + 2.0 * fn) continue;
      const int k = static_cast<int>(kExact);
      const bool onStock = k >= 0 && k <= count;
      const bool lastPoint = seg == last && step == steps;

      if ((pureX || (live && lastPoint)) && onStock) {
        eu[k] = static_cast<float>(q);
        if (live) live->lj = k;
      }

      if (drill) {
        for (int j = 0; j <= drillSamples; ++j) {
          const int s = k + dir * j;
          if (s < 0 || s > count) continue;
          id[s] = std::max(id[s], static_cast<float>(r + cutRadiusAt(tool, j * dz)));
        }
        if (tool.bd > 0 && onStock) id[k] = std::max(id[k], static_cast<float>(r));
        continue;
      }

      // The programmed point is the imaginary tip; the nose circle touches the tip line at Z + m.
      // Samples from one before the tool point to 2·fn + 1 behind it, as one run of indices.
      const int sA = std::max(0, side2 ? k - 1 : k - 2 * fn - 1);
      const int sB = std::min(count, side2 ? k + 2 * fn + 1 : k + 1);
      for (int s = sA; s <= sB; ++s) {
        const double p = dir * (s * dz - q);
        if (p < -slack || p > 2 * m + slack) continue;
        double lift = 0;
        if (!groove) {
          const double u = std::clamp(p - m, -m, m);
          lift = m - std::sqrt(std::max(0.0, m * m - u * u));
        }
        if (inside)
          id[s] = std::max(id[s], static_cast<float>(r - lift));
        else
          od[s] = std::min(od[s], static_cast<float>(r > 0 ? r + lift : 0.0));
      }

      if (trail > 0 && k >= kFrom && k <= kTo) {
        if (std::isnan(firstR[k - kFrom])) firstR[k - kFrom] = r;
        lastR[k - kFrom] = r;
      }

      if (live) live->lt = LiveTool{q, r, m, inside, groove, side2};
    }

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

}  // namespace tvx
