// Numbers as the designer reads and writes them, and what counts as a drawing.
#include "designer/model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tvx::designer {
namespace {

// Fractions of whole numbers are divided out; otherwise the leading decimal is read and the rest
// is ignored, so ".5in" gives .5 and "1.5/2" gives 1.5. A zero divisor, no leading number, empty
// text, a lone sign and an out-of-range exponent give no value.
TEST(TypedNumber, ADecimalFromTheStartOrAFractionOfWholeNumbers) {
  const std::pair<const char*, std::optional<double>> cases[] = {
      {"3/16", .1875},
      {"-1/8", -.125},
      {" 1/2 ", .5},
      {"1.5", 1.5},
      {".5in", .5},
      {"-0.00001", -.00001},
      {"2e1", 20},
      {"1/0", std::nullopt},
      {"1.5/2", 1.5},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"1e999", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(typedNumber(text), value) << text;
}

TEST(DesignerNumber, FourDecimalsInInchThreeInMillimetres) {
  EXPECT_EQ(designerNumber(2, Unit::Inch), "2.");
  EXPECT_EQ(designerNumber(.5, Unit::Inch), ".5");
  EXPECT_EQ(designerNumber(-.25, Unit::Inch), "-.25");
  EXPECT_EQ(designerNumber(-.00001, Unit::Inch), "0.");
  EXPECT_EQ(designerNumber(1.23456, Unit::Inch), "1.2346");
  EXPECT_EQ(designerNumber(1.23456, Unit::Millimetre), "1.235");
  EXPECT_EQ(shortestText(180), "180");
  EXPECT_EQ(shortestText(30.5), "30.5");
  EXPECT_EQ(shortestText(.1), "0.1");
}

// Fixed values cover signed zero, ties at the fourth decimal such as .00005 and 1.00005, and very
// large and tiny magnitudes; the loop adds random ones.
TEST(DesignerNumber, AgreesWithTheProgramNumberEverywhere) {
  // Every value a program may carry, ties and their neighbours included.
  std::vector<double> values = {0,   -0.0,         .00005, -.00005, .00015, 1.00005,
                                2.5, 999999.99995, 1e6,    -1e7,    1e-12};
  unsigned long long seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    // A fixed seed makes every run check the same 40000 extra values.
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // seed >> 11 leaves 53 bits, and the divisor maps them into [0, 1).
    const double unit = static_cast<double>(seed >> 11) / 9007199254740992.0;
    const double magnitude = std::pow(10.0, static_cast<int>(seed % 9) - 4);
    values.push_back((unit - .5) * magnitude);
    // Multiples of .00005 within ±5 are ties or exact at four decimals; when the state divides by
    // 3, another .00005 moves to the neighbouring multiple.
    values.push_back(std::round((unit - .5) * 2e5) / 2e4 + (seed % 3 == 0 ? 5e-5 : 0));
  }
  for (double v : values)
    for (Unit unit : {Unit::Inch, Unit::Millimetre})
      ASSERT_EQ(designerNumber(v, unit), programNumber(v, unit)) << v;
}

// An untouched default state gives no snapshot, and one helper item is enough to make one.
TEST(Snapshot, OnlyADrawingMakesOne) {
  DesignerState s = defaultState();
  EXPECT_FALSE(snapshot(s));
  s.d.geo.push_back(HelperItem{});
  ASSERT_TRUE(snapshot(s));
  s.ops.boR = CutRange{1, std::nullopt};
  EXPECT_EQ(snapshot(s)->boR, s.ops.boR);
  EXPECT_EQ(snapshot(s)->d, s.d);
}

}  // namespace
}  // namespace tvx::designer
