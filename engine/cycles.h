#pragma once
// Pieces shared by the canned cycles: stored first-block words, the increment reading of
// P and Q, and the straight rapids and feeds a cycle is made of.
#include "engine/interpreter.h"

namespace tvx {

/// Roughing passes, peck positions and G73 repeats per cycle are bounded by this.
inline constexpr int kMaxRoughingPasses = 299;

/// The cycles' built-in lengths, each with the number a millimetre program gets.
inline constexpr UnitLength kRoughingDepth{0.1, 2.5};      ///< G71/G72 depth of cut per side without D or U/W
inline constexpr UnitLength kRoughingRetract{0.03, 0.75};  ///< G71/G72 pull-off without a first-block R
inline constexpr UnitLength kPeckRetract{0.02, 0.5};       ///< G74/G75 back-off without a first-block R
inline constexpr UnitLength kThreadHeight{0.05, 1.25};     ///< G76 thread height without P

/// The first word of this letter in a stored block, or none.
const Word* blockWord(const Block& block, char letter);

/// The stored first block of this cycle number, or none.
const Block* firstBlock(const Interpreter& it, int code);

/// A P or Q of G74-G76 read in increments: a whole number is 0.0001 in or 0.001 mm steps.
double increments(const Word& w, Unit unit);

/// A length in a letter the block reader leaves as written (D): with a decimal point as
/// written, without one in the control's least increment (D2000 is 2 mm, D500 is .05 in).
double pointedOrIncrements(const Word& w, Unit unit);

/// Straight cycle moves, each from the previous point, starting at the interpreter's position.
/// Every move carries the executing (cycle) line and leaves the interpreter's position alone.
class CycleMoves {
 public:
  explicit CycleMoves(Interpreter& it);
  /// A rapid (mode 0) or feed (mode 1) to a point in path space.
  void to(bool rapid, const Point& path);
  /// The same to a point given as program X and Z.
  void toProgram(bool rapid, double x, double z) { to(rapid, it_.path(Pos{x, 0, z})); }
  /// The point the last move ended at, in path space.
  const Point& at() const { return at_; }
  /// True once the run's move cap was reached: further moves are dropped anyway.
  bool full() const { return it_.capHit; }

 private:
  Interpreter& it_;
  Point at_;
};

/// G90, G92 and G94 from the executing block.
void boxCycle(Interpreter& it, int code);

/// G70-G73 from the cycle block's words (kept apart: the profile lines overwrite the block).
void profileCycle(Interpreter& it, int code, const BlockWords& args);

/// G74 face peck drilling and G75 grooving.
void peckCycle(Interpreter& it, int code);

/// G76 multi-pass threading, one-block or two-block form.
void threadCycle(Interpreter& it);

}  // namespace tvx
