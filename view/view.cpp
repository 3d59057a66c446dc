// Projection, bounds and fit, hit tests, the material outline and the tool outlines.
#include "view/view.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "engine/portable_math.h"
#include "view/pick.h"

namespace tvx {

namespace {

bool isMill(const Settings& s) { return !isLathe(s); }

}  // namespace

// Any stored flip other than −1, including zero or an unset value, counts as +1, so callers can
// always multiply Z by the result.
int flipOf(const Settings& s) { return s.flip == -1 ? -1 : 1; }

// Projects the pointer onto the segment, clamps the parameter to 0…1 so points past either end
// measure to that end, and returns the Euclidean distance; a zero-length segment measures to a.
// Example: pointer (5, 3) against (0, 0)–(10, 0) gives t 0.5 and distance 3.
double distToSegment(double x, double y, const ScreenPt& a, const ScreenPt& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(x - (a.x + t * dx), y - (a.y + t * dy));
}

// Rejects moves of the other end and, when rapids are hidden, rapids. With all set, any remaining
// move passes; otherwise only moves already run pass: an index below pb.i, or index pb.i once its
// fraction is above zero. Test: pb {1, 0} leaves move 1 out, {1, 0.5} lets it in.
bool pickable(const std::vector<Move>& moves, size_t k, int side, const PlaybackPos& pb,
              const ViewOptions& opt, bool all) {
  const Move& m = moves[k];
  if (m.side != side) return false;
  if (m.type == MoveType::Rapid && !opt.rap) return false;
  if (all) return true;
  const int n = static_cast<int>(k);
  return n < pb.i || (n == pb.i && pb.f > 0);
}

// Lathe radius goes up the screen and Z runs across, mirrored by flip; the depth is 0, so lathe
// paths lie in one plane.
ViewPt latheViewPoint(double r, double z, int flip) { return {flip * z, r, 0}; }

// Mill Z is screen-up and mill Y goes into depth negated, so with pitch π/2 a positive Y shows
// higher on screen.
ViewPt millViewPoint(const Point& p) { return {p.x, p.z, -p.y}; }

ViewPt viewPoint(const Settings& s, const Point& p) {
  return isMill(s) ? millViewPoint(p) : latheViewPoint(p.x, p.z, flipOf(s));
}

// Yaw turns h and d about the vertical axis, then pitch tilts the turned depth against v. The
// result is scaled by view.s and offset from the canvas centre by the pan; c is subtracted because
// screen y grows downward. Example: yaw 0, pitch 0, point (1, 2, 3), s 10, pan (5, −5) on 800 ×
// 600 gives (400 + 5 + 10, 300 − 5 − 20) = (415, 275).
ScreenPt project(const ViewState& view, const ViewPt& p) {
  const double cy = std::cos(view.yaw), sy = std::sin(view.yaw);
  const double cp = std::cos(view.pitch), sp = std::sin(view.pitch);
  const double a = p.h * cy + p.d * sy;
  const double b = -p.h * sy + p.d * cy;
  const double c = p.v * cp - b * sp;
  return {view.width / 2 + view.px + a * view.s, view.height / 2 + view.py - c * view.s};
}

// pb.i is clamped to 0…count. A partly run move (f > 0) is current; otherwise the last finished
// move is, so the result is −1 before anything has run.
int currentMove(const std::vector<Move>& moves, const PlaybackPos& pb) {
  const int count = static_cast<int>(moves.size());
  const int i = std::clamp(pb.i, 0, count);
  if (pb.f > 0 && i < count) return i;
  return i - 1;
}

// Before any move, end 1 is shown.
int sideShown(const std::vector<Move>& moves, const PlaybackPos& pb) {
  const int c = currentMove(moves, pb);
  return c >= 0 ? moves[c].side : 1;
}

// With diameter programming on a lathe, the home X is halved to a radius to match the path points.
Point homePoint(const Settings& s) {
  if (isMill(s)) return {s.hx, s.hy, s.hz};
  return {s.dia ? s.hx / 2 : s.hx, 0, s.hz};
}

// Interpolates by 3D arc length over all segments, not by point index; zero-length segments are
// stepped over by the seg > 0 test. Example: (0,0,0) → (3,0,0) → (3,4,0) has length 7; f 0.5 wants
// 3.5, which passes the first segment with 0.5 left and gives (3, 0.5, 0).
Point pointAlong(const std::vector<Point>& pts, double f) {
  if (pts.empty()) return {};
  if (f <= 0 || pts.size() == 1) return pts.front();
  if (f >= 1) return pts.back();
  double total = 0;
  for (size_t k = 1; k < pts.size(); ++k)
    total += std::hypot(pts[k].x - pts[k - 1].x, pts[k].y - pts[k - 1].y, pts[k].z - pts[k - 1].z);
  double want = total * f;
  for (size_t k = 1; k < pts.size(); ++k) {
    const Point& a = pts[k - 1];
    const Point& b = pts[k];
    const double seg = std::hypot(b.x - a.x, b.y - a.y, b.z - a.z);
    if (want <= seg && seg > 0) {
      const double t = want / seg;
      return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    want -= seg;
  }
  return pts.back();
}

// Past the last move the tool sits at that move's end; mid-move it is interpolated; at the start
// of move i it sits where move i − 1 ended. Moves with no points fall back to home.
Point toolPosition(const std::vector<Move>& moves, const PlaybackPos& pb, const Settings& s) {
  if (moves.empty()) return homePoint(s);
  const int count = static_cast<int>(moves.size());
  const int i = std::clamp(pb.i, 0, count);
  if (i >= count) return moves.back().pts.empty() ? homePoint(s) : moves.back().pts.back();
  if (pb.f > 0) return pointAlong(moves[i].pts, pb.f);
  if (i > 0) return moves[i - 1].pts.empty() ? homePoint(s) : moves[i - 1].pts.back();
  return moves[0].pts.empty() ? homePoint(s) : moves[0].pts.front();
}

// The bounds start inverted at ±infinity so that the first added point sets both sides. They take
// the stock, the chuck, the path and, with no moves at all, the home point.
Bounds viewBounds(const Settings& s, const std::vector<Move>& moves, int side) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  Bounds b;
  b.lo = {inf, inf, inf};
  b.hi = {-inf, -inf, -inf};
  auto add = [&b](const ViewPt& p) {
    b.lo = {std::min(b.lo.h, p.h), std::min(b.lo.v, p.v), std::min(b.lo.d, p.d)};
    b.hi = {std::max(b.hi.h, p.h), std::max(b.hi.v, p.v), std::max(b.hi.d, p.d)};
  };
  const bool lathe = isLathe(s);
  const int flip = flipOf(s);
  if (s.stock) {
    // Both ±R are added in v and in d, so the round bar counts in depth too once the view is
    // turned.
    if (lathe) {
      const LatheGeometry g = latheGeometry(s, side);
      const double R = s.a / 2;
      for (double z : {g.rawFace, g.chuckEnd}) {
        add({flip * z, R, R});
        add({flip * z, -R, -R});
      }
    } else {
      for (double x : {-s.a / 2, s.a / 2})
        for (double y : {-s.b / 2, s.b / 2})
          for (double z : {0.0, -s.c}) add(millViewPoint({x, y, z}));
    }
  }
  std::optional<LatheGeometry> chuck;
  if (lathe && s.chuck) {
    chuck = latheGeometry(s, side);
    // The chuck's height is the larger of its own radius and the stock radius plus the jaw height.
    // Test: cd 12.5 gives 6.25, which beats 1.25 + 2.
    const double top = std::max(s.cd / 2, s.a / 2 + s.jh);
    add(latheViewPoint(top, chuck->chuckBack, flip));
    add(latheViewPoint(-top, chuck->chuckBack, flip));
  }
  const bool anyFeed =
      std::any_of(moves.begin(), moves.end(), [](const Move& m) { return m.type == MoveType::Feed; });
  for (const Move& m : moves) {
    // When any feed exists, rapids are left out, so a far home point does not widen the fit. Test:
    // the rapid from (5, 0, 5) leaves hi.h at 0.1.
    if (anyFeed && m.type != MoveType::Feed) continue;
    for (const Point& p : m.pts) add(viewPoint(s, p));
  }
  if (moves.empty()) add(viewPoint(s, homePoint(s)));
  if (chuck) {
    // A deep chuck would otherwise shrink the part: the bounds end at its body's back end.
    const double back = flip * chuck->chuckBack;
    if (flip > 0)
      b.lo.h = std::max(b.lo.h, back);
    else
      b.hi.h = std::min(b.hi.h, back);
  }
  // This catches bounds that received no point, where lo.h is still +infinity, and NaN
  // coordinates; both collapse to the origin.
  if (!(b.lo.h <= b.hi.h)) {
    b.lo = b.hi = {};
  }
  const double diag = std::hypot(b.hi.h - b.lo.h, b.hi.v - b.lo.v, b.hi.d - b.lo.d);
  // A single point or an empty box has diagonal 0, so 1 is used so that fitView never divides by
  // zero.
  b.diagonal = diag > 0 ? diag : 1;
  return b;
}

ViewState fitView(ViewState view, const Bounds& bounds, const Settings& s, int side) {
  const bool lathe = isLathe(s);
  // The diagonal is fitted to 78 % of the shorter canvas side, enlarged by 1.05 for a lathe and by
  // 1.2 for a mill. Test: 950 · 0.78 / diag · 1.05.
  view.s = std::min(view.width, view.height) * 0.78 / bounds.diagonal * (lathe ? 1.05 : 1.2);
  // The pan is zeroed first so that projecting the box centre yields its unpanned screen position;
  // the following two lines then move that position exactly to the canvas middle.
  view.px = view.py = 0;
  const ViewPt centre{(bounds.lo.h + bounds.hi.h) / 2, (bounds.lo.v + bounds.hi.v) / 2,
                      (bounds.lo.d + bounds.hi.d) / 2};
  const ScreenPt c = project(view, centre);
  view.px = view.width / 2 - c.x;
  view.py = view.height / 2 - c.y;
  if (lathe && s.chuck) {
    const LatheGeometry g = latheGeometry(s, side);
    const ScreenPt back = project(view, latheViewPoint(0, g.chuckBack, flipOf(s)));
    // With a chuck, only the horizontal pan moves again, so the chuck's back end lands 28 px from
    // the left edge while the vertical centring stays.
    view.px += 28 - back.x;
  }
  return view;
}

std::optional<ViewState> zoomAbout(const ViewState& view, double f, double x, double y) {
  const double s = view.s * f;
  // The negated comparisons also reject NaN. The scale must stay within 0.0001…10,000,000, so a
  // refused zoom leaves the caller's view as it is.
  if (!(s >= 0.0001) || !(s <= 10000000)) return std::nullopt;
  ViewState v = view;
  // Solving W/2 + px′ + a·s·f = x with a·s = x − W/2 − px gives this pan, so the point under the
  // pointer keeps its screen position. Test: s goes from 20 to 32 with f 1.6 and the point stays
  // put.
  v.px = x - (x - view.px) * f - view.width / 2 * (1 - f);
  v.py = y - (y - view.py) * f - view.height / 2 * (1 - f);
  v.s = s;
  return v;
}

std::optional<ViewState> panToShow(const ViewState& view, const Settings& s, const Point& p, double margin) {
  const ScreenPt at = project(view, viewPoint(s, p));
  // A non-finite projection cannot be centred, so no pan is offered.
  if (!std::isfinite(at.x) || !std::isfinite(at.y)) return std::nullopt;
  // The margin bounds are inclusive: a point exactly on the margin counts as visible and the view
  // is left unchanged.
  const bool inside =
      at.x >= margin && at.x <= view.width - margin && at.y >= margin && at.y <= view.height - margin;
  if (inside) return std::nullopt;
  // The projection is the pan plus a part that does not depend on it.
  ViewState v = view;
  // Scale, yaw and pitch are copied unchanged; only the pan shifts so that the point lands on the
  // canvas centre.
  v.px += view.width / 2 - at.x;
  v.py += view.height / 2 - at.y;
  return v;
}

int nearestMove(const std::vector<Move>& moves, const Settings& s, const ViewState& view,
                const PlaybackPos& pb, const ViewOptions& opt, double x, double y, double radius) {
  const int side = sideShown(moves, pb);
  int best = -1;
  // Starting at the radius means nothing farther than the radius is ever picked; −1 means no hit.
  double bestD = radius;
  for (size_t k = 0; k < moves.size(); ++k) {
    if (!pickable(moves, k, side, pb, opt, opt.ghost)) continue;
    const auto& pts = moves[k].pts;
    if (pts.empty()) continue;
    ScreenPt prev = project(view, viewPoint(s, pts[0]));
    // A move with a single point is measured to that point, because it has no segment.
    if (pts.size() == 1) {
      const double d = std::hypot(prev.x - x, prev.y - y);
      if (d <= bestD) bestD = d, best = static_cast<int>(k);
    }
    for (size_t j = 1; j < pts.size(); ++j) {
      const ScreenPt p = project(view, viewPoint(s, pts[j]));
      const double d = distToSegment(x, y, prev, p);
      // Later moves win ties: they are drawn on top.
      if (d <= bestD) bestD = d, best = static_cast<int>(k);
      prev = p;
    }
  }
  return best;
}

EndPointHit nearestEndPoint(const std::vector<Move>& moves, const Settings& s, const ViewState& view,
                            const PlaybackPos& pb, const ViewOptions& opt, double x, double y,
                            double radius) {
  const int side = sideShown(moves, pb);
  // Over 4000 moves, only the moves already run are offered as end points, even with the ghost
  // option on.
  const bool ghost = opt.ghost && moves.size() < 4000;
  EndPointHit best;
  double bestD = radius;
  for (size_t k = 0; k < moves.size(); ++k) {
    if (!pickable(moves, k, side, pb, opt, ghost)) continue;
    const auto& pts = moves[k].pts;
    if (pts.empty()) continue;
    auto consider = [&](const Point& p, bool start) {
      const ScreenPt q = project(view, viewPoint(s, p));
      const double d = std::hypot(q.x - x, q.y - y);
      if (d <= bestD) bestD = d, best = {static_cast<int>(k), start};
    };
    // Only the first move, or a move right after a hidden rapid, offers its start as well; every
    // other move offers just its end. Because the end is considered after the start, it wins a tie
    // within the same move.
    const bool afterHiddenRapid = k > 0 && moves[k - 1].type == MoveType::Rapid && !opt.rap;
    if (k == 0 || afterHiddenRapid) consider(pts.front(), true);
    consider(pts.back(), false);
  }
  return best;
}

HoverText hoverText(const Move& move, bool start, const Settings& s, Unit unit) {
  // Built by appending: GCC 12 warns falsely about "literal" + std::string at -O3.
  auto join = [](std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view v : parts) out.append(v);
    return out;
  };
  HoverText t;
  const bool mill = isMill(s);
  const Point p = move.pts.empty() ? Point{} : (start ? move.pts.front() : move.pts.back());
  // Lathe X is shown as a diameter when diameter programming is on; Y is listed only for a mill
  // and F only for feeds. Example: X 0.5 on a diameter lathe shows "X 1.0000".
  const double x = !mill && s.dia ? p.x * 2 : p.x;
  const std::string g = join({"G", std::to_string(move.mode)});
  const std::string line = std::to_string(move.ln + 1);
  const std::string xs = toFixed(x, 4), ys = toFixed(p.y, 4), zs = toFixed(p.z, 4);
  t.tip.push_back(start ? std::string("START POSITION (home)") : join({"End of line ", line}));
  t.tip.push_back(g);
  t.tip.push_back(join({"X ", xs}));
  if (mill) t.tip.push_back(join({"Y ", ys}));
  t.tip.push_back(join({"Z ", zs}));
  if (move.type == MoveType::Feed) t.tip.push_back(join({"F ", programNumber(move.feed, unit)}));
  t.tip.push_back(move.tool);
  const std::string coords =
      join({"X ", xs, mill ? "  Y " : "", mill ? std::string_view(ys) : "", "  Z ", zs});
  if (start)
    t.strip = join({coords, " · start position (home) – the first move, line ", line, ", begins here"});
  else
    t.strip = join({coords, " · end of line ", line, " ", g});
  return t;
}

