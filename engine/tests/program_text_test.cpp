#include "engine/program_text.h"

#include <gtest/gtest.h>

#include "engine/lexer.h"

namespace tvx {
namespace {

// "G1|r X2.5|x" : each span as its text, and "|" and its class when it has one.
std::string serialise(const std::vector<TokenSpan>& spans) {
  std::string out;
  for (const TokenSpan& s : spans) {
    if (!out.empty()) out += ' ';
    out += '[' + s.text + (s.cls ? std::string("|") + s.cls : "") + ']';
  }
  return out;
}

TEST(ProgramUnit, LastCodeG20OrG21Decides) {
  struct Case {
    const char* text;
    Unit marked;
    Unit unit;
    bool set;
  };
  const Case cases[] = {
      {"G0 X1.", Unit::Inch, Unit::Inch, false},
      {"G0 X1.", Unit::Millimetre, Unit::Millimetre, false},
      {"(G20 IN A COMMENT)\nG0 X1.", Unit::Millimetre, Unit::Millimetre, false},
      {"G20\nG0 X1.\nG21", Unit::Inch, Unit::Millimetre, true},  // a late G21 makes it all mm
      {"g21 g20", Unit::Millimetre, Unit::Inch, true},
      {"G201 XG20 G2 G210", Unit::Inch, Unit::Inch, false},  // followed by a digit, after a letter
      {"N10G21", Unit::Inch, Unit::Millimetre, true},        // after a digit is fine
      {"G20; G21", Unit::Millimetre, Unit::Inch, true},
  };
  for (const Case& c : cases) {
    const ProgramUnit u = programUnit(c.text, c.marked);
    EXPECT_EQ(u.unit, c.unit) << c.text;
    EXPECT_EQ(u.set, c.set) << c.text;
  }
}

TEST(ProgramUnit, ReadoutHintAndSwitch) {
  EXPECT_EQ(unitReadout({Unit::Inch, false}), "inches");
  EXPECT_EQ(unitReadout({Unit::Millimetre, true}), "millimeters (G21)");
  EXPECT_EQ(unitHint({Unit::Inch, true}), "Units are set by G20 in the program");
  EXPECT_EQ(
      unitHint({Unit::Millimetre, false}),
      "No G20/G21 in the program – click to switch between inches and millimeters (no numbers are changed)");
  UnitSwitch s = switchMarkedUnit("G0 X1.", Unit::Inch);
  EXPECT_TRUE(s.changed);
  EXPECT_EQ(s.marked, Unit::Millimetre);
  EXPECT_EQ(s.msg, "Program marked as millimeters (no numbers changed)");
  s = switchMarkedUnit("G0 X1.", Unit::Millimetre);
  EXPECT_EQ(s.msg, "Program marked as inches (no numbers changed)");
  s = switchMarkedUnit("G21\nG0 X1.", Unit::Inch);
  EXPECT_FALSE(s.changed);
  EXPECT_EQ(s.marked, Unit::Inch);
  EXPECT_EQ(s.msg, "Units come from G21 in the program. Use “Convert to …” to change the numbers.");
}

TEST(TokenClasses, PackedColoursLikeSpaced) {
  const std::pair<const char*, const char*> cases[] = {
      {"G1X2.5Z-1.", "[G1|r] [X2.5|x] [Z-1.|x]"},
      {"G1 X2.5 Z-1.", "[G1|r] [ ] [X2.5|x] [ ] [Z-1.|x]"},
      {"N1G0T404M5", "[N1|n] [G0|r] [T404|m] [M5|m]"},
      {"G02X1.R.5", "[G02|a] [X1.|x] [R.5|x]"},
      {"G001 G1.5 G54.1 G10", "[G001|g] [ ] [G1.5|g] [ ] [G54.1|g] [ ] [G10|g]"},
      {"G03 (ARC) F.01 S-500", "[G03|a] [ ] [(ARC)|c] [ ] [F.01|f] [ ] [S-500|f]"},
      {"X#101 ; TEXT (X)", "[X|] [#101|v] [ ] [; TEXT (X)|c]"},
      {"O0100 D5 H1 E2 %", "[O0100 D5 H1 E2 %]"},
      {"/N100 G71 P100 Q200 U.02 W.005 D1000",
       "[/] [N100|n] [ ] [G71|g] [ ] [P100|x] [ ] [Q200|x] [ ] "
       "[U.02|x] [ ] [W.005|x] [ D1000]"},
      {"GOTO10 IF[#1GT2]", "[GOTO10 IF[] [#1|v] [GT2]]"},
      {"(UNCLOSED G1 X1", "[(UNCLOSED G1 X1|c]"},
      {"g1 x1.", "[g1 x1.]"},  // the editor text is upper case; lower case stays plain
      {"", ""},
  };
  for (const auto& [line, want] : cases) {
    std::string got = serialise(tokenClasses(line));
    // "[X|]" in the table is shorthand for a plain span.
    std::string w = want;
    for (size_t at; (at = w.find("|]")) != std::string::npos;) w.erase(at, 1);
    EXPECT_EQ(got, w) << line;
  }
}

TEST(TokenClasses, CacheEmptiedAboveItsLimit) {
  TokenClassCache cache;
  auto first = cache.classes("G1 X1.");
  EXPECT_EQ(cache.classes("G1 X1.").get(), first.get());  // the same text is not coloured again
  for (size_t i = 0; i < TokenClassCache::kLimit; ++i)
    cache.classes(std::string("N").append(std::to_string(i)));
  EXPECT_EQ(cache.size(), TokenClassCache::kLimit + 1);
  cache.classes("G0 Z1.");
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(serialise(*first), "[G1|r] [ ] [X1.|x]");  // a span list handed out stays valid
}

TEST(LineMotionClasses, ModalValueCarriesToAxisLines) {
  const char* text =
      "X1.\n"             // no modal value yet
      "G0 X1. Z1.\n"      // 0
      "Z.5\n"             // modal 0
      "G01 W-1.\n"        // 1
      "U.2\n"             // U and W do not count
      "Z-2. G3 G1 G02\n"  // last wins: 2
      "X2.\n"             // modal 2
      "G28 X0\n"          // no motion code of its own
      "G0050 X2.\n"
      "G71 Z1.\n"
      "G1.5 X1.\n"  // a code with a fraction is not G1
      "(G1) X3.\n"  // comments are not code
      "T0101\n"
      "XG1 Z1.\n";
  const std::vector<std::optional<int>> want = {
      std::nullopt, 0, 0,           1, std::nullopt, 2, 2, std::nullopt, std::nullopt, std::nullopt, 2, 2,
      std::nullopt, 2, std::nullopt};
  EXPECT_EQ(lineMotionClasses(splitLines(text)), want);
  EXPECT_EQ(lineMotionClassName(2), "lm2");
}

TEST(CycleTargets, OnlyProfileCyclesPointToBlocks) {
  const char* text =
      "G71 P100 Q200 U.02 W.005 D1000\n"
      "G70P300Q0400\n"    // packed counts here; leading zeros dropped
      "G72 P500. Q600\n"  // a P with a point is an amount
      "G74 P700 Q800\n"   // amounts, not blocks
      "G76 P010060 Q100\n"
      "(G73 P900 Q901)\n"
      "G0731 P1000 Q1001\n"
      "N10G73 P1100 Q1200\n"  // G after a digit is not a code here
      "G073 AP1300 Q1400\n";  // P after a letter is no word
  EXPECT_EQ(cycleTargetNumbers(splitLines(text)), (std::set<std::uint64_t>{100, 200, 300, 400, 600, 1400}));
  const std::set<std::uint64_t> targets = {100, 200};
  const std::pair<const char*, bool> lines[] = {
      {"N100 G0 X1.", true}, {"  /N0200", true}, {"N1000", false},
      {"N100.", false},      {"G0 N100", false}, {"N20", false},
  };
  for (const auto& [line, want] : lines) EXPECT_EQ(isCycleTargetLine(line, targets), want) << line;
}

TEST(NLines, FindWrapsAroundAndReadsWholeNumbers) {
  const std::vector<std::string_view> lines = {"N00120 G0", "N1200",   "/N120", "  N120 X1.",
                                               "N120.5",    "G0 N120", "N12",   "n120"};
  const struct {
    std::uint64_t number;
    int start;
    int want;
  } cases[] = {
      {120, 0, 0}, {120, 1, 3}, {120, 4, 7},  {120, 8, 0},  {1200, 2, 1},
      {12, 0, 6},  {7, 3, -1},  {120, -5, 0}, {120, 99, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(findNLine(lines, c.number, c.start), c.want) << c.number << " " << c.start;
  EXPECT_EQ(findNLine({}, 1, 0), -1);
  EXPECT_EQ(nLineNumber("N00120"), 120u);
  EXPECT_EQ(nLineNumber("N"), std::nullopt);
}

TEST(ProgramNumbers, LaterOLineReplacesEarlier) {
  const std::vector<std::string_view> lines = {"O0001", "G0",  ":0002",        "(MAIN) O0003",
                                               ":O1",   "M99", " :  O0004 (X)"};
  EXPECT_EQ(programNumberLines(lines), (std::map<std::uint64_t, int>{{1, 4}, {2, 2}, {4, 6}}));
}

}  // namespace
}  // namespace tvx
