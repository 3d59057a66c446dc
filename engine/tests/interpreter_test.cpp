// Small programs and the moves and problems they must give, one line of text per record.
#include "engine/interpreter.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/tests/interp_fixture.h"

namespace tvx {
namespace {

using testing::latheInput;
using testing::millInput;
using testing::moveLines;
using testing::problemLines;
using testing::program;
using Lines = std::vector<std::string>;

// One program run: mill picks the base input, and tweak, when set, edits that input. moves and
// problems are whole vectors of serialised lines compared in order, so any missing, extra or
// reordered line fails. In the expectations the lathe starts at (1 0 1), the mill starts at (0 0
// 1), and lathe X words land halved: X1. ends at x 0.5. An arc's trailing n figure grows with its
// sweep: 61 for a quarter turn, 121 for a half, 181 for three quarters and 241 for a full circle.
struct Case {
  const char* name;
  bool mill;
  std::function<void(InterpInput&)> tweak;
  std::string body;  // program lines between % and M30 %; line 1 is the first body line
  Lines moves;
  Lines problems;
};

// gtest uses this overload for Case, so a failing case is shown by its name rather than as raw
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Programs : public ::testing::TestWithParam<Case> {};

TEST_P(Programs, GiveTheirMovesAndProblems) {
  const Case& c = GetParam();
  InterpInput in = c.mill ? millInput() : latheInput();
  // Runs after the base input is chosen, so it overrides only the fields it sets.
  if (c.tweak) c.tweak(in);
  InterpResult r = interpretProgram(program(c.body), in);
  EXPECT_EQ(moveLines(r), c.moves);
  EXPECT_EQ(problemLines(r), c.problems);
}

const Case kArcs[] = {
    {"ShortArcWithPositiveR",
     false,
     nullptr,
     "G0 X1. Z0\nG2 X2. Z-.5 R.5\n",
     {"L1 rapid0 (1 0 1)>(0.5 0 0)", "L2 feed2 (0.5 0 0)>(0.6464 0 -0.3536)>(1 0 -0.5) n61"},
     {}},
    {"LongArcWithNegativeR",
     false,
     nullptr,
     "G0 X1. Z0\nG2 X2. Z-.5 R-.5\n",
     {"L1 rapid0 (1 0 1)>(0.5 0 0)", "L2 feed2 (0.5 0 0)>(0.1464 0 -0.8536)>(1 0 -0.5) n181"},
     {}},
    {"ArcRevTurnsTheSameWordsTheOtherWay",
     false,
     [](InterpInput& in) { in.settings.arcRev = 1; },
     "G0 X1. Z0\nG2 X2. Z-.5 R.5\n",
     {"L1 rapid0 (1 0 1)>(0.5 0 0)", "L2 feed2 (0.5 0 0)>(0.8536 0 -0.1464)>(1 0 -0.5) n61"},
     {}},
    {"FullCircleFromCentreWords",
     false,
     nullptr,
     "G0 X1. Z0\nG3 X1. Z0 K-.25\n",
     {"L1 rapid0 (1 0 1)>(0.5 0 0)", "L2 feed3 (0.5 0 0)>(0.5 0 -0.5)>(0.5 0 0) n241"},
     {}},
    {"ArcBackToStartWithoutAxisWords",
     false,
     nullptr,
     "G0 X1. Z0\nG2 I.25\n",
     {"L1 rapid0 (1 0 1)>(0.5 0 0)", "L2 feed2 (0.5 0 0)>(1 0 0)>(0.5 0 0) n241"},
     {}},
    {"MissingCentreWordsOnTheLathe",
     false,
     nullptr,
     "G0 X1. Z0\nG2 X2. Z-.5\n",
     {"L1 rapid0 (1 0 1)>(0.5 0 0)"},
     {"L2 E: Arc (G2) missing K/I or R"}},
    {"MissingCentreWordsOnTheMill",
     true,
     nullptr,
     "G0 X0 Y0\nG3 X1. Y1.\n",
     {},
     {"L2 E: Arc (G3) missing I/J or R"}},
    {"RadiusTooSmallForChord",
     false,
     nullptr,
     "G0 X1. Z0\nG2 X2. Z-.5 R.3\nG1 X3.\n",
     {"L1 rapid0 (1 0 1)>(0.5 0 0)", "L3 feed1 (0.5 0 0)>(1.5 0 0)"},
     {"L2 E: Arc radius R too small for chord"}},
    {"RArcWithIdenticalEnds",
     false,
     nullptr,
     "G0 X1. Z0\nG2 X1. Z0 R.5\n",
     {"L1 rapid0 (1 0 1)>(0.5 0 0)"},
     {"L2 E: R arc with identical start/end"}},
    {"MismatchBelowTheFloorIsQuiet",
     true,
     nullptr,
     "G0 X0 Y0 Z0\nG2 X.604 Y0 I.3\n",
     {"L1 rapid0 (0 0 1)>(0 0 0)", "L2 feed2 (0 0 0)>(0.3 0.3 0)>(0.604 0 0) n121"},
     {}},
    {"MismatchAboveTheFloorWarns",
     true,
     nullptr,
     "G0 X0 Y0 Z0\nG2 X.606 Y0 I.3\n",
     {"L1 rapid0 (0 0 1)>(0 0 0)", "L2 feed2 (0 0 0)>(0.3 0.3 0)>(0.606 0 0) n121"},
     {"L2 W: Arc radius mismatch (start 0.3000 vs end 0.3060)"}},
    {"PlaneG17",
     true,
     nullptr,
     "G0 X0 Y0 Z0\nG3 X1. Y0 R.5\n",
     {"L1 rapid0 (0 0 1)>(0 0 0)", "L2 feed3 (0 0 0)>(0.5 -0.5 0)>(1 0 0) n121"},
     {}},
    {"PlaneG18",
     true,
     nullptr,
     "G18\nG0 X0 Y0 Z0\nG3 X1. Z0 R.5\n",
     {"L2 rapid0 (0 0 1)>(0 0 0)", "L3 feed3 (0 0 0)>(0.5 0 0.5)>(1 0 0) n121"},
     {}},
    {"PlaneG19",
     true,
     nullptr,
     "G19\nG0 X0 Y0 Z0\nG3 Y1. Z0 R.5\n",
     {"L2 rapid0 (0 0 1)>(0 0 0)", "L3 feed3 (0 0 0)>(0 0.5 -0.5)>(0 1 0) n121"},
     {}},
    {"HelixOnTheMill",
     true,
     nullptr,
     "G0 X0 Y0 Z0\nG3 X0 Y0 Z-1. I.5\n",
     {"L1 rapid0 (0 0 1)>(0 0 0)", "L2 feed3 (0 0 0)>(1 0 -0.5)>(0 0 -1) n241"},
     {}},
    {"LatheKeepsTheZXPlane",
     false,
     nullptr,
     "G17\nG0 X1. Z0\nG2 X2. Z-.5 R.5\n",
     {"L2 rapid0 (1 0 1)>(0.5 0 0)", "L3 feed2 (0.5 0 0)>(0.6464 0 -0.3536)>(1 0 -0.5) n61"},
     {}},
};
// Each case is named after its name field. gtest accepts only unique names made of letters, digits
// and underscores, so new cases must keep that form.
INSTANTIATE_TEST_SUITE_P(Arcs, Programs, ::testing::ValuesIn(kArcs),
                         [](const auto& info) { return std::string(info.param.name); });

// Worked on the first case: G1 Z-1. R.1 from z 0 stops the straight feed 0.1 short, at z -0.9,
// then rounds to (0.6 0 -1); the next rapid starts from that corner end. Positive R rounds outward
// with G2, negative R inward with G3, and C gives two straight feeds. On an X move the corner
// word's sign sets the Z direction. A corner larger than the move still runs, its straight part
// reversing past the start, and warns. A move on both axes ignores the corner word.
const Case kCorners[] = {
    {"RoundInTenStepsNextBlockStartsAtCornerEnd",
     false,
     nullptr,
     "G0 X1. Z0\nG1 Z-1. R.1 F.01\nG0 X2.\n",
     {"L1 rapid0 (1 0 1)>(0.5 0 0)", "L2 feed1 (0.5 0 0)>(0.5 0 -0.9)",
      "L2 feed2 (0.5 0 -0.9)>(0.5293 0 -0.9707)>(0.6 0 -1) n11", "L3 rapid0 (0.6 0 -1)>(1 0 -1)"},
     {}},
    {"ChamferIsTwoStraightFeeds",
     false,
     nullptr,
     "G0 X1. Z0\nG1 Z-1. C.1 F.01\n",
     {"L1 rapid0 (1 0 1)>(0.5 0 0)", "L2 feed1 (0.5 0 0)>(0.5 0 -0.9)", "L2 feed1 (0.5 0 -0.9)>(0.6 0 -1)"},
     {}},
    {"NegativeRoundTurnsDown",
     false,
     nullptr,
     "G0 X1. Z0\nG1 Z-1. R-.1 F.01\n",
     {"L1 rapid0 (1 0 1)>(0.5 0 0)", "L2 feed1 (0.5 0 0)>(0.5 0 -0.9)",
      "L2 feed3 (0.5 0 -0.9)>(0.4707 0 -0.9707)>(0.4 0 -1) n11"},
     {}},
    {"XMoveChamferWithK",
     false,
     nullptr,
     "G0 X0 Z0\nG1 X1. K-.05 F.01\n",
     {"L1 rapid0 (1 0 1)>(0 0 0)", "L2 feed1 (0 0 0)>(0.45 0 0)", "L2 feed1 (0.45 0 0)>(0.5 0 -0.05)"},
     {}},
    {"CornerBiggerThanAZMove",
     false,
     nullptr,
     "G0 X1. Z0\nG1 Z-.05 R.1 F.01\n",
     {"L1 rapid0 (1 0 1)>(0.5 0 0)", "L2 feed1 (0.5 0 0)>(0.5 0 0.05)",
      "L2 feed2 (0.5 0 0.05)>(0.5293 0 -0.0207)>(0.6 0 -0.05) n11"},
     {"L2 W: Corner R 0.1 is bigger than this move (0.05) – check that your control accepts it"}},
    {"CornerBiggerThanAnXMove",
     false,
     nullptr,
     "G0 X0 Z0\nG1 X.1 C.1 F.01\n",
     {"L1 rapid0 (1 0 1)>(0 0 0)", "L2 feed1 (0 0 0)>(-0.05 0 0)", "L2 feed1 (-0.05 0 0)>(0.05 0 0.1)"},
     {"L2 W: Corner chamfer 0.1 is bigger than this move (0.05 per side) – check that your control accepts "
      "it"}},
    {"TwoAxisMoveIgnoresTheCornerWord",
     false,
     nullptr,
     "G0 X1. Z0\nG1 X2. Z-1. C.1 F.01\n",
     {"L1 rapid0 (1 0 1)>(0.5 0 0)", "L2 feed1 (0.5 0 0)>(1 0 -1)"},
     {}},
};
INSTANTIATE_TEST_SUITE_P(Corners, Programs, ::testing::ValuesIn(kCorners),
                         [](const auto& info) { return std::string(info.param.name); });

// Home on the lathe is (1 0 1), where the first rapid starts. G28 U0 sends only X home and leaves
// Z. A non-zero U is an intermediate point: U.5 from x 0.5 first goes to 0.75, then home. G30 with
// no words sends X and Z. After G50 X10. Z5. at (0.5 0 0), that spot reads (5 0 5), and home
// shifts by the same (4.5 0 5) to (5.5 0 6). On the mill, G28 Z0 moves only Z.
const Case kReference[] = {
    {"G28U0W0IsOneRapidHome",
     false,
     nullptr,
     "G0 X1. Z0\nG28 U0 W0\n",
     {"L1 rapid0 (1 0 1)>(0.5 0 0)", "L2 rapid0 (0.5 0 0)>(1 0 1)"},
     {}},
    {"G28U0SendsOnlyXHome",
     false,
     nullptr,
     "G0 X1. Z0\nG28 U0\n",
     {"L1 rapid0 (1 0 1)>(0.5 0 0)", "L2 rapid0 (0.5 0 0)>(1 0 0)"},
     {}},
    {"G28ViaAnIntermediatePoint",
     false,
     nullptr,
     "G0 X1. Z0\nG28 U.5\n",
     {"L1 rapid0 (1 0 1)>(0.5 0 0)", "L2 rapid0 (0.5 0 0)>(0.75 0 0)", "L2 rapid0 (0.75 0 0)>(1 0 0)"},
     {}},
    {"G30WithoutAxisWordsSendsAll",
     false,
     nullptr,
     "G0 X1. Z0\nG30\n",
     {"L1 rapid0 (1 0 1)>(0.5 0 0)", "L2 rapid0 (0.5 0 0)>(1 0 1)"},
     {}},
    {"G50ShiftsTheReferencePoint",
     false,
     nullptr,
     "G0 X1. Z0\nG50 X10. Z5.\nG28 U0 W0\nG0 X10. Z5.\n",
     {"L1 rapid0 (1 0 1)>(0.5 0 0)", "L3 rapid0 (5 0 5)>(5.5 0 6)", "L4 rapid0 (5.5 0 6)>(5 0 5)"},
     {}},
    {"MillG28ZOnly",
     true,
     nullptr,
     "G0 X1. Y1. Z0\nG28 Z0\n",
     {"L1 rapid0 (0 0 1)>(1 1 0)", "L2 rapid0 (1 1 0)>(1 1 1)"},
     {}},
};
INSTANTIATE_TEST_SUITE_P(Reference, Programs, ::testing::ValuesIn(kReference),
                         [](const auto& info) { return std::string(info.param.name); });

// Common tail of every no-decimal-point warning; each expected message appends the word rewritten
// with a point and a closing bracket.
const std::string kDecimal =
    " (inch programs read whole numbers in 0.0001 in steps – add a decimal point, e.g. ";

// Under G91, X1. adds 0.5 to the halved x (1 to 1.5), and U1. adds another 0.5; the warning comes
// once, on the first line. U beats X in one block. A repeated M number warns only the first time.
// Numbers in mcodes, and M8 M3 M19 M41 M88 M9, never warn. A malformed block runs none of its
// words, so the next X3. starts from x 1. Unpointed inch Z1 reads 0.0001. Five lines get listed
// warnings, the sixth gets a summary, and later lines get nothing. A G4 X word makes no move.
const Case kWords[] = {
    {"SameTargetTwiceMakesOneMove", false, nullptr, "G0 X1.\nG0 X1.\n", {"L1 rapid0 (1 0 1)>(0.5 0 1)"}, {}},
    {"IncrementalModeWarnsOnXZ",
     false,
     nullptr,
     "G91 G0 X1.\nU1.\n",
     {"L1 rapid0 (1 0 1)>(1.5 0 1)", "L2 rapid0 (1.5 0 1)>(2 0 1)"},
     {"L1 W: G91 incremental mode is on – these X/Y/Z values are distances from the current position, not "
      "absolute coordinates (use G90 to return to absolute)"}},
    {"UWinsOverXInTheSameBlock", false, nullptr, "G0 X1. U1.\n", {"L1 rapid0 (1 0 1)>(1.5 0 1)"}, {}},
    {"LatheG90WithoutAxesIsAbsolute",
     false,
     nullptr,
     "G91\nG90\nG0 X1.\n",
     {"L3 rapid0 (1 0 1)>(0.5 0 1)"},
     {}},
    {"YOnTheLathe",
     false,
     nullptr,
     "G0 X1. Y1.\n",
     {"L1 rapid0 (1 0 1)>(0.5 0 1)"},
     {"L1 W: Y axis ignored in lathe mode"}},
    {"UWOnTheMill",
     true,
     nullptr,
     "G0 X1. U1.\n",
     {"L1 rapid0 (0 0 1)>(1 0 1)"},
     {"L1 W: U/W incremental words need lathe mode"}},
    {"UnknownMOncePerNumber",
     false,
     nullptr,
     "M123\nM123\nM124\n",
     {},
     {"L1 W: M123 isn’t a standard code – it’s specific to your machine. Add what it does in Shop Tools → "
      "Code "
      "Library → My machine’s codes.",
      "L3 W: M124 isn’t a standard code – it’s specific to your machine. Add what it does in Shop Tools → "
      "Code "
      "Library → My machine’s codes."}},
    {"DictionaryMIsQuiet",
     false,
     [](InterpInput& in) { in.mcodes = {123}; },
     "M123\nM8 M3 M19 M41 M88 M9\n",
     {},
     {}},
    {"UnsupportedGCodes",
     false,
     nullptr,
     "G54.1\nG12\nG95\n",
     {},
     {"L1 W: Unsupported G54.1 – ignored", "L2 W: Unsupported G12 – ignored",
      "L3 W: Unsupported G95 – ignored"}},
    {"LatheCyclesAreUnsupportedOnTheMill",
     true,
     nullptr,
     "G71\nG92\n",
     {},
     {"L1 W: Unsupported G71 – ignored", "L2 W: Unsupported G92 – ignored"}},
    {"VWordWarnsABEAreIgnored",
     false,
     nullptr,
     "G0 X1. V5 A5. B2. E1.\n",
     {"L1 rapid0 (1 0 1)>(0.5 0 1)"},
     {"L1 W: Unsupported word V5 – ignored"}},
    {"MalformedBlockRunsNothing",
     false,
     nullptr,
     "G0 X1. GOTO10\nG0 X3.\n",
     {"L2 rapid0 (1 0 1)>(1.5 0 1)"},
     {"L1 E: Malformed block: G0 X1. GOTO10"}},
    {"DecimalPointWarningsStopAfterFive",
     false,
     nullptr,
     "G0 Z1\nG0 Z2\nG0 Z3\nG0 Z4\nG0 Z5 W1\nG0 Z6\nG0 Z7\nG71 P1 Q2 U2\n",
     {"L1 rapid0 (1 0 1)>(1 0 0.0001)", "L2 rapid0 (1 0 0.0001)>(1 0 0.0002)",
      "L3 rapid0 (1 0 0.0002)>(1 0 0.0003)", "L4 rapid0 (1 0 0.0003)>(1 0 0.0004)",
      "L5 rapid0 (1 0 0.0004)>(1 0 0.0005)", "L6 rapid0 (1 0 0.0005)>(1 0 0.0006)",
      "L7 rapid0 (1 0 0.0006)>(1 0 0.0007)"},
     {"L1 W: No decimal point: Z1 = Z0.0001" + kDecimal + "Z1.)",
      "L2 W: No decimal point: Z2 = Z0.0002" + kDecimal + "Z2.)",
      "L3 W: No decimal point: Z3 = Z0.0003" + kDecimal + "Z3.)",
      "L4 W: No decimal point: Z4 = Z0.0004" + kDecimal + "Z4.)",
      "L5 W: No decimal point: Z5 = Z0.0005, W1 = W0.0001" + kDecimal + "Z5.)",
      "L6 W: More lines with no decimal point – not all listed",
      // The cycle block gets no decimal-point warning; it runs and finds no profile.
      "L8 E: G71: block N1 to N2 not found"}},
    {"DwellEndsTheBlock", false, nullptr, "G4 X1000\n", {}, {}},
};
INSTANTIATE_TEST_SUITE_P(Words, Programs, ::testing::ValuesIn(kWords),
                         [](const auto& info) { return std::string(info.param.name); });

// The number a state field takes after a short program: feed rules, dwell and tool-change time.
struct ValueCase {
  const char* name;
  bool mill;
  std::string text;
  // Picks one number out of the finished result. The helpers below return -1 when there is no
  // move, so a program that draws nothing fails any non-negative expectation.
  std::function<double(const InterpResult&)> read;
  double expected;
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class Values : public ::testing::TestWithParam<ValueCase> {};

TEST_P(Values, Match) {
  const ValueCase& c = GetParam();
  InterpInput in = c.mill ? millInput() : latheInput();
  InterpResult r = interpretProgram(c.text, in);
  EXPECT_DOUBLE_EQ(c.read(r), c.expected);
}

double lastFeed(const InterpResult& r) { return r.out.empty() ? -1 : r.out.back().feed; }
double lastXt(const InterpResult& r) { return r.out.empty() ? -1 : r.out.back().xt; }
// r.xt holds time not yet attached to any move, such as a dwell after the last move.
double pendingXt(const InterpResult& r) { return r.xt; }

// The lathe starts in G99, where an unpointed F reads in 0.001 steps, so F30 is 0.03. A point,
// G98, G32 (in the block or still modal) or the mill all keep F30 as 30. Dwell P and unpointed X
// are milliseconds, so P1000 and X1000 are both 1 s. A pointed X is seconds, and a negative dwell
// adds nothing. A tool change adds 2 s to the next move only, and T0100 counts as the same tool as
// T0101.
const ValueCase kValues[] = {
    {"F30UnderG99IsPerRevolution", false, "G99 G1 X1. F30\n", lastFeed, 0.03},
    {"LatheStartsInFeedPerRevolution", false, "G1 X1. F30\n", lastFeed, 0.03},
    {"F30WithPointIsAsWritten", false, "G99 G1 X1. F30.\n", lastFeed, 30},
    {"F30UnderG98IsPerMinute", false, "G98 G1 X1. F30\n", lastFeed, 30},
    {"F30InAG32Block", false, "G99 G32 Z-1. F30\n", lastFeed, 30},
    {"F30WhileG32IsModal", false, "G99\nG32 Z-1. F.05\nZ-2. F30\n", lastFeed, 30},
    {"MillFeedIsAsWritten", true, "G95 G1 X1. F30\n", lastFeed, 30},
    {"DwellPMilliseconds", false, "G4 P1000\nG0 X1.\n", lastXt, 1},
    {"DwellXSeconds", false, "G4 X1.\nG0 X1.\n", lastXt, 1},
    {"DwellXWithoutPointIsMilliseconds", false, "G4 X1000\nG0 X1.\n", lastXt, 1},
    {"NegativeDwellAddsNothing", false, "G4 U-1.\nG0 X1.\n", lastXt, 0},
    {"DwellAfterTheLastMoveStaysPending", false, "G0 X1.\nG4 P2500\n", pendingXt, 2.5},
    {"ToolChangeAddsTime", false, "T0101\nG0 X1.\n", lastXt, 2},
    {"SameToolAddsNoTime", false, "T0101\nG0 X1.\nT0101\nG0 X3.\n", lastXt, 0},
    {"OffsetCancelIsTheSameTool", false, "T0101\nG0 X1.\nT0100\nG0 X3.\n", lastXt, 0},
    {"OtherToolAddsTime", false, "T0101\nG0 X1.\nT0202\nG0 X3.\n", lastXt, 2},
    {"XtIsTakenOnce", false, "T0101\nG0 X1.\nG0 X3.\n", lastXt, 0},
};
INSTANTIATE_TEST_SUITE_P(State, Values, ::testing::ValuesIn(kValues),
                         [](const auto& info) { return std::string(info.param.name); });

// tn takes the whole number when toolKeys lists it, so T0313 with key 313 gives 313; T0300 with
// key 300 still gives 3. Without a key, or with a key for another offset (T0303 against 313), tn
// is the tool digits. tool is padded to four digits (T5 reads T0005), used holds just tn, and T0
// adds nothing to used.
TEST(ToolWords, KeyAndTextFollowTheToolTable) {
  struct Row {
    const char* word;
    std::vector<int> keys;
    int tn;
    const char* tool;
  };
  const Row rows[] = {
      {"T0313", {313}, 313, "T0313"}, {"T0313", {}, 3, "T0313"}, {"T0303", {313}, 3, "T0303"},
      {"T0300", {300}, 3, "T0300"},   {"T5", {}, 5, "T0005"},    {"T1212", {}, 12, "T1212"},
  };
  for (const Row& row : rows) {
    InterpInput in = latheInput();
    in.toolKeys = row.keys;
    InterpResult r = interpretProgram(std::string(row.word) + "\nG0 X1.\n", in);
    // ASSERT ends the whole test on failure, so out[0] below is never read from an empty result.
    ASSERT_EQ(r.out.size(), 1u) << row.word;
    EXPECT_EQ(r.out[0].tn, row.tn) << row.word;
    EXPECT_EQ(r.out[0].tool, row.tool) << row.word;
    EXPECT_EQ(r.used, std::vector<int>{row.tn}) << row.word;
  }
  InterpResult none = interpretProgram("T0\nG0 X1.\n", latheInput());
  EXPECT_TRUE(none.used.empty());
}

// The program sets every modal field before the first move, then changes most of them before the
// second, so each move must keep the state of its own block. M3 then M5 leave the second move
// stopped, and M21/M22 set tail to "in" and back to empty. tgt.x reads 1 for X1., the word as
// written, while the drawn point for X1. sits at 0.5.
TEST(ModalState, MovesCarryTheStateTheyRanUnder) {
  InterpResult r = interpretProgram(
      "G50 S2000\nG96 S500 M4\nM8\nM21\nM42\nT0202\nG1 X1. F.012\nG97 S800 M3\nM9 M22 M5\nG91 G0 U1.\n",
      latheInput());
  ASSERT_EQ(r.out.size(), 2u);
  const Move& a = r.out[0];
  EXPECT_EQ(a.smax, 2000);
  EXPECT_EQ(a.speed, 500);
  EXPECT_TRUE(a.css);
  EXPECT_EQ(a.spin, Spindle::CounterClockwise);
  EXPECT_EQ(a.cool, Coolant::On);
  EXPECT_EQ(a.tail, "in");
  EXPECT_EQ(a.gear, "M42");
  EXPECT_EQ(a.tn, 2);
  EXPECT_EQ(a.feed, 0.012);
  EXPECT_TRUE(a.fpr);
  EXPECT_TRUE(a.abs);
  EXPECT_EQ(a.tgt.x, 1);
  const Move& b = r.out[1];
  EXPECT_FALSE(b.css);
  EXPECT_EQ(b.speed, 800);
  EXPECT_EQ(b.spin, Spindle::Stopped);
  EXPECT_EQ(b.cool, Coolant::Off);
  EXPECT_EQ(b.tail, "");
  EXPECT_FALSE(b.abs);
  EXPECT_EQ(b.type, MoveType::Rapid);
}

// The G71 with P and Q runs under T0404 and puts 4 in idt. The later G70 under T0505 adds nothing,
// so idt is exactly {4}.
TEST(ModalState, BoringProfileRecordsTheTool) {
  InterpResult r = interpretProgram(
      "T0404\nG71 U.1 R.02\nG71 P10 Q20 U-.02 W.005 F.01\nT0505\nG70 P10 Q20 U.01\n", latheInput());
  EXPECT_EQ(r.idt, std::vector<int>{4});
}

TEST(MoveCap, StopsTheRunAfter150000Moves) {
  InterpInput in = latheInput();
  Interpreter it("G0 X1.\nG0 X2.\n", in);
  for (int i = 0; i < 150001; ++i) {
    it.pts.assign({{0, 0, 0}, {1, 0, i * 1.0}});
    it.addMove(true, 0, Pos{});
  }
  EXPECT_EQ(it.out.size(), 150000u);
  EXPECT_TRUE(it.stop);
  ASSERT_EQ(it.er.items().size(), 1u);
  EXPECT_EQ(testing::problemLine(it.er.items()[0]),
            "L0 E: Program makes more than 150,000 moves – the rest is not drawn");
}

TEST(Problems, SameTextOnSameLineIsListedOnce) {
  // The subprogram line runs three times and warns once.
  InterpResult r = interpretProgram(program("M98 P30010\nM30\nO0010\nG0 X1. Y1.\nM99\n"), latheInput());
  int count = 0;
  for (const Problem& p : r.er) count += p.msg == "Y axis ignored in lathe mode";
  EXPECT_EQ(count, 1);
}

// Points are compared bit for bit with EXPECT_EQ, not within a tolerance; only x and z are
// checked.
TEST(Determinism, SameInputSameResult) {
  const std::string text = program("T0101\nG0 X1. Z.1\nG1 Z-1. R.05 F.01\nG2 X2. Z-1.5 R.5\nG28 U0 W0\n");
  InterpResult a = interpretProgram(text, latheInput());
  InterpResult b = interpretProgram(text, latheInput());
  ASSERT_EQ(a.out.size(), b.out.size());
  for (size_t i = 0; i < a.out.size(); ++i) {
    ASSERT_EQ(a.out[i].pts.size(), b.out[i].pts.size());
    for (size_t k = 0; k < a.out[i].pts.size(); ++k) {
      EXPECT_EQ(a.out[i].pts[k].x, b.out[i].pts[k].x);
      EXPECT_EQ(a.out[i].pts[k].z, b.out[i].pts[k].z);
    }
  }
}

}  // namespace
}  // namespace tvx
