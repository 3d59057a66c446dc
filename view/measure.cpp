// Measuring on the graph: snapping, the part outline it snaps to, the results between two
// picks, and the per-tool program limits.
#include "view/measure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "engine/portable_math.h"
#include "view/pick.h"

namespace tvx {
namespace {

bool lathe(const Settings& s) { return isLathe(s); }

// Numbers as the measure tool shows them: 4 decimals (3 in a metric program), a leading
// zero, whole numbers bare, never "-0".
std::string num(double v, Unit unit) {
  return formatNumber(v, NumberStyle{programDecimals(unit), true, WholeStyle::Bare});
}

double rounded(double v, int decimals) {
  const double f = std::pow(10.0, decimals);
  const double r = std::round(v * f) / f;
  return r == 0 ? 0 : r;  // no negative zero
}

// The nearest candidate so far; distances are squared (a hover weighs every drawn point).
struct Candidate {
  double dist2 = std::numeric_limits<double>::infinity();
  Snap snap;
  bool found = false;
  void offer(double d2, double limit, const Point& p, SnapKind kind) {
    if (d2 <= limit * limit && d2 < dist2) dist2 = d2, snap = {p, kind}, found = true;
  }
};

Point mirrored(const Point& p) { return {-p.x, p.y, p.z}; }

// One line of the outline (outer or inner): its corners by the step and slope rules.
void lineCorners(const std::vector<double>& v, const std::vector<double>& z, double e, double delta,
                 std::vector<std::pair<double, double>>& out) {
  const int count = static_cast<int>(v.size()) - 1;
  if (count < 0) return;
  out.push_back({v[0], z[0]});
  // A change of slope compares the stretches of n samples either side, so that an ordinary
  // chamfer (neighbours Δ apart) shows its end; only stretches without a step count.
  const int n = std::max(1, static_cast<int>(std::ceil(e / delta - 1e-9)));
  const double slopeLimit = std::max(0.6 * e, 0.8 * delta);
  std::vector<int> stepBefore(static_cast<size_t>(count) + 1, 0);  // steps among samples 1 … k
  for (int k = 1; k <= count; ++k)
    stepBefore[k] = stepBefore[k - 1] + (std::fabs(v[k] - v[k - 1]) > e ? 1 : 0);
  auto smooth = [&](int from, int to) { return stepBefore[to] - stepBefore[from] == 0; };
  int runBest = -1;
  double runChange = 0;
  auto closeRun = [&]() {
    if (runBest >= 0) out.push_back({v[runBest], z[runBest]});
    runBest = -1;
    runChange = 0;
  };
  for (int k = 1; k <= count; ++k) {
    if (std::fabs(v[k] - v[k - 1]) > e) {
      closeRun();
      out.push_back({v[k - 1], z[k]});
      out.push_back({v[k], z[k]});
      continue;
    }
    if (k < n || k + n > count || !smooth(k - n, k + n)) {
      closeRun();
      continue;
    }
    const double change = std::fabs((v[k + n] - v[k]) - (v[k] - v[k - n]));
    if (change > slopeLimit) {
      if (change > runChange) runChange = change, runBest = k;
    } else {
      closeRun();
    }
  }
  closeRun();
  out.push_back({v[count], z[count]});
}

}  // namespace

// ---- Program limits ----

void Extent::add(double x, double y, double z) {
  const std::array<double, 3> p{x, y, z};
  for (size_t i = 0; i < 3; ++i) {
    if (!any || p[i] < lo[i]) lo[i] = p[i];
    if (!any || p[i] > hi[i]) hi[i] = p[i];
  }
  any = true;
}

ToolLimits toolLimits(const std::vector<Move>& moves, const Settings& s) {
  ToolLimits out;
  const bool isL = lathe(s);
  const double xScale = isL && s.dia ? 2 : 1;
  std::vector<int> rowOf;  // tool key -> row, −1 none
  for (const Move& m : moves) {
    if (m.tn < 0) continue;
    if (static_cast<size_t>(m.tn) >= rowOf.size()) rowOf.resize(static_cast<size_t>(m.tn) + 1, -1);
    int& r = rowOf[static_cast<size_t>(m.tn)];
    if (r < 0) {
      r = static_cast<int>(out.rows.size());
      out.rows.push_back(ToolLimitRow{m.tn, m.ln, {}, {}, 0});
    }
    ToolLimitRow& row = out.rows[static_cast<size_t>(r)];
    Extent& own = m.feeds() ? row.feed : row.rapid;
    Extent& all = m.feeds() ? out.feed : out.rapid;
    for (const Point& p : m.pts) {
      const double x = p.x * xScale;
      own.add(x, p.y, p.z);
      all.add(x, p.y, p.z);
    }
    if (m.t0 && m.t1) row.time += *m.t1 - *m.t0;
  }
  return out;
}

// ---- The part outline ----

PartOutline partOutline(const StockProfile& profile, const Settings& s, int side) {
  PartOutline out;
  const int count = profile.samples.count;
  const size_t need = static_cast<size_t>(std::max(count, 0)) + 1;
  if (count <= 0 || profile.od.size() < need || profile.id.size() < need) return out;
  const double delta = profile.samples.spacing > 0 ? profile.samples.spacing : 1;
  std::vector<double> outer(need), inner(need), z(need);
  bool bore = false;
  for (size_t k = 0; k < need; ++k) {
    const double od = profile.od[k], id = profile.id[k];
    outer[k] = std::max(od, id);
    inner[k] = std::min(id, od);
    bore = bore || inner[k] > 0.000001;
    z[k] = sampleZ(s, profile.samples, side, static_cast<double>(k));
  }
  const double e = std::max(2.5 * delta, 0.003 * s.a);
  std::vector<std::pair<double, double>> corners;
  lineCorners(outer, z, e, delta, corners);
  if (bore) lineCorners(inner, z, e, delta, corners);

  auto addUnique = [&](const Point& p) {
    for (const Point& q : out.corners)
      if (std::fabs(q.x - p.x) < 0.0001 && std::fabs(q.z - p.z) < 0.0001) return;
    out.corners.push_back(p);
  };
  for (const auto& [r, cz] : corners) {
    if (!(r >= 0)) continue;
    addUnique({r, 0, cz});
    addUnique({-r, 0, cz});
  }
  const size_t every = static_cast<size_t>(std::max(1, count / 400));
  for (size_t k = 0; k < need; k += every) {
    out.edge.push_back({outer[k], 0, z[k]});
    out.edge.push_back({-outer[k], 0, z[k]});
    if (bore) {
      out.edge.push_back({inner[k], 0, z[k]});
      out.edge.push_back({-inner[k], 0, z[k]});
    }
  }
  return out;
}

std::string partOutlineKey(const PlaybackPos& pb, size_t moveCount, const Settings& s, int side,
                           int sampleCount) {
  std::ostringstream k;
  k.precision(17);
  k << pb.i << '|' << toFixed(pb.f, 3) << '|' << moveCount << '|' << s.a << '|' << s.b << '|' << s.id << '|'
    << s.rcd << '|' << s.rcz << '|' << s.rce << '|' << s.stp << '|' << s.stpe << '|'
    << (s.stpr ? *s.stpr : -1) << '|' << workshift(s, 1) << '|' << side << '|' << sampleCount;
  return k.str();
}

// ---- Snapping ----

const char* snapKindName(SnapKind kind) {
  switch (kind) {
    case SnapKind::EndPoint:
      return "end point";
    case SnapKind::RapidEnd:
      return "rapid end";
    case SnapKind::PartCorner:
      return "part corner";
    case SnapKind::ArcPoint:
      return "arc point";
    case SnapKind::OnPath:
      return "on path";
    case SnapKind::PartEdge:
      return "part edge";
    case SnapKind::Free:
      return "free";
  }
  return "free";
}

std::optional<Snap> snapAt(double x, double y, const std::vector<Move>& moves, const Settings& s,
                           const ViewState& view, const PlaybackPos& pb, const ViewOptions& opt,
                           const PartOutline& outline) {
  const bool isL = lathe(s);
  const int side = sideShown(moves, pb);
  // The projection's turn worked out once: a hover projects every drawn point of a long program.
  const double cy = std::cos(view.yaw), sy = std::sin(view.yaw);
  const double cp = std::cos(view.pitch), sp = std::sin(view.pitch);
  const double flip = flipOf(s);
  auto screen = [&](const Point& p) {
    const ViewPt q = isL ? ViewPt{flip * p.z, p.x, 0} : ViewPt{p.x, p.z, -p.y};
    const double a = q.h * cy + q.d * sy;
    const double b = -q.h * sy + q.d * cy;
    const double c = q.v * cp - b * sp;
    return ScreenPt{view.width / 2 + view.px + a * view.s, view.height / 2 + view.py - c * view.s};
  };
  auto near = [&](const ScreenPt& q) { return (q.x - x) * (q.x - x) + (q.y - y) * (q.y - y); };
  auto distTo = [&](const Point& p) { return near(screen(p)); };
  // One pass over the drawn moves weighs every move stage's candidates, each point projected
  // once; the stages then decide in order.
  Candidate ends, arcs, path;
  ScreenPt prev{};
  for (size_t k = 0; k < moves.size(); ++k) {
    const Move& m = moves[k];
    if (m.pts.empty() || !pickable(moves, k, side, pb, opt, opt.ghost)) continue;
    const auto& pts = m.pts;
    const bool arc = pts.size() >= 3;
    for (size_t j = 0; j < pts.size(); ++j) {
      const ScreenPt q = screen(pts[j]);
      const double d2 = near(q);
      // 1. Ends of feed moves (and their mirror images on a lathe), ends of rapids when shown.
      if (j == 0 || j + 1 == pts.size()) {
        if (m.feeds()) {
          ends.offer(d2, 18, pts[j], SnapKind::EndPoint);
          if (isL) ends.offer(distTo(mirrored(pts[j])), 18, mirrored(pts[j]), SnapKind::EndPoint);
        } else if (j + 1 == pts.size() && opt.rap) {
          ends.offer(d2, 12, pts[j], SnapKind::RapidEnd);
        }
      }
      // 2. Every point of arcs and corner rounds.
      if (arc) arcs.offer(d2, 10, pts[j], SnapKind::ArcPoint);
      // 3. Anywhere on the move: the same fraction along the segment in space. Most segments
      // lie far from the pointer: their box tells at once.
      if (j > 0 && !(std::min(prev.x, q.x) > x + 9 || std::max(prev.x, q.x) < x - 9 ||
                     std::min(prev.y, q.y) > y + 9 || std::max(prev.y, q.y) < y - 9)) {
        const double dx = q.x - prev.x, dy = q.y - prev.y;
        const double len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? std::clamp(((x - prev.x) * dx + (y - prev.y) * dy) / len2, 0.0, 1.0) : 0;
        const Point& p0 = pts[j - 1];
        const Point& p1 = pts[j];
        const Point on{p0.x + (p1.x - p0.x) * t, p0.y + (p1.y - p0.y) * t, p0.z + (p1.z - p0.z) * t};
        path.offer(near({prev.x + t * dx, prev.y + t * dy}), 9, on, SnapKind::OnPath);
      }
      prev = q;
    }
  }
  if (ends.found) return ends.snap;

  // 2. Corners of the part as cut, then the arc points: one stage, the nearest wins.
  Candidate corners;
  if (isL)
    for (const Point& p : outline.corners) corners.offer(distTo(p), 14, p, SnapKind::PartCorner);
  if (corners.found && (!arcs.found || corners.dist2 <= arcs.dist2)) return corners.snap;
  if (arcs.found) return arcs.snap;
  if (path.found) return path.snap;

  Candidate c;
  // 4. The part edge, above or below the centre line.
  if (isL) {
    for (const Point& p : outline.edge) c.offer(distTo(p), 9, p, SnapKind::PartEdge);
    if (c.found) return c.snap;
  }

  // 5. Open space, in the front view only.
  if (view.yaw == 0 && view.pitch == 0 && view.s > 0) {
    const double h = (x - view.width / 2 - view.px) / view.s;
    const double v = (view.height / 2 + view.py - y) / view.s;
    if (isL) return Snap{{v, 0, h * flip}, SnapKind::Free};
    return Snap{{h, 0, v}, SnapKind::Free};
  }
  return std::nullopt;
}

// ---- Results ----

MeasureResult measureResults(const Point& p1, const Point& p2, const Settings& s, Unit unit) {
  MeasureResult r;
  const int dec = programDecimals(unit);
  if (lathe(s)) {
    const double dr = std::fabs(p2.x) - std::fabs(p1.x);
    const double dz = p2.z - p1.z;
    r.dx = rounded(s.dia ? dr * 2 : dr, dec);
    r.dz = rounded(dz, dec);
    r.d = rounded(std::hypot(dr, dz), dec);
    // atan2 so that one point picked twice reads 0 and a pure X step 90.
    const double angle = std::atan2(std::fabs(dr), std::fabs(dz)) * 180 / kPi;
    r.angle = rounded(angle, 2);
    r.lines = {"ΔX " + num(r.dx, unit) + (s.dia ? " (dia)" : ""), "ΔZ " + num(r.dz, unit),
               "Distance " + num(r.d, unit), "Angle " + toFixed(angle, 1) + "° from Z"};
    return r;
  }
  const double dx = p2.x - p1.x, dy = p2.y - p1.y, dz = p2.z - p1.z;
  r.dx = rounded(dx, dec);
  r.dy = rounded(dy, dec);
  r.dz = rounded(dz, dec);
  r.d = rounded(std::sqrt(dx * dx + dy * dy + dz * dz), dec);
  r.lines = {"ΔX " + num(r.dx, unit), "ΔY " + num(*r.dy, unit), "ΔZ " + num(r.dz, unit),
             "Distance " + num(r.d, unit)};
  return r;
}

std::string pointLabel(const Point& p, const Settings& s, Unit unit) {
  if (lathe(s)) return "X " + num(std::fabs(p.x) * (s.dia ? 2 : 1), unit) + "  Z " + num(p.z, unit);
  return "X " + num(p.x, unit) + " Y " + num(p.y, unit) + " Z " + num(p.z, unit);
}

void addPick(std::vector<Point>& picks, const Point& p) {
  if (picks.size() >= 2) picks.clear();
  picks.push_back(p);
}

std::vector<std::string> hoverLines(const Snap& snap, const std::vector<Point>& picks, const Settings& s,
                                    Unit unit) {
  std::vector<std::string> lines{
      pointLabel(snap.pt, s, unit),
      snap.kind == SnapKind::Free ? "free point" : std::string("🔒 ") + snapKindName(snap.kind)};
  if (picks.size() == 1) {
    const MeasureResult r = measureResults(picks[0], snap.pt, s, unit);
    for (size_t k = 0; k < 3 && k < r.lines.size(); ++k) lines.push_back(r.lines[k]);
  }
  return lines;
}

}  // namespace tvx
