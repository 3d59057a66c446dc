// The canned-cycle step of the interpreter: which blocks run a cycle, which store a first
// (parameter) block, and the modal box cycles G90, G92 and G94.
#include "engine/cycles.h"

#include <cmath>

namespace tvx {
namespace {

bool isCycleCode(int g) { return (g >= 70 && g <= 76) || g == 90 || g == 92 || g == 94; }

}  // namespace

const Word* blockWord(const Block& block, char letter) {
  for (const Word& w : block.words)
    if (w.letter == letter && !w.comma) return &w;
  return nullptr;
}

const Block* firstBlock(const Interpreter& it, int code) {
  auto found = it.st.fc.find(code);
  return found == it.st.fc.end() ? nullptr : &found->second;
}

double increments(const Word& w, Unit unit) {
  if (w.value != std::floor(w.value)) return w.value;
  return w.value * (unit == Unit::Millimetre ? 0.001 : 0.0001);
}

double pointedOrIncrements(const Word& w, Unit unit) {
  if (w.dp) return w.value;
  return w.value * (unit == Unit::Millimetre ? 0.001 : 0.0001);
}

CycleMoves::CycleMoves(Interpreter& it) : it_(it), at_(it.path(it.pos)) {}

void CycleMoves::to(bool rapid, const Point& path) {
  it_.pts.clear();
  it_.pts.push_back(at_);
  it_.pts.push_back(path);
  // The programmed end in program coordinates: X back from a radius.
  it_.addMove(rapid, rapid ? 0 : 1, Pos{path.x / it_.xf, 0, path.z});
  at_ = path;
}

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
    if (it.st.cyc == 0 || motion || !bw.hasAxis()) return false;
    code = it.st.cyc;
  }
  // Another cycle code starts afresh: the running box cycle's X, Z and taper are not its.
  if (code != it.st.cyc) it.st.box = BoxValues{};
  const bool firstBlock =
      ((code == 71 || code == 72 || code == 73) && !(bw.has('P') && bw.has('Q'))) ||
      ((code == 74 || code == 75 || code == 76 || code == 92 || code == 94) && !bw.hasAxis());
  if (firstBlock) {
    it.st.fc[code] = bw.block;
    return true;
  }
  if (code == 90 || code == 92 || code == 94) it.st.cyc = code;
  expandCycle(it, code);
  return true;
}

void expandCycle(Interpreter& it, int code) {
  switch (code) {
    case 90:
    case 92:
    case 94:
      boxCycle(it, code);
      return;
    case 70:
    case 71:
    case 72:
    case 73: {
      // The profile lines are read through the same block record; keep the cycle's own words.
      const BlockWords args = it.bw;
      profileCycle(it, code, args);
      return;
    }
    case 74:
    case 75:
      peckCycle(it, code);
      return;
    case 76:
      threadCycle(it);
      return;
    default:
      return;
  }
}

void boxCycle(Interpreter& it, int code) {
  const BlockWords& bw = it.bw;
  BoxValues& box = it.st.box;
  const Pos start = it.pos;
  Pos end = it.target();
  // A repeat names only what changes (Z0. after G94 X-.05 Z.05 faces to X-.05 again); a value
  // never given ends the pass where it starts.
  if (bw.has('X') || bw.has('U'))
    box.cx = end.x;
  else
    end.x = box.cx.value_or(start.x);
  if (bw.has('Z') || bw.has('W'))
    box.cz = end.z;
  else
    end.z = box.cz.value_or(start.z);
  if (bw.has('R')) box.cr = bw.value('R');
  // R is the radius at the start of the cut less the radius at its end, as on the control, so
  // the sign follows that formula: G90 X1.8 Z-1. R-.1 starts the cut at X1.6 and ends it at
  // X1.8, a taper growing toward the chuck. G92 and G94 take no taper here.
  const double taper = code == 90 ? box.cr.value_or(0) / it.xf : 0;
  CycleMoves m(it);
  if (code == 94) {
    m.toProgram(true, start.x, end.z);
    m.toProgram(false, end.x, end.z);
    m.toProgram(false, end.x, start.z);
  } else {
    m.toProgram(true, end.x + taper, start.z);
    m.toProgram(false, end.x, end.z);
    m.toProgram(false, start.x, end.z);
  }
  m.toProgram(true, start.x, start.z);
}

}  // namespace tvx
