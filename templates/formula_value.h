#pragma once
// Values of the spreadsheet formula engine and the spreadsheet's rules for them: how a value
// reads as text, number or truth, how two values compare, and how numbers round. Templates
// build G-code lines from these texts, so each rule follows the spreadsheet to the last digit.
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tvx::formula {

/// The error values a formula can give; each shows as its code ("#DIV/0!").
enum class ErrorCode : std::uint8_t { Value, Name, Ref, Div0, Circ };

/// The code an error shows: "#VALUE!", "#NAME?", "#REF!", "#DIV/0!" or "#CIRC!".
const char* errorText(ErrorCode code);

/// The kinds of value. Blank is an empty cell or a left-out argument, distinct from "" and 0.
enum class ValueKind : std::uint8_t { Blank, Number, Text, Boolean, Error, Range };

/// The last row an address can name; beyond it row arithmetic could overflow an int.
constexpr int kMaxRow = 1000000000;

/// A cell by row and column, both from 1 (A1 is row 1, column 1). Orders row by row.
struct CellKey {
  int row = 1;
  int col = 1;
  auto operator<=>(const CellKey&) const = default;
};

struct Range;

/// One value. A number may be non-finite: it stays a number and shows "#NUM!".
struct Value {
  ValueKind kind = ValueKind::Blank;
  bool boolean = false;
  ErrorCode error = ErrorCode::Value;
  double number = 0;
  std::string text;
  std::shared_ptr<const Range> range;
};

/// The cells of a rectangle on one sheet. Only cells with content are listed (row by row,
/// left to right); every other cell of the rectangle is blank. Listing only those keeps a
/// large rectangle over a few filled cells cheap.
struct Range {
  int sheet = 0;
  CellKey first;  ///< top-left corner
  CellKey last;   ///< bottom-right corner
  std::vector<std::pair<CellKey, Value>> cells;

  /// The value a range stands for where one value is needed: its top-left cell's.
  const Value& firstValue() const;
  /// How many cells the rectangle holds.
  std::uint64_t size() const;
  /// Every cell's value, row by row, left to right, blanks included.
  std::vector<Value> values() const;
};

/// The blank marker: an empty cell or a left-out argument.
Value blankValue();
// Values of each kind.
Value numberValue(double number);
Value textValue(std::string text);
Value booleanValue(bool boolean);
Value errorValue(ErrorCode code);
Value rangeValue(std::shared_ptr<const Range> range);

/// A range's first value; any other value as it is.
const Value& single(const Value& value);

/// True for stored content that is a formula: a text starting with "=" and longer than that.
bool isFormula(const Value& content);

/// True for a value IFERROR replaces: an error, or a number that shows "#NUM!".
bool showsError(const Value& value);

/// The value as the spreadsheet shows it: blank "", errors their code, "TRUE"/"FALSE", whole
/// numbers all digits, others at 15 significant digits in the shortest form (10 significant
/// digits with an exponent, "1.5E-07", below 1e-6), a non-finite number "#NUM!".
std::string toText(const Value& value);

/// The value as a number (blank 0, TRUE 1, trimmed text "" 0 or a number's text); the error
/// raised when it is an error or a text that is no number (#VALUE!).
std::optional<ErrorCode> toNumber(const Value& value, double& number);

/// The value as a truth (blank false, number not 0, text TRUE or FALSE in any case); the error
/// raised when it is an error or any other text (#VALUE!).
std::optional<ErrorCode> toBoolean(const Value& value, bool& truth);

/// A text that spells a number in full ("  2.5 ", "-1e3", ".5"), or nothing.
std::optional<double> numberFromText(std::string_view text);

/// -1, 0 or 1 for two values that are not errors: a blank takes the other's kind (0, "" or
/// FALSE); numbers < texts < booleans; texts without case; numbers equal within 1e-12 of the
/// larger magnitude (at least 1).
int compareValues(const Value& a, const Value& b);

/// Rounds half away from zero to `decimals` digits (negative: tens, hundreds). A magnitude a
/// hair below the half (binary 1.005 is 1.00499…) is nudged up by 1e-9 of itself first.
double roundDecimals(double x, int decimals);

/// Away from zero to `decimals` digits, forgiving 1e-9 of binary noise.
double roundUpDecimals(double x, int decimals);

/// Toward zero to `decimals` digits, forgiving 1e-9 of binary noise.
double roundDownDecimals(double x, int decimals);

/// Column letters to number: A 1, Z 26, AA 27; 0 when not 1–3 letters.
int colNum(std::string_view letters);

/// Column number to letters: 1 A, 27 AA; empty below 1.
std::string colName(int col);

/// An A1 address (letters in either case, no "$"), or nothing when the text is not one.
std::optional<CellKey> parseAddress(std::string_view text);

/// The A1 address of a cell.
std::string addressText(CellKey cell);

}  // namespace tvx::formula