std::vector<std::string> programLabel(std::string_view text, int line, int side, bool flips,
                                      const std::string& name) {
  std::vector<std::string_view> lines;
  // Every newline-separated piece becomes a line, including a last line without a newline and
  // empty pieces.
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  auto trimmed = [](std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.front() == '\r')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.remove_suffix(1);
    return v;
  };
  auto digitsAfter = [](std::string_view v, size_t at) {
    size_t e = at;
    while (e < v.size() && std::isdigit(static_cast<unsigned char>(v[e]))) ++e;
    return std::string(v.substr(at, e - at));
  };
  auto firstComment = [&](std::string_view v) {
    const LineParts parts = splitComments(v);
    for (const std::string& c : parts.comments) {
      const std::string_view t = trimmed(c);
      if (!t.empty()) return std::string(t);
    }
    return std::string();
  };
  std::string program, block;
  // The search starts at the requested line, clamped to the last line, and walks back toward the
  // top of the text.
  const int last = std::min(line, static_cast<int>(lines.size()) - 1);
  for (int k = last; k >= 0; --k) {
    const std::string_view t = trimmed(lines[k]);
    if (t.empty()) continue;
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    // The nearest N line above that has both digits and a non-empty comment becomes the block
    // label; an N line without a comment, such as "N3" in the test, is passed over.
    if (block.empty() && program.empty() && c == 'N') {
      const std::string n = digitsAfter(t, 1);
      const std::string comment = firstComment(t);
      if (!n.empty() && !comment.empty()) block = "N" + n + " · " + comment;
    }
    // An O or ':' line without digits is skipped; the first one with digits, zero-padded to four
    // places, ends the search. Test: "O12 (SHAFT)" gives "O0012 SHAFT".
    if (c == 'O' || c == ':') {
      std::string n = digitsAfter(t, 1);
      if (n.empty()) continue;
      while (n.size() < 4) n = "0" + n;
      const std::string comment = firstComment(t);
      program = "O" + n + (comment.empty() ? "" : " " + comment);
      break;
    }
  }
  if (program.empty()) program = name.empty() ? "Program" : name;
  std::vector<std::string> out{program};
  if (!block.empty()) out.push_back(block);
  if (flips) out.push_back(side == 2 ? "End B (flipped)" : "End A");
  return out;
}

