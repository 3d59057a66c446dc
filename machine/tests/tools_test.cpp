/*
 * Tests the tool-table helpers. A key is tool × 100 + offset, or the bare tool number when the
 * offset equals the tool, and T words resolve to keys against the table and the defaults. The
 * tests also cover ToolType names and families, insert outlines, size codes and nose radii,
 * centre-drill chart geometry and the built-in lists. editTool, addTool and moveTool return a
 * changed copy of the table. The tool() helper sets only key, type and name, so each test fills
 * just the fields it checks.
 */
#include "machine/tools.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tvx {
namespace {

ToolEntry tool(int n, ToolType type, const char* name = "") {
  ToolEntry e;
  e.n = n;
  e.type = type;
  e.name = name;
  return e;
}

// A T word resolves to a key that exists in the table or the defaults. T0404 gives 4 because its
// offset equals its tool. T0313 and T0414 stay whole because the defaults hold them. T0300, T0409
// and T1213 have no such entry and fall back to the tool number. T0 gives 0.
TEST(ToolKeys, TWordsMapToEntries) {
  const ToolTable defaults = builtInShopTools();
  const ToolTable table = {tool(4, ToolType::Center)};
  struct Case {
    int tword;
    int key;
  } cases[] = {
      {4, 4},   {404, 4}, {303, 3}, {313, 313},  // T0313 is its own tool through the default list
      {300, 3}, {100, 1}, {409, 4}, {414, 414}, {1212, 12}, {1213, 12}, {0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(toolKeyOfTWord(c.tword, table, defaults), c.key) << "T" << c.tword;
}

TEST(ToolKeys, SettingTheOffsetMovesTheKey) {
  // T0409 uses tool 4 until tool 4's offset is set to 9; then T0404 no longer finds it.
  ToolTable table = {tool(4, ToolType::ODTurn, "ROUGHER")};
  const ToolTable none;
  EXPECT_EQ(toolKeyOfTWord(409, table, none), 4);
  // The offset edit rewrites the key, so tool 4 with offset 9 becomes key 409.
  table = editTool(table, 0, "offset", "9", Unit::Inch).tools;
  EXPECT_EQ(table[0].n, 409);
  EXPECT_EQ(toolKeyOfTWord(409, table, none), 409);
  // Nothing sits at key 4 any more, so T0404 falls back to the bare tool number.
  EXPECT_EQ(toolKeyOfTWord(404, table, none), 4);
  EXPECT_EQ(findTool(table, 4), nullptr);
  // A missing key gives a placeholder named with a dash instead of failing.
  EXPECT_EQ(lookupTool(table, 4).name, "—");
}

// A key below 100 means the offset equals the tool, so 12 is T1212 and 99 is T9999, while 400 is
// tool 4 with offset 0. keyFor(tool, offset) must rebuild the same key, e.g. keyFor(99, 1) is
// 9901.
TEST(ToolKeys, NumberOffsetAndCode) {
  struct Case {
    int key, tool, offset;
    const char* code;
  } cases[] = {{4, 4, 4, "T0404"},    {414, 4, 14, "T0414"},  {400, 4, 0, "T0400"}, {0, 0, 0, "T0000"},
               {99, 99, 99, "T9999"}, {9901, 99, 1, "T9901"}, {12, 12, 12, "T1212"}};
  for (const Case& c : cases) {
    EXPECT_EQ(toolNumber(c.key), c.tool) << c.key;
    EXPECT_EQ(toolOffset(c.key), c.offset) << c.key;
    EXPECT_EQ(toolCode(c.key), c.code) << c.key;
    EXPECT_EQ(keyFor(c.tool, c.offset), c.key) << c.key;
  }
}

// The placeholder has type None and nr 0.03. The lookup returns nullopt only for an absent key; an
// entry with an empty name still yields "".
TEST(ToolKeys, PlaceholderAndNameLookup) {
  const ToolTable table = {tool(1, ToolType::ODTurn, "ROUGHER"), tool(2, ToolType::Finisher)};
  const ToolEntry missing = lookupTool(table, 7);
  EXPECT_EQ(missing.name, "—");
  EXPECT_EQ(missing.type, ToolType::None);
  EXPECT_DOUBLE_EQ(missing.nr, 0.03);
  const ToolNameLookup names = toolNameLookup(table);
  EXPECT_EQ(names(1), std::optional<std::string>("ROUGHER"));
  EXPECT_EQ(names(2), std::optional<std::string>(""));
  EXPECT_EQ(names(3), std::nullopt);
}

// The loop casts the enum values 0 to 9, and each name must round-trip through toolTypeFromName.
// "Part-off" is still read, as Facing, and an unknown name gives nullopt. Center counts as an
// inside type, while Boring is not a turning type.
TEST(ToolTypes, NamesFamiliesAndOldPartOff) {
  for (int i = 0; i < 10; ++i) {
    const ToolType t = static_cast<ToolType>(i);
    EXPECT_EQ(toolTypeFromName(toolTypeName(t)), t) << toolTypeName(t);
  }
  EXPECT_EQ(toolTypeFromName("Part-off"), ToolType::Facing);
  EXPECT_EQ(toolTypeFromName("Rougher"), std::nullopt);
  EXPECT_TRUE(isTurningType(ToolType::Facing));
  EXPECT_FALSE(isTurningType(ToolType::Boring));
  EXPECT_TRUE(isInsideType(ToolType::Center));
  EXPECT_FALSE(isInsideType(ToolType::Groove));
  EXPECT_TRUE(isDrillType(ToolType::Drill));
  EXPECT_FALSE(isDrillType(ToolType::Boring));
}

// The round RCMT, an empty code and an unknown code all allow 90°. insertTable holds ten inserts.
TEST(Inserts, LargestRampAngleOfEveryInsert) {
  struct Case {
    const char* code;
    double angle;
  } cases[] = {{"CNMG", 3}, {"DNMG", 30}, {"VNMG", 50}, {"TNMG", 25}, {"WNMG", 3}, {"SNMG", 43},
               {"CCMT", 3}, {"DCMT", 30}, {"VCMT", 50}, {"RCMT", 90}, {"", 90},    {"XNMG", 90}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(largestRampAngle(c.code), c.angle) << c.code;
  EXPECT_EQ(insertTable().size(), 10u);
}

// Interior angle in degrees at corner i of a closed polygon: the difference between the directions
// from b to its two neighbours. The + size − 1 wraps i = 0 to the last point without unsigned
// underflow. Example: neighbours at (1,0) and (0,1) from b give 0° and 90°, so 90.
double cornerAngleAt(const std::vector<Pt>& p, size_t i) {
  const Pt a = p[(i + p.size() - 1) % p.size()], b = p[i], c = p[(i + 1) % p.size()];
  const double d =
      std::fabs(std::atan2(a.y - b.y, a.x - b.x) - std::atan2(c.y - b.y, c.x - b.x)) * 180 / M_PI;
  // The raw difference can exceed 180: directions 170° and −170° give 340, which folds to 20.
  return d > 180 ? 360 - d : d;
}

TEST(Inserts, OutlinesHaveTheirCornerAngleAtTheLeftCorner) {
  struct Case {
    char shape;
    size_t corners;
    double angle;  // at the left-most corner, the cutting corner
  } cases[] = {{'C', 4, 80}, {'D', 4, 55}, {'V', 4, 35}, {'T', 3, 60}, {'W', 6, 80}, {'S', 4, 90}};
  for (const Case& c : cases) {
    const std::optional<InsertOutline> o = insertOutline(c.shape);
    ASSERT_TRUE(o) << c.shape;
    ASSERT_EQ(o->pts.size(), c.corners) << c.shape;
    size_t left = 0;
    // A point replaces the current one only if it is further left by more than 1e-12, so rounding
    // noise cannot move the pick off the first of two equally left corners.
    for (size_t i = 1; i < o->pts.size(); ++i)
      if (o->pts[i].x < o->pts[left].x - 1e-12) left = i;
    EXPECT_NEAR(cornerAngleAt(o->pts, left), c.angle, 1e-6) << c.shape;
    EXPECT_NEAR(o->pts[left].y, 0, 1e-12) << c.shape << ": the cutting corner lies on the X axis";
  }
  EXPECT_TRUE(insertOutline('R')->round);
  EXPECT_FALSE(insertOutline('X'));
  // The trigon's inner corners sit between the triangle's sides (0.5) and a hexagon (1).
  EXPECT_GT(trigonInnerRadius(), 0.5);
  EXPECT_LT(trigonInnerRadius(), 1);
}

// The outline must fit a 32-unit box centred on (20, 20), with the cutting corner at its left
// edge. An unknown code gives known false and uses the code itself as the title.
TEST(Inserts, PictureIsScaledTo32AndCentred) {
  const InsertPicture c = insertPicture("CNMG");
  ASSERT_TRUE(c.known);
  double x0 = 99, x1 = -99, y0 = 99, y1 = -99;
  for (Pt p : c.pts)
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  EXPECT_NEAR(std::max(x1 - x0, y1 - y0), 32, 1e-9);
  EXPECT_NEAR((x0 + x1) / 2, 20, 1e-9);
  EXPECT_NEAR((y0 + y1) / 2, 20, 1e-9);
  EXPECT_NEAR(c.corner.x, x0, 1e-9);
  EXPECT_TRUE(c.hole);
  EXPECT_EQ(c.title, "CNMG: 80° diamond – strong, for roughing");
  EXPECT_TRUE(insertPicture("CCMT").hole);
  EXPECT_TRUE(insertPicture("RCMT").round);
  const InsertPicture unknown = insertPicture("ZZZZ");
  EXPECT_FALSE(unknown.known);
  EXPECT_EQ(unknown.title, "ZZZZ");
}

// The inch ANSI size code is IC in eighths, thickness in sixteenths and nose in sixty-fourths, so
// 432 gives .5, .1875 and 1/32. A nose digit of 0 leaves nr empty, and anything but exactly three
// digits is rejected.
TEST(Inserts, AnsiSizeCode) {
  const std::optional<InsertSize> s = decodeInsertSize("432");
  ASSERT_TRUE(s);
  EXPECT_DOUBLE_EQ(s->ic, 0.5);
  EXPECT_DOUBLE_EQ(s->th, 0.1875);
  EXPECT_DOUBLE_EQ(*s->nr, 1 / 32.0);
  EXPECT_FALSE(decodeInsertSize("430")->nr);
  for (const char* bad : {"", "43", "4321", "43a", "1/2"}) EXPECT_FALSE(decodeInsertSize(bad)) << bad;
}

// Matching allows a small tolerance: .0313 and 1/32 both give index 3 in the inch list, and .81 mm
// matches .8 while .82 matches nothing. .0235 matches no inch radius.
TEST(Inserts, StandardNoseRadiiMatchWithinTolerance) {
  EXPECT_EQ(standardNoseRadiusIndex(0.0313, Unit::Inch), 3u);
  EXPECT_EQ(standardNoseRadiusIndex(1 / 32.0, Unit::Inch), 3u);
  EXPECT_EQ(standardNoseRadiusIndex(0.008, Unit::Inch), 1u);
  EXPECT_EQ(standardNoseRadiusIndex(0.0235, Unit::Inch), std::nullopt);
  EXPECT_EQ(standardNoseRadiusIndex(0.8, Unit::Millimetre), 2u);
  EXPECT_EQ(standardNoseRadiusIndex(0.81, Unit::Millimetre), 2u);
  EXPECT_EQ(standardNoseRadiusIndex(0.82, Unit::Millimetre), std::nullopt);
  EXPECT_EQ(standardNoseRadii(Unit::Inch).size(), 7u);
  EXPECT_EQ(standardNoseRadii(Unit::Millimetre).size(), 6u);
}

// A standard nose is written as a fraction (R1/32), any other as a decimal (R.0235). The holder
// note needs a holder length and is left out for a Boring entry even with hl 6. In millimetres,
// with no thickness set, that part is omitted.
TEST(Inserts, SizeSummary) {
  ToolEntry e = tool(1, ToolType::ODTurn);
  e.ic = 0.5, e.th = 0.1875, e.nr = 0.0313, e.hw = 1, e.hl = 6;
  EXPECT_EQ(insertSizeSummary(e, Unit::Inch), "IC 1/2 · 3/16 thick · R1/32 · holder drawn on the graph");
  e.hl = 0, e.nr = 0.0235;
  EXPECT_EQ(insertSizeSummary(e, Unit::Inch), "IC 1/2 · 3/16 thick · R.0235");
  e.type = ToolType::Boring, e.hl = 6;
  EXPECT_EQ(insertSizeSummary(e, Unit::Inch), "IC 1/2 · 3/16 thick · R.0235");
  ToolEntry m = tool(1, ToolType::ODTurn);
  m.ic = 12.7, m.nr = 0.8;
  EXPECT_EQ(insertSizeSummary(m, Unit::Millimetre), "IC 12.7 · R.8");
}

// A centre drill with the chart's sizes for `size`.
ToolEntry chartDrill(int size) {
  ToolEntry e = tool(4, ToolType::Center);
  // findCenterDrill is dereferenced directly, so size must be in the chart.
  applyCenterDrillSize(e, *findCenterDrill(size), Unit::Inch);
  return e;
}

// For each chart size, point length is the pilot length plus the cone from pilot radius rp to body
// radius h. That cone grows radially by tan 30° (0.57735) per unit of depth. cutRadiusAt follows
// this profile, is 0 above the tip and never exceeds the body radius.
TEST(CenterDrills, PointGeometryFollowsTheChart) {
  for (const CenterDrillSize& s : centerDrillChart()) {
    const ToolEntry e = chartDrill(s.size);
    const double h = s.body / 2, rp = s.pilot / 2, lp = s.pilotLength;
    const double full = lp + (h - rp) / 0.57735;
    EXPECT_NEAR(pointLength(e), full, 1e-12) << s.size;
    EXPECT_NEAR(cutRadiusAt(e, full), h, 1e-12) << s.size;
    EXPECT_NEAR(cutRadiusAt(e, full + 1), h, 1e-12) << s.size << ": the body, not wider";
    EXPECT_NEAR(cutRadiusAt(e, lp), rp, 1e-12) << s.size << ": the pilot";
    // Halfway up the pilot's own point the radius is rp / 2, so that point widens by 1.6643 per
    // unit of depth.
    EXPECT_NEAR(cutRadiusAt(e, rp / 1.6643 / 2), rp / 2, 1e-12) << s.size << ": the pilot's own point";
    EXPECT_DOUBLE_EQ(cutRadiusAt(e, -0.01), 0) << s.size;
    // A countersink as wide as the body needs the full point length. A wider one, or a zero
    // diameter, has no depth.
    EXPECT_NEAR(*depthForCountersink(e, s.body), full, 1e-12) << s.size;
    EXPECT_FALSE(depthForCountersink(e, s.body + 0.001)) << s.size;
    EXPECT_FALSE(depthForCountersink(e, 0)) << s.size;
    EXPECT_EQ(e.csz, std::to_string(s.size));
    EXPECT_DOUBLE_EQ(e.bl, s.stickOut);
  }
  // Every chart hole: drilling to its tip depth gives its countersink Ø.
  for (const CenterHoleRow& row : centerHoleChart()) {
    const std::optional<double> depth = centerHoleTipDepth(row);
    // A chart row with drill 0 names no drill, so it has no tip depth.
    if (row.drill == 0) {
      EXPECT_FALSE(depth) << row.weight;
      continue;
    }
    ASSERT_TRUE(depth) << row.weight;
    EXPECT_NEAR(cutRadiusAt(chartDrill(row.drill), *depth) * 2, row.aValue, 1e-9) << row.weight;
  }
  // #2 for a 1 lb part: 3/16 countersink at .0781 + (.09375 − .03905) ÷ tan 30°.
  EXPECT_NEAR(*centerHoleTipDepth(centerHoleChart()[0]), 0.0781 + (0.09375 - 0.03905) / 0.57735, 1e-12);
}

TEST(CenterDrills, MissingPilotSizesAndDrills) {
  ToolEntry c = tool(4, ToolType::Center);
  c.bd = 0.5;  // no pilot given: 0.4375 × h, twice as long as its radius
  // Body .5 gives h .25 and a pilot radius of .4375 × .25 = .109375. The pilot is .21875 long,
  // then the cone rises to .25.
  EXPECT_NEAR(pointLength(c), 2 * 0.109375 + (0.25 - 0.109375) / 0.57735, 1e-12);
  ToolEntry d = tool(5, ToolType::Drill);
  d.bd = 0.25;
  // A plain drill has only the pointed tip: radius .125 gives a length of .125 / 1.6643, and below
  // that the radius stays .125.
  EXPECT_NEAR(pointLength(d), 0.125 / 1.6643, 1e-12);
  EXPECT_NEAR(cutRadiusAt(d, 0.05), 0.05 * 1.6643, 1e-12);
  EXPECT_NEAR(cutRadiusAt(d, 2), 0.125, 1e-12);
}

TEST(CenterDrills, ChartTextsAndMetricSizes) {
  // Each label shows the chart number, body fraction and part weight.
  EXPECT_EQ(centerDrillSizeLabel(2), "#2 · 3/16″ (to 1 lb)");
  EXPECT_EQ(centerDrillSizeLabel(10), "#10 · 1″ (to 2,000 lb)");
  EXPECT_EQ(centerDrillSizeLabel(1), "#1 · 1/8″ (under 1 lb)");
  EXPECT_EQ(centerDrillSizeLabel(6), "#6 · 1/2″ (to ~250 lb)");
  ToolEntry e = tool(4, ToolType::Center);
  // In millimetres the chart's inch sizes are converted: #3 has body .25 in, so 6.35 mm, and
  // stick-out 2 in, so 50.8 mm.
  applyCenterDrillSize(e, *findCenterDrill(3), Unit::Millimetre);
  EXPECT_DOUBLE_EQ(e.bd, 6.35);
  EXPECT_DOUBLE_EQ(e.pd, 2.7762);
  EXPECT_DOUBLE_EQ(e.pl, 2.7762);
  EXPECT_DOUBLE_EQ(e.bl, 50.8);
  EXPECT_EQ(findCenterDrill(0), nullptr);
}

// The shop list holds seven entries in T-code order, and #6 is its centre drill. An empty user
// list makes defaultToolList fall back to the shop list; a one-entry list gives one entry.
TEST(ToolLists, BuiltInListsAndDefaults) {
  const ToolTable shop = builtInShopTools();
  ASSERT_EQ(shop.size(), 7u);
  const char* codes[] = {"T0101", "T0202", "T0303", "T0313", "T0404", "T0414", "T0505"};
  for (size_t i = 0; i < shop.size(); ++i) EXPECT_EQ(toolCode(shop[i].n), codes[i]);
  EXPECT_EQ(shop[4].csz, "6");
  EXPECT_EQ(defaultToolList({}).size(), 7u);
  EXPECT_EQ(defaultToolList(firstStartTools()).size(), 1u);
  EXPECT_EQ(firstStartTools()[0].name, "OD Turning");
  EXPECT_EQ(templateTools()[2].type, ToolType::Boring);
  EXPECT_EQ(paletteColour(9), "#f59e0b");
  EXPECT_EQ(savedDefaultMessage(1), "⭐ Saved 1 tool as your default – new programs use them by T number");
  EXPECT_EQ(savedDefaultMessage(3), "⭐ Saved 3 tools as your default – new programs use them by T number");
}

// With offSet true, the old separate offset folds into the key: 14 gives 414, an offset equal to
// the tool gives 4, 0 gives 400, 140 is capped to 99 (499) and −3 becomes 0 (400). With offSet
// false the key stays the tool number.
TEST(ToolLists, OldOffsetFieldsConvert) {
  struct Case {
    int n;
    double off;
    bool offSet;
    int key;
  } cases[] = {{4, 14, true, 414},  {4, 4, true, 4},    {4, 0, true, 400},
               {4, 140, true, 499}, {4, -3, true, 400}, {4, 14, false, 4}};
  for (const Case& c : cases) {
    ToolEntry e = tool(c.n, ToolType::ODTurn);
    convertOldOffset(e, c.off, c.offSet);
    EXPECT_EQ(e.n, c.key) << c.off << " " << c.offSet;
  }
}

// A typed tool number is rounded (2.6 gives 3) and capped at 99. Negative or non-numeric input is
// refused, and the key stays. An edit that repeats an existing key still goes through but returns
// a warning, and duplicateKeys then reports that key.
TEST(ToolEdits, ToolAndOffsetNumbers) {
  const ToolTable table = {tool(4, ToolType::ODTurn), tool(414, ToolType::Drill), tool(5, ToolType::Drill)};
  struct Case {
    size_t row;
    const char* field;
    const char* typed;
    int key;
    const char* message;
  } cases[] = {
      {0, "tool", "6", 6, ""},    // the offset follows while it equals the tool
      {1, "tool", "6", 614, ""},  // a set offset stays
      {0, "tool", "2.6", 3, ""},
      {0, "tool", "120", 99, ""},
      {0, "tool", "-1", 4, ""},
      {0, "tool", "abc", 4, ""},
      {0, "offset", "0", 400, ""},
      {0, "offset", "14", 414, "T0414 is already in the list – change the tool or offset"},
      {0, "tool", "5", 5, "T0505 is already in the list – change the tool or offset"},
  };
  for (const Case& c : cases) {
    const ToolTableChange r = editTool(table, c.row, c.field, c.typed, Unit::Inch);
    EXPECT_EQ(r.tools[c.row].n, c.key) << c.field << " " << c.typed;
    EXPECT_EQ(r.message, c.message) << c.field << " " << c.typed;
  }
  EXPECT_EQ(duplicateKeys(editTool(table, 0, "tool", "5", Unit::Inch).tools), std::vector<int>{5});
}

// In an inch table a typed ANSI size fills ic, th and nr, while nose digit 0 keeps the old nr. In
// millimetres the size code is only stored. A width sets nr to half its value and clears the
// insert code. Negative or unreadable sizes become 0.
TEST(ToolEdits, SizesWidthAndNumbers) {
  ToolEntry turn = tool(1, ToolType::ODTurn);
  turn.ins = "CNMG", turn.nr = 0.0156;
  const ToolTable table = {turn};
  ToolEntry e = editTool(table, 0, "isz", "432", Unit::Inch).tools[0];
  EXPECT_EQ(e.isz, "432");
  EXPECT_DOUBLE_EQ(e.ic, 0.5);
  EXPECT_DOUBLE_EQ(e.th, 0.1875);
  EXPECT_DOUBLE_EQ(e.nr, 1 / 32.0);
  e = editTool(table, 0, "isz", "430", Unit::Inch).tools[0];
  EXPECT_DOUBLE_EQ(e.nr, 0.0156);
  e = editTool(table, 0, "isz", "432", Unit::Millimetre).tools[0];  // metric: stored only
  EXPECT_EQ(e.isz, "432");
  EXPECT_DOUBLE_EQ(e.ic, 0);
  EXPECT_DOUBLE_EQ(e.nr, 0.0156);
  e = editTool(table, 0, "width", "0.047", Unit::Inch).tools[0];
  EXPECT_DOUBLE_EQ(e.nr, 0.0235);
  EXPECT_EQ(e.ins, "");
  EXPECT_DOUBLE_EQ(editTool(table, 0, "bd", "-2", Unit::Inch).tools[0].bd, 0);
  EXPECT_DOUBLE_EQ(editTool(table, 0, "bl", "x", Unit::Inch).tools[0].bl, 0);
  EXPECT_DOUBLE_EQ(editTool(table, 0, "hl", "6.5", Unit::Inch).tools[0].hl, 6.5);
  // "other" marks a non-standard nose with nro 1, and picking index 2 clears it again.
  e = editTool(table, 0, "nrSel", "other", Unit::Inch).tools[0];
  EXPECT_EQ(e.nro, 1);
  e = editTool({e}, 0, "nrSel", "2", Unit::Inch).tools[0];
  EXPECT_EQ(e.nro, 0);
  EXPECT_DOUBLE_EQ(e.nr, 0.0156);
  // An unknown insert code is refused and the old one stays. A colour of "red" leaves col empty.
  EXPECT_EQ(editTool(table, 0, "ins", "QQQQ", Unit::Inch).tools[0].ins, "CNMG");
  EXPECT_EQ(editTool(table, 0, "col", "red", Unit::Inch).tools[0].col, "");
}

TEST(ToolEdits, CenterDrillSizes) {
  ToolEntry c = tool(4, ToolType::Center);
  applyCenterDrillSize(c, *findCenterDrill(6), Unit::Inch);
  const ToolTable table = {c};
  // Changing the pilot Ø no longer matches the chart, so the chart size is cleared.
  EXPECT_EQ(editTool(table, 0, "pd", ".2", Unit::Inch).tools[0].csz, "");
  EXPECT_EQ(editTool(table, 0, "bl", "4", Unit::Inch).tools[0].csz, "6");  // stick-out is no chart size
  // Picking chart size 3 loads its body .25 and stick-out 2.
  const ToolEntry three = editTool(table, 0, "csz", "3", Unit::Inch).tools[0];
  EXPECT_EQ(three.csz, "3");
  EXPECT_DOUBLE_EQ(three.bd, 0.25);
  EXPECT_DOUBLE_EQ(three.bl, 2);
}

// Switching to Groove clears the insert and sets nr to .0625 in or 1.5 mm. For this entry named
// "#3 CENTER", Center gives chart size 3 and orientation up. Boring keeps the insert and sets body
// .625 and length 3. Drill in millimetres sets 6 and 100. An unknown type name leaves the type at
// ODTurn.
TEST(ToolEdits, TypeChangesBringTheirSizes) {
  ToolEntry t = tool(3, ToolType::ODTurn, "#3 CENTER");
  t.ins = "CNMG", t.nr = 0;
  const ToolTable table = {t};
  ToolEntry g = editTool(table, 0, "type", "Groove", Unit::Inch).tools[0];
  EXPECT_EQ(g.ins, "");
  EXPECT_DOUBLE_EQ(g.nr, 0.0625);
  EXPECT_DOUBLE_EQ(editTool(table, 0, "type", "Groove", Unit::Millimetre).tools[0].nr, 1.5);
  ToolEntry c = editTool(table, 0, "type", "Center", Unit::Inch).tools[0];
  EXPECT_EQ(c.csz, "3");
  EXPECT_DOUBLE_EQ(c.pd, 0.1093);
  EXPECT_EQ(c.ori, "up");
  ToolEntry b = editTool(table, 0, "type", "Boring", Unit::Inch).tools[0];
  EXPECT_EQ(b.ins, "CNMG");
  EXPECT_DOUBLE_EQ(b.bd, 0.625);
  EXPECT_DOUBLE_EQ(b.bl, 3);
  ToolEntry d = editTool(table, 0, "type", "Drill", Unit::Millimetre).tools[0];
  EXPECT_DOUBLE_EQ(d.bd, 6);
  EXPECT_DOUBLE_EQ(d.bl, 100);
  EXPECT_EQ(editTool(table, 0, "type", "Lathe", Unit::Inch).tools[0].type, ToolType::ODTurn);
}

// An accepted edit clears auto_ and so makes the entry the user's. completeToolTable then stops
// turning it into a boring bar for a key that runs an inside profile.
TEST(ToolEdits, AnEditedEntryIsTheUsers) {
  ToolEntry made = tool(1, ToolType::ODTurn, "FROM COMMENT");
  made.auto_ = 1;
  const ToolTable table = {made};
  EXPECT_EQ(editTool(table, 0, "name", "MY ROUGHER", Unit::Inch).tools[0].auto_, 0);
  EXPECT_EQ(editTool(table, 0, "tool", "x", Unit::Inch).tools[0].auto_, 1);  // a refused edit changes nothing
  // An inside profile no longer turns the user's tool into a boring bar.
  const ToolTable mine = editTool(table, 0, "name", "MY ROUGHER", Unit::Inch).tools;
  EXPECT_EQ(completeToolTable(mine, {}, {1}, {1}, "T0101\n", Unit::Inch).tools[0].type, ToolType::ODTurn);
  EXPECT_EQ(completeToolTable(table, {}, {1}, {1}, "T0101\n", Unit::Inch).tools[0].type, ToolType::Boring);
}

// addTool appends key 415 after 414 here, with a "Tool" name, the unit's default nose (.8 mm) and
// the palette colour. An empty table starts at 1. moveTool puts row from before or after row to;
// moving a row onto itself changes nothing.
TEST(ToolEdits, AddAndMoveRows) {
  ToolTable table = {tool(1, ToolType::ODTurn), tool(414, ToolType::Drill)};
  table = addTool(table, Unit::Millimetre);
  EXPECT_EQ(table.back().n, 415);
  EXPECT_EQ(table.back().name, "Tool 415");
  EXPECT_DOUBLE_EQ(table.back().nr, 0.8);
  EXPECT_EQ(table.back().col, paletteColour(415));
  EXPECT_EQ(addTool({}, Unit::Inch)[0].n, 1);
  auto order = [](const ToolTable& t) {
    std::vector<int> keys;
    for (const ToolEntry& e : t) keys.push_back(e.n);
    return keys;
  };
  EXPECT_EQ(order(moveTool(table, 0, 2, true)), (std::vector<int>{414, 415, 1}));
  EXPECT_EQ(order(moveTool(table, 0, 2, false)), (std::vector<int>{414, 1, 415}));
  EXPECT_EQ(order(moveTool(table, 2, 0, false)), (std::vector<int>{415, 1, 414}));
  EXPECT_EQ(order(moveTool(table, 1, 1, true)), (std::vector<int>{1, 414, 415}));
}

}  // namespace
}  // namespace tvx
