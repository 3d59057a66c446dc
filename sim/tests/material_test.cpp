#include "sim/material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "api/settings_json.h"

namespace tvx {
namespace {

using Json = nlohmann::json;

Settings lathe(const char* stored) { return readSettings(Json::parse(stored)); }

ToolEntry tool(ToolType type, double nr, double bd = 0) {
  ToolEntry t;
  t.n = 1;
  t.type = type;
  t.nr = nr;
  t.bd = bd;
  return t;
}

std::vector<Point> path(std::initializer_list<std::pair<double, double>> rz) {
  std::vector<Point> pts;
  for (auto [r, z] : rz) pts.push_back({r, 0, z});
  return pts;
}

// The Z of sample k while `side` faces the turret.
double zOf(const Settings& s, const StockProfile& p, int side, int k) {
  return sampleZ(s, p.samples, side, k);
}

// Nose lift of a radius-m nose at a distance u towards the turret from the programmed point.
// Past the nose centre the nose leaves nothing standing.
double noseLift(double m, double u) {
  if (u >= m) return 0;
  const double t = std::clamp(u - m, -m, m);
  return m - std::sqrt(m * m - t * t);
}

TEST(CutMaterial, FacingToCentreLeavesTheShoulderAtTheExactZ) {
  // 2 in bar, 0.05 workshift faced off at Z0 down to the centre.
  const Settings s = lathe(R"({"stock":1,"a":2,"b":3,"fa":0.05})");
  StockProfile p = initialProfile(s, Unit::Inch);
  ASSERT_EQ(p.samples.count, 2000);
  cutMaterial(p, path({{1.1, 0}, {0, 0}}), tool(ToolType::Facing, 0.031), 1, s, Unit::Inch);
  const int face = 33;  // 0.05 ÷ 0.0015 = 33.3
  // The face's sample carries the exact distance of the pass, not the sample's own.
  EXPECT_FLOAT_EQ(p.eu[face], 0.05f);
  for (int k = 0; k <= p.samples.count; ++k) {
    if (k != face) {
      EXPECT_TRUE(std::isnan(p.eu[k])) << k;
    }
  }
  // The pass reached the centre, so the workshift is gone up to the face; behind it the bar is whole.
  for (int k = 0; k <= face; ++k) EXPECT_LE(p.od[k], p.id[k]) << k;
  for (int k = face + 1; k <= p.samples.count; ++k) EXPECT_FLOAT_EQ(p.od[k], 1.0f) << k;
}

TEST(CutMaterial, FacingLeavesNoNubWhereItReachesTheCentre) {
  // The workshift faced at Z0 with a .031 nose: a pass that stops short of the centre leaves
  // the nose's round above where it stopped; one that reaches or passes the centre (the part
  // turns under it) leaves nothing standing at the axis.
  const Settings s = lathe(R"({"stock":1,"a":2,"b":3,"fa":0.05})");
  const int face = 33;
  struct Case {
    double x;     // where the pass ends, as a radius
    double left;  // the radius it leaves in front of the face
  };
  for (const Case c : {Case{0.1, 0.1}, Case{0, 0}, Case{-0.03125, 0}, Case{-0.2, 0}}) {
    StockProfile p = initialProfile(s, Unit::Inch);
    cutMaterial(p, path({{1.1, 0}, {c.x, 0}}), tool(ToolType::Facing, 0.031), 1, s, Unit::Inch);
    for (int k = face - 20; k <= face; ++k) {
      const double u = zOf(s, p, 1, k);
      const double want = c.left > 0 ? c.left + noseLift(0.031, u) : 0;
      EXPECT_NEAR(std::max(0.0f, p.od[k] - p.id[k]), want, 0.0012) << "X" << 2 * c.x << " sample " << k;
    }
  }
}

TEST(CutMaterial, TurnedDiameterLeavesTheNoseRadiusFilletAtTheShoulder) {
  const Settings s = lathe(R"({"stock":1,"a":2,"b":3})");
  StockProfile p = initialProfile(s, Unit::Inch);
  const double m = 0.031;
  cutMaterial(p, path({{0.75, 0.1}, {0.75, -1}, {1.1, -1}}), tool(ToolType::ODTurn, m), 1, s, Unit::Inch);
  int fillet = 0;
  for (int k = 0; k <= p.samples.count; ++k) {
    const double z = zOf(s, p, 1, k);
    if (z > -1 + m + 0.001) {
      EXPECT_NEAR(p.od[k], 0.75, 1e-5) << "turned diameter at Z" << z;
    } else if (z >= -1 + 0.0005) {
      // The concave quarter round the nose leaves in the corner.
      EXPECT_NEAR(p.od[k], 0.75 + noseLift(m, z + 1), 0.0006) << "fillet at Z" << z;
      ++fillet;
    } else if (z < -1 - 0.001) {
      EXPECT_FLOAT_EQ(p.od[k], 1.0f) << "shoulder at Z" << z;
    }
  }
  EXPECT_GE(fillet, 19);
  // The shoulder face is marked at its exact Z.
  EXPECT_FLOAT_EQ(p.eu[667], 1.0f);  // 1 ÷ 0.0015 = 666.7
}

TEST(CutMaterial, GrooveCutsAFlatBottomFromTheProgrammedZTowardsTheTurret) {
  const Settings s = lathe(R"({"stock":1,"a":2,"b":3})");
  StockProfile p = initialProfile(s, Unit::Inch);
  cutMaterial(p, path({{1.1, -0.5}, {0.5, -0.5}}), tool(ToolType::Groove, 0.0625), 1, s, Unit::Inch);
  const double slack = p.samples.spacing;
  for (int k = 0; k <= p.samples.count; ++k) {
    const double z = zOf(s, p, 1, k);
    if (z >= -0.5 + slack && z <= -0.375 - slack) {
      EXPECT_FLOAT_EQ(p.od[k], 0.5f) << "groove bottom at Z" << z;
    } else if (z < -0.5 - slack || z > -0.375 + slack) {
      EXPECT_FLOAT_EQ(p.od[k], 1.0f) << "outside the groove at Z" << z;
    }
  }
}

TEST(CutMaterial, DrillLeavesItsPointAndBore) {
  const Settings s = lathe(R"({"stock":1,"a":2,"b":3})");
  StockProfile p = initialProfile(s, Unit::Inch);
  const ToolEntry drill = tool(ToolType::Drill, 0, 0.5);
  const double point = 0.25 / 1.6643;
  cutMaterial(p, path({{0, 0.1}, {0, -1}}), drill, 1, s, Unit::Inch);
  const double tol = 1.6643 * p.samples.spacing;
  for (int k = 0; k <= p.samples.count; ++k) {
    const double z = zOf(s, p, 1, k);
    EXPECT_FLOAT_EQ(p.od[k], 1.0f);
    if (z < -1 - p.samples.spacing) {
      EXPECT_FLOAT_EQ(p.id[k], 0.0f) << "beyond the tip at Z" << z;
    } else if (z > -1 + point + p.samples.spacing) {
      EXPECT_NEAR(p.id[k], 0.25, 1e-6) << "full bore at Z" << z;
    } else {
      EXPECT_NEAR(p.id[k], std::min(0.25, 1.6643 * (z + 1)), tol) << "118 degree point at Z" << z;
    }
  }
}

TEST(CutMaterial, CentreDrillCutsPilotAndCountersink) {
  const Settings s = lathe(R"({"stock":1,"a":2,"b":3})");
  StockProfile p = initialProfile(s, Unit::Inch);
  ToolEntry centre = tool(ToolType::Center, 0, 0.5);
  centre.pd = 0.2187;
  centre.pl = 0.2187;
  cutMaterial(p, path({{0, 0.1}, {0, -0.3}}), centre, 1, s, Unit::Inch);
  // 0.1 behind the tip: the pilot (radius 0.10935); at the face 0.3 behind: the 60° countersink.
  const int tipSample = nearestSample(s, p.samples, 1, -0.3);
  EXPECT_NEAR(p.id[nearestSample(s, p.samples, 1, -0.2)], 0.10935, 1e-5);
  EXPECT_NEAR(p.id[nearestSample(s, p.samples, 1, 0)], std::min(0.25, 0.10935 + 0.57735 * (0.3 - 0.2187)),
              0.002);
  EXPECT_FLOAT_EQ(p.id[tipSample + 2], 0.0f);
}

TEST(CutMaterial, BoringBarCutsTheBoreWithItsNoseFillet) {
  const Settings s = lathe(R"({"stock":1,"a":2,"b":3,"id":1})");
  StockProfile p = initialProfile(s, Unit::Inch);
  const double m = 0.0156;
  cutMaterial(p, path({{0.6, 0.1}, {0.6, -1}, {0.45, -1}}), tool(ToolType::Boring, m), 1, s, Unit::Inch);
  for (int k = 0; k <= p.samples.count; ++k) {
    const double z = zOf(s, p, 1, k);
    EXPECT_FLOAT_EQ(p.od[k], 1.0f);
    if (z > -1 + m + 0.001) {
      EXPECT_NEAR(p.id[k], 0.6, 1e-5) << "bored diameter at Z" << z;
    } else if (z >= -1 + 0.0005) {
      EXPECT_NEAR(p.id[k], 0.6 - noseLift(m, z + 1), 0.0006) << "fillet at Z" << z;
    } else if (z < -1 - 0.001) {
      EXPECT_FLOAT_EQ(p.id[k], 0.5f) << "bore bottom at Z" << z;
    }
  }
}

TEST(CutMaterial, EndBCutsTheOtherEndOfTheSameStock) {
  // After the flip End B faces the turret: its Z0 is 0.1 inside End B's raw face.
  const Settings s = lathe(R"({"stock":1,"a":2,"b":3,"fa":0.05,"fa2":0.1})");
  StockProfile p = initialProfile(s, Unit::Inch);
  const double m = 0.031;
  cutMaterial(p, path({{0.75, 0.2}, {0.75, -0.5}, {1.1, -0.5}}), tool(ToolType::ODTurn, m), 2, s, Unit::Inch);
  for (int k = 0; k <= p.samples.count; ++k) {
    const double q = k * p.samples.spacing;  // from End A's raw face
    if (q > 2.4 + m + 0.001) {
      EXPECT_NEAR(p.od[k], 0.75, 1e-5) << "turned End B at " << q;
    } else if (q >= 2.4 + 0.0005) {
      EXPECT_NEAR(p.od[k], 0.75 + noseLift(m, q - 2.4), 0.0006) << "fillet at " << q;
    } else if (q < 2.4 - 0.001) {
      EXPECT_FLOAT_EQ(p.od[k], 1.0f) << "End A side untouched at " << q;
    }
  }
  EXPECT_FLOAT_EQ(p.eu[1600], 2.4f);  // the shoulder mark in End A's distances
}

TEST(CutMaterial, ARadiusMoveSweepsTheTrailingReachButNotBeyondIt) {
  // A taper into the bar: the insert's edge behind the nose leaves the stock at the tool's radius.
  const Settings s = lathe(R"({"stock":1,"a":2,"b":3})");
  StockProfile p = initialProfile(s, Unit::Inch);
  cutMaterial(p, path({{1.0, -0.2}, {0.8, -0.3}}), tool(ToolType::ODTurn, 0.0), 1, s, Unit::Inch);
  // J = round(0.125 ÷ 0.0015) = 83 samples behind the last point at Z−0.3 reach to Z−0.1755.
  EXPECT_NEAR(p.od[nearestSample(s, p.samples, 1, -0.18)], 0.8, 1e-6);
  EXPECT_FLOAT_EQ(p.od[nearestSample(s, p.samples, 1, -0.31)], 1.0f);
  EXPECT_FLOAT_EQ(p.od[nearestSample(s, p.samples, 1, 0.0)], 1.0f);
}

TEST(CutMaterial, MillAndEmptyProfilesAreLeftAlone) {
  Settings mill = lathe(R"({"type":"mill"})");
  StockProfile p = initialProfile(mill, Unit::Inch);
  cutMaterial(p, path({{0, 0}, {1, -1}}), tool(ToolType::ODTurn, 0.03), 1, mill, Unit::Inch);
  EXPECT_TRUE(p.od.empty());
}

TEST(CutMaterial, LiveCutRecordsTheToolAndTheLastEndMark) {
  const Settings s = lathe(R"({"stock":1,"a":2,"b":3})");
  MaterialState st;
  st.profile = initialProfile(s, Unit::Inch);
  cutMaterial(st.profile, path({{0.75, 0.1}, {0.75, -0.6}}), tool(ToolType::Groove, 0.05), 1, s, Unit::Inch,
              &st);
  ASSERT_TRUE(st.lt.has_value());
  EXPECT_NEAR(st.lt->q, 0.6, 1e-12);
  EXPECT_DOUBLE_EQ(st.lt->r, 0.75);
  EXPECT_DOUBLE_EQ(st.lt->m, 0.05);
  EXPECT_TRUE(st.lt->groove);
  EXPECT_FALSE(st.lt->inside);
  EXPECT_FALSE(st.lt->side2);
  EXPECT_EQ(st.lj, 400);
  EXPECT_FLOAT_EQ(st.profile.eu[400], 0.6f);
}

TEST(PartialPolyline, StopsAtTheFractionOfTheLength) {
  const std::vector<Point> pts = path({{0, 0}, {0, -1}, {1, -1}});
  const std::vector<Point> half = partialPolyline(pts, 0.75);
  ASSERT_EQ(half.size(), 3u);
  EXPECT_DOUBLE_EQ(half[2].x, 0.5);
  EXPECT_DOUBLE_EQ(half[2].z, -1);
  EXPECT_EQ(partialPolyline(pts, 0.25).size(), 2u);
  EXPECT_EQ(partialPolyline(pts, 1), pts);
}

// ---- The material cache ----

Move feed(int tn, int side, std::vector<Point> pts) {
  Move m;
  m.type = MoveType::Feed;
  m.mode = 1;
  m.tn = tn;
  m.side = side;
  m.pts = std::move(pts);
  m.len = pathLength(m.pts);
  return m;
}

Move rapid(std::vector<Point> pts) {
  Move m;
  m.pts = std::move(pts);
  m.len = pathLength(m.pts);
  return m;
}

// Roughing passes, a groove, a drill and the other end after a flip.
std::vector<Move> sampleProgram() {
  std::vector<Move> moves;
  moves.push_back(rapid(path({{5, 5}, {1.1, 0.1}})));
  moves.push_back(feed(1, 1, path({{1.1, 0}, {0, 0}})));
  for (int pass = 0; pass < 12; ++pass) {
    const double r = 0.95 - 0.03 * pass;
    moves.push_back(rapid(path({{1.1, 0.1}, {r, 0.1}})));
    moves.push_back(feed(1, 1, path({{r, 0.1}, {r, -1.2 + 0.05 * pass}, {r + 0.05, -1.25 + 0.05 * pass}})));
    moves.push_back(rapid(path({{r + 0.05, -1.25 + 0.05 * pass}, {1.1, 0.1}})));
  }
  moves.push_back(feed(2, 1, path({{1.1, -0.5}, {0.55, -0.5}})));
  moves.push_back(feed(3, 1, path({{0, 0.1}, {0, -0.8}})));
  moves.push_back(feed(4, 1, path({{0.3, 0.1}, {0.3, -0.4}, {0.25, -0.4}})));
  for (int pass = 0; pass < 8; ++pass)
    moves.push_back(feed(1, 2, path({{0.9 - 0.04 * pass, 0.1}, {0.9 - 0.04 * pass, -0.7}, {1.1, -0.7}})));
  return moves;
}

ToolTable sampleTools() {
  ToolTable t;
  t.push_back(tool(ToolType::ODTurn, 0.031));
  t.push_back(tool(ToolType::Groove, 0.0625));
  t.back().n = 2;
  t.push_back(tool(ToolType::Drill, 0, 0.4));
  t.back().n = 3;
  t.push_back(tool(ToolType::Boring, 0.0156));
  t.back().n = 4;
  return t;
}

// The material at (e, f) cut from scratch, move by move.
MaterialState coldRebuild(const std::vector<Move>& moves, int e, double f, const Settings& s,
                          const ToolTable& tools) {
  MaterialState st;
  st.profile = initialProfile(s, Unit::Inch);
  for (int i = 0; i < e; ++i)
    if (moves[i].feeds())
      cutMaterial(st.profile, moves[i].pts, lookupTool(tools, moves[i].tn), moves[i].side, s, Unit::Inch);
  if (f > 0 && e < static_cast<int>(moves.size()) && moves[e].feeds())
    cutMaterial(st.profile, partialPolyline(moves[e].pts, f), lookupTool(tools, moves[e].tn), moves[e].side,
                s, Unit::Inch, &st);
  return st;
}

void expectSame(const MaterialState& got, const MaterialState& want, const std::string& where) {
  ASSERT_EQ(got.profile.od.size(), want.profile.od.size()) << where;
  EXPECT_TRUE(got.profile.od == want.profile.od) << where;
  EXPECT_TRUE(got.profile.id == want.profile.id) << where;
  // NaN marks compare unequal to themselves: compare bit patterns.
  EXPECT_EQ(0,
            std::memcmp(got.profile.eu.data(), want.profile.eu.data(), got.profile.eu.size() * sizeof(float)))
      << where;
  EXPECT_EQ(got.lj, want.lj) << where;
  ASSERT_EQ(got.lt.has_value(), want.lt.has_value()) << where;
  if (got.lt) {
    EXPECT_DOUBLE_EQ(got.lt->q, want.lt->q) << where;
  }
}

TEST(MaterialCache, EqualsAColdRebuildAtEveryPositionInAnyOrder) {
  const Settings s = lathe(R"({"stock":1,"a":2,"b":3,"fa":0.05,"fa2":0.1})");
  const std::vector<Move> moves = sampleProgram();
  const ToolTable tools = sampleTools();
  const int count = static_cast<int>(moves.size());
  MaterialCache cache;
  // Forward, as playback runs.
  for (int e = 0; e <= count; ++e)
    for (double f : {0.0, 0.4})
      expectSame(cache.at(moves, e, f, s, tools, Unit::Inch), coldRebuild(moves, e, f, s, tools),
                 "forward " + std::to_string(e));
  EXPECT_GT(cache.checkpointCount(), 5u);
  // Backwards and scrubbing at random: restarts from checkpoints.
  for (int e = count; e >= 0; --e)
    expectSame(cache.at(moves, e, 0.7, s, tools, Unit::Inch), coldRebuild(moves, e, 0.7, s, tools),
               "back " + std::to_string(e));
  std::mt19937 rng(7);
  for (int n = 0; n < 60; ++n) {
    const int e = static_cast<int>(rng() % (count + 1));
    const double f = (rng() % 5) / 4.0;
    expectSame(cache.at(moves, e, f, s, tools, Unit::Inch), coldRebuild(moves, e, f, s, tools),
               "random " + std::to_string(e));
  }
}

TEST(MaterialCache, StartsOverWhenTheStockToolsOrMovesChange) {
  Settings s = lathe(R"({"stock":1,"a":2,"b":3})");
  std::vector<Move> moves = sampleProgram();
  ToolTable tools = sampleTools();
  MaterialCache cache;
  const int e = static_cast<int>(moves.size());
  cache.at(moves, e, 0, s, tools, Unit::Inch);
  EXPECT_EQ(cache.position(), e);

  s.a = 2.2;  // a bigger bar
  expectSame(cache.at(moves, e, 0, s, tools, Unit::Inch), coldRebuild(moves, e, 0, s, tools), "new stock");
  tools[0].nr = 0.0625;  // a tool's shape
  expectSame(cache.at(moves, e, 0, s, tools, Unit::Inch), coldRebuild(moves, e, 0, s, tools),
             "new nose radius");
  std::vector<Move> edited = moves;  // a new list
  edited[3].pts[1].x = 0.2;
  expectSame(cache.at(edited, e, 0, s, tools, Unit::Inch), coldRebuild(edited, e, 0, s, tools), "new moves");
  moves[3].pts[1].x = 0.1;  // edited in place, then discarded by its owner
  cache.discard();
  expectSame(cache.at(moves, e, 0, s, tools, Unit::Inch), coldRebuild(moves, e, 0, s, tools), "discarded");
}

TEST(MaterialCache, CheckpointsAtLeastFortyMoreWhileTheyFitTheBudget) {
  EXPECT_EQ(checkpointSpacing(1000, 96000), 25);    // 1.15 MB each: 40 of them
  EXPECT_EQ(checkpointSpacing(150000, 2666), 144);  // 32 KB each: about 1,000 of them
  EXPECT_EQ(checkpointSpacing(100, 2000), 4);       // never closer than every 4th move
  const Settings s = lathe(R"({"stock":1,"a":2,"b":3})");
  std::vector<Move> moves;
  for (int i = 0; i < 1000; ++i)
    moves.push_back(feed(1, 1, path({{0.99 - i * 0.0005, 0.1}, {0.99 - i * 0.0005, -0.1}})));
  MaterialCache cache;
  cache.at(moves, 1000, 0, s, sampleTools(), Unit::Inch);
  EXPECT_EQ(cache.checkpointCount(), 250u);  // every 4th move
  // Forward past a checkpoint starts from it: the result is the same as cutting every move.
  MaterialCache fresh;
  fresh.at(moves, 10, 0, s, sampleTools(), Unit::Inch);
  cache.at(moves, 10, 0, s, sampleTools(), Unit::Inch);
  expectSame(cache.at(moves, 900, 0.5, s, sampleTools(), Unit::Inch),
             fresh.at(moves, 900, 0.5, s, sampleTools(), Unit::Inch), "forward");
}

}  // namespace
}  // namespace tvx
