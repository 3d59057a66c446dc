// Numbers as the designer reads and writes them, and what counts as a drawing.
#include "designer/model.h"

#include <gtest/gtest.h>

namespace tvx::designer {
namespace {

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
