/*
 * Checks the G and M code library and the functions that read it. codeList merges codeLibrary with
 * the user's own M codes into one sorted list, and every other function under test takes that
 * list. codeEntry picks the row for a code and machine. codeHelpLine, codeHelpMenu, buildLines and
 * insertFieldLetter turn a program line into help, or fields into lines. searchCodes, knownMCodes
 * and readMyCode cover searching, the set of known M numbers and checking a user's entry. The
 * helpers ids and joined flatten results into strings so that each case compares with one
 * EXPECT_EQ.
 */
#include "engine/codes.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/code_library.h"

namespace tvx {
namespace {

// Joins entry ids with single spaces and no leading space. An empty list gives "".
std::string ids(const std::vector<const CodeEntry*>& entries) {
  std::string out;
  for (const CodeEntry* e : entries) out += (out.empty() ? "" : " ") + e->id;
  return out;
}

// Same as ids, but for plain strings with a chosen separator.
std::string joined(const std::vector<std::string>& items, const char* sep = " ") {
  std::string out;
  for (const std::string& s : items) out += (out.empty() ? "" : sep) + s;
  return out;
}

TEST(CodeLibrary, HasEveryRowAndEveryHelpTextIsUsed) {
  int g = 0;
  int m = 0;
  std::set<std::string> keys;
  for (const CodeEntry& e : codeLibrary()) {
    (e.p[0] == 'G' ? g : m) += 1;
    EXPECT_TRUE(keys.insert(entryKey(e)).second) << "two rows " << entryKey(e);
    EXPECT_FALSE(e.note.empty()) << e.id << " has no help";
    // ASSERT stops at the first row with no blocks, since later tests index b[0].
    ASSERT_FALSE(e.b.empty()) << e.id;
  }
  // These counts pin the table size, so adding or removing a row must update them.
  EXPECT_EQ(g, 56);
  EXPECT_EQ(m, 115);
  // A help key that no row looks up (a typo such as "G98|l") would silently leave a row bare.
  EXPECT_EQ(helpTexts().size(), 74u);
  for (const auto& entry : helpTexts()) {
    const std::string& key = entry.first;
    // A help key counts as used if it equals some row's entryKey or some row's id.
    const bool used = keys.count(key) || std::any_of(codeLibrary().begin(), codeLibrary().end(),
                                                     [&](const CodeEntry& e) { return e.id == key; });
    EXPECT_TRUE(used) << "help text " << key << " belongs to no row";
  }
}

TEST(CodeLibrary, NotesJoinHelpAndRemark) {
  const auto list = codeList({});
  const CodeEntry* m8 = codeEntry(list, "M8", MachineKind::Lathe);
  EXPECT_EQ(m8->note, helpTexts().at("M8"));
  const CodeEntry* m51 = codeEntry(list, "M51", MachineKind::Lathe);
  EXPECT_EQ(
      m51->note,
      "Optional user M-code – switches an output relay on. Machine-builder code: this is the usual meaning, "
      "but check your machine’s manual.");
  EXPECT_NE(codeEntry(list, "M64", MachineKind::Mill)->note.find("relay off."), std::string::npos);
  // G73 has a row per machine. The mill row takes the "G73|M" help, and the lathe row the plain
  // "G73" help.
  EXPECT_EQ(codeEntry(list, "G73", MachineKind::Mill)->note, helpTexts().at("G73|M"));
  EXPECT_EQ(codeEntry(list, "G73", MachineKind::Lathe)->note, helpTexts().at("G73"));
  EXPECT_EQ(codeEntry(list, "G95", MachineKind::Mill)->note, helpTexts().at("G95"));
}

TEST(CodeList, SortsByLetterThenNumberKeepingTableOrder) {
  // Adds user codes M5 and M1500 so that user rows are sorted together with library rows.
  const auto list = codeList({{5, "X"}, {1500, "Bar feeder push"}});
  std::string order;
  for (size_t i = 0; i + 1 < list.size(); ++i) {
    const CodeEntry& a = list[i];
    const CodeEntry& b = list[i + 1];
    // Neighbours must be in letter order, then in ascending number. Equal numbers are allowed, and
    // their order is checked below.
    ASSERT_TRUE(a.p[0] < b.p[0] || (a.p[0] == b.p[0] && std::stoi(a.p.substr(1)) <= std::stoi(b.p.substr(1))))
        << a.id << " before " << b.id;
  }
  EXPECT_EQ(list.front().id, "G0");
  // M1500 is last because numbers compare as integers: M1500 comes after M999 although "1" sorts
  // before "9" as text.
  EXPECT_EQ(list.back().id, "M1500");
  // Gives the index of the row with that key, or list.size() if no row has it.
  auto at = [&](const std::string& key) {
    return std::find_if(list.begin(), list.end(), [&](const CodeEntry& e) { return entryKey(e) == key; }) -
           list.begin();
  };
  // Rows sharing a code keep their table order, e.g. the plain G50 lathe row directly before the
  // "G50 S" lathe row.
  EXPECT_EQ(at("G50 S|L"), at("G50|L") + 1);
  EXPECT_EQ(at("G73|M"), at("G73|L") + 1);
  EXPECT_EQ(at("G99|M"), at("G99|L") + 1);
  // The M5 row keyed for both machines sits directly before M6's mill row.
  EXPECT_EQ(at("M5|B") + 1, at("M6|M"));
}

struct EntryCase {
  const char* code;
  MachineKind kind;
  // nullptr here means codeEntry must return nullptr.
  const char* name;  // nullptr: no entry
  size_t fields;     // of the first block
};

class CodeEntryTest : public testing::TestWithParam<EntryCase> {};

TEST_P(CodeEntryTest, PicksTheRowOfTheMachine) {
  const EntryCase& c = GetParam();
  const auto list = codeList({});
  // Uses the list without user codes, so only library rows are found.
  const CodeEntry* e = codeEntry(list, c.code, c.kind);
  if (!c.name) {
    EXPECT_EQ(e, nullptr);
    return;
  }
  ASSERT_NE(e, nullptr) << c.code;
  EXPECT_EQ(e->name, c.name);
  EXPECT_EQ(e->b[0].size(), c.fields);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodeEntryTest,
    testing::Values(EntryCase{"G90", MachineKind::Lathe, "Turning cycle (straight / taper)", 4},
                    EntryCase{"G90", MachineKind::Mill, "Absolute mode", 0},
                    EntryCase{"G73", MachineKind::Mill, "Peck drilling (chip break)", 6},
                    EntryCase{"G73", MachineKind::Lathe, "Pattern repeat cycle", 3},
                    // Nothing of the machine's type or of both: the first row.
                    EntryCase{"G71", MachineKind::Mill, "Rough turning cycle (OD / ID)", 2},
                    EntryCase{"M6", MachineKind::Lathe, "Tool change", 1},
                    EntryCase{"G50", MachineKind::Lathe, "Coordinate system preset", 2},
                    EntryCase{"g01", MachineKind::Mill, "Linear feed move", 6},
                    EntryCase{"M08", MachineKind::Lathe, "Coolant on", 0},
                    EntryCase{"M21", MachineKind::Mill, "User output 1 on", 0},
                    EntryCase{"G400", MachineKind::Lathe, nullptr, 0},
                    EntryCase{"", MachineKind::Lathe, nullptr, 0}));

TEST(LineCodes, ReadsGAndMCodesOfTheCodePart) {
  // Each pair is a line and the codes lineCodes should give. Codes come out upper case, without
  // leading zeros, in line order and with repeats kept.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"G01 M08", "G1 M8"},
      {"N10G0X1.T0101M3", "G0 M3"},
      {"g3 x1. z-2. r.5", "G3"},
      {"G00", "G0"},
      {"G100 M198 P1234", "G100 M198"},
      {"G54.1 P1", ""},       // a code with a fraction is not one of ours
      {"(G1 X1.) G2", "G2"},  // comments are not code
      {"X1. ; M8", ""},
      {"G1 (UNCLOSED M5", "G1"},
      {"MG1 GOTO", ""},  // not after a letter
      {"M", ""},
      {"#100=G1", "G1"},
  };
  for (const auto& [line, codes] : cases) EXPECT_EQ(joined(lineCodes(line)), codes) << line;
}

TEST(CodeHelpLine, ChoosesMainCodeAndBlock) {
  const auto list = codeList({});
  struct Case {
    const char* line;
    MachineKind kind;
    const char* main;  // "" when the line has no known code
    int block;
    const char* marked;  // letters of the block the line has
    const char* others;
  };
  // main is the row chosen for the line, and block is which of its blocks best fits the letters
  // present. Other codes go to others, without repeats. A G code is preferred over M codes, as in
  // "M8 G0 X1. G0 M9".
  const std::vector<Case> cases = {
      {"G71 U.1 R.03", MachineKind::Lathe, "G71", 0, "U R", ""},
      {"G71 P100 Q200 U.02 W.005 F.01", MachineKind::Lathe, "G71", 1, "P Q U W F", ""},
      {"G71", MachineKind::Lathe, "G71", 0, "", ""},
      {"G76 X.9 Z-1. P0383 Q50 F.0625", MachineKind::Lathe, "G76", 1, "X Z P Q F", ""},
      {"G0 X1. M8", MachineKind::Lathe, "G0", 0, "X", "M8"},
      {"M8 G0 X1. G0 M9", MachineKind::Lathe, "G0", 0, "X", "M8 M9"},
      {"M5 M9", MachineKind::Lathe, "M5", 0, "", "M9"},
      {"G90 G0 X1.", MachineKind::Mill, "G0", 0, "X", "G90"},
      {"G50 S2000", MachineKind::Lathe, "G50 S", 0, "S", ""},
      {"G50 X10. Z5.", MachineKind::Lathe, "G50", 0, "X Z", ""},
      {"X1. Z2.", MachineKind::Lathe, "", 0, "", ""},
      {"M500", MachineKind::Lathe, "", 0, "", ""},
      {"(G71 U.1)", MachineKind::Lathe, "", 0, "", ""},
  };
  for (const Case& c : cases) {
    const CodeHelp help = codeHelpLine(list, c.line, c.kind);
    if (!*c.main) {
      EXPECT_EQ(help.main, nullptr) << c.line;
      continue;
    }
    ASSERT_NE(help.main, nullptr) << c.line;
    EXPECT_EQ(help.main->id, c.main) << c.line;
    EXPECT_EQ(help.block, c.block) << c.line;
    std::vector<std::string> marked;
    // Collects the letters of the fields that appear on the line.
    for (const HelpField& f : help.fields)
      if (f.has) marked.push_back(f.l);
    EXPECT_EQ(joined(marked), c.marked) << c.line;
    EXPECT_EQ(ids(help.others), c.others) << c.line;
  }
}

TEST(CodeHelpLine, CutsLongDescriptionsTo24Characters) {
  const auto list = codeList({});
  const CodeHelp help = codeHelpLine(list, "G76 P020060 Q50 R.001", MachineKind::Lathe);
  ASSERT_EQ(help.fields.size(), 3u);
  // The cut keeps 23 characters and adds "…", so "Finish passes + chamfer" (23) becomes 24
  // characters. "Finish allowance" is short enough to stay whole.
  EXPECT_EQ(help.fields[0].shown, "Finish passes + chamfer…");
  EXPECT_EQ(help.fields[0].d, "Finish passes + chamfer + angle (e.g. 020060)");
  // Characters, not bytes: "×" takes two bytes.
  EXPECT_EQ(help.fields[1].shown, "Minimum cut depth (×100…");
  EXPECT_EQ(help.fields[2].shown, "Finish allowance");
  const CodeHelp g2 = codeHelpLine(list, "G2", MachineKind::Lathe);
  // Field 6 of the lathe G2 row is its radius field.
  EXPECT_EQ(g2.fields[6].shown, "Arc radius (instead of …");
}

TEST(BuildLines, LeavesOutEmptyBlocks) {
  const auto list = codeList({});
  const CodeEntry& g76 = *codeEntry(list, "G76", MachineKind::Lathe);
  const std::vector<std::string> none(3);
  // One value per field of the second block, with blanks at 2, 6 and 7. " .9 " is trimmed to ".9",
  // and blank fields are left out of the line.
  const std::vector<std::string> second = {" .9 ", "-1.", "", "0383", "50", ".0625", "", ""};
  EXPECT_EQ(joined(buildLines(g76, {none, second}), "\n"), "G76 X.9 Z-1. P0383 Q50 F.0625");
  // Each block with any non-blank field becomes its own line, prefixed with the code.
  EXPECT_EQ(joined(buildLines(g76, {std::vector<std::string>{"020060", "50", ".001"}, second}), "\n"),
            "G76 P020060 Q50 R.001\nG76 X.9 Z-1. P0383 Q50 F.0625");
  EXPECT_EQ(joined(buildLines(g76, {})), "G76");
  // Fields holding only blanks or tabs count as empty, so only the bare code is written.
  EXPECT_EQ(joined(buildLines(g76, {std::vector<std::string>{"  ", "\t"}})), "G76");
  // Typed lower case comes out upper case; missing texts count as blank.
  EXPECT_EQ(joined(buildLines(*codeEntry(list, "G1", MachineKind::Lathe),
                              {std::vector<std::string>{"1.5e", "", "", "-.1"}})),
            "G1 X1.5E W-.1");
  EXPECT_EQ(joined(buildLines(*codeEntry(list, "M8", MachineKind::Lathe), {})), "M8");
  const CodeEntry& clamp =
      *std::find_if(list.begin(), list.end(), [](const CodeEntry& e) { return e.id == "G50 S"; });
  // The row's id "G50 S" is written as it stands, and the value follows the S directly.
  EXPECT_EQ(joined(buildLines(clamp, {std::vector<std::string>{"2000"}})), "G50 S2000");
}

TEST(UserCodes, ReplaceLibraryRowsAndBecomeKnown) {
  // Texts are trimmed. A blank text (M510) adds no row.
  const UserCodes mine = {{24, "CHIP CONVEYOR ON"}, {500, "  Bar feeder  "}, {510, "   "}, {12, "Air on"}};
  const auto list = codeList(mine);
  const CodeEntry* m24 = codeEntry(list, "M24", MachineKind::Lathe);
  ASSERT_NE(m24, nullptr);
  EXPECT_EQ(m24->name, "CHIP CONVEYOR ON");
  EXPECT_EQ(m24->note, "Your machine – added by you.");
  EXPECT_EQ(m24->type, "B");
  EXPECT_TRUE(m24->mine);
  ASSERT_EQ(m24->b.size(), 1u);
  EXPECT_TRUE(m24->b[0].empty());
  // Both machine rows of M12 give way to the one user row.
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const CodeEntry& e) { return e.p == "M12"; }), 1);
  EXPECT_EQ(codeEntry(list, "M12", MachineKind::Mill)->name, "Air on");
  EXPECT_EQ(codeEntry(list, "M500", MachineKind::Lathe)->name, "Bar feeder");
  EXPECT_EQ(codeEntry(list, "M510", MachineKind::Lathe), nullptr);
  // Three rows go (M12 twice and M24) and three come (M12, M24 and M500), so the size is
  // unchanged.
  EXPECT_EQ(list.size(), codeLibrary().size() - 3 + 3);  // M12 twice and M24 go; M12, M24 and M500 come

  const std::set<int> before = knownMCodes({});
  const std::set<int> after = knownMCodes(mine);
  // knownMCodes holds distinct numbers, so the 115 M rows less 5 duplicated numbers give 110.
  EXPECT_EQ(before.size(), 115u - 5u);  // M10, M11, M12, M13 and M21 have a row per machine
  EXPECT_FALSE(before.count(500));
  EXPECT_TRUE(after.count(500));
  EXPECT_TRUE(after.count(24) && before.count(24));
  EXPECT_FALSE(after.count(510));
  EXPECT_TRUE(before.count(198) && before.count(0) && !before.count(20));
}

