// Program flow: calls, returns, repeats, loop guards and the structure checks at the end.
#include <gtest/gtest.h>

#include "engine/tests/interp_fixture.h"
#include "engine/interpreter.h"

namespace tvx {
namespace {

using testing::latheInput;
using testing::moveLines;
using testing::problemLines;
using Lines = std::vector<std::string>;

// One run: the whole text, line ranges given to the interpreter as closed, and the expected move
// and problem lines in order, each tagged L and its line index counted from the % line.
struct FlowCase {
  const char* name;
  std::string text;  // whole program, line 0 first
  std::vector<LineRange> closed;
  Lines moves;
  Lines problems;
};

void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

class Flow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(Flow, RunsAsTheControlWould) {
  const FlowCase& c = GetParam();
  InterpInput in = latheInput();
  // Only the closed ranges vary; in ClosedSubprogramIsSkipped, {6, 8} spans O0010 through its M99,
  // so M98 P10 is skipped with a warning.
  in.closed = c.closed;
  InterpResult r = interpretProgram(c.text, in);
  EXPECT_EQ(moveLines(r), c.moves);
  EXPECT_EQ(problemLines(r), c.problems);
}

const std::string kMain = "%\nO0001 (MAIN)\nG0 X1. Z0\n";
// M30 ends the main program before the O0010 header, so the W-1. feed runs only through a call;
// M98 P30010 and M98 P10 L3 each give three passes.
const std::string kSub = "M30\nO0010\nG1 W-1. F.01\nM99\n%\n";

const FlowCase kFlow[] = {
    {"SubprogramRunsOnceAndRunEndsAtM30", kMain + "M98 P0010\nG0 X3.\n" + kSub, {},
     {"L2 rapid0 (1 0 1)>(0.5 0 0)", "L7 feed1 (0.5 0 0)>(0.5 0 -1)", "L4 rapid0 (0.5 0 -1)>(1.5 0 -1)"}, {}},
    {"RepeatsInThePWord", kMain + "M98 P30010\nG0 X3.\n" + kSub, {},
     {"L2 rapid0 (1 0 1)>(0.5 0 0)", "L7 feed1 (0.5 0 0)>(0.5 0 -1)", "L7 feed1 (0.5 0 -1)>(0.5 0 -2)",
      "L7 feed1 (0.5 0 -2)>(0.5 0 -3)", "L4 rapid0 (0.5 0 -3)>(1.5 0 -3)"},
     {}},
    {"RepeatsInTheLWord", kMain + "M98 P10 L3\nG0 X3.\n" + kSub, {},
     {"L2 rapid0 (1 0 1)>(0.5 0 0)", "L7 feed1 (0.5 0 0)>(0.5 0 -1)", "L7 feed1 (0.5 0 -1)>(0.5 0 -2)",
      "L7 feed1 (0.5 0 -2)>(0.5 0 -3)", "L4 rapid0 (0.5 0 -3)>(1.5 0 -3)"},
     {}},
    {"ClosedSubprogramIsSkipped", kMain + "M98 P10\nG0 X3.\n" + kSub, {{6, 8}},
     {"L2 rapid0 (1 0 1)>(0.5 0 0)", "L4 rapid0 (0.5 0 0)>(1.5 0 0)"},
     {"L3 W: M98 P10 skipped – subprogram O10 is closed"}},
    {"MissingSubprogram", kMain + "M98 P20\n" + kSub, {}, {"L2 rapid0 (1 0 1)>(0.5 0 0)"},
     {"L3 E: Subprogram O20 not found", "L5 W: O0010 looks like a subprogram, but nothing calls it (no M98 P0010)"}},
    {"M98WithoutP", kMain + "M98\n" + kSub, {}, {"L2 rapid0 (1 0 1)>(0.5 0 0)"},
     {"L3 W: M98 needs a P program number",
      "L5 W: O0010 looks like a subprogram, but nothing calls it (no M98 P0010)"}},
    {"M98WithABarePIsSkippedAndTheRestRuns", kMain + "G0 X3. M98 P\n" + kSub, {},
     {"L2 rapid0 (1 0 1)>(0.5 0 0)", "L3 rapid0 (0.5 0 0)>(1.5 0 0)"},
     {"L3 W: M98 has no program number after P – this call is skipped",
      "L5 W: O0010 looks like a subprogram, but nothing calls it (no M98 P0010)"}},
    {"SelfCallStopsAtTenFrames", "%\nO0001\nM98 P10\nM30\nO0010\nG1 W-.1 F.01\nM98 P10\nM99\n%\n", {},
     {"L5 feed1 (1 0 1)>(1 0 0.9)", "L5 feed1 (1 0 0.9)>(1 0 0.8)", "L5 feed1 (1 0 0.8)>(1 0 0.7)",
      "L5 feed1 (1 0 0.7)>(1 0 0.6)", "L5 feed1 (1 0 0.6)>(1 0 0.5)", "L5 feed1 (1 0 0.5)>(1 0 0.4)",
      "L5 feed1 (1 0 0.4)>(1 0 0.3)", "L5 feed1 (1 0 0.3)>(1 0 0.2)", "L5 feed1 (1 0 0.2)>(1 0 0.1)",
      "L5 feed1 (1 0 0.1)>(1 0 0)"},
     {"L6 E: Subprogram nesting deeper than 10"}},
    {"M97JumpsUpAndReturnsAfterTheCall",
     "%\nG0 X1. Z0\nM97 P100\nG0 X3.\nM30\nN100 G1 W-1. F.01\nM99\n%\n", {},
     {"L1 rapid0 (1 0 1)>(0.5 0 0)", "L5 feed1 (0.5 0 0)>(0.5 0 -1)", "L3 rapid0 (0.5 0 -1)>(1.5 0 -1)"}, {}},
    {"M97AboveTheCall", "%\nM97 P200\nM30\nN100 G0 X1.\nM99\nN200 G0 Z0\nM97 P100\nM99\n%\n", {},
     {"L5 rapid0 (1 0 1)>(1 0 0)", "L3 rapid0 (1 0 0)>(0.5 0 0)"}, {}},
    {"M97WithoutP", "%\nM97\nM30\n%\n", {}, {}, {"L1 W: M97 needs P (the N line to call)"}},
    {"M97TargetMissing", "%\nM97 P5\nM30\n%\n", {}, {}, {"L1 E: M97: line N5 not found"}},
    {"M99InTheMainProgramEndsTheRun", "%\nG0 X1.\nM99\nG0 X3.\n%\n", {}, {"L1 rapid0 (1 0 1)>(0.5 0 1)"}, {}},
    {"MainRunsIntoTheNextProgram", "%\nO0001\nG0 X1.\nM98 P10\nO0010\nG0 X3.\nM99\n%\n", {},
     {"L2 rapid0 (1 0 1)>(0.5 0 1)", "L5 rapid0 (0.5 0 1)>(1.5 0 1)"}, {"L7 W: Program has no M30 (or M2) at the end"}},
    {"MainWithoutM30StopsAtTheHeader", "%\nO0001\nG0 X1.\nO0010\nG0 X3.\nM99\n%\n", {},
     {"L2 rapid0 (1 0 1)>(0.5 0 1)"},
     {"L3 W: O0010 looks like a subprogram, but nothing calls it (no M98 P0010)",
      "L6 W: Program has no M30 (or M2) at the end"}},
    {"NotCalledWithAReason",
     "%\nO0001\nG0 X1.\nM30\nO0020 (NOT CALLED – FOR THE OTHER END)\nM99\nO0030 (NOT CALLED)\nM99\n"
     ":0040\nM99\n%\n",
     {},
     {"L2 rapid0 (1 0 1)>(0.5 0 1)"},
     {"L4 W: O0020 is not called – FOR THE OTHER END", "L6 W: O0030 is not called – by design",
      "L8 W: O0040 looks like a subprogram, but nothing calls it (no M98 P0040)"}},
    {"CallsCountWhetherOrNotTheyRun", "%\nO0001\nM30\n(P20 M98 IN A COMMENT DOES NOT COUNT)\nP20M98\nM98 P40020\n"
     "O0020\nM99\n%\n", {}, {}, {}},
    {"MissingPercentLines", "O0001\nG0 X1.\nM30\n", {}, {"L1 rapid0 (1 0 1)>(0.5 0 1)"},
     {"L0 W: Program does not start with % – the control needs a % line at the very start",
      "L2 W: Program does not end with % – the control needs a % line at the very end"}},
    {"ClosedBlockSilencesStructureChecks", "O0001\nG0 X1.\nG0 X3.\n", {{2, 2}}, {"L1 rapid0 (1 0 1)>(0.5 0 1)"}, {}},
    {"EmptyProgramHasNoProblems", "\n  \n", {}, {}, {}},
};
// Each instance is named after its case, so a failure shows which program broke.
INSTANTIATE_TEST_SUITE_P(Programs, Flow, ::testing::ValuesIn(kFlow),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StepLimit, EndlessRepeatStopsWithTheStepProblem) {
  // Each of the 99999 repeats of the N100 block adds two rapids, so only the step limit keeps the
  // move count small.
  InterpResult r = interpretProgram("%\nM97 P100 L99999\nM30\nN100 G0 X1.\nG0 X3.\nM99\n%\n", latheInput());
  ASSERT_FALSE(r.er.empty());
  EXPECT_EQ(testing::problemLine(r.er.front()), "L0 E: Program step limit reached (possible infinite loop)");
  // Between 19000 and 20100 moves means the run stopped after roughly 9500 to 10050 repeats.
  EXPECT_GT(r.out.size(), 19000u);
  EXPECT_LT(r.out.size(), 20100u);
}

TEST(StepLimit, LongStraightProgramRunsToItsEnd) {
  std::string text = "%\n";
  // Forty thousand plain moves, about twice what the looping program reaches, still run to M30
  // with no problem.
  for (int i = 0; i < 40000; ++i) text += i % 2 ? "G0 X1.\n" : "G0 X3.\n";
  text += "M30\n%\n";
  InterpResult r = interpretProgram(text, latheInput());
  EXPECT_EQ(r.out.size(), 40000u);
  EXPECT_TRUE(r.er.empty());
}

TEST(LinePositions, RecordTheMoveCountWhenALineIsFirstReached) {
  InterpResult r = interpretProgram("%\nG0 X1.\nM98 P10 L2\nM30\nO0010\nG0 X3.\nG0 X1.\nM99\n%\n", latheInput());
  // The O line is jumped over, never executed; the text ends with a line feed, so an empty last line.
  EXPECT_EQ(r.lnpos, (std::vector<int>{0, 0, 1, 5, -1, 1, 2, 3, -1, -1}));
}

}  // namespace
}  // namespace tvx
