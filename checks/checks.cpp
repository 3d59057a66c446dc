// The checks that run while the interpreter makes moves: the program-start and tool-change
// checks, and the move checks with the material removal interleaved point by point.
#include "checks/checks.h"

#include <algorithm>
#include <cmath>

#include "checks/check_problems.h"
#include "checks/checks_internal.h"
#include "engine/lexer.h"
#include "engine/portable_math.h"
#include "sim/material.h"

namespace tvx {

using namespace checks;

namespace {

// Kinds a move reports at most once each.
enum Kind : unsigned {
  kJ = 1u << 0,   // chuck jaws
  kC = 1u << 1,   // chuck body
  kH = 1u << 2,   // headstock
  kT = 1u << 3,   // travel limit
  kY = 1u << 4,   // steady rest
  kR = 1u << 5,   // rapid through stock
  kS = 1u << 6,   // spindle stopped in stock
  kBB = 1u << 7,  // boring bar body
  kBL = 1u << 8,  // bar too short
  kX = 1u << 9,   // centreline
};

// Straight moves are tested at k + 1 evenly spaced points; arcs and corner rounds at their own.
// The points go into the caller's buffer, reused from move to move.
const std::vector<Point>& checkPoints(const Move& m, double a, double u, std::vector<Point>& pts) {
  if (m.pts.size() != 2) return m.pts;
  const Point& p0 = m.pts[0];
  const Point& p1 = m.pts[1];
  const double piece = std::max(a / 50, 0.005 * u);
  // Held to 1 … 60 before the conversion: a huge or not-a-number length has no int.
  const double steps = std::ceil(m.len / piece);
  const int k = !(steps >= 1) ? 1 : steps > 60 ? 60 : static_cast<int>(steps);
  pts.clear();
  for (int i = 0; i < k; ++i) {
    const double t = static_cast<double>(i) / k;
    pts.push_back({p0.x + (p1.x - p0.x) * t, p0.y + (p1.y - p0.y) * t, p0.z + (p1.z - p0.z) * t});
  }
  pts.push_back(p1);
  return pts;
}

}  // namespace

std::uint16_t checks::scanLine(std::string_view raw) {
  const std::string code = upperCase(codePart(raw));
  std::uint16_t f = kRead;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == 'X' || c == 'U') f |= kXWord;
    if (c == 'Z' || c == 'W') f |= kZWord;
    if (c != 'G') continue;
    size_t j = i + 1;
    while (j < code.size() && isBlank(code[j])) ++j;
    size_t d = j;
    long v = 0;
    while (d < code.size() && isDigit(code[d]) && v < 100000) v = v * 10 + (code[d++] - '0');
    if (d == j) continue;
    // G54.1 and the like are not whole codes; G28. and G28.0 are.
    if (d < code.size() && code[d] == '.') {
      size_t k = d + 1;
      bool whole = true;
      for (; k < code.size() && isDigit(code[k]); ++k) whole = whole && code[k] == '0';
      if (!whole) continue;
    }
    if (v == 28) f |= kG28;
    if (v >= 70 && v <= 76) f |= kG70to76;
    if (v == 32) f |= kG32;
    if (v == 76) f |= kG76;
    if (v == 92) f |= kG92;
    if (v == 78) f |= kG78;
  }
  return f;
}

InterpSettings interpSettingsFrom(const Settings& s) {
  InterpSettings in;
  in.type = isLathe(s) ? "lathe" : "mill";
  in.dia = s.dia != 0 ? 1 : 0;
  in.sr = s.sr;
  in.srz = s.srz;
  in.hx = s.hx;
  in.hy = s.hy;
  in.hz = s.hz;
  in.arcRev = s.arcRev != 0 ? 1 : 0;
  in.tc = s.tc;
  in.autoflip = s.autoflip != 0 ? 1 : 0;
  in.bdel = s.bdel != 0 ? 1 : 0;
  return in;
}