// ---- Material outline ----

namespace {

// One transition between samples k − 1 and k: whether it is drawn as a shoulder, whether its Z
// comes from an end mark, the index of the sample on the cut side, and the Z at which it is drawn.
struct Step {
  bool shoulder = false;
  bool exact = false;
  int cut = 0;
  double z = 0;
};

// A mark counts only if it is finite and lies within one sample spacing of its own sample's
// position. Test: 0.20035 at sample 134 (0.20097) is 0.0006 away, under the 0.0015 spacing.
bool validMark(const StockProfile& p, int k) {
  const float e = p.eu[k];
  return std::isfinite(e) && std::fabs(e - k * p.samples.spacing) <= p.samples.spacing;
}

// The line of one array between samples k0 and k1, with shoulders at the steps and, when
// `nose` is given, the nose profile between the samples just behind the tool.
template <typename Value, typename Nose>
OutlinePath traceLine(const StockProfile& p, const Settings& s, int side, int k0, int k1, bool outer, Value v,
                      const Nose* nose) {
  const int count = p.samples.count;
  const double dz = p.samples.spacing;
  // A jump is always a shoulder above 3 spacings or 0.4 % of the stock diameter a; for a = 2 at
  // spacing 0.0015 that is max(0.0045, 0.008) = 0.008.
  const double big = std::max(3 * dz, 0.004 * s.a);
  auto Z = [&](double k) { return sampleZ(s, p.samples, side, k); };
  // Neighbours outside the array count as flat, so a step at either end of the bar can still
  // qualify.
  auto flat = [&](int a, int b) { return a < 0 || b > count || std::fabs(v(b) - v(a)) < 0.000001; };
  std::vector<Step> steps(static_cast<size_t>(k1 - k0 + 2));
  for (int k = k0 + 1; k <= k1; ++k) {
    const double a = v(k - 1), b = v(k);
    const double d = std::fabs(b - a);
    Step& st = steps[k - k0];
    // The cut side is the sample whose value moved toward removed material: the lower one on the
    // outer line and the higher one on the inner line.
    st.cut = outer ? (b < a ? k : k - 1) : (b > a ? k : k - 1);
    const bool mark = validMark(p, st.cut);
    // Smaller steps become shoulders only between flat runs on both sides and with a valid mark,
    // so gradual tapers stay sloped.
    st.shoulder = d > big || (d > 0.000001 && flat(k - 2, k - 1) && flat(k, k + 1) && mark);
    if (!st.shoulder) continue;
    st.exact = mark;
    const int other = st.cut == k ? k - 1 : k;
    // A marked shoulder is drawn at the mark's fractional sample index; otherwise it is drawn at
    // the cut sample, or at the other sample when side is 2.
    st.z = mark ? Z(p.eu[st.cut] / dz) : Z(side == 2 ? other : st.cut);
  }
  OutlinePath out;
  out.reserve(static_cast<size_t>(k1 - k0 + 1) * 2);
  for (int k = k0; k <= k1; ++k) {
    const Step& st = steps[k - k0];
    if (k > k0 && st.shoulder) {
      out.emplace_back(st.z, v(k - 1));
      out.emplace_back(st.z, v(k));
    } else if (k > k0 && nose) {
      (*nose)(k, out);
    }
    // The cut sample next to an exact shoulder emits no point of its own, so the vertical pair at
    // the mark's Z stands in for it instead of adding a slope to the sample's Z.
    const bool hereExact =
        (k > k0 && st.shoulder && st.exact && st.cut == k) ||
        (k < k1 && steps[k + 1 - k0].shoulder && steps[k + 1 - k0].exact && steps[k + 1 - k0].cut == k);
    if (!hereExact) out.emplace_back(Z(k), v(k));
  }
  return out;
}

template <typename Value>
OutlinePath decimateLine(const StockProfile& p, const Settings& s, int side, int q, Value v) {
  const int count = p.samples.count;
  OutlinePath out;
  int lastEmitted = -1;
  auto emit = [&](int k) {
    out.emplace_back(sampleZ(s, p.samples, side, k), v(k));
    lastEmitted = k;
  };
  // Each group runs from g up to, but not including, min(count + 1, g + q) and keeps its lowest
  // and highest samples in index order, one point when they coincide. Example: count 2667, q 16
  // leaves at most two points per group.
  for (int g = 0; g <= count; g += q) {
    const int end = std::min(count + 1, g + q);
    int lo = g, hi = g;
    for (int k = g + 1; k < end; ++k) {
      if (v(k) < v(lo)) lo = k;
      if (v(k) > v(hi)) hi = k;
    }
    emit(std::min(lo, hi));
    if (lo != hi) emit(std::max(lo, hi));
  }
  // The last sample is always emitted, so the outline ends at the bar's far end.
  if (lastEmitted != count) emit(count);
  return out;
}

// Liang–Barsky: the part t0 … t1 of the segment a → b inside the box; false when none.
bool clipSegment(const ScreenPt& a, const ScreenPt& b, double x0, double y0, double x1, double y1, bool clipY,
                 double& t0, double& t1) {
  t0 = 0;
  t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  auto edge = [&](double pq, double qq) {
    // A direction parallel to an edge is inside only when its start lies inside that edge.
    if (pq == 0) return qq >= 0;
    const double r = qq / pq;
    if (pq < 0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
    return true;
  };
  if (!edge(-dx, a.x - x0) || !edge(dx, x1 - a.x)) return false;
  // Without clipY, only the x slabs limit the segment.
  if (clipY && (!edge(-dy, a.y - y0) || !edge(dy, y1 - a.y))) return false;
  return t0 <= t1;
}

}  // namespace

MaterialOutline materialOutline(const StockProfile& profile, const Settings& s, int side,
                                const ViewState& view, const std::optional<CutTool>& tool) {
  MaterialOutline out;
  const int count = profile.samples.count;
  const size_t need = static_cast<size_t>(count) + 1;
  // Samples run 0…count inclusive, so each array needs count + 1 entries; anything shorter yields
  // an empty outline.
  if (count <= 0 || profile.od.size() < need || profile.id.size() < need || profile.eu.size() < need)
    return out;
  const int flip = flipOf(s);
  const double dz = profile.samples.spacing;
  auto axis = [&](double k) {
    return project(view, latheViewPoint(0, sampleZ(s, profile.samples, side, k), flip));
  };
  auto od = [&](int k) { return static_cast<double>(profile.od[k]); };
  // The inner value is capped at the outer value, so the inner line never crosses above the outer
  // line.
  auto in = [&](int k) { return static_cast<double>(std::min(profile.id[k], profile.od[k])); };

  // Pixels per sample are measured over at most 1000 samples along the projected axis.
  const int probe = std::min(1000, count);
  const ScreenPt a0 = axis(0), a1 = axis(probe);
  const double perSample = std::hypot(a1.x - a0.x, a1.y - a0.y) / probe;
  // q is the number of samples that fit in half a pixel. Test: 20 px/in × 0.0015 in = 0.03 px per
  // sample, so floor(0.5 / 0.03) = 16. A zero projected length, with the axis seen end-on, puts
  // the whole bar in one group.
  const double q = perSample > 0 ? std::floor(0.5 / perSample) : count;
  if (q > 1) {
    out.decimated = true;
    out.q = static_cast<int>(std::min<double>(q, count));
    out.first = 0;
    out.last = count;
    out.outer = decimateLine(profile, s, side, out.q, od);
    out.inner = decimateLine(profile, s, side, out.q, in);
    // The decimated outline covers the whole profile; bore is set if any inner value is above
    // zero.
    for (int k = 0; k <= count && !out.bore; ++k) out.bore = in(k) > 0.000001;
    return out;
  }

  // Only the samples on or near the canvas: the axis clipped to the canvas grown by 35 %.
  const ScreenPt e0 = axis(0), e1 = axis(count);
  const double margin = 0.35 * std::max(view.width, view.height);
  // The y slabs are used only when the axis runs noticeably up or down the screen, so a nearly
  // level axis that sits above or below the canvas is not rejected while its radius may still
  // show.
  const bool clipY = std::fabs(e1.y - e0.y) >= 0.02 * view.width;
  double t0 = 0, t1 = 1;
  if (!clipSegment(e0, e1, -margin, -margin, view.width + margin, view.height + margin, clipY, t0, t1)) {
    out.first = out.last = 0;
    out.closeStart = out.closeEnd = false;
    return out;
  }
  // Two samples of padding on each side keep shoulders at the clip edges intact; closeStart and
  // closeEnd record whether the bar's real ends are included.
  out.first = std::max(0, static_cast<int>(std::floor(t0 * count)) - 2);
  out.last = std::min(count, static_cast<int>(std::ceil(t1 * count)) + 2);
  out.closeStart = out.first == 0;
  out.closeEnd = out.last == count;
  for (int k = out.first; k <= out.last && !out.bore; ++k) out.bore = in(k) > 0.000001;

  // Near the tool the cut line follows the nose between samples instead of stepping.
  using NoseFn = std::function<void(int, OutlinePath&)>;
  NoseFn nose;
  // The nose is traced only when tool->m is positive and the tool is on the end being drawn.
  const bool toolHere = tool && tool->m > 0 && tool->side2 == (side == 2);
  if (toolHere) {
    const CutTool t = *tool;
    const double zt = sampleZ(s, profile.samples, side, t.q / dz);
    auto line = t.inside ? std::function<double(int)>(in) : std::function<double(int)>(od);
    // The nose is a circle of radius t.m centred t.m past zt. u is clamped to ±t.m so that points
    // beyond it stay at full lift, and groove tools stay flat; the lift is added to t.r outside
    // and subtracted inside.
    auto noseAt = [t, zt](double z) {
      const double P = z - zt;
      const double u = std::clamp(P - t.m, -t.m, t.m);
      const double lift = t.groove ? 0 : t.m - std::sqrt(std::max(0.0, t.m * t.m - u * u));
      return t.inside ? t.r - lift : t.r + lift;
    };
    nose = [&, t, zt, line, noseAt](int k, OutlinePath& path) {
      const double za = sampleZ(s, profile.samples, side, k - 1), zb = sampleZ(s, profile.samples, side, k);
      const double pa = za - zt, pb = zb - zt;
      // Only sample gaps within 0 … 2·t.m of zt are refined. Nine points at tenths of the gap are
      // added, each only where the nose lies inside the material on both sides. Test: material at
      // 1.0 and nose 0.9…0.93 bring the lowest point to about 0.9.
      if (std::max(pa, pb) < 0 || std::min(pa, pb) > 2 * t.m) return;
      const double va = line(k - 1), vb = line(k);
      for (int j = 1; j <= 9; ++j) {
        const double z = sampleZ(s, profile.samples, side, k - 1 + j / 10.0);
        const double nv = noseAt(z);
        const bool inside = t.inside ? nv > std::max(va, vb) : nv < std::min(va, vb);
        if (inside) path.emplace_back(z, nv);
      }
    };
  }
  const NoseFn* outerNose = toolHere && !tool->inside ? &nose : nullptr;
  const NoseFn* innerNose = toolHere && tool->inside ? &nose : nullptr;
  out.outer = traceLine(profile, s, side, out.first, out.last, true, od, outerNose);
  out.inner = traceLine(profile, s, side, out.first, out.last, false, in, innerNose);
  return out;
}

// ---- Tool outlines ----

double insertEdgeLength(const ToolEntry& tool, Unit unit) {
  // Without a positive ic or a known insert, the edge length is 9 mm or 0.36 in. Otherwise a
  // triangle edge is ic·√3, a round insert uses ic / 0.9 and other shapes use ic / sin(corner
  // angle). Test: TNMG 0.5 gives 0.866.
  const InsertInfo* info = findInsert(tool.ins);
  if (!(tool.ic > 0) || !info) return unit == Unit::Millimetre ? 9 : 0.36;
  switch (info->shape) {
    case 'T':
      return tool.ic * std::sqrt(3.0);
    case 'R':
      return tool.ic / 0.9;
    default:
      return tool.ic / std::sin(info->angle * kPi / 180);
  }
}

WorldPath insertAtRealSize(const ToolEntry& tool, double z, double r, int side, Unit unit) {
  WorldPath out;
  const InsertInfo* info = findInsert(tool.ins);
  if (!info) return out;
  const double h = insertEdgeLength(tool, unit);
  const double nr = std::max(0.0, tool.nr);
  if (info->shape == 'R') {
    // A round insert is a 32-point circle of radius 0.45·h, placed so that it touches both the Z
    // line and the radius line through the tip.
    const double rad = 0.45 * h;
    for (int k = 0; k < 32; ++k) {
      const double a = 2 * kPi * k / 32;
      out.emplace_back(z + rad + rad * std::cos(a), r + side * rad + rad * std::sin(a));
    }
    return out;
  }
  const double corner = info->angle * kPi / 180;
  // Edge 1 leaves the corner at 180° minus the lead angle and edge 2 a corner angle further round;
  // side mirrors both across the Z axis.
  const double th1 = (180 - info->lead) * kPi / 180;
  const double th2 = th1 - corner;
  const std::pair<double, double> d1{std::cos(th1), side * std::sin(th1)};
  const std::pair<double, double> d2{std::cos(th2), side * std::sin(th2)};
  const double half = corner / 2;
  double ux = d1.first + d2.first, uy = d1.second + d2.second;
  const double ul = std::hypot(ux, uy);
  ux /= ul;
  uy /= ul;
  // The nose circle touches the lines at r and at z, so its centre is nr along each axis from the
  // tip point. The sharp corner lies nr / sin(half) back along the bisector from it, and the
  // tangent points lie nr / tan(half) from the corner along each edge.
  const double cz = z + nr, cr = r + side * nr;
  const double toCorner = nr / std::sin(half);
  const double kz = cz - ux * toCorner, kr = cr - uy * toCorner;
  const double tangent = nr / std::tan(half);
  const double t1z = kz + d1.first * tangent, t1r = kr + d1.second * tangent;
  const double t2z = kz + d2.first * tangent, t2r = kr + d2.second * tangent;
  if (nr > 0) {
    const double a1 = std::atan2(t1r - cr, t1z - cz);
    double sweep = std::atan2(t2r - cr, t2z - cz) - a1;
    while (sweep > kPi) sweep -= 2 * kPi;
    while (sweep <= -kPi) sweep += 2 * kPi;
    // The nose arc bulges away from the insert, through the direction opposite the bisector.
    const double mid = a1 + sweep / 2;
    // The atan2 difference picks the shorter arc, which can run through the inside of the insert;
    // going the other way round instead keeps the arc on the outside.
    if (std::cos(mid) * -ux + std::sin(mid) * -uy < 0) sweep -= sweep > 0 ? 2 * kPi : -2 * kPi;
    for (int k = 0; k <= 16; ++k) {
      const double a = a1 + sweep * k / 16;
      out.emplace_back(cz + nr * std::cos(a), cr + nr * std::sin(a));
    }
  } else {
    out.emplace_back(kz, kr);
  }
  // Four-cornered shapes gain the far corner at d1 + d2 times h; other shapes close with three
  // corners. Test: CNMG gives 17 arc points plus 3 corners.
  out.emplace_back(kz + d2.first * h, kr + d2.second * h);
  if (info->shape == 'C' || info->shape == 'D' || info->shape == 'V' || info->shape == 'S')
    out.emplace_back(kz + (d1.first + d2.first) * h, kr + (d1.second + d2.second) * h);
  out.emplace_back(kz + d1.first * h, kr + d1.second * h);
  return out;
}

WorldPath holderOutline(const ToolEntry& tool, double z, double r, Unit unit) {
  // A holder needs a turning tool and positive hw and hl; otherwise the outline is empty.
  if (!isTurningType(tool.type) || !(tool.hw > 0) || !(tool.hl > 0)) return {};
  const double h = insertEdgeLength(tool, unit);
  // The rectangle begins 0.15·h past the tip along Z and 0.55·h above it, is hw long in Z and
  // reaches r + hl, measured from the tip rather than from r0.
  const double z0 = z + 0.15 * h, r0 = r + 0.55 * h;
  return {{z0, r0}, {z0 + tool.hw, r0}, {z0 + tool.hw, r + tool.hl}, {z0, r + tool.hl}};
}

WorldPath drillOutline(const ToolEntry& tool, double z, double r) {
  WorldPath out;
  const double L = pointLength(tool);
  const double body = std::max(tool.bl, L);
  const double h = tool.bd / 2;
  // 26 points trace one cutting edge over the point length, then the body runs to the longer of bl
  // and that length at half bd, and the mirrored edge returns to the tip, closing the outline
  // about r.
  for (int j = 0; j <= 25; ++j) {
    const double t = L * j / 25;
    out.emplace_back(z + t, r + cutRadiusAt(tool, t));
  }
  out.emplace_back(z + body, r + h);
  out.emplace_back(z + body, r - h);
  for (int j = 25; j >= 0; --j) {
    const double t = L * j / 25;
    out.emplace_back(z + t, r - cutRadiusAt(tool, t));
  }
  return out;
}

BoringBarShape boringBarOutline(const ToolEntry& tool, double z, double r, double stockLength) {
  BoringBarShape b;
  // e mirrors the bar below the axis when ori is "down".
  const double e = tool.ori == "down" ? -1 : 1;
  const double bd = tool.bd;
  // c is twice the nose radius, or 0.01 without one, at least 0.004 and at most 0.15·bd. Example:
  // bd 0.5, nr 0.0156 gives c 0.0312 and u max(0.0468, 0.06) = 0.06.
  const double c = std::min(0.15 * bd, std::max(0.004, tool.nr > 0 ? 2 * tool.nr : 0.01));
  const double u = std::max(1.5 * c, 0.12 * bd);
  // Without a bar length, the bar reaches the full stock length.
  const double stick = tool.bl > 0 ? tool.bl : stockLength;
  const double top = e * (r - c), bottom = e * (r - bd);
  b.bar = {{z + u, top}, {z + stick, top}, {z + stick, bottom}, {z + u, bottom}};
  b.holder = {
      {z + stick, top}, {z + stick + 0.8 * bd, top}, {z + stick + 0.8 * bd, bottom}, {z + stick, bottom}};
  // A simple triangle tip is drawn only when no known insert is set, as an insert outline would
  // take its place.
  if (tool.ins.empty() || !findInsert(tool.ins)) b.tip = {{z, e * r}, {z + u, e * r}, {z + u, top}};
  // The label sits at the middle of the bar, both along Z and between its top and bottom.
  b.labelZ = z + (u + stick) / 2;
  b.labelR = (top + bottom) / 2;
  return b;
}

}  // namespace tvx
