/*
 * Tests for the measure tool: snapping on a small lathe path seen in a front view, a free point on
 * a mill and on a flipped lathe, how picks pair up, the results and labels checked against
 * hand-worked numbers, outline corners found in hand-made stock profiles, and the per-tool limits.
 * Settings come from stored JSON, and the moves are built by helpers shared by every test. With
 * 100 pixels per inch, a lathe point (r, 0, Z) lands at screen x 400 + 100 Z, y 300 − 100 r. For
 * example, (1.0, 0, −1.0) lands at (300, 200).
 */
#include "view/measure.h"

#include <gtest/gtest.h>

#include <cmath>

#include "api/settings_json.h"

namespace tvx {
namespace {

using Json = nlohmann::json;

// Settings are read from their stored JSON form, so each case gets the defaults a loaded file
// would have.
Settings settings(const char* stored) { return readSettings(Json::parse(stored)); }

Move move(MoveType type, std::vector<Point> pts, int tn = 1, int ln = 0) {
  Move m;
  m.type = type;
  // The mode follows the type: 1 for a feed and 0 for a rapid. The tool key and line default to 1
  // and 0.
  m.mode = type == MoveType::Feed ? 1 : 0;
  m.pts = std::move(pts);
  m.tn = tn;
  m.ln = ln;
  return m;
}

// Front view, 800 × 600, 100 pixels per inch, no pan: screen x = 400 + 100 Z, y = 300 − 100 r.
ViewState front() {
  ViewState v;
  v.s = 100, v.width = 800, v.height = 600;
  return v;
}

// A function-local static builds the path once, so every case shares one vector and the returned
// reference stays valid.
const std::vector<Move>& path() {
  static const std::vector<Move> moves = {
      move(MoveType::Rapid, {{1.5, 0, 0.5}, {1.0, 0, 0.1}}),
      move(MoveType::Feed, {{1.0, 0, 0.1}, {1.0, 0, -1.0}}),  // OD, screen y 200 from x 410 to 300
      move(MoveType::Feed, {{1.0, 0, -1.0}, {1.2, 0, -1.0}}),
      move(MoveType::Feed, {{1.2, 0, -1.0}, {1.5, 0, -1.3}, {1.2, 0, -1.6}}),  // an arc's points
      move(MoveType::Rapid, {{1.2, 0, -1.6}, {2.0, 0, 0.5}}),                  // ends at (450, 100)
  };
  return moves;
}

// One snapping case: the pointer position, whether rapids are drawn, the view's yaw, the outline
// offered, the expected kind (nothing means no snap) and the expected point.
struct SnapCase {
  const char* what;
  double x, y;
  bool rapids;
  double yaw;
  PartOutline outline;
  std::optional<SnapKind> kind;
  Point pt;
};

TEST(MeasureSnap, StagesInOrderNearestWithinAStage) {
  const Settings lathe = settings(R"({"type":"lathe","dia":1})");
  const PartOutline part{{{1.25, 0, 0}, {-1.25, 0, 0}}, {{1.25, 0, -0.5}, {-1.25, 0, -0.5}}};
  // Traced through snapAt: (305, 203) is 5² + 3² = 34 from the feed end at (300, 200), inside 18²
  // = 324. On the first feed, (350, 205) gives t = 6600 / 12100, so Z = 0.1 − 1.1 · 6600 / 12100 =
  // −0.5, and it is 5 px off, inside 9. The hidden rapid falls through to open space: h = 0.55 and
  // v = 2, which give (2, 0, 0.55).
  const SnapCase cases[] = {
      {"feed end", 305, 203, true, 0, {}, SnapKind::EndPoint, {1.0, 0, -1.0}},
      {"its mirror below the centre line", 303, 398, true, 0, {}, SnapKind::EndPoint, {-1.0, 0, -1.0}},
      {"rapid end with rapids shown", 455, 100, true, 0, {}, SnapKind::RapidEnd, {2.0, 0, 0.5}},
      {"rapids hidden: open space", 455, 100, false, 0, {}, SnapKind::Free, {2.0, 0, 0.55}},
      {"arc point", 272, 152, true, 0, {}, SnapKind::ArcPoint, {1.5, 0, -1.3}},
      {"on path at the same fraction in space", 350, 205, true, 0, {}, SnapKind::OnPath, {1.0, 0, -0.5}},
      {"part corner at the raw bar end", 405, 178, true, 0, part, SnapKind::PartCorner, {1.25, 0, 0}},
      {"part edge", 350, 170, true, 0, part, SnapKind::PartEdge, {1.25, 0, -0.5}},
      {"free point", 150, 500, true, 0, {}, SnapKind::Free, {-2.0, 0, -2.5}},
      {"nothing in a turned view", 150, 500, true, 0.4, {}, std::nullopt, {}},
  };
  // Each case starts again from the untouched front view and only changes the yaw, so a turned
  // case cannot leak into the next one.
  for (const SnapCase& c : cases) {
    ViewState view = front();
    view.yaw = c.yaw;
    ViewOptions opt;
    opt.rap = c.rapids;
    const auto snap = snapAt(c.x, c.y, path(), lathe, view, {5, 0}, opt, c.outline);
    ASSERT_EQ(snap.has_value(), c.kind.has_value()) << c.what;
    if (!snap) continue;
    EXPECT_EQ(snap->kind, *c.kind) << c.what;
    EXPECT_NEAR(snap->pt.x, c.pt.x, 1e-9) << c.what;
    EXPECT_NEAR(snap->pt.z, c.pt.z, 1e-9) << c.what;
  }
}

TEST(MeasureSnap, FreePointInAMillFrontViewAndAFlippedLathe) {
  ViewOptions opt;
  // With an empty program, (500, 100) in the front view gives h = 1 and v = 2, and a mill maps
  // these to X 1, Z 2.
  const auto mill = snapAt(500, 100, {}, settings(R"({"type":"mill"})"), front(), {0, 0}, opt, {});
  ASSERT_TRUE(mill);
  EXPECT_EQ(mill->kind, SnapKind::Free);
  EXPECT_NEAR(mill->pt.x, 1, 1e-12);
  EXPECT_NEAR(mill->pt.y, 0, 1e-12);
  EXPECT_NEAR(mill->pt.z, 2, 1e-12);
  // Drawn with Z growing to the left, a point left of the centre has a positive Z.
  const auto flipped =
      snapAt(300, 300, {}, settings(R"({"type":"lathe","flip":-1})"), front(), {0, 0}, opt, {});
  ASSERT_TRUE(flipped);
  EXPECT_NEAR(flipped->pt.z, 1, 1e-12);
}

// The third pick empties the pair before it is stored, so only the newest point remains.
TEST(MeasurePicks, AThirdClickStartsANewPair) {
  std::vector<Point> picks;
  addPick(picks, {1, 0, 0});
  addPick(picks, {2, 0, 0});
  ASSERT_EQ(picks.size(), 2u);
  addPick(picks, {3, 0, 0});
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].x, 3);
}