MachineChecks::MachineChecks(const Settings& settings, const ToolTable& tools, Unit unit)
    : set_(settings), tools_(tools), unit_(unit) {
  u_ = unit == Unit::Millimetre ? 25.4 : 1;
  e_ = 0.002 * u_;
}

bool MachineChecks::saidBefore(const std::string& msg) {
  if (std::find(saidOnce_.begin(), saidOnce_.end(), msg) != saidOnce_.end()) return true;
  saidOnce_.push_back(msg);
  return false;
}

bool MachineChecks::feedJudged(ProblemKind kind, double feed) {
  return !feedsJudged_.emplace(static_cast<int>(kind), feed).second;
}

const ToolEntry& MachineChecks::toolOf(int key) {
  if (!toolValid_ || toolKey_ != key) {
    tool_ = lookupTool(tools_, key, unit_);
    toolKey_ = key;
    toolValid_ = true;
  }
  return tool_;
}

bool MachineChecks::countLimited(Limited kind, int line) {
  LimitedCount& c = limited_[kind];
  ++c.count;
  if (c.count == 4) {
    c.fourthLine = line;
    c.order = ++fourths_;
  }
  return c.count <= 3;
}

std::uint16_t MachineChecks::lineFlags(const RunView& it, int line) {
  if (line < 0 || line >= static_cast<int>(it.lines().size())) return kRead;
  if (lineFlags_.size() < it.lines().size()) lineFlags_.resize(it.lines().size(), 0);
  std::uint16_t& f = lineFlags_[static_cast<size_t>(line)];
  if (!(f & kRead)) f = scanLine(it.lines()[static_cast<size_t>(line)]);
  return f;
}

void MachineChecks::programStart(RunView& it) {
  profile_ = it.lathe() ? initialProfile(set_, unit_) : StockProfile{};
  limited_ = {};
  fourths_ = 0;
  saidOnce_.clear();
  feedsJudged_.clear();
  cssSaid_ = false;
  noFeedLine_ = neutralLine_ = -1;
  lineFlags_.assign(it.lines().size(), 0);
  noToolLines_.assign(it.lines().size(), 0);
  noToolCount_ = 0;
  noToolSecond_ = 0;
  if (it.lathe() && set_.crash && set_.chuck && set_.jg >= set_.b) it.reportAt(0, problems::jawGripTooDeep());
}

void MachineChecks::toolChange(RunView& it) {
  if (!it.lathe() || !set_.crash || !set_.stock) return;
  const double jf = workshift(set_, it.side()) - set_.b + set_.jg;
  const double radius = it.position().x * it.xf();
  if (std::fabs(it.position().x - it.reference().x) > 1e-6 && radius < set_.a / 2 + 0.05 * u_ &&
      it.position().z > jf - set_.jl)
    it.report(problems::toolChangeInStock());
}

void MachineChecks::report(Move& m, unsigned& said, unsigned kind, Problem p, const Point& at, RunView& it) {
  if (said & kind) return;
  said |= kind;
  p.ln = m.ln;
  p.pt = at;
  if (m.tn != 0) {
    p.tc = m.tool;
    p.tn = m.tn;
  }
  it.add(std::move(p));
}

