/*
 * Checks how values become shown text, numbers and truth values, how they compare and round, and
 * how errors reach the cell. Most tests use expectShown pairs of a formula and its shown text,
 * while the last two call the column, address and conversion helpers of formula_value.h directly.
 * The fixture's blank A7 and its text cells D1 to D4 feed the coercion cases.
 */
#include "templates/formula_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "templates/tests/book_fixture.h"

namespace tvx::formula {
namespace {

using testing::expectShown;

// Shown numbers keep 15 significant digits, so 2/3 shows 0.666666666666667 and 0.1+0.2 shows 0.3.
// Whole numbers print every digit and very small ones switch to an E form. An infinite result such
// as 10^400, or SQRT(-1), shows #NUM!.
TEST(FormulaText, NumbersAtFifteenSignificantDigits) {
  expectShown({
      {"=0.1+0.2", "0.3"},
      {"=0.1*3", "0.3"},
      {"=0.7+0.1", "0.8"},
      {"=1.1*1.1", "1.21"},
      {"=1/3", "0.333333333333333"},
      {"=2/3", "0.666666666666667"},
      {"=10/3", "3.33333333333333"},
      {"=100/7", "14.2857142857143"},
      {"=123456.7890123456", "123456.789012346"},
      {"=1234567.1", "1234567.1"},
      {"=-0.5", "-0.5"},
      {"=1E15+0.25", "1000000000000000"},  // a fraction lost to the 15 digits
      {"=2^53", "9007199254740992"},       // whole numbers keep every digit
      {"=1E20", "100000000000000000000"},
      {"=0*-1", "0"},
      {"=0.000001", "0.000001"},
      {"=0.00000015", "1.5E-07"},
      {"=1/3*1E-7", "3.333333333E-08"},
      {"=-1.5E-10", "-1.5E-10"},
      {"=1E-100", "1E-100"},
      {"=SQRT(-1)", "#NUM!"},
      {"=10^400", "#NUM!"},
      {"=TRUE", "TRUE"},
      {"=1=0", "FALSE"},
  });
}

// Text becomes a number after its surrounding blanks are trimmed, with "" and all-blank text taken
// as 0. "1,5" and the text TRUE fail with #VALUE!. As a truth value a text must read true or false
// in any case, so "yes" and the padded " TRUE" fail.
TEST(FormulaText, CoercionToNumberAndTruth) {
  expectShown({
      {"=D2*2", "5"},  // " 2.5 " trimmed
      {"=\" 2.5 \"*2", "5"},
      {"=\"1e3\"+0", "1000"},
      {"=\"-.5\"*2", "-1"},
      {"=D4+1", "1"},  // "" is 0
      {"=\"   \"+1", "1"},
      {"=D1+1", "#VALUE!"},
      {"=D3+0", "#VALUE!"},  // the text "TRUE" is no number
      {"=\"1,5\"+0", "#VALUE!"},
      {"=TRUE+TRUE", "2"},
      {"=C3*5", "5"},
      {"=A7+1", "1"},  // blank is 0
      {"=A7&\"x\"", "x"},
      {"=A7", ""},  // a formula whose result is an empty cell shows ""
      {"=IF(D3,1,2)", "1"},
      {"=IF(\"false\",1,2)", "2"},
      {"=IF(\"yes\",1,2)", "#VALUE!"},
      {"=IF(\" TRUE\",1,2)", "#VALUE!"},
      {"=NOT(\"true\")", "FALSE"},
      {"=NOT(0.001)", "FALSE"},
      {"=NOT(A7)", "TRUE"},
  });
}

TEST(FormulaText, Comparison) {
  expectShown({
      {"=A7=0", "TRUE"},  // blank takes the other side's kind
      {"=A7=\"\"", "TRUE"},        {"=A7=FALSE", "TRUE"},       {"=A7=A8", "TRUE"},
      {"=A7<1", "TRUE"},           {"=D4=A7", "TRUE"},          {"=\"\"=0", "FALSE"},
      {"=\"A\"=\"a\"", "TRUE"},    {"=\"a\"<\"B\"", "TRUE"},    {"=\"Z\"<\"a\"", "FALSE"},
      {"=\"ø\"=\"Ø\"", "TRUE"},    {"=1=\"1\"", "FALSE"},  // number < text < boolean
      {"=1<\"0\"", "TRUE"},        {"=\"z\"<TRUE", "TRUE"},     {"=2>TRUE", "FALSE"},
      {"=FALSE<TRUE", "TRUE"},     {"=2<>\"2\"", "TRUE"},       {"=0.1+0.2=0.3", "TRUE"},
      {"=1=1+1E-13", "TRUE"},      {"=1=1+1E-11", "FALSE"},     {"=1E-13=0", "TRUE"},
      {"=1E-11>0", "TRUE"},        {"=1E15=1E15+0.5", "TRUE"},  // the tolerance grows with the magnitude
      {"=1E15<1E15+0.5", "FALSE"}, {"=1E15>=1E15+0.5", "TRUE"}, {"=1E15=1E15+2000", "FALSE"},
  });
}

// ROUND goes half away from zero after forgiving about 1e-9 of binary noise, so 1.005, stored just
// below, rounds to 1.01 while 1.0049999 rounds to 1. ROUNDUP and ROUNDDOWN forgive the same noise.
// Fractional digit counts are truncated, and negative counts round left of the point.
TEST(FormulaText, Rounding) {
  expectShown({
      {"=ROUND(2.5,0)", "3"},
      {"=ROUND(-2.5,0)", "-3"},
      {"=ROUND(2.5)", "3"},
      {"=ROUND(0.5,0)", "1"},
      {"=ROUND(-0.4,0)", "0"},
      {"=ROUND(1.005,2)", "1.01"},  // stored as 1.00499999…
      {"=ROUND(-1.005,2)", "-1.01"},
      {"=ROUND(0.285,2)", "0.29"},
      {"=ROUND(2.675,2)", "2.68"},
      {"=ROUND(1.0049999,2)", "1"},
      {"=ROUND(1.499999,0)", "1"},
      {"=ROUND(1.4999999999,0)", "2"},  // within 1e-9 of the magnitude below the half
      {"=ROUND(1000000000.3,0)", "1000000000"},
      {"=ROUND(1.23456789,4)", "1.2346"},
      {"=ROUND(12.34,1.9)", "12.3"},  // decimals are truncated
      {"=ROUND(1234.5,-2)", "1200"},
      {"=ROUND(1250,-2)", "1300"},
      {"=ROUND(-1250,-2)", "-1300"},
      {"=ROUNDUP(1.2,0)", "2"},
      {"=ROUNDUP(-1.2,0)", "-2"},
      {"=ROUNDUP(1.2)", "2"},
      {"=ROUNDUP(3,0)", "3"},
      {"=ROUNDUP(1.0000000001,0)", "1"},  // 1e-9 of noise forgiven
      {"=ROUNDUP(0.1+0.2,1)", "0.3"},
      {"=ROUNDUP(1.23,1)", "1.3"},
      {"=ROUNDUP(12345,-2)", "12400"},
      {"=ROUNDDOWN(-1.8,0)", "-1"},
      {"=ROUNDDOWN(1.8)", "1"},
      {"=ROUNDDOWN(0.7+0.1,1)", "0.8"},  // 0.79999… is 0.8 within 1e-9
      {"=ROUNDDOWN(2.9999999999,0)", "3"},
      {"=TRUNC(-2.7)", "-2"},
      {"=TRUNC(3.14159,3)", "3.141"},
      {"=INT(-1.5)", "-2"},
      {"=INT(1.5)", "1"},
  });
}

// Errors pass through operators and function arguments to the cell. When several meet, the first
// reached left to right wins, and an operand's own error beats a failed conversion. IFERROR
// replaces any error kind, but an error in its fallback still shows.
TEST(FormulaText, ErrorsReachTheCell) {
  expectShown({
      {"=1/0", "#DIV/0!"},
      {"=E1", "#DIV/0!"},
      {"=FOO(1)", "#NAME?"},
      {"=NOSUCHNAME", "#NAME?"},
      {"=BROKEN", "#NAME?"},  // a name whose text is no reference
      {"=NOPE!A1", "#REF!"},
      {"=CHOOSE(0,\"A\")", "#VALUE!"},
      {"=\"a\"*1", "#VALUE!"},
      {"=ABS()", "#VALUE!"},  // too few arguments
      {"=IF(1,2,3,4)", "#VALUE!"},
      {"=(1/0)+FOO()", "#DIV/0!"},  // the left operand's error first
      {"=FOO()+(1/0)", "#NAME?"},
      {"=\"a\"+1/0", "#DIV/0!"},  // an operand's error before a conversion's
      {"=NOPE!A1&(1/0)", "#REF!"},
      {"=ROUND(1/0,2)", "#DIV/0!"},
      {"=LEN(E1)", "#DIV/0!"},
      {"=CONCATENATE(\"G\",NOPE!A1)", "#REF!"},
      {"=SUM(1,NOPE!A1,1/0)", "#REF!"},
      {"=IFERROR(1/0,\"X\")", "X"},
      {"=IFERROR(FOO(),\"X\")", "X"},
      {"=IFERROR(NOPE!A1,\"X\")", "X"},
      {"=IFERROR(\"a\"*1,\"X\")", "X"},
      {"=IFERROR(SQRT(-1),\"X\")", "X"},  // shows #NUM!
      {"=IFERROR(E1:E2,\"X\")", "X"},
      {"=IFERROR(5,\"X\")", "5"},
      {"=IFERROR(1/0,)", ""},
      {"=IFERROR(1/0,1/0)", "#DIV/0!"},
  });
}

// Column letters count in base 26 without a zero digit: ZZ is 26×26+26 = 702 and AAA follows at
// 703. colNum gives 0 for text it cannot read, such as four letters or a digit. parseAddress
// refuses $ signs, a sheet prefix and a row with a leading zero.
TEST(FormulaValue, ColumnsAndAddresses) {
  const std::pair<const char*, int> columns[] = {{"A", 1},    {"Z", 26},    {"AA", 27},
                                                 {"AB", 28},  {"AZ", 52},   {"BA", 53},
                                                 {"ZZ", 702}, {"AAA", 703}, {"ZZZ", 18278}};
  for (const auto& [letters, number] : columns) {
    EXPECT_EQ(colNum(letters), number) << letters;
    EXPECT_EQ(colName(number), letters) << number;
  }
  EXPECT_EQ(colNum("ab"), 28);
  EXPECT_EQ(colNum(""), 0);
  EXPECT_EQ(colNum("ABCD"), 0);
  EXPECT_EQ(colNum("A1"), 0);
  EXPECT_EQ(colName(0), "");
  EXPECT_EQ(parseAddress("AB12"), (CellKey{12, 28}));
  EXPECT_EQ(parseAddress("b4"), (CellKey{4, 2}));
  for (const char* bad : {"", "A", "12", "A0", "A01", "$A$1", "A1B", "ABCD1", "A12345678901", "FILL IN!B4"})
    EXPECT_FALSE(parseAddress(bad)) << bad;
  EXPECT_EQ(addressText({41, 5}), "E41");
}

// toNumber and toBoolean return an error code that tests false when there is none, and write their
// result through the second argument; a blank gives 0 or false. numberFromText takes a sign,
// surrounding blanks and an exponent, but not hex, inf or a bare exponent.
TEST(FormulaValue, ConversionsOnValues) {
  double x = -1;
  EXPECT_FALSE(toNumber(blankValue(), x));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(toNumber(errorValue(ErrorCode::Ref), x), ErrorCode::Ref);
  bool truth = true;
  EXPECT_FALSE(toBoolean(blankValue(), truth));
  EXPECT_FALSE(truth);
  EXPECT_EQ(toBoolean(textValue("1"), truth), ErrorCode::Value);
  EXPECT_EQ(toText(numberValue(std::numeric_limits<double>::infinity())), "#NUM!");
  EXPECT_EQ(toText(numberValue(std::nan(""))), "#NUM!");
  EXPECT_TRUE(showsError(numberValue(std::nan(""))));
  EXPECT_FALSE(showsError(textValue("#DIV/0!")));  // a text that looks like an error is a text
  EXPECT_EQ(numberFromText(" +4.5e1 "), 45);
  for (const char* bad : {"", ".", "1e", "e1", "1.2.3", "0x10", "inf", "1 2"})
    EXPECT_FALSE(numberFromText(bad)) << bad;
}

}  // namespace
}  // namespace tvx::formula
