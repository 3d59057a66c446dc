// The end-of-run checks: approaches, the rapids summary, the stock length and edges left sharp.
#include <gtest/gtest.h>

#include "checks/checks.h"
#include "checks/tests/checks_fixture.h"

namespace tvx::testing {
namespace {

using Lines = std::vector<std::string>;

// Trips on a first G0 after T or G28 that moves X and Z together, each trigger beside a quiet near
// miss. Incremental U-3. W-.9 from home X4. Z1. lands on X1. Z.1, so it names the same target as
// the absolute move. An end at Z-.5 lies inside the part's length and so is not an approach. A G0
// after the first cut counts as a retract until G28 or a new tool starts a fresh approach.
TEST(ApproachCheck, RapidMovingXAndZTogetherAfterAToolChangeOrG28) {
  struct Case {
    std::string body;
    Lines expected;
  };
  // Shared advice ending, appended to every expected approach message so the cases stay short.
  const std::string tail = " – come down Z first, then X on the next line";
  const Case cases[] = {
      {"T0101\nG0 X1. Z.1\n", {"L2 W: Approach moves X and Z together (to X1.0000 Z0.1000)" + tail}},
      {"T0101\nG0 Z.1\nX1.\n", {}},
      {"T0101\nG0 U-3. W-.9\n", {"L2 W: Approach moves X and Z together (to X1.0000 Z0.1000)" + tail}},
      {"T0101\nG0 X1. Z-.5\n", {}},  // ends inside the part's length: not an approach to the face
      {"T0101\nG0 Z.1\nX2.1\nG1 Z-.5 F.01\nG0 X2.5 Z.2\n", {}},  // after the first cut: a retract
      {"T0101\nG0 Z.1\nX2.1\nG1 Z-.5 F.01\nG28 U0\nG0 X2.1 Z.2\n",
       {"L6 W: Approach moves X and Z together (to X2.1000 Z0.2000)" + tail}},
      {"T0101\nG0 Z.1\nX2.1\nG1 Z-.5 F.01\nT0202\nG0 X2.5 Z.2\n",
       {"L6 W: Approach moves X and Z together (to X2.5000 Z0.2000)" + tail}},
  };
  // problemsWith matches "Approach" anywhere in the text, and an empty expected list asserts that
  // the check stays silent.
  for (const Case& c : cases) {
    const InterpResult r = runChecked(program(c.body), checkSettings(), checkTools());
    EXPECT_EQ(problemsWith(r, "Approach"), c.expected) << c.body;
  }
  // The fix splits the line at the move's end point.
  const InterpResult r = runChecked(program("T0101\nG0 X1. Z.1\n"), checkSettings(), checkTools());
  // The point is held on radius: X1. on diameter becomes x 0.5, with Z .1 in the third field. The
  // problem also carries the active tool code.
  for (const Problem& p : r.er)
    if (p.msg.rfind("Approach", 0) == 0) {
      ASSERT_TRUE(p.pt);
      EXPECT_EQ(*p.pt, (Point{0.5, 0, 0.1}));
      EXPECT_EQ(p.tc, "T0101");
    }
}

// Each rapid through the bar has its own line; this L0 summary comes once per run, here after two
// G0 moves into the Ø2 bar. A feed with the spindle stopped is a different crash and must not
// raise it.
TEST(RapidsSummary, OnlyWhenARapidWentThroughStock) {
  const std::string msg = "Rapids hit the stock";
  const InterpResult rapid =
      runChecked(program("T0101\nS800 M3\nG0 Z.1\nX1.5\nG0 Z-1.\nG0 Z-1.2\n"), checkSettings(), checkTools());
  const Lines found = problemsWith(rapid, msg);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(
      found[0],
      "L0 W: Rapids hit the stock: G0 moves go through material that Tornavix’s stock still has. Either the "
      "moves "
      "need fixing (see each line below), or the real part is not a plain bar – e.g. turned in an earlier "
      "operation, pre-bored, or with a head welded in recessed – so set its real shape in ⚙ Stock & "
      "Machine.");
  // No S or M3 and a G1 instead of G0, so only the spindle-stopped crash appears.
  const InterpResult stopped =
      runChecked(program("T0101\nG0 Z.1\nX1.5\nG1 Z-.5 F.01\n"), checkSettings(), checkTools());
  EXPECT_EQ(problemsWith(stopped, "CRASH: Cutting with spindle stopped").size(), 1u);
  EXPECT_EQ(problemsWith(stopped, msg), Lines{});
}

// From the fixture, the stock is 4 long and the jaw face is at Z-2.95. A cut to Z-3.2 warns. A cut
// ending .0005 past the jaw face raises no length warning.
TEST(StockLengthCheck, CutsBehindTheJawFace) {
  const std::string msg =
      "L0 W: This program cuts to Z-3.200, but the stock in Stock & Machine is only 4 long (jaws start at "
      "Z-2.950). If "
      "the part is longer, set the stock length – or use “Suggest a size from this program”.";
  const std::string deep = "T0101\nS800 M3\nG0 Z.1\nX2.5\nG1 Z-3.2 F.01\nG0 X4.\n";
  EXPECT_EQ(problemsWith(runChecked(program(deep), checkSettings(), checkTools()), "This program cuts"),
            Lines{msg});
  const std::string edge = "T0101\nS800 M3\nG0 Z.1\nX2.5\nG1 Z-2.9505 F.01\nG0 X4.\n";
  EXPECT_EQ(problemsWith(runChecked(program(edge), checkSettings(), checkTools()), "This program cuts"),
            Lines{});
  // With the chuck off, the same deep cut draws no length warning, so this check depends on the
  // chuck setting.
  Settings noChuck = checkSettings();
  noChuck.chuck = 0;
  EXPECT_EQ(problemsWith(runChecked(program(deep), noChuck, checkTools()), "This program cuts"), Lines{});
}

// The fixture leaves edge warnings off; this copy turns them on for the sharp-edge tests.
Settings edgeSettings() {
  Settings s = checkSettings();
  s.edge = 1;
  return s;
}

// The shared advice ending of each sharp-edge message.
const std::string kEdgeTail = " – we always break edges, add a chamfer or radius here (◜ Radius / Chamfer)";

// Facing out to X2.2 past the Ø2 bar leaves a 90° corner at the bar's outside, X2. Z-1. It is
// reported on the X2.2 line. A chamfer from X1.96 to X2.04 crosses Ø2, as does a radius over the
// same span, so no sharp corner is left.
TEST(SharpEdgeCheck, FacedShoulderLeftSharp) {
  struct Case {
    std::string body;
    Lines expected;
  };
  const std::string start = "S800 M3\nG0 Z.1\nX1.5\nG1 Z-1. F.005\n";
  const Case cases[] = {
      {"T0202\n" + start + "X2.2\nG0 Z.1\n",
       {"L6 W: Edge not broken: sharp 90° outside corner at X2.000 Z-1.000" + kEdgeTail}},
      // The same shoulder with a chamfer into the bar's outside.
      {"T0202\n" + start + "X1.96\nX2.04 Z-1.04\nG0 X2.2\nZ.1\n", {}},
      // A radius does as well.
      {"T0202\n" + start + "X1.96\nG3 X2.04 Z-1.04 R.04\nG0 X2.2\nZ.1\n", {}},
  };
  for (const Case& c : cases) {
    const InterpResult r = runChecked(program(c.body), edgeSettings(), checkTools());
    EXPECT_EQ(problemsWith(r, "Edge not broken"), c.expected) << c.body;
  }
  // Turning edge back to 0 silences the check, even when matching on the bare word "Edge".
  Settings off = edgeSettings();
  off.edge = 0;
  EXPECT_EQ(problemsWith(runChecked(program(cases[0].body), off, checkTools()), "Edge"), Lines{});
}

// Only the contour the part ends with is judged. The G71 roughing moves near the corner do not
// count. The G70 pass over the sharp profile is reported on the N20 line, which cuts the shoulder.
// A chamfer that a later pass turns away leaves the new shoulder at Z-1.1 sharp.
TEST(SharpEdgeCheck, OnlyAChamferThePartStillHasBreaksTheEdge) {
  // G71 roughs the shoulder (its pull-offs run near the corner) and G70 finishes it: the
  // finishing pass is what the part is left with.
  const std::string rough = "T0101\nS800 M3\nG0 X2.1 Z.1\nG71 U.05 R.02\nG71 P10 Q20 U.01 W.005 F.01\n";
  const std::string sharp = "N10 G0 X1.5\nG1 Z-1. F.005\nN20 X2.1\n";
  const std::string chamfer = "N10 G0 X1.5\nG1 Z-1. F.005\nX1.96\nN20 X2.1 Z-1.07\n";
  struct Case {
    std::string body;
    Lines expected;
  };
  const Case cases[] = {
      {rough + sharp + "G70 P10 Q20\nG0 X3. Z.5\n",
       {"L8 W: Edge not broken: sharp 90° outside corner at X2.000 Z-1.000" + kEdgeTail}},
      {rough + chamfer + "G70 P10 Q20\nG0 X3. Z.5\n", {}},
      // The same profiles finished alone.
      {"T0101\nS800 M3\nG0 X2.1 Z.1\n" + sharp + "G0 X3. Z.5\n",
       {"L6 W: Edge not broken: sharp 90° outside corner at X2.000 Z-1.000" + kEdgeTail}},
      {"T0101\nS800 M3\nG0 X2.1 Z.1\n" + chamfer + "G0 X3. Z.5\n", {}},
      // A chamfer the part no longer has (a later pass turned it away) breaks nothing.
      {"T0101\nS800 M3\nG0 X2.1 Z.1\n" + chamfer + "G0 X1.4 Z.1\nG1 Z-1.1 F.005\nX2.1\nG0 X3. Z.5\n",
       {"L10 W: Edge not broken: sharp 90° outside corner at X2.000 Z-1.100" + kEdgeTail}},
  };
  // Each case matches "Edge not broken", so the summary line would not slip in.
  for (const Case& c : cases) {
    const InterpResult r = runChecked(program(c.body), edgeSettings(), checkTools());
    EXPECT_EQ(problemsWith(r, "Edge not broken"), c.expected) << c.body;
  }
}

// A "(FLIP PART)" comment makes the report add "(End B)". The comment is the third program line,
// so the X2.2 move is the seventh.
TEST(SharpEdgeCheck, AfterAFlipTheEndIsNamed) {
  // Turned around, Z0 is End B's face: the shoulder at its Z-1. is told apart from End A's.
  const std::string body = "T0202\nS800 M3\n(FLIP PART)\nG0 Z.1\nX1.5\nG1 Z-1. F.005\nX2.2\nG0 Z.1\n";
  EXPECT_EQ(problemsWith(runChecked(program(body), edgeSettings(), checkTools()), "Edge"),
            Lines{"L7 W: Edge not broken: sharp 90° outside corner at X2.000 Z-1.000 (End B)" + kEdgeTail});
}

// The groover and the threader are never reported, even on the turning path used elsewhere, so the
// tool type alone decides. The rougher's plunge is reported on its G1 X1.5 line.
TEST(SharpEdgeCheck, GroovingAndThreadingCornersAreNeverReported) {
  const std::string groove = "T0303\nS500 M3\nG0 Z.1\nX2.2\nZ-1.\nG1 X1.5 F.002\nG0 X2.2\nZ.1\n";
  EXPECT_EQ(problemsWith(runChecked(program(groove), edgeSettings(), checkTools()), "Edge"), Lines{});
  const std::string thread = "T0404\nS800 M3\nG0 Z.1\nX1.5\nG1 Z-1. F.005\nX2.2\nG0 Z.1\n";
  EXPECT_EQ(problemsWith(runChecked(program(thread), edgeSettings(), checkTools()), "Edge"), Lines{});
  // The same plunge with the rougher leaves the corner on its tip's side for a machinist to break
  // (its flank clears the other side well away from the plunge).
  const std::string plunge = "T0101\nS500 M3\nG0 Z.1\nX2.2\nZ-1.\nG1 X1.5 F.002\nG0 X2.2\nZ.1\n";
  EXPECT_EQ(problemsWith(runChecked(program(plunge), edgeSettings(), checkTools()), "Edge"),
            Lines{"L6 W: Edge not broken: sharp 90° outside corner at X2.000 Z-1.000" + kEdgeTail});
}

// A staircase of seven shoulders, the last at the bar's Ø2. The first six each get a line, and the
// seventh goes into the L0 count. Matching "dges" catches both kinds: the tail holds "edges", and
// so does the summary.
TEST(SharpEdgeCheck, SixReportedThenCounted) {
  const std::string body =
      "T0202\nS800 M3\nG0 Z.1\nX.6\nG1 Z-.2 "
      "F.005\nX.8\nZ-.4\nX1.\nZ-.6\nX1.2\nZ-.8\nX1.4\nZ-1.\nX1.6\nZ-1.2\nX1.8\n"
      "Z-1.4\nX2.2\nG0 Z.1\n";
  const InterpResult r = runChecked(program(body), edgeSettings(), checkTools());
  EXPECT_EQ(
      problemsWith(r, "dges"),
      (Lines{"L6 W: Edge not broken: sharp 90° outside corner at X0.800 Z-0.200" + kEdgeTail,
             "L8 W: Edge not broken: sharp 90° outside corner at X1.000 Z-0.400" + kEdgeTail,
             "L10 W: Edge not broken: sharp 90° outside corner at X1.200 Z-0.600" + kEdgeTail,
             "L12 W: Edge not broken: sharp 90° outside corner at X1.400 Z-0.800" + kEdgeTail,
             "L14 W: Edge not broken: sharp 90° outside corner at X1.600 Z-1.000" + kEdgeTail,
             "L16 W: Edge not broken: sharp 90° outside corner at X1.800 Z-1.200" + kEdgeTail,
             "L0 W: …and 1 more sharp outside edges – break every 90° corner with a chamfer or radius"}));
}

}  // namespace
}  // namespace tvx::testing
