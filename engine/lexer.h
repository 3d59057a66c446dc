#pragma once
// The block reader: how one line of a part program is read as a Fanuc-style control reads
// it. Comments, block delete, program numbers, variables, address words and the
// decimal-point rule that scales numbers written without a point.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/numfmt.h"

namespace tvx {

/// One address word: a letter and its number.
struct Word {
  char letter = 0;   ///< upper-case address letter A–Z
  double value = 0;  ///< the number after the decimal-point rule
  std::string raw;   ///< the number as written ("25", "-1.", ".5")
  bool dp = false;   ///< the number was written with a decimal point
  /// Written after a comma (",C.05", ",R.03"): a chamfer or round between this move and the
  /// next, not the block's own C or R.
  bool comma = false;
};

/// A word the decimal-point rule scaled: written "X25", read as X0.0025.
struct UnpointedWord {
  char letter = 0;   ///< upper-case address letter
  std::string raw;   ///< the number as written ("25", "+5")
  double value = 0;  ///< the number after scaling
};

/// The words of one line in their order, with the decimal-point list.
struct Block {
  std::vector<Word> words;
  /// One entry per scaled, non-zero word other than R.
  std::vector<UnpointedWord> dpl;
  /// The code the words were read from, variables substituted ("G4 X1000").
  std::string code;
};

/// What reading a line gave.
enum class BlockKind { Skipped, Malformed, Block };

/// Why a line is malformed: text that is no word, or an angle word ",A" (the control's
/// direct-drawing angle, which is not read).
enum class MalformedWhy { Text, CommaAngle };

/// The result of reading one line: skipped, malformed (with its code text) or a block.
struct BlockRead {
  BlockKind kind = BlockKind::Skipped;
  std::string code;  ///< for a malformed line: its code as the user wrote it, comments removed
  MalformedWhy why = MalformedWhy::Text;  ///< for a malformed line: what could not be read
  Block block;                            ///< for a block: the words
};

/// The interpreter's variable table: variable number to value.
using Variables = std::map<std::uint64_t, double>;

/// Reads one line: comments, percent lines, block delete, colon program numbers, a bare N,
/// variables (an assignment updates `vars` and is skipped), words and the decimal-point rule.
BlockRead readBlock(std::string_view line, Variables& vars, Unit unit, bool blockDelete);

/// The first reading steps alone (comments, percent, block delete, colon, bare N): the code
/// to read on, or nothing when the line is skipped. Lets the interpreter check the code
/// before variables and words are taken.
std::optional<std::string> blockCode(std::string_view line, bool blockDelete);

/// The last reading steps on the code blockCode gave: variables, words and scaling.
BlockRead readCode(std::string_view code, Variables& vars, Unit unit);

/// The line without its comments: "(" to the next ")" or the line's end, ";" to the end.
std::string codePart(std::string_view line);

/// The texts inside the line's comments, in order, without the brackets or the semicolon.
std::vector<std::string> commentTexts(std::string_view line);

/// True when the line is nothing but one comment (blanks around it allowed).
bool isOnlyComment(std::string_view line);

/// The program number of an O line ("O10", ":0010", ": O10" after leading blanks), else nothing.
/// The interpreter gives it the raw line (a comment in front disqualifies it); the outline
/// gives it the code part.
std::optional<std::uint64_t> oLineNumber(std::string_view text);

/// Text helpers shared by the program-text analyses (ASCII only: program text is not localised).
inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
inline bool isLetter(char c) { return isUpperLetter(c) || (c >= 'a' && c <= 'z'); }
inline char upperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

/// The text upper-cased (ASCII letters only).
std::string upperCase(std::string_view text);

/// The text without blanks at either end.
std::string_view trimBlanks(std::string_view text);

/// The text without a UTF-8 byte-order mark at its start: Windows editors write one, and it is
/// no part of the first line (a marked "%" would read as a malformed block).
std::string_view withoutByteOrderMark(std::string_view text);

/// The program text split on line feeds (an empty text is one empty line).
std::vector<std::string_view> splitLines(std::string_view text);

/// The value of a run of digits, saturating instead of overflowing.
std::uint64_t digitsValue(std::string_view digits);

}  // namespace tvx
