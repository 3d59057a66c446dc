#include "engine/numfmt.h"

#include <cmath>
#include <cstdio>

namespace tvx {

int programDecimals(Unit unit) { return unit == Unit::Millimetre ? 3 : 4; }

std::string toFixed(double value, int decimals) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (decimals < 0) decimals = 0;
  if (decimals > 20) decimals = 20;
  // Print far past the wanted digits, then round the decimal text by hand: an exact tie
  // has at most decimals+1 fractional digits, and no other double lies close enough to a
  // tie to show 24 zeros after its 5 at this precision.
  const bool negative = std::signbit(value);
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals + 25, std::fabs(value));
  if (n <= 0 || n >= static_cast<int>(sizeof buf)) return "inf";  // beyond 1e300: not a length
  std::string text(buf, static_cast<size_t>(n));
  const size_t point = text.find('.');
  const size_t keep = point + (decimals > 0 ? decimals + 1 : 0);
  const bool roundUp = text[point + decimals + 1] >= '5';
  text.resize(keep);
  if (roundUp) {
    size_t i = text.size();
    while (i > 0) {
      --i;
      if (text[i] == '.') continue;
      if (text[i] == '9') {
        text[i] = '0';
      } else {
        ++text[i];
        break;
      }
      if (i == 0) text.insert(text.begin(), '1');
    }
  }
  if (negative) {
    bool zero = true;
    for (char c : text) zero = zero && (c == '0' || c == '.');
    if (!zero) text.insert(text.begin(), '-');
  }
  return text;
}

std::string formatNumber(double value, const NumberStyle& style) {
  std::string text = toFixed(value, style.decimals);
  if (!std::isfinite(value)) return text;
  size_t point = text.find('.');
  if (point == std::string::npos) {
    point = text.size();
    text += '.';
  }
  while (text.back() == '0' && text.size() > point + 1) text.pop_back();
  const bool whole = text.back() == '.';
  if (text == "-0." || text == "-.") text = "0.";  // negative zero loses its sign
  if (whole) {
    if (style.whole == WholeStyle::PointZero) text += '0';
    if (style.whole == WholeStyle::Bare) text.pop_back();
    return text;
  }
  if (!style.leadingZero) {
    if (text.rfind("0.", 0) == 0)
      text.erase(0, 1);
    else if (text.rfind("-0.", 0) == 0)
      text.erase(1, 1);
  }
  return text;
}

std::string wordNumber(double raw) { return formatNumber(raw, NumberStyle{4, true, WholeStyle::Bare}); }

std::string programNumber(double value, Unit unit) {
  NumberStyle style;
  style.decimals = programDecimals(unit);
  return formatNumber(value, style);
}

}  // namespace tvx
