#pragma once
// Whole-program rewrites of the ✎ Format menu: spacing, decimals, zeros, semicolons,
// renumbering, shift and mirror, unit conversion. Each reads and rewrites the code pieces
// of the lines only, never a comment, and either changes the text completely or not at all.
#include <string>
#include <string_view>
#include <vector>

#include "engine/numfmt.h"

namespace tvx {

/// One piece of a line: code, or a comment ("(" to ")" or the line's end, ";" to the end).
struct LinePiece {
  bool code = true;  ///< false for a comment piece
  std::string text;  ///< the piece as written
};

/// Cuts a line into alternating code and comment pieces; joined they give the line back.
std::vector<LinePiece> codeSegments(std::string_view line);

/// A line that renumbering and shifting leave alone: blank, "%…", or nothing but comments.
bool isSkippedLine(std::string_view line);

/// A program-number line: after blanks, "O" and a digit, or ":" with an optional "O" and a digit.
bool isOLine(std::string_view line);

/// For each line, the index of the program it belongs to; it increases at every O line.
std::vector<int> programIndexes(const std::vector<std::string>& lines);

/// A rewritten value written like the old number: at least its decimals (more when the value
/// needs them, up to 4 in inches and 3 in millimetres), "2." for whole values, no sign on
/// zero, and no leading zero when the old number had none (".5" -> "-.25").
std::string formatLike(double value, std::string_view oldNumber, Unit unit);

/// What a transform did. When nothing changed, `text` is the old text and `message` says why.
struct TransformResult {
  bool changed = false;     ///< the text was rewritten
  bool keepDialog = false;  ///< the message is an error for the open dialog, which stays open
  std::string text;         ///< the whole new text
  std::string message;      ///< the short report for the user
};

/// Inserts a blank after every digit or point that is directly followed by a letter.
TransformResult addSpaces(const std::string& text);

/// Removes every blank from the code, keeping one blank before a comment that had one.
TransformResult removeSpaces(const std::string& text);

/// Gives X Y Z U W I J K R words `places` decimals (rounded, held to 1–6); real digits stay.
TransformResult setDecimalPlaces(const std::string& text, double places, Unit marked);

/// Drops trailing zeros, extra leading zeros and plus signs of words with a decimal point.
TransformResult trimZeros(const std::string& text, bool dropLeadingZero);

/// Appends ";" to every line that is code and has none yet.
TransformResult addSemicolons(const std::string& text);

/// Whether pressing Enter at the end of this line appends ";" when automatic semicolons are on.
bool lineNeedsSemicolon(std::string_view line);

/// The three things the renumber dialog can do.
enum class RenumberMode { Every, Existing, Remove };

/// Adds, renumbers or removes N numbers, keeping G70–G73 P/Q, M97 P and GOTO targets right.
TransformResult renumberBlocks(const std::string& text, RenumberMode mode, double start, double step);

/// What the shift / mirror dialog asks for.
struct ShiftMirrorRequest {
  bool mirror = false;       ///< mirror about `amount` instead of shifting by it
  char axis = 'Z';           ///< 'X', 'Y' or 'Z'
  std::string amount;        ///< as typed in the amount box
  bool mill = false;         ///< mill rules instead of lathe rules
  int first = -1;            ///< first line of the range (0-based), -1 for the whole program
  int last = -1;             ///< last line of the range, inclusive
  Unit marked = Unit::Inch;  ///< the unit marked for the program when it has no G20/G21
};

/// Shifts or mirrors one axis of the absolute moves, flipping the signs and arc directions
/// that a mirror turns around; lines with G28, G50, G4 and the like are left alone.
TransformResult shiftMirror(const std::string& text, const ShiftMirrorRequest& request);

/// The text of a unit conversion and the unit the program is marked in afterwards.
struct UnitConversion {
  TransformResult result;
  Unit unit = Unit::Inch;  ///< the program unit after the conversion
  double factor = 1;       ///< what every length was multiplied by (1 when nothing converted)
  int values = 0;          ///< how many words were converted
};

/// Converts every length word to the target unit and G20 <-> G21; the caller scales the
/// Settings and tool lengths with `factor` and keeps the snapshots for the exact way back.
UnitConversion convertUnits(const std::string& text, Unit marked, Unit target);

/// The message of a conversion that was undone by restoring the earlier snapshot.
std::string unitRestoredMessage(Unit target);

/// A Settings or tool length multiplied by the factor and rounded to 4 decimals.
double scaleLength(double value, double factor);

/// The Settings fields that are lengths and are scaled by a unit conversion.
extern const std::vector<std::string> kSettingsLengthFields;

/// The tool fields that are lengths and are scaled by a unit conversion.
extern const std::vector<std::string> kToolLengthFields;

}  // namespace tvx