// One results case: the stored settings, the unit, the two picks and the exact lines expected.
struct ResultCase {
  const char* what;
  const char* settings;
  Unit unit;
  Point p1, p2;
  std::vector<std::string> lines;
};

TEST(MeasureResults, HandWorkedNumbers) {
  // For the first case, dr = 0.2 and dz = −1, so ΔX doubles to 0.4, the distance is hypot(0.2, 1)
  // ≈ 1.0198 and the angle is atan2(0.2, 1) ≈ 11.31°, shown as 11.3. In the metric case, √(2.5² +
  // 20.1234²) ≈ 20.278. On the mill, ΔZ 0.00004 rounds to 0 at 4 decimals.
  const ResultCase cases[] = {
      {"OD end to shoulder, diameter mode",
       R"({"type":"lathe","dia":1})",
       Unit::Inch,
       {1.0, 0, 0},
       {1.2, 0, -1},
       {"ΔX 0.4 (dia)", "ΔZ -1", "Distance 1.0198", "Angle 11.3° from Z"}},
      {"radius mode",
       R"({"type":"lathe","dia":0})",
       Unit::Inch,
       {1.0, 0, 0},
       {1.2, 0, -1},
       {"ΔX 0.2", "ΔZ -1", "Distance 1.0198", "Angle 11.3° from Z"}},
      {"a pick on the mirror side reads as its radius",
       R"({"type":"lathe","dia":1})",
       Unit::Inch,
       {-1.0, 0, 0},
       {1.2, 0, -1},
       {"ΔX 0.4 (dia)", "ΔZ -1", "Distance 1.0198", "Angle 11.3° from Z"}},
      {"metric: 3 decimals",
       R"({"type":"lathe","dia":1})",
       Unit::Millimetre,
       {10, 0, 0},
       {12.5, 0, -20.1234},
       {"ΔX 5 (dia)", "ΔZ -20.123", "Distance 20.278", "Angle 7.1° from Z"}},
      {"one point picked twice",
       R"({"type":"lathe","dia":1})",
       Unit::Inch,
       {1, 0, -1},
       {1, 0, -1},
       {"ΔX 0 (dia)", "ΔZ 0", "Distance 0", "Angle 0.0° from Z"}},
      {"a pure X step",
       R"({"type":"lathe","dia":1})",
       Unit::Inch,
       {1, 0, -1},
       {1.25, 0, -1},
       {"ΔX 0.5 (dia)", "ΔZ 0", "Distance 0.25", "Angle 90.0° from Z"}},
      {"mill",
       R"({"type":"mill"})",
       Unit::Inch,
       {0, 0, 0},
       {3, -4, 0.00004},
       {"ΔX 3", "ΔY -4", "ΔZ 0", "Distance 5"}},
  };
  for (const ResultCase& c : cases) {
    const MeasureResult r = measureResults(c.p1, c.p2, settings(c.settings), c.unit);
    EXPECT_EQ(r.lines, c.lines) << c.what;
  }
  // With no dia field the expected ΔX is the doubled 0.4, so the parsed settings read as diameter
  // mode. The stored angle keeps 2 decimals, and dy stays empty on a lathe.
  const MeasureResult r =
      measureResults({1, 0, 0}, {1.2, 0, -1}, settings(R"({"type":"lathe"})"), Unit::Inch);
  EXPECT_DOUBLE_EQ(r.dx, 0.4);
  EXPECT_DOUBLE_EQ(r.d, 1.0198);
  EXPECT_DOUBLE_EQ(*r.angle, 11.31);
  EXPECT_FALSE(r.dy);
}

