#pragma once
// Private helpers shared by the transform sources: lines with their carriage returns, and
// address words found inside a code piece.
#include <string>
#include <string_view>
#include <vector>

#include "engine/lexer.h"
#include "engine/numfmt.h"

namespace tvx::detail {

/// The lines of a text; a line's "\r" (files from Windows) is held apart and put back.
struct ProgramLines {
  std::vector<std::string> lines;
  std::vector<bool> cr;
};

ProgramLines splitLines(const std::string& text);
std::string joinLines(const ProgramLines& lines);

inline char upper(char c) { return upperChar(c); }

/// One address word inside a code piece: letter, blanks, optional sign, blanks, number.
struct WordSpan {
  size_t start = 0;       ///< position of the letter
  size_t end = 0;         ///< one past the last digit
  char letter = 0;        ///< upper case
  std::string gapLetter;  ///< blanks between the letter and the sign (or number)
  char sign = 0;          ///< '+', '-' or 0
  std::string gapSign;    ///< blanks between the sign and the number
  std::string number;     ///< digits with an optional point, as written
  bool point = false;     ///< the number has a decimal point
};

/// Every word of the given letters in a code piece, left to right: the letter not after a
/// letter or "#", the number not followed by "#" or "[" (a macro expression, not a value).
std::vector<WordSpan> findWords(std::string_view code, std::string_view letters);

/// The word's value; a number without a point is read in increments of the unit.
double wordValue(const WordSpan& word, Unit unit);

/// Whether the code holds the G code `number` (G, blanks, leading zeros, the number, not
/// after a letter, not followed by a digit or point).
bool hasGCode(std::string_view code, int number);

/// Whether the code holds any G code in [low, high].
bool hasGCodeIn(std::string_view code, int low, int high);

/// A G code and where its letter stands.
struct CodeAt {
  int number;
  size_t at;
};

/// Every plain G code of the code, left to right.
std::vector<CodeAt> gCodes(std::string_view code);

/// Where the first G code in [low, high] stands in the code, or npos.
size_t findGCodeIn(std::string_view code, int low, int high);

/// Whether the code holds the code `number` of this letter ('M', 97), as for hasGCode.
bool hasCode(std::string_view code, char letter, int number);

/// Whether the code holds a word of this letter with a number (not after a letter).
bool hasWord(std::string_view code, char letter);

/// Replaces the spans [start, end) of `code` by the given texts; spans are in order.
struct Edit {
  size_t start;
  size_t end;
  std::string text;
};
std::string applyEdits(std::string_view code, const std::vector<Edit>& edits);

/// "" or "s" for a count.
inline const char* plural(long n) { return n == 1 ? "" : "s"; }

}  // namespace tvx::detail
