/*
 * Implements the drawing model's helpers: side and helper-kind names, the fresh state and a tab's
 * snapshot, side-based access to profiles and cut ranges, trimming cut ranges to the current
 * points, and the number formats the designer prints and reads. designerNumber is the output end
 * and typedNumber the input end of the numbers shown in tiles and tables; stockNote builds on
 * designerNumber and zMin. fitCutRanges reads the profile sizes as they are when it runs, so it
 * only reflects the points present at that moment.
 */
#include "designer/model.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tvx::designer {

const char* sideName(Side side) { return side == Side::Bore ? "bo" : "od"; }

// With the defaults, len 12 and face .06, this gives −11.94.
double zMin(const Stock& st) { return -(st.len - st.face); }

const char* helperKindName(HelperKind k) {
  switch (k) {
    case HelperKind::Point:
      return "pt";
    case HelperKind::Line:
      return "ln";
    case HelperKind::Circle:
      return "ci";
    case HelperKind::ConstructionLine:
      return "xl";
  }
  // Reached only by a value outside the enumerators.
  return "pt";
}

DesignerState defaultState() {
  DesignerState s;
  // Stamp 0 makes base36 give "0", so the five default operations get ids "op01" to "op05".
  assignIds(s.ops.list, 0);
  return s;
}

Drawing blankDrawing() { return Drawing{}; }

bool isDrawing(const Drawing& d) { return !d.od.empty() || !d.bo.empty() || !d.geo.empty(); }

std::optional<DrawingSnapshot> snapshot(const DesignerState& s) {
  // Cut ranges alone do not count as a drawing, so a drawing with no points and no helpers gives
  // none even when ranges are set.
  if (!isDrawing(s.d)) return std::nullopt;
  return DrawingSnapshot{s.d, s.ops.odR, s.ops.boR};
}

Profile& profileOf(Drawing& d, Side side) { return side == Side::Bore ? d.bo : d.od; }
const Profile& profileOf(const Drawing& d, Side side) { return side == Side::Bore ? d.bo : d.od; }

std::optional<CutRange>& cutRangeOf(Ops& ops, Side side) { return side == Side::Bore ? ops.boR : ops.odR; }

void fitCutRanges(DesignerState& s) {
  for (Side side : {Side::Od, Side::Bore}) {
    std::optional<CutRange>& range = cutRangeOf(s.ops, side);
    if (!range) continue;
    // An empty profile gives −1, which makes `end` −1 and the range is dropped below.
    const int lastPoint = static_cast<int>(profileOf(s.d, side).size()) - 1;
    if (range->last && *range->last > lastPoint) range->last.reset();
    const int end = range->last.value_or(lastPoint);
    const bool whole = range->first == 0 && !range->last;
    // Worked example with 5 points (lastPoint 4): {first 3, last 7} loses its last, end is 4 and
    // 4−3 = 1 keeps it. {first 4} gives 4−4 = 0 and is dropped.
    if (range->first < 0 || end - range->first < 1 || whole) range.reset();
  }
}

std::string designerNumber(double value, Unit unit) {
  // Whole numbers of the last decimal, when the rounding cannot be in doubt: the writer prints
  // thousands of numbers after every tile change and the exact decimal expansion is slow.
  // Values near a tie, or too large for the product to be exact enough, take the exact way.
  const int decimals = programDecimals(unit);
  const double scale = decimals == 3 ? 1e3 : 1e4;
  // NaN fails the comparison, so it goes to programNumber along with values of a million or more.
  if (!(std::fabs(value) < 1e6)) return programNumber(value, unit);
  const double scaled = std::fabs(value) * scale;
  const double fraction = scaled - std::floor(scaled);
  // A fraction within .001 of one half could round either way in the scaled product.
  if (std::fabs(fraction - .5) < 1e-3) return programNumber(value, unit);
  const long long units = std::llround(scaled);
  const long long whole = units / static_cast<long long>(scale);
  long long part = units % static_cast<long long>(scale);
  // The sign goes only on values that round to a nonzero last digit, so −.00001 prints "0." and
  // not "-0.".
  std::string text = (std::signbit(value) && units != 0) ? "-" : "";
  if (whole != 0 || part == 0) text += std::to_string(whole);
  text += '.';
  if (part != 0) {
    char digits[8];
    // Zero padding keeps the place value. .05 gives part 500, printed as "0500", trimmed to "05",
    // giving ".05". The buffer holds up to four digits and the terminator.
    std::snprintf(digits, sizeof digits, "%0*lld", decimals, part);
    std::string d = digits;
    while (!d.empty() && d.back() == '0') d.pop_back();
    text += d;
  }
  if (text == "0." || text == "-0.") return "0.";
  return text;
}

