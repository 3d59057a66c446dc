/*
 * Value helpers shared by evaluation: a constructor for each ValueKind, conversions to number,
 * truth and text with the spreadsheet's coercion rules, an ordering for comparisons, rounding to a
 * number of decimals, and conversion between column letters, numbers and addresses. A Range value
 * is read through single(), which gives the cell at its top-left corner, so the converters treat a
 * range as that cell. Numbers become text the way the spreadsheet shows them: whole numbers with
 * no point, and fractions to 15 significant digits.
 */
#include "templates/formula_value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "templates/text_utf8.h"

namespace tvx::formula {
namespace {

bool isBlankChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlankChar(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlankChar(text.back())) text.remove_suffix(1);
  return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// upper must already be upper-case; only text is folded.
bool equalsNoCase(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != upper[i]) return false;
  }
  return true;
}

std::string wholeText(double x) {
  char buffer[400];
  // A negative zero is passed as 0.0 so "-0" never appears; 400 bytes hold any finite double
  // printed with "%.0f".
  std::snprintf(buffer, sizeof buffer, "%.0f", x == 0 ? 0.0 : x);
  return buffer;
}

// A number with a fraction: 15 significant digits, trailing zeros dropped; below 1e-6 the
// exponent form with 10 significant digits, as the spreadsheet writes "1.5E-07".
std::string fractionText(double x) {
  char buffer[64];
  // "%.14e" gives one digit, a point, 14 digits, "e" and a signed exponent: the leading digit is
  // at buffer[0], the others start at buffer + 2, and the exponent at buffer + 17. Example: 0.125
  // gives digits "125" and exponent -1, so the result is "0.125"; 12.5 gives exponent 1, the point
  // after two digits, and "12.5".
  std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(x));
  std::string digits;
  digits += buffer[0];
  digits.append(buffer + 2, 14);
  const int exponent = std::atoi(buffer + 17);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const std::string sign = x < 0 ? "-" : "";
  // Below 1e-6: 1.5e-7 prints "1.500000000e-07", the mantissa is trimmed to "1.5", and the result
  // is "1.5E-07".
  if (exponent < -6) {
    std::snprintf(buffer, sizeof buffer, "%.9e", std::fabs(x));
    std::string mantissa(buffer, buffer + 11);
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
    const int e = std::atoi(buffer + 12);
    std::snprintf(buffer, sizeof buffer, "E%c%02d", e < 0 ? '-' : '+', std::abs(e));
    return sign + mantissa + buffer;
  }
  if (exponent < 0) return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  const auto point = static_cast<std::size_t>(exponent) + 1;
  // When the 15 significant digits end before the point, zeros fill up to it and no point is
  // written.
  if (digits.size() <= point) return sign + digits + std::string(point - digits.size(), '0');
  return sign + digits.substr(0, point) + "." + digits.substr(point);
}

double powerOfTen(int n) { return std::pow(10.0, n); }

// |x| in units of 10^-decimals; dividing by an exact power of ten for negative decimals keeps
// ROUND(x,-2) free of 0.01's binary error.
double scaleUp(double magnitude, int decimals) {
  return decimals >= 0 ? magnitude * powerOfTen(decimals) : magnitude / powerOfTen(-decimals);
}

// Undoes scaleUp with the same exact power of ten.
double scaleDown(double whole, int decimals) {
  return decimals >= 0 ? whole / powerOfTen(decimals) : whole * powerOfTen(-decimals);
}

}  // namespace

const char* errorText(ErrorCode code) {
  switch (code) {
    case ErrorCode::Value:
      return "#VALUE!";
    case ErrorCode::Name:
      return "#NAME?";
    case ErrorCode::Ref:
      return "#REF!";
    case ErrorCode::Div0:
      return "#DIV/0!";
    case ErrorCode::Circ:
      return "#CIRC!";
  }
  // Reached only for a code outside the enum.
  return "#VALUE!";
}