TEST(MeasureResults, LabelsAndTheHoverBox) {
  const Settings lathe = settings(R"({"type":"lathe","dia":1})");
  // A pick below the centre line shows its radius doubled, so −1 reads X 2.
  EXPECT_EQ(pointLabel({-1, 0, -1}, lathe, Unit::Inch), "X 2  Z -1");
  // Z −0.00001 rounds to zero at 4 decimals and must show as 0, never "-0".
  EXPECT_EQ(pointLabel({0.0625, 0, -0.00001}, lathe, Unit::Inch), "X 0.125  Z 0");
  EXPECT_EQ(pointLabel({1, 2.5, -3}, settings(R"({"type":"mill"})"), Unit::Millimetre), "X 1 Y 2.5 Z -3");
  const Snap corner{{1.2, 0, -1}, SnapKind::PartCorner};
  EXPECT_EQ(hoverLines(corner, {}, lathe, Unit::Inch),
            (std::vector<std::string>{"X 2.4  Z -1", "🔒 part corner"}));
  // With one pick, only the first three result lines follow the label, so the angle line is left
  // out.
  EXPECT_EQ(
      hoverLines({{1.2, 0, -1}, SnapKind::Free}, {{1, 0, 0}}, lathe, Unit::Inch),
      (std::vector<std::string>{"X 2.4  Z -1", "free point", "ΔX 0.4 (dia)", "ΔZ -1", "Distance 1.0198"}));
}

