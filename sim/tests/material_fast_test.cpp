// The fast material removal against the plain sub-step-by-sub-step one: every od, id and end
// mark, the live tool and the last end mark must match bit for bit on many random cuts.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>

#include "api/settings_json.h"
#include "sim/material.h"
#include "sim/tests/material_reference.h"

namespace tvx {
namespace {

using Json = nlohmann::json;

struct Stock {
  const char* name;
  const char* stored;
  Unit unit;
};

// A solid bar with workshifts, a metric tube, a short bar whose nose cap (b/8) bites, and a bar
// whose sample spacing is 2^-10 in, where sub-steps land exactly on the edges of the nose's reach.
const Stock kStocks[] = {
    {"inch bar", R"({"stock":1,"a":2,"b":3,"fa":0.05,"fa2":0.1})", Unit::Inch},
    {"metric tube", R"({"stock":1,"a":60,"b":80,"id":20,"fa":1,"fa2":2})", Unit::Millimetre},
    {"short bar", R"({"stock":1,"a":1,"b":0.6})", Unit::Inch},
    {"dyadic bar", R"({"stock":1,"a":0.5,"b":0.390625})", Unit::Inch},
};

const ToolType kTypes[] = {ToolType::ODTurn, ToolType::Finisher, ToolType::Facing, ToolType::Boring,
                           ToolType::Groove, ToolType::Thread,   ToolType::Drill,  ToolType::Center};

void expectSameFloats(const std::vector<float>& want, const std::vector<float>& got,
                      const std::string& what) {
  ASSERT_EQ(want.size(), got.size()) << what;
  int bad = 0;
  for (size_t k = 0; k < want.size() && bad < 5; ++k) {
    // Bit patterns: NaN end marks compare equal, and a sign or last-bit difference shows.
    const uint32_t w = std::bit_cast<uint32_t>(want[k]);
    const uint32_t g = std::bit_cast<uint32_t>(got[k]);
    EXPECT_EQ(w, g) << what << " sample " << k << ": " << want[k] << " vs " << got[k];
    bad += w != g;
  }
}

void expectSameState(const MaterialState& want, const MaterialState& got, const std::string& what) {
  expectSameFloats(want.profile.od, got.profile.od, what + " od");
  expectSameFloats(want.profile.id, got.profile.id, what + " id");
  expectSameFloats(want.profile.eu, got.profile.eu, what + " eu");
  EXPECT_EQ(want.lj, got.lj) << what;
  ASSERT_EQ(want.lt.has_value(), got.lt.has_value()) << what;
  if (want.lt) {
    EXPECT_EQ(std::bit_cast<uint64_t>(want.lt->q), std::bit_cast<uint64_t>(got.lt->q)) << what;
    EXPECT_EQ(std::bit_cast<uint64_t>(want.lt->r), std::bit_cast<uint64_t>(got.lt->r)) << what;
    EXPECT_EQ(std::bit_cast<uint64_t>(want.lt->m), std::bit_cast<uint64_t>(got.lt->m)) << what;
    EXPECT_EQ(want.lt->inside, got.lt->inside) << what;
    EXPECT_EQ(want.lt->groove, got.lt->groove) << what;
    EXPECT_EQ(want.lt->side2, got.lt->side2) << what;
  }
}

// A random polyline of one kind over a stock from z0 (End A's face side) to z1, radius up to
// rMax; some points run past the stock's ends and below the centre line.
// Kind 6 puts the ends of a pass on the half-sample grid (zGrid + j·step), where sub-steps
// meet the edges of the nose's reach exactly.
std::vector<Point> randomPath(std::mt19937& rng, int kind, double z0, double z1, double rMax, double zGrid,
                              double step) {
  const double span = z0 - z1;
  std::uniform_real_distribution<double> zs(z1 - 0.2 * span, z0 + 0.2 * span);
  std::uniform_real_distribution<double> rs(-0.05 * rMax, 1.1 * rMax);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<Point> pts;
  switch (kind) {
    case 0: {  // passes along Z at one radius, with a step in X between
      double z = zs(rng), r = rs(rng);
      pts.push_back({r, 0, z});
      for (int i = 0; i < 3; ++i) {
        z = zs(rng);
        pts.push_back({r, 0, z});
        r = rs(rng);
        pts.push_back({r, 0, z});
      }
      break;
    }
    case 1: {  // facing and plunging: pure X
      const double z = zs(rng);
      pts = {{rs(rng), 0, z}, {rs(rng), 0, z}};
      break;
    }
    case 2: {  // tapers, chamfers and retracts
      for (int i = 0; i < 3; ++i) pts.push_back({rs(rng), 0, zs(rng)});
      break;
    }
    case 3: {  // an arc as a polyline, either way round
      const double cz = zs(rng), cr = rs(rng), rad = unit(rng) * 0.3 * span;
      const double a0 = unit(rng) * 2 * std::numbers::pi, sweep = (unit(rng) - 0.5) * 2 * std::numbers::pi;
      const int n = 3 + static_cast<int>(unit(rng) * 40);
      for (int i = 0; i <= n; ++i) {
        const double a = a0 + sweep * i / n;
        pts.push_back({cr + rad * std::sin(a), 0, cz + rad * std::cos(a)});
      }
      break;
    }
    case 4: {  // short and zero-length segments, tiny Z drift on an X move
      const double z = zs(rng), r = rs(rng);
      const double tiny = span * 1e-5 * unit(rng);
      pts = {{r, 0, z},
             {r, 0, z},
             {r + tiny, 0, z - tiny},
             {r - 0.3 * rMax, 0, z - 5e-8},
             {r - 0.3 * rMax, 0, z - tiny}};
      break;
    }
    case 6: {
      const double r = rs(rng);
      auto snap = [&](double z) { return zGrid + std::round((z - zGrid) / step) * step; };
      pts = {{r, 0, snap(zs(rng))}, {r, 0, snap(zs(rng))}};
      break;
    }
    default: {  // a pass along Z that starts and ends far off the stock
      const double r = rs(rng);
      pts = {{r, 0, z0 + 0.5 * span}, {r, 0, z1 - 0.5 * span}};
      if (unit(rng) < 0.5) std::swap(pts[0], pts[1]);
      break;
    }
  }
  return pts;
}

TEST(CutMaterialFast, MatchesThePlainCutBitForBitOnRandomCuts) {
  std::mt19937 rng(20261216);
  std::uniform_real_distribution<double> unit(0, 1);
  for (const Stock& stock : kStocks) {
    const Settings s = readSettings(Json::parse(stock.stored));
    const StockProfile start = initialProfile(s, stock.unit);
    const double dz = start.samples.spacing;
    const double inch = stock.unit == Unit::Millimetre ? 25.4 : 1;
    for (ToolType type : kTypes) {
      for (int trial = 0; trial < 12; ++trial) {
        ToolEntry tool;
        tool.n = 1;
        tool.type = type;
        // Sharp, a fraction of a sample, a few samples, large (past the 160-sample and b/8 caps).
        const double noses[] = {0, 0.3 * dz, 0.03125 * inch, 0.25 * inch, 2 * inch};
        tool.nr = noses[trial % 5];
        tool.bd = (type == ToolType::Drill || type == ToolType::Center) ? (0.1 + unit(rng) * 0.6) * inch : 0;
        if (type == ToolType::Center) {
          tool.pd = tool.bd * 0.4;
          tool.pl = tool.bd * 0.5;
        }
        const int side = 1 + trial % 2;
        const bool live = trial % 3 == 0;
        // Several cuts in a row on one profile, so later cuts meet material already cut.
        MaterialState want{start, std::nullopt, -1}, got{start, std::nullopt, -1};
        std::vector<Point> prev;
        for (int cut = 0; cut < 6; ++cut) {
          const int kind = static_cast<int>(unit(rng) * 8);
          const double zGrid = side == 1 ? workshift(s, 1) : workshift(s, 2) - dz * start.samples.count;
          std::vector<Point> pts = randomPath(rng, kind, 0.2 * inch, -s.b, s.a / 2, zGrid, dz / 2);
          // Every other cut goes over the last one again, shifted by up to the nose's and the
          // trailing reach's width and a hair in X: mostly air, with stock left only at the
          // edges of what the last cut could reach.
          if (cut % 2 == 1 && !prev.empty()) {
            const double shift =
                std::round((unit(rng) * 2 - 1) * (0.13 * inch / dz + 2 * tool.nr / dz + 4)) * dz / 2;
            const double lift = (unit(rng) - 0.5) * dz;
            pts = prev;
            for (Point& p : pts) {
              p.z += shift;
              p.x += lift;
            }
          }
          prev = pts;
          const std::string what = std::string(stock.name) + " " + toolTypeName(type) + " nr " +
                                   std::to_string(tool.nr) + " side " + std::to_string(side) + " kind " +
                                   std::to_string(kind) + " cut " + std::to_string(cut) +
                                   (cut % 2 == 1 ? " (over the last)" : "");
          cutMaterialReference(want.profile, pts, tool, side, s, stock.unit, live ? &want : nullptr);
          cutMaterial(got.profile, pts, tool, side, s, stock.unit, live ? &got : nullptr);
          expectSameState(want, got, what);
          if (HasFailure()) return;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tvx
