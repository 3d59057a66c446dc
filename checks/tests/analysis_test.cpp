/*
 * Drives analyse end to end on small programs written out inline and on example files from the
 * source tree. The tests check how the tool table is filled and retyped, which lines become
 * critical, how ignore keys survive edits, how fresh stock is sized, the unit, the outline and
 * closed blocks, timing and the playback position, and the crash checks. Each test starts from
 * input(), so default settings and the built-in shop tools are the baseline. Problems are looked
 * up by the start of their message.
 */
#include "checks/analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "checks/problems.h"

namespace tvx {
namespace {

// The tool table starts empty, so analyse fills it from the defaults or from the program's
// comments unless a test sets it.
AnalysisInput input(std::string text) {
  AnalysisInput in;
  in.text = std::move(text);
  in.settings = defaultSettings();
  in.defaults = builtInShopTools();
  return in;
}

// rfind with position 0 is a prefix test. The first matching problem is returned, or null when
// none matches.
const Problem* findProblem(const std::vector<Problem>& list, const std::string& start) {
  for (const Problem& p : list)
    if (p.msg.rfind(start, 0) == 0) return &p;
  return nullptr;
}

ToolEntry entry(int n, const char* name, ToolType type) {
  ToolEntry e;
  e.n = n, e.name = name, e.type = type;
  return e;
}

// Calls T1, T2 and T5 without a word about them in comments.
constexpr const char* kThreeTools =
    "%\nO1000\nG20 G99\nT0101\nG97 S1000 M3\nG0 X2. Z.1\nG1 Z-1. F.01\nG0 X3. Z.1\n"
    "T0202\nG0 X1.9 Z.1\nG1 Z-1. F.005\nG0 X3.\n"
    "T0505\nG0 X0. Z.1\nG1 Z-.5 F.005\nG0 Z.1\nG28 U0. W0.\nM30\n%\n";

// An empty table is filled and the program is run a second time with the filled table, which is
// why runs is 2 and every added entry is marked auto.
TEST(Analyse, EmptyTableGetsTheProgramsToolsWithOneMessage) {
  const AnalysisResult r = analyse(input(kThreeTools));
  ASSERT_EQ(r.tools.size(), 3u);
  EXPECT_EQ(r.toolsChanged, (std::vector<int>{1, 2, 5}));
  EXPECT_EQ(r.tools[0].name, "ROUGHER");
  EXPECT_EQ(r.tools[2].name, "1/4-20 FORM TAP");
  for (const ToolEntry& t : r.tools) EXPECT_EQ(t.auto_, 1) << t.n;
  EXPECT_EQ(r.toolsMessage,
            "Tool Manager: added the 3 tools this program uses (T1, T2, T5) – names come from your saved "
            "default tools "
            "or the program’s comments");
  EXPECT_EQ(r.runs, 2);
  EXPECT_EQ(r.toolCount, 3);

  // With the tools in the table the program runs once and nothing is said.
  AnalysisInput again = input(kThreeTools);
  // Feeding back the completed table leaves nothing to add, so a single run is enough.
  again.tools = r.tools;
  const AnalysisResult second = analyse(again);
  EXPECT_EQ(second.runs, 1);
  EXPECT_TRUE(second.toolsChanged.empty());
  EXPECT_EQ(second.toolsMessage, "");

  // A table that was not empty gets the missing tool without the message.
  AnalysisInput partial = input(kThreeTools);
  // Only T1 is given, so T2 and T5 are added silently. The message is for a table that started
  // empty.
  partial.tools = {r.tools[0]};
  const AnalysisResult third = analyse(partial);
  EXPECT_EQ(third.tools.size(), 3u);
  EXPECT_EQ(third.toolsMessage, "");
}

// The comment names a boring bar and an insert, and the default list calls T5 an OD turning tool.
// The type, the insert and the nose radius all come from the comment.
TEST(Analyse, CommentGuessBeatsTheDefaultListsOtherKindOfTool) {
  AnalysisInput in =
      input("G20\n(T5 BORING BAR CNMG 432)\nT0505\nG97 S800 M3\nG0 X1. Z.1\nG1 Z-.5 F.005\nM30\n");
  in.defaults = {entry(5, "OD TURN", ToolType::ODTurn)};
  const AnalysisResult r = analyse(in);
  ASSERT_EQ(r.tools.size(), 1u);
  EXPECT_EQ(r.tools[0].type, ToolType::Boring);
  EXPECT_EQ(r.tools[0].ins, "CNMG");
  EXPECT_DOUBLE_EQ(r.tools[0].nr, 0.0313);
}

// The G71 profile runs from X.8 out to X1.5, so the cut is on the inside. The auto-added T1 is
// listed in idt and retyped as a boring bar with orientation "up".
TEST(Analyse, AutoTurningToolThatBoresBecomesABoringBar) {
  const char* program =
      "G20\nT0101\nG97 S800 M3\nG0 X.8 Z.1\nG71 U.05 R.02\nG71 P10 Q20 U-.02 W.005 F.01\n"
      "N10 G0 X1.5\nG1 Z-1.\nN20 X.8\nG0 Z.1\nM30\n";
  const AnalysisResult r = analyse(input(program));
  ASSERT_EQ(r.tools.size(), 1u);
  EXPECT_EQ(r.idt, std::vector<int>{1});
  EXPECT_EQ(r.tools[0].type, ToolType::Boring);
  EXPECT_DOUBLE_EQ(r.tools[0].bd, 0);
  EXPECT_EQ(r.tools[0].ori, "up");

  // A tool the user made keeps its type.
  AnalysisInput mine = input(program);
  // An entry the user supplied is not auto, so it is never retyped.
  mine.tools = {entry(1, "MY TURNING TOOL", ToolType::ODTurn)};
  EXPECT_EQ(analyse(mine).tools[0].type, ToolType::ODTurn);
}

// Line 5 cannot be read: a critical problem.
constexpr const char* kMalformed = "%\nG20\nT0101\nG97 S800 M3\nG1 X1. Z-1. F.01\nXX1.\nG0 X3. Z1.\nM30\n%\n";

// The line index in typing hides that line's problems from the list and from critical, yet the
// moves are the same: only the report is held back.
TEST(Analyse, TheLineBeingTypedIsNotFlagged) {
  AnalysisInput in = input(kMalformed);
  const AnalysisResult plain = analyse(in);
  const Problem* p = findProblem(plain.er, "Malformed block");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->ln, 5);
  EXPECT_FALSE(p->w);
  EXPECT_EQ(plain.critical, std::vector<int>{5});

