/*
 * Checks how numbers are written. programNumber prints a value as a program word: four decimals
 * for inch and three for millimetre, no leading zero, trailing zeros dropped and a bare point on
 * whole numbers. formatNumber takes an explicit style of decimals, leading zero and whole-number
 * form, and toFixed keeps every digit. Rounding follows the stored binary value, with exact ties
 * going away from zero.
 */
#include "engine/numfmt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace tvx {
namespace {

struct ProgramCase {
  double value;
  Unit unit;
  const char* text;
};

// Prints the value, unit and expected text, so a failing case reads at a glance.
void PrintTo(const ProgramCase& c, std::ostream* os) {
  *os << c.value << (c.unit == Unit::Inch ? " inch" : " mm") << " -> " << c.text;
}

class ProgramNumberTest : public testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramNumberTest, WritesShopStyle) {
  const ProgramCase& c = GetParam();
  EXPECT_EQ(programNumber(c.value, c.unit), c.text) << "value " << c.value;
}

// Worked: 9.99996 at four decimals rounds to 10.0000 and prints 10., while -0.00004 rounds to zero
// and loses its sign. Cases are named by index, since values with points and signs are not valid
// test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramNumberTest,
    testing::Values(ProgramCase{2, Unit::Inch, "2."}, ProgramCase{-0.5, Unit::Inch, "-.5"},
                    ProgramCase{0.5, Unit::Inch, ".5"}, ProgramCase{0, Unit::Inch, "0."},
                    ProgramCase{-0.0, Unit::Inch, "0."},
                    // Rounds to nothing: the sign goes with the digits.
                    ProgramCase{-0.00004, Unit::Inch, "0."}, ProgramCase{-0.0004, Unit::Millimetre, "0."},
                    ProgramCase{1.23456, Unit::Inch, "1.2346"},
                    ProgramCase{1.23456, Unit::Millimetre, "1.235"}, ProgramCase{8.2, Unit::Inch, "8.2"},
                    ProgramCase{0.014, Unit::Inch, ".014"}, ProgramCase{-0.75, Unit::Inch, "-.75"},
                    ProgramCase{25.4, Unit::Millimetre, "25.4"},
                    // Carry through the point and into a new digit.
                    ProgramCase{9.99996, Unit::Inch, "10."}, ProgramCase{-0.99996, Unit::Inch, "-1."},
                    ProgramCase{1e-9, Unit::Inch, "0."},
                    // Exact binary ties go away from zero, as the browser's toFixed does.
                    ProgramCase{0.03125, Unit::Inch, ".0313"}, ProgramCase{-0.03125, Unit::Inch, "-.0313"},
                    ProgramCase{0.0625, Unit::Millimetre, ".063"},
                    // Not exact ties: the stored binary value decides, as in the browser
                    // (1.00005 is stored just above the tie, 2.00005 just below).
                    ProgramCase{1.00005, Unit::Inch, "1.0001"}, ProgramCase{2.00005, Unit::Inch, "2."},
                    ProgramCase{123456.78901, Unit::Millimetre, "123456.789"}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return "case" + std::to_string(info.index); });

// At four decimals, 3.00001 rounds to 3, which PointZero would write as 3.0 and Bare writes as 3.
// With zero decimals, 2.5 goes away from zero to 3.
TEST(FormatNumber, StylesOfWholeAndLeadingZero) {
  NumberStyle style;
  style.decimals = 4;
  style.leadingZero = true;
  style.whole = WholeStyle::PointZero;
  EXPECT_EQ(formatNumber(5, style), "5.0");
  EXPECT_EQ(formatNumber(0.07, style), "0.07");
  EXPECT_EQ(formatNumber(-0.0, style), "0.0");
  style.whole = WholeStyle::Bare;
  EXPECT_EQ(formatNumber(3.00001, style), "3");
  EXPECT_EQ(formatNumber(-2.5, style), "-2.5");
  style.decimals = 0;
  EXPECT_EQ(formatNumber(2.5, style), "3");
}

// NaN and infinity come back as plain text, never as digits.
TEST(FormatNumber, NotFiniteIsNeverANumber) {
  EXPECT_EQ(programNumber(std::numeric_limits<double>::quiet_NaN(), Unit::Inch), "nan");
  EXPECT_EQ(programNumber(-std::numeric_limits<double>::infinity(), Unit::Inch), "-inf");
}

// toFixed pads to the requested decimals, drops the sign of a value that rounds to zero, and
// writes 1e21 in full.
TEST(ToFixed, KeepsEveryDigit) {
  EXPECT_EQ(toFixed(1.25, 4), "1.2500");
  EXPECT_EQ(toFixed(-0.0001, 3), "0.000");
  EXPECT_EQ(toFixed(0.5, 0), "1");
  EXPECT_EQ(toFixed(1e21, 2), "1000000000000000000000.00");
}

}  // namespace
}  // namespace tvx