// Returns the stored value only when the first stored cell is the top-left corner; otherwise the
// result is a static blank, which stays valid for the whole run.
const Value& Range::firstValue() const {
  static const Value blank;
  if (!cells.empty() && cells.front().first == first) return cells.front().second;
  return blank;
}

// The product is formed in 64 bits so a large rectangle cannot overflow int; it assumes last is
// not before first.
std::uint64_t Range::size() const {
  return static_cast<std::uint64_t>(last.row - first.row + 1) *
         static_cast<std::uint64_t>(last.col - first.col + 1);
}

// Walks the rectangle row by row and consumes cells in the same order, so cells must be sorted
// that way; a position with no stored cell becomes Blank. Example: for A1:B2 holding only B1, the
// result is Blank, B1's value, Blank, Blank.
std::vector<Value> Range::values() const {
  std::vector<Value> out;
  out.reserve(static_cast<std::size_t>(size()));
  auto next = cells.begin();
  for (int row = first.row; row <= last.row; ++row) {
    for (int col = first.col; col <= last.col; ++col) {
      if (next != cells.end() && next->first == CellKey{row, col}) {
        out.push_back(next->second);
        ++next;
      } else {
        out.emplace_back();
      }
    }
  }
  return out;
}

Value blankValue() { return Value{}; }

Value numberValue(double number) {
  Value v;
  v.kind = ValueKind::Number;
  v.number = number;
  return v;
}

Value textValue(std::string text) {
  Value v;
  v.kind = ValueKind::Text;
  v.text = std::move(text);
  return v;
}

Value booleanValue(bool boolean) {
  Value v;
  v.kind = ValueKind::Boolean;
  v.boolean = boolean;
  return v;
}

Value errorValue(ErrorCode code) {
  Value v;
  v.kind = ValueKind::Error;
  v.error = code;
  return v;
}

Value rangeValue(std::shared_ptr<const Range> range) {
  Value v;
  v.kind = ValueKind::Range;
  v.range = std::move(range);
  return v;
}

const Value& single(const Value& value) {
  return value.kind == ValueKind::Range ? value.range->firstValue() : value;
}

bool isFormula(const Value& content) {
  // A lone "=" is plain text, not a formula.
  return content.kind == ValueKind::Text && content.text.size() > 1 && content.text[0] == '=';
}

bool showsError(const Value& value) {
  const Value& v = single(value);
  // NaN and infinities count as errors, matching the "#NUM!" that toText writes for them.
  return v.kind == ValueKind::Error || (v.kind == ValueKind::Number && !std::isfinite(v.number));
}

std::string toText(const Value& value) {
  const Value& v = single(value);
  switch (v.kind) {
    case ValueKind::Blank:
    case ValueKind::Range:
      return "";
    case ValueKind::Text:
      return v.text;
    case ValueKind::Boolean:
      return v.boolean ? "TRUE" : "FALSE";
    case ValueKind::Error:
      return errorText(v.error);
    case ValueKind::Number:
      if (!std::isfinite(v.number)) return "#NUM!";
      // A whole number such as 3.0 prints as "3", and 0.5 goes to fractionText.
      if (v.number == std::trunc(v.number)) return wholeText(v.number);
      return fractionText(v.number);
  }
  return "";
}

// Accepts optional surrounding whitespace, an optional sign, digits with an optional point (at
// least one digit in total) and an optional exponent with digits. "5.", ".5" and "1e5" are
// accepted, while "1e", ".", "inf" and "0x10" are not. Because the checks cover the whole trimmed
// text, strtod reads exactly what was validated.
std::optional<double> numberFromText(std::string_view text) {
  const std::string_view t = trimmed(text);
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  const std::size_t intStart = i;
  while (i < t.size() && isDigit(t[i])) ++i;
  bool digits = i > intStart;
  if (i < t.size() && t[i] == '.') {
    const std::size_t fracStart = ++i;
    while (i < t.size() && isDigit(t[i])) ++i;
    digits = digits || i > fracStart;
  }
  if (!digits) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    const std::size_t expStart = j;
    while (j < t.size() && isDigit(t[j])) ++j;
    if (j == expStart) return std::nullopt;
    i = j;
  }
  if (i != t.size()) return std::nullopt;
  return std::strtod(std::string(t).c_str(), nullptr);
}

