// G74 face peck drilling, G75 grooving and G76 multi-pass threading.
#include <algorithm>
#include <cmath>

#include "engine/cycles.h"

namespace tvx {
namespace {

constexpr int kMaxPeckPositions = 400;
constexpr int kMaxPecks = 400;
constexpr int kMaxThreadPasses = 60;
constexpr int kMaxSpringPasses = 5;

}  // namespace

void peckCycle(Interpreter& it, int code) {
  const BlockWords& bw = it.bw;
  const Pos start = it.pos;
  const Pos end = it.target();
  const Block* fb = firstBlock(it, code);
  const Word* rw = fb ? blockWord(*fb, 'R') : nullptr;
  const double retract = rw ? rw->value : it.length(kPeckRetract);
  const double p = bw.has('P') ? increments(bw.word('P'), it.in.unit) : 0;
  const double q = bw.has('Q') ? increments(bw.word('Q'), it.in.unit) : 0;
  // G74 pecks along Z and steps across in X; G75 pecks along X and steps across in Z.
  const bool drill = code == 74;
  const double cutStart = drill ? start.z : start.x, cutEnd = drill ? end.z : end.x;
  const double crossStart = drill ? start.x : start.z, crossEnd = drill ? end.x : end.z;
  const double peck = drill ? q : p, step = drill ? p : q;
  const double m = cutEnd - cutStart > 0 ? 1 : -1;
  const double dir = crossEnd - crossStart < 0 ? -1 : 1;
  CycleMoves mv(it);
  auto to = [&](bool rapid, double cut, double cross) {
    if (drill)
      mv.toProgram(rapid, cross, cut);
    else
      mv.toProgram(rapid, cut, cross);
  };
  double cross = crossStart;
  for (int position = 0; position < kMaxPeckPositions && !mv.full(); ++position) {
    to(true, cutStart, cross);
    double depth = cutStart;
    for (int n = 0; n < kMaxPecks; ++n) {
      // A depth that is a whole number of pecks ends on its last peck, not on a sliver after it.
      const bool toEnd = peck <= 0 || std::fabs(cutEnd - depth) <= peck + 1e-9;
      depth = toEnd ? cutEnd : depth + m * peck;
      to(false, depth, cross);
      if (toEnd) break;
      to(true, depth - m * retract, cross);
    }
    to(true, cutStart, cross);
    if (step <= 0 || std::fabs(cross - crossEnd) <= 1e-9) break;
    cross += dir * step;
    if ((cross - crossEnd) * dir > 0) cross = crossEnd;
  }
  mv.toProgram(true, start.x, start.z);
}

void threadCycle(Interpreter& it) {
  const BlockWords& bw = it.bw;
  const Pos start = it.pos;
  const Pos end = it.target();
  double height = 0, first = 0;
  if (bw.has('K')) {
    height = bw.value('K');
    first = bw.has('D') ? bw.value('D') : height / 6;
  } else {
    height = bw.has('P') ? increments(bw.word('P'), it.in.unit) : it.length(kThreadHeight);
    first = bw.has('Q') ? increments(bw.word('Q'), it.in.unit) : height / 6;
  }
  // Spring passes come from the first block's P (mmrraa): the two leading digits.
  int spring = 0;
  const Block* fb = firstBlock(it, 76);
  const Word* fp = fb ? blockWord(*fb, 'P') : nullptr;
  if (fp && fp->value != 0) {
    const double digits = std::fmod(std::trunc(fp->value / 10000), 100);
    spring = static_cast<int>(std::clamp(digits, 1.0, static_cast<double>(kMaxSpringPasses)));
  }
  // The passes come down onto the root from the side the tool starts on: from larger X on an
  // outside thread, from smaller X in a bore (a start below the root X is an inside thread), so
  // no pass cuts past the thread's root. Always coming from larger X would gouge every bore.
  const double side = start.x < end.x ? -1 : 1;
  // A taper thread: the second block's R (radius at the start less radius at the end, the same
  // formula as G90) starts every pass that much off its end X. The one-block form (K) reads no R.
  const double taper = !bw.has('K') && bw.has('R') ? bw.value('R') / it.xf : 0;
  CycleMoves m(it);
  auto pass = [&](double depth) {
    const double x = end.x + side * (height - depth) / it.xf;
    m.toProgram(true, x + taper, start.z);
    m.toProgram(false, x, end.z);
    m.toProgram(true, start.x, end.z);
    m.toProgram(true, start.x, start.z);
  };
  for (int k = 1; k <= kMaxThreadPasses; ++k) {
    const double depth = std::min(height, first * std::sqrt(static_cast<double>(k)));
    pass(depth);
    if (depth >= height - 1e-9) break;
  }
  for (int k = 0; k < spring; ++k) pass(height);
}

}  // namespace tvx