  in.typing = 5;
  const AnalysisResult typing = analyse(in);
  for (const Problem& q : typing.er) EXPECT_NE(q.ln, 5) << q.msg;
  EXPECT_TRUE(typing.critical.empty());
  EXPECT_TRUE(typing.ignored.empty());
  EXPECT_EQ(typing.out.size(), plain.out.size());  // only the list is held back, not the run

  in.typing = 1;  // typing elsewhere holds back only that line
  EXPECT_NE(findProblem(analyse(in).er, "Malformed block"), nullptr);
}

TEST(Analyse, CriticalLinesAreListedOnceInOrder) {
  const AnalysisResult r = analyse(
      input("%\nG20\nT0101\nM98 P9999\nG1 X1. Z-1. F.01\nG2 X2. Z-2. R.1\nXX1.\nG1 X2 Z-3. F.01\nM30\n%\n"));
  EXPECT_EQ(r.critical, (std::vector<int>{3, 5, 6}));
  ASSERT_NE(findProblem(r.er, "No decimal point"), nullptr);  // a warning: not a critical line
  EXPECT_EQ(r.crashes, 0);
}

TEST(Analyse, KeysAreTheMessageAndTheTrimmedLine) {
  // Index 3 holds leading spaces, a trailing tab and a CR. All of them are trimmed, so the key
  // ends in "XX1.".
  const AnalysisResult r = analyse(input("%\nG20\nT0101\n   XX1.\t\r\nM30\n%\n"));
  const Problem* p = findProblem(r.er, "Malformed block");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->key, p->msg + "|XX1.");
  for (const Problem& q : r.er) EXPECT_FALSE(q.key.empty()) << q.msg;

