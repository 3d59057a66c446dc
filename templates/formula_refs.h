#pragma once
// References as they are written in formula texts: found with their place in the text, so
// that a formula can be copied to another cell, follow its rows when lines are inserted, or
// follow a renamed sheet, with every other character left as the user wrote it.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "templates/formula_value.h"

namespace tvx::formula {

/// One reference in a formula text: its bytes, the sheet it names and its corners with their
/// "$" marks (a marked column or row stays put when the formula is copied).
struct RefToken {
  std::size_t begin = 0;  ///< first byte of the reference (its sheet, when it has one)
  std::size_t end = 0;    ///< one past its last byte
  bool hasSheet = false;
  std::string sheet;    ///< quotes undone
  bool quoted = false;  ///< the sheet was written in quotes
  CellKey first;
  CellKey second;  ///< the same as `first` for a single cell
  bool isRange = false;
  bool colFixed[2] = {false, false};  ///< "$" before the letters of the first and second corner
  bool rowFixed[2] = {false, false};  ///< "$" before the digits
};

/// Every reference of a formula text (with or without its "="), outside quoted texts, read by
/// the same token rules as the formula parser: a cell followed by "(" is a call, not a cell.
std::vector<RefToken> findReferences(std::string_view formula);

/// A sheet name as a reference writes it: bare when the parser reads it so (FILLIN), else in
/// single quotes with inner quotes doubled ('TURN & C''BORE').
std::string sheetPrefix(std::string_view sheet);

/// The reference written out: `sheet` (when the token has one, in quotes when it was quoted or
/// needs them) with "!", then the corners with their "$" marks.
std::string referenceText(const RefToken& ref);

/// The formula with each reference replaced by what `replace` gives (nothing: kept as written).
std::string rewriteReferences(std::string_view formula,
                              const std::function<std::optional<std::string>(const RefToken&)>& replace);

/// A formula copied from one cell to another, as the spreadsheet fills a shared formula: the
/// unmarked columns and rows move by the offset; a corner moved off the sheet reads "#REF!".
std::string shiftFormula(std::string_view formula, int rows, int cols);

}  // namespace tvx::formula
