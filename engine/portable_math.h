#pragma once
// Trigonometry that gives the same digits natively and in WebAssembly. The C libraries of
// the two builds round sin, cos and atan2 differently in the last bit, and arc points must
// be identical wherever the engine runs; these use only + - * / and sqrt, which IEEE fixes.

namespace tvx {

/// The ratio of a circle's circumference to its diameter, the one definition every file uses.
inline constexpr double kPi = 3.14159265358979323846;

/// Sine of an angle in radians, within a few units in the last place.
double portableSin(double x);

/// Cosine of an angle in radians, within a few units in the last place.
double portableCos(double x);

/// The angle of (x, y) in radians, in [-pi, pi], as atan2(y, x).
double portableAtan2(double y, double x);

}  // namespace tvx
