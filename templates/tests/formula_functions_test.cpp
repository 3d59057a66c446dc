/*
 * Checks the built-in text, math, aggregate and logic functions by passing expectShown pairs, each
 * a formula and the text its cell should show. The cells the formulas read, such as B1, B4, C1:C5,
 * D5 and A7, come from the book in book_fixture.h. Each test covers one family of functions,
 * including the error each raises on bad arguments.
 */
#include <gtest/gtest.h>

#include "templates/tests/book_fixture.h"

namespace tvx::formula {
namespace {

using testing::expectShown;

// FIXED rounds half away from zero and adds thousands separators unless its third argument is
// TRUE. It truncates a fractional decimals count, so 2.9 acts as 2. In the first case B1 is 6 and
// B4 is not 3, so IF gives 3247; 3247/6 ≈ 541.17 stays below 1300, and zero decimals show 541.
TEST(FormulaFunctions, FixedAndText) {
  expectShown({
      {"=FIXED(MIN(1300,IF(B4=3,4966,3247)/B1),0,TRUE)", "541"},
      {"=FIXED(1234.567)", "1,234.57"},
      {"=FIXED(1234.567,1,TRUE)", "1234.6"},
      {"=FIXED(1234.5,0,FALSE)", "1,235"},
      {"=FIXED(-1234.5,0)", "-1,235"},
      {"=FIXED(1234567.891,2)", "1,234,567.89"},
      {"=FIXED(1.005,2)", "1.01"},  // the rounding rule, not printf's half-even on 1.00499…
      {"=FIXED(0.285,2)", "0.29"},
      {"=FIXED(999.995,2)", "1,000.00"},
      {"=FIXED(0.5,0)", "1"},
      {"=FIXED(2.5,3)", "2.500"},
      {"=FIXED(-0.001,2)", "0.00"},  // no sign when it rounds to nothing
      {"=FIXED(1234.5,-2)", "1,200"},
      {"=FIXED(12.3456,2.9)", "12.35"},
      {"=FIXED(0.1,20)", "0.10000000000000000000"},
      {"=FIXED(1,200)", "#VALUE!"},
      {"=FIXED(\"abc\")", "#VALUE!"},
      {"=FIXED(MIN())", "#NUM!"},
      {"=TEXT(2.5,\"0.000\")", "2.500"},
      {"=TEXT(2.5,\"0\")", "3"},
      {"=TEXT(-2.5,\"0\")", "-3"},
      {"=TEXT(1.23456,\".00\")", "1.23"},
      {"=TEXT(0.5,\".00\")", "0.50"},
      {"=TEXT(0.125,\"0.00\")", "0.13"},
      {"=TEXT(0.285,\"0.00\")", "0.29"},
      {"=TEXT(3,\"0.0\")", "3.0"},
      {"=TEXT(1234.5,\"#,##0\")", "1235"},
      {"=TEXT(\"7.25\",\"0.0\")", "7.3"},
      {"=\"X\"&TEXT(B1/7,\"0.0000\")", "X0.8571"},
  });
}

// Lengths and positions count characters, not UTF-8 bytes, so LEFT, RIGHT and MID never split Ø or
// €. A start past the end gives an empty text, while a negative count or a start of 0 gives
// #VALUE!. The blank A7 reads as the empty text.
TEST(FormulaFunctions, TextsCountUnicodeCharacters) {
  expectShown({
      {"=LEN(D5)", "3"},  // "Ø12": Ø is one character, two bytes
      {"=LEN(\"ÄÖÜ\")", "3"},
      {"=LEN(\"€\")", "1"},
      {"=LEN(123.5)", "5"},
      {"=LEN(A7)", "0"},
      {"=LEN(TRUE)", "4"},
      {"=LEFT(D5)", "Ø"},
      {"=LEFT(\"Ø12.5\",3)", "Ø12"},
      {"=RIGHT(D5,2)", "12"},
      {"=RIGHT(\"12Ø\")", "Ø"},
      {"=RIGHT(D5,0)", ""},
      {"=LEFT(\"abc\",10)", "abc"},
      {"=RIGHT(\"abc\",10)", "abc"},
      {"=LEFT(\"abc\",-1)", "#VALUE!"},
      {"=MID(\"Ø1€5\",2,2)", "1€"},
      {"=MID(\"abc\",5,1)", ""},
      {"=MID(\"abc\",2,99)", "bc"},
      {"=MID(\"abc\",0,1)", "#VALUE!"},
      {"=UPPER(\"ø20 stahl\")", "Ø20 STAHL"},
      {"=LOWER(\"ÄÖÜ ABC\")", "äöü abc"},
      {"=UPPER(\"straße\")", "STRAßE"},
      {"=UPPER(1.5)", "1.5"},
      {"=TRIM(\"  a   b  \")", "a b"},
      {"=TRIM(\" Ø  x \")", "Ø x"},
      {"=LEN(TRIM(\"  Ø  \"))", "1"},
      {"=CONCATENATE(\"G\",1,TRUE)", "G1TRUE"},
      {"=CONCAT(\"X\",0.5,A7,\"Ø\")", "X0.5Ø"},
      {"=CONCAT(C1:C3)", "1"},  // a multi-cell range stands for its first value
      {"=VALUE(\" 12.5 \")", "12.5"},
      {"=VALUE(\"\")", "0"},
      {"=VALUE(\"x\")", "#VALUE!"},
  });
}

// MOD takes the sign of its divisor, so MOD(-1,3) is 2 and MOD(1,-3) is -2. A blank divisor counts
// as 0 and gives #DIV/0!.
TEST(FormulaFunctions, Math) {
  expectShown({
      {"=ABS(-2)", "2"},
      {"=SQRT(16)", "4"},
      {"=SIN(PI()/2)", "1"},
      {"=COS(0)", "1"},
      {"=TAN(0)", "0"},
      {"=ATAN(1)*4", "3.14159265358979"},
      {"=ASIN(2)", "#NUM!"},
      {"=ACOS(1)", "0"},
      {"=DEGREES(PI())", "180"},
      {"=RADIANS(180)", "3.14159265358979"},
      {"=MOD(-1,3)", "2"},
      {"=MOD(1,-3)", "-2"},
      {"=MOD(7,3)", "1"},
      {"=MOD(5.5,2)", "1.5"},
      {"=MOD(5,0)", "#DIV/0!"},
      {"=MOD(5,A7)", "#DIV/0!"},
  });
}

// From C1:C5 only the numbers 1 and 4 count, giving 5, while C2 named alone converts its text to
// 2, so SUM(C1:C5,C2) is 7. With no number at all MIN and MAX give #NUM!, and a typed text that is
// no number gives #VALUE!.
TEST(FormulaFunctions, SumMinMaxTakeNumbersOnlyFromRanges) {
  // C1:C5 holds 1, "2", TRUE, a blank and 4.
  expectShown({
      {"=SUM(C1:C5)", "5"},      {"=SUM(C2)", "2"},  // one cell is converted like a typed argument
      {"=SUM(C3)", "1"},         {"=SUM(C1:C5,C2)", "7"},
      {"=SUM(C2:C2)", "0"},  // a range, though of one cell
      {"=SUM(\"3\",TRUE)", "4"}, {"=SUM(C1:C5,\"abc\")", "#VALUE!"},
      {"=SUM(A7)", "0"},         {"=MAX(C1:C5)", "4"},
      {"=MIN(C1:C5)", "1"},      {"=MIN(C2:C4)", "#NUM!"},  // no numbers
      {"=MAX(C2:C4)", "#NUM!"},  {"=MIN(C2:C4,C2)", "2"},
      {"=MIN(C2,C3)", "1"},      {"=SUM(D1:E1)", "#DIV/0!"},
      {"=SUM(JWELD)", "0.15"},  // a defined name as a range
      {"=JWELD", "0.06"},       // and as its first value
      {"=jweld*2", "0.12"},      {"=SIZE*3", "6"},
      {"=C1:C5", "1"},           {"=C4:C5", ""},
      {"=C5:C1+1", "2"},
  });
}

// IF, CHOOSE, AND and OR evaluate only the arguments they need, so an error in an unused branch
// never shows. An error in the test, or before the deciding argument, does show.
TEST(FormulaFunctions, ChoicesAndLogic) {
  expectShown({
      {"=IF(1>2,\"a\")", "FALSE"},
      {"=IF(1<2,\"a\")", "a"},
      {"=IF(1<2)", "TRUE"},
      {"=IF(0,\"a\",\"b\")", "b"},
      {"=IF(1/0,1,2)", "#DIV/0!"},
      {"=IF(TRUE,1,1/0)", "1"},
      {"=IF(B4=3,\"G20\",\"\")", ""},
      {"=CHOOSE(2,\"STEEL\",\"STAINLESS\",\"ALUMINUM\")", "STAINLESS"},
      {"=CHOOSE(2.9,\"a\",\"b\",\"c\")", "b"},
      {"=CHOOSE(4,\"a\",\"b\",\"c\")", "#VALUE!"},
      {"=CHOOSE(\"x\",\"a\")", "#VALUE!"},
      {"=CHOOSE(2,1/0,\"b\")", "b"},
      {"=AND(TRUE,1,\"true\")", "TRUE"},
      {"=AND(TRUE,0)", "FALSE"},
      {"=AND(FALSE,\"x\")", "FALSE"},  // stops before the bad argument
      {"=AND(TRUE,\"x\")", "#VALUE!"},
      {"=OR(TRUE,1/0)", "TRUE"},
      {"=OR(FALSE,0)", "FALSE"},
      {"=OR(A7,B4=2)", "TRUE"},
      {"=OR(1/0,TRUE)", "#DIV/0!"},
      {"=NOT(B4=2)", "FALSE"},
  });
}

}  // namespace
}  // namespace tvx::formula