  // This calls problemKey directly: index 7 is past the two lines and gives an empty text, and
  // index 1 trims "  B  " to "B".
  const std::vector<std::string_view> lines = {"A", "  B  "};
  Problem outside;
  outside.ln = 7, outside.msg = "M";
  EXPECT_EQ(problemKey(outside, lines), "M|");
  outside.ln = 1;
  EXPECT_EQ(problemKey(outside, lines), "M|B");
}

TEST(Analyse, AnIgnoredWarningStaysIgnoredUntilItsLineChanges) {
  // X2 and Z-1 without a decimal point: a warning on line 4.
  AnalysisInput in = input("%\nG20\nT0101\nG97 S800 M3\nG1 X2 Z-1 F.01\nG0 X3. Z1.\nM30\n%\n");
  const AnalysisResult first = analyse(in);
  const Problem* warning = findProblem(first.er, "No decimal point");
  ASSERT_NE(warning, nullptr);
  ASSERT_EQ(warning->ln, 4);
  ASSERT_TRUE(warning->w);
  // The key holds the message and the line text but not the line number, so inserting a comment
  // line above only moves the ignored warning to index 5.
  in.ignored.insert(warning->key);
  const std::string msg = warning->msg;

  auto active = [&msg](const AnalysisResult& r) {
    return std::any_of(r.er.begin(), r.er.end(), [&](const Problem& p) { return p.msg == msg; });
  };
  const AnalysisResult ignored = analyse(in);
  EXPECT_FALSE(active(ignored));
  ASSERT_EQ(ignored.ignored.size(), 1u);
  EXPECT_EQ(ignored.ignored[0].msg, msg);

  // Edits elsewhere (a new line above it, another rapid) keep it ignored, on its new line too.
  in.text = "%\nG20\n(ROUGH)\nT0101\nG97 S800 M3\nG1 X2 Z-1 F.01\nG0 X4. Z1.\nM30\n%\n";
  const AnalysisResult elsewhere = analyse(in);
  EXPECT_FALSE(active(elsewhere));
  ASSERT_EQ(elsewhere.ignored.size(), 1u);
  EXPECT_EQ(elsewhere.ignored[0].ln, 5);

  // Typing on its line does not bring it back into the list either.
  in.typing = 5;
  EXPECT_EQ(analyse(in).ignored.size(), 1u);
  in.typing.reset();

  // Editing its own line gives it a new key: it is active again.
  in.text = "%\nG20\n(ROUGH)\nT0101\nG97 S800 M3\nG1 X2 Z-1 F.012\nG0 X4. Z1.\nM30\n%\n";
  const AnalysisResult edited = analyse(in);
  EXPECT_TRUE(active(edited));
  EXPECT_TRUE(edited.ignored.empty());
}

