#pragma once
// Number text for G-code and for what the page shows. The engine keeps its own
// formatting because neither g++ 12 nor emscripten's libc++ has std::format, and
// because the native build and the WebAssembly build must print the same digits.
#include <string>

namespace tvx {

/// The program's unit: decides the decimals of written numbers and the decimal-point rule.
enum class Unit { Inch, Millimetre };

/// How a whole number ends: "2." (G-code), "2.0" or "2".
enum class WholeStyle { Point, PointZero, Bare };

/// The shape of a written number; the defaults are the G-code number style of an inch program.
struct NumberStyle {
  int decimals = 4;                      ///< at most this many digits after the point
  bool leadingZero = false;              ///< "0.5" instead of ".5"
  WholeStyle whole = WholeStyle::Point;  ///< how a value without fraction ends
};

/// Decimals of the program number style: 4 in inch programs, 3 in millimetre programs.
int programDecimals(Unit unit);

/// The value rounded to `decimals` digits, every digit kept ("1.2500"); exact ties round away
/// from zero, as a browser's toFixed does, so the page and the engine agree to the last digit.
std::string toFixed(double value, int decimals);

/// The value in the given style: rounded, trailing zeros dropped, negative zero without sign.
/// Not-finite values print as "nan", "inf" or "-inf" so that a fault never passes for a number.
std::string formatNumber(double value, const NumberStyle& style);

/// Words of a number as the control's messages print them ("G54.1", "V-2.5", "F.008").
std::string wordNumber(double raw);

/// The value in the program's number style: "2.", ".5", "-.25", "0." (4 decimals inch, 3 mm).
std::string programNumber(double value, Unit unit);

}  // namespace tvx
