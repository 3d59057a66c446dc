#pragma once
// Helpers shared by the check sources: what a program line holds, and how the checks print
// their numbers.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/numfmt.h"

namespace tvx::checks {

/// What a line's code part holds, as far as the checks ask.
enum LineFlag : std::uint16_t {
  kRead = 1,      // the line was scanned
  kXWord = 2,     // an X or U word
  kZWord = 4,     // a Z or W word
  kG28 = 8,       // G28
  kG70to76 = 16,  // one of G70-G76
  kG32 = 32,      // G32
  kG76 = 64,      // G76
  kG92 = 128,     // G92
  kG78 = 256,     // G78
};

/// Scans the code part of a raw line for the words and G codes above.
std::uint16_t scanLine(std::string_view raw);

/// The parts joined, built by appending (g++ 12 misreads "literal" + std::string&& as an overlapping copy).
template <typename... Parts>
std::string cat(const Parts&... parts) {
  std::string s;
  ((s += parts), ...);
  return s;
}

/// A Z in a message: three decimals.
inline std::string zText(double z) { return toFixed(z, 3); }

/// An X in a message: four decimals.
inline std::string xText(double x) { return toFixed(x, 4); }

/// A plain number: up to four decimals, no trailing zeros ("1.5", "2", "0.25").
inline std::string plain(double v) { return formatNumber(v, NumberStyle{4, true, WholeStyle::Bare}); }

}  // namespace tvx::checks
