/*
 * Computes sine, cosine and atan2 with arithmetic and sqrt only. portableSin and portableCos share
 * reduce, which strips whole quarter turns, then choose the sine or cosine series and a sign from
 * the quarter count modulo 4. portableAtan2 settles NaN, zeros and infinities itself, folds the
 * rest to a ratio in [0, 1] for atanUnit, and places the result in its quadrant from the signs of
 * x and y.
 */
#include "engine/portable_math.h"

#include <cmath>

namespace tvx {
namespace {

// pi/2 split in two so that x - n*pi/2 keeps its low bits.
constexpr double kHalfPiHi = 1.5707963267948966;
constexpr double kHalfPiLo = 6.123233995736766e-17;

// Taylor series on |r| <= pi/4 in Horner form; the first term left out is below 1e-19.
double sinSeries(double r) {
  const double z = r * r;
  const double p =
      -1.0 / 6 +
      z * (1.0 / 120 +
           z * (-1.0 / 5040 +
                z * (1.0 / 362880 + z * (-1.0 / 39916800 +
                                         z * (1.0 / 6227020800.0 + z * (-1.0 / 1307674368000.0 +
                                                                        z * (1.0 / 355687428096000.0)))))));
  return r + r * z * p;
}

double cosSeries(double r) {
  const double z = r * r;
  const double p =
      1.0 / 24 +
      z * (-1.0 / 720 +
           z * (1.0 / 40320 + z * (-1.0 / 3628800 +
                                   z * (1.0 / 479001600.0 + z * (-1.0 / 87178291200.0 +
                                                                 z * (1.0 / 20922789888000.0 +
                                                                      z * (-1.0 / 6402373705728000.0)))))));
  return 1 - z / 2 + z * z * p;
}

// Quarter turns in x and the rest, |rest| <= pi/4.
int reduce(double x, double& rest) {
  // Nearest whole number of quarter turns: for x = 2.0, 2.0 / 1.5708 ≈ 1.27, and floor(1.77) gives
  // 1, leaving rest ≈ 0.429.
  const double n = std::floor(x / kHalfPiHi + 0.5);
  rest = (x - n * kHalfPiHi) - n * kHalfPiLo;
  // Below 1e15, n converts exactly, and & 3 gives the quarter modulo 4 for negatives too: n = -1
  // gives 3. Beyond that, fmod keeps the sign, so a negative remainder gets 4 added.
  if (std::fabs(n) < 1e15) return static_cast<int>(static_cast<long long>(n) & 3);
  const double q = std::fmod(n, 4.0);
  return static_cast<int>(q < 0 ? q + 4 : q);
}

// atan on [0, 1]: two half-angle steps bring the argument under tan(pi/16), then a series.
double atanUnit(double t) {
  // Each pass maps tan(a) to tan(a/2), so the angle is quartered: t = 1 (pi/4) ends at tan(pi/16).
  // The 4 * sum at the end undoes this.
  for (int i = 0; i < 2; ++i) t = t / (1 + std::sqrt(1 + t * t));
  const double z = t * t;
  double sum = 0, power = t;
  for (int k = 0; k < 14; ++k) {
    sum += (k % 2 ? -power : power) / (2 * k + 1);
    power *= z;
  }
  return 4 * sum;
}

}  // namespace

double portableSin(double x) {
  if (!std::isfinite(x)) return std::nan("");
  double r = 0;
  // The quarter shifts the angle by k·pi/2: sin(r + pi/2) = cos r, sin(r + pi) = -sin r, sin(r +
  // 3pi/2) = -cos r.
  switch (reduce(x, r)) {
    case 0:
      return sinSeries(r);
    case 1:
      return cosSeries(r);
    case 2:
      return -sinSeries(r);
    default:
      return -cosSeries(r);
  }
}

double portableCos(double x) {
  if (!std::isfinite(x)) return std::nan("");
  double r = 0;
  switch (reduce(x, r)) {
    case 0:
      return cosSeries(r);
    case 1:
      return -sinSeries(r);
    case 2:
      return -cosSeries(r);
    default:
      return sinSeries(r);
  }
}

double portableAtan2(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return std::nan("");
  // With both arguments zero, only the zero signs decide the result: -0 for x gives ±pi, +0 gives
  // ±0.
  if (x == 0 && y == 0)
    return std::signbit(x) ? (std::signbit(y) ? -kPi : kPi) : (std::signbit(y) ? -0.0 : 0.0);
  const double ax = std::fabs(x), ay = std::fabs(y);
  double a = 0;
  if (std::isinf(ax) || std::isinf(ay)) {
    a = std::isinf(ax) && std::isinf(ay) ? kPi / 4 : std::isinf(ay) ? kPi / 2 : 0;
  } else {
    a = ay <= ax ? atanUnit(ay / ax) : kPi / 2 - atanUnit(ax / ay);
  }
  // A negative x, including -0, mirrors the first-quadrant angle: a = 0.3 becomes pi - 0.3.
  if (x < 0 || (x == 0 && std::signbit(x))) a = kPi - a;
  return std::signbit(y) ? -a : a;
}

}  // namespace tvx