// With freshStock set, the stock is sized from the program's cuts to a diameter of 2.0625, and the
// mark is cleared. Sizing costs a third run after the two needed to fill the tools.
TEST(Analyse, FreshStockIsSizedFromTheProgramAndLeftOff) {
  const char* program =
      "G20\nT0101\nG97 S1000 M3\nG0 X1.8 Z.1\nG0 X2.1 Z-.5\nG0 X2. Z.1\nG1 Z-2. F.01\nG0 X10. Z5.\nM30\n";
  AnalysisInput in = input(program);
  in.settings.freshStock = true;
  in.settings.stock = 0;
  const AnalysisResult r = analyse(in);
  EXPECT_TRUE(r.fit);
  EXPECT_FALSE(r.settings.freshStock);
  EXPECT_EQ(r.settings.stock, 0);
  EXPECT_DOUBLE_EQ(r.settings.a, 2.0625);
  EXPECT_EQ(r.freshMessage.rfind("Part stock sized from this program: Ø2.0625 × ", 0), 0u) << r.freshMessage;
  // Two runs for the tools, one more on the sized stock; the table was completed once.
  EXPECT_EQ(r.runs, 3);
  EXPECT_EQ(r.toolsChanged, std::vector<int>{1});
  EXPECT_FALSE(r.out.empty());

  // Without a cut the mark stays for a later run.
  in.text = "G20\nT0101\nG0 X2. Z.1\nM30\n";
  const AnalysisResult rapidOnly = analyse(in);
  EXPECT_FALSE(rapidOnly.fit);
  EXPECT_TRUE(rapidOnly.settings.freshStock);
  // A stock that is not fresh is never resized.
  in.text = program;
  in.settings.freshStock = false;
  // 2.5 is the diameter of the default settings, untouched when the stock is not fresh.
  EXPECT_DOUBLE_EQ(analyse(in).settings.a, 2.5);
}

TEST(Analyse, EveryProblemIsHandedOverUncapped) {
  std::string program = "%\nG20\nT0101\n";
  // 450 malformed lines follow "%", "G20" and "T0101", so they sit at indices 3 to 452, and all
  // 450 are returned without any cap.
  for (int i = 1; i <= 450; ++i) program += "XX" + std::to_string(i) + ".\n";
  program += "M30\n%\n";
  const AnalysisResult r = analyse(input(program));
  EXPECT_EQ(r.er.size(), 450u);
  EXPECT_EQ(r.critical.size(), 450u);
  EXPECT_EQ(r.critical.front(), 3);
  EXPECT_EQ(r.critical.back(), 452);
}

TEST(Analyse, UnitOutlineAndClosedBlocks) {
  const char* program =
      "%\nO1000 (MAIN)\nG21\nT0101 (ROUGH)\nG97 S800 M3\nG0 X20. Z2.\nG1 Z-10. F.2\nM30\n%\n";
  AnalysisInput in = input(program);
  // The program's G21 wins over the Inch mark, and unitSet reports that the program chose the
  // unit.
  in.marked = Unit::Inch;
  const AnalysisResult r = analyse(in);
  EXPECT_EQ(r.unit, Unit::Millimetre);
  EXPECT_TRUE(r.unitSet);
  ASSERT_GE(r.outline.size(), 2u);
  const OutlineRow* t = nullptr;
  for (const OutlineRow& row : r.outline)
    if (row.block.kind == "T") t = &row;
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t->mean.find("ROUGH"), std::string::npos) << t->mean;  // the completed table names it

  // Closing the T block by its key folds its range, starting at that block's line, and removes its
  // moves from out.
  in.closed.insert(t->block.key);
  const AnalysisResult closed = analyse(in);
  ASSERT_EQ(closed.closedRanges.size(), 1u);
  EXPECT_EQ(closed.closedRanges[0].first, t->block.ln);
  EXPECT_LT(closed.out.size(), r.out.size());
}

// Two runs on identical input must agree on moves, problems, line positions and cycle time. The
// example file must be found under TORNAVIX_SOURCE_DIR.
TEST(Analyse, SameInputSameResult) {
  std::ifstream file(std::string(TORNAVIX_SOURCE_DIR) + "/examples/ex_full_part.nc");
  std::stringstream text;
  text << file.rdbuf();
  ASSERT_FALSE(text.str().empty());
  const AnalysisResult a = analyse(input(text.str()));
  const AnalysisResult b = analyse(input(text.str()));
  ASSERT_EQ(a.out.size(), b.out.size());
  EXPECT_GT(a.out.size(), 10u);
  EXPECT_EQ(a.er.size(), b.er.size());
  EXPECT_EQ(a.lnpos, b.lnpos);
  EXPECT_DOUBLE_EQ(a.cycle.total, b.cycle.total);
}

