// The profile cycles: G70 finishing along the P-Q profile, G73 pattern repeating, and G71/G72
// roughing in levels along Z or X. The profile is read by running its own lines.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "engine/cycles.h"
#include "engine/interp_problems.h"
#include "engine/program_text.h"

namespace tvx {
namespace {

// The line of the N number a P or Q word names, searched from `start`; -1 when none.
int profileLine(const Interpreter& it, const BlockWords& args, char letter, int start) {
  if (!args.has(letter)) return -1;
  const double n = args.value(letter);
  if (!(n >= 0 && n < 1e18 && n == std::floor(n))) return -1;
  return it.nLine(static_cast<std::uint64_t>(n), start);
}

// What a profile's lines may change and a cycle must give back or keep out of the program flow.
struct FlowState {
  int next;
  std::vector<Frame> stack;
};

// Runs the profile lines as ordinary lines (G70), or into a list of their own with the
// checks off (capture), and puts back what the profile must not change.
std::vector<Move> runProfile(Interpreter& it, int first, int last, bool capture) {
  const int cycleLine = it.ln;
  const FlowState flow{it.next, it.stack};
  std::vector<Move> captured;
  ModalState st;
  Pos pos, ref;
  std::optional<Pos> cornerPoint;
  bool stop = false;
  std::vector<Move>* moves = it.moves;
  if (capture) {
    st = it.st;
    pos = it.pos;
    cornerPoint = it.cornerPoint;
    ref = it.ref;
    stop = it.stop;
    it.moves = &captured;
    it.capturing = true;
  }
  ++it.profileDepth;
  for (int line = first; line <= last && !it.capHit; ++line) {
    // A closed block inside the profile stays skipped, as it is in the main pass.
    if (it.closedLine[static_cast<size_t>(line)]) continue;
    it.executeLine(line);
  }
  --it.profileDepth;
  if (capture) {
    it.st = std::move(st);
    it.pos = pos;
    it.cornerPoint = cornerPoint;
    it.ref = ref;
    it.stop = stop;
    it.moves = moves;
    it.capturing = false;
  }
  // The profile's own jumps and calls are not followed: the cycle decides where the run goes on.
  it.next = flow.next;
  it.stack = flow.stack;
  it.ln = cycleLine;
  return captured;
}

// A profile point in the roughing axes: a steps between passes, b is cut along.
struct Level {
  double a = 0;
  double b = 0;
};

// G71 and G72 roughing: passes level by level with a 45° pull-off, then one pass along the
// profile. `toPath` turns (a, b) back into a path-space point.
template <typename ToPath>
void roughing(CycleMoves& m, const std::vector<Level>& profile, Level start, double depth, double retract,
              ToPath toPath) {
  double amin = profile.front().a, amax = amin;
  for (const Level& p : profile) {
    amin = std::min(amin, p.a);
    amax = std::max(amax, p.a);
  }
  const double s = start.a > amin ? -1 : 1;  // outside roughing steps down, inside steps up
  const double finalLevel = s < 0 ? amin : amax;
  const double bend = profile.back().b;
  const double t = bend - start.b > 0 ? 1 : -1;
  for (int k = 1; k <= kMaxRoughingPasses && !m.full(); ++k) {
    double level = start.a + s * depth * k;
    // Reached within rounding: 0.1 - 2 × 0.15 falls 3e-17 short of -0.2, which is no pass of its own.
    const bool last = (level - finalLevel) * s >= -1e-9;
    if (last) level = finalLevel;
    size_t i = 0;
    while (i < profile.size() && !((profile[i].a - level) * s < 0)) ++i;
    bool cuts = i != 0;
    double cutEnd = bend;
    if (cuts && i < profile.size()) {
      const Level& p = profile[i - 1];
      const Level& q = profile[i];
      cutEnd = p.b + (level - p.a) / (q.a - p.a) * (q.b - p.b);
    }
    if (cuts && (cutEnd - start.b) * t > 0) {
      m.to(true, toPath(level, start.b));
      m.to(false, toPath(level, cutEnd));
      m.to(false, toPath(level - s * retract, cutEnd - t * retract));
      m.to(true, toPath(level - s * retract, start.b));
    }
    if (last) break;
  }
  m.to(true, toPath(profile.front().a, start.b));
  for (const Level& p : profile) m.to(false, toPath(p.a, p.b));
  m.to(true, toPath(start.a, bend));
  m.to(true, toPath(start.a, start.b));
}

// G73: every pass replays the captured moves, shifted from the full relief to the allowance.
void patternRepeat(Interpreter& it, const std::vector<Move>& captured, double ua, double wa) {
  const Block* fb = firstBlock(it, 73);
  const Word* r = fb ? blockWord(*fb, 'R') : nullptr;
  const Word* u = fb ? blockWord(*fb, 'U') : nullptr;
  const Word* w = fb ? blockWord(*fb, 'W') : nullptr;
  // R counts passes, so it is read as written (R3 is three passes, not 0.0003).
  const double written = r ? std::round(std::strtod(r->raw.c_str(), nullptr)) : 1;
  const int n = static_cast<int>(std::clamp(written, 1.0, static_cast<double>(kMaxRoughingPasses)));
  const double reliefX = u ? u->value : 0, reliefZ = w ? w->value : 0;
  CycleMoves m(it);
  const Point start = m.at();
  for (int k = 1; k <= n && !m.full(); ++k) {
    const double f = n > 1 ? static_cast<double>(n - k) / (n - 1) : 0;
    const double dx = reliefX * f + ua, dz = reliefZ * f + wa;
    for (const Move& mv : captured)
      for (size_t i = 1; i < mv.pts.size(); ++i)
        m.to(mv.type == MoveType::Rapid, Point{mv.pts[i].x + dx, 0, mv.pts[i].z + dz});
    m.to(true, start);
  }
}

}  // namespace

void profileCycle(Interpreter& it, int code, const BlockWords& args) {
  if (it.profileDepth > 0) {
    // A cycle inside a profile would run that profile inside itself.
    it.problem(problems::cycleInsideProfile(code));
    return;
  }
  const int cycleLine = it.ln;
  const std::string p = args.has('P') ? args.word('P').raw : "";
  const std::string q = args.has('Q') ? args.word('Q').raw : "";
  const int pLine = profileLine(it, args, 'P', cycleLine + 1);
  const int qLine = profileLine(it, args, 'Q', pLine >= 0 ? pLine : cycleLine);
  if (pLine < 0 || qLine < 0 || qLine < pLine) {
    it.problem(problems::cycleBlocksNotFound(code, p, q));
    return;
  }
  const bool rough = code != 70;
  if (it.closedLine[static_cast<size_t>(pLine)]) {
    it.problem(problems::cycleProfileClosed(code, p, q));
    if (rough && qLine > cycleLine) it.next = qLine + 1;
    return;
  }
  const Pos start = it.pos;
  if (!rough) {
    runProfile(it, pLine, qLine, false);
    CycleMoves m(it);
    m.toProgram(true, start.x, start.z);
    it.pos = Pos{start.x, 0, start.z};
    it.cornerPoint.reset();
    return;
  }
  const std::vector<Move> captured = runProfile(it, pLine, qLine, true);
  if (qLine > cycleLine) it.next = qLine + 1;
  std::vector<Point> profile;
  for (const Move& mv : captured) profile.insert(profile.end(), mv.pts.begin() + 1, mv.pts.end());
  if (profile.empty()) return;
  // Finishing allowances in path space: U is a diameter on a diameter lathe.
  const double ua = args.has('U') ? args.value('U') * it.xf : 0;
  const double wa = args.has('W') ? args.value('W') : 0;
  if (code == 73) {
    patternRepeat(it, captured, ua, wa);
    return;
  }
  // Depth of cut: D on the cycle block itself (the one-block form most shop programs use),
  // else the first block's U (G71) or W (G72). The retract is the first block's R, else the
  // default: the one-block form has no word for it.
  const Block* fb = firstBlock(it, code);
  double depth = args.has('D') ? std::fabs(pointedOrIncrements(args.word('D'), it.in.unit)) : 0;
  const bool oneBlock = depth > 0 && std::isfinite(depth);
  if (!fb && !oneBlock) it.problem(problems::cycleFirstBlockMissing(code));
  if (!oneBlock) {
    const Word* dw = fb ? blockWord(*fb, code == 71 ? 'U' : 'W') : nullptr;
    depth = dw ? std::fabs(dw->value) : 0;
  }
  if (!(depth > 0) || !std::isfinite(depth)) depth = it.length(kRoughingDepth);
  const Word* rw = fb ? blockWord(*fb, 'R') : nullptr;
  const double retract = rw ? rw->value : it.length(kRoughingRetract);
  CycleMoves m(it);
  const Point s = m.at();
  std::vector<Level> levels;
  levels.reserve(profile.size());
  if (code == 71) {
    for (const Point& pt : profile) levels.push_back({pt.x + ua, pt.z + wa});
    roughing(m, levels, Level{s.x, s.z}, depth, retract, [](double a, double b) { return Point{a, 0, b}; });
  } else {
    for (const Point& pt : profile) levels.push_back({pt.z + wa, pt.x + ua});
    roughing(m, levels, Level{s.z, s.x}, depth, retract, [](double a, double b) { return Point{b, 0, a}; });
  }
}

}  // namespace tvx
