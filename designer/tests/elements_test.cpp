// The Geometry Expert form: profiles to rows and back without losing a point or a corner, the
// lead point before a first corner, and the message of each bad row.
#include "designer/elements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace tvx::designer {
namespace {

ProfilePoint pt(double x, double z) { return {x, z, std::nullopt, std::nullopt}; }
ProfilePoint withCorner(double x, double z, char t, double v, std::optional<double> ang = std::nullopt) {
  return {x, z, Corner{t, v, ang}, std::nullopt};
}
ProfilePoint arcFrom(double x, double z, int g, double R) { return {x, z, std::nullopt, Arc{g, R}}; }

// "X2 Z-1 C.03@30 G3R.6" per point, numbers to 4 decimals, so a round trip compares as text.
std::string text(const Profile& pts) {
  std::ostringstream out;
  out.precision(4);
  out << std::fixed;
  for (const ProfilePoint& p : pts) {
    out << "X" << p.x << " Z" << (std::fabs(p.z) < 5e-5 ? 0.0 : p.z);
    if (p.c) {
      out << " " << p.c->t << p.c->v;
      if (p.c->ang) out << "@" << static_cast<int>(*p.c->ang);
    }
    if (p.a) out << " G" << p.a->g << "R" << p.a->R;
    out << "; ";
  }
  return out.str();
}

GeoElement line(double ang, std::optional<double> lpz, std::optional<double> lpx) {
  GeoElement e;
  e.ang = ang;
  e.lpz = lpz;
  e.lpx = lpx;
  return e;
}

struct RoundTrip {
  const char* name;
  Side side;
  Profile pts;
  int rows;  // rows the profile makes
};

class RoundTrips : public testing::TestWithParam<RoundTrip> {};

TEST_P(RoundTrips, RowsGiveBackTheSamePointsAndCorners) {
  const RoundTrip& c = GetParam();
  const std::vector<GeoElement> rows = profileToElements(c.pts, c.side);
  EXPECT_EQ(static_cast<int>(rows.size()), c.rows);
  const RowsProfile back = elementsToProfile(rows, c.side);
  EXPECT_EQ(back.bad, -1) << rowsNote(back);
  EXPECT_EQ(text(back.pts), text(c.pts));
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, RoundTrips,
    testing::Values(
        // Face up to the OD with a 30° chamfer, along it, a fillet into a shoulder.
        RoundTrip{"od_axial_start",
                  Side::Od,
                  {pt(2, 0), withCorner(2, -1, 'C', .03, 30), withCorner(3, -1, 'R', .1), pt(3, -3)},
                  7},
        RoundTrip{"od_sloped_start", Side::Od, {pt(1.8, 0), withCorner(2, -.1, 'C', .02, 45), pt(2, -1)}, 5},
        // The first move is radial: a line along Z carries its first point.
        RoundTrip{"od_radial_start", Side::Od, {pt(1.5, 0), pt(2, 0), pt(2, -1)}, 4},
        // The last move is radial: a line along Z carries its last point.
        RoundTrip{"od_radial_end", Side::Od, {pt(2, 0), pt(2, -1), pt(3, -1)}, 4},
        RoundTrip{
            "bore_step", Side::Bore, {pt(1.2, 0), withCorner(1.2, -1, 'R', .05), pt(.8, -1), pt(.8, -2)}, 6},
        RoundTrip{"od_bulge", Side::Od, {pt(2, 0), arcFrom(2, -.5, 3, .6), pt(2, -1.5), pt(2, -2)}, 5},
        RoundTrip{"single_point", Side::Od, {pt(2, -1)}, 1}),
    [](const testing::TestParamInfo<RoundTrip>& i) { return std::string(i.param.name); });

TEST(ProfileToElements, RowsOfAProfile) {
  const std::vector<GeoElement> rows = profileToElements(
      {pt(2, 0), withCorner(2, -1, 'C', .03), withCorner(3, -1, 'R', .1), pt(3, -3)}, Side::Od);
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0], line(90, 0, std::nullopt));
  EXPECT_EQ(rows[1], line(180, std::nullopt, 2));  // horizontal: only its diameter
  EXPECT_EQ(rows[2].t, GeoKind::Chamfer);
  EXPECT_EQ(rows[2].ang, 45);                      // a chamfer without an angle is a 45° one
  EXPECT_EQ(rows[3], line(90, -1, std::nullopt));  // vertical: only its Z
  EXPECT_EQ(rows[4].t, GeoKind::Fillet);
  EXPECT_EQ(rows[6], line(270, -3, std::nullopt));
  // A sloped move keeps both values of its start and a 4-decimal angle; the bore's end lines
  // point the other way.
  const std::vector<GeoElement> bore = profileToElements({pt(1, 0), pt(1.1, -.3), pt(1.1, -1)}, Side::Bore);
  EXPECT_EQ(bore[0], line(270, 0, std::nullopt));
  EXPECT_EQ(bore[1], line(170.5377, 0, 1));
  EXPECT_EQ(bore.back(), line(90, -1, std::nullopt));
  // An arc's circle row: direction, radius and centre (5 decimals).
  const std::vector<GeoElement> arc =
      profileToElements({pt(2, 0), arcFrom(2, -.5, 3, .6), pt(2, -1.5)}, Side::Od);
  ASSERT_EQ(arc.size(), 4u);
  EXPECT_EQ(arc[2].t, GeoKind::Circle);
  EXPECT_FALSE(arc[2].cw);
  EXPECT_EQ(arc[2].r, .6);
  EXPECT_EQ(arc[2].cpz, -1);
  EXPECT_EQ(arc[2].cpx, 1.33668);
}