std::optional<double> typedNumber(const std::string& text) {
  // A fraction of whole numbers, the whole text: "3/16", "-1/8".
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  };
  skipBlanks();
  const size_t start = i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  const size_t numStart = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  // A fraction needs digits before the slash. "-1/8" reads top "1" and denominator 8 and gives
  // −.125.
  if (i > numStart && i < text.size() && text[i] == '/') {
    const std::string top = text.substr(numStart, i - numStart);
    const size_t denStart = ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    const size_t denEnd = i;
    skipBlanks();
    // Only blanks may follow the denominator. "3/16 in" fails here and falls to the decimal
    // reading, which gives 3.
    if (denEnd > denStart && i == text.size()) {
      const double a = std::strtod(top.c_str(), nullptr);
      const double b = std::strtod(text.substr(denStart, denEnd - denStart).c_str(), nullptr);
      // A zero denominator gives none rather than falling back, so "1/0" is no number.
      if (b != 0 && std::isfinite(a / b)) return negative ? -a / b : a / b;
      return std::nullopt;
    }
  }
  // A decimal from the start: digits, a point, digits, an exponent; "Infinity" is no length.
  i = start;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  }
  // Digits on either side of the point count, so "." or "-" alone give none while ".5" reads.
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
    const size_t expStart = j;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    // An exponent is taken only with digits after it, so "2e" reads as 2.
    if (j > expStart) i = j;
  }
  const double v = std::strtod(text.substr(start, i - start).c_str(), nullptr);
  // Overflow such as "1e999" reads as infinity and gives none.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::string shortestText(double value) {
  // Infinities also print as "NaN".
  if (!std::isfinite(value)) return "NaN";
  char buf[64];
  // Fixed notation with the fewest decimals that read back as the same number: "180", "30.5".
  if (std::fabs(value) < 1e21) {
    for (int decimals = 0; decimals <= 20; ++decimals) {
      std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
      // Only a value that is negative zero prints "-0" and reads back equal, and it is shown as
      // "0". For −.4, "-0" reads back as −0, which is not −.4, so the loop goes on.
      if (std::strtod(buf, nullptr) == value) return std::string(buf) == "-0" ? "0" : buf;
    }
  }
  // Reached for magnitudes of 1e21 or more, and for values that 20 decimals cannot hold, such as
  // 1e-25.
  std::snprintf(buf, sizeof buf, "%.17g", value);
  return buf;
}

std::string stockNote(const Stock& st, Unit unit) {
  // With the default stock in inches the note reads "Z.06 → Ø8. → Z-11.94 → Ø0. (12. long)".
  auto n = [unit](double v) { return designerNumber(v, unit); };
  return "Part stock is drawn from these: Z" + n(st.face) + " → Ø" + n(st.od) + " → Z" + n(zMin(st)) +
         " → Ø" + n(st.id) + " (" + n(st.len) + " long)";
}

std::string unitsNote(Unit unit) {
  return std::string("All sizes are in ") + (unit == Unit::Millimetre ? "millimeters" : "inches") +
         ". X is a diameter, Z0 is the finished face.";
}

}  // namespace tvx::designer
