/*
 * Checks the record types behind interpreter results. PathSpace maps program coordinates to path
 * coordinates: a lathe with diameter X stores the radius and drops Y, and programX gives back the
 * written value for messages. ProblemList keeps one entry per line and message until take hands
 * them over and leaves it empty. packMoves flattens moves into per-move arrays plus one x, y, z
 * array reached through offsets.
 */
#include "engine/records.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tvx {
namespace {

TEST(PathSpace, LatheXIsARadiusMessagesPrintItBack) {
  const Point program{2.0, 0.0, -1.0};
  struct Case {
    PathSpace space;
    Point path;
  };
  const Case cases[] = {
      {{true, true}, {1.0, 0.0, -1.0}},   // diameter X: radius 1
      {{true, false}, {2.0, 0.0, -1.0}},  // radius X stays
      {{false, true}, {2.0, 0.0, -1.0}},  // the mill keeps x, y, z
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.space.toPath(program), c.path);
    EXPECT_EQ(c.space.programX(c.space.toPath(program).x), 2.0);  // the message prints X2. both ways
  }
  EXPECT_EQ((PathSpace{true, true}.toPath({2.0, 5.0, 1.0}).y), 0.0);  // a lathe has no Y
}

Problem problem(int ln, const char* msg, bool w = false) {
  Problem p;
  p.ln = ln;
  p.msg = msg;
  p.w = w;
  return p;
}

TEST(ProblemList, SameMessageOnSameLineListedOnce) {
  ProblemList list;
  EXPECT_TRUE(list.add(problem(3, "Malformed block: X- 1.")));
  // The repeat is refused and the first entry kept, so items()[0] stays an error though this one
  // is a warning.
  EXPECT_FALSE(list.add(problem(3, "Malformed block: X- 1.", true)));
  EXPECT_TRUE(list.add(problem(4, "Malformed block: X- 1.")));
  EXPECT_TRUE(list.add(problem(3, "Another")));
  ASSERT_EQ(list.items().size(), 3u);
  EXPECT_FALSE(list.items()[0].w);
  EXPECT_EQ(list.take().size(), 3u);
  EXPECT_TRUE(list.add(problem(3, "Malformed block: X- 1.")));  // a fresh run starts empty
}

Move sampleMove() {
  Move m;
  m.side = 2;
  m.fln = 7;
  m.rest = 1;
  m.rz = -3.5;
  m.cool = Coolant::On;
  m.tn = 101;
  m.ln = 12;
  m.type = MoveType::Feed;
  m.mode = 2;
  m.pts = {{1, 0, 0}, {1.5, 0, -0.5}, {2, 0, -1}};
  m.len = pathLength(m.pts);
  m.tgt = {4, 0, -1};
  m.tool = "T0101";
  m.feed = 0.008;
  m.speed = 500;
  m.css = true;
  m.spin = Spindle::Clockwise;
  m.gear = "M42";
  m.smax = 3000;
  m.xt = 4;
  m.crash = true;
  m.t0 = 10;
  m.t1 = 12.5;
  return m;
}

TEST(PackedMoves, FlatLayoutWithOffsets) {
  Move a;
  a.pts = {{0, 0, 0}, {1, 0, 0}};
  a.ln = 3;
  Move b = sampleMove();
  const PackedMoves p = packMoves({a, b});
  // Offsets are running point counts, one more than the moves: a has 2 points and b 3, giving 0,
  // 2, 5.
  EXPECT_EQ(p.off, (std::vector<std::uint32_t>{0, 2, 5}));
  ASSERT_EQ(p.pts.size(), 15u);
  EXPECT_EQ(p.pts[3 * 3 + 0], 1.5);  // move 1, its second point, x
  EXPECT_EQ(p.pts[3 * 3 + 2], -0.5);
  EXPECT_EQ(p.ln, (std::vector<std::int32_t>{3, 12}));
  EXPECT_EQ(p.mode, (std::vector<std::int32_t>{0, 2}));
  // Move a packs no flags; b's feed type, rest, side 2 and crash each set one bit.
  EXPECT_EQ(p.flg, (std::vector<std::uint8_t>{0, kFlagFeed | kFlagRest | kFlagSideB | kFlagCrash}));
  EXPECT_TRUE(std::isnan(p.t0[0]));
  EXPECT_EQ(p.t1[1], 12.5);
  // With no moves, the offsets still hold the leading 0.
  EXPECT_EQ(packMoves({}).off, (std::vector<std::uint32_t>{0}));
}

}  // namespace
}  // namespace tvx
