/*
 * Table-driven tests for the program text transforms: splitting lines into code and comment
 * pieces, sorting out line kinds, formatting numbers, the single-pass passes (spaces, decimal
 * places, trailing zeros, semicolons), block renumbering, shifting and mirroring an axis, and
 * inch/mm conversion. Each table row gives the input, the expected text (empty when nothing may
 * change) and the exact message. The checks also require that an unchanged result hands back the
 * input untouched. Two randomized tests build lathe and mill programs and require that shifting
 * there and back, or mirroring twice, restores every word's value.
 */
#include "engine/transforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/lexer.h"

namespace tvx {
namespace {

// ---- Text pieces --------------------------------------------------------------------------

TEST(CodeSegments, CutsCodeAndCommentsAndJoinsBack) {
  struct Case {
    const char* line;
    std::vector<LinePiece> pieces;
  };
  // The rows cover a ";" comment running to the line's end, two comments with no code, a "("
  // comment with no ")" that swallows the rest of the line, and an empty line that yields no
  // pieces.
  const Case cases[] = {
      {"G1 X1.5 (CUT) Z2.;END", {{true, "G1 X1.5 "}, {false, "(CUT)"}, {true, " Z2."}, {false, ";END"}}},
      {"(A)(B)", {{false, "(A)"}, {false, "(B)"}}},
      {"G0 (OPEN X1.", {{true, "G0 "}, {false, "(OPEN X1."}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    const auto pieces = codeSegments(c.line);
    ASSERT_EQ(pieces.size(), c.pieces.size()) << c.line;
    std::string joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].code, c.pieces[i].code) << c.line << " piece " << i;
      EXPECT_EQ(pieces[i].text, c.pieces[i].text) << c.line << " piece " << i;
      joined += pieces[i].text;
    }
    // Joining the pieces must give the line back, so a pass that rewrites only code pieces loses
    // no character.
    EXPECT_EQ(joined, c.line);
  }
}

TEST(LineKinds, SkippedAndProgramNumberLines) {
  struct Case {
    const char* line;
    bool skipped;
    bool oLine;
  };
  // A line is skipped when, after blanks, it is empty, starts with %, or holds only comments. A
  // program number line starts with O or ":" (":" may be followed by an O), blanks allowed, then a
  // digit. A lone "O", an O after a comment and an O after N10 do not count.
  const Case cases[] = {
      {"", true, false},        {"   ", true, false},
      {"%", true, false},       {" %G0 X1.", true, false},
      {"(ROUGH)", true, false}, {"(A) (B);", true, false},
      {"; NOTE", true, false},  {"G0 X1.", false, false},
      {"O1000", false, true},   {"  O0010 (SUB)", false, true},
      {":0010", false, true},   {": O 10", false, true},
      {"O", false, false},      {"(MAIN) O0001", false, false},
      {"N10 O1", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isSkippedLine(c.line), c.skipped) << c.line;
    EXPECT_EQ(isOLine(c.line), c.oLine) << c.line;
  }
  // Each entry counts the program number lines up to and including that line: "%" comes before any
  // program (0), "O1" and the N10 after it are 1, ":2" starts 2.
  EXPECT_EQ(programIndexes({"%", "O1", "N10", ":2", "N10", "O3"}), (std::vector<int>{0, 1, 1, 2, 2, 3}));
}

TEST(FormatLike, KeepsTheOldNumbersLook) {
  struct Case {
    double value;
    const char* old;
    Unit unit;
    const char* text;
  };
  // The digits follow the old number: at least its decimals and at least the unit's usual count
  // (four places for inch and three for mm here), with trailing zeros then cut back to the old
  // count. 2 like "1.5" gives "2.0", while 2 like "1." keeps just the point. A leading zero goes
  // only if the old number had none. 1.1 + 0.2 is 1.3000000000000003 and still prints "1.3".
  const Case cases[] = {
      {2, "1.5", Unit::Inch, "2.0"},
      {2, "1.", Unit::Inch, "2."},
      {1.75, "1.5", Unit::Inch, "1.75"},
      {1.5, "1.75", Unit::Inch, "1.50"},
      {-0.25, ".5", Unit::Inch, "-.25"},
      {-0.25, "-0.5", Unit::Inch, "-0.25"},
      {-0.0, "-1.", Unit::Inch, "0."},
      {0.123456, "1.", Unit::Inch, "0.1235"},
      {0.123456, "1.", Unit::Millimetre, "0.123"},
      {0.123456, "-.5", Unit::Inch, ".1235"},
      {1.123456, "1.12345", Unit::Inch, "1.12346"},
      {1.0025, "25", Unit::Inch, "1.0025"},
      {1.1 + 0.2, "1.1", Unit::Inch, "1.3"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(formatLike(c.value, c.old, c.unit), c.text) << c.value << " like " << c.old;
}

// ---- Single passes ------------------------------------------------------------------------

struct PassCase {
  const char* name;
  std::string before;
  std::string after;  // empty: nothing changes
  std::string message;
};

// When after is empty, the text must come back exactly as given, so a pass that reports no change
// may not touch the text either.
void expectPass(const PassCase& c, const TransformResult& r) {
  const bool change = !c.after.empty();
  EXPECT_EQ(r.changed, change) << c.name;
  EXPECT_EQ(r.text, change ? c.after : c.before) << c.name;
  EXPECT_EQ(r.message, c.message) << c.name;
}

TEST(Spaces, AddAndRemoveLeaveCommentsAlone) {
  // Blanks go in only between a digit or point and the letter after it, and only in code: the
  // letters inside "(CUT1X2)" and the Z right after that comment stay packed. Windows line ends
  // survive the pass.
  const PassCase add[] = {
      {"packed", "N10G0X1.Z.1", "N10 G0 X1. Z.1", "Spaces added"},
      {"comment kept", "G1X1.(CUT1X2)Z2.", "G1 X1.(CUT1X2)Z2.", "Spaces added"},
      {"windows lines", "G0X1.\r\nG1Z2.\r\n", "G0 X1.\r\nG1 Z2.\r\n", "Spaces added"},
      {"already spaced", "G0 X1. Z.1\n(A1B)", "", "Nothing to change"},
  };
  for (const PassCase& c : add) expectPass(c, addSpaces(c.before));
  // Every run of blanks in code goes, with two exceptions. One blank before a comment stays if
  // there was one. One blank stays between two number characters, so "N20  202" keeps two numbers
  // and "X1. .5" keeps two values.
  const PassCase remove[] = {
      {"blank before comment kept", "G1 X1.5 (CUT)", "G1X1.5 (CUT)", "Spaces removed"},
      {"no blank before comment", "G1 X1.5(CUT) Z2.", "G1X1.5(CUT)Z2.", "Spaces removed"},
      {"comment blanks kept", "N10 G0 ; GO HOME NOW", "N10G0 ; GO HOME NOW", "Spaces removed"},
      {"trailing blanks", "G0 X1.  ", "G0X1.", "Spaces removed"},
      {"numbers stay apart", "N20  202 X1. .5", "N20 202X1. .5", "Spaces removed"},
      {"packed", "G0X1.\n(A B C)", "", "Nothing to change"},
  };
  for (const PassCase& c : remove) expectPass(c, removeSpaces(c.before));
}

TEST(DecimalPlaces, PadsCutsZerosAndKeepsRealDigits) {
  struct Case {
    PassCase pass;
    double places;
  };
  // places is a double that is rounded and clamped to 1..6, so 9.4 gives 6 and 1.6 gives 2. Only
  // XYZUWIJKR words change. A word without a point is read as an increment: under G20, X25 is
  // 0.0025; under G21, Z-1250 is -1.250, and the blank after the sign is dropped. Zeros past the
  // target are cut, but real digits are never rounded away: Z-2.12345 stays and is counted as
  // kept.
  const Case cases[] = {
      {{"pad", "G1 X1.5 Z-2.12345 (X1.5)", "G1 X1.5000 Z-2.12345 (X1.5)",
        "1 values set to 4 decimals · 1 kept more because they have real digits past 4 places"},
       4},
      {{"increments inch", "G20\nX25 Z-1250", "G20\nX0.0025 Z-0.1250", "2 values set to 4 decimals"}, 4},
      {{"increments mm", "G21\nX25 Z- 1250", "G21\nX0.025 Z-1.250", "2 values set to 3 decimals"}, 3},
      {{"extra zeros", "X2.50000 Y.5", "X2.5000 Y.5000", "2 values set to 4 decimals"}, 4},
      {{"rounded and held", "X1.5", "X1.500000", "1 values set to 6 decimals"}, 9.4},
      {{"places rounded", "X1.5", "X1.50", "1 values set to 2 decimals"}, 1.6},
      {{"other letters untouched", "G01 F.01 S500 P100 T0101 X1.0", "", "Nothing to change"}, 1},
      {{"only real digits", "X1.23456 Z2.5", "",
        "1 values have real digits past 1 places – left as they are"},
       1},
      {{"already there", "X1.5000", "", "Nothing to change"}, 4},
  };
  for (const Case& c : cases) expectPass(c.pass, setDecimalPlaces(c.pass.before, c.places, Unit::Inch));
}

TEST(TrimZeros, WithAndWithoutTheLeadingZeroOption) {
  struct Case {
    PassCase pass;
    bool dropLeading;
  };
  // Only words with a point change, and comments never do. Trailing zeros go but one stays after
  // the point (Z5.0000 → Z5.0). Leading zeros and a plus sign go (X+01.50 → X1.5, three characters
  // shorter). With the option, a lone 0 before the point also goes, except where the fraction is
  // just 0, so "Z0.0" and "X0." stay as they are.
  const Case cases[] = {
      {{"trailing", "X4.5000 Z5.0000 F.0150", "X4.5 Z5.0 F.015", "3 values trimmed – 7 characters shorter"},
       false},
      {{"leading and plus", "X+01.50", "X1.5", "1 values trimmed – 3 characters shorter"}, false},
      {{"no point untouched", "X25 Z-.5 (X4.500)", "", "Nothing to change"}, false},
      {{"option", "Z0.07 X-0.50", "Z.07 X-.5", "2 values trimmed – 3 characters shorter"}, true},
      {{"lone zero stays", "Z0.0 X0.", "", "Nothing to change"}, true},
      {{"option off", "Z0.07", "", "Nothing to change"}, false},
      {{"many letters", "G76 A60. Q0.0100 E1.000 C2.50 B.50 V1.0", "G76 A60. Q0.01 E1.0 C2.5 B.5 V1.0",
        "4 values trimmed – 6 characters shorter"},
       false},
  };
  for (const Case& c : cases) expectPass(c.pass, trimZeros(c.pass.before, c.dropLeading));
}

TEST(Semicolons, EveryCodeLineOnce) {
  const PassCase cases[] = {
      {"mixed", "%\nO1000\n(ROUGH)\nG0 X1.  \nG1 Z1.;\n\nM30 (END)\n(A)(B)",
       "%\nO1000;\n(ROUGH)\nG0 X1.;\nG1 Z1.;\n\nM30 (END);\n(A)(B);", "; added"},
      {"all done", "%\nG0 X1.;\n(NOTE)\n", "", "Every line already has ;"},
  };
  for (const PassCase& c : cases) expectPass(c, addSemicolons(c.before));
  EXPECT_TRUE(lineNeedsSemicolon("G0 X1."));
  EXPECT_FALSE(lineNeedsSemicolon("G0 X1. ; done"));
  // A "(" comment left open takes in whatever follows it: a ";" there would not end the line.
  EXPECT_FALSE(lineNeedsSemicolon("G0 X1. (OPEN COMMENT"));
  EXPECT_FALSE(lineNeedsSemicolon("(ONLY A COMMENT)"));
  EXPECT_FALSE(lineNeedsSemicolon("   "));
}

// ---- Renumber ------------------------------------------------------------------------------

struct RenumberCase {
  const char* name;
  RenumberMode mode;
  double start, step;
  std::string before;
  std::string after;  // empty: nothing changes
  std::string message;
};

TEST(Renumber, ModesReferencesAndPrograms) {
  // Two subprograms both use N100/N200 for their G71 profiles; each keeps its own mapping.
  const std::string twoSubs =
      "%\n"
      "O0001 (MAIN)\n"
      "G0 X2. Z.1\n"
      "G71 U.1 R.05\n"
      "G71 P100 Q200 U.02 W.005 F.01\n"
      "N100 G0 X1.\n"
      "G1 Z-1.\n"
      "N200 X2.\n"
      "G70 P100 Q200\n"
      "M30\n"
      "O0002\n"
      "G71 P100 Q200 U.02 W.005\n"
      "N100 G0 X.5\n"
      "N200 G1 Z-.5\n"
      "M99\n"
      "%";
  // Every numbers each code line and skips % and program number lines. Cycle P/Q words map within
  // their own subprogram: the main program's P100/Q200 become P40/Q60, while O0002's become
  // P100/Q110, its own new numbers. Remove drops each N word with its blanks, including a bare "N"
  // and "N 210". It keeps N100, N150 and N200, which a cycle P/Q or an M97 P points at, and a
  // block-delete slash stays in front.
  const RenumberCase cases[] = {
      {"every line, two subprograms", RenumberMode::Every, 10, 10, twoSubs,
       "%\n"
       "O0001 (MAIN)\n"
       "N10 G0 X2. Z.1\n"
       "N20 G71 U.1 R.05\n"
       "N30 G71 P40 Q60 U.02 W.005 F.01\n"
       "N40 G0 X1.\n"
       "N50 G1 Z-1.\n"
       "N60 X2.\n"
       "N70 G70 P40 Q60\n"
       "N80 M30\n"
       "O0002\n"
       "N90 G71 P100 Q110 U.02 W.005\n"
       "N100 G0 X.5\n"
       "N110 G1 Z-.5\n"
       "N120 M99\n"
       "%",
       "12 lines numbered N10 to N120 – cycle P/Q numbers updated to match"},
      {"remove keeps targets", RenumberMode::Remove, 0, 0,
       "N5 G0 X2.\n/N6 G0 Z1.\nN10 G71 P100 Q200\nN100 G0 X1.\nN150 G1 Z-1.\nN200 X2.\nN 210 M97 "
       "P150\nN\nN300 M30",
       "G0 X2.\n/G0 Z1.\nG71 P100 Q200\nN100 G0 X1.\nN150 G1 Z-1.\nN200 X2.\nM97 P150\n\nM30",
       "N numbers removed from 6 lines (ones used by G70–G73 / M97 are kept)"},
      {"existing only, packed, block delete", RenumberMode::Existing, 1, 1,
       "N10G0X1.\nG1Z1.\n/N0020G1X2.\nIF[#1GT2]GOTO10\nN40 M30",
       "N1G0X1.\nG1Z1.\n/N2G1X2.\nIF[#1GT2]GOTO1\nN3 M30",
       "3 lines numbered N1 to N3 – cycle P/Q numbers updated to match"},
      {"every line, packed style", RenumberMode::Every, 100, 5, "G0X1.\n/G1Z1.\nN G1 X2.\nN",
       "N100G0X1.\n/N105G1Z1.\nN110 G1 X2.\nN115",
       "4 lines numbered N100 to N115 – cycle P/Q numbers updated to match"},
      {"a line starting with a digit keeps it apart from the new number", RenumberMode::Every, 100, 5,
       "G0X1.\n199G1\n.5", "N100G0X1.\nN105 199G1\nN110 .5",
       "3 lines numbered N100 to N110 – cycle P/Q numbers updated to match"},
      {"M97 and GOTO follow, cycle words before the G stay", RenumberMode::Existing, 10, 10,
       "P5 G70 P5 Q6\nM97 P5\nGOTO 6\nN5 G0 X1.\nN6 G1 Z1.",
       "P5 G70 P10 Q20\nM97 P10\nGOTO 20\nN10 G0 X1.\nN20 G1 Z1.",
       "2 lines numbered N10 to N20 – cycle P/Q numbers updated to match"},
      {"reference after the cycle uses the last line", RenumberMode::Existing, 1, 1,
       "N100 G0 X1.\nN100 G0 X2.\nG70 P100 Q100\nN7 M30", "N1 G0 X1.\nN2 G0 X2.\nG70 P2 Q2\nN3 M30",
       "3 lines numbered N1 to N3 – cycle P/Q numbers updated to match"},
      {"big numbers warn", RenumberMode::Existing, 99990, 10, "N1 G0 X1.\nN2 G0 X2.",
       "N99990 G0 X1.\nN100000 G0 X2.",
       "2 lines numbered N99990 to N100000 – cycle P/Q numbers updated to match ⚠ some numbers are over "
       "N99999"},
      {"already numbered", RenumberMode::Existing, 10, 10, "N10 G0 X1.\n(N5)\nN20 M30", "",
       "Nothing to change"},
      {"nothing to remove", RenumberMode::Remove, 10, 10, "G0 X1.\nM30", "", "Nothing to change"},
  };
  // In the other rows, Existing numbers only lines that already carry an N, and GOTO targets
  // follow (GOTO10 → GOTO1). A P before G70 on its line stays as written. A number used twice maps
  // to its last line (P100 Q100 → P2 Q2). Going past N99999 is applied with a warning. A packed
  // line gets its N with no blank, unless it starts with a digit or point ("N105 199G1"). The (N5)
  // inside a comment is no block number.
  for (const RenumberCase& c : cases) {
    const TransformResult r = renumberBlocks(c.before, c.mode, c.start, c.step);
    const bool change = !c.after.empty();
    EXPECT_EQ(r.changed, change) << c.name;
    EXPECT_FALSE(r.keepDialog) << c.name;
    EXPECT_EQ(r.text, change ? c.after : c.before) << c.name;
    EXPECT_EQ(r.message, c.message) << c.name;
  }
}

TEST(Renumber, BadStartOrStepKeepsTheDialog) {
  // Start must be finite and 0 or more, and step finite and at least 1: -1, 0.4, NaN and infinity
  // are each refused with the dialog left open.
  for (auto [start, step] : {std::pair{-1.0, 10.0}, {10.0, 0.4}, {NAN, 10.0}, {10.0, INFINITY}}) {
    const TransformResult r = renumberBlocks("G0 X1.", RenumberMode::Every, start, step);
    EXPECT_FALSE(r.changed);
    EXPECT_TRUE(r.keepDialog);
    EXPECT_EQ(r.message, "Start must be 0 or more and the step at least 1");
  }
  // Remove needs neither.
  EXPECT_TRUE(renumberBlocks("N5 G0 X1.", RenumberMode::Remove, -1, 0).changed);
}

// ---- Shift and mirror ------------------------------------------------------------------------

struct ShiftCase {
  const char* name;
  ShiftMirrorRequest request;
  std::string before;
  std::string after;  // empty: not changed
  std::string message;
};

ShiftMirrorRequest request(bool mirror, char axis, const char* amount, bool mill = false, int first = -1,
                           int last = -1) {
  ShiftMirrorRequest r;
  r.mirror = mirror;
  r.axis = axis;
  r.amount = amount;
  r.mill = mill;
  r.first = first;
  r.last = last;
  return r;
}

TEST(ShiftMirror, LatheAndMillRules) {
  // Mirroring Z on the lathe negates Z, W, K and the C or R of a corner, and swaps G2 and G3 in
  // their written form (G03 → G02). An arc's R stays, as do I, the G28 return, the first G71 line,
  // G50 and a G4 dwell; on the G71 P/Q line only the W allowance flips. Mirroring about 1 maps Z
  // to 2 − Z: .25 → 1.75, and "Z-1" with no point is -0.0001, which gives 2.0001.
  const ShiftCase cases[] = {
      {"mirror Z on the lathe", request(true, 'Z', "0"),
       "G28 U0 W0\nG0 X2. Z-1.25\nG1 W-.5\nG2 X2.5 Z-2. K.25 I.1 R.5\nG03 Z-3. R.5\nG1 X2. C.03\nG1 X3. R.02 "
       "(R.02)\n"
       "G71 U.1 W.2\nG71 P10 Q20 U.02 W.005\nG50 S2000 Z1.\nG4 X1.",
       "G28 U0 W0\nG0 X2. Z1.25\nG1 W.5\nG3 X2.5 Z2. K-.25 I.1 R.5\nG02 Z3. R.5\nG1 X2. C-.03\nG1 X3. R-.02 "
       "(R.02)\n"
       "G71 U.1 W.2\nG71 P10 Q20 U.02 W-.005\nG50 S2000 Z1.\nG4 X1.",
       "7 lines changed – press ↶ Undo if it's not what you wanted"},
      {"mirror Z about 1", request(true, 'Z', "1."), "G1 Z.25\nG1 Z-1", "G1 Z1.75\nG1 Z2.0001",
       "2 lines changed – press ↶ Undo if it's not what you wanted"},
      {"shift Z on a range", request(false, 'Z', "-0.25", false, 1, 5),
       "G0 Z1.\nG0 X2. Z.1\nG1 W-.5 U.1\nG28 U0 W0\nG50 Z2.\nG4 X.5\nG1 Z-1.",
       "G0 Z1.\nG0 X2. Z-.15\nG1 W-.5 U.1\nG28 U0 W0\nG50 Z2.\nG4 X.5\nG1 Z-1.",
       "1 line changed – press ↶ Undo if it's not what you wanted"},
      {"shift X on the lathe, comments and macros untouched", request(false, 'X', ".5"),
       "G0 X2. (X2.) Z1.\nG1 X#1\nG1 X[#1+2]\n#1=X\nG1 X-.25",
       "G0 X2.5 (X2.) Z1.\nG1 X#1\nG1 X[#1+2]\n#1=X\nG1 X.25",
       "2 lines changed – press ↶ Undo if it's not what you wanted"},
      {"mirror X on the mill", request(true, 'X', "0", true),
       "G90 G0 X1. Y1.\nG2 X-1. Y0 I-1. J0\nG91 G1 X1.\nG1 X2.\nG90 G1 X3.\nG92 X0",
       "G90 G0 X-1. Y1.\nG3 X1. Y0 I1. J0\nG91 G1 X1.\nG1 X2.\nG90 G1 X-3.\nG92 X0",
       "3 lines changed – press ↶ Undo if it's not what you wanted"},
      {"mirror Z on the mill keeps arcs", request(true, 'Z', "0", true), "G2 X1. Z-1. K.5", "G2 X1. Z1. K-.5",
       "1 line changed – press ↶ Undo if it's not what you wanted"},
      {"shift by 0", request(false, 'Z', "0"), "G1 Z1.", "", "Type an amount"},
      {"no amount", request(false, 'Z', " "), "G1 Z1.", "", "Type an amount"},
      {"text amount", request(true, 'Z', "1.2.3"), "G1 Z1.", "", "Type an amount"},
      {"lathe X mirror", request(true, 'X', "0"), "G1 X1.", "",
       "Mirroring X on a lathe would put the tool past center – mirror Z instead"},
      {"nothing in range", request(false, 'Z', "1", false, 0, 0), "G0 X1.\nG0 Z1.", "",
       "No Z values to change in that range"},
  };
  for (const ShiftCase& c : cases) {
    const TransformResult r = shiftMirror(c.before, c.request);
    const bool change = !c.after.empty();
    EXPECT_EQ(r.changed, change) << c.name;
    // The dialog stays open exactly when nothing changed.
    EXPECT_EQ(r.keepDialog, !change) << c.name;
    EXPECT_EQ(r.text, change ? c.after : c.before) << c.name;
    EXPECT_EQ(r.message, c.message) << c.name;
  }
}

// Random lathe and mill programs: shift by a then by -a, and mirror twice, give back the same
// values in every word (the text may differ only in trailing zeros of shifted numbers).
std::string randomNumber(std::mt19937& rng, bool allowPlain) {
  // v is uniform in -50000..49999, with its magnitude a read in ten-thousandths. Style 0 writes
  // the plain count when allowed, style 1 the whole part with a point, and style 2 drops the
  // leading zero when a < 10000. Otherwise 1 + style % 4 decimals are kept, cut rather than
  // rounded: a = 12345 gives "1.234" for style 2, "1.2345" for 3, "1.2" for 4 and for a refused
  // style 0, and "1.23" for 5.
  std::uniform_int_distribution<int> digits(0, 99999), pick(0, 5);
  const int v = digits(rng) - 50000;
  const int style = pick(rng);
  std::string sign = v < 0 ? "-" : "";
  const int a = std::abs(v);
  if (style == 0 && allowPlain) return sign + std::to_string(a);  // increments
  if (style == 1) return sign + std::to_string(a / 10000) + ".";  // whole
  const std::string frac = std::to_string(10000 + a % 10000).substr(1);
  if (style == 2 && a < 10000) return sign + "." + frac;  // no leading zero
  return sign + std::to_string(a / 10000) + "." + frac.substr(0, 1 + style % 4);
}

// Builds forty random blocks with no unit code, so the marked unit decides. Case 1 puts a Z inside
// a comment that must come through as written, case 9 packs words with no blanks, and the mill's
// case 6 adds a G91 move that stays as written.
std::string randomProgram(std::mt19937& rng, bool mill) {
  std::uniform_int_distribution<int> kind(0, 9);
  std::string text = mill ? "G90\n" : "";
  for (int i = 0; i < 40; ++i) {
    auto n = [&](bool plain = true) { return randomNumber(rng, plain); };
    switch (kind(rng)) {
      case 0:
        text += "G0 X" + n() + " Z" + n() + "\n";
        break;
      case 1:
        text += "G1 Z" + n() + " F.01 (Z" + n() + ")\n";
        break;
      case 2:
        text += "G2 X" + n() + " Z" + n() + " I" + n() + " K" + n() + "\n";
        break;
      case 3:
        text += mill ? "G3 X" + n() + " Y" + n() + " J" + n() + "\n"
                     : "G03 X" + n() + " Z" + n() + " R" + n() + "\n";
        break;
      case 4:
        text += mill ? "G1 Y" + n() + " Z" + n() + "\n" : "G1 W" + n() + " U" + n() + "\n";
        break;
      case 5:
        text += mill ? "G92 X0 Y0 Z" + n() + "\n" : "G50 X" + n() + " Z" + n() + "\n";
        break;
      case 6:
        text += mill ? "G91 G1 X" + n() + "\nG90\n" : "G1 X" + n() + " C" + n() + "\n";
        break;
      case 7:
        text += "G71 P10 Q20 U" + n() + " W" + n() + "\n";
        break;
      case 8:
        text += "G28 U0 W0\n";
        break;
      default:
        text += "G1X" + n() + "Z" + n() + "\n";
        break;
    }
  }
  return text;
}

// Every number of every line as a value, so texts that differ only in how they write a
// value compare equal.
std::vector<std::vector<double>> values(const std::string& text) {
  std::vector<std::vector<double>> out;
  size_t from = 0;
  while (from <= text.size()) {
    size_t at = text.find('\n', from);
    if (at == std::string::npos) at = text.size();
    std::vector<double> line;
    const std::string code = codePart(text.substr(from, at - from));
    for (size_t i = 0; i < code.size(); ++i) {
      if (!std::isalpha(static_cast<unsigned char>(code[i]))) continue;
      size_t j = i + 1;
      if (j < code.size() && (code[j] == '-' || code[j] == '+')) ++j;
      while (j < code.size() && (std::isdigit(static_cast<unsigned char>(code[j])) || code[j] == '.')) ++j;
      const std::string number = code.substr(i + 1, j - i - 1);
      // A letter with no digits after it, such as the X of "X#1", adds nothing.
      if (number.find_first_of("0123456789") == std::string::npos) continue;
      const double v = std::strtod(number.c_str(), nullptr);
      const bool point = number.find('.') != std::string::npos;
      line.push_back(code[i] == 'G' || point ? v : v / 10000);
      line.push_back(code[i]);
    }
    out.push_back(line);
    from = at + 1;
  }
  return out;
}

void expectSameValues(const std::string& a, const std::string& b, const std::string& what) {
  const auto va = values(a), vb = values(b);
  ASSERT_EQ(va.size(), vb.size()) << what;
  for (size_t i = 0; i < va.size(); ++i) {
    ASSERT_EQ(va[i].size(), vb[i].size()) << what << " line " << i + 1;
    for (size_t k = 0; k < va[i].size(); ++k)
      EXPECT_NEAR(va[i][k], vb[i][k], 5e-5) << what << " line " << i + 1;
  }
}

TEST(ShiftMirror, ShiftBackAndMirrorTwiceGiveTheSameProgram) {
  std::mt19937 rng(15);
  // Mill rounds are odd and step through X, Z and Y; the amount always has a point, since plain
  // counts are turned off for it.
  for (int round = 0; round < 200; ++round) {
    const bool mill = round % 2 == 1;
    const std::string program = randomProgram(rng, mill);
    const char axes[] = {'Z', 'X', 'Y'};
    const char axis = axes[round % (mill ? 3 : 2)];
    const std::string amount = randomNumber(rng, false);
    const std::string negated = amount[0] == '-' ? amount.substr(1) : "-" + amount;
    const std::string what = program + "\naxis " + axis + " amount " + amount;

    const TransformResult there = shiftMirror(program, request(false, axis, amount.c_str(), mill));
    // Zero is refused (see LatheAndMillRules), so such rounds test nothing further.
    if (std::strtod(amount.c_str(), nullptr) == 0) continue;
    ASSERT_TRUE(there.changed) << what;
    const TransformResult back = shiftMirror(there.text, request(false, axis, negated.c_str(), mill));
    ASSERT_TRUE(back.changed) << what;
    expectSameValues(back.text, program, "shift " + what);

    if (!mill && axis == 'X') continue;  // refused on a lathe
    const TransformResult once = shiftMirror(program, request(true, axis, amount.c_str(), mill));
    ASSERT_TRUE(once.changed) << what;
    const TransformResult twice = shiftMirror(once.text, request(true, axis, amount.c_str(), mill));
    expectSameValues(twice.text, program, "mirror " + what);
    // Signs and arc directions come back as written.
    if (twice.changed) {
      for (const char* code : {"G2 ", "G3 ", "G03 ", "W-", "K-", "C-", "R-"}) {
        size_t a = 0, b = 0;
        for (size_t p = 0; (p = program.find(code, p)) != std::string::npos; ++p) ++a;
        for (size_t p = 0; (p = twice.text.find(code, p)) != std::string::npos; ++p) ++b;
        EXPECT_EQ(a, b) << code << " in " << what;
      }
    }
  }
}

// ---- Unit conversion -------------------------------------------------------------------------

TEST(ConvertUnits, WordsCodesAndMessages) {
  // marked is the unit the program is tagged with, which applies when the text has no G20 or G21.
  struct Case {
    const char* name;
    std::string before;
    Unit marked, target;
    std::string after;  // empty: not converted
    std::string message;
  };
  // In the mm row, Z25 (0.0025 inch) becomes 0.064 and K-1 becomes -0.003, rounded to three
  // places. In the inch row, G96 surface speeds go from m/min to ft/min (S150 → 492, and S180
  // under the modal G96 → 591), while the G50 and G97 spindle speeds stay. Per-rev feeds and the
  // G92 lead get six places. A G21 in the text overrides the marked unit.
  const Case cases[] = {
      // F is a feed or lead in the program's unit: it converts too (a thousandths-per-rev F8 is left).
      {"to mm", "G20\nG0 X1. Z25 (X1.)\nG1 U-.5 F.01 P100 Q200 D3\nG2 I.1 K-1 R.25 F8", Unit::Inch,
       Unit::Millimetre,
       "G21\nG0 X25.4 Z0.064 (X1.)\nG1 U-12.7 F0.254 P100 Q200 D3\nG2 I2.54 K-0.003 R6.35 F8",
       "Converted 7 values to mm (stock, jaws, home and tools scaled; P/Q/D words untouched)"},
      {"feeds, leads and surface speeds to inches",
       "G21 G99\nG50 S2500\nG96 S150 M3\nG1 X20. F.25\nS180\nG97 S1000\nG92 X19. Z-20. F1.5\nG98 G1 Z-30. "
       "F100.",
       Unit::Millimetre, Unit::Inch,
       "G20 G99\nG50 S2500\nG96 S492 M3\nG1 X0.7874 F0.009843\nS591\nG97 S1000\nG92 X0.748 Z-0.7874 "
       "F0.059055\n"
       "G98 G1 Z-1.1811 F3.937008",
       "Converted 9 values to inches (stock, jaws, home and tools scaled; P/Q/D words untouched)"},
      {"to inches", "G21 G0 X25.4 Y0 Z- 127\nG1 X0", Unit::Millimetre, Unit::Inch,
       "G20 G0 X1.0 Y0.0 Z-0.005\nG1 X0.0",
       "Converted 4 values to inches (stock, jaws, home and tools scaled; P/Q/D words untouched)"},
      {"marked unit only", "G0 X1.", Unit::Inch, Unit::Millimetre, "G0 X25.4",
       "Converted 1 values to mm (stock, jaws, home and tools scaled; P/Q/D words untouched)"},
      {"already mm by code", "G21 G0 X1.", Unit::Inch, Unit::Millimetre, "",
       "Already in millimeters – nothing converted"},
      {"already inch by marking", "G0 X1.", Unit::Inch, Unit::Inch, "",
       "Already in inches – nothing converted (no G20/G21 found – click the unit tag to change what the "
       "program is "
       "marked as)"},
  };
  for (const Case& c : cases) {
    const UnitConversion conv = convertUnits(c.before, c.marked, c.target);
    const bool change = !c.after.empty();
    EXPECT_EQ(conv.result.changed, change) << c.name;
    EXPECT_EQ(conv.result.text, change ? c.after : c.before) << c.name;
    EXPECT_EQ(conv.result.message, c.message) << c.name;
    if (change) {
      // unit is the unit the converted program is now in.
      EXPECT_EQ(conv.unit, c.target) << c.name;
    }
  }
  // The results are compared with ==, so scaleLength rounds: 0.0313 × 25.4 = 0.79502 comes back as
  // exactly 0.795, and 63.5 / 25.4 as exactly 2.5.
  EXPECT_EQ(scaleLength(2.5, 25.4), 63.5);
  EXPECT_EQ(scaleLength(0.0313, 25.4), 0.795);
  EXPECT_EQ(scaleLength(63.5, 1 / 25.4), 2.5);
}

}  // namespace
}  // namespace tvx
