#pragma once
// The interpreter's problems: one maker per kind, each the one place its message is written.
// A maker gives the kind, the message, the warning flag and the values a fix needs; the
// caller adds the line, the point and the tool.
#include <string>
#include <vector>

#include "engine/lexer.h"
#include "engine/problem_kinds.h"

namespace tvx::problems {

Problem moveCap();
Problem bareM98();
Problem malformedBlock(const std::string& code);
/// A block holding the angle word ",A": malformed, and the message says which word.
Problem commaAngle(const std::string& code);
Problem unsupportedWord(char letter, const std::string& raw);
Problem unsupportedG(double g);
Problem unknownMCode(double m);
Problem moreNoDecimal();
/// The scaled words of a line; `mm` for a millimetre program.
Problem noDecimalPoint(const std::vector<UnpointedWord>& words, bool mm);
Problem incrementalMode();
Problem yOnLathe();
Problem uwOnMill();
/// A corner round (`round`) or chamfer of `size` on a move of length `len` (per side in X).
Problem cornerTooBig(bool round, double size, double len, bool perSide);

/// Why a comma corner (",C" or ",R") could not be drawn.
enum class CornerSkip {
  NotLineFeed,  ///< the block is no straight G1 feed (a rapid, an arc or a thread)
  NoNextMove,   ///< no move follows to turn into
  NextArc,      ///< the next move is an arc
  NoTurn,       ///< the next move runs on in the same line (or straight back)
};
/// A comma corner round (`round`) or chamfer of `size` that is not drawn, and why.
Problem cornerNotDrawn(bool round, double size, CornerSkip why);
Problem arcSameEnds();
Problem arcRadiusTooSmall();
/// An arc of mode 2 or 3 without its centre words `a`/`b` and without R.
Problem arcWordsMissing(int mode, char a, char b);
Problem arcRadiusMismatch(double start, double end);
Problem m97NoP();
Problem m97LineNotFound(double p);
Problem nestingTooDeep();
Problem m98NoP();
Problem subprogramNotFound(long number);
Problem subprogramClosed(long number);
Problem stepLimit();
/// An O program the text says is not called, with the program's own reason.
Problem notCalled(long number, const std::string& reason);
Problem uncalledSubprogram(long number);
Problem noPercentStart();
Problem noPercentEnd();
Problem noM30();
/// The cycle problems name their cycle by its G number; P and Q as written.
Problem cycleInsideProfile(int code);
Problem cycleBlocksNotFound(int code, const std::string& p, const std::string& q);
Problem cycleProfileClosed(int code, const std::string& p, const std::string& q);
Problem cycleFirstBlockMissing(int code);

/// The corner sizes as the messages print them: the size plainly ("0.05"), the length with up
/// to four decimals ("0.0325").
std::string cornerSizeText(double size);
std::string cornerLengthText(double len);

/// A program number as the subprogram notes print it: at least four digits ("0102").
std::string programNumberText(long number);

/// "X5": a scaled word as written.
std::string writtenWord(const UnpointedWord& word);

/// "X5 = X0.0005": a scaled word as written and as read.
std::string unpointedText(const UnpointedWord& word);

}  // namespace tvx::problems
