// Corners built into exact tangent points, arc centres and the flattened outline, against
// values worked out by hand on the half section (r = X / 2).
#include "designer/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace tvx::designer {
namespace {

ProfilePoint pt(double x, double z) { return {x, z, std::nullopt, std::nullopt}; }
ProfilePoint fillet(double x, double z, double v) {
  return {x, z, Corner{'R', v, std::nullopt}, std::nullopt};
}
ProfilePoint chamfer(double x, double z, double v, std::optional<double> ang) {
  return {x, z, Corner{'C', v, ang}, std::nullopt};
}
ProfilePoint arcFrom(double x, double z, int g, double R) { return {x, z, std::nullopt, Arc{g, R}}; }

// One line per segment, 6 decimals: "L 2,0 > 2,-0.75" or "A 2,-0.75 > 2.5,-1 g2 R0.25 c2.5,-0.75".
std::string text(const std::vector<ProfileSegment>& segs) {
  std::ostringstream out;
  auto num = [](double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", std::fabs(v) < 5e-7 ? 0.0 : v);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
  };
  for (const ProfileSegment& s : segs) {
    out << (s.arc ? "A " : "L ") << num(s.a.x) << "," << num(s.a.z) << " > " << num(s.b.x) << ","
        << num(s.b.z);
    if (s.arc) {
      out << " g" << s.g << " R" << num(s.R);
      if (auto c = arcCenter(toZR(s.a), toZR(s.b), s.R, s.g)) {
        const XZ cx = toXZ(c->c);
        out << " c" << num(cx.x) << "," << num(cx.z);
      } else {
        out << " c-";
      }
    }
    out << "\n";
  }
  return out.str();
}

struct ExpandCase {
  const char* name;
  Profile pts;
  const char* segments;
};

class ExpandTable : public testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandTable, BuildsTheHandComputedSegments) {
  EXPECT_EQ(text(expandProfile(GetParam().pts)), GetParam().segments);
}

// tan(67.5°) = 2.414214, so a .25 fillet on a 45° bend trims .103553 along each move; the
// outgoing move runs at 45°, so its trim splits into .073223 in Z and in radius.
// A 30° chamfer of .03 between a radial and an axial move: .03 along Z, .03 × tan 30° = .017321
// on the radius (.034641 on the diameter).
// Two shallow tapers: both moves are axial, so each leg is .05 along its own move.
// Two .25 fillets on a .1 radial move: together they may use .0999, so each shrinks to .04995.
INSTANTIATE_TEST_SUITE_P(
    Corners, ExpandTable,
    testing::Values(
        ExpandCase{"fillet_90",
                   {pt(2, 0), fillet(2, -1, .25), pt(3, -1)},
                   "L 2,0 > 2,-0.75\nA 2,-0.75 > 2.5,-1 g2 R0.25 c2.5,-0.75\nL 2.5,-1 > 3,-1\n"},
        ExpandCase{"fillet_sloped",
                   {pt(2, 0), fillet(2, -1, .25), pt(4, -2)},
                   "L 2,0 > 2,-0.896447\nA 2,-0.896447 > 2.146447,-1.073223 g2 R0.25 c2.5,-0.896447\n"
                   "L 2.146447,-1.073223 > 4,-2\n"},
        ExpandCase{
            "fillet_inside_turns_ccw",
            {pt(3, 0), fillet(3, -1, .25), pt(2, -1), pt(2, -2)},
            "L 3,0 > 3,-0.75\nA 3,-0.75 > 2.5,-1 g3 R0.25 c2.5,-0.75\nL 2.5,-1 > 2,-1\nL 2,-1 > 2,-2\n"},
        ExpandCase{"chamfer_30_one_axial",
                   {pt(1.8, 0), chamfer(2, 0, .03, 30), pt(2, -1)},
                   "L 1.8,0 > 1.965359,0\nL 1.965359,0 > 2,-0.03\nL 2,-0.03 > 2,-1\n"},
        ExpandCase{"chamfer_angle_missing_is_45",
                   {pt(1.8, 0), chamfer(2, 0, .03, std::nullopt), pt(2, -1)},
                   "L 1.8,0 > 1.94,0\nL 1.94,0 > 2,-0.03\nL 2,-0.03 > 2,-1\n"},
        ExpandCase{"chamfer_two_shallow_tapers",
                   {pt(2, 0), chamfer(2.2, -1, .05, 30), pt(2.6, -2)},
                   "L 2,0 > 2.19005,-0.950248\nL 2.19005,-0.950248 > 2.219612,-1.049029\n"
                   "L 2.219612,-1.049029 > 2.6,-2\n"},
        ExpandCase{"two_corners_one_short_move",
                   {pt(2, 0), fillet(2, -1, .25), fillet(2.2, -1, .25), pt(2.2, -2)},
                   "L 2,0 > 2,-0.95005\nA 2,-0.95005 > 2.0999,-1 g2 R0.04995 c2.0999,-0.95005\n"
                   "L 2.0999,-1 > 2.1001,-1\nA 2.1001,-1 > 2.2,-1.04995 g3 R0.04995 c2.1001,-1.04995\n"
                   "L 2.2,-1.04995 > 2.2,-2\n"},
        ExpandCase{"corner_on_end_points",
                   {fillet(2, 0, .1), pt(2, -1), fillet(3, -1, .1)},
                   "L 2,0 > 2,-1\nL 2,-1 > 3,-1\n"},
        ExpandCase{"corner_next_to_an_arc",
                   {arcFrom(2, 0, 3, 1), fillet(2, -1, .1), pt(3, -1)},
                   "A 2,0 > 2,-1 g3 R1 c0.267949,-0.5\nL 2,-1 > 3,-1\n"},
        ExpandCase{"corner_between_collinear_moves",
                   {pt(2, 0), fillet(2, -1, .1), pt(2, -2)},
                   "L 2,0 > 2,-1\nL 2,-1 > 2,-2\n"},
        ExpandCase{"arc_radius_below_half_chord",
                   {arcFrom(2, 0, 3, .1), pt(2, -1)},
                   "A 2,0 > 2,-1 g3 R0.1 c1.999937,-0.5\n"},
        ExpandCase{"zero_length_arc",
                   {arcFrom(2, -1, 2, .5), pt(2, -1), pt(3, -1)},
                   "A 2,-1 > 2,-1 g2 R0.5 c-\nL 2,-1 > 3,-1\n"},
        ExpandCase{"one_point", {pt(2, 0)}, ""}),
    [](const testing::TestParamInfo<ExpandCase>& i) { return std::string(i.param.name); });

