#pragma once
// Small character tests and scans shared by the tool table's readers of program text.
#include <optional>
#include <string>
#include <string_view>

#include "engine/lexer.h"  // isBlank, isDigit, isLetter, trimBlanks, upperCase

namespace tvx {

/// A character of a word, as a regular expression's \w sees it.
inline bool isWordChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

/// The first centre-drill size written as "#" and a number (blanks allowed after #), if any.
std::optional<int> centerDrillSizeInName(std::string_view name);

}  // namespace tvx