TEST(Analyse, MovesAreTimedAndThePlaybackFollowsTheList) {
  std::ifstream file(std::string(TORNAVIX_SOURCE_DIR) + "/examples/ex_roll_both_ends.nc");
  std::stringstream text;
  text << file.rdbuf();
  AnalysisInput in = input(text.str());
  const AnalysisResult opened = analyse(in);
  // side 2 marks a move on the second end. The test needs the example to machine both ends.
  ASSERT_TRUE(std::any_of(opened.out.begin(), opened.out.end(), [](const Move& m) { return m.side == 2; }));
  EXPECT_GT(opened.cycle.total, 0);
  for (const Move& m : opened.out) ASSERT_TRUE(m.t0 && m.t1);
  ASSERT_FALSE(opened.outline.empty());
  ASSERT_EQ(opened.outline.front().block.kind, "O");
  // The outline's first row is the O block, and its time equals the whole cycle.
  EXPECT_EQ(opened.outline.front().time, opened.cycle.total);  // the first O block shows the whole time
  // A two-sided program opened on an empty list starts at the beginning, on End A.
  EXPECT_EQ(opened.playback.i, 0);

  // At the end it stays at the (new) end; elsewhere it keeps its place.
  in.movesBefore = static_cast<int>(opened.out.size());
  // With movesBefore equal to the old count and the index at the end, playback follows the list to
  // its end.
  in.playback.i = in.movesBefore;
  EXPECT_EQ(analyse(in).playback.i, in.movesBefore);
  // An index in the middle, with a fraction, is kept as it was.
  in.playback.i = 5, in.playback.f = 0.5;
  const AnalysisResult kept = analyse(in);
  EXPECT_EQ(kept.playback.i, 5);
  EXPECT_DOUBLE_EQ(kept.playback.f, 0.5);
  // A one-sided program on an empty list opens at its end.
  AnalysisInput one = input(kThreeTools);
  const AnalysisResult r = analyse(one);
  EXPECT_EQ(r.playback.i, static_cast<int>(r.out.size()));
}

TEST(Analyse, RunsTheMachineAndDrillChecks) {
  const char* program =
      "%\nO1000\nG20 G40 G99\nG28 U0. W0.\nT0101\nG50 S2000\nG96 S400 M3\nG0 Z.1 M8\nX2.6\nG1 X-.04 F.008\n"
      "G0 Z.1\nX2.2\nG1 Z-3.2 F.01\nX2.6\nG0 Z.1 M9\nG28 U0. W0.\nM30\n%\n";
  AnalysisInput in = input(program);
  // The default settings have no chuck, so the same program reports no crash.
  EXPECT_EQ(analyse(in).crashes, 0);  // no chuck to run into
  // With a stock of 1 and a chuck of 1, the moves at indices 12 to 14 (Z-3.2, X2.6 and the Z.1
  // rapid) become crash risks and critical lines.
  in.settings.stock = 1, in.settings.chuck = 1;
  const AnalysisResult r = analyse(in);
  EXPECT_EQ(r.crashes, 3);
  EXPECT_EQ(crashPillText(r.crashes), "⚠ 3 crash risks");
  EXPECT_EQ(r.critical, (std::vector<int>{12, 13, 14}));
  ASSERT_NE(findProblem(r.er, "CRASH: Tool enters the chuck jaws"), nullptr);

  // The centre-drill depth check runs after the interpretation.
  std::ifstream file(std::string(TORNAVIX_SOURCE_DIR) + "/examples/shop_shaft.nc");
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(findProblem(analyse(input(text.str())).er, "Center #6: going to Z-0.3300"), nullptr);
}

