/*
 * Checks how tool entries are inferred from a lathe program's text. guessTool reads the comment
 * that names a T code and builds a name, type, insert and sizes from its words. programUnit and
 * programToolKeys scan the code for G20/G21 and T words. completeToolTable and
 * setUpToolsFromComments merge those guesses with a user table and a default list, and return the
 * new table, the changed keys and a message. Most inputs are written inline; the last test reads
 * an example program from the source tree.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/program_text.h"
#include "machine/tools.h"

namespace tvx {
namespace {

// One expected guess: the program text, the key asked for and the program unit, then every field
// the guessed entry must carry. bd, bl, pd and csz default to zero or empty, so turning rows can
// stop after nr.
struct GuessCase {
  const char* program;
  int key;
  Unit unit;
  const char* name;
  ToolType type;
  const char* ins;
  double nr;
  double bd = 0, bl = 0, pd = 0;
  const char* csz = "";
};

constexpr Unit kIn = Unit::Inch;
constexpr Unit kMm = Unit::Millimetre;

TEST(GuessTool, CommentLinesGiveEntries) {
  const GuessCase cases[] = {
      {"(T1 ROUGHER CNMG 432)\nT0101\n", 1, kIn, "ROUGHER CNMG 432", ToolType::ODTurn, "CNMG", .0313},
      {"(T0101 ROUGH TURN)\nT0101\n", 1, kIn, "ROUGH TURN", ToolType::ODTurn, "", .031},
      {"(BORING BAR)\nT0505\n", 5, kIn, "BORING BAR", ToolType::Boring, "", .031, 0, 3},
      {"(BORING BAR)\nT0505\n", 5, kMm, "BORING BAR", ToolType::Boring, "", .8, 0, 75},
      {"T0404 (CENTER DRILL #5)\n", 4, kIn, "CENTER DRILL #5", ToolType::Center, "", 0, .4375, 2.75, .1875,
       "5"},
      {"T0404 (CENTRE DRILL # 2)\n", 4, kMm, "CENTRE DRILL # 2", ToolType::Center, "", 0, 4.7625, 47.625,
       1.9837, "2"},
      {"T0909 (SPOT DRILL)\n", 9, kIn, "SPOT DRILL", ToolType::Center, "", 0, .5, 3, .2187, "6"},
      {"T0404 (CENTER DRILL #0)\n", 4, kIn, "CENTER DRILL #0", ToolType::Center, "", 0, .25, 4, 0, ""},
      // ISO codes: the nose in tenths of a millimetre, in an inch program the inch insert of that size.
      {"T0101 (CNMG 120408 ROUGH)\n", 1, kIn, "CNMG 120408 ROUGH", ToolType::ODTurn, "CNMG", .0313},
      {"T0101 (CNMG 120408 ROUGH)\n", 1, kMm, "CNMG 120408 ROUGH", ToolType::ODTurn, "CNMG", .8},
      {"T0101 (CNMG120404MF ROUGH)\n", 1, kMm, "CNMG120404MF ROUGH", ToolType::ODTurn, "CNMG", .4},
      {"T0202 (FINISH DCMT 11T308)\n", 2, kMm, "FINISH DCMT 11T308", ToolType::Finisher, "DCMT", .8},
      {"T0101 (ROUGH CNMG 120405)\n", 1, kIn, "ROUGH CNMG 120405", ToolType::ODTurn, "CNMG", .0197},
      // ANSI codes in a millimetre program: the metric insert of that size.
      {"(T1 ROUGHER CNMG 432)\nT0101\n", 1, kMm, "ROUGHER CNMG 432", ToolType::ODTurn, "CNMG", .8},
      {"T0101 (CNMG-120404 ROUGH .047 R)\n", 1, kIn, "CNMG-120404 ROUGH .047 R", ToolType::ODTurn, "CNMG",
       .047},
      {"(T3 .031 R GROOVER)\nT0303\n", 3, kIn, ".031 R GROOVER", ToolType::Groove, "", .031},
      {"T0303 (.125 WIDE GROOVE)\n", 3, kIn, ".125 WIDE GROOVE", ToolType::Groove, "", .0625},
      {"T0303 (GROOVE 3. W)\n", 3, kMm, "GROOVE 3. W", ToolType::Groove, "", 1.5},
      {"T0202 (FINISH DNMG 331)\n", 2, kIn, "FINISH DNMG 331", ToolType::Finisher, "DNMG", .0156},
      {"T0202 (SEMI FINISH VCMT 221 ROUGH)\n", 2, kIn, "SEMI FINISH VCMT 221 ROUGH", ToolType::ODTurn, "VCMT",
       .0156},
      {"T0606 (FACE WNMG 432)\n", 6, kIn, "FACE WNMG 432", ToolType::Facing, "WNMG", .0313},
      {"T0606 (FACE AND TURN TCMG 336)\n", 6, kIn, "FACE AND TURN TCMG 336", ToolType::ODTurn, "TNMG", .0938},
      {"T0606 (JOURNAL RCMT 1204)\n", 6, kIn, "JOURNAL RCMT 1204", ToolType::ODTurn, "RCMT", .0625},
      {"T0101 (OD PROFILE SNMG 435)\n", 1, kIn, "OD PROFILE SNMG 435", ToolType::ODTurn, "SNMG", .031},
      {"T0707 (1/2 DRILL CNMG)\n", 7, kIn, "1/2 DRILL CNMG", ToolType::Drill, "", 0, .25, 4},
      {"T0707 (17/64 DRILL)\n", 7, kMm, "17/64 DRILL", ToolType::Drill, "", 0, 6, 100},
      {"T0808 (1/4-20 TAP)\n", 8, kIn, "1/4-20 TAP", ToolType::Drill, "", 0, .25, 4},
      {"T0808 (TAPER TURN)\n", 8, kIn, "TAPER TURN", ToolType::ODTurn, "", .031},
      {"T1010 (PARTING TOOL)\n", 10, kIn, "PARTING TOOL", ToolType::Groove, "", .031},
      {"T1111 (CUT-OFF)\n", 11, kIn, "CUT-OFF", ToolType::Groove, "", .031},
      {"T1212 (3/8 END MILL)\n", 12, kIn, "3/8 END MILL", ToolType::EndMill, "", .031},
      {"T1313 (BALL NOSE)\n", 13, kIn, "BALL NOSE", ToolType::BallMill, "", .031},
      {"T1414 (OD THREAD 16 TPI)\n", 14, kIn, "OD THREAD 16 TPI", ToolType::Thread, "", .031},
      {"T0414 (THREADER)\n", 414, kIn, "THREADER", ToolType::Thread, "", .031},
      {"T0101 (KNURL)\n", 1, kIn, "KNURL", ToolType::ODTurn, "", .031},
      // Where the name comes from when the comment does not start with the T code.
      {"N10 (ROUGH TURN)\nG0 T0101\n", 1, kIn, "ROUGH TURN", ToolType::ODTurn, "", .031},
      {"O1000 (SHAFT)\nG0 T0101\n", 1, kIn, "SHAFT", ToolType::ODTurn, "", .031},
      {"T0101\n(OD ROUGH)\n", 1, kIn, "OD ROUGH", ToolType::ODTurn, "", .031},
      {"(T2 FINISHER VNMG 332)\nT0101 (ROUGHER)\nT0202 (OTHER)\n", 2, kIn, "FINISHER VNMG 332",
       ToolType::Finisher, "VNMG", .0313},
      {"T0202 (THE VERY LONG NAME OF A FINISHING TOOL)\n", 2, kIn, "THE VERY LONG NAME OF A FINI",
       ToolType::Finisher, "", .031},
      {"t0101 (rougher cnmg 432)\n", 1, kIn, "ROUGHER CNMG 432", ToolType::ODTurn, "CNMG", .0313},
  };
  // where joins the program and the key, so a failed check shows which row broke.
  for (const GuessCase& c : cases) {
    const ToolGuess g = guessTool(c.key, c.program, c.unit);
    const ToolEntry& e = g.entry;
    const std::string where = std::string(c.program) + " key " + std::to_string(c.key);
    EXPECT_TRUE(g.named) << where;
    EXPECT_EQ(e.n, c.key) << where;
    EXPECT_EQ(e.name, c.name) << where;
    // Types are compared through toolTypeName so that a mismatch prints readable names.
    EXPECT_EQ(toolTypeName(e.type), std::string(toolTypeName(c.type))) << where;
    EXPECT_EQ(e.ins, c.ins) << where;
    EXPECT_NEAR(e.nr, c.nr, 1e-9) << where;
    EXPECT_NEAR(e.bd, c.bd, 1e-9) << where;
    EXPECT_NEAR(e.bl, c.bl, 1e-9) << where;
    EXPECT_NEAR(e.pd, c.pd, 1e-9) << where;
    EXPECT_EQ(e.csz, c.csz) << where;
    // The colour always comes from paletteColour of the key, whatever the comment says.
    EXPECT_EQ(e.col, paletteColour(c.key)) << where;
    // Inside types must also face "up"; the rows themselves carry no orientation.
    if (isInsideType(e.type)) {
      EXPECT_EQ(e.ori, "up") << where;
    }
  }
}

// The only comment naming a tool is about T0303, so the guess for tool 2 falls back to "Tool 2",
// ODTurn and its palette colour, with named false.
TEST(GuessTool, NoNameSource) {
  const ToolGuess g = guessTool(2, "T0202\nG0 X1.\n(T0303 GROOVER)\n", Unit::Inch);
  EXPECT_FALSE(g.named);
  EXPECT_EQ(g.entry.name, "Tool 2");
  EXPECT_EQ(g.entry.type, ToolType::ODTurn);
  EXPECT_EQ(g.entry.col, "#a78bfa");
  // T0313 is not a T code of tool 3 in a comment, but its line does call tool 3.
  EXPECT_EQ(guessTool(3, "(T0313 THREADER)\nG0 X1.\n", Unit::Inch).entry.name, "Tool 3");
  // When T0313 and its comment share a code line, that comment does name tool 3.
  EXPECT_EQ(guessTool(3, "T0313 (THREADER)\n", Unit::Inch).entry.name, "THREADER");
  // "(T3)" alone carries no name, so the comment on the calling T0303 line supplies it.
  EXPECT_EQ(guessTool(3, "(T3)\nT0303 (GROOVER)\n", Unit::Inch).entry.name, "GROOVER");
}

// The unit follows the last G20/G21 word in the code, or the marked unit when there is none. G21
// then G20 gives inches. The word must stand alone: "(G21)", G210 and XG21 are ignored. N10G21X1.
// and lower-case g21 still count.
TEST(ProgramTools, UnitFromG20AndG21) {
  struct Case {
    const char* program;
    Unit marked, unit;
  } cases[] = {
      {"G21\nT0101\n", kIn, kMm},   {"G20 G99\nG21\n", kIn, kMm}, {"G21\nG20\n", kMm, kIn},
      {"(G21)\nT0101\n", kIn, kIn}, {"G210\n", kIn, kIn},         {"XG21\n", kIn, kIn},
      {"T0101\n", kMm, kMm},        {"N10G21X1.\n", kIn, kMm},    {"g21\n", kIn, kMm},
  };
  for (const Case& c : cases) EXPECT_EQ(programUnit(c.program, c.marked).unit, c.unit) << c.program;
}

// Keys appear once each, in first-use order. T0909 sits in a comment, and T0, T12345 and repeats
// add nothing. With the defaults, T0313 stays key 313 because the defaults hold T0313. Without
// them it folds to 3, and T 0414 folds to 4.
TEST(ProgramTools, KeysOfTWordsInOrder) {
  const ToolTable defaults = builtInShopTools();
  const std::string program = "T0101\nG0T0202 (T0909)\nT0313\nT0303\nT0300\nT0\nT 0414\nT12345\nT0101\n";
  EXPECT_EQ(programToolKeys(program, {}, defaults), (std::vector<int>{1, 2, 313, 3, 414}));
  EXPECT_EQ(programToolKeys(program, {}, {}), (std::vector<int>{1, 2, 3, 4}));
}

// The user table starts empty and keys 1, 2 and 5 are asked for. For T1 and T2, guess and default
// are both turning, so the default names stay. The T5 comment guesses a Boring bar with a CNMG 432
// insert, so it replaces the default.
TEST(CompleteTable, AddsFromDefaultsOrGuess) {
  const ToolTable defaults = builtInShopTools();
  const std::string program =
      "T0101 (ROUGH)\nG0 X1.\nT0202\nT0505 (T5 BORING BAR CNMG 432)\nG71 P10 Q20 U-.02\n";
  const ToolTableChange r = completeToolTable({}, defaults, {1, 2, 5}, {}, program, Unit::Inch);
  ASSERT_EQ(r.tools.size(), 3u);
  EXPECT_EQ(r.tools[0].name, "ROUGHER");  // both turning: the default stays
  EXPECT_EQ(r.tools[1].name, "FINISHER");
  EXPECT_EQ(r.tools[2].name, "BORING BAR CNMG 432");  // a boring bar is no form tap: the guess wins
  EXPECT_EQ(r.tools[2].type, ToolType::Boring);
  EXPECT_EQ(r.tools[2].ins, "CNMG");
  // In an inch program, ANSI 432 gives a 1/32 nose, stored as .0313.
  EXPECT_DOUBLE_EQ(r.tools[2].nr, 0.0313);
  // Every entry added here is marked auto_ = 1, which later tests treat as not yet the user's.
  for (const ToolEntry& e : r.tools) EXPECT_EQ(e.auto_, 1) << e.n;
  EXPECT_EQ(
      r.message,
      "Tool Manager: added the 3 tools this program uses (T1, T2, T5) – names come from your saved default "
      "tools or the program’s comments");
}

// Comments with RUN or CALLED describe the call rather than the tool, so the default #6 CENTER
// DRILL at T4 stays.
TEST(CompleteTable, RunAndCallCommentsNeverReplaceADefault) {
  const ToolTable defaults = builtInShopTools();
  for (const char* program : {"T0404 (RUN PART DRILL)\n", "T0404 (CALLED FOR GROOVE)\n"}) {
    const ToolTableChange r = completeToolTable({}, defaults, {4}, {}, program, Unit::Inch);
    EXPECT_EQ(r.tools[0].name, "#6 CENTER DRILL") << program;
  }
  // Without RUN the guess (a drill, not a centre drill) wins.
  EXPECT_EQ(completeToolTable({}, defaults, {4}, {}, "T0404 (PART DRILL)\n", Unit::Inch).tools[0].name,
            "PART DRILL");
  // An existing entry is kept; one added tool says nothing.
  const ToolTableChange one =
      completeToolTable(firstStartTools(), defaults, {1, 2}, {}, "T0202\n", Unit::Inch);
  // firstStartTools already holds T1, so only T2 is appended.
  EXPECT_EQ(one.tools.size(), 2u);
  EXPECT_EQ(one.tools[0].name, "OD Turning");
  // changed lists only the keys added or replaced.
  EXPECT_EQ(one.changed, std::vector<int>{2});
  EXPECT_EQ(one.message, "");
}

// The fourth argument lists keys that run an inside profile. Only the auto-added T1 becomes a
// boring bar there. It is appended after the user's T2, so it sits at index 1.
TEST(CompleteTable, InsideProfilesMakeBoringBars) {
  const ToolTable defaults = builtInShopTools();
  ToolTable user = {ToolEntry{}};
  user[0].n = 2, user[0].name = "MY FINISHER", user[0].type = ToolType::Finisher;
  const ToolTableChange r = completeToolTable(user, defaults, {1, 2}, {1, 2}, "T0101\nT0202\n", Unit::Inch);
  EXPECT_EQ(r.tools[1].type, ToolType::Boring);  // auto-added OD turn runs an inside profile
  EXPECT_DOUBLE_EQ(r.tools[1].bd, 0);
  EXPECT_DOUBLE_EQ(r.tools[1].bl, 3);
  EXPECT_EQ(r.tools[1].ori, "up");
  EXPECT_EQ(r.tools[0].type, ToolType::Finisher);  // the user's own entry is left alone
}

TEST(SetUpFromComments, AddsReplacesAndSays) {
  const ToolTable defaults = builtInShopTools();
  ToolTable table = firstStartTools();  // T1 "OD Turning"
  ToolEntry keep;
  keep.n = 2, keep.name = "finisher dnmg", keep.type = ToolType::Finisher, keep.col = "#123456";
  table.push_back(keep);
  const std::string program =
      "O1000\n(T1 ROUGHER CNMG 432)\n(T2 FINISHER DNMG)\nT0101\nT0202\nT0303 (.125 WIDE GROOVER)\nT0909\n";
  const ToolTableChange r = setUpToolsFromComments(table, defaults, program, Unit::Inch);
  ASSERT_EQ(r.tools.size(), 3u);
  EXPECT_EQ(r.tools[0].name, "ROUGHER CNMG 432");
  EXPECT_EQ(r.tools[0].col, "#f59e0b");  // the replaced entry keeps its colour
  EXPECT_EQ(r.tools[0].auto_, 1);
  EXPECT_EQ(r.tools[1].name, "finisher dnmg");  // same name without regard to case: kept
  EXPECT_EQ(r.tools[2].n, 3);
  EXPECT_DOUBLE_EQ(r.tools[2].nr, 0.0625);
  EXPECT_EQ(r.changed, (std::vector<int>{1, 3}));  // T9 has no name source
  EXPECT_EQ(
      r.message,
      "🔧 Tool Manager set up from the program: T1 ROUGHER CNMG 432 (OD turn), T3 .125 WIDE GROOVER – check "
      "them in 🔧 Tool Manager; Ctrl+Z undoes it");
  // No T word in the code: nothing.
  const ToolTableChange none = setUpToolsFromComments(table, defaults, "(T1 ROUGHER)\nG0 X1.\n", Unit::Inch);
  EXPECT_TRUE(none.changed.empty());
  EXPECT_EQ(none.message, "");
  EXPECT_EQ(none.tools.size(), 2u);
}

TEST(SetUpFromComments, ShopProgramGivesItsTools) {
  // Reads examples/shop_shaft.nc from the source tree, so TORNAVIX_SOURCE_DIR must be defined by
  // the build and the file must exist.
  std::ifstream file(std::string(TORNAVIX_SOURCE_DIR) + "/examples/shop_shaft.nc");
  ASSERT_TRUE(file);
  std::stringstream text;
  text << file.rdbuf();
  const ToolTableChange r = setUpToolsFromComments({}, builtInShopTools(), text.str(), Unit::Inch);
  struct Want {
    int n;
    ToolType type;
    const char* ins;
    double nr;
    double bd, bl;
  } want[] = {
      {1, ToolType::ODTurn, "CNMG", .0313, 0, 0}, {2, ToolType::Finisher, "DNMG", .0156, 0, 0},
      {3, ToolType::Groove, "", .0625, 0, 0},     {4, ToolType::Center, "", 0, .4375, 2.75},
      {5, ToolType::Drill, "", 0, .25, 4},        {6, ToolType::Boring, "CCMT", .0156, 0, 3},
      {313, ToolType::Thread, "", .031, 0, 0},
  };
  // r.tools must match want row for row, in this order. The entry at key 313 stays apart from tool
  // 3 because the default list holds T0313.
  ASSERT_EQ(r.tools.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const ToolEntry& e = r.tools[i];
    EXPECT_EQ(e.n, want[i].n) << i;
    EXPECT_EQ(e.type, want[i].type) << e.n;
    EXPECT_EQ(e.ins, want[i].ins) << e.n;
    EXPECT_NEAR(e.nr, want[i].nr, 1e-9) << e.n;
    EXPECT_NEAR(e.bd, want[i].bd, 1e-9) << e.n;
    EXPECT_NEAR(e.bl, want[i].bl, 1e-9) << e.n;
  }
}

}  // namespace
}  // namespace tvx
