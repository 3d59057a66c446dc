/*
 * Checks the block reader. readBlock turns one line, together with the shared variable table, the
 * unit and the block-delete switch, into one of three results: a skipped line, a malformed one
 * carrying its code text, or a block of words with a list of unpointed scaled words. A local
 * serialise flattens each read to one text line, so every case is a single string compare. Later
 * tests cover the smaller steps blockCode and readCode, the byte-order-mark strip, the comment
 * helpers and O-line numbers.
 */
#include "engine/lexer.h"

#include <gtest/gtest.h>

namespace tvx {
namespace {

// One-line text form of a read: "skipped", "malformed: CODE", or the words as
// LETTER RAW = VALUE, then " | " and the decimal-point list.
std::string serialise(const BlockRead& read) {
  if (read.kind == BlockKind::Skipped) return "skipped";
  // CommaAngle gets its own prefix, so a rejected ,A is told apart from any other malformed line.
  if (read.kind == BlockKind::Malformed)
    return (read.why == MalformedWhy::CommaAngle ? "malformed ,A: " : "malformed: ") + read.code;
  std::string out;
  for (const Word& w : read.block.words) {
    if (!out.empty()) out += ' ';
    if (w.comma) out += ',';
    // A comma word gets ',' before its letter. Values print to six decimals with whole numbers
    // bare, so Z-1. shows =-1.
    out += std::string(1, w.letter) + w.raw + "=" + formatNumber(w.value, {6, true, WholeStyle::Bare});
  }
  // dpl lists the words written without a point: the first follows " | ", later ones follow ", ",
  // and each is shown rewritten at four decimals, as X25 = X0.0025.
  for (size_t i = 0; i < read.block.dpl.size(); ++i) {
    const UnpointedWord& d = read.block.dpl[i];
    out += i == 0 ? " | " : ", ";
    out += std::string(1, d.letter) + d.raw + " = " + d.letter +
           formatNumber(d.value, {4, true, WholeStyle::Bare});
  }
  return out;
}

// unit and blockDelete default to inch and off, so most cases give only the first three fields.
struct LineCase {
  const char* name;
  const char* line;
  const char* want;
  Unit unit = Unit::Inch;
  bool blockDelete = false;
};

class ReadBlockTest : public testing::TestWithParam<LineCase> {};

TEST_P(ReadBlockTest, ReadsLikeTheControl) {
  const LineCase& c = GetParam();
  // A fresh table for each case, so no variable carries over between cases.
  Variables vars;
  EXPECT_EQ(serialise(readBlock(c.line, vars, c.unit, c.blockDelete)), c.want) << c.line;
}

// Worked scaling: in inch an unpointed X25 is 25 steps of 0.0001, giving 0.0025; in millimetre the
// steps are 0.001, giving 0.025. Of the letters tried, X Y Z U W I J K C R scale, while F S T P Q
// D N G M O keep their values. Zeros and R are not listed. An unpointed comma C is listed without
// its comma.
const LineCase kLineCases[] = {
    LineCase{"Packed", "N1G0T404M5", "N1=1 G0=0 T404=404 M5=5"},
    LineCase{"PackedSameAsSpaced", "G1X2.5Z-1.", "G1=1 X2.5=2.5 Z-1.=-1"},
    LineCase{"Spaced", "  G1 X2.5 Z-1.  ", "G1=1 X2.5=2.5 Z-1.=-1"},
    LineCase{"BlanksBetweenLetterAndNumber", "G 01 X 2.5", "G01=1 X2.5=2.5"},
    LineCase{"LowerCase", "g1 x.5 z-.25", "G1=1 X.5=0.5 Z-.25=-0.25"},
    LineCase{"BlankAfterSign", "X- 1.", "malformed: X- 1."},
    LineCase{"Goto", "GOTO10", "malformed: GOTO10"},
    LineCase{"If", "IF[#1GT2]GOTO5", "malformed: IF[#1GT2]GOTO5"},
    LineCase{"Expression", "X[#1+2.]", "malformed: X[#1+2.]"},
    LineCase{"TextAfterLastWord", "G0 X1. ?", "malformed: G0 X1. ?"},
    LineCase{"TwoPoints", "X1.2.3", "malformed: X1.2.3"},
    LineCase{"LetterWithoutNumber", "G0 X", "malformed: G0 X"},
    LineCase{"DigitsFirst", "2G0", "malformed: 2G0"},
    LineCase{"Empty", "", "skipped"},
    LineCase{"OnlyBlanks", " \t\r", "skipped"},
    LineCase{"OnlyComment", "(ROUGH OD)", "skipped"},
    LineCase{"Comments", "G0 (RAPID) X1. ; TO START", "G0=0 X1.=1"},
    LineCase{"UnclosedComment", "G0 X1. (NO END Z5.", "G0=0 X1.=1"},
    LineCase{"CommentBetweenWords", "G1(FEED)X1.", "G1=1 X1.=1"},
    LineCase{"CrLf", "G0 X1.\r", "G0=0 X1.=1"},
    LineCase{"Percent", "%", "skipped"},
    LineCase{"PercentWithText", "%O1000 X1.", "skipped"},
    LineCase{"BlockDeleteOff", "/G0 X1.", "G0=0 X1.=1"},
    LineCase{"BlockDeleteOn", "/G0 X1.", "skipped", Unit::Inch, true},
    LineCase{"BlockDeleteOnlySlash", " / ", "skipped"},
    LineCase{"ColonNumber", ":0001", "O0001=1"},
    LineCase{"ColonO", ":O0001", "O0001=1"},
    LineCase{"ColonBlankO", ": O0010", "O0010=10"},
    LineCase{"ProgramNumber", "O0001", "O0001=1"},
    LineCase{"BareN", "N", "skipped"},
    LineCase{"BareNThenWords", "N G0 X1.", "G0=0 X1.=1"},
    LineCase{"BareNPacked", "NG0X1.", "G0=0 X1.=1"},
    LineCase{"NumberedN", "N10 G0", "N10=10 G0=0"},
    LineCase{"InchScaling", "X25 Z-1", "X25=0.0025 Z-1=-0.0001 | X25 = X0.0025, Z-1 = Z-0.0001"},
    LineCase{"MillimetreScaling", "X25 Z1000", "X25=0.025 Z1000=1 | X25 = X0.025, Z1000 = Z1",
             Unit::Millimetre},
    LineCase{"ZeroNotListed", "X0 Z0", "X0=0 Z0=0"},
    LineCase{"RScaledNotListed", "G2 X1. Z-1. R5", "G2=2 X1.=1 Z-1.=-1 R5=0.0005"},
    LineCase{"OtherLettersAsWritten", "F30 S1200 T0101 P100 Q200 D5",
             "F30=30 S1200=1200 T0101=101 P100=100 Q200=200 D5=5"},
    LineCase{"AllScaledLetters", "Y1 U2 W3 I4 J5 K6 C7",
             "Y1=0.0001 U2=0.0002 W3=0.0003 I4=0.0004 J5=0.0005 K6=0.0006 C7=0.0007 | Y1 = Y0.0001, "
             "U2 = U0.0002, W3 = W0.0003, I4 = I0.0004, J5 = J0.0005, K6 = K0.0006, C7 = C0.0007"},
    LineCase{"PointOnly", "X. Z.5", "malformed: X. Z.5"},
    LineCase{"PlusSign", "W+.1", "W+.1=0.1"},
    // The control's comma corners: a chamfer or round between this move and the next.
    LineCase{"CommaChamfer", "X1.2 ,C.05", "X1.2=1.2 ,C.05=0.05"},
    LineCase{"CommaWithoutBlank", "X1.2,C.05", "X1.2=1.2 ,C.05=0.05"},
    LineCase{"CommaRoundThenFeed", "G1 Z-1. ,R.03 F.005", "G1=1 Z-1.=-1 ,R.03=0.03 F.005=0.005"},
    LineCase{"CommaChamferUnpointed", "Z-1. ,C5", "Z-1.=-1 ,C5=0.0005 | C5 = C0.0005"},
    LineCase{"CommaAngleNamed", "G1 X2. ,A30.", "malformed ,A: G1 X2. ,A30."},
    LineCase{"CommaOtherLetter", "G1 X2. ,B30.", "malformed: G1 X2. ,B30."},
    LineCase{"CommaAlone", "G1 X2. ,", "malformed: G1 X2. ,"},
};

INSTANTIATE_TEST_SUITE_P(Lines, ReadBlockTest, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// Variables are a table kept across lines; each step is a line and what it reads as.
TEST(ReadBlockVariables, SetAndReadAcrossLines) {
  // Each assignment line reads as skipped. A variable's value counts as pointed, so X#100 is 2,
  // not 0.0002. A sign before #, brackets and a bare #1 are malformed.
  const std::pair<const char*, const char*> steps[] = {
      {"#100=2", "skipped"},
      {"X#100", "X2.=2"},  // the value 2, not two ten-thousandths
      {"#101 = -.5", "skipped"},
      {"Z#101 F#7", "Z-0.5=-0.5 F0.=0"},  // an unset variable reads 0
      {"#100=2.5", "skipped"},
      {"G1 X#100 Z-#101", "malformed: G1 X#100 Z-#101"},  // Z--0.5: no expressions
      {"#1=[#100+1]", "malformed: #1=[#100+1]"},
      {"#1", "malformed: #1"},
      {"X#0100", "X2.5=2.5"},  // leading zeros name the same variable
      {"#3=1000000", "skipped"},
      {"Z#3", "Z1000000.=1000000"},
  };
  Variables vars;
  for (const auto& [line, want] : steps)
    EXPECT_EQ(serialise(readBlock(line, vars, Unit::Inch, false)), want) << line;
  // Three entries: #100, #101 and #3. Reading the unset #7 and the malformed #1 lines add none,
  // and #0100 reuses #100.
  EXPECT_EQ(vars.size(), 3u);
}

TEST(ReadBlockSteps, CodeStepsAloneKeepTheWordsForLater) {
  // blockCode drops the slash, a bare N and comments, and gives nothing when block delete is on.
  EXPECT_EQ(blockCode("/N G0 X1. (C)", false), std::optional<std::string>("G0 X1."));
  EXPECT_EQ(blockCode("/N G0 X1. (C)", true), std::nullopt);
  Variables vars;
  // readCode reads code already stripped. The dwell's X1000 keeps its raw digits and dp false,
  // leaving its meaning to the interpreter, which reads G4 X1000 as one second.
  BlockRead read = readCode("G4 X1000", vars, Unit::Inch);
  ASSERT_EQ(read.kind, BlockKind::Block);
  EXPECT_EQ(read.block.code, "G4 X1000");  // a dwell reads its word as written
  EXPECT_EQ(read.block.words[1].raw, "1000");
  EXPECT_FALSE(read.block.words[1].dp);
}

TEST(ReadBlockSteps, HugeNumbersAreMalformedNotInfinite) {
  Variables vars;
  // 400 nines is past the largest double, so the line is malformed. A 40-digit variable number
  // still reads as an assignment.
  EXPECT_EQ(readBlock("X" + std::string(400, '9'), vars, Unit::Inch, false).kind, BlockKind::Malformed);
  EXPECT_EQ(serialise(readBlock("#" + std::string(40, '9') + "=1", vars, Unit::Inch, false)), "skipped");
}

TEST(ProgramText, ByteOrderMarkIsNoPartOfTheFirstLine) {
  // Only a full three-byte mark at the very start is removed; half a mark, or one later in the
  // text, stays.
  EXPECT_EQ(withoutByteOrderMark("\xEF\xBB\xBF%\nG0 X1."), "%\nG0 X1.");
  EXPECT_EQ(withoutByteOrderMark("%\nG0 X1."), "%\nG0 X1.");
  EXPECT_EQ(withoutByteOrderMark("\xEF\xBB"), "\xEF\xBB");  // half a mark is left alone
  EXPECT_EQ(withoutByteOrderMark("G0\xEF\xBB\xBF"), "G0\xEF\xBB\xBF");
}

TEST(ProgramText, CommentsAndOLines) {
  // Comments are cut out and their neighbours' blanks stay, so two blanks meet. An unclosed
  // comment runs to the line end.
  EXPECT_EQ(codePart("G0 (A) X1. (B"), "G0  X1. ");
  EXPECT_EQ(commentTexts("O100 ( MAIN ) (SECOND) ; LAST"),
            (std::vector<std::string>{"MAIN", "SECOND", "LAST"}));
  EXPECT_TRUE(isOnlyComment("  (ROUGH)  "));
  EXPECT_TRUE(isOnlyComment("(NO CLOSE"));
  EXPECT_FALSE(isOnlyComment("(A) G0"));
  // oLineNumber accepts O, a colon, colon O, lower case and leading blanks. A comment first, a
  // bare O, an N first or a slash gives no number.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"O0010", 10},          {":0010", 10},
      {":O10", 10},           {"  o20 (X)", 20},
      {": O0030", 30},        {"(MAIN) O0001", std::nullopt},
      {"O", std::nullopt},    {"N10 O10", std::nullopt},
      {"/O10", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(oLineNumber(text), want) << text;
}

}  // namespace
}  // namespace tvx
