#include "engine/editor.h"

#include <gtest/gtest.h>

#include "engine/lexer.h"

namespace tvx {
namespace {

TEST(ChangedLines, CommonHeadAndTailAreLeftOut) {
  struct Case {
    const char* before;
    const char* after;
    LineChange change;
  };
  const Case cases[] = {
      {"A\nB\nC", "A\nB\nC", {3, 3, 3}},
      {"A\nB\nC", "A\nX\nC", {1, 2, 2}},
      {"A\nB\nC", "A\nB\nB2\nC", {2, 2, 3}},  // a line inserted
      {"A\nB\nC\nD", "A\nD", {1, 3, 1}},      // two removed
      {"A\nA\nA", "A\nA", {2, 3, 2}},         // repeated lines: head and tail never overlap
      {"", "G0", {0, 1, 1}},
  };
  for (const Case& c : cases) {
    const LineChange got = changedLines(c.before, c.after);
    EXPECT_EQ(got.first, c.change.first) << c.before << " → " << c.after;
    EXPECT_EQ(got.beforeEnd, c.change.beforeEnd) << c.before << " → " << c.after;
    EXPECT_EQ(got.afterEnd, c.change.afterEnd) << c.before << " → " << c.after;
  }
}

TEST(Bookmarks, FollowInsertedAndRemovedLines) {
  struct Case {
    std::vector<int> marks;
    int delta;
    int caret;
    std::vector<int> expected;
  };
  const Case cases[] = {
      // Lines 10–12 deleted, caret on line 10 afterwards: the mark on 11 goes, 20 moves to 17.
      {{10, 19}, -3, 9, {19 - 3}},
      {{3, 8}, 2, 5, {3, 10}},  // two lines inserted above line 8
      {{4}, 1, 5, {4}},         // Enter at the end of a bookmarked line keeps the mark there
      {{2, 5}, 0, 1, {2, 5}},
      {{6, 7}, -1, 5, {6}},  // the removed line's mark goes, the next one takes its place
  };
  for (const Case& c : cases) EXPECT_EQ(adjustBookmarks(c.marks, c.delta, c.caret), c.expected);
}

TEST(History, DescribesTextSteps) {
  struct Case {
    const char* before;
    const char* after;
    const char* label;
    const char* detail;
  };
  const Case cases[] = {
      {"G0\nG1", "G0\nX1.\nZ2.\nG1", "Added 2 lines at line 2", ""},
      {"G0\nX1.\nG1", "G0\nG1", "Removed 1 line at line 2", ""},
      {"G0\n  G1 X1. \nM30", "G0\nG1 X2.\nM30", "Edited line 2", "G1 X1. → G1 X2."},
      {"A\nB\nC\nD", "A\nX\nY\nZ\nD", "Changed lines 2–4", ""},
      {"A", "A", "", ""},
  };
  for (const Case& c : cases) {
    const StepText t = describeTextChange(c.before, c.after);
    EXPECT_EQ(t.label, c.label) << c.before;
    EXPECT_EQ(t.detail, c.detail) << c.before;
  }
  EXPECT_EQ(settingHistoryName("a"), "stock OD");
  EXPECT_EQ(settingHistoryName("z1"), "Z travel");
  EXPECT_EQ(settingHistoryName("foo"), "foo");
}

TEST(Find, MatchesInPageOffsetsAndCodeOnly) {
  const std::string text = "G0 X1. (X1. CHECK)\nG1 x1. Z0\n(NOTE X1.";
  EXPECT_EQ(findMatches(text, "x1.", false), (std::vector<size_t>{3, 8, 22, 35}));
  EXPECT_EQ(findMatches(text, "X1.", true), (std::vector<size_t>{3, 22}));
  EXPECT_TRUE(findMatches(text, "", false).empty());
  // Offsets count UTF-16 units: "Ø" is two bytes but one unit, "😀" four bytes but two units.
  EXPECT_EQ(findMatches("(Ø)X1.", "X1", false), (std::vector<size_t>{3}));
  EXPECT_EQ(findMatches("(😀)X1.", "X1", false), (std::vector<size_t>{4}));
}

TEST(QuickFind, FindsWordsForwardAndBackwardWrappingOnce) {
  const std::string text =
      "%\nO100\n(T9 IN A COMMENT)\nT0101\nG50 S2500\nG96 S400 M3\nG1 X1. F.01\nT0202\nG97S1200\nM30";
  const auto lines = splitLines(text);
  struct Case {
    char letter;
    int caret;
    bool back;
    int line;
    const char* word;
    const char* kind;
    bool wrapped;
  };
  const Case cases[] = {
      {'T', 0, false, 3, "T0101", "", false},
      {'T', 7, false, 3, "T0101", "", true},  // from the last T line back to the top
      {'T', 3, true, 7, "T0202", "", true},   // backwards past the top wraps to the bottom
      {'S', 3, false, 4, "S2500", "G50", false},
      {'S', 4, false, 5, "S400", "G96", false},
      {'S', 5, false, 8, "S1200", "G97", false},
      {'F', 9, false, 6, "F.01", "", true},
  };
  for (const Case& c : cases) {
    const auto hit = quickFind(lines, c.letter, c.caret, c.back);
    ASSERT_TRUE(hit) << c.letter << c.caret;
    EXPECT_EQ(hit->line, c.line) << c.letter << c.caret;
    EXPECT_EQ(hit->word, c.word);
    EXPECT_EQ(hit->speedKind, c.kind);
    EXPECT_EQ(hit->wrapped, c.wrapped) << c.letter << c.caret;
  }
  EXPECT_FALSE(quickFind(splitLines("G0 X1.\n(T1 ONLY HERE)"), 'T', 0, false));
  // A T after a letter is part of a word, not a tool call.
  EXPECT_FALSE(quickFind(splitLines("M0 (STOP)\nG0 X1.\nGOTO 5"), 'T', 0, false));
}

TEST(LineEdits, BlockDeleteAndCommentToggleBothWays) {
  using Lines = std::vector<std::string>;
  auto bdel = [](const Lines& in) {
    return toggleBlockDelete(std::vector<std::string_view>(in.begin(), in.end()));
  };
  auto comment = [](const Lines& in) {
    return toggleComment(std::vector<std::string_view>(in.begin(), in.end()));
  };
  EXPECT_EQ(bdel({"  G0 X1.", "", "/G1 Z0"}), (Lines{"  /G0 X1.", "", "/G1 Z0"}));
  EXPECT_EQ(bdel({"  /G0 X1.", "", "/G1 Z0"}), (Lines{"  G0 X1.", "", "G1 Z0"}));
  EXPECT_EQ(comment({"G0 X1."}), (Lines{"(G0 X1.)"}));
  EXPECT_EQ(comment({"(G0 X1.)"}), (Lines{"G0 X1."}));
  EXPECT_EQ(comment({"G0 X1. (RAPID)"}), (Lines{"(G0 X1. RAPID)"}));
  EXPECT_EQ(comment({"(A)", "G1 Z0", ""}), (Lines{"(A)", "(G1 Z0)", ""}));
  EXPECT_EQ(comment({"(A)", "  (B)"}), (Lines{"A", "  B"}));
}

TEST(AutoSemicolon, OnlyOnCodeLinesWithoutOne) {
  struct Case {
    const char* line;
    const char* expected;  // nullptr: no semicolon added
  };
  const Case cases[] = {
      {"G0 X1.  ", "G0 X1.;"}, {"G1 X1. (CUT)", "G1 X1. (CUT);"}, {"", nullptr},
      {"%", nullptr},          {"(ONLY A COMMENT)", nullptr},     {"G0 X1.;", nullptr},
  };
  for (const Case& c : cases) {
    const auto got = semicolonOnEnter(c.line);
    if (c.expected)
      EXPECT_EQ(got.value_or("<none>"), c.expected);
    else
      EXPECT_FALSE(got) << c.line;
  }
}

}  // namespace
}  // namespace tvx