void MachineChecks::move(RunView& it, Move& m) {
  const bool lathe = it.lathe();
  const bool feed = m.feeds();
  const ToolEntry& tool = toolOf(m.tn);
  const std::uint16_t flags = lineFlags(it, m.ln);
  const Point& start = m.pts.front();
  const Point& end = m.pts.back();
  unsigned said = 0;
  auto warn = [&](Problem p, const Point& at) {
    p.ln = m.ln;
    p.pt = at;
    if (m.tn != 0) {
      p.tc = m.tool;
      p.tn = m.tn;
    }
    it.add(std::move(p));
  };

  if (feed) {
    // Feed sanity: each message once per run, crash checks on or off.
    if (lathe && m.css && m.smax == 0 && !cssSaid_) {
      cssSaid_ = true;
      Problem p = problems::cssNoTopSpeed();
      if (!saidBefore(p.msg)) warn(std::move(p), end);
    }
    // A thread's F is its pitch, not a feed.
    const bool thread = m.mode == 32 || (flags & (kG32 | kG76 | kG92));
    if (m.feed != 0 && !thread) {
      // F is in the program's unit, so the limits are too: 0.08 in/rev is 2.032 mm/rev.
      // The message of a feed already judged is the same again: it is made once per value.
      std::optional<Problem> p;
      if (m.fpr && m.feed > 0.08 * u_ && !feedJudged(ProblemKind::FeedPerRevHigh, m.feed))
        p = problems::feedPerRevHigh(m.feed, lathe);
      else if (!m.fpr && m.feed < 0.2 * u_ && !feedJudged(ProblemKind::FeedPerMinSlow, m.feed))
        p = problems::feedPerMinSlow(m.feed, lathe);
      if (p && !saidBefore(p->msg)) warn(std::move(*p), end);
    }

    // Ramp angle: an outside insert dipping toward the chuck steeper than its back clearance allows.
    const InsertInfo* insert = findInsert(tool.ins);
    if (lathe && isTurningType(tool.type) && insert) {
      const double limit = largestRampAngle(tool.ins);
      const double shortest = unit_ == Unit::Millimetre ? 0.05 : 0.002;
      for (size_t i = 1; i < m.pts.size(); ++i) {
        const Point& a = m.pts[i - 1];
        const Point& b = m.pts[i];
        const double dz = b.z - a.z, dx = b.x - a.x;
        if (!(dz < -1e-5 * u_ && dx < -1e-5 * u_) || std::sqrt(dz * dz + dx * dx) <= shortest) continue;
        const double angle = std::atan(std::fabs(dx) / std::fabs(dz)) * (180.0 / kPi);
        if (angle <= limit + 0.5) continue;
        double lowest = start.x;
        for (const Point& p : m.pts) lowest = std::min(lowest, p.x);
        const double dip = start.x - lowest;
        const double relief = unit_ == Unit::Millimetre ? 1.6 : 0.0625;
        if (dip <= relief + 1e-9) {
          warn(problems::grindRelief(angle, dip, set_.dia != 0, limit, tool.ins), a);
        } else {
          warn(problems::rampsDown(angle, insert->angle, insert->lead,
                                   RampData{a, b, limit, tool.ins, m.pts.size() > 2}),
               a);
        }
        break;
      }
    }

    if (set_.crash) {
      // The list keeps one per line: the moves of a cycle on a line already warned make none.
      if (m.feed == 0 && m.ln != noFeedLine_) {
        noFeedLine_ = m.ln;
        warn(problems::feedWithoutF(), start);
      }
      // One warning, on the first line that cuts with no tool; the later lines are counted
      // into one summary at the end of the run.
      if (m.tn == 0) {
        const size_t line = static_cast<size_t>(std::max(0, m.ln));
        if (line >= noToolLines_.size()) noToolLines_.resize(line + 1, 0);
        if (!noToolLines_[line]) {
          noToolLines_[line] = 1;
          if (++noToolCount_ == 1)
            warn(problems::cutWithoutTool(), start);
          else if (noToolCount_ == 2)
            noToolSecond_ = m.ln;
        }
      }
      if (m.gear == "M40" && m.spin != Spindle::Stopped && m.ln != neutralLine_) {
        neutralLine_ = m.ln;
        warn(problems::gearNeutral(), start);
      }
    }
  }

  const bool millBlock = !lathe && set_.crash && set_.stock;
  if (!(lathe && (set_.crash || feed)) && !millBlock) return;
  const std::vector<Point>& points = checkPoints(m, set_.a, u_, points_);
  for (size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    if (!lathe) {
      const bool inside =
          std::fabs(p.x) <= set_.a / 2 && std::fabs(p.y) <= set_.b / 2 && p.z >= -set_.c && p.z < -0.001 * u_;
      if (!inside) continue;
      if (!feed && end.z <= start.z) {
        if (!(said & kR)) report(m, said, kR, problems::rapidIntoStock(p.z), p, it);
      } else if (feed && m.spin == Spindle::Stopped) {
        if (!(said & kS)) report(m, said, kS, problems::spindleStopped(std::nullopt), p, it);
      }
      if (said & (kR | kS)) m.crash = true;
      continue;
    }
    if (set_.crash) pointChecks(it, m, tool, flags, p, said);
    if (feed && i > 0) cutMaterial(profile_, {points[i - 1], p}, tool, m.side, set_, unit_);
    if (set_.crash && set_.stock && isInsideType(tool.type) && m.side == 1 && p.z <= workshift(set_, 1))
      boringBar(it, m, tool, p, said);
  }
}