TEST(ArcCenter, LiesLeftOfTheChordForG3AndRightForG2) {
  // The chord runs toward the chuck along r = 1; left of that direction is toward the axis.
  const ZR a{0, 1}, b{-1, 1};
  const auto g3 = arcCenter(a, b, 1, 3);
  const auto g2 = arcCenter(a, b, 1, 2);
  ASSERT_TRUE(g3 && g2);
  const double h = std::sqrt(1 - .25);
  EXPECT_NEAR(g3->c.z, -.5, 1e-12);
  EXPECT_NEAR(g3->c.r, 1 - h, 1e-12);
  EXPECT_NEAR(g2->c.r, 1 + h, 1e-12);
  EXPECT_EQ(g3->R, 1);
  // A radius too small for the chord becomes a half circle on the chord's middle.
  const auto small = arcCenter(a, b, .2, 3);
  ASSERT_TRUE(small);
  EXPECT_NEAR(small->R, .5, 1e-8);
  EXPECT_NEAR(small->c.r, 1, 1e-4);
  EXPECT_FALSE(arcCenter(a, ZR{0, 1 + 1e-10}, 1, 3));
}

TEST(Flatten, CutsArcsIntoChordsOnTheCircle) {
  const Profile pts{pt(2, 0), fillet(2, -1, .25), pt(3, -1)};
  const std::vector<XZ> flat = flattenProfile(pts);
  // Start, the fillet's start, 24 steps of 3.75° for its 90°, the last point.
  ASSERT_EQ(flat.size(), 27u);
  EXPECT_EQ(flat.front(), (XZ{2, 0}));
  EXPECT_EQ(flat.back(), (XZ{3, -1}));
  for (size_t k = 1; k + 1 < flat.size(); ++k) {
    const double d = std::hypot(flat[k].x / 2 - 1.25, flat[k].z + .75);
    EXPECT_NEAR(d, .25, 1e-12) << k;
  }
  // A short arc of a few degrees still gets six steps.
  EXPECT_EQ(flattenProfile({arcFrom(2, 0, 3, 10), pt(2, -.1)}).size(), 7u);
  // A zero-length arc adds only its end; nothing expandable gives the points back.
  EXPECT_EQ(flattenProfile({arcFrom(2, -1, 2, .5), pt(2, -1)}).size(), 2u);
  EXPECT_EQ(flattenProfile({pt(2, 0)}), (std::vector<XZ>{{2, 0}}));
}

