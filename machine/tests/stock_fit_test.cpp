/*
 * Checks how stock is sized from a tool path. suggestSize proposes a bar or block around the
 * cutting moves, sizeFreshStock sizes the stock of a record marked freshStock, and fitStockOnOpen
 * changes the stock only when the program cuts past the jaws or bores solid stock. Lathe moves are
 * built from (radius, z) pairs, and turnedShaft gives a shared path whose rapids bound the
 * suggested diameter and workshift. Each result carries an ok or changed flag, the new sizes and a
 * user message, and every message is checked word for word.
 */
#include "machine/stock_fit.h"

#include <gtest/gtest.h>

namespace tvx {
namespace {

// A lathe move through (radius, z) points; a mill move through (x, y, z) points.
PathMove move(bool feed, std::vector<std::array<double, 2>> rz, int side = 1, bool boring = false) {
  // The fields are set with the comma operator; side and boring default to End A and a tool that
  // is not boring.
  PathMove m;
  m.feed = feed, m.side = side, m.boring = boring;
  // The radius goes into the first coordinate and z into the third, and y stays 0.
  for (const auto& p : rz) m.pts.push_back({p[0], 0, p[1]});
  return m;
}
PathMove rapid(std::vector<std::array<double, 2>> rz, int side = 1) { return move(false, rz, side); }
PathMove feed(std::vector<std::array<double, 2>> rz) { return move(true, rz); }

// Turns Ø2.0 to Z−2 after rapids at Ø2.1 behind the face and at Ø1.8 in front of it.
std::vector<PathMove> turnedShaft(double deepest = -2) {
  return {rapid({{{5, 5}}, {{0.9, 0.1}}}), rapid({{{0.9, 0.1}}, {{1.05, -0.5}}}),
          feed({{{1.0, 0.1}}, {{1.0, deepest}}}), rapid({{{1.0, deepest}}, {{5, 5}}})};
}

TEST(SuggestSize, LatheFromTheMoveList) {
  struct Case {
    const char* name;
    std::vector<PathMove> moves;
    Unit unit;
    double a, b, id, fa, fa2;
    const char* message;
  };
  // The cut depth is taken 0.25 in (5 mm in the millimetre case) past the deepest feed, so Z−2
  // gives 2.25 deep. Diameters land just inside the rapids: the cut at Ø1.97 rounds up to Ø2, the
  // millimetre cut at Ø50.2 to Ø51, and the boring rapid at radius 0.6 gives a Ø1.199 bore. In the
  // third case the rapids at Z.3 on End A and Z.05 on End B give workshifts of 0.25 and 0.045.
  const Case cases[] = {
      {"just inside the rapid behind the face", turnedShaft(), Unit::Inch, 2.0625, 3.345, 0, 0.095, 0.095,
       "Suggested Ø2.0625, solid, 0.095 workshift, 2.25 deep – it sits just inside the program’s rapid "
       "moves. Use "
       "your real bar size if you know it."},
      {"round the cut up to 1/16 without such a rapid",
       {feed({{{0.985, 0}}, {{0.985, -1}}})},
       Unit::Inch,
       2,
       2.25,
       0,
       0,
       0,
       "Suggested Ø2, solid, 1.25 deep – it sits just inside the program’s rapid moves. Use your real bar "
       "size if you "
       "know it."},
      {"workshifts per end and a bore from the boring bar",
       {feed({{{1.5, 0}}, {{1.5, -1}}}), rapid({{{5, 5}}, {{1.4, 0.3}}}), rapid({{{5, 5}}, {{1.4, 0.05}}}, 2),
        move(false, {{{5, 5}}, {{0.6, -0.5}}}, 1, true)},
       Unit::Inch,
       3,
       2.5,
       1.199,
       0.25,
       0.045,
       "Suggested Ø3 with a Ø1.199 bore, 0.25 workshift (End B: 0.045), 1.25 deep – it sits just inside the "
       "program’s "
       "rapid moves. Use your real bar size if you know it."},
      {"millimetre steps",
       {feed({{{25.1, 0}}, {{25.1, -30}}})},
       Unit::Millimetre,
       51,
       60.4,
       0,
       0,
       0,
       "Suggested Ø51, solid, 35 deep – it sits just inside the program’s rapid moves. Use your real bar "
       "size if you "
       "know it."},
  };
  for (const Case& c : cases) {
    const Settings s = defaultSettings(c.unit);
    // The default jg is passed as the grip, and b is the depth plus fa plus that grip. First case:
    // 2.25 + 0.095 + 1 = 3.345. Third case: 1.25 + 0.25 + 1 = 2.5. Millimetre case: 35 + 25.4 =
    // 60.4.
    const SizeSuggestion r = suggestSize(s, c.moves, c.unit, s.jg);
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(r.ok);
    EXPECT_DOUBLE_EQ(r.a, c.a);
    EXPECT_DOUBLE_EQ(r.b, c.b);
    EXPECT_DOUBLE_EQ(r.id, c.id);
    EXPECT_DOUBLE_EQ(r.fa, c.fa);
    EXPECT_DOUBLE_EQ(r.fa2, c.fa2);
    EXPECT_EQ(r.message, c.message);
  }
}

TEST(SuggestSize, MillBlockAndNoCuts) {
  PathMove m;
  m.feed = true;
  m.pts = {{-2, 1, 0}, {1.5, -1.25, -0.5}};
  const SizeSuggestion r = suggestSize(defaultSettings(Unit::Inch, "mill"), {m}, Unit::Inch, 1);
  ASSERT_TRUE(r.ok);
  EXPECT_DOUBLE_EQ(r.a, 4);
  EXPECT_DOUBLE_EQ(r.b, 2.5);
  EXPECT_DOUBLE_EQ(r.c, 0.6);

  // A path made only of rapids gives ok false and the same message on both machine types.
  for (const char* type : {"lathe", "mill"}) {
    const SizeSuggestion none =
        suggestSize(defaultSettings(Unit::Inch, type), {rapid({{{5, 5}}, {{1, 0}}})}, Unit::Inch, 1);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.message, "This program has no cutting moves yet");
  }
}

// On success freshStock is cleared, stock is left off, the journal list and recess depth are
// cleared, and z0 is −130. b is 3.25 here, unlike the 3.345 that suggestSize returns for the same
// path.
TEST(FreshStock, SizedOnceFromTheFirstCutAndLeftOff) {
  Settings s = defaultSettings();
  s.freshStock = true, s.stp = "1x2", s.rcd = 1;
  const StockFit f = sizeFreshStock(s, turnedShaft(), Unit::Inch);
  ASSERT_TRUE(f.changed);
  EXPECT_FALSE(f.settings.freshStock);
  EXPECT_EQ(f.settings.stock, 0);
  EXPECT_DOUBLE_EQ(f.settings.a, 2.0625);
  EXPECT_DOUBLE_EQ(f.settings.b, 3.25);
  EXPECT_DOUBLE_EQ(f.settings.fa, 0.095);
  EXPECT_DOUBLE_EQ(f.settings.fa2.value_or(-1), 0.095);
  EXPECT_EQ(f.settings.stp, "");
  EXPECT_DOUBLE_EQ(f.settings.rcd, 0);
  EXPECT_DOUBLE_EQ(f.settings.z0, -130);
  EXPECT_EQ(f.message,
            "Part stock sized from this program: Ø2.0625 × 3.25 – it is off; turn it on in View options or ⚙ "
            "Stock & "
            "Machine");
  // A long roll widens Min Z with room to spare.
  EXPECT_DOUBLE_EQ(sizeFreshStock(s, turnedShaft(-200), Unit::Inch).settings.z0, -204);
  // Nothing happens without the mark, without a cut, or on a mill.
  Settings done = s;
  // Without the freshStock mark there is no change.
  done.freshStock = false;
  EXPECT_FALSE(sizeFreshStock(done, turnedShaft(), Unit::Inch).changed);
  EXPECT_FALSE(sizeFreshStock(s, {rapid({{{5, 5}}, {{1, 0}}})}, Unit::Inch).changed);
  // A program that only drills on the axis keeps the bar's diameter.
  const StockFit drilled = sizeFreshStock(s, {feed({{{0, 0.1}}, {{0, -1}}})}, Unit::Inch);
  // A cut only on the axis keeps the default Ø2.5, while b still follows the 1 in depth: 2.25.
  EXPECT_DOUBLE_EQ(drilled.settings.a, 2.5);
  EXPECT_DOUBLE_EQ(drilled.settings.b, 2.25);
  // A mill record gets no change even with the mark set.
  Settings mill = defaultSettings(Unit::Inch, "mill");
  mill.freshStock = true;
  EXPECT_FALSE(sizeFreshStock(mill, turnedShaft(), Unit::Inch).changed);
}

TEST(FitOnOpen, OnlyWhenTheProgramCutsPastTheJawsOrBoresSolidStock) {
  const Settings s = defaultSettings();  // 3.5 long, grip 1: the jaw face is at Z−2.5
  // The Z−2 cut stays in front of the jaw face at Z−2.5, so nothing changes. The Z−3 cut passes
  // it, so b grows to 4.25.
  EXPECT_FALSE(fitStockOnOpen(s, turnedShaft(-2), Unit::Inch).changed);
  const StockFit deeper = fitStockOnOpen(s, turnedShaft(-3), Unit::Inch);
  ASSERT_TRUE(deeper.changed);
  EXPECT_DOUBLE_EQ(deeper.settings.a, 2.0625);
  EXPECT_DOUBLE_EQ(deeper.settings.b, 4.25);
  EXPECT_EQ(deeper.message,
            "Stock set to Ø2.0625 × 4.25 long to fit this program – check it in ⚙ Stock & Machine");

  // A boring move into the solid default bar is enough for a change even at Z−2. The bore follows
  // the radius 0.6 rapid to Ø1.199, and b stays 3.25.
  std::vector<PathMove> bored = turnedShaft(-2);
  bored.push_back(move(false, {{{5, 5}}, {{0.6, -0.5}}}, 1, true));
  bored.push_back(move(true, {{{0.6, -0.5}}, {{0.6, -1}}}, 1, true));
  const StockFit b = fitStockOnOpen(s, bored, Unit::Inch);
  ASSERT_TRUE(b.changed);
  EXPECT_DOUBLE_EQ(b.settings.id, 1.199);
  EXPECT_EQ(b.message,
            "Stock set to Ø2.0625 with a Ø1.199 bore × 3.25 long to fit this program – check it in ⚙ Stock & "
            "Machine");
}

}  // namespace
}  // namespace tvx