// A hand-made profile of bar stock 3 in across and 4 in long, 400 samples 0.01 apart from
// End A's face (Z 0) towards the chuck.
StockProfile profileOf(const std::function<double(double)>& od, const std::function<double(double)>& id) {
  // There are 400 samples, so od and id each hold 401 values, from sample 0 through sample 400.
  // The eu entries are filled with NaN.
  StockProfile p;
  p.samples = {400, 0.01};
  for (int k = 0; k <= 400; ++k) {
    p.od.push_back(static_cast<float>(od(k * 0.01)));
    p.id.push_back(static_cast<float>(id(k * 0.01)));
    p.eu.push_back(NAN);
  }
  return p;
}

// Only corners above the centre line are kept: mirror copies are dropped, and so is any corner at
// r 0.
std::vector<Point> upper(const PartOutline& o) {
  std::vector<Point> out;
  for (const Point& p : o.corners)
    if (p.x > 0) out.push_back(p);
  return out;
}

TEST(PartOutline, CornersOfCutMaterial) {
  // Here e = max(2.5 · 0.01, 0.003 · 3) = 0.025, so the 0.5 jump at d = 1 counts as a step, giving
  // its corners at the old radius and at the new one.
  const Settings bar = settings(R"({"type":"lathe","stock":1,"a":3,"b":4})");
  auto none = [](double) { return 0.0; };

  // A shoulder 1 in from the face: both ends of the step, and the first and last samples.
  const PartOutline shoulder =
      partOutline(profileOf([](double d) { return d < 1 ? 1.0 : 1.5; }, none), bar, 1);
  const auto s = upper(shoulder);
  ASSERT_EQ(s.size(), 4u);
  EXPECT_NEAR(s[1].x, 1.0, 1e-6);
  EXPECT_NEAR(s[1].z, -1.0, 1e-9);
  EXPECT_NEAR(s[2].x, 1.5, 1e-6);
  EXPECT_NEAR(s[2].z, -1.0, 1e-9);
  // Every corner also below the centre line; the edge every sample (400 samples), both halves.
  EXPECT_EQ(shoulder.corners.size(), 8u);
  // count / 400 = 1, so every one of the 401 samples joins the edge, once above and once below.
  // There is no bore, so there is no inner line.
  EXPECT_EQ(shoulder.edge.size(), 2u * 401);

  // A bore 2 in deep: the inner line's step is found too; r 0 is one corner, not two.
  const PartOutline bore =
      partOutline(profileOf([](double) { return 1.5; }, [](double d) { return d < 2 ? 0.5 : 0.0; }), bar, 1);
  bool inner = false;
  for (const Point& p : bore.corners)
    inner = inner || (std::fabs(p.x - 0.5) < 1e-6 && std::fabs(p.z + 2) < 1e-9);
  EXPECT_TRUE(inner);
  int axis = 0;
  // The inner line drops to r 0 at the end, and addUnique merges r and −r there, so the axis
  // corner appears once.
  for (const Point& p : bore.corners) axis += std::fabs(p.x) < 1e-9 && std::fabs(p.z + 4) < 1e-9;
  EXPECT_EQ(axis, 1);
}

TEST(PartOutline, AChamferEndIsACornerWithASharpAndARoundNose) {
  const Settings bar = settings(R"({"type":"lathe","stock":1,"a":3,"b":4})");
  auto none = [](double) { return 0.0; };
  // 45° from r 1 at the face to r 1.5 at 0.5 in, then the bar: no step anywhere.
  auto sharp = [](double d) { return std::min(1.0 + d, 1.5); };
  // The same left by an insert with a 1/32 nose radius: the corner is rounded.
  auto round = [](double d) {
    // The nose circle of radius rho touches both the 45° line and r 1.5. Its centre sits at depth
    // dc and radius rc, and between the two tangent points the profile follows the circle.
    const double rho = 0.03125, dc = 0.5 + rho * (std::sqrt(2.0) - 1), rc = 1.5 - rho;
    if (d <= dc - rho / std::sqrt(2.0)) return 1.0 + d;
    if (d >= dc) return 1.5;
    return rc + std::sqrt(rho * rho - (d - dc) * (d - dc));
  };
  for (const auto& [what, od] : {std::pair<const char*, std::function<double(double)>>{"sharp", sharp},
                                 std::pair<const char*, std::function<double(double)>>{"round", round}}) {
    // With n = ceil(0.025 / 0.01) = 3 and slopeLimit 0.015, the sharp bend gives changes of 0.02,
    // 0.03 and 0.02 at samples 49, 50 and 51. That run closes on its largest change, so it yields
    // one corner near d 0.5.
    const auto c = upper(partOutline(profileOf(od, none), bar, 1));
    // The face, the chamfer's end (one corner for the whole bend), the last sample.
    ASSERT_EQ(c.size(), 3u) << what;
    EXPECT_NEAR(c[1].z, -0.5, 0.05) << what;
    EXPECT_NEAR(c[1].x, 1.5, 0.05) << what;
  }
}