TEST(Flatten, AHalfCircleGoesTheWayOfItsDirection) {
  for (int g : {2, 3}) {
    const std::vector<XZ> flat = flattenProfile({arcFrom(2, 0, g, .5), pt(2, -1)});
    ASSERT_EQ(flat.size(), 49u) << g;
    // Toward the chuck, G3 has its centre toward the axis and bulges away from it; G2 the other way.
    const XZ mid = flat[24];
    EXPECT_NEAR(mid.z, -.5, 1e-6);
    EXPECT_NEAR(mid.x, g == 3 ? 3 : 1, 1e-4) << g;
  }
}

// ---- Snapping and hit testing ----

// 100 canvas pixels per unit, Z0 and the axis at the middle of an 800 × 600 canvas:
// screen x = 400 + 100 Z, y = 300 − 50 X.
CanvasView view(double dpr = 1) { return {100, 0, 0, 800, 600, dpr}; }

DesignerState emptyState(double snap) {
  DesignerState s = defaultState();
  s.snap = snap;
  s.d.st = Stock{40, 30, 40, .06, "", ""};  // stock corners far from the cases below
  return s;
}

HelperItem xl(double x, double z, double ang) {
  HelperItem h;
  h.t = HelperKind::ConstructionLine;
  h.a = {x, z};
  h.ang = ang;
  return h;
}

TEST(Snap, APointCandidateUnlessTheGridPointIsCloser) {
  DesignerState s = emptyState(.125);
  s.d.od = {pt(1, -.05)};  // screen (395, 250)
  Snap near = snapPoint(s, view(), {392, 250}, std::nullopt);
  EXPECT_EQ(near.how, SnapHow::Point);
  EXPECT_EQ(near.z, -.05);
  // At x 389 the grid point Z −.125 (387.5) is 1.5 pixels away, the point 6.
  Snap grid = snapPoint(s, view(), {389, 250}, std::nullopt);
  EXPECT_EQ(grid.how, SnapHow::Grid);
  EXPECT_EQ(grid.z, -.125);
  EXPECT_EQ(grid.x, 1);
  // Grid off: the point within 10 pixels wins, beyond it the raw position comes back.
  s.snap = 0;
  EXPECT_EQ(snapPoint(s, view(), {389, 250}, std::nullopt).how, SnapHow::Point);
  const Snap free = snapPoint(s, view(), {380, 250}, std::nullopt);
  EXPECT_EQ(free.how, SnapHow::None);
  EXPECT_EQ(free.z, -.2);
}

TEST(Snap, ConstructionLineCrossingsAreCandidates) {
  DesignerState s = emptyState(0);
  s.d.geo = {xl(0, -1, 90), xl(2, 0, 0)};  // cross at (X2, Z−1): screen (300, 200)
  const Snap at = snapPoint(s, view(), {303, 204}, std::nullopt);
  EXPECT_EQ(at.how, SnapHow::Point);
  EXPECT_EQ(at.x, 2);
  EXPECT_EQ(at.z, -1);
  // A crossing with a straight profile move taken as an infinite line (the move ends at Z−1).
  s.d.geo = {xl(0, -2, 90)};
  s.d.od = {pt(3, 0), pt(3, -1)};
  const Snap past = snapPoint(s, view(), {202, 150}, std::nullopt);
  EXPECT_EQ(past.how, SnapHow::Point);
  EXPECT_EQ(past.x, 3);
  EXPECT_EQ(past.z, -2);
  // Crossings below the axis are no candidates.
  s.d.od.clear();
  s.d.geo = {xl(0, 0, 45), xl(0, -1, 90)};
  EXPECT_NE(snapPoint(s, view(), {300, 400}, std::nullopt).how, SnapHow::Point);
}

