// The move checks: each check tripped by the smallest program that does it, beside a near
// miss that must stay quiet.
#include "checks/checks.h"

#include <gtest/gtest.h>

#include "checks/tests/checks_fixture.h"

namespace tvx::testing {
namespace {

using Lines = std::vector<std::string>;

// T0101 (the CNMG rougher) running at 800 rpm, standing at X{x} Z.1 in front of the bar.
std::string atFace(const std::string& x) { return "T0101\nS800 M3\nG0 Z.1\nX" + x + "\n"; }

// From the fixture, the jaw face is at Z-2.95. A feed to Z-2.956 trips, while Z-2.954 stays clear.
// The two atFace G0 moves are out[0] and out[1], so the feed and the retract that starts in the
// jaws are out[2] and out[3].
TEST(MachineChecks, JawFaceTripsFiveThousandthsBehindItself) {
  const Settings s = checkSettings();
  const InterpResult trip = runChecked(program(atFace("2.5") + "G1 Z-2.956 F.01\nG0 X4.\n"), s, checkTools());
  // The retract starts where the feed ended: in the jaws too.
  EXPECT_EQ(
      problemsWith(trip, "chuck jaws"),
      (Lines{"L5 E: CRASH: Tool enters the chuck jaws / gripped area at Z-2.956 (jaw face at Z-2.950)",
             "L6 E: CRASH: Tool enters the chuck jaws / gripped area at Z-2.956 (jaw face at Z-2.950)"}));
  EXPECT_EQ(crashMoves(trip), (std::vector<int>{2, 3}));
  const InterpResult miss = runChecked(program(atFace("2.5") + "G1 Z-2.954 F.01\nG0 X4.\n"), s, checkTools());
  EXPECT_EQ(problemsWith(miss, "chuck jaws"), Lines{});
  EXPECT_EQ(crashMoves(miss), std::vector<int>{});
}

// After three jaw crashes, the fourth crashing line carries a summary that counts the rest. One
// more gives the singular "crash" and two more give "crashes", so both wordings are pinned.
TEST(MachineChecks, ThreeJawCrashesThenASummaryOnTheFourthLine) {
  struct Case {
    std::string moves;  // feed moves in the jaws, one per line from line 5
    Lines expected;
  };
  const Case cases[] = {
      {"G1 Z-3. F.01\nX2.6\nX2.7\nX6.5\n",
       {"L5 E: CRASH: Tool enters the chuck jaws / gripped area at Z-3.000 (jaw face at Z-2.950)",
        "L6 E: CRASH: Tool enters the chuck jaws / gripped area at Z-3.000 (jaw face at Z-2.950)",
        "L7 E: CRASH: Tool enters the chuck jaws / gripped area at Z-3.000 (jaw face at Z-2.950)",
        "L8 E: …and 1 more chuck jaws crash on later lines"}},
      {"G1 Z-3. F.01\nX2.6\nX2.7\nX2.8\nX6.5\n",
       {"L5 E: CRASH: Tool enters the chuck jaws / gripped area at Z-3.000 (jaw face at Z-2.950)",
        "L6 E: CRASH: Tool enters the chuck jaws / gripped area at Z-3.000 (jaw face at Z-2.950)",
        "L7 E: CRASH: Tool enters the chuck jaws / gripped area at Z-3.000 (jaw face at Z-2.950)",
        "L8 E: …and 2 more chuck jaws crashes on later lines"}},
  };
  for (const Case& c : cases) {
    const InterpResult r =
        runChecked(program(atFace("2.5") + c.moves + "G0 Z.1\n"), checkSettings(), checkTools());
    EXPECT_EQ(problemsWith(r, "chuck jaws"), c.expected) << c.moves;
  }
}

// s.xm = 5 brings the X travel limit within reach, so the moves to X5.1 and beyond count as travel
// crashes. Travel has its fourth crash on the X5.4 line; the jaws have theirs on the X2.8 line.
// The summaries follow that order, not a fixed order of kinds.
TEST(MachineChecks, SummariesFollowTheOrderTheKindsReachedTheirFourth) {
  Settings s = checkSettings();
  s.xm = 5;
  // Travel reaches its fourth move first (line 8; six in all), the jaws later (line 13; five).
  const std::string body =
      atFace("2.5") + "G0 X5.1\nX5.2\nX5.3\nX5.4\nX2.5\nG1 Z-3. F.01\nX2.6\nX2.7\nX2.8\nX6.\n";
  const InterpResult r = runChecked(program(body), s, checkTools());
  EXPECT_EQ(problemsWith(r, "…and"), (Lines{"L8 E: …and 3 more travel limit crashes on later lines",
                                            "L13 E: …and 2 more chuck jaws crashes on later lines"}));
}

TEST(MachineChecks, ChuckBodyAndHeadstock) {
  struct Case {
    std::string body;
    std::string part;
    Lines expected;
  };
  Settings s = checkSettings();
  const Case cases[] = {
      {atFace("3.") + "G1 Z-5. F.01\n", "chuck body", {"L5 E: CRASH: Tool hits chuck body at Z-5.000"}},
      {atFace("3.") + "G1 Z-4.9 F.01\n", "chuck body", {}},
      {"G0 X14.\nZ-9.76\n",
       "headstock",
       {"L2 E: CRASH: Tool travels past the chuck into the headstock / spindle at Z-9.760"}},
      {"G0 X14.\nZ-9.75\n", "headstock", {}},
  };
  for (const Case& c : cases) {
    const InterpResult r = runChecked(program(c.body), s, checkTools());
    EXPECT_EQ(problemsWith(r, c.part), c.expected) << c.body;
  }
}

// The same X1.1 path is judged by tool type. The boring bar passes the short jaws' back. The
// rougher hits the chuck body on the feed, which is reported at Z-3.51, and again on the retract,
// which starts at Z-3.7.
TEST(MachineChecks, BoringToolInsideTheStockPassesShortJaws) {
  Settings s = checkSettings();
  s.jl = 0.5;  // back of the jaws at Z-3.45, stock end at Z-3.95
  s.id = 1;
  s.ptype = "hole";
  const std::string path = "S800 M3\nG0 Z.1\nX1.1\nG1 Z-3.7 F.01\nG0 Z.1\n";
  EXPECT_EQ(problemsWith(runChecked(program("T0606\n" + path), s, checkTools()), "chuck"), Lines{});
  EXPECT_EQ(problemsWith(runChecked(program("T0101\n" + path), s, checkTools()), "chuck body"),
            (Lines{"L5 E: CRASH: Tool hits chuck body at Z-3.510",
                   "L6 E: CRASH: Tool hits chuck body at Z-3.700"}));
}

// The rest closes at Z-2 and is .5 wide, so the message tells the tool to stay at Z-1.75 or nearer
// the face. It trips already at Z-1.72 but not at Z-1.718, about .03 before the programmed point
// reaches that limit.
TEST(MachineChecks, SteadyRestClearByItsHalfWidth) {
  Settings s = checkSettings();
  s.sr = 1;
  s.srz = 2;
  s.srw = 0.5;
  const std::string start = "(CLOSE STEADY REST)\n" + atFace("2.1");
  const InterpResult trip = runChecked(program(start + "G1 Z-1.72 F.01\n"), s, checkTools());
  EXPECT_EQ(
      problemsWith(trip, "steady rest"),
      Lines{"L6 E: CRASH: Tool hits the steady rest (closed at Z-2.000) at X2.1000 Z-1.720 – open the rest "
            "first, or keep the tool at Z-1.750 or closer to the face"});
  EXPECT_EQ(problemsWith(runChecked(program(start + "G1 Z-1.718 F.01\n"), s, checkTools()), "steady rest"),
            Lines{});
  // The rest stays open until the program closes it.
  EXPECT_EQ(
      problemsWith(runChecked(program(atFace("2.1") + "G1 Z-1.72 F.01\n"), s, checkTools()), "steady rest"),
      Lines{});
}

// The Z named is a check point along the move, not its end Z-1. The message reports the material's
// diameter range at that Z. Only the rapid, out[2], is marked as a crash.
TEST(MachineChecks, RapidThroughStockNamesTheMaterialThere) {
  const InterpResult r = runChecked(program(atFace("1.5") + "G0 Z-1.\n"), checkSettings(), checkTools());
  EXPECT_EQ(
      problemsWith(r, "CRASH"),
      Lines{
          "L5 E: CRASH: Rapid (G0) moves through stock at X1.5 Z-0.018 – the tool is inside material that is "
          "still there (Ø0.0 to Ø2.0 at this Z), and G0 doesn’t cut"});
  EXPECT_EQ(crashMoves(r), std::vector<int>{2});
}

// A G1 facing to Z0 removes the workshift in front of it, so the diagonal retract is clear. Made
// as a G0, the facing is itself a rapid through stock, and it must be the first crash reported, on
// its own line.
TEST(MachineChecks, RetractThroughJustFacedWorkshiftIsClear) {
  // A facing pass to Z0 removes the workshift in front of it; the same pass as a rapid does not.
  const std::string faced = "T0101\nS800 M3\nG0 Z0\nX2.2\nG1 X-.06 F.005\nG0 X2.2 Z.1\n";
  EXPECT_EQ(problemsWith(runChecked(program(faced), checkSettings(), checkTools()), "CRASH"), Lines{});
  const std::string rapid = "T0101\nS800 M3\nG0 Z0\nX2.2\nG0 X-.06\nG0 X2.2 Z.1\n";
  const Lines crashes =
      problemsWith(runChecked(program(rapid), checkSettings(), checkTools()), "CRASH: Rapid");
  ASSERT_FALSE(crashes.empty());
  EXPECT_EQ(crashes[0].substr(0, 3), "L5 ");
}

// After M5, the G1 is reported once at a point along its path. The G0 moves before it stay quiet.
// With atFace's S800 M3, the same cut raises nothing.
TEST(MachineChecks, CuttingWithTheSpindleStopped) {
  const std::string stopped = "T0101\nM5\nG0 Z.1\nX1.5\nG1 Z-.5 F.01\n";
  EXPECT_EQ(problemsWith(runChecked(program(stopped), checkSettings(), checkTools()), "CRASH"),
            Lines{"L5 E: CRASH: Cutting with spindle stopped (M5) at Z-0.020"});
  EXPECT_EQ(problemsWith(runChecked(program(atFace("1.5") + "G1 Z-.5 F.01\n"), checkSettings(), checkTools()),
                         "CRASH"),
            Lines{});
}

// The chuck is off so that jaw and body crashes cannot mix into these results. X-.2 crosses the
// centerline, while X-.06, the depth the facing tests use, does not. Moves ending exactly on Min Z
// -130 or Max X 25 pass. A move past a limit names the first check point beyond it, not its end
// point.
TEST(MachineChecks, CentrelineAndTravelLimits) {
  Settings s = checkSettings();
  s.chuck = 0;
  struct Case {
    std::string body;
    Lines expected;
  };
  const Case cases[] = {
      {"T0101\nS800 M3\nG0 Z0\nX2.2\nG1 X-.2 F.005\n", {"L5 W: Tool crosses spindle centerline"}},
      {"T0101\nS800 M3\nG0 Z0\nX2.2\nG1 X-.06 F.005\n", {}},
      {"G0 Z-131.\n",
       {"L1 E: CRASH: Travel limit exceeded – Z-131.000 is past Min Z -130 (change travel limits in "
        "Stock & Machine)"}},
      {"G0 Z-130.\n", {}},
      // The first check point past the limit is named.
      {"G0 Z26.\n",
       {"L1 E: CRASH: Travel limit exceeded – Z25.167 is past Max Z 25 (change travel limits in "
        "Stock & Machine)"}},
      {"G0 X26.\n",
       {"L1 E: CRASH: Travel limit exceeded – X25.2667 is past Max X 25 (change travel limits in "
        "Stock & Machine)"}},
      {"G0 X25.\n", {}},
  };
  // Centerline warnings are collected before travel ones; the expected lists follow that order.
  for (const Case& c : cases) {
    const InterpResult r = runChecked(program(c.body), s, checkTools());
    Lines found = problemsWith(r, "centerline");
    for (const std::string& t : problemsWith(r, "Travel")) found.push_back(t);
    EXPECT_EQ(found, c.expected) << c.body;
  }
}

// On a mill with stock, a G0 into the block is reported at a point along the move. A sideways G0
// at Z-.5 is reported at that depth. A G1 without M3 is a spindle-stopped crash. An empty tool
// table is enough here.
TEST(MachineChecks, MillBlockRapidsAndStoppedSpindle) {
  Settings s;
  s.type = "mill";
  s.a = 4;
  s.b = 3;
  s.c = 1;
  s.stock = 1;
  s.hx = 0;
  s.hz = 1;
  struct Case {
    std::string body;
    Lines expected;
  };
  const Case cases[] = {
      {"G0 Z.1\nG0 Z-.5\n", {"L2 E: CRASH: Rapid (G0) into stock at Z-0.050"}},
      {"M3 S1000\nG0 Z.1\nG1 Z-.5 F10.\nG0 Z.1\n", {}},
      {"G0 X3. Z-.5\nG0 X0\n", {"L2 E: CRASH: Rapid (G0) into stock at Z-0.500"}},
      {"G0 Z.1\nG1 Z-.5 F10.\n", {"L2 E: CRASH: Cutting with spindle stopped (M5)"}},
  };
  for (const Case& c : cases) {
    const InterpResult r = runChecked(program(c.body), s, {});
    EXPECT_EQ(problemsWith(r, "CRASH"), c.expected) << c.body;
  }
}

// With crash = 0, the feed checks still run. G96 without G50 is reported once, on the first
// cutting line. A feed-per-rev warning comes only on lines that give a new F: Z-.6 keeps F.1 but
// is not reported. F.08 per rev and F.2 per minute stay quiet. The G32 thread's F.1 raises
// nothing.
TEST(MachineChecks, FeedSanity) {
  struct Case {
    std::string body;
    Lines expected;
  };
  Settings s = checkSettings();
  s.crash = 0;  // the feed tests run without the crash checks too
  const Case cases[] = {
      {"T0101\nG96 S500 M3\nG0 Z.1\nX2.1\nG1 Z-.5 F.01\nX2.2\nZ-1.\n",
       {"L5 W: Constant surface speed (G96) is on with no top speed set – add G50 S… (max RPM) before G96 so "
        "the "
        "spindle can’t over-speed near the center"}},
      {"T0101\nG50 S2000\nG96 S500 M3\nG0 Z.1\nX2.1\nG1 Z-.5 F.01\n", {}},
      {"T0101\nS500 M3\nG0 Z.1\nX2.1\nG99 G1 Z-.5 F.1\nZ-.6\nZ-.7 F.12\n",
       {"L5 W: F0.1 is a very high feed per revolution – did you mean feed per minute (G98)?",
        "L7 W: F0.12 is a very high feed per revolution – did you mean feed per minute (G98)?"}},
      {"T0101\nS500 M3\nG0 Z.1\nX2.1\nG99 G1 Z-.5 F.08\n", {}},
      {"T0101\nS500 M3\nG0 Z.1\nX2.1\nG98 G1 Z-.5 F.1\n",
       {"L5 W: F0.1 is a very slow feed per minute – did you mean feed per revolution (G99)?"}},
      {"T0101\nS500 M3\nG0 Z.1\nX2.1\nG98 G1 Z-.5 F.2\n", {}},
      {"T0404\nS500 M3\nG0 Z.1\nX1.9\nG32 Z-.5 F.1\n", {}},
  };
  // G96 warnings are gathered before feed-rate ones, in the order of the expected lists.
  for (const Case& c : cases) {
    const InterpResult r = runChecked(program(c.body), s, checkTools());
    Lines found = problemsWith(r, "G96");
    for (const std::string& t : problemsWith(r, "feed per")) found.push_back(t);
    EXPECT_EQ(found, c.expected) << c.body;
  }
}

// With stock off, no material crashes get in the way. Cutting with no T is reported on its first
// line. Every later line that cuts is counted once in one summary: four in the longer case, one
// with the singular "line". M40 warns only when the spindle runs; M41 is fine.
TEST(MachineChecks, FeedMovesWithoutFeedToolOrGear) {
  Settings s = checkSettings();
  s.stock = 0;
  struct Case {
    std::string body;
    Lines expected;
  };
  const Case cases[] = {
      {"T0101\nS500 M3\nG0 Z.1\nX2.1\nG1 Z-.5\n", {"L5 W: Feed move with no feed rate (F)"}},
      {"S500 M3\nG0 Z.1\nX2.1\nG1 Z-.5 F.01\n", {"L4 W: Cutting with no tool selected (T word)"}},
      // Once on the first line; the later lines (each counted once, however often they cut) in one summary.
      {"S500 M3\nG0 Z.1\nX2.1\nG1 Z-.5 F.01\nX2.\nZ-.8\nX1.9\nZ-.9\n",
       {"L4 W: Cutting with no tool selected (T word)",
        "L5 W: …and 4 more lines cut with no tool selected (T word)"}},
      {"S500 M3\nG0 Z.1\nX2.1\nG1 Z-.5 F.01\nX2.\n",
       {"L4 W: Cutting with no tool selected (T word)",
        "L5 W: …and 1 more line cut with no tool selected (T word)"}},
      {"T0101\nM40 S500 M3\nG0 Z.1\nX2.1\nG1 Z-.5 F.01\n",
       {"L5 W: Cutting with the spindle gear in neutral (M40)"}},
      {"T0101\nM40\nG0 Z.1\nX2.1\nG1 Z-.5 F.01\n", {}},
      {"T0101\nM41 S500 M3\nG0 Z.1\nX2.1\nG1 Z-.5 F.01\n", {}},
  };
  for (const Case& c : cases) {
    const InterpResult r = runChecked(program(c.body), s, checkTools());
    Lines found;
    for (const char* part : {"no feed rate", "no tool", "neutral"})
      for (const std::string& t : problemsWith(r, part)) found.push_back(t);
    EXPECT_EQ(found, c.expected) << c.body;
  }
  // With crash = 0, a feed with no F is no longer reported, so that warning depends on the crash
  // setting.
  s.crash = 0;
  EXPECT_EQ(problemsWith(runChecked(program("G0 Z.1\nX2.1\nG1 Z-.5\n"), s, checkTools()), "Feed move"),
            Lines{});
}

// Each dip is 10° because the radial drop over W matches tan 10°, for example .05 / .28356 ≈
// .1763. Dips of .1000 and .1240 on diameter draw only the mild relief warning. From .126 up, the
// full ramp warning follows. The DNMG takes 10°, 1° is within the CNMG's 3°, and moving outward is
// never checked.
TEST(MachineChecks, RampAngleAgainstTheInsert) {
  // 10° dips from X1.8 Z.1 (radius .9) of .05, .062, .063 and .2 on radius.
  struct Case {
    std::string tool;
    std::string move;
    Lines expected;
  };
  const std::string relief =
      " – steeper than the 3° a CNMG likes, so the back of the insert may rub a little";
  const std::string ramps =
      "Ramps down 10° toward the chuck – a CNMG (80° insert in a 95° holder) can only go about 3°. The back "
      "of the "
      "insert would rub or gouge – use a DNMG (≈30°) or VNMG (≈50°) here.";
  const Case cases[] = {
      {"T0101",
       "X1.7 W-.28356",
       {"L5 W: Grind relief? Dips 10° toward the chuck for only .1000 on diameter" + relief}},
      {"T0101",
       "X1.676 W-.35162",
       {"L5 W: Grind relief? Dips 10° toward the chuck for only .1240 on diameter" + relief}},
      {"T0101", "X1.674 W-.35729", {"L5 W: " + ramps}},
      {"T0101", "X1.4 W-1.13425", {"L5 W: " + ramps}},
      {"T0202", "X1.4 W-1.13425", {}},
      {"T0101", "X1.4 W-11.4301", {}},  // 1°: within the 3° the CNMG takes
      {"T0101", "X2.2 W-1.", {}},       // away from the centre
  };
  for (const Case& c : cases) {
    const InterpResult r = runChecked(program(c.tool + "\nS500 M3\nG0 Z.1\nX1.8\nG1 " + c.move + " F.01\n"),
                                      checkSettings(), checkTools());
    Lines found = problemsWith(r, "Grind relief");
    for (const std::string& t : problemsWith(r, "Ramps down")) found.push_back(t);
    EXPECT_EQ(found, c.expected) << c.tool << " " << c.move;
  }
  // The problem carries the ramp so it can be drawn. Its a.x and b.x are on radius: X1.8 gives .9
  // and X1.4 gives .7.
  const InterpResult r = runChecked(program("T0101\nS500 M3\nG0 Z.1\nX1.8\nG1 X1.4 W-1.13425 F.01\n"),
                                    checkSettings(), checkTools());
  for (const Problem& p : r.er) {
    if (p.msg.rfind("Ramps down", 0) != 0) continue;
    ASSERT_TRUE(p.ramp);
    EXPECT_EQ(p.ramp->lim, 3);
    EXPECT_EQ(p.ramp->ins, "CNMG");
    EXPECT_FALSE(p.ramp->arc);
    EXPECT_NEAR(p.ramp->a.x, 0.9, 1e-9);
    EXPECT_NEAR(p.ramp->b.x, 0.7, 1e-9);
    EXPECT_EQ(p.tc, "T0101");
  }
}

// With dia = 0, X is read as a radius. X.9 to X.85 is the same .05 dip as the first diameter case,
// and it is reported "on radius".
TEST(MachineChecks, RampDepthOnARadiusLathe) {
  Settings s = checkSettings();
  s.dia = 0;
  const InterpResult r =
      runChecked(program("T0101\nS500 M3\nG0 Z.1\nX.9\nG1 X.85 W-.28356 F.01\n"), s, checkTools());
  EXPECT_EQ(problemsWith(r, "Grind relief"), Lines{"L5 W: Grind relief? Dips 10° toward the chuck for only "
                                                   ".0500 on radius – steeper than the 3° a CNMG "
                                                   "likes, so the back of the insert may rub a little"});
}

// Only a tool standing at X1.5, inside the Ø2 bar, warns, and it does so on the T0202 line. X2.2,
// or no X move from home X4., stays quiet.
TEST(MachineChecks, ToolChangeInsideTheStockEnvelope) {
  const std::string msg = "Tool change with the tool inside the stock envelope – turret may collide";
  EXPECT_EQ(
      problemsWith(runChecked(program("T0101\nG0 Z.1\nX1.5\nT0202\n"), checkSettings(), checkTools()), msg),
      Lines{"L4 W: " + msg});
  EXPECT_EQ(
      problemsWith(runChecked(program("T0101\nG0 Z.1\nX2.2\nT0202\n"), checkSettings(), checkTools()), msg),
      Lines{});
  EXPECT_EQ(problemsWith(runChecked(program("T0101\nG0 Z.1\nT0202\n"), checkSettings(), checkTools()), msg),
            Lines{});
}

// A grip equal to the stock length of 4 already warns, at L0 since it comes from settings. A grip
// of 3.9 leaves some stock to machine.
TEST(MachineChecks, JawGripNotShorterThanTheStock) {
  const std::string msg = "Jaw grip depth is not smaller than the stock length – nothing left to machine";
  Settings s = checkSettings();
  s.jg = 4;
  EXPECT_EQ(problemsWith(runChecked(program("G0 Z.1\n"), s, checkTools()), msg), Lines{"L0 W: " + msg});
  s.jg = 3.9;
  EXPECT_EQ(problemsWith(runChecked(program("G0 Z.1\n"), s, checkTools()), msg), Lines{});
}

// The bar's Ø.75 fits the bore at X1.1; set to Ø1.2, it hits the wall on both the feed and the
// retract. Only the first 50 bytes are compared, and the rest of each line must hold the size
// text.
TEST(MachineChecks, BoringBarBodyAndStickOut) {
  Settings s = checkSettings();
  s.id = 1;
  s.ptype = "hole";
  ToolTable tools = checkTools();
  const std::string bore = "T0606\nS500 M3\nG0 Z.1\nX1.1\nG1 Z-1. F.005\nG0 Z.1\n";
  EXPECT_EQ(problemsWith(runChecked(program(bore), s, tools), "CRASH"), Lines{});
  tools[5].bd = 1.2;  // wider than the bore
  // The feed and the retract along the same wall.
  const Lines body = problemsWith(runChecked(program(bore), s, tools), "CRASH");
  ASSERT_EQ(body.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(body[i].substr(0, 50),
              (i == 0 ? "L5" : "L6") + std::string(" E: CRASH: Boring bar body hits the bore wall at"));
    EXPECT_NE(body[i].find(" – the bar (Ø1.2) is too big for the hole here, or it is too close to the wall"),
              std::string::npos);
  }

  // The table is reset so the bar is back to Ø.75 and only stick-out is tested. With the face at
  // Z.05 from the workshift, 2 of stick-out reaches Z-1.95, exactly where the shallow case stops.
  // The drill's 3 reaches Z-2.95.
  tools = checkTools();
  const std::string deep = "T0606\nS500 M3\nG0 Z.1\nX1.1\nG1 Z-2.5 F.005\nG0 Z.1\n";
  EXPECT_EQ(
      problemsWith(runChecked(program(deep), s, tools), "CRASH"),
      (Lines{
          "L5 E: CRASH: Boring bar is too short: depth Z-1.980 is deeper than its 2 stick-out – the holder "
          "would hit the part face",
          // The retract starts just as deep.
          "L6 E: CRASH: Boring bar is too short: depth Z-2.500 is deeper than its 2 stick-out – the holder "
          "would hit the part face"}));
  const std::string shallow = "T0606\nS500 M3\nG0 Z.1\nX1.1\nG1 Z-1.95 F.005\nG0 Z.1\n";
  EXPECT_EQ(problemsWith(runChecked(program(shallow), s, tools), "CRASH"), Lines{});
  const std::string drill = "T0505\nS500 M3\nG0 Z.1\nX0\nG1 Z-3.1 F.005\nG0 Z.1\n";
  EXPECT_EQ(
      problemsWith(runChecked(program(drill), checkSettings(), tools), "too short"),
      (Lines{
          "L5 E: CRASH: Drill is too short: depth Z-2.993 is deeper than its 3 stick-out – the holder would "
          "hit the part face",
          "L6 E: CRASH: Drill is too short: depth Z-3.100 is deeper than its 3 stick-out – the holder would "
          "hit the part face"}));
}

// One MachineChecks object serves several runs. The second run must report exactly what the first
// did, with crash counts and material reset. Unlike runChecked, in.toolKeys is left empty here.
TEST(MachineChecks, ChecksAndMaterialStartAfreshEachRun) {
  const Settings s = checkSettings();
  MachineChecks checks(s, checkTools(), Unit::Inch);
  InterpInput in;
  in.settings = interpSettingsFrom(s);
  in.checks = &checks;
  const std::string text = program(atFace("2.5") + "G1 Z-3. F.01\nX2.6\nX2.7\nX2.8\nX6.5\nG0 Z.1\n");
  const InterpResult first = interpretProgram(text, in);
  const InterpResult second = interpretProgram(text, in);
  EXPECT_EQ(problemLines(first), problemLines(second));
  // The second run starts from the uncut bar: the facing pass of the first is not remembered.
  const std::string faced = program("T0101\nS800 M3\nG0 Z0\nX2.2\nG1 X-.06 F.005\nG0 Z.1\n");
  interpretProgram(faced, in);
  const InterpResult rapid = interpretProgram(program(atFace("1.5") + "G0 Z-1.\n"), in);
  EXPECT_EQ(problemsWith(rapid, "CRASH: Rapid").size(), 1u);
}

// interpSettingsFrom copies each field one to one. The values differ from one another, so swapping
// any two fields would fail.
TEST(InterpSettingsFrom, CarriesTheInterpreterFields) {
  Settings s;
  s.type = "mill";
  s.dia = 0;
  s.sr = 2;
  s.srz = 7;
  s.hx = 1;
  s.hy = 2;
  s.hz = 3;
  s.arcRev = 1;
  s.tc = 4;
  s.autoflip = 0;
  s.bdel = 1;
  const InterpSettings in = interpSettingsFrom(s);
  EXPECT_EQ(in.type, "mill");
  EXPECT_EQ(in.dia, 0);
  EXPECT_EQ(in.sr, 2);
  EXPECT_EQ(in.srz, 7);
  EXPECT_EQ(in.hx, 1);
  EXPECT_EQ(in.hy, 2);
  EXPECT_EQ(in.hz, 3);
  EXPECT_EQ(in.arcRev, 1);
  EXPECT_EQ(in.tc, 4);
  EXPECT_EQ(in.autoflip, 0);
  EXPECT_EQ(in.bdel, 1);
}

}  // namespace
}  // namespace tvx::testing
