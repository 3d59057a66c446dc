// The canned-cycle step of the interpreter: which blocks run a cycle, which store a first
// (parameter) block, and the modal box cycle. The moves of each cycle are made by expandCycle.
#include "engine/interpreter.h"

namespace tvx {
namespace {

bool isCycleCode(int g) { return (g >= 70 && g <= 76) || g == 90 || g == 92 || g == 94; }

}  // namespace

bool cannedCycleStep(Interpreter& it) {
  if (!it.lathe) return false;
  const BlockWords& bw = it.bw;
  int code = 0;
  for (const Word& w : bw.block.words)
    if (w.letter == 'G' && w.value >= 0 && w.value < 100 && w.value == static_cast<int>(w.value) &&
        isCycleCode(static_cast<int>(w.value)))
      code = static_cast<int>(w.value);
  if (code == 0) {
    const bool motion = bw.hasG(0) || bw.hasG(1) || bw.hasG(2) || bw.hasG(3);
    if (it.st.cyc == 0 || motion || !(bw.has('X') || bw.has('Z') || bw.has('U') || bw.has('W') || bw.has('Y')))
      return false;
    code = it.st.cyc;
  }
  const bool axes = bw.has('X') || bw.has('Z') || bw.has('U') || bw.has('W') || bw.has('Y');
  const bool firstBlock = ((code == 71 || code == 72 || code == 73) && !(bw.has('P') && bw.has('Q'))) ||
                          ((code == 74 || code == 75 || code == 76 || code == 92 || code == 94) && !axes);
  if (firstBlock) {
    it.st.fc[code] = bw.block;
    return true;
  }
  if (code == 90 || code == 92 || code == 94) it.st.cyc = code;
  expandCycle(it, code);
  return true;
}

// The cycle moves themselves come with the canned-cycle work; until then a cycle block
// makes no moves and leaves the position at its start point, as every cycle does.
void expandCycle(Interpreter&, int) {}

}  // namespace tvx