TEST(Snap, LinesComeBeforeTheGrid) {
  DesignerState s = emptyState(.125);
  s.d.geo = {xl(0, 0, 30)};
  const Snap on = snapPoint(s, view(), {575, 203}, std::nullopt);
  EXPECT_EQ(on.how, SnapHow::Line);
  // The mouse (Z 1.75, r .97) projected onto the 30° line through the origin.
  const double t = 1.75 * std::cos(M_PI / 6) + .97 * .5;
  EXPECT_NEAR(on.z, t * std::cos(M_PI / 6), 1e-6);
  EXPECT_NEAR(on.x, t, 1e-6);
  // Along Z the line's Z is put on the grid; straight up its diameter.
  s.d.geo = {xl(2, 0, 0)};
  const Snap along = snapPoint(s, view(), {437, 204}, std::nullopt);
  EXPECT_EQ(along.how, SnapHow::Line);
  EXPECT_EQ(along.x, 2);
  EXPECT_EQ(along.z, .375);
  s.d.geo = {xl(0, -1, 90)};
  const Snap up = snapPoint(s, view(), {304, 137}, std::nullopt);
  EXPECT_EQ(up.how, SnapHow::Line);
  EXPECT_EQ(up.z, -1);
  EXPECT_EQ(up.x, 3.25);
}

TEST(Snap, TheReferenceLendsItsHeightAndZ) {
  DesignerState s = emptyState(.125);
  const XZ ref{2, -1};  // screen (300, 200)
  const Snap level = snapPoint(s, view(), {350, 204}, ref);
  EXPECT_EQ(level.x, 2);
  EXPECT_EQ(level.z, -.5);
  EXPECT_EQ(level.how, SnapHow::Grid);
  const Snap below = snapPoint(s, view(), {303, 150}, ref);
  EXPECT_EQ(below.z, -1);
  EXPECT_EQ(below.x, 3);
  // Beyond the radius it lends nothing.
  EXPECT_EQ(snapPoint(s, view(), {350, 215}, ref).x, 1.75);
}

TEST(Snap, TheRadiusScalesWithThePixelRatio) {
  DesignerState s = emptyState(0);
  s.d.od = {pt(1, 0)};  // screen (400, 250) at 100 px per unit
  EXPECT_EQ(snapPoint(s, view(1), {415, 250}, std::nullopt).how, SnapHow::None);
  EXPECT_EQ(snapPoint(s, view(2), {415, 250}, std::nullopt).how, SnapHow::Point);
  // The diameter never goes below the axis.
  EXPECT_EQ(snapPoint(s, view(), {100, 500}, std::nullopt).x, 0);
}

TEST(HitTest, APointWinsOutrightThenTheNearestItem) {
  DesignerState s = emptyState(0);
  s.d.od = {pt(2, 0), pt(2, -1), pt(3, -1)};  // (400,200) (300,200) (300,150)
  HelperItem line;
  line.t = HelperKind::Line;
  line.a = {2.1, -.2};
  line.b = {2.1, -.8};  // y 195
  s.d.geo = {line};
  // On the first move and 8 pixels from point 1: the point.
  EXPECT_EQ(hitTest(s, view(), {392, 200}), (Hit{HitKind::Point, Side::Od, 0}));
  // The move at 0 pixels beats the helper line at 5.
  EXPECT_EQ(hitTest(s, view(), {350, 200}), (Hit{HitKind::Move, Side::Od, 0}));
  // Nearer the helper line than the move.
  EXPECT_EQ(hitTest(s, view(), {350, 196}), (Hit{HitKind::Helper, Side::Od, 0}));
  EXPECT_EQ(hitTest(s, view(), {350, 250}), std::nullopt);
  // A circle is hit on its rim, a construction line anywhere along it.
  HelperItem circle;
  circle.t = HelperKind::Circle;
  circle.a = {3, -3};  // (100, 150), rim 50 pixels out
  circle.r = .5;
  s.d.geo = {circle, xl(0, -5, 90)};
  EXPECT_EQ(hitTest(s, view(), {152, 150}), (Hit{HitKind::Helper, Side::Od, 0}));
  EXPECT_EQ(hitTest(s, view(), {100, 150}), std::nullopt);
  EXPECT_EQ(hitTest(s, view(), {-96, 590}), (Hit{HitKind::Helper, Side::Od, 1}));
  // A bore point is found too.
  s.d.bo = {pt(1, 0)};
  EXPECT_EQ(hitTest(s, view(), {401, 251}), (Hit{HitKind::Point, Side::Bore, 0}));
}

}  // namespace
}  // namespace tvx::designer