TEST(ToolLimits, RowsInOrderOfFirstUseWithExtentsAndTimes) {
  auto timed = [](Move m, double t0, double t1) {
    m.t0 = t0, m.t1 = t1;
    return m;
  };
  // Tool 1's feed X values of 1 and 0.8 double to 2 and 1.6, and its rapid X 1.2 doubles to 2.4.
  // Its time is 2 + 0.5 + 1.5. The untimed rapid of key 0 adds nothing to its time, and its X 2
  // becomes the program's rapid high of 4.
  const std::vector<Move> moves = {
      move(MoveType::Rapid, {{2, 0, 1}, {1.5, 0, 0.5}}, 0, 0),  // before any T word
      timed(move(MoveType::Feed, {{1, 0, 0}, {1, 0, -1}}, 1, 2), 0, 2),
      timed(move(MoveType::Feed, {{0.5, 0, 0}, {0.5, 0, -0.5}}, 2, 5), 2, 3),
      timed(move(MoveType::Rapid, {{1.2, 0, 0.1}, {1.5, 0, 1}}, 1, 8), 3, 3.5),
      timed(move(MoveType::Feed, {{0.8, 0, 0}, {0.8, 0, -2}}, 1, 9), 3.5, 5),
  };
  const ToolLimits dia = toolLimits(moves, settings(R"({"type":"lathe","dia":1})"));
  ASSERT_EQ(dia.rows.size(), 3u);
  EXPECT_EQ(dia.rows[0].key, 0);
  EXPECT_EQ(dia.rows[1].key, 1);
  EXPECT_EQ(dia.rows[2].key, 2);
  const ToolLimitRow& t1 = dia.rows[1];
  EXPECT_EQ(t1.line, 2);
  EXPECT_EQ(t1.feed.lo[0], 1.6);  // both uses: X 2 and X 1.6
  EXPECT_EQ(t1.feed.hi[0], 2.0);
  EXPECT_EQ(t1.feed.lo[2], -2);
  EXPECT_EQ(t1.rapid.lo[0], 2.4);
  EXPECT_EQ(t1.rapid.hi[2], 1);
  EXPECT_DOUBLE_EQ(t1.time, 2 + 0.5 + 1.5);
  EXPECT_FALSE(dia.rows[0].feed.any);
  EXPECT_EQ(dia.rows[0].rapid.hi[0], 4);
  EXPECT_EQ(dia.rows[0].time, 0);
  EXPECT_EQ(dia.feed.lo[0], 1.0);  // the program: T2's X 1
  EXPECT_EQ(dia.rapid.hi[0], 4.0);

  const ToolLimits radius = toolLimits(moves, settings(R"({"type":"lathe","dia":0})"));
  EXPECT_EQ(radius.rows[1].feed.hi[0], 1.0);

  const ToolLimits mill =
      toolLimits({move(MoveType::Feed, {{1, -2, 0}, {3, 4, -1}}, 1, 0)}, settings(R"({"type":"mill"})"));
  EXPECT_EQ(mill.rows[0].feed.lo[1], -2);
  EXPECT_EQ(mill.rows[0].feed.hi[1], 4);
  EXPECT_EQ(mill.rows[0].feed.lo[0], 1);  // a mill's X is never doubled
}

}  // namespace
}  // namespace tvx
