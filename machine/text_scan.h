#pragma once
// Small character tests and scans shared by the tool table's readers of program text.
#include <optional>
#include <string>
#include <string_view>

namespace tvx {

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
/// A character of a word, as a regular expression's \w sees it.
inline bool isWordChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

/// The text without blanks at either end.
std::string trimBlanks(std::string_view text);

/// The text with a–z upper-cased; other bytes (UTF-8 included) unchanged.
std::string upperAscii(std::string_view text);

/// The first centre-drill size written as "#" and a number (blanks allowed after #), if any.
std::optional<int> centerDrillSizeInName(std::string_view name);

}  // namespace tvx