TEST(ElementsToProfile, ACornerBeforeTheFirstPointGetsALeadPoint) {
  GeoElement ch;
  ch.t = GeoKind::Chamfer;
  ch.v = .03;
  const RowsProfile made = elementsToProfile(
      {line(90, 0, std::nullopt), ch, line(180, std::nullopt, 2), line(270, -1, std::nullopt)}, Side::Od);
  EXPECT_EQ(made.bad, -1);
  EXPECT_EQ(text(made.pts), "X1.8000 Z0.0000; X2.0000 Z0.0000 C0.0300@45; X2.0000 Z-1.0000; ");
}

TEST(ElementsToProfile, TrailingPointsOnTheAxisGoOnTheOd) {
  const std::vector<GeoElement> rows = {line(180, 0, 2), line(270, -1, std::nullopt),
                                        line(180, std::nullopt, 0)};
  EXPECT_EQ(text(elementsToProfile(rows, Side::Od).pts), "X2.0000 Z0.0000; X2.0000 Z-1.0000; ");
  EXPECT_EQ(text(elementsToProfile(rows, Side::Bore).pts),
            "X2.0000 Z0.0000; X2.0000 Z-1.0000; X0.0000 Z-1.0000; ");
}

struct BadRow {
  const char* name;
  std::vector<GeoElement> rows;
  int bad;
  const char* note;
  int pointsBefore;
};

GeoElement corner(GeoKind k, std::optional<double> v) {
  GeoElement e;
  e.t = k;
  e.v = v;
  return e;
}

GeoElement circle(bool cw, std::optional<double> r, std::optional<double> cpz, std::optional<double> cpx) {
  GeoElement e;
  e.t = GeoKind::Circle;
  e.cw = cw;
  e.r = r;
  e.cpz = cpz;
  e.cpx = cpx;
  return e;
}

class BadRows : public testing::TestWithParam<BadRow> {};

TEST_P(BadRows, StopAtTheFirstBadRowKeepingThePointsMadeBeforeIt) {
  const BadRow& c = GetParam();
  const RowsProfile made = elementsToProfile(c.rows, Side::Od);
  EXPECT_EQ(made.bad, c.bad);
  EXPECT_EQ(rowsNote(made), c.note);
  EXPECT_EQ(static_cast<int>(made.pts.size()), c.pointsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, BadRows,
    testing::Values(
        BadRow{"chamfer_size",
               {line(180, 0, 2), corner(GeoKind::Chamfer, 0)},
               1,
               "Row 2: Chamfer needs a size",
               1},
        BadRow{"fillet_size",
               {line(180, 0, 2), corner(GeoKind::Fillet, std::nullopt)},
               1,
               "Row 2: Fillet needs a size",
               1},
        BadRow{"line_without_point",
               {line(30, std::nullopt, std::nullopt)},
               0,
               "Row 1: This line needs more information: an LP (Z or Xd) or an EP",
               0},
        BadRow{"parallel",
               {line(180, 0, 2), line(0, std::nullopt, 3)},
               1,
               "Row 2: This line is parallel to the one before – they never meet",
               1},
        BadRow{"circle_data",
               {line(180, 0, 2), circle(true, .5, std::nullopt, 2)},
               1,
               "Row 2: Circle needs a radius and its center (CP Z and CP Xd)",
               1},
        BadRow{"circle_first", {circle(true, .5, -1, 2)}, 0, "Row 1: A circle has to come after a line", 0},
        BadRow{"circle_after_circle",
               {line(180, 0, 2), circle(false, .6, -1, 1.33668), circle(false, .6, -2, 1.33668)},
               2,
               "Row 3: A circle has to come after a line",
               2},
        BadRow{"line_misses_circle",
               {line(180, 0, 2), circle(true, .2, -1, 0)},
               1,
               "Row 2: That line never reaches the circle",
               1},
        BadRow{"circle_misses_line",
               {line(180, 0, 2), circle(false, .6, -1, 1.33668), line(0, std::nullopt, 8)},
               2,
               "Row 3: The circle never reaches this line",
               2}),
    [](const testing::TestParamInfo<BadRow>& i) { return std::string(i.param.name); });

TEST(ElementsToProfile, CellsThatAreEmptyFallBackInOrder) {
  // A horizontal line with only EP Xd runs at that diameter from Z0; a vertical one with only
  // LP Z stands on the axis there; a sloped one without values goes through the last point.
  GeoElement ep = line(180, std::nullopt, std::nullopt);
  ep.epx = 2;
  const RowsProfile made = elementsToProfile(
      {ep, line(90, -1, std::nullopt), line(135, std::nullopt, std::nullopt), line(180, std::nullopt, 4)},
      Side::Od);
  EXPECT_EQ(made.bad, -1);
  EXPECT_EQ(text(made.pts), "X2.0000 Z0.0000; X2.0000 Z-1.0000; X4.0000 Z-2.0000; ");
}

}  // namespace
}  // namespace tvx::designer
