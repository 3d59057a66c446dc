// The portable trigonometry stays within a few units in the last place of the C library's.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/portable_math.h"

namespace tvx {
namespace {

TEST(PortableMath, AgreesWithTheLibraryOverManyTurns) {
  // x runs from about −24.69 to +24.69, nearly four turns each way; the allowance 4e-16·(1+|x|)
  // widens with |x|, to about 1.03e-14 at either end.
  for (int i = -20000; i <= 20000; ++i) {
    const double x = i * 0.00123456789;
    ASSERT_NEAR(portableSin(x), std::sin(x), 4e-16 * (1 + std::fabs(x))) << x;
    ASSERT_NEAR(portableCos(x), std::cos(x), 4e-16 * (1 + std::fabs(x))) << x;
  }
  for (int i = 0; i < 3600; ++i) {
    // a steps from 0 to 359.9 degrees in tenths, so points on a circle of radius 2.5 pass through
    // all four quadrants.
    const double a = i * 0.1 * 3.141592653589793 / 180;
    const double y = 2.5 * std::sin(a), x = 2.5 * std::cos(a);
    ASSERT_NEAR(portableAtan2(y, x), std::atan2(y, x), 2e-15) << y << " " << x;
  }
}

TEST(PortableMath, QuadrantsAndSignedZeros) {
  const double pi = 3.141592653589793;
  EXPECT_EQ(portableAtan2(0.0, 1.0), 0.0);
  // With x = −1, the sign of a zero y picks π or −π.
  EXPECT_EQ(portableAtan2(0.0, -1.0), pi);
  EXPECT_EQ(portableAtan2(-0.0, -1.0), -pi);
  EXPECT_EQ(portableAtan2(1.0, 0.0), pi / 2);
  EXPECT_EQ(portableAtan2(-1.0, 0.0), -pi / 2);
  EXPECT_NEAR(portableAtan2(-1.0, -1.0), -3 * pi / 4, 1e-15);
  EXPECT_EQ(portableSin(0.0), 0.0);
  EXPECT_EQ(portableCos(0.0), 1.0);
  EXPECT_TRUE(std::isnan(portableSin(INFINITY)));
}

}  // namespace
}  // namespace tvx