TEST(SearchCodes, MatchesCodesByTitleAndWordsByHelpText) {
  const auto list = codeList({{8, "Coolant thru spindle"}});
  // ids of every match, in list order, joined by spaces.
  auto found = [&](const char* q) { return ids(searchCodes(list, q)); };
  std::set<std::string> thread;
  for (const CodeEntry* e : searchCodes(list, "thread")) thread.insert(e->id);
  for (const char* id : {"G32", "G76", "G92", "M23", "M24"}) EXPECT_TRUE(thread.count(id)) << id;
  // "pull-out" is only in titles and help texts of threading codes.
  EXPECT_EQ(found("  Pull-Out "), "G76 M23 M24");
  // A code search ignores the help texts: M9's mentions M8.
  ASSERT_NE(codeEntry(list, "M9", MachineKind::Lathe)->note.find("M8"), std::string::npos);
  // A code query matches codes that start with it, here M8 and M80–M89 but not M87.
  EXPECT_EQ(found("m8"), "M8 M80 M81 M82 M83 M84 M85 M86 M88 M89");
  EXPECT_EQ(found("m9"), "M9 M95 M96 M97 M98 M99");
  EXPECT_EQ(found("G71"), "G71");
  // G73 appears twice, once per machine row.
  EXPECT_EQ(found("g7"), "G70 G71 G72 G73 G73 G74 G75 G76");
  // Finds the user's M8 through its note "Your machine – added by you.".
  EXPECT_EQ(found("added by you"), "M8");
  // An empty query returns every row.
  EXPECT_EQ(searchCodes(list, "").size(), list.size());
  EXPECT_EQ(found("no such thing"), "");
}

