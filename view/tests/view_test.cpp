#include "view/view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "api/settings_json.h"

namespace tvx {
namespace {

using Json = nlohmann::json;

Settings settings(const char* stored) { return readSettings(Json::parse(stored)); }

Move move(const char* type, std::vector<Point> pts, int ln = 0, int side = 1) {
  Move m;
  m.type = std::string(type) == "feed" ? MoveType::Feed : MoveType::Rapid;
  m.mode = std::string(type) == "feed" ? 1 : 0;
  m.pts = std::move(pts);
  m.ln = ln;
  m.side = side;
  m.tool = "T0101";
  m.tn = 1;
  return m;
}

ViewState canvas(double w, double h) {
  ViewState v;
  v.width = w;
  v.height = h;
  return v;
}

TEST(ViewProjection, FrontTopAndTurnedViews) {
  struct Case {
    double yaw, pitch;
    ViewPt p;
    double x, y;
  };
  // Canvas 800 × 600, scale 10, pan (5, −5): the centre is at (405, 295).
  const Case cases[] = {
      {0, 0, {1, 2, 3}, 415, 275},              // front: h across, v up, d unseen
      {0, M_PI / 2, {1, 2, 3}, 415, 295 + 30},  // top: looking down, d (mill −y) shows as down
      {M_PI / 2, 0, {1, 2, 3}, 405 + 30, 275},  // turned a quarter: d across
      {-0.6, 0.5, {0, 0, 0}, 405, 295},         // the origin stays at the pan point
  };
  for (const Case& c : cases) {
    ViewState v = canvas(800, 600);
    v.s = 10, v.px = 5, v.py = -5, v.yaw = c.yaw, v.pitch = c.pitch;
    const ScreenPt p = project(v, c.p);
    EXPECT_NEAR(p.x, c.x, 1e-9) << c.yaw << " " << c.pitch;
    EXPECT_NEAR(p.y, c.y, 1e-9) << c.yaw << " " << c.pitch;
  }
  // Lathe points are (flip·z, r, 0); mill points (x, z, −y).
  const ViewPt l = latheViewPoint(1.5, -2, 1);
  EXPECT_EQ(l.h, -2);
  EXPECT_EQ(l.v, 1.5);
  const ViewPt m = millViewPoint({1, 2, 3});
  EXPECT_EQ(m.h, 1);
  EXPECT_EQ(m.v, 3);
  EXPECT_EQ(m.d, -2);
}

TEST(ViewFit, LatheWithChuckPutsTheChuckBack28PixelsFromTheLeft) {
  const Settings s =
      settings(R"({"type":"lathe","a":2.5,"b":3.5,"stock":1,"chuck":1,"cd":12.5,"jg":1,"jl":2,"jh":2})");
  const std::vector<Move> moves{move("rapid", {{5, 0, 5}, {1.3, 0, 0.1}}),
                                move("feed", {{1.3, 0, 0.1}, {1.3, 0, -2}})};
  const Bounds b = viewBounds(s, moves, 1);
  // Chuck back = jaw face (−3.5 + 1) − 2 − 0.4 × 12.5 = −9.5; the chuck reaches ±6.25.
  EXPECT_DOUBLE_EQ(b.lo.h, -9.5);
  EXPECT_DOUBLE_EQ(b.lo.v, -6.25);
  EXPECT_DOUBLE_EQ(b.hi.v, 6.25);
  EXPECT_DOUBLE_EQ(b.hi.h, 0.1);  // the rapid's home point is not a feed point
  const double diag = std::hypot(9.6, 12.5, 2.5);
  EXPECT_NEAR(b.diagonal, diag, 1e-12);
  const ViewState v = fitView(canvas(1500, 950), b, s, 1);
  EXPECT_NEAR(v.s, 950 * 0.78 / diag * 1.05, 1e-9);
  EXPECT_NEAR(project(v, latheViewPoint(0, -9.5, 1)).x, 28, 1e-9);
  EXPECT_NEAR(project(v, {0, 0, 0}).y, 475, 1e-9);  // vertically centred: the chuck is symmetric
}

TEST(ViewFit, MillCentresTheBlockAndItsPath) {
  const Settings s = settings(R"({"type":"mill","a":4,"b":3,"c":1,"stock":1})");
  const std::vector<Move> moves{move("feed", {{-1, -1, 0}, {1, 1, -0.5}})};
  ViewState start = canvas(1000, 800);
  start.yaw = -0.6, start.pitch = 0.5;
  const Bounds b = viewBounds(s, moves, 1);
  EXPECT_NEAR(b.diagonal, std::hypot(4, 3, 1), 1e-12);
  const ViewState v = fitView(start, b, s, 1);
  EXPECT_NEAR(v.s, 800 * 0.78 / b.diagonal * 1.2, 1e-9);
  const ScreenPt c = project(v, {0, -0.5, 0});
  EXPECT_NEAR(c.x, 500, 1e-9);
  EXPECT_NEAR(c.y, 400, 1e-9);
  // No moves and no stock: home alone, diagonal 1.
  const Bounds empty = viewBounds(settings(R"({"type":"mill"})"), {}, 1);
  EXPECT_EQ(empty.diagonal, 1);
}

TEST(ViewZoom, KeepsThePointUnderThePointerAndRefusesTheLimits) {
  ViewState v = canvas(800, 600);
  v.s = 20, v.px = 13, v.py = -7;
  const ViewPt world{1.25, -0.5, 0};
  const ScreenPt before = project(v, world);
  const auto z = zoomAbout(v, 1.6, before.x, before.y);
  ASSERT_TRUE(z);
  const ScreenPt after = project(*z, world);
  EXPECT_NEAR(after.x, before.x, 1e-9);
  EXPECT_NEAR(after.y, before.y, 1e-9);
  EXPECT_DOUBLE_EQ(z->s, 32);
  v.s = 0.00011;
  EXPECT_FALSE(zoomAbout(v, 0.5, 0, 0));
  v.s = 9e6;
  EXPECT_FALSE(zoomAbout(v, 2, 0, 0));
}

TEST(ViewPanToShow, CentresAPointOutsideTheMarginAndLeavesOneInside) {
  const Settings lathe = settings(R"({"type":"lathe","dia":1})");
  const Settings mill = settings(R"({"type":"mill"})");
  struct Case {
    const char* what;
    const Settings& s;
    Point p;
    bool pans;
  };
  ViewState v = canvas(800, 600);
  v.s = 40, v.px = -100, v.py = 30, v.yaw = -0.6, v.pitch = 0.5;
  const Case cases[] = {
      {"lathe point in view", lathe, {0.5, 0, -1}, false},
      {"lathe point far down the bar", lathe, {1, 0, -30}, true},
      {"mill point off to the side", mill, {40, 5, -2}, true},
  };
  for (const Case& c : cases) {
    const auto panned = panToShow(v, c.s, c.p, 60);
    EXPECT_EQ(panned.has_value(), c.pans) << c.what;
    if (!panned) continue;
    const ScreenPt at = project(*panned, viewPoint(c.s, c.p));
    EXPECT_NEAR(at.x, 400, 1e-6) << c.what;
    EXPECT_NEAR(at.y, 300, 1e-6) << c.what;
    EXPECT_EQ(panned->s, v.s) << c.what;
    EXPECT_EQ(panned->yaw, v.yaw) << c.what;
    EXPECT_EQ(panned->pitch, v.pitch) << c.what;
  }
  // Exactly on the margin counts as inside.
  const ScreenPt edge = project(v, viewPoint(lathe, {0.5, 0, -1}));
  EXPECT_FALSE(panToShow(v, lathe, {0.5, 0, -1}, std::min({edge.x, edge.y, 800 - edge.x, 600 - edge.y})));
}

struct HitFixture : ::testing::Test {
  Settings s = settings(R"({"type":"lathe","dia":1})");
  // Three moves along the screen's x axis (scale 100, centred): a rapid, a feed, a rapid.
  std::vector<Move> moves{move("rapid", {{0, 0, 0}, {0, 0, -1}}, 0),
                          move("feed", {{0, 0, -1}, {0.5, 0, -1}}, 1),
                          move("rapid", {{0.5, 0, -1}, {0.5, 0, -2}}, 2)};
  ViewState v = [] {
    ViewState x = canvas(800, 600);
    x.s = 100;
    return x;
  }();
  ViewOptions opt;
  PlaybackPos end{3, 0};
};

TEST_F(HitFixture, NearestMoveHonoursRadiusRapidsAndPlayback) {
  // The feed move runs from (300, 300) up to (300, 250).
  EXPECT_EQ(nearestMove(moves, s, v, end, opt, 308, 270, 10), 1);
  EXPECT_EQ(nearestMove(moves, s, v, end, opt, 315, 270, 10), -1);
  EXPECT_EQ(nearestMove(moves, s, v, end, opt, 315, 270, 22), 1);  // touch radius
  EXPECT_EQ(nearestMove(moves, s, v, end, opt, 250, 253, 10), 2);  // the last rapid
  ViewOptions noRapids = opt;
  noRapids.rap = false;
  EXPECT_EQ(nearestMove(moves, s, v, end, noRapids, 250, 253, 10), -1);
  // Without the path still to come only the moves run are picked.
  ViewOptions noGhost = opt;
  noGhost.ghost = false;
  EXPECT_EQ(nearestMove(moves, s, v, {1, 0}, noGhost, 300, 270, 10), -1);
  EXPECT_EQ(nearestMove(moves, s, v, {1, 0.5}, noGhost, 300, 270, 10), 1);
  EXPECT_EQ(nearestMove(moves, s, v, {1, 0}, opt, 300, 270, 10), 1);
}

TEST_F(HitFixture, NearestEndPointOffersStartsOnlyFirstAndAfterHiddenRapids) {
  const EndPointHit home = nearestEndPoint(moves, s, v, end, opt, 401, 301, 15);
  EXPECT_EQ(home.move, 0);
  EXPECT_TRUE(home.start);
  const EndPointHit feedEnd = nearestEndPoint(moves, s, v, end, opt, 302, 252, 15);
  EXPECT_EQ(feedEnd.move, 1);
  EXPECT_FALSE(feedEnd.start);
  EXPECT_EQ(nearestEndPoint(moves, s, v, end, opt, 350, 350, 15).move, -1);
  ViewOptions noRapids = opt;
  noRapids.rap = false;
  const EndPointHit after = nearestEndPoint(moves, s, v, end, noRapids, 301, 299, 15);
  EXPECT_EQ(after.move, 1);
  EXPECT_TRUE(after.start);
  Move cut = moves[1];
  cut.feed = 0.012;
  const HoverText t = hoverText(cut, false, s, Unit::Inch);
  EXPECT_EQ(t.tip,
            (std::vector<std::string>{"End of line 2", "G1", "X 1.0000", "Z -1.0000", "F .012", "T0101"}));
  EXPECT_EQ(t.strip, "X 1.0000  Z -1.0000 · end of line 2 G1");
  EXPECT_EQ(hoverText(moves[0], true, s, Unit::Inch).tip[0], "START POSITION (home)");
}

// A 2 in bar, 4 in long: 2,667 samples at 0.0015 in; a face cut down to radius 0.5 ends at
// 0.2 in from the raw face (Z −0.2), its end mark exact.
StockProfile facedProfile(const Settings& s, double markAt) {
  StockProfile p = initialProfile(s, Unit::Inch);
  const double dz = p.samples.spacing;
  const int k = static_cast<int>(std::round(markAt / dz));
  for (int j = 0; j <= k; ++j) p.od[j] = 0.5f;
  p.eu[k] = static_cast<float>(markAt);
  return p;
}

TEST(MaterialOutline, DecimatedFarAwayExactShoulderUpClose) {
  const Settings s = settings(R"({"type":"lathe","a":2,"b":4,"stock":1})");
  const double mark = 0.20035;
  const StockProfile p = facedProfile(s, mark);
  ASSERT_EQ(p.samples.count, 2667);
  // Far away: 20 px per inch, 0.03 px per sample → groups of 16 samples, min and max kept.
  ViewState far = canvas(800, 600);
  far.s = 20;
  const MaterialOutline a = materialOutline(p, s, 1, far, std::nullopt);
  EXPECT_TRUE(a.decimated);
  EXPECT_EQ(a.q, static_cast<int>(std::floor(0.5 / (20 * p.samples.spacing))));
  EXPECT_LT(a.outer.size(), 2u * (2667 / a.q + 2));
  EXPECT_EQ(a.outer.back().first, sampleZ(s, p.samples, 1, 2667));
  // Up close around the shoulder: only the visible samples, and the shoulder is vertical at
  // the exact Z of the mark, not a slope across one sample.
  ViewState close = canvas(800, 600);
  close.s = 20000;
  close.px = 0.2 * 20000;  // Z −0.2 at the centre
  const MaterialOutline b = materialOutline(p, s, 1, close, std::nullopt);
  EXPECT_FALSE(b.decimated);
  EXPECT_GT(b.first, 0);
  EXPECT_LT(b.last, 2667);
  EXPECT_FALSE(b.closeStart);
  EXPECT_FALSE(b.closeEnd);
  int vertical = 0;
  for (size_t k = 1; k < b.outer.size(); ++k) {
    if (b.outer[k].first == b.outer[k - 1].first && b.outer[k].second != b.outer[k - 1].second) {
      ++vertical;
      EXPECT_NEAR(b.outer[k].first, -mark, 1e-6);
    }
    EXPECT_LE(b.outer[k].first, b.outer[k - 1].first + 1e-12);  // never turns back
  }
  EXPECT_EQ(vertical, 1);
  EXPECT_FALSE(b.bore);
}

TEST(MaterialOutline, NoseRefinesTheCutLineBehindTheTool) {
  const Settings s = settings(R"({"type":"lathe","a":2,"b":4,"stock":1})");
  StockProfile p = initialProfile(s, Unit::Inch);
  ViewState close = canvas(800, 600);
  close.s = 20000;
  close.px = 0.5 * 20000;
  const CutTool tool{0.5, 0.9, 0.03, false, false, false};  // tool point at Z −0.5, radius 0.9
  // The material is still at 1.0 everywhere: the nose (0.9 … 0.93) lies inside it.
  const MaterialOutline plain = materialOutline(p, s, 1, close, std::nullopt);
  const MaterialOutline refined = materialOutline(p, s, 1, close, tool);
  EXPECT_GT(refined.outer.size(), plain.outer.size());
  double lowest = 1;
  for (const auto& q : refined.outer) lowest = std::min(lowest, q.second);
  EXPECT_NEAR(lowest, 0.9, 0.0005);
}

TEST(InsertGeometry, EdgeLengthsAndNoseTangency) {
  struct Case {
    const char* ins;
    double ic;
    double edge;
  };
  const Case cases[] = {
      {"TNMG", 0.5, 0.8660254}, {"CNMG", 0.5, 0.5077133}, {"DNMG", 0, 0.36}, {"RCMT", 0.45, 0.5}};
  for (const Case& c : cases) {
    ToolEntry t;
    t.ins = c.ins;
    t.ic = c.ic;
    EXPECT_NEAR(insertEdgeLength(t, Unit::Inch), c.edge, 1e-6) << c.ins;
  }
  ToolEntry t;
  t.ins = "CNMG";
  t.ic = 0.5;
  t.nr = 0.0313;
  const WorldPath out = insertAtRealSize(t, 0, 1, 1, Unit::Inch);
  ASSERT_EQ(out.size(), 17u + 3u);  // nose arc, far corner, opposite corner, far corner
  // The arc lies on the nose circle round (nr, 1 + nr) and touches the Z line at Z + nr.
  double lowest = 10;
  for (size_t k = 0; k < 17; ++k) {
    EXPECT_NEAR(std::hypot(out[k].first - 0.0313, out[k].second - 1.0313), 0.0313, 1e-9);
    lowest = std::min(lowest, out[k].second);
  }
  EXPECT_NEAR(lowest, 1, 0.002);
  // Everything of an outside insert lies above and to the right of the tip.
  for (const auto& q : out) EXPECT_GE(q.second, 1 - 1e-9);
  // A normal boring bar's insert points the other way.
  for (const auto& q : insertAtRealSize(t, 0, 1, -1, Unit::Inch)) EXPECT_LE(q.second, 1 + 1e-9);
}

TEST(BuildFrame, EndLabelsMaterialSwitchAndPathStyles) {
  ViewScene sc;
  sc.settings = settings(R"({"type":"lathe","a":2,"b":4,"stock":1})");
  std::vector<Move> moves = {move("rapid", {{5, 0, 5}, {1.1, 0, 0.1}}, 1),
                             move("feed", {{1.1, 0, 0.1}, {1.1, 0, -1}}, 2),
                             move("feed", {{1.1, 0, 0.1}, {1.1, 0, -1}}, 5, 2)};
  sc.moves = &moves;
  StockProfile p = initialProfile(sc.settings, Unit::Inch);
  FrameRequest req;
  req.view = canvas(1000, 700);
  req.view.s = 100;
  req.pb = {2, 0};
  auto labels = [](const Frame& f) {
    std::vector<std::string> out;
    for (const Label& l : f.labels) out.push_back(l.text);
    return out;
  };
  auto has = [&](const Frame& f, const std::string& t) {
    const auto l = labels(f);
    return std::find(l.begin(), l.end(), t) != l.end();
  };
  Frame f = buildFrame(sc, req, {&p, std::nullopt});
  EXPECT_FALSE(has(f, "END A"));
  EXPECT_GT(f.materialPoints, 0);
  sc.flips = true;
  f = buildFrame(sc, req, {&p, std::nullopt});
  EXPECT_TRUE(has(f, "END A"));
  EXPECT_TRUE(has(f, "END B"));
  req.pb = {3, 0};
  f = buildFrame(sc, req, {&p, std::nullopt});
  EXPECT_EQ(f.side, 2);
  EXPECT_TRUE(has(f, "END B (flipped)"));
  req.opt.cut = false;
  EXPECT_EQ(buildFrame(sc, req, {&p, std::nullopt}).materialPoints, 0);

  // A crash move keeps the error colour while the other past moves fade.
  req.opt.cut = true;
  req.pb = {2, 0};
  sc.flips = false;
  moves[0].crash = true;
  moves.push_back(move("feed", {{1.1, 0, -1}, {1.2, 0, -1}}, 3));
  req.pb = {4, 0};
  moves[2].side = 1;
  f = buildFrame(sc, req, {&p, std::nullopt});
  bool crash = false, faded = false, current = false;
  for (const Shape& sh : f.shapes) {
    if (sh.role == Role::Error && sh.dash == Dash::D54) crash = sh.alpha == 1.0f && sh.width == 1.6f;
    if (sh.role == Role::Feed && sh.width == 1.0f) faded = sh.alpha == 0.6f;
    if (sh.role == Role::Text && sh.width == 3.0f) current = true;
  }
  EXPECT_TRUE(crash);
  EXPECT_TRUE(faded);
  EXPECT_TRUE(current);
}

TEST(BuildFrame, HighlightedLineLabelSaysWhereItsMovesAre) {
  ViewScene sc;
  sc.settings = settings(R"({"type":"lathe","a":2,"b":4,"stock":1})");
  // Lines 1 and 2 cut End A, line 4 has no move, line 5 cuts End B after the flip.
  std::vector<Move> moves = {move("rapid", {{5, 0, 5}, {1.1, 0, 0.1}}, 1),
                             move("feed", {{1.1, 0, 0.1}, {1.1, 0, -1}}, 2),
                             move("feed", {{1.1, 0, 0.1}, {1.1, 0, -1}}, 5, 2)};
  sc.moves = &moves;
  sc.flips = true;
  StockProfile p = initialProfile(sc.settings, Unit::Inch);
  struct Case {
    int line, pbi;
    const char* text;
    const char* label;
  };
  const Case cases[] = {
      {2, 2, "N20 G1 Z-1.", "Line 3 · N20"},
      {4, 2, "M0", "Line 5 (no motion)"},
      {5, 2, "G1 Z-1.", "Line 6 (cut on the other end – End B)"},
      {1, 3, "G0 X2.2 Z.1", "Line 2 (cut on the other end – End A)"},
  };
  for (const Case& c : cases) {
    FrameRequest req;
    req.view = canvas(1000, 700);
    req.view.s = 100;
    req.pb = {c.pbi, 0};
    req.highlight = c.line;
    req.highlightText = c.text;
    const Frame f = buildFrame(sc, req, {&p, std::nullopt});
    bool found = false;
    for (const Label& l : f.labels) found = found || l.text == c.label;
    EXPECT_TRUE(found) << c.label;
  }
}

}  // namespace
}  // namespace tvx

namespace tvx {
namespace {

TEST(ProgramLabel, ProgramNumberCommentedBlockAndPartEnd) {
  const std::string text =
      "%\nO12 (SHAFT)\nG20\nN2 (ROUGH CENTER)\nG1 X1.\nN3\nG1 X2.\nO200\nN5 (FACE)\nG1 X0";
  EXPECT_EQ(programLabel(text, 6, 2, true, ""),
            (std::vector<std::string>{"O0012 SHAFT", "N2 · ROUGH CENTER", "End B (flipped)"}));
  EXPECT_EQ(programLabel(text, 9, 1, true, ""), (std::vector<std::string>{"O0200", "N5 · FACE", "End A"}));
  EXPECT_EQ(programLabel("G1 X1.", 0, 1, false, "part.nc"), (std::vector<std::string>{"part.nc"}));
  EXPECT_EQ(programLabel("G1 X1.", 0, 1, false, ""), (std::vector<std::string>{"Program"}));
}

}  // namespace
}  // namespace tvx
