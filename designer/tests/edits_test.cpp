// The edits of the drawing: each either makes its change or leaves the state exactly as it
// was and says why.
#include "designer/edits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace tvx::designer {
namespace {

ProfilePoint pt(double x, double z) { return {x, z, std::nullopt, std::nullopt}; }

// Renders each point as "x,z", then any corner as " C.03@30" with its angle truncated to an int,
// then any arc as " G3R.6", each point ending in "; ". The stream keeps its default six
// significant digits, so expected values such as 0.389711 are the rounded form.
std::string text(const Profile& pts) {
  std::ostringstream out;
  for (const ProfilePoint& p : pts) {
    out << p.x << "," << p.z;
    if (p.c) {
      out << " " << p.c->t << p.c->v;
      if (p.c->ang) out << "@" << static_cast<int>(*p.c->ang);
    }
    if (p.a) out << " G" << p.a->g << "R" << p.a->R;
    out << "; ";
  }
  return out.str();
}

DesignerState withOd(Profile od) {
  DesignerState s = defaultState();
  s.d.od = std::move(od);
  return s;
}

// Outcomes are compared by their message as shown in inches, so a refusal's text is part of what
// each test checks.
std::string said(const Outcome& o) { return messageText(o.msg, Unit::Inch); }

// An edit that is refused with a message must leave the state as it was.
void expectRefused(const DesignerState& before, const DesignerState& after, const Outcome& o,
                   const char* message) {
  // The whole state is compared, not just the profile, so a refused edit that changed any field
  // would fail here.
  EXPECT_FALSE(o.done);
  EXPECT_EQ(said(o), message);
  EXPECT_EQ(before, after);
}

// One typed-point case: act chooses which profile is active and gets the point; an empty result
// marks the case as refused, and message is then the refusal expected.
struct Typed {
  const char* name;
  Side act;
  Profile pts;
  const char* typed;
  const char* result;   // the profile after, or "" when refused
  const char* message;  // the refusal
};

class TypedPoints : public testing::TestWithParam<Typed> {};

TEST_P(TypedPoints, AppendOrRefuse) {
  const Typed& c = GetParam();
  DesignerState s = defaultState();
  // Stock Ø4 and bore Ø1 give the empty-profile cases their start: Z-1 on an empty OD lands at X4,
  // in an empty bore at X1.
  s.d.st.od = 4;
  s.d.st.id = 1;
  s.d.act = c.act;
  profileOf(s.d, c.act) = c.pts;
  // Copied before the edit so a refusal can be checked against the whole earlier state.
  const DesignerState before = s;
  const Outcome o = typePoint(s, c.typed);
  // Tests only the first character: an empty result string takes the refusal branch.
  if (*c.result) {
    EXPECT_TRUE(o.done);
    EXPECT_EQ(text(profileOf(s.d, c.act)), c.result);
  } else {
    expectRefused(before, s, o, c.message);
  }
}

// For Z-1 A135 the line runs 45° away from the axis, so one unit along Z adds one to the radius
// and two to the diameter: 2.5 becomes 4.5. X-1 is clamped to Ø0 and keeps the last Z. Fractions
// are read as numbers: 1/2 is .5 and -3/16 is -.1875.
INSTANTIATE_TEST_SUITE_P(
    Box, TypedPoints,
    testing::Values(
        Typed{"both", Side::Od, {pt(2.5, 0)}, "z-1.56 x7.05", "2.5,0; 7.05,-1.56; ", ""},
        Typed{"z_keeps_x", Side::Od, {pt(2.5, 0)}, "Z-2", "2.5,0; 2.5,-2; ", ""},
        Typed{"fractions", Side::Od, {pt(2.5, 0)}, "X1/2 Z-3/16", "2.5,0; 0.5,-0.1875; ", ""},
        Typed{"empty_od_from_stock", Side::Od, {}, "Z-1", "4,-1; ", ""},
        Typed{"empty_bore_from_stock", Side::Bore, {}, "Z-1", "1,-1; ", ""},
        // 30° up toward the chuck from (X2.5, Z0) reaches Ø2.95 at Z −.225 ÷ tan 30°.
        Typed{"angle_with_x", Side::Od, {pt(2.5, 0)}, "X2.95 A150", "2.5,0; 2.95,-0.389711; ", ""},
        Typed{"angle_with_z", Side::Od, {pt(2.5, 0)}, "Z-1 A135", "2.5,0; 4.5,-1; ", ""},
        Typed{"diameter_clamped", Side::Od, {pt(2.5, 0)}, "X-1", "2.5,0; 0,0; ", ""},
        Typed{"nothing", Side::Od, {pt(2.5, 0)}, "hello", "", "Type Z and/or X, e.g. Z-1.56 X7.05"},
        Typed{"a_with_both",
              Side::Od,
              {pt(2.5, 0)},
              "X3 Z-1 A150",
              "",
              "With A, give either X or Z (not both) – e.g. X2.95 A150"},
        Typed{"a_alone",
              Side::Od,
              {pt(2.5, 0)},
              "A150",
              "",
              "With A, give either X or Z (not both) – e.g. X2.95 A150"},
        Typed{"no_radial_part",
              Side::Od,
              {pt(2.5, 0)},
              "X3 A180.0",
              "",
              "At 180° the line never changes X – give a Z instead"},
        Typed{"no_axial_part",
              Side::Od,
              {pt(2.5, 0)},
              "Z-1 A90",
              "",
              "At 90° the line never changes Z – give an X instead"},
        Typed{"behind",
              Side::Od,
              {pt(2.5, 0)},
              "X2 A30.5",
              "",
              "At 30.5° the line goes the other way – check the angle"}),
    [](const testing::TestParamInfo<Typed>& i) { return std::string(i.param.name); });

// One box case: a and b are the two dragged corners, and result is the OD profile expected
// afterwards.
struct BoxCase {
  const char* name;
  Profile pts;
  XZ a, b;
  const char* result;
};

class ShapeBoxes : public testing::TestWithParam<BoxCase> {};

TEST_P(ShapeBoxes, MergeIntoTheActiveProfile) {
  // The default state's active profile is the OD, which the check on s.d.od relies on.
  DesignerState s = withOd(GetParam().pts);
  EXPECT_TRUE(applyShapeBox(s, GetParam().a, GetParam().b).done);
  EXPECT_EQ(text(s.d.od), GetParam().result);
}

// In "replace" the box spans Z-.5 to Z-2 at Ø2.5, so the points at Z-1 go; the profile steps from
// Ø2 up to 2.5 at Z-.5 and back out to Ø3 at Z-2, where the old profile runs at Ø3. In "empty" the
// box alone makes the profile, from Z0 down to Z-2.
INSTANTIATE_TEST_SUITE_P(
    Boxes, ShapeBoxes,
    testing::Values(
        BoxCase{"empty", {}, {3, -2}, {0, 0}, "3,0; 3,-2; "},
        // The box covers points 2 and 3: they go, with a step in from the face side and back out.
        BoxCase{"replace",
                {pt(2, 0), pt(2, -1), pt(3, -1), pt(3, -3)},
                {2.5, -.5},
                {0, -2},
                "2,0; 2,-0.5; 2.5,-0.5; 2.5,-2; 3,-2; 3,-3; "},
        // Starting past the face the box gets no face-side step.
        BoxCase{"past_the_face",
                {pt(2, 0), pt(2, -1), pt(3, -1)},
                {2.5, .5},
                {0, -.5},
                "2.5,0.5; 2.5,-0.5; 2,-0.5; 2,-1; 3,-1; "},
        // The same diameter as the profile there: no step, and no point twice.
        BoxCase{"same_diameter", {pt(2, 0), pt(2, -1)}, {2, -.2}, {0, -.8}, "2,0; 2,-0.2; 2,-0.8; 2,-1; "},
        BoxCase{"past_the_end", {pt(2, 0), pt(2, -1)}, {3, -.5}, {0, -2}, "2,0; 2,-0.5; 3,-0.5; 3,-2; "}),
    [](const testing::TestParamInfo<ShapeBoxes::ParamType>& i) { return std::string(i.param.name); });

TEST(ShapeBox, WithoutWidthOrHeightIsRefused) {
  DesignerState s = withOd({pt(2, 0), pt(2, -1)});
  const DesignerState before = s;
  const char* message = "Drag a box: its width is the length, its top edge is the diameter";
  // Both corners at Z-1 give the box no width.
  expectRefused(before, s, applyShapeBox(s, {3, -1}, {0, -1}), message);
  // Both corners at X0 give the box no height: its top edge would be Ø0.
  expectRefused(before, s, applyShapeBox(s, {0, 0}, {0, -1}), message);
}

// A construction line through one point at an angle, with no second end.
HelperItem xl(double x, double z, double ang) {
  HelperItem h;
  h.t = HelperKind::ConstructionLine;
  h.a = {x, z};
  h.ang = ang;
  return h;
}

// Moves 0 and 1 share point index 1, so the fillet of the tool radius lands there; the message
// counts points from 1, hence "point 2".
TEST(Tangent, TwoNeighbouringMovesGetAFilletOnTheirSharedPoint) {
  DesignerState s = withOd({pt(2, 0), pt(2, -1), pt(3, -1)});
  s.tr = .125;
  const Outcome o =
      placeTangent(s, Hit{HitKind::Move, Side::Od, 0}, Hit{HitKind::Move, Side::Od, 1}, {2.2, -.9});
  EXPECT_TRUE(o.done);
  EXPECT_EQ(said(o), "R.125 put on point 2");
  EXPECT_EQ(text(s.d.od), "2,0; 2,-1 R0.125; 3,-1; ");
  EXPECT_TRUE(s.d.geo.empty());
}

TEST(Tangent, OutsideTheMovesItIsAHelperCircle) {
  DesignerState s = withOd({pt(2, 0), pt(2, -1), pt(3, -1)});
  s.tr = .125;
  // Clicked outside the corner: the centre (Z −1.125, r .875) lies past the first move's end.
  const Outcome o =
      placeTangent(s, Hit{HitKind::Move, Side::Od, 0}, Hit{HitKind::Move, Side::Od, 1}, {1.7, -1.2});
  EXPECT_EQ(said(o), "Tangent circle added – snap to its points, or use it to place an arc");
  ASSERT_EQ(s.d.geo.size(), 1u);
  EXPECT_EQ(s.d.geo[0].t, HelperKind::Circle);
  EXPECT_NEAR(s.d.geo[0].a.x, 1.75, 1e-12);
  EXPECT_NEAR(s.d.geo[0].a.z, -1.125, 1e-12);
  EXPECT_EQ(s.d.geo[0].r, .125);
  EXPECT_FALSE(s.d.od[1].c);
  // A construction line at 30° and a helper line along Z: the circle touches both.
  DesignerState h = defaultState();
  h.tr = .25;
  HelperItem line;
  line.t = HelperKind::Line;
  line.a = {2, 0};
  line.b = {2, -3};
  // The construction line passes through the origin at 30°; the helper line runs along Z at Ø2,
  // radius 1, and the click at (Ø1.5, Z1) picks the side where the circle goes.
  h.d.geo = {xl(0, 0, 30), line};
  EXPECT_TRUE(
      placeTangent(h, Hit{HitKind::Helper, Side::Od, 0}, Hit{HitKind::Helper, Side::Od, 1}, {1.5, 1}).done);
  ASSERT_EQ(h.d.geo.size(), 3u);
  const XZ c = h.d.geo[2].a;
  // The centre's x is a diameter, so half of it is the radius used in both distance checks.
  const double r = c.x / 2;
  EXPECT_NEAR(std::fabs(r - 1), .25, 1e-12);                              // off the helper line
  EXPECT_NEAR(std::fabs(r * std::cos(M_PI / 6) - c.z * .5), .25, 1e-12);  // off the 30° line
}

TEST(Tangent, RefusalsLeaveTheDrawingAsItWas) {
  // The arc on point 1 makes move 1, from point 1 to point 2, a curve rather than a straight line.
  DesignerState s = withOd({pt(2, 0), {2, -1, std::nullopt, Arc{3, 1}}, pt(3, -2)});
  // Angles 0 and 180 lie on one direction, so these two construction lines are parallel.
  s.d.geo = {xl(2, 0, 0), xl(3, 0, 180)};
  const DesignerState before = s;
  const char* notLine = "Click a straight line – a move of the profile, a helper line or a construction line";
  expectRefused(before, s,
                placeTangent(s, Hit{HitKind::Point, Side::Od, 0}, Hit{HitKind::Move, Side::Od, 0}, {}),
                notLine);
  expectRefused(before, s,
                placeTangent(s, Hit{HitKind::Move, Side::Od, 0}, Hit{HitKind::Move, Side::Od, 1}, {}),
                notLine);  // the second move is an arc
  expectRefused(before, s, placeTangent(s, std::nullopt, Hit{HitKind::Move, Side::Od, 0}, {}), notLine);
  expectRefused(before, s,
                placeTangent(s, Hit{HitKind::Helper, Side::Od, 0}, Hit{HitKind::Helper, Side::Od, 1}, {}),
                "Those lines are parallel – no circle touches both at one size");
  // The same line twice is ignored without a word.
  expectRefused(before, s,
                placeTangent(s, Hit{HitKind::Move, Side::Od, 0}, Hit{HitKind::Move, Side::Od, 0}, {}), "");
}

TEST(ArcTool, CyclesOutFlippedStraightOnOdAndBore) {
  // On the OD a move toward the chuck bulges out (up) with G3; in the bore out means down: G2.
  for (Side side : {Side::Od, Side::Bore}) {
    DesignerState s = defaultState();
    profileOf(s.d, side) = {pt(2, 0), {2, -1, Corner{'C', .03, 30}, std::nullopt}, pt(2, -2)};
    // The other profile starts active, so the check below proves the click switches to the clicked
    // side.
    s.d.act = side == Side::Od ? Side::Bore : Side::Od;
    const Hit move{HitKind::Move, side, 1};
    // G3 bulges out on the OD and G2 in the bore; 5 − out gives the other code, so the second
    // click flips between them.
    const int out = side == Side::Od ? 3 : 2;
    ASSERT_TRUE(cycleArc(s, move).done);
    EXPECT_EQ(profileOf(s.d, side)[1].a, (Arc{out, .75}));
    EXPECT_FALSE(profileOf(s.d, side)[1].c);  // the move's first point loses its corner
    EXPECT_EQ(s.d.act, side);                 // the clicked profile becomes the active one
    profileOf(s.d, side)[1].a->R = .6;        // typed in the table: the flip keeps it
    ASSERT_TRUE(cycleArc(s, move).done);
    EXPECT_EQ(profileOf(s.d, side)[1].a, (Arc{5 - out, .6}));
    ASSERT_TRUE(cycleArc(s, move).done);
    EXPECT_FALSE(profileOf(s.d, side)[1].a);
  }
  // A radial face move bulges out toward the face.
  DesignerState face = withOd({pt(0, 0), pt(2, 0)});
  ASSERT_TRUE(cycleArc(face, Hit{HitKind::Move, Side::Od, 0}).done);
  EXPECT_EQ(face.d.od[0].a, (Arc{3, .75}));
  const DesignerState before = face;
  expectRefused(before, face, cycleArc(face, Hit{HitKind::Point, Side::Od, 0}),
                "Click a move between two points to make it an arc");
  expectRefused(before, face, cycleArc(face, std::nullopt),
                "Click a move between two points to make it an arc");
}

// The first click makes a chamfer from the tool sizes cs and ca. The second turns it into a fillet
// that keeps the size typed in between (.05) and drops the angle, and the third makes the corner
// sharp.
TEST(CornerTool, CyclesChamferFilletSharp) {
  DesignerState s = withOd({pt(2, 0), pt(2, -1), pt(3, -1)});
  s.cs = .04;
  s.ca = 60;
  const Hit p{HitKind::Point, Side::Od, 1};
  ASSERT_TRUE(cycleCorner(s, p).done);
  EXPECT_EQ(s.d.od[1].c, (Corner{'C', .04, 60.0}));
  s.d.od[1].c->v = .05;
  ASSERT_TRUE(cycleCorner(s, p).done);
  EXPECT_EQ(s.d.od[1].c, (Corner{'R', .05, std::nullopt}));
  ASSERT_TRUE(cycleCorner(s, p).done);
  EXPECT_FALSE(s.d.od[1].c);
  const DesignerState before = s;
  expectRefused(before, s, cycleCorner(s, Hit{HitKind::Move, Side::Od, 0}),
                "Click a point (a corner) to chamfer or round it");
}

TEST(PointsTable, NewCornersAndArcsTakeTheToolSizes) {
  DesignerState s = withOd({pt(2, 0), pt(2, -1), pt(3, -1)});
  PointFields f;
  f.c = 'C';
  ASSERT_TRUE(setPoint(s, Side::Od, 1, f).done);
  // With no size given, the new chamfer takes the default tool size .03 at 30°.
  EXPECT_EQ(s.d.od[1].c, (Corner{'C', .03, 30.0}));
  f = {};
  // A size at or below 0 is ignored and the old .03 stays; only the angle changes.
  f.v = -1;  // sizes only above 0
  f.ang = 12.5;
  setPoint(s, Side::Od, 1, f);
  EXPECT_EQ(s.d.od[1].c, (Corner{'C', .03, 12.5}));
  f = {};
  f.g = 2;
  setPoint(s, Side::Od, 0, f);
  // A new arc without R takes the default radius .75.
  EXPECT_EQ(s.d.od[0].a, (Arc{2, .75}));
  f = {};
  f.g = 3;
  f.R = .9;
  setPoint(s, Side::Od, 0, f);
  EXPECT_EQ(s.d.od[0].a, (Arc{3, .9}));
  f = {};
  f.g = 3;
  setPoint(s, Side::Od, 2, f);  // the last point has no move to the next
  EXPECT_FALSE(s.d.od[2].a);
  f = {};
  // The null character clears the corner, and the negative diameter is clamped to 0.
  f.c = '\0';
  f.x = -2;
  f.z = -1.5;
  setPoint(s, Side::Od, 1, f);
  EXPECT_EQ(s.d.od[1], pt(0, -1.5));
  // Index 3 is past the last of the three points; the message counts from 1.
  EXPECT_EQ(said(setPoint(s, Side::Od, 3, f)), "There is no point 4 in the OD profile");
}

TEST(SplitAndJoin, DisconnectAddsAPointConnectRemovesOne) {
  DesignerState s = withOd({pt(2, 0), pt(2, -1), {3, -1, std::nullopt, Arc{3, 1}}, pt(3, -2)});
  // The click's Z is rounded to five decimals for the new point, and its X follows the straight
  // move, which stays at Ø2.
  const Outcome o = splitMove(s, Hit{HitKind::Move, Side::Od, 0}, {2.4, -.333333});
  EXPECT_EQ(said(o), "Point 2 added – drag it or type its Z and X in the table");
  EXPECT_EQ(s.d.od[1], pt(2, -.33333));
  // Near an end the new point keeps 2% of the move away from it.
  splitMove(s, Hit{HitKind::Move, Side::Od, 0}, {2, 1});
  EXPECT_EQ(s.d.od[1], pt(2, -.00667));
  const DesignerState before = s;
  // After the two splits the former point 3,-1 carries the arc and is at index 4, so move 4 is an
  // arc.
  expectRefused(before, s, splitMove(s, Hit{HitKind::Move, Side::Od, 4}, {3, -1.5}),
                "Can’t split an arc – make it straight first");
  expectRefused(before, s, splitMove(s, Hit{HitKind::Point, Side::Od, 1}, {3, -1.5}),
                "Right-click a point (start / end the cut, connect) or a move (disconnect)");
  // Six points after two splits; joining at point 1 removes it, leaving five.
  EXPECT_TRUE(joinAt(s, Side::Od, 1).done);
  EXPECT_EQ(s.d.od.size(), 5u);
  EXPECT_FALSE(joinAt(s, Side::Od, 0).done);  // not on the first or last point
  EXPECT_FALSE(joinAt(s, Side::Od, 4).done);
}

TEST(DeleteTool, PointHelperOrArc) {
  DesignerState s = withOd({pt(2, 0), {2, -1, std::nullopt, Arc{3, 1}}, pt(3, -2)});
  s.d.geo = {xl(0, 0, 0)};
  // Move 1 is an arc, so deleting it only drops the arc and leaves the points.
  ASSERT_TRUE(deleteAt(s, Hit{HitKind::Move, Side::Od, 1}).done);
  EXPECT_FALSE(s.d.od[1].a);
  const DesignerState before = s;
  // Move 0 is straight and has nothing that can be deleted.
  expectRefused(before, s, deleteAt(s, Hit{HitKind::Move, Side::Od, 0}),
                "Click a point or a helper line / circle to delete it");
  expectRefused(before, s, deleteAt(s, std::nullopt), "Click a point or a helper line / circle to delete it");
  ASSERT_TRUE(deleteAt(s, Hit{HitKind::Helper, Side::Od, 0}).done);
  EXPECT_TRUE(s.d.geo.empty());
  ASSERT_TRUE(deleteAt(s, Hit{HitKind::Point, Side::Od, 0}).done);
  EXPECT_EQ(text(s.d.od), "2,-1; 3,-2; ");
}

TEST(CutMarkers, StartBeforeEndAndTheWholeProfile) {
  DesignerState s = withOd({pt(2, 0), pt(2, -1), pt(3, -1), pt(3, -3)});
  ASSERT_TRUE(markCut(s, CutMark::Start, Side::Od, 1).done);
  EXPECT_EQ(s.ops.odR, (CutRange{1, std::nullopt}));
  ASSERT_TRUE(markCut(s, CutMark::End, Side::Od, 2).done);
  EXPECT_EQ(s.ops.odR, (CutRange{1, 2}));
  const DesignerState before = s;
  // A start of 1 with an end of 1 is refused: the start must come strictly before the end.
  expectRefused(before, s, markCut(s, CutMark::End, Side::Od, 1),
                "The start has to come before the end (face → chuck)");
  expectRefused(before, s, markCut(s, CutMark::Start, Side::Od, 2),
                "The start has to come before the end (face → chuck)");
  // Ending at the last point is "to the last point"; starting at 0 with it is the whole profile.
  ASSERT_TRUE(markCut(s, CutMark::End, Side::Od, 3).done);
  EXPECT_EQ(s.ops.odR, (CutRange{1, std::nullopt}));
  // A start at 0 with an open end covers every point, so no range is kept.
  ASSERT_TRUE(markCut(s, CutMark::Start, Side::Od, 0).done);
  EXPECT_FALSE(s.ops.odR);
  markCut(s, CutMark::End, Side::Od, 2);
  ASSERT_TRUE(markCut(s, CutMark::Whole, Side::Od, 0).done);
  EXPECT_FALSE(s.ops.odR);
}

TEST(DocumentControl, ZMinZMaxXdAndId) {
  // Z Min is Z Max minus the length: .06 − 12 = −11.94.
  DesignerState s = defaultState();  // od 8, len 12, face .06: Z Min −11.94
  // Setting Z Min keeps Z Max and changes the length: .06 − (−3) = 3.06.
  EXPECT_TRUE(setStockField(s, StockField::ZMin, "-3").done);
  EXPECT_EQ(s.d.st.len, 3.06);
  EXPECT_FALSE(setStockField(s, StockField::ZMin, ".06").done);  // only below Z Max
  EXPECT_FALSE(setStockField(s, StockField::ZMin, "abc").done);
  EXPECT_TRUE(setStockField(s, StockField::ZMax, ".5").done);  // Z Min stays −3
  EXPECT_EQ(s.d.st.face, .5);
  EXPECT_EQ(s.d.st.len, 3.5);
  // A Z Max below 0 is held at 0, and the length follows from the kept Z Min of −3.
  EXPECT_TRUE(setStockField(s, StockField::ZMax, "-1").done);
  EXPECT_EQ(s.d.st.face, 0);
  EXPECT_EQ(s.d.st.len, 3);
  EXPECT_FALSE(setStockField(s, StockField::Xd, "0").done);
  EXPECT_TRUE(setStockField(s, StockField::Xd, "3/4").done);
  EXPECT_EQ(s.d.st.od, .75);
  EXPECT_TRUE(setStockField(s, StockField::Id, ".5").done);
  EXPECT_EQ(s.d.st.id, .5);
  // An empty bore field means no bore, diameter 0.
  EXPECT_TRUE(setStockField(s, StockField::Id, "").done);
  EXPECT_EQ(s.d.st.id, 0);
  EXPECT_EQ(stockNote(s.d.st, Unit::Inch),
            "Part stock is drawn from these: Z0. → Ø.75 → Z-3. → Ø0. (3. long)");
}

TEST(DocumentControl, ZMaxFromThePrint) {
  DesignerState s = defaultState();
  Outcome o = zMaxFromPrint(s, "10", "6", true);
  EXPECT_EQ(said(o), "Document Control: Z Max 1.94, Z Min -5.");
  EXPECT_EQ(s.d.st.face, 1.94);
  EXPECT_NEAR(zMin(s.d.st), -5, 1e-12);
  // With false the length is the whole raw 10, and Z Min is 1.94 − 10 = −8.06.
  o = zMaxFromPrint(s, "10", "6", false);
  EXPECT_EQ(s.d.st.len, 10);
  EXPECT_EQ(said(o), "Document Control: Z Max 1.94, Z Min -8.06");
  EXPECT_EQ(messageText(o.msg, Unit::Millimetre), "Document Control: Z Max 1.94, Z Min -8.06");
  const DesignerState before = s;
  expectRefused(before, s, zMaxFromPrint(s, "10", "", false),
                "Type the raw material length and the finished length");
  // Raw equal to finished leaves no room for the .120 that the message asks for.
  expectRefused(before, s, zMaxFromPrint(s, "6", "6", false),
                "The raw material is shorter than finished + .120 – check the lengths");
}

TEST(StockExchange, FromAndToTheMachine) {
  DesignerState s = defaultState();
  ASSERT_TRUE(stockFromMachine(s, {2.5, 0, 3.5, .1}).done);
  EXPECT_EQ(s.d.st, (Stock{2.5, 0, 3.5, .1, "", ""}));
  // A 0 in the machine's values leaves that stock field unchanged, except the second one, the
  // bore, which takes the 1.
  stockFromMachine(s, {0, 1, 0, 0});  // zeros keep the value, except the bore
  EXPECT_EQ(s.d.st, (Stock{2.5, 1, 3.5, .1, "", ""}));
  StockToMachine out;
  const Outcome o = stockToMachine(s, out);
  EXPECT_EQ(said(o), "Stock & Machine set to Ø2.5 × 3.5");
  // The stock has a bore of 1, and it goes to the machine as a "hole" part.
  EXPECT_EQ(out.ptype, "hole");
  EXPECT_EQ(out.b, 3.5);
  // Opening takes the machine's stock only on a lathe with nothing drawn.
  DesignerState open = defaultState();
  open.tool = "line";
  // On a lathe with nothing drawn the machine's stock is taken; its 0 face leaves the .06 in
  // place, and the tool goes back to "sel".
  openDesigner(open, {3, .5, 6, 0}, true);
  EXPECT_EQ(open.tool, "sel");
  EXPECT_EQ(open.d.st, (Stock{3, .5, 6, .06, "", ""}));
  DesignerState drawn = withOd({pt(2, 0)});
  // The OD already holds a point, so the stock stays the default.
  openDesigner(drawn, {3, .5, 6, 0}, true);
  EXPECT_EQ(drawn.d.st, Stock{});
}

TEST(Options, OutOfRangeRefusesAll) {
  DesignerState s = defaultState();
  Options o;
  o.xla = -30;
  o.snap = 0;
  ASSERT_TRUE(setOptions(s, o).done);
  // An angle of −30 is stored as −30 + 180 = 150.
  EXPECT_EQ(s.xla, 150);
  EXPECT_EQ(s.snap, 0);
  const DesignerState before = s;
  o = {};
  o.ca = 50;
  o.cs = .1;
  // One bad field refuses the whole set: the chamfer size .1 is not applied either.
  expectRefused(before, s, setOptions(s, o), "The chamfer angle must be 30°, 45° or 60°");
  Outcome shown = toggleShow(s);
  EXPECT_EQ(said(shown), "Hidden on the simulator graph");
  EXPECT_EQ(said(toggleShow(s)), "The drawn part shows on the simulator graph (dashed)");
  // A construction line without its own angle takes the box's.
  addHelper(s, xl(1, 0, 0), false);
  EXPECT_EQ(s.d.geo.back().ang, 150);
  // Angle 200 is stored as 200 − 180 = 20.
  addHelper(s, xl(1, 0, 200), true);
  EXPECT_EQ(s.d.geo.back().ang, 20);
}

}  // namespace
}  // namespace tvx::designer
