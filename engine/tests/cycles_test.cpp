// Canned cycles: small programs and the exact passes they must make. Home is X2. Z1. (radius
// 1); a trace lists one line's moves as r (rapid) or f (feed) and the end point in path space
// (radius, Z), so a pass reads "r0.5,0.1 f0.5,-0.995 f0.53,-0.965 r0.53,0.1".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "engine/codes.h"
#include "engine/interpreter.h"
#include "engine/tests/interp_fixture.h"

namespace tvx {
namespace {

using testing::latheInput;
using testing::num;
using testing::program;
using Lines = std::vector<std::string>;

// The moves made by one line (1-based body line, as in the fixture), in order.
std::string trace(const InterpResult& r, int line) {
  std::string s;
  for (const Move& m : r.out) {
    if (m.ln != line) continue;
    if (!s.empty()) s += ' ';
    s += m.type == MoveType::Rapid ? 'r' : 'f';
    s += num(m.pts.back().x);
    s += ',';
    s += num(m.pts.back().z);
  }
  return s;
}

struct Case {
  const char* name;
  std::function<void(InterpInput&)> tweak;
  std::string body;  // line 1 is the first body line
  int line;          // the cycle line traced
  std::string moves;
  Lines problems;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Cycles : public ::testing::TestWithParam<Case> {};

TEST_P(Cycles, MakeTheirPasses) {
  const Case& c = GetParam();
  InterpInput in = latheInput();
  if (c.tweak) c.tweak(in);
  InterpResult r = interpretProgram(program(c.body), in);
  EXPECT_EQ(trace(r, c.line), c.moves);
  EXPECT_EQ(testing::problemLines(r), c.problems);
}

// Profile used by the roughing cases: radius 0.25 to Z-.5, a step to 0.4, on to Z-1.
const std::string kShaftProfile =
    "N100 G0 X.5\n"  // 4
    "G1 Z-.5\n"      // 5
    "X.8\n"          // 6
    "N200 Z-1.\n";   // 7

const Case kRoughing[] = {
    {"G71OutsideStepsDownWithAllowancesAndPullOff",
     nullptr,
     "G0 X1.2 Z.1\nG71 U.1 R.03\nG71 P100 Q200 U.02 W.005 F.012\n" + kShaftProfile,
     3,
     // Level 0.5 meets no profile: it cuts to the end Z (plus the W allowance).
     "r0.5,0.1 f0.5,-0.995 f0.53,-0.965 r0.53,0.1 "
     // Levels 0.4 and 0.3 end where the allowance profile rises above them.
     "r0.4,0.1 f0.4,-0.495 f0.43,-0.465 r0.43,0.1 "
     "r0.3,0.1 f0.3,-0.495 f0.33,-0.465 r0.33,0.1 "
     // The last level is the lowest radius plus the allowance.
     "r0.26,0.1 f0.26,-0.495 f0.29,-0.465 r0.29,0.1 "
     // Semi-finish along the allowance profile, out at the start radius, back to the start.
     "r0.26,0.1 f0.26,0.105 f0.26,-0.495 f0.41,-0.495 f0.41,-0.995 r0.6,-0.995 r0.6,0.1",
     {}},
    {"G71BoreStepsUp",
     nullptr,
     "G0 X.5 Z.1\nG71 U.1 R.02\nG71 P100 Q200 U-.02 W.005 F.012\n"
     "N100 G0 X1.2\nG1 Z-.5\nX.8\nN200 Z-1.\n",
     3,
     "r0.35,0.1 f0.35,-0.995 f0.33,-0.975 r0.33,0.1 "
     "r0.45,0.1 f0.45,-0.495 f0.43,-0.475 r0.43,0.1 "
     "r0.55,0.1 f0.55,-0.495 f0.53,-0.475 r0.53,0.1 "
     "r0.59,0.1 f0.59,-0.495 f0.57,-0.475 r0.57,0.1 "
     "r0.59,0.1 f0.59,0.105 f0.59,-0.495 f0.39,-0.495 f0.39,-0.995 r0.25,-0.995 r0.25,0.1",
     {}},
    {"G71WithoutFirstBlockWarnsAndUsesDefaults",
     nullptr,
     "G0 X1. Z.1\nG71 P10 Q20\nN10 G0 X.7 V1\nN20 G1 Z-.3\n",
     2,
     "r0.4,0.1 f0.4,-0.3 f0.43,-0.27 r0.43,0.1 "
     "r0.35,0.1 f0.35,-0.3 f0.38,-0.27 r0.38,0.1 "
     "r0.35,0.1 f0.35,-0.3 r0.5,-0.3 r0.5,0.1",
     // A problem of a profile line still counts while the profile is captured.
     {"L3 W: Unsupported word V1 – ignored",
      "L2 W: G71 first block (depth/retract) missing – using defaults"}},
    {"G72FacesInLevelsAlongZ",
     nullptr,
     "G0 X2.2 Z.1\nG72 W.1 R.02\nG72 P10 Q40 F.01\nN10 G0 Z-.25\nG1 X1.\nZ0\nN40 X0\n",
     3,
     "r1.1,0 f0,0 f0.02,0.02 r1.1,0.02 "
     "r1.1,-0.1 f0.5,-0.1 f0.52,-0.08 r1.1,-0.08 "
     "r1.1,-0.2 f0.5,-0.2 f0.52,-0.18 r1.1,-0.18 "
     "r1.1,-0.25 f0.5,-0.25 f0.52,-0.23 r1.1,-0.23 "
     "r1.1,-0.25 f0.5,-0.25 f0.5,0 f0,0 r0,0.1 r1.1,0.1",
     {}},
    {"G73RepeatsThePatternThreeTimes",
     nullptr,
     "G0 X1. Z.1\nG73 U.2 W.1 R3\nG73 P10 Q20 U.02 W.01 F.01\nN10 G0 X.6\nN20 G1 Z-.5\n",
     3,
     "r0.51,0.21 f0.51,-0.39 r0.5,0.1 "
     "r0.41,0.16 f0.41,-0.44 r0.5,0.1 "
     "r0.31,0.11 f0.31,-0.49 r0.5,0.1",
     {}},
    {"G73WithoutFirstBlockRunsOnceOnTheAllowance",
     nullptr,
     "G0 X1. Z.1\nG73 P10 Q20 U.02 W.01 F.01\nN10 G0 X.6\nN20 G1 Z-.5\n",
     2,
     "r0.31,0.11 f0.31,-0.49 r0.5,0.1",
     {}},
    {"ProfileAboveTheCycleIsFoundAndNotSkipped",
     nullptr,
     "G0 X1. Z.1\nM97 P50\nM30\nN10 G0 X.7\nN20 G1 Z-.3\nM99\nN50 G71 U.2 R.03\nG71 P10 Q20\nM99\n",
     8,
     "r0.35,0.1 f0.35,-0.3 f0.38,-0.27 r0.38,0.1 r0.35,0.1 f0.35,-0.3 r0.5,-0.3 r0.5,0.1",
     {}},
    {"RenumberedProfileIsReportedMissing",
     nullptr,
     "G0 X1. Z.1\nG71 U.1 R.03\nG71 P100 Q200\nN110 G0 X.7\nN210 G1 Z-.3\n",
     3,
     "",
     {"L3 E: G71: block N100 to N200 not found"}},
    {"QBeforePIsReported",
     nullptr,
     "G0 X1. Z.1\nN20 G1 Z-.3\nN10 G0 X.7\nG70 P10 Q20\n",
     4,
     "",
     {"L4 E: G70: block N10 to N20 not found"}},
    {"LeadingZerosStillFindTheProfile",
     nullptr,
     "G0 X1. Z.1\nG71 U.2 R.03\nG71 P0010 Q20\nN00010 G0 X.7\nN020 G1 Z-.3\n",
     3,
     "r0.35,0.1 f0.35,-0.3 f0.38,-0.27 r0.38,0.1 r0.35,0.1 f0.35,-0.3 r0.5,-0.3 r0.5,0.1",
     {}},
    {"ClosedProfileSkipsTheCycleAndItsLines",
     [](InterpInput& in) {
       in.closed = {{4, 5}};
     },
     "G0 X1. Z.1\nG71 U.1 R.03\nG71 P10 Q20\nN10 G0 X.7\nN20 G1 Z-.3\nG70 P10 Q20\nG0 X2.\n",
     3,
     "",
     {"L3 W: G71 skipped – profile N10–N20 is closed", "L6 W: G70 skipped – profile N10–N20 is closed"}},
    {"CycleInsideItsOwnProfileIsRefused",
     nullptr,
     "G0 X1. Z.1\nN10 G0 X.7\nG70 P10 Q20\nN20 G1 Z-.3\nG0 X1.\n",
     3,
     "r0.35,0.1",
     {"L3 E: G70 inside the profile of another cycle – skipped"}},
};
INSTANTIATE_TEST_SUITE_P(Profiles, Cycles, ::testing::ValuesIn(kRoughing),
                         [](const auto& info) { return std::string(info.param.name); });

const Case kPecksAndThreads[] = {
    {"G74PecksWithBackOff",
     nullptr,
     "G0 X0 Z.1\nG74 R.02\nG74 Z-1. Q2500 F.005\n",
     3,
     "f0,-0.15 r0,-0.13 f0,-0.4 r0,-0.38 f0,-0.65 r0,-0.63 f0,-0.9 r0,-0.88 f0,-1 r0,0.1",
     {}},
    // Q2500 is 2.5 mm, and the default back-off is 0.5 mm, not the inch program's 0.02.
    {"G74MillimetreIncrementsAndDefaultRetract",
     [](InterpInput& in) { in.unit = Unit::Millimetre; },
     "G21\nG0 X0 Z1.\nG74 Z-5. Q2500 F.1\n",
     3,
     "f0,-1.5 r0,-1 f0,-4 r0,-3.5 f0,-5 r0,1",
     {}},
    {"G74OffCentreHolesStepInX",
     nullptr,
     "G0 X0 Z.1\nG74 X.4 Z-.2 P2000 F.005\n",
     2,
     "f0,-0.2 r0,0.1 r0.1,0.1 f0.1,-0.2 r0.1,0.1 r0.2,0.1 f0.2,-0.2 r0.2,0.1 r0,0.1",
     {}},
    {"G75GroovesStepAlongZ",
     nullptr,
     "G0 X2.2 Z-.5\nG75 R.01\nG75 X1.8 Z-.7 P1000 Q1000 F.003\n",
     3,
     "f1.05,-0.5 r1.055,-0.5 f1,-0.5 r1.005,-0.5 f0.95,-0.5 r0.955,-0.5 f0.9,-0.5 r1.1,-0.5 "
     "r1.1,-0.6 f1.05,-0.6 r1.055,-0.6 f1,-0.6 r1.005,-0.6 f0.95,-0.6 r0.955,-0.6 f0.9,-0.6 r1.1,-0.6 "
     "r1.1,-0.7 f1.05,-0.7 r1.055,-0.7 f1,-0.7 r1.005,-0.7 f0.95,-0.7 r0.955,-0.7 f0.9,-0.7 r1.1,-0.7 "
     "r1.1,-0.5",
     {}},
    {"G75LastGrooveStopsAtTheEndNotPastIt",
     nullptr,
     "G0 X2.2 Z-.5\nG75 X2. Z-.75 Q.1 F.003\n",
     2,
     "f1,-0.5 r1.1,-0.5 r1.1,-0.6 f1,-0.6 r1.1,-0.6 r1.1,-0.7 f1,-0.7 r1.1,-0.7 r1.1,-0.75 f1,-0.75 "
     "r1.1,-0.75 r1.1,-0.5",
     {}},
    {"G76OneBlockFormWithoutSpringPasses",
     nullptr,
     "G0 X1.1 Z.2\nG76 X.9 Z-1. K.04 D.02 F.0625\n",
     2,
     "r0.47,0.2 f0.47,-1 r0.55,-1 r0.55,0.2 "
     "r0.4617,0.2 f0.4617,-1 r0.55,-1 r0.55,0.2 "
     "r0.4554,0.2 f0.4554,-1 r0.55,-1 r0.55,0.2 "
     "r0.45,0.2 f0.45,-1 r0.55,-1 r0.55,0.2",
     {}},
    {"G76InsideThreadComesUpToTheRootFromBelow",
     nullptr,
     "G0 X.6 Z.2\nG76 X.8 Z-.75 K.04 D.02 F.0714\n",
     2,
     "r0.38,0.2 f0.38,-0.75 r0.3,-0.75 r0.3,0.2 "
     "r0.3883,0.2 f0.3883,-0.75 r0.3,-0.75 r0.3,0.2 "
     "r0.3946,0.2 f0.3946,-0.75 r0.3,-0.75 r0.3,0.2 "
     "r0.4,0.2 f0.4,-0.75 r0.3,-0.75 r0.3,0.2",
     {}},
    {"G76TaperThreadStartsEachPassOffByR",
     nullptr,
     "G0 X.6 Z.2\nG76 X.8 Z-.75 R-.02 P400 Q400 F.0714\n",
     2,
     "r0.38,0.2 f0.4,-0.75 r0.3,-0.75 r0.3,0.2",
     {}},
    {"G76OneBlockFormTakesSpringPassesFromAnEarlierFirstBlock",
     nullptr,
     "G0 X1.1 Z.2\nG76 P010060 Q50 R.001\nG76 X.9 Z-1. K.04 D.04 F.0625\n",
     3,
     "r0.45,0.2 f0.45,-1 r0.55,-1 r0.55,0.2 r0.45,0.2 f0.45,-1 r0.55,-1 r0.55,0.2",
     {}},
};
INSTANTIATE_TEST_SUITE_P(PecksAndThreads, Cycles, ::testing::ValuesIn(kPecksAndThreads),
                         [](const auto& info) { return std::string(info.param.name); });

const Case kBoxCycles[] = {
    {"G90ModalPassesEndedByG0",
     nullptr,
     "G0 X2. Z.1\nG90 X1.8 Z-1. F.01\nX1.6\nX1.4\nG0 X2.5\nX2.2\n",
     3,
     "r0.8,0.1 f0.8,-1 f1,-1 r1,0.1",
     {}},
    {"G90TaperFromR",
     nullptr,
     "G0 X2. Z.1\nG90 X1.8 Z-1. R-.1 F.01\n",
     2,
     "r0.8,0.1 f0.9,-1 f1,-1 r1,0.1",
     {}},
    // G0 ended the first cycle with its Z and taper: the new one has neither.
    {"G90AfterG0StartsAfresh",
     nullptr,
     "G0 X2. Z.1\nG90 X1.8 Z-1. R-.1 F.01\nG0 X2.\nG90 X1.6\n",
     4,
     "r0.8,0.1 f1,0.1",
     {}},
    {"G90WithoutEarlierZEndsAtTheStartZ", nullptr, "G0 X2. Z.1\nG90 X1.8 F.01\n", 2, "r0.9,0.1 f1,0.1", {}},
    {"G90IncrementalUW",
     nullptr,
     "G0 X2. Z.1\nG90 U-.4 W-.6 F.01\n",
     2,
     "r0.8,0.1 f0.8,-0.5 f1,-0.5 r1,0.1",
     {}},
    {"G92ThreadsWithoutTaper",
     nullptr,
     "G0 X1.1 Z.2\nG92 X.96 Z-1. R-.1 F.0625\nX.94\n",
     3,
     "r0.47,0.2 f0.47,-1 f0.55,-1 r0.55,0.2",
     {}},
    {"G92WithoutAxesIsStored", nullptr, "G0 X1.1 Z.2\nG92 R.1\nX.94\n", 3, "r0.47,0.2", {}},
    {"G94FacesFromTheStartX",
     nullptr,
     "G0 X2.2 Z.1\nG94 X.5 Z-.1 F.01\nZ-.2\n",
     2,
     "r1.1,-0.1 f0.25,-0.1 f0.25,0.1 r1.1,0.1",
     {}},
    {"G94ModalNextPassReusesItsOwnTarget",
     nullptr,
     "G0 X2.2 Z.1\nG94 X.5 Z-.1 F.01\nX.5 Z-.2\n",
     3,
     "r1.1,-0.2 f0.25,-0.2 f0.25,0.1 r1.1,0.1",
     {}},
};
INSTANTIATE_TEST_SUITE_P(Box, Cycles, ::testing::ValuesIn(kBoxCycles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Cycles, ModalG90EndsAtTheNextMotionCode) {
  InterpResult r =
      interpretProgram(program("G0 X2. Z.1\nG90 X1.8 Z-1. F.01\nX1.6\nX1.4\nG0 X2.5\nX2.2\n"), latheInput());
  EXPECT_EQ(trace(r, 4), "r0.7,0.1 f0.7,-1 f1,-1 r1,0.1");
  EXPECT_EQ(trace(r, 5), "r1.25,0.1");
  EXPECT_EQ(trace(r, 6), "r1.1,0.1");
}

TEST(Cycles, G92LeadIsTakenAsWritten) {
  InterpResult r = interpretProgram(program("G99 G0 X1.1 Z.2\nG92 X.96 Z-1. F1\n"), latheInput());
  ASSERT_EQ(r.out.size(), 5u);
  EXPECT_EQ(r.out[2].mode, 1);
  EXPECT_EQ(r.out[2].feed, 1);
}

TEST(Cycles, G76TwoBlockFormDepthsFollowTheSquareRootThenSpringPasses) {
  InterpResult r = interpretProgram(
      program("G0 X1.1 Z.2\nG76 P020060 Q50 R.001\nG76 X.9 Z-1. P0383 Q0100 F.0625\n"), latheInput());
  Lines radii;
  for (const Move& m : r.out)
    if (m.ln == 3 && m.type == MoveType::Feed) radii.push_back(num(m.pts.front().x));
  // Root radius 0.45 plus the height 0.0383 less 0.01 × √k; 15 passes reach it, then two springs.
  EXPECT_EQ(radii,
            (Lines{"0.4783", "0.4742", "0.471", "0.4683", "0.4659", "0.4638", "0.4618", "0.46", "0.4583",
                   "0.4567", "0.4551", "0.4537", "0.4522", "0.4509", "0.45", "0.45", "0.45"}));
  EXPECT_EQ(r.out.size(), 1u + 17 * 4);
  EXPECT_EQ(r.out.back().pts.back(), (Point{0.55, 0, 0.2}));
}

TEST(Cycles, G76DefaultsStopAtSixtyPasses) {
  InterpResult r = interpretProgram(program("G0 X1.1 Z.2\nG76 X.9 Z-1. P0 Q0 F.0625\n"), latheInput());
  // A zero height is reached at once; a zero first depth under a real height never is.
  EXPECT_EQ(r.out.size(), 1u + 4);
  r = interpretProgram(program("G0 X1.1 Z.2\nG76 X.9 Z-1. P500 Q0 F.0625\n"), latheInput());
  EXPECT_EQ(r.out.size(), 1u + 60 * 4);
  r = interpretProgram(program("G0 X1.1 Z.2\nG76 P990060\nG76 X.9 Z-1. F.0625\n"), latheInput());
  // Height 0.05, first depth 0.05/6: 36 passes reach the height, then at most five springs.
  EXPECT_EQ(r.out.size(), 1u + (36 + 5) * 4);
}

TEST(Cycles, G70RerunsTheProfileWithItsOwnFeedAndTool) {
  InterpResult r = interpretProgram(program("T0101 G0 X1. Z.1\n"
                                            "G71 U.2 R.05\n"
                                            "G71 P10 Q20 U.02 W.01 F.02\n"
                                            "N10 G0 X.6 T0202 M8\n"
                                            "N20 G1 Z-.3 F.005\n"
                                            "G70 P10 Q20\n"
                                            "G0 X2.\n"),
                                    latheInput());
  EXPECT_EQ(
      trace(r, 3),
      "r0.31,0.1 f0.31,-0.29 f0.36,-0.24 r0.36,0.1 r0.31,0.1 f0.31,0.11 f0.31,-0.29 r0.5,-0.29 r0.5,0.1");
  // The capture changed nothing: the roughing runs with tool 1, F.02 and no coolant.
  for (const Move& m : r.out)
    if (m.ln == 3) {
      EXPECT_EQ(m.tool, "T0101");
      EXPECT_EQ(m.feed, 0.02);
      EXPECT_EQ(m.cool, Coolant::Off);
    }
  EXPECT_EQ(testing::moveLine(r.out[r.out.size() - 4]), "L4 rapid0 (0.5 0 0.1)>(0.3 0 0.1)");
  EXPECT_EQ(testing::moveLine(r.out[r.out.size() - 3]), "L5 feed1 (0.3 0 0.1)>(0.3 0 -0.3)");
  EXPECT_EQ(testing::moveLine(r.out[r.out.size() - 2]), "L6 rapid0 (0.3 0 -0.3)>(0.5 0 0.1)");
  EXPECT_EQ(testing::moveLine(r.out.back()), "L7 rapid0 (0.5 0 0.1)>(1 0 0.1)");
  const Move& finish = r.out[r.out.size() - 3];
  EXPECT_EQ(finish.tool, "T0202");
  EXPECT_EQ(finish.feed, 0.005);
  EXPECT_EQ(finish.cool, Coolant::On);
  EXPECT_EQ(r.used, (std::vector<int>{1, 2}));
  // The profile lines were first reached by the finishing pass, not by the capture.
  EXPECT_EQ(r.lnpos[4], static_cast<int>(r.out.size()) - 4);
  EXPECT_EQ(testing::problemLines(r), Lines{});
}

TEST(Cycles, BoreRecordsItsTool) {
  InterpResult r = interpretProgram(
      program("T0303 G0 X.5 Z.1\nG71 U.1 R.02\nG71 P100 Q200 U-.02 W.005 F.012\n" + kShaftProfile),
      latheInput());
  EXPECT_EQ(r.idt, std::vector<int>{3});
}

TEST(Cycles, ProfileThatNeverReachesItsLevelStopsAtTheBound) {
  InterpResult r = interpretProgram(
      program("G0 X2. Z.1\nG71 U.0001 R.01\nG71 P10 Q20\nN10 G0 X.6\nN20 G1 Z-.3\n"), latheInput());
  // 299 roughing passes of four moves, then the semi-finish pass.
  ASSERT_EQ(r.out.size(), 1u + 299 * 4 + 4);
  EXPECT_EQ(testing::moveLine(r.out[1 + 298 * 4 + 1]), "L3 feed1 (0.9701 0 0.1)>(0.9701 0 -0.3)");
}

TEST(Cycles, MillIgnoresLatheCycles) {
  InterpResult r =
      interpretProgram(program("G0 X0 Y0 Z1.\nG71 P10 Q20\nN10 G1 X1.\nN20 Y1.\n"), testing::millInput());
  EXPECT_EQ(testing::problemLines(r), Lines{"L2 W: Unsupported G71 – ignored"});
  EXPECT_EQ(r.out.size(), 2u);
}

// Random cycle words never hang the run nor run past the move cap.
TEST(Cycles, TokenSoupStaysBounded) {
  std::mt19937 rng(99);
  const char* tokens[] = {"G70 ",  "G71 ",  "G72 ",  "G73 ",   "G74 ",    "G75 ",    "G76 ",   "G90 ",
                          "G92 ",  "G94 ",  "G0 ",   "G1 ",    "X1. ",    "Z-1. ",   "U.1 ",   "W-.1 ",
                          "U-.2 ", "R.03 ", "R3 ",   "R0 ",    "P10 ",    "Q20 ",    "P0 ",    "Q0 ",
                          "K.05 ", "D.01 ", "F.01 ", "\nN10 ", "\nN20 ",  "\n",      "\n",     "M97 ",
                          "M99 ",  "M98 ",  "X-5. ", "Z5. ",   "P99999 ", "Q.0001 ", "U1e-9 ", "R9999. "};
  for (int round = 0; round < 80; ++round) {
    std::string soup;
    const int n = static_cast<int>(rng() % 300);
    for (int i = 0; i < n; ++i) soup += tokens[rng() % std::size(tokens)];
    InterpResult r = interpretProgram(soup, latheInput());
    EXPECT_LE(r.out.size(), 150000u);
  }
}

}  // namespace
}  // namespace tvx

namespace tvx {
namespace {

std::string readExample(const char* name) {
  std::ifstream file(std::filesystem::path(TORNAVIX_SOURCE_DIR) / "examples" / name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Counts of one line's moves: feeds, rapids.
std::pair<int, int> feedsAndRapids(const InterpResult& r, int line) {
  std::pair<int, int> n{0, 0};
  for (const Move& m : r.out)
    if (m.ln == line) ++(m.type == MoveType::Feed ? n.first : n.second);
  return n;
}

TEST(Examples, TwoOperationShaftMakesThePassesAMachinistExpects) {
  const std::string text = readExample("two_op_shaft.nc");
  ASSERT_FALSE(text.empty());
  InterpInput in;
  const std::set<int> known = knownMCodes({});
  in.mcodes.assign(known.begin(), known.end());
  InterpResult r = interpretProgram(text, in);
  EXPECT_EQ(testing::problemLines(r), Lines{});
  // OD roughing from radius 1.05 by 0.08: seven levels (the last at the allowance profile),
  // four moves each, then the semi-finish pass.
  const auto odRough = feedsAndRapids(r, 18);
  EXPECT_EQ(odRough.second, 7 * 2 + 3);
  // Groove: two plunges along Z, each 0.25 deep on diameter in 0.04 pecks: seven feeds.
  EXPECT_EQ(feedsAndRapids(r, 42), std::make_pair(2 * 7, 2 * 6 + 2 + 1 + 1));
  // Thread: height 0.0511 reached on the 12th pass (0.015 × √12), then two spring passes.
  EXPECT_EQ(feedsAndRapids(r, 49), std::make_pair(14, 14 * 3));
  // Drill 1.3 deep from Z.1 in 0.25 pecks: six feeds, five back-offs, out to the start.
  EXPECT_EQ(trace(r, 56),
            "f0,-0.15 r0,-0.13 f0,-0.4 r0,-0.38 f0,-0.65 r0,-0.63 f0,-0.9 r0,-0.88 f0,-1.15 "
            "r0,-1.13 f0,-1.2 r0,0.1");
  // Bore: steps up from radius 0.225 by 0.04 to the allowance profile at 0.435; tool 6 is a boring bar.
  EXPECT_EQ(r.idt, std::vector<int>{6});
  EXPECT_EQ(feedsAndRapids(r, 63).second, 6 * 2 + 3);
  // The finishing passes run the profile lines with the finishing tool and end at the start point.
  for (const Move& m : r.out)
    if (m.ln >= 19 && m.ln <= 29) {
      EXPECT_EQ(m.tool, "T0202") << testing::moveLine(m);
    }
  // Op 2 runs on the other end after the flip comment.
  for (const Move& m : r.out) EXPECT_EQ(m.side, m.ln > 78 ? 2 : 1) << testing::moveLine(m);
  EXPECT_EQ(testing::moveLine(r.out.back()), "L101 rapid0 (2 0 3)>(5 0 5)");
}

}  // namespace
}  // namespace tvx