// Each case starts from a bare T word with no comment. The tool is looked up by the key in the
// case, and its type, name and the tools message are checked. No case may produce a problem
// beginning "The tap".
TEST(Analyse, AToolWithNoCommentIsTypedByWhatTheProgramDoesWithIt) {
  struct Case {
    const char* name;
    std::string body;  // after "G20 G99\n" and before "M30"
    int key;
    ToolType type;
    const char* toolName;
    const char* says;  // the tools message
  };
  const Case cases[] = {
      {"a bare T0505 cutting a thread",
       "T0505\nG97 S600 M3\nG0 X1.1 Z.2\nG76 P010060 Q50 R.001\n"
       "G76 X.9386 Z-1. P307 Q100 F.05\nG0 X3. Z2.\n",
       5, ToolType::Thread, "OD THREAD",
       "Tool Manager: T5 cuts a thread with no comment to name it, so it was set up as an OD thread tool "
       "instead of the default “1/4-20 FORM TAP”"},
      {"an inside thread", "T0505\nG97 S600 M3\nG0 X.7 Z.2\nG92 X.78 Z-.5 F.0625\nX.8\nG0 Z2.\n", 5,
       ToolType::Thread, "ID THREAD",
       "Tool Manager: T5 cuts an inside thread with no comment to name it, so it was set up as an ID thread "
       "tool instead of the default “1/4-20 FORM TAP”"},
      {"the rougher's number drilling on center", "T0101\nG97 S900 M3\nG0 X0. Z.1\nG1 Z-1. F.004\nG0 Z.1\n",
       1, ToolType::Drill, "DRILL",
       "Tool Manager: T1 feeds in Z on center with no comment to name it, so it was set up as a drill "
       "instead "
       "of the default “ROUGHER”"},
      {"the centre drill's number facing across center",
       "T0404\nG97 S900 M3\nG0 X2.1 Z0.\nG1 X-.0625 F.005\nG0 Z.1\n", 4, ToolType::Facing, "FACING",
       "Tool Manager: T4 faces across center with no comment to name it, so it was set up as a facing tool "
       "instead of the default “#6 CENTER DRILL”"},
      {"the tap's number boring with G71",
       "T0505\nG97 S600 M3\nG0 X.5 Z.1\nG71 U.02 R.01\nG71 P10 Q20 U-.01 W.002 F.006\nN10 G0 X.9\n"
       "G1 Z-.5\nN20 X.5\nG70 P10 Q20\nG0 Z1.\n",
       5, ToolType::Boring, "BORING BAR",
       "Tool Manager: T5 cuts an inside profile with no comment to name it, so it was set up as a boring bar "
       "instead of the default “1/4-20 FORM TAP”"},
      // What the default already is, or a comment names, is kept.
      {"the threader's number threading", "T0313\nG97 S600 M3\nG0 X1.1 Z.2\nG92 X.95 Z-1. F.05\nG0 X3.\n",
       313, ToolType::Thread, "THREADER", ""},
      {"a bare tap tapping on center", "T0505\nG97 S300 M3\nG0 X0. Z.2\nG32 Z-.5 F.05\nG32 Z.2\n", 5,
       ToolType::Drill, "1/4-20 FORM TAP", ""},
  };
  for (const Case& c : cases) {
    const AnalysisResult r = analyse(input("G20 G99\n" + c.body + "M30\n"));
    const ToolEntry* t = findTool(r.tools, c.key);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(t->type, c.type) << c.name;
    EXPECT_EQ(t->name, c.toolName) << c.name;
    EXPECT_EQ(r.toolsMessage, c.says) << c.name;
    EXPECT_EQ(findProblem(r.er, "The tap"), nullptr) << c.name;
  }
}

// 0 gives no pill, 1 gives the singular, and any larger count gives the plural.
TEST(CrashPill, CountsInWords) {
  EXPECT_EQ(crashPillText(0), "");
  EXPECT_EQ(crashPillText(1), "⚠ 1 crash risk");
  EXPECT_EQ(crashPillText(3), "⚠ 3 crash risks");
}

}  // namespace
}  // namespace tvx