void MachineChecks::pointChecks(RunView& it, Move& m, const ToolEntry& tool, std::uint16_t flags,
                                const Point& p, unsigned& said) {
  const double x = p.x, z = p.z;
  const double r = std::max(0.0, x);
  const double q = set_.a / 2;
  const double ws = workshift(set_, m.side);
  const double jf = ws - set_.b + set_.jg;
  const bool boring = isInsideType(tool.type);
  const bool drill = isDrillType(tool.type);
  // A limited kind marks the move every time but reports only its first three moves.
  auto limited = [&](Limited kind, unsigned bit, auto&& problem) {
    if (said & bit) return;
    m.crash = true;
    if (countLimited(kind, m.ln)) {
      report(m, said, bit, problem(), p, it);
    } else {
      said |= bit;
    }
  };

  if (set_.chuck) {
    if (z < jf - 0.005 * u_ && z >= jf - set_.jl && r < q + set_.jh && !(boring && r < q - e_))
      limited(kJaws, kJ, [&] { return problems::chuckJaws(z, jf); });
    if (z < jf - set_.jl && r < set_.cd / 2 && !(boring && r < q - e_ && z >= ws - set_.b))
      limited(kChuck, kC, [&] { return problems::chuckBody(z); });
    if (z < jf - set_.jl - 0.4 * set_.cd - 0.005 * u_)
      limited(kHead, kH, [&] { return problems::headstock(z); });
  }

  if (m.rest == 1 && set_.sr != 0) {
    const double rz = m.rz;
    const double w = set_.srw / 2;
    const double nose = drill ? 0 : tool.nr;
    double ro = q;
    const double k = sampleAt(set_, profile_.samples, m.side, rz);
    if (!profile_.od.empty() && k >= -0.5 && k <= profile_.samples.count + 0.5)
      ro = profile_.od[static_cast<size_t>(nearestSample(set_, profile_.samples, m.side, rz))];
    if (rz > jf + w && z - nose < rz + w && r < ro + set_.srh && !(boring && r < ro - e_) &&
        !(z - nose < rz - w && r < ro - e_))
      limited(kRest, kY, [&] { return problems::steadyRest(rz, x / it.xf(), z, rz + w); });
  }

  if (set_.stock && !profile_.od.empty()) {
    const double probe = z + (drill ? 0 : std::min(tool.nr, set_.b / 8));
    const double k = sampleAt(set_, profile_.samples, m.side, probe);
    if (k >= -0.5 && k <= profile_.samples.count + 0.5) {
      const size_t s = static_cast<size_t>(nearestSample(set_, profile_.samples, m.side, probe));
      const double id = profile_.id[s], od = profile_.od[s];
      // The profile is sampled: a tool point on the cut surface may read a sample up to half a
      // spacing away, so the margin is never below that.
      const double margin = std::max(0.001 * u_, profile_.samples.spacing / 2);
      if (id + margin < r && r < od - margin) {
        if (m.type == MoveType::Rapid && !(flags & (kG76 | kG92 | kG78))) {
          if (!(said & kR)) {
            m.crash = true;
            report(m, said, kR, problems::rapidThroughStock(2 * r, z, StockSpan{2 * id, 2 * od}), p, it);
          }
        } else if (m.spin == Spindle::Stopped) {
          if (!(said & kS)) {
            m.crash = true;
            report(m, said, kS, problems::spindleStopped(z), p, it);
          }
        }
      }
    }
  }

  const double centre = std::max(unit_ == Unit::Millimetre ? 1.3 : 0.05, 0.02 * q);
  if (x < -centre && !(said & kX)) report(m, said, kX, problems::centerline(), p, it);

  // The text of a travel limit is made only for the moves that report it.
  const double programX = x / it.xf();
  const bool pastX = programX > set_.xm, pastMin = z<set_.z0, pastMax = z> set_.z1;
  if (pastX || pastMin || pastMax) {
    limited(kTravel, kT, [&] {
      std::string past;
      auto add = [&past](const std::string& item) {
        if (!past.empty()) past += ", ";
        past += item;
      };
      if (pastX) add(cat("X", xText(programX), " is past Max X ", plain(set_.xm)));
      if (pastMin) add(cat("Z", zText(z), " is past Min Z ", plain(set_.z0)));
      if (pastMax) add(cat("Z", zText(z), " is past Max Z ", plain(set_.z1)));
      return problems::travelLimit(past);
    });
  }
}