TEST(InsertFieldLetter, AddsTheLetterAtTheEndOfTheCodePart) {
  struct Case {
    const char* line;
    char letter;
    const char* out;
    int caret;
  };
  // Each case gives the line, the letter, the expected line and the caret. The letter is
  // upper-cased and put at the end of the code text, before trailing blanks, comments or ";". It
  // gets a space only when code precedes it, and the caret lands just after it.
  const std::vector<Case> cases = {
      {"G71 U.1", 'R', "G71 U.1 R", 9},
      {"G71 U.1  (ROUGH) (X)", 'r', "G71 U.1 R  (ROUGH) (X)", 9},
      {"G1 X1.;", 'Z', "G1 X1. Z;", 8},
      {"", 'X', "X", 1},
      {"   (NOTE)", 'X', "X   (NOTE)", 1},
      {"G1 ÉX1.  ", 'F', "G1 ÉX1. F  ", 9},  // a caret counts characters, not bytes
  };
  for (const Case& c : cases) {
    const FieldInsert r = insertFieldLetter(c.line, c.letter);
    EXPECT_EQ(r.line, c.out) << c.line;
    EXPECT_EQ(r.caret, c.caret) << c.line;
  }
}

TEST(CodeHelpMenu, OffersTheCodesOfTheLineOrTheMotionStillActive) {
  const auto list = codeList({});
  struct Case {
    std::vector<std::string> lines;
    int index;
    const char* labels;
  };
  // Each code on the line gets one label in line order, with repeats dropped. A line with only
  // motion words looks back to the nearest line with a motion code.
  const std::vector<Case> cases = {
      {{"G0 X1. M8 G0"}, 0, "❓ Help: G0 – Rapid move|❓ Help: M8 – Coolant on"},
      {{"M500 G71 U.1"}, 0, "❓ Help: M500|❓ Help: G71 – Rough turning cycle (OD / ID)"},
      {{"G1 X1. Z0", "X1.5 Z-2."}, 1, "❓ Help: G1 – Linear feed move (still active)"},
      // The nearest line with a motion code decides, its last one wins.
      {{"G1 X1.", "G2 X2. R1. G3", "(NOTE)", "", "N20 Z-3."},
       4,
       "❓ Help: G3 – Arc counter-clockwise (still active)"},
      {{"G1 X1.", "M8", "U-.1"}, 2, "❓ Help: G1 – Linear feed move (still active)"},
      // A program number line ends the look-back.
      {{"G1 X1.", "O0200", "X1.5"}, 2, "❓ G/M code help"},
      {{"G1 X1.", ": O200 (SUB)", "X1.5"}, 2, "❓ G/M code help"},
      {{"G1 X1.", ":0200", "X1.5"}, 2, "❓ G/M code help"},
      {{"G1 X1.", ": 200", "X1.5"}, 2, "❓ Help: G1 – Linear feed move (still active)"},
      {{"G1 X1.", "(O200)", "X1.5"}, 2, "❓ Help: G1 – Linear feed move (still active)"},
      {{"G1 X1.", "Y2."}, 1, "❓ G/M code help"},  // Y is not one of the lathe's motion words
      {{"G1 X1.", "(X2.)"}, 1, "❓ G/M code help"},
      {{"X1."}, 0, "❓ G/M code help"},
      {{"G1"}, 5, "❓ G/M code help"},
      {{"G50 S1800"}, 0, "❓ Help: G50 – Spindle speed clamp"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> labels;
    for (const HelpMenuItem& item : codeHelpMenu(list, c.lines, c.index, MachineKind::Lathe))
      labels.push_back(item.label);
    EXPECT_EQ(joined(labels, "|"), c.labels) << c.lines[0];
  }
  const auto items = codeHelpMenu(list, {"M500"}, 0, MachineKind::Lathe);
  EXPECT_EQ(items[0].code, "M500");
  // An unknown code still gets an item, marked not known, whose label has no name.
  EXPECT_FALSE(items[0].known);
}

TEST(ReadMyCode, ChecksNumberAndText) {
  struct Case {
    const char* number;
    const char* text;
    const char* message;
  };
  // Numbers are trimmed, may carry an "M" and leading zeros, and must be whole numbers from 0 to
  // 9999. Texts are trimmed and must not be blank.
  const std::vector<Case> cases = {
      {"24", "CHIP CONVEYOR ON", "M24 saved: CHIP CONVEYOR ON"},
      {" m24 ", "  Bar feeder  ", "M24 saved: Bar feeder"},
      {"M0024", "x", "M24 saved: x"},
      {"9999", "x", "M9999 saved: x"},
      {"0", "x", "M0 saved: x"},
      {"10000", "x", "Enter an M number, e.g. 24"},
      {"-1", "x", "Enter an M number, e.g. 24"},
      {"2.5", "x", "Enter an M number, e.g. 24"},
      {"M", "x", "Enter an M number, e.g. 24"},
      {"", "x", "Enter an M number, e.g. 24"},
      {"99999999999999999999", "x", "Enter an M number, e.g. 24"},
      {"24", "   ", "Describe what M24 does"},
  };
  for (const Case& c : cases) {
    const MyCodeInput in = readMyCode(c.number, c.text);
    EXPECT_EQ(in.message, c.message) << c.number;
    // ok must be true exactly when the message reports a save.
    EXPECT_EQ(in.ok, std::string(c.message).find("saved") != std::string::npos) << c.number;
  }
}

}  // namespace
}  // namespace tvx
