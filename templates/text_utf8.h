#pragma once
// Texts as Unicode characters: the spreadsheet counts "Ø" as one character where UTF-8 holds
// two bytes. A byte that is not part of a well-formed character counts as one character, so
// stray bytes never break a count or a cut.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::formula {

/// The byte offset where each character starts, and the text's length at the end.
std::vector<std::size_t> charStarts(std::string_view text);

/// Upper case of Latin, Greek and Cyrillic letters; other characters unchanged.
std::string upperText(std::string_view text);

/// Lower case of Latin, Greek and Cyrillic letters; other characters unchanged.
std::string lowerText(std::string_view text);

}  // namespace tvx::formula
