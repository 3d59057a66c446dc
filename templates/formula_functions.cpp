/*
 * Holds the function table and evaluates every function that takes all its arguments already
 * evaluated, together with the binary and unary operators. callFunction sends SUM, MIN and MAX to
 * aggregate, which looks inside ranges. For any other function, the first argument showing an
 * error is returned at once, before dispatch. After that, small helpers turn arguments into
 * numbers or counts, build FIXED and TEXT output through decimalText, and cut text by character
 * rather than by byte. The lookups scan the table in order, so a function not listed there cannot
 * be called.
 */
#include "templates/formula_functions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "templates/text_utf8.h"

namespace tvx::formula {
namespace {

// Argument bounds per function, with -1 meaning no upper limit. The evaluator rejects a call whose
// count falls outside them before callFunction runs, so a function with minArgs 1 may read args[0]
// without checking.
constexpr FunctionInfo kFunctions[] = {
    {"IF", Func::If, 1, 3},           {"IFERROR", Func::IfError, 2, 2},
    {"CHOOSE", Func::Choose, 2, -1},  {"AND", Func::And, 0, -1},
    {"OR", Func::Or, 0, -1},          {"NOT", Func::Not, 1, 1},
    {"SUM", Func::Sum, 0, -1},        {"MIN", Func::Min, 0, -1},
    {"MAX", Func::Max, 0, -1},        {"ROUND", Func::Round, 1, 2},
    {"ROUNDUP", Func::RoundUp, 1, 2}, {"ROUNDDOWN", Func::RoundDown, 1, 2},
    {"TRUNC", Func::Trunc, 1, 2},     {"INT", Func::Int, 1, 1},
    {"ABS", Func::Abs, 1, 1},         {"SQRT", Func::Sqrt, 1, 1},
    {"SIN", Func::Sin, 1, 1},         {"COS", Func::Cos, 1, 1},
    {"TAN", Func::Tan, 1, 1},         {"ATAN", Func::Atan, 1, 1},
    {"ASIN", Func::Asin, 1, 1},       {"ACOS", Func::Acos, 1, 1},
    {"PI", Func::Pi, 0, 0},           {"RADIANS", Func::Radians, 1, 1},
    {"DEGREES", Func::Degrees, 1, 1}, {"MOD", Func::Mod, 2, 2},
    {"FIXED", Func::Fixed, 1, 3},     {"TEXT", Func::Text, 2, 2},
    {"VALUE", Func::ValueOf, 1, 1},   {"LEN", Func::Len, 1, 1},
    {"UPPER", Func::Upper, 1, 1},     {"LOWER", Func::Lower, 1, 1},
    {"TRIM", Func::Trim, 1, 1},       {"CONCATENATE", Func::Concatenate, 0, -1},
    {"CONCAT", Func::Concat, 0, -1},  {"LEFT", Func::Left, 1, 2},
    {"RIGHT", Func::Right, 1, 2},     {"MID", Func::Mid, 3, 3},
};

// Beyond these a count of decimals means nothing for a double; FIXED stops where the
// spreadsheet does.
constexpr double kMaxDecimals = 400;
// FIXED with more than 127 decimals either way is #VALUE!, while ROUND and similar functions clamp
// to 400 instead.
constexpr int kMaxFixedDecimals = 127;

using Args = std::span<const Value>;

// Argument i as a number; `fallback` when it was not given at all (a left-out one is blank: 0).
std::optional<ErrorCode> numberArg(Args args, std::size_t i, double& out, double fallback = 0) {
  // An argument that was left out takes the fallback. For example, ROUND(2.5) reads its decimals
  // as 0.
  if (i >= args.size()) {
    out = fallback;
    return std::nullopt;
  }
  return toNumber(args[i], out);
}

// A count (decimals, characters): the number truncated; non-finite raises #VALUE!.
std::optional<ErrorCode> countArg(Args args, std::size_t i, double& out, double fallback) {
  // Counts truncate toward zero: 2.9 becomes 2 and -1.5 becomes -1. Infinity and NaN are refused
  // so the later int casts stay defined.
  if (auto e = numberArg(args, i, out, fallback)) return e;
  if (!std::isfinite(out)) return ErrorCode::Value;
  out = std::trunc(out);
  return std::nullopt;
}

// Clamping before the cast keeps the int in range. ROUND(x, 1e9) rounds at 400 places.
int decimalsOf(double count) { return static_cast<int>(std::clamp(count, -kMaxDecimals, kMaxDecimals)); }

// A comma goes before each digit that has a multiple of three digits after it. For "1234567" (n=7)
// that is i=1 and i=4, giving "1,234,567".
std::string withThousands(const std::string& digits) {
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Called only with a non-negative whole value. The largest finite double prints as 309 digits,
// which fits in the buffer.
std::string digitsOf(double whole) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.0f", whole);
  return buffer;
}

// x rounded by the rounding rule and written with exactly `decimals` digits after the point
// (none when decimals <= 0). Digits past the 15th significant one are written as zeros, as
// the spreadsheet does, instead of the double's binary tail.
std::string decimalText(double x, int decimals, bool commas) {
  // roundAt limits the output to 15 significant digits. For 1234.5678 at 2 decimals, floor(log10)
  // is 3 and 14-3 is 11, so roundAt is 2. For 1e20 it is 14-20=-6, so the value rounds to
  // millions. Zero skips log10 and uses min(decimals, 15).
  const double magnitude = std::fabs(x);
  int roundAt = std::min(decimals, 15);
  if (magnitude > 0) roundAt = std::min(decimals, 14 - static_cast<int>(std::floor(std::log10(magnitude))));
  const double rounded = roundDecimals(magnitude, roundAt);
  std::string whole;
  std::string fraction;
  if (roundAt <= 0) {
    whole = digitsOf(rounded);
  } else {
    // Scales the value to a whole number, then splits its digits. For 0.05 at 2 places the digits
    // are "5", padded to "005", giving whole "0" and fraction "05".
    std::string digits = digitsOf(std::round(rounded * std::pow(10.0, roundAt)));
    const auto places = static_cast<std::size_t>(roundAt);
    if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
    whole = digits.substr(0, digits.size() - places);
    fraction = digits.substr(digits.size() - places);
  }
  // Places that roundAt cut off, or a fraction that was never made, are filled with zeros up to
  // the requested decimals.
  if (decimals > 0) fraction.resize(static_cast<std::size_t>(decimals), '0');
  // The minus sign appears only when something nonzero remains, so -0.001 at 2 decimals shows
  // "0.00".
  std::string out = x < 0 && rounded != 0 ? "-" : "";
  out += commas ? withThousands(whole) : whole;
  if (decimals > 0) out += "." + fraction;
  return out;
}

// SUM, MIN and MAX: a range gives its numbers only; any other argument is converted.
Value aggregate(Func func, Args args) {
  double sum = 0;
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  const auto take = [&](double x) {
    sum += x;
    low = std::min(low, x);
    high = std::max(high, x);
  };
  for (const Value& arg : args) {
    if (arg.kind == ValueKind::Range) {
      for (const auto& [cell, v] : arg.range->cells) {
        // A range gives back the first error among its cells. Text and boolean cells in a range
        // are skipped, unlike direct arguments, which are converted.
        if (v.kind == ValueKind::Error) return v;
        if (v.kind == ValueKind::Number) take(v.number);
      }
      continue;
    }
    double x = 0;
    if (auto e = toNumber(arg, x)) return errorValue(*e);
    take(x);
  }
  if (func == Func::Sum) return numberValue(sum);
  return numberValue(func == Func::Min ? low : high);  // none: non-finite, shown "#NUM!"
}

// charStarts has one more entry than there are characters, so starts[length] marks the end of the
// text. That lets cut take bytes between character boundaries.
Value textPart(Func func, Args args) {
  const std::string text = toText(args[0]);
  const std::vector<std::size_t> starts = charStarts(text);
  const double length = static_cast<double>(starts.size() - 1);
  // The index is clipped to length before any cast, and an empty span returns early, so every
  // index stays within [0, length]. For RIGHT("abcdef", 2), from is 4 and end is 6, giving "ef". A
  // count of 10 gives from 0, the whole text.
  const auto cut = [&](double from, double count) {  // characters [from, from + count), clipped
    const double end = std::min(length, from + count);
    if (from >= end) return textValue("");
    return textValue(
        text.substr(starts[static_cast<std::size_t>(from)],
                    starts[static_cast<std::size_t>(end)] - starts[static_cast<std::size_t>(from)]));
  };
  if (func == Func::Mid) {
    double start = 0;
    double count = 0;
    if (auto e = countArg(args, 1, start, 1)) return errorValue(*e);
    if (auto e = countArg(args, 2, count, 0)) return errorValue(*e);
    // MID starts counting at 1. MID("abc", 5, 2) gives from 4 but end only 3, so the result is "".
    if (start < 1 || count < 0) return errorValue(ErrorCode::Value);
    return cut(start - 1, count);
  }
  double count = 0;
  if (auto e = countArg(args, 1, count, 1)) return errorValue(*e);
  if (count < 0) return errorValue(ErrorCode::Value);
  if (func == Func::Left) return cut(0, count);
  return cut(std::max(0.0, length - count), count);
}

// Only the space character counts as a blank. Runs of spaces collapse to one and none remain at
// either end, so "  a  b " becomes "a b".
std::string trimBlanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// TEXT's format: "0.000" or ".00" give that many decimals; anything else a whole number.
int formatDecimals(const std::string& format) {
  // Counts the zeros that directly follow the first ".0". For "0.000", point is 1 and end stops at
  // 5, giving 3. "0.0#0" gives 1, and a format with no ".0" gives 0.
  const std::size_t point = format.find(".0");
  if (point == std::string::npos) return 0;
  std::size_t end = point + 1;
  while (end < format.size() && format[end] == '0') ++end;
  return static_cast<int>(end - point - 1);
}

// Reached after the argument has become a number, so VALUE only returns that conversion. Any
// function not handled here or earlier is #VALUE!.
Value mathFunction(Func func, double x) {
  switch (func) {
    case Func::Int:
      return numberValue(std::floor(x));
    case Func::Abs:
      return numberValue(std::fabs(x));
    case Func::Sqrt:
      return numberValue(std::sqrt(x));
    case Func::Sin:
      return numberValue(std::sin(x));
    case Func::Cos:
      return numberValue(std::cos(x));
    case Func::Tan:
      return numberValue(std::tan(x));
    case Func::Atan:
      return numberValue(std::atan(x));
    case Func::Asin:
      return numberValue(std::asin(x));
    case Func::Acos:
      return numberValue(std::acos(x));
    case Func::Radians:
      return numberValue(x * std::numbers::pi / 180);
    case Func::Degrees:
      return numberValue(x * 180 / std::numbers::pi);
    case Func::ValueOf:
      return numberValue(x);
    default:
      return errorValue(ErrorCode::Value);
  }
}

}  // namespace

// The match is exact, so the name has to arrive already in upper case.
const FunctionInfo* findFunction(std::string_view name) {
  for (const FunctionInfo& info : kFunctions)
    if (name == info.name) return &info;
  return nullptr;
}

const FunctionInfo& functionInfo(Func func) {
  for (const FunctionInfo& info : kFunctions)
    if (info.func == func) return info;
  // A function absent from the table falls back to the first row. The evaluator turns
  // Func::Unknown into #NAME? before it asks for the row.
  return kFunctions[0];
}

Value callFunction(Func func, Args args) {
  // SUM, MIN and MAX look into ranges, in argument order.
  if (func == Func::Sum || func == Func::Min || func == Func::Max) return aggregate(func, args);
  // Errors flow through every other function: the first argument holding one is the answer.
  for (const Value& arg : args)
    if (single(arg).kind == ValueKind::Error) return single(arg);
  switch (func) {
    case Func::Not: {
      bool truth = false;
      if (auto e = toBoolean(args[0], truth)) return errorValue(*e);
      return booleanValue(!truth);
    }
    case Func::Round:
    case Func::RoundUp:
    case Func::RoundDown:
    case Func::Trunc: {
      double x = 0;
      double n = 0;
      if (auto e = numberArg(args, 0, x)) return errorValue(*e);
      // With no decimals given, the value rounds to a whole number.
      if (auto e = countArg(args, 1, n, 0)) return errorValue(*e);
      const int decimals = decimalsOf(n);
      if (func == Func::Round) return numberValue(roundDecimals(x, decimals));
      if (func == Func::RoundUp) return numberValue(roundUpDecimals(x, decimals));
      return numberValue(roundDownDecimals(x, decimals));
    }
    case Func::Pi:
      return numberValue(std::numbers::pi);
    case Func::Mod: {
      double x = 0;
      double y = 0;
      if (auto e = numberArg(args, 0, x)) return errorValue(*e);
      if (auto e = numberArg(args, 1, y)) return errorValue(*e);
      // The formula x - y*floor(x/y) would give a non-finite number here; the spreadsheet says #DIV/0!.
      if (y == 0) return errorValue(ErrorCode::Div0);
      // The result takes the divisor's sign: MOD(-7, 3) is -7 - 3*floor(-2.33...) = -7 + 9 = 2.
      return numberValue(x - y * std::floor(x / y));
    }
    case Func::Fixed:
    case Func::Text: {
      double x = 0;
      if (auto e = numberArg(args, 0, x)) return errorValue(*e);
      int decimals = 0;
      bool commas = false;
      if (func == Func::Fixed) {
        double n = 0;
        // FIXED defaults to 2 decimals. A true third argument turns the thousands commas off.
        if (auto e = countArg(args, 1, n, 2)) return errorValue(*e);
        if (std::fabs(n) > kMaxFixedDecimals) return errorValue(ErrorCode::Value);
        decimals = static_cast<int>(n);
        bool noCommas = false;
        if (args.size() > 2)
          if (auto e = toBoolean(args[2], noCommas)) return errorValue(*e);
        commas = !noCommas;
      } else {
        decimals = formatDecimals(toText(args[1]));
      }
      // Infinity and NaN come back as numbers rather than being formatted as text.
      if (!std::isfinite(x)) return numberValue(x);
      return textValue(decimalText(x, decimals, commas));
    }
    case Func::Len:
      // Counts characters, not bytes, because it uses the same character starts as LEFT, RIGHT and
      // MID.
      return numberValue(static_cast<double>(charStarts(toText(args[0])).size() - 1));
    case Func::Upper:
      return textValue(upperText(toText(args[0])));
    case Func::Lower:
      return textValue(lowerText(toText(args[0])));
    case Func::Trim:
      return textValue(trimBlanks(toText(args[0])));
    case Func::Concatenate:
    case Func::Concat: {
      std::string out;
      for (const Value& arg : args) out += toText(arg);
      return textValue(std::move(out));
    }
    case Func::Left:
    case Func::Right:
    case Func::Mid:
      return textPart(func, args);
    default: {
      double x = 0;
      if (auto e = numberArg(args, 0, x)) return errorValue(*e);
      return mathFunction(func, x);
    }
  }
}

// Comparisons and & run before any conversion to numbers, so text can be compared and joined. When
// both operands hold errors, the left one wins.
Value applyBinary(Op op, const Value& left, const Value& right) {
  const Value& a = single(left);
  const Value& b = single(right);
  if (a.kind == ValueKind::Error) return a;
  if (b.kind == ValueKind::Error) return b;
  switch (op) {
    case Op::Join:
      return textValue(toText(a) + toText(b));
    case Op::Eq:
      return booleanValue(compareValues(a, b) == 0);
    case Op::Ne:
      return booleanValue(compareValues(a, b) != 0);
    case Op::Lt:
      return booleanValue(compareValues(a, b) < 0);
    case Op::Gt:
      return booleanValue(compareValues(a, b) > 0);
    case Op::Le:
      return booleanValue(compareValues(a, b) <= 0);
    case Op::Ge:
      return booleanValue(compareValues(a, b) >= 0);
    default:
      break;
  }
  double x = 0;
  double y = 0;
  if (auto e = toNumber(a, x)) return errorValue(*e);
  if (auto e = toNumber(b, y)) return errorValue(*e);
  switch (op) {
    case Op::Add:
      return numberValue(x + y);
    case Op::Sub:
      return numberValue(x - y);
    case Op::Mul:
      return numberValue(x * y);
    case Op::Div:
      return y == 0 ? errorValue(ErrorCode::Div0) : numberValue(x / y);
    default:
      // Every operator not named above reaches pow here.
      return numberValue(std::pow(x, y));
  }
}

Value applyUnary(Op op, const Value& operand) {
  if (op == Op::Plus) return operand;
  double x = 0;
  if (auto e = toNumber(operand, x)) return errorValue(*e);
  // Every operator other than Neg divides by 100 here, so 50% becomes 0.5.
  return numberValue(op == Op::Neg ? -x : x / 100);
}

}  // namespace tvx::formula