// Blank and whitespace-only text count as 0 and TRUE as 1; an error passes through, and any other
// unreadable text gives #VALUE!.
std::optional<ErrorCode> toNumber(const Value& value, double& number) {
  const Value& v = single(value);
  switch (v.kind) {
    case ValueKind::Blank:
    case ValueKind::Range:
      number = 0;
      return std::nullopt;
    case ValueKind::Number:
      number = v.number;
      return std::nullopt;
    case ValueKind::Boolean:
      number = v.boolean ? 1 : 0;
      return std::nullopt;
    case ValueKind::Error:
      return v.error;
    case ValueKind::Text:
      if (trimmed(v.text).empty()) {
        number = 0;
        return std::nullopt;
      }
      if (const auto n = numberFromText(v.text)) {
        number = *n;
        return std::nullopt;
      }
      return ErrorCode::Value;
  }
  return ErrorCode::Value;
}

// Only "TRUE" and "FALSE" in any case convert from text; other text, including "1", gives #VALUE!.
std::optional<ErrorCode> toBoolean(const Value& value, bool& truth) {
  const Value& v = single(value);
  switch (v.kind) {
    case ValueKind::Blank:
    case ValueKind::Range:
      truth = false;
      return std::nullopt;
    case ValueKind::Number:
      truth = v.number != 0;
      return std::nullopt;
    case ValueKind::Boolean:
      truth = v.boolean;
      return std::nullopt;
    case ValueKind::Error:
      return v.error;
    case ValueKind::Text:
      if (equalsNoCase(v.text, "TRUE")) {
        truth = true;
        return std::nullopt;
      }
      if (equalsNoCase(v.text, "FALSE")) {
        truth = false;
        return std::nullopt;
      }
      return ErrorCode::Value;
  }
  return ErrorCode::Value;
}