void MachineChecks::boringBar(RunView& it, Move& m, const ToolEntry& tool, const Point& p, unsigned& said) {
  if (profile_.od.empty()) return;
  const double ws = workshift(set_, 1);
  const double z = p.z, r = std::max(0.0, p.x);
  const double dz = z - ws;
  const double D = tool.bd, L = tool.bl;
  const double step = profile_.samples.spacing;
  const int count = profile_.samples.count;

  if (D > 0 && !isDrillType(tool.type) && !(said & kBB)) {
    const double k = std::min(0.15 * D, std::max(2 * e_, 2 * tool.nr));
    const double ro = D > r ? std::max(r - k, D - r) : r - k;
    const double ri = D > r ? 0 : r - D;
    const double near = std::max(1.5 * step, 2 * (tool.nr > 0 ? tool.nr : 0.01) + e_);
    const double far = L > 0 ? L : set_.b;
    // Side 1: a sample k sits at Z = ws − k·Δ, so behind the tip (toward the turret) is a smaller k.
    const double tip = (ws - z) / step;
    // Held to the sample range before the conversion: a move far off the stock has no int index.
    auto index = [](double v, int lo, int hi) { return !(v >= lo) ? lo : v > hi ? hi : static_cast<int>(v); };
    const int from = index(std::floor(tip - near / step), -1, count);
    const int to = index(std::ceil(tip - far / step), 0, count + 1);
    for (int s = std::min(from, count); s >= to; --s) {
      const double id = profile_.id[static_cast<size_t>(s)], od = profile_.od[static_cast<size_t>(s)];
      if (id < ro - e_ && od > ri + e_ && od > id + e_) {
        m.crash = true;
        report(m, said, kBB, problems::boringBarBody(ws - s * step, D), p, it);
        break;
      }
    }
  }

  if (L > 0 && tool.type != ToolType::Center && dz + L < -e_ && !(said & kBL)) {
    const double holder = z + L;
    const double k = sampleAt(set_, profile_.samples, 1, holder);
    if (k >= -0.5 && k <= count + 0.5) {
      const size_t s = static_cast<size_t>(nearestSample(set_, profile_.samples, 1, holder));
      if (profile_.od[s] > profile_.id[s] + e_) {
        m.crash = true;
        report(m, said, kBL, problems::holderTooShort(isDrillType(tool.type), z, L), p, it);
      }
    }
  }
}

}  // namespace tvx