// Returns -1, 0 or 1. Numbers sort before texts, which sort before booleans; texts compare without
// case through lowerText.
int compareValues(const Value& first, const Value& second) {
  const Value& a0 = single(first);
  const Value& b0 = single(second);
  if (a0.kind == ValueKind::Blank && b0.kind == ValueKind::Blank) return 0;
  // A blank takes the other side's kind: 0, "" or FALSE.
  Value stand;
  if (a0.kind == ValueKind::Blank || b0.kind == ValueKind::Blank)
    stand.kind = (a0.kind == ValueKind::Blank ? b0 : a0).kind;
  const Value& a = a0.kind == ValueKind::Blank ? stand : a0;
  const Value& b = b0.kind == ValueKind::Blank ? stand : b0;
  const auto rank = [](ValueKind k) { return k == ValueKind::Number ? 0 : k == ValueKind::Text ? 1 : 2; };
  if (rank(a.kind) != rank(b.kind)) return rank(a.kind) < rank(b.kind) ? -1 : 1;
  switch (a.kind) {
    case ValueKind::Number: {
      // The tolerance is relative: 1e-12 of the larger magnitude, but never less than 1e-12, so
      // 0.1+0.2 compares equal to 0.3.
      const double tolerance = 1e-12 * std::max({1.0, std::fabs(a.number), std::fabs(b.number)});
      if (std::fabs(a.number - b.number) <= tolerance) return 0;
      return a.number < b.number ? -1 : 1;
    }
    case ValueKind::Text: {
      const int c = lowerText(a.text).compare(lowerText(b.text));
      return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    default:
      return a.boolean == b.boolean ? 0 : a.boolean ? 1 : -1;
  }
}

// Rounds half away from zero on the magnitude and restores the sign. A magnitude within 1e-9 of a
// whole number is used as it is. Example: ROUND(1.005,2) scales to 100.49999999999999; the nudge
// of about 1.005e-7 lifts it, floor(101.0000001) gives 101, and the result is 1.01.
double roundDecimals(double x, int decimals) {
  if (!std::isfinite(x)) return x;
  const double magnitude = scaleUp(std::fabs(x), decimals);
  if (!std::isfinite(magnitude)) return x;  // more decimals than a double holds
  const double nearest = std::round(magnitude);
  double whole = nearest;
  if (std::fabs(magnitude - nearest) > 1e-9) {
    // The nudge lifts a binary value lying just below the half. Relative to the magnitude it
    // would pass whole units above 5e8 (ROUND(1000000000.3,0) would give 1000000002), so it
    // is held to the larger of a millionth of a unit and a few binary steps of the magnitude.
    const double step = std::nextafter(magnitude, std::numeric_limits<double>::infinity()) - magnitude;
    const double nudge = std::min({1e-9 * std::max(1.0, magnitude), std::max(1e-6, 4 * step), 0.25});
    whole = std::floor(magnitude + 0.5 + nudge);
  }
  return std::copysign(scaleDown(whole, decimals), x);
}

double roundUpDecimals(double x, int decimals) {
  if (!std::isfinite(x)) return x;
  const double magnitude = scaleUp(std::fabs(x), decimals);
  if (!std::isfinite(magnitude)) return x;
  // Subtracting 1e-9 first keeps binary excess from adding a unit: 1.1 * 100 is
  // 110.00000000000001, so ROUNDUP(1.1,2) stays 1.1. Rounding works on the magnitude, so
  // ROUNDUP(-1.21,1) gives -1.3.
  return std::copysign(scaleDown(std::ceil(magnitude - 1e-9), decimals), x);
}

double roundDownDecimals(double x, int decimals) {
  if (!std::isfinite(x)) return x;
  const double magnitude = scaleUp(std::fabs(x), decimals);
  if (!std::isfinite(magnitude)) return x;
  // Adding 1e-9 first keeps a binary shortfall from losing a unit: 0.29 * 100 is
  // 28.999999999999996, so ROUNDDOWN(0.29,2) stays 0.29.
  return std::copysign(scaleDown(std::floor(magnitude + 1e-9), decimals), x);
}

// Letters are base 26 with no zero digit and any case: "AB" is 1 * 26 + 2 = 28. No letters, more
// than three letters or a non-letter gives 0.
int colNum(std::string_view letters) {
  if (letters.empty() || letters.size() > 3) return 0;
  int n = 0;
  for (char c : letters) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c < 'A' || c > 'Z') return 0;
    n = n * 26 + (c - 'A' + 1);
  }
  return n;
}

// The inverse of colNum: for 28, (27 % 26) = 1 gives "B", then col becomes 1, which gives "A", so
// the result is "AB"; 0 or less gives "".
std::string colName(int col) {
  std::string letters;
  while (col > 0) {
    const int digit = (col - 1) % 26;
    letters.insert(letters.begin(), static_cast<char>('A' + digit));
    col = (col - 1) / 26;
  }
  return letters;
}

// A plain address only, with no "$", sheet or spaces. A row starting with "0" ("A01") or longer
// than 10 digits is rejected before parsing, so row cannot overflow.
std::optional<CellKey> parseAddress(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z'))) ++i;
  const int col = colNum(text.substr(0, i));
  if (col == 0 || i == text.size() || text[i] == '0' || text.size() - i > 10) return std::nullopt;
  long long row = 0;
  for (; i < text.size(); ++i) {
    if (!isDigit(text[i])) return std::nullopt;
    row = row * 10 + (text[i] - '0');
  }
  if (row < 1 || row > kMaxRow) return std::nullopt;
  return CellKey{static_cast<int>(row), col};
}

// For example, row 5, column 28 gives "AB5".
std::string addressText(CellKey cell) { return colName(cell.col) + std::to_string(cell.row); }

}  // namespace tvx::formula
