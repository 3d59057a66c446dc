// The display list of one frame, in the drawing order of the backplot.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "engine/portable_math.h"
#include "view/view.h"

namespace tvx {

namespace {

// A NaN pair in `xy` separates two subpaths of one shape. Batch also starts its last point at NaN
// so that no half-pixel comparison can match before a first point exists.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The scene's moves; none when it has no list.
const std::vector<Move>& movesOf(const ViewScene& sc) {
  // A static empty list, so a reference can still be returned when the scene has no move list.
  static const std::vector<Move> none;
  return sc.moves ? *sc.moves : none;
}

// Appends shapes and labels to a frame; points go in as screen pixels.
class Painter {
 public:
  // The painter keeps references to the frame, the view and the settings, so it must not outlive
  // them; buildFrame builds it on its own locals.
  Painter(Frame& frame, const ViewState& view, const Settings& s) : f_(frame), view_(view), s_(s) {}

  ScreenPt at(const ViewPt& p) const { return project(view_, p); }
  // Only `flip == -1` mirrors the part; any other value draws as 1. Note the (z, r) order here
  // against latheViewPoint's (r, z).
  ScreenPt lathe(double z, double r) const { return at(latheViewPoint(r, z, s_.flip == -1 ? -1 : 1)); }
  ScreenPt path(const Point& p) const { return at(viewPoint(s_, p)); }

  // Starts a shape; the points that follow belong to it until the next begin().
  Shape& begin(Shape style) {
    // `at` counts pairs, not floats: 40 floats already in `xy` give at = 20.
    style.at = static_cast<std::uint32_t>(f_.xy.size() / 2);
    style.n = 0;
    f_.shapes.push_back(std::move(style));
    // Resetting `open_` makes the first lineTo after begin() start a fresh subpath instead of
    // joining the previous shape's last point.
    open_ = false;
    return f_.shapes.back();
  }
  void moveTo(const ScreenPt& p) {
    // The separator is written only when the shape already has points, so the first subpath has
    // none; separators are counted in `n`.
    if (f_.shapes.back().n > 0) put(kNaN, kNaN);
    put(static_cast<float>(p.x), static_cast<float>(p.y));
    open_ = true;
  }
  void lineTo(const ScreenPt& p) {
    // A lineTo with no open subpath acts as a moveTo.
    if (!open_) return moveTo(p);
    put(static_cast<float>(p.x), static_cast<float>(p.y));
  }
  void poly(const std::vector<ScreenPt>& pts) {
    // The first point opens a subpath; nothing closes it here, since closing comes from the
    // shape's `close` flag.
    for (size_t k = 0; k < pts.size(); ++k) k == 0 ? moveTo(pts[k]) : lineTo(pts[k]);
  }
  void worldPoly(const WorldPath& pts, double sign = 1) {
    for (size_t k = 0; k < pts.size(); ++k) {
      // `sign` mirrors the radius, so −1 draws the half below the centre line from the same world
      // path.
      const ScreenPt p = lathe(pts[k].first, sign * pts[k].second);
      k == 0 ? moveTo(p) : lineTo(p);
    }
  }
  void screenCircle(const ScreenPt& c, double r, int segs = 24) {
    // segs + 1 points, so the last point repeats the first and the ring closes. The radius is in
    // pixels and does not follow the zoom.
    for (int k = 0; k <= segs; ++k) {
      const double a = 2 * kPi * k / segs;
      const ScreenPt p{c.x + r * std::cos(a), c.y + r * std::sin(a)};
      k == 0 ? moveTo(p) : lineTo(p);
    }
  }
  void label(Label l) { f_.labels.push_back(std::move(l)); }
  size_t points() const { return f_.xy.size() / 2; }

 private:
  // Points always go to the last shape, so begin() must be called before any moveTo/lineTo.
  void put(float x, float y) {
    f_.xy.push_back(x);
    f_.xy.push_back(y);
    ++f_.shapes.back().n;
  }
  Frame& f_;
  const ViewState& view_;
  const Settings& s_;
  bool open_ = false;
};

// Builds a style only; `at` and `n` are set later by Painter::begin or by drawMoves.
Shape style(Role role, float width, float alpha = 1, float fill = 0, Dash dash = Dash::None,
            bool close = false) {
  Shape s;
  s.role = role;
  s.width = width;
  s.alpha = alpha;
  s.fill = fill;
  s.dash = dash;
  s.close = close;
  return s;
}

// Tool shapes always close their subpaths and carry the tool's colour string.
Shape toolStyle(const std::string& col, float width, float alpha = 1, float fill = 0,
                Dash dash = Dash::None) {
  Shape s = style(Role::Tool, width, alpha, fill, dash, true);
  s.col = col;
  return s;
}

Label text(std::string t, const ScreenPt& p, Role role, int align = -1, bool bold = false) {
  Label l;
  l.text = std::move(t);
  l.x = p.x;
  l.y = p.y;
  l.role = role;
  l.align = align;
  l.bold = bold;
  return l;
}

// The N number at the start of a line ("N20 G1 …" → "20"), or "".
std::string blockNumber(const std::string& line) {
  // Leading spaces, tabs and '/' are skipped and 'N' may be either case: "/N20 G1" gives "20",
  // while "N G1" gives "" because no digit follows.
  size_t k = line.find_first_not_of(" \t/");
  if (k == std::string::npos || (line[k] != 'N' && line[k] != 'n')) return "";
  size_t e = k + 1;
  while (e < line.size() && std::isdigit(static_cast<unsigned char>(line[e]))) ++e;
  return e > k + 1 ? line.substr(k + 1, e - k - 1) : "";
}

// ---- Moves ----

enum MoveState { kGhost = 0, kPast = 1, kFaded = 2, kCurrent = 3 };

// Moves are batched by this key, so every move with the same state, rapid flag, crash flag and
// tool colour shares one Shape.
struct GroupKey {
  int state;
  bool rapid;
  bool crash;
  // Compared in field order: state first, then rapid, crash and tool.
  int tool;  // tool key for the colour; 0 when the colour does not depend on it
  bool operator<(const GroupKey& o) const {
    return std::tie(state, rapid, crash, tool) < std::tie(o.state, o.rapid, o.crash, o.tool);
  }
};

// One batch of polylines drawn with one style; consecutive points closer than half a pixel
// are merged and segments wholly off one side of the canvas are left out.
struct Batch {
  std::vector<float> xy;
  float lastX = kNaN, lastY = kNaN;
  bool open = false;

  void breakPath() { open = false; }
  void add(const ScreenPt& p, bool first, bool lastOfMove) {
    const float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
    if (first) {
      // A move whose start lies within half a pixel of the open path's last point continues that
      // subpath, so back-to-back moves become one polyline.
      if (open && std::fabs(x - lastX) < 0.5f && std::fabs(y - lastY) < 0.5f) return;  // continues the path
      // A separator comes before each new subpath except the first in the batch.
      if (!xy.empty()) xy.insert(xy.end(), {kNaN, kNaN});
      xy.insert(xy.end(), {x, y});
      lastX = x, lastY = y;
      open = true;
      return;
    }
    // Inner points within half a pixel of the last kept point are dropped. A move's last point is
    // always kept, so the line still ends exactly where the move does.
    if (!lastOfMove && std::fabs(x - lastX) < 0.5f && std::fabs(y - lastY) < 0.5f) return;
    xy.insert(xy.end(), {x, y});
    lastX = x, lastY = y;
  }
};

// True only when both ends lie more than 8 px beyond the same edge, so the segment cannot cross
// the canvas. A segment that passes one corner diagonally is kept.
bool offSameSide(const ScreenPt& a, const ScreenPt& b, const ViewState& v) {
  constexpr double m = 8;
  return (a.x < -m && b.x < -m) || (a.y < -m && b.y < -m) || (a.x > v.width + m && b.x > v.width + m) ||
         (a.y > v.height + m && b.y > v.height + m);
}

// An off-canvas segment breaks the path. The next visible segment reopens it from its off-canvas
// start, so the line still enters from the right direction.
void addPolyline(Batch& batch, const std::vector<Point>& pts, const Painter& pen, const ViewState& view) {
  if (pts.empty()) return;
  ScreenPt prev = pen.path(pts[0]);
  // For a single-point polyline the point goes in as a first point; the last-of-move flag matters
  // only for later points.
  batch.add(prev, true, pts.size() == 1);
  for (size_t k = 1; k < pts.size(); ++k) {
    const ScreenPt p = pen.path(pts[k]);
    if (offSameSide(prev, p, view)) {
      batch.breakPath();
      prev = p;
      continue;
    }
    // After a break, the previous point starts a new subpath.
    if (!batch.open) batch.add(prev, true, false);
    batch.add(p, false, k + 1 == pts.size());
    prev = p;
  }
}

// Returns the leading fraction f of the polyline by 3-D length. For (0,0,0),(3,0,0),(3,4,0) the
// total is 7 and f = 0.5 wants 3.5: the first segment (3) is taken whole, leaving 0.5, and the
// second ends at t = 0.125, which is (3,0.5,0).
std::vector<Point> partialPolyline(const std::vector<Point>& pts, double f) {
  // With f ≥ 1 or fewer than two points the whole polyline is returned; a negative f is treated as
  // 0 below.
  if (pts.size() < 2 || f >= 1) return pts;
  double total = 0;
  for (size_t k = 1; k < pts.size(); ++k)
    total += std::hypot(pts[k].x - pts[k - 1].x, pts[k].y - pts[k - 1].y, pts[k].z - pts[k - 1].z);
  double want = total * std::max(0.0, f);
  std::vector<Point> out{pts[0]};
  for (size_t k = 1; k < pts.size(); ++k) {
    const Point& a = pts[k - 1];
    const Point& b = pts[k];
    const double seg = std::hypot(b.x - a.x, b.y - a.y, b.z - a.z);
    if (want < seg) {
      // A zero-length segment gives t = 0 instead of a division by zero.
      const double t = seg > 0 ? want / seg : 0;
      out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t});
      return out;
    }
    want -= seg;
    out.push_back(b);
  }
  return out;
}

// Draws ghost, past and current moves as batched shapes, then optionally the end-point squares.
// Batch points bypass the Painter and are copied straight into the frame.
void drawMoves(Painter& pen, Frame& frame, const ViewScene& sc, const FrameRequest& req, int side,
               int current) {
  const std::vector<Move>& moves = movesOf(sc);
  const ViewOptions& opt = req.opt;
  const int count = static_cast<int>(moves.size());
  // `i` is clamped to 0 … count; `running` means part of move i has already been run.
  const int i = std::clamp(req.pb.i, 0, count);
  const bool running = req.pb.f > 0 && i < count;
  const bool lathe = isLathe(sc.settings);
  // Fading applies only on a lathe while the material is drawn and the fade option is on.
  const bool fade = lathe && opt.cut && opt.fade;
  // Per-tool colours apply only in the non-CIMCO scheme.
  const bool toolColours = opt.ctool && !opt.cimco;
  std::map<GroupKey, Batch> groups;
  std::vector<GroupKey> order;
  // `order` records the first use of each key, so shapes come out in the order the moves first met
  // them, not in map key order.
  auto batch = [&](const GroupKey& key) -> Batch& {
    auto it = groups.find(key);
    if (it == groups.end()) {
      order.push_back(key);
      it = groups.emplace(key, Batch{}).first;
    }
    return it->second;
  };
  auto keyOf = [&](const Move& m, int state) {
    const bool rapid = m.type == MoveType::Rapid;
    const bool crash = m.crash;
    // Crash moves never fade; they keep the past state at full strength.
    if (state == kFaded && crash) state = kPast;
    // The tool key is nonzero only for non-crash, non-current feed moves while tool colours are
    // on; all other moves share key 0.
    const int tool = !crash && state != kCurrent && !rapid && toolColours ? m.tn : 0;
    return GroupKey{state, rapid, crash, tool};
  };
  auto shown = [&](const Move& m) { return m.side == side && (m.type != MoveType::Rapid || opt.rap); };

  // Future moves are ghosted only below 4000 moves. Move i is included, so while it runs its unrun
  // part shows as ghost under the current stroke.
  if (opt.ghost && count < 4000) {
    for (int k = running ? i : std::max(0, i); k < count; ++k)
      if (shown(moves[k])) addPolyline(batch(keyOf(moves[k], kGhost)), moves[k].pts, pen, req.view);
  }
  // While running, move i is the current move; otherwise current is i − 1. Either way the current
  // move is left out of the past moves and drawn separately below.
  const int pastEnd = running ? i : current;  // moves before this one are past
  for (int k = 0; k < pastEnd; ++k)
    if (shown(moves[k]))
      addPolyline(batch(keyOf(moves[k], fade ? kFaded : kPast)), moves[k].pts, pen, req.view);
  if (current >= 0 && shown(moves[current])) {
    // The current move is cut at the run fraction while running and drawn whole otherwise.
    const auto pts = running ? partialPolyline(moves[current].pts, req.pb.f) : moves[current].pts;
    addPolyline(batch(keyOf(moves[current], kCurrent)), pts, pen, req.view);
  }

  // Ghost shapes come first, then past and faded together, then the current move on top. The
  // stable sort keeps the first-use order within each rank.
  std::stable_sort(order.begin(), order.end(), [](const GroupKey& a, const GroupKey& b) {
    return (a.state == kFaded ? kPast : a.state) < (b.state == kFaded ? kPast : b.state);
  });
  for (const GroupKey& key : order) {
    // Every key in `order` was inserted by batch(), so this lookup never adds an entry.
    const Batch& b = groups[key];
    Shape st;
    st.dash = key.rapid ? Dash::D54 : Dash::None;
    // Widths: 3 px for current, 1 px for faded, 1.6 px for the rest. Ghost and faded alpha depend
    // on the scheme.
    st.width = key.state == kCurrent ? 3.0f : key.state == kFaded ? 1.0f : 1.6f;
    st.alpha = key.state == kGhost   ? (opt.cimco ? 0.35f : 0.25f)
               : key.state == kFaded ? (opt.cimco ? 0.6f : 0.16f)
                                     : 1.0f;
    // The role is chosen in precedence: crash, then current, then rapid, then tool colour, then
    // feed. A tool with an empty colour falls back to Feed.
    if (key.crash)
      st.role = Role::Error;
    else if (key.state == kCurrent)
      st.role = Role::Text;
    else if (key.rapid)
      st.role = Role::Rapid;
    else if (key.tool) {
      st.role = Role::Tool;
      st.col = lookupTool(sc.tools, key.tool).col;
      if (st.col.empty()) st.role = Role::Feed;
    } else
      st.role = Role::Feed;
    // `at`/`n` are set by hand here because the points are copied directly instead of going
    // through Painter::put.
    st.at = static_cast<std::uint32_t>(frame.xy.size() / 2);
    st.n = static_cast<std::uint32_t>(b.xy.size() / 2);
    frame.xy.insert(frame.xy.end(), b.xy.begin(), b.xy.end());
    frame.shapes.push_back(std::move(st));
  }

  // These are 3×3 px filled squares (no stroke) at the start and end of each shown move up to the
  // current one.
  if (opt.pts) {
    Shape st = style(Role::Text, 0, 1, 1, Dash::None, true);
    pen.begin(st);
    auto square = [&](const Point& p) {
      const ScreenPt c = pen.path(p);
      pen.poly(
          {{c.x - 1.5, c.y - 1.5}, {c.x + 1.5, c.y - 1.5}, {c.x + 1.5, c.y + 1.5}, {c.x - 1.5, c.y + 1.5}});
    };
    // When current is −1 and nothing runs, no squares are drawn.
    const int last = running ? i : current;
    for (int k = 0; k <= last && k < count; ++k) {
      if (!shown(moves[k]) || moves[k].pts.empty()) continue;
      square(moves[k].pts.front());
      // The running move gets no end square, since the tool has not reached that end yet.
      if (!(running && k == i)) square(moves[k].pts.back());
    }
  }
}

// ---- Fixed scenery ----

void drawGrid(Painter& pen, const Bounds& b, bool lathe) {
  // The grid step is the power of ten at or below a sixth of the diagonal: 10 gives 1.67 → 1, and
  // 0.5 gives 0.083 → 0.01.
  const double step = std::pow(10.0, std::floor(std::log10(b.diagonal / 6)));
  // Also catches a zero diagonal, where log10 gives −inf and the step becomes 0.
  if (!(step > 0)) return;
  pen.begin(style(Role::Grid, 1));
  // The range is widened by one step on each side and snapped to multiples of the step: lo.h =
  // −0.3 with step 1 gives −2.
  const double h0 = std::floor(b.lo.h / step - 1) * step, h1 = std::ceil(b.hi.h / step + 1) * step;
  // Lathe: the Z–X plane (h, v); mill: the X–Y plane (h, d) at Z 0.
  const double lo2 = lathe ? b.lo.v : b.lo.d, hi2 = lathe ? b.hi.v : b.hi.d;
  const double w0 = std::floor(lo2 / step - 1) * step, w1 = std::ceil(hi2 / step + 1) * step;
  auto pt = [&](double h, double w) { return pen.at(lathe ? ViewPt{h, w, 0} : ViewPt{h, 0, w}); };
  // If either direction would need more than 2000 lines, no lines are drawn.
  if ((h1 - h0) / step > 2000 || (w1 - w0) / step > 2000) return;
  // The half-step slack keeps the last line when repeated addition drifts just past h1.
  for (double h = h0; h <= h1 + step / 2; h += step) {
    pen.moveTo(pt(h, w0));
    pen.lineTo(pt(h, w1));
  }
  for (double w = w0; w <= w1 + step / 2; w += step) {
    pen.moveTo(pt(h0, w));
    pen.lineTo(pt(h1, w));
  }
}

void drawAxes(Painter& pen, const Bounds& b, const Settings& s, bool cimco) {
  // Uses the same step rule as the grid, so the axis overhang matches one grid cell.
  const double step = std::pow(10.0, std::floor(std::log10(b.diagonal / 6)));
  if (isLathe(s)) {
    pen.begin(style(Role::ZAxis, 1.3f, 1, 0, Dash::D14323));
    const ScreenPt z0 = pen.at({b.lo.h - step, 0, 0}), z1 = pen.at({b.hi.h + step, 0, 0});
    pen.moveTo(z0);
    pen.lineTo(z1);
    // The Z label goes at whichever end is further right on screen, aligned so the text sits
    // beside that end.
    const bool right = z1.x >= z0.x;
    const ScreenPt zEnd = right ? z1 : z0;
    pen.label(text("Z+ (center line)", {zEnd.x + (right ? -4 : 4), zEnd.y - 6},
                   cimco ? Role::Muted : Role::ZAxis, right ? 1 : -1));
    pen.begin(style(Role::XAxis, 1.3f));
    // The X axis starts at or below the centre line even when the bounds lie wholly above it.
    const ScreenPt x0 = pen.at({0, std::min(0.0, b.lo.v) - step, 0}), x1 = pen.at({0, b.hi.v + step, 0});
    pen.moveTo(x0);
    pen.lineTo(x1);
    pen.label(text("X+", {x1.x + 4, x1.y + 10}, cimco ? Role::Muted : Role::XAxis));
    return;
  }
  // Mill axes run from the origin, each max(two steps, a quarter of the diagonal) long.
  const double len = std::max(step * 2, b.diagonal * 0.25);
  const ScreenPt o = pen.at({0, 0, 0});
  struct Ax {
    ViewPt end;
    Role role;
    Dash dash;
    const char* name;
  };
  for (const Ax& ax : {Ax{millViewPoint({len, 0, 0}), Role::MillX, Dash::None, "X+"},
                       Ax{millViewPoint({0, len, 0}), Role::MillY, Dash::None, "Y+"},
                       Ax{millViewPoint({0, 0, len}), Role::MillZ, Dash::D53, "Z+ (spindle)"}}) {
    pen.begin(style(ax.role, 1.3f, 1, 0, ax.dash));
    const ScreenPt e = pen.at(ax.end);
    pen.moveTo(o);
    pen.lineTo(e);
    pen.label(text(ax.name, {e.x + 4, e.y - 4}, ax.role));
  }
}

void drawStockOutline(Painter& pen, const Settings& s, int side) {
  pen.begin(style(Role::Stock, 1, 1, 0, Dash::D44));
  if (!isLathe(s)) {
    // The mill stock is a box a × b centred on X/Y, running from Z 0 down to −c.
    const double x[2] = {-s.a / 2, s.a / 2}, y[2] = {-s.b / 2, s.b / 2}, z[2] = {0, -s.c};
    auto P = [&](int i, int j, int k) { return pen.at(millViewPoint({x[i], y[j], z[k]})); };
    // The 12 box edges are drawn as four along X, four along Y and four along Z.
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) pen.moveTo(P(0, j, k)), pen.lineTo(P(1, j, k));
    for (int i = 0; i < 2; ++i)
      for (int k = 0; k < 2; ++k) pen.moveTo(P(i, 0, k)), pen.lineTo(P(i, 1, k));
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) pen.moveTo(P(i, j, 0)), pen.lineTo(P(i, j, 1));
    return;
  }
  const LatheGeometry g = latheGeometry(s, side);
  const int flip = s.flip == -1 ? -1 : 1;
  const double R = s.a / 2;
  // The lathe stock is drawn in 3-D: a 33-point circle at the raw face and at the chuck end,
  // joined by four lines. With no turn, each circle appears as a line.
  for (double z : {g.rawFace, g.chuckEnd}) {
    for (int k = 0; k <= 32; ++k) {
      const double a = 2 * kPi * k / 32;
      // The h coordinate is mirrored by `flip`, matching latheViewPoint.
      const ScreenPt p = pen.at({flip * z, R * std::cos(a), R * std::sin(a)});
      k == 0 ? pen.moveTo(p) : pen.lineTo(p);
    }
  }
  for (const ViewPt& off : {ViewPt{0, R, 0}, ViewPt{0, -R, 0}, ViewPt{0, 0, R}, ViewPt{0, 0, -R}}) {
    pen.moveTo(pen.at({flip * g.rawFace, off.v, off.d}));
    pen.lineTo(pen.at({flip * g.chuckEnd, off.v, off.d}));
  }
  // The bore is drawn as two lines in the view plane, only when 0 < id < a.
  if (s.id > 0 && s.id < s.a) {
    for (double r : {s.id / 2, -s.id / 2}) {
      pen.moveTo(pen.lathe(g.rawFace, r));
      pen.lineTo(pen.lathe(g.chuckEnd, r));
    }
  }
}

void drawChuck(Painter& pen, const Settings& s, int side) {
  const LatheGeometry g = latheGeometry(s, side);
  const double R = s.a / 2;
  // The jaw grips over min(jg, jl). When that is shorter than the jaw, the jaw steps down to
  // radius `w` behind the grip.
  const double grip = std::min(s.jg, s.jl);
  const double gz = g.jawFace;
  WorldPath jaw;
  if (grip > 0 && grip < s.jl) {
    const double w =
        std::max(0.35 * R, R - std::min(0.3 * R, std::max(0.25 * unitScale(Unit::Inch), 0.4 * s.jh)));
    jaw = {{gz, R}, {gz - grip, R}, {gz - grip, w}, {gz - s.jl, w}, {gz - s.jl, R + s.jh}, {gz, R + s.jh}};
  } else {
    jaw = {{gz, R}, {gz - s.jl, R}, {gz - s.jl, R + s.jh}, {gz, R + s.jh}};
  }
  pen.begin(style(Role::Muted, 1, 1, 0.35f, Dash::None, true));
  // Both jaws go into one filled shape, the lower one mirrored.
  pen.worldPoly(jaw, 1);
  pen.worldPoly(jaw, -1);
  // The chuck body spans chuckFront to chuckBack with a height of cd, centred on the axis.
  const double back = g.chuckBack, front = g.chuckFront, top = s.cd / 2;
  pen.begin(style(Role::Muted, 1, 1, 0.15f, Dash::None, true));
  pen.worldPoly({{front, top}, {back, top}, {back, -top}, {front, -top}});
  const ScreenPt a = pen.lathe(back, top), b = pen.lathe(front, top);
  // The label sits 5 px above the body's top-left screen corner.
  pen.label(text("CHUCK / JAWS", {std::min(a.x, b.x), std::min(a.y, b.y) - 5}, Role::Muted));
}

// ---- Material ----

void drawMaterial(Painter& pen, Frame& frame, const ViewScene& sc, const FrameRequest& req, int side,
                  const FrameMaterial& mat) {
  const Settings& s = sc.settings;
  // The outline is extracted again each frame at the current scale and range.
  const MaterialOutline o = materialOutline(*mat.profile, s, side, req.view, mat.tool);
  if (o.outer.empty()) return;
  // The nose is cut out of the fill and the line so the material never covers it.
  int clip = -1;
  // The nose is cut out only when the last cut has a positive nose radius and was made on the side
  // shown, and only when the outline is not decimated.
  const bool toolHere = mat.tool && mat.tool->m > 0 && mat.tool->side2 == (side == 2);
  if (toolHere && !o.decimated) {
    const CutTool& t = *mat.tool;
    // q ÷ spacing gives a fractional sample index, which sampleZ turns into the cut's Z on this
    // side.
    const double zt = sampleZ(s, mat.profile->samples, side, t.q / mat.profile->samples.spacing);
    // The nose centre lies one nose radius along +Z from the cut point, and one nose radius
    // towards the axis for inside cuts or away from it otherwise.
    const double cz = zt + t.m, cr = t.inside ? t.r - t.m : t.r + t.m;
    // `clip` is the index of the circle shape; the fill and line shapes below refer to it.
    clip = static_cast<int>(frame.shapes.size());
    Shape cs = style(Role::Material, 0);
    cs.close = true;
    pen.begin(cs);
    for (int k = 0; k <= 24; ++k) {
      const double a = 2 * kPi * k / 24;
      // The cut-out circle has 0.98 of the nose radius.
      const ScreenPt p = pen.lathe(cz + 0.98 * t.m * std::cos(a), cr + 0.98 * t.m * std::sin(a));
      k == 0 ? pen.moveTo(p) : pen.lineTo(p);
    }
    // The shape was begun with width 0; −1 marks it as a clip path only.
    frame.shapes.back().width = -1;  // a clip path only, never drawn
  }
  int pts = 0;
  // Each half is drawn in turn, upper (+1) then mirrored (−1).
  for (double sign : {1.0, -1.0}) {
    Shape fill = style(Role::Material, 0, 1, 0.16f, Dash::None, true);
    fill.clip = clip;
    pen.begin(fill);
    for (size_t k = 0; k < o.outer.size(); ++k) {
      const ScreenPt p = pen.lathe(o.outer[k].first, sign * o.outer[k].second);
      k == 0 ? pen.moveTo(p) : pen.lineTo(p);
    }
    // The inner line is walked backwards after the outer one, so the fill is the band between
    // them; with no inner line the fill is just the closed outer line.
    for (size_t k = o.inner.size(); k-- > 0;)
      pen.lineTo(pen.lathe(o.inner[k].first, sign * o.inner[k].second));
    Shape line = style(Role::Material, 1.4f);
    line.clip = clip;
    pen.begin(line);
    for (size_t k = 0; k < o.outer.size(); ++k) {
      const ScreenPt p = pen.lathe(o.outer[k].first, sign * o.outer[k].second);
      k == 0 ? pen.moveTo(p) : pen.lineTo(p);
    }
    // The inner line is stroked only when some visible sample has a bore.
    if (o.bore) {
      for (size_t k = 0; k < o.inner.size(); ++k) {
        const ScreenPt p = pen.lathe(o.inner[k].first, sign * o.inner[k].second);
        k == 0 ? pen.moveTo(p) : pen.lineTo(p);
      }
    }
    // The face closures are separate subpaths from the outer line's end to the inner line's end.
    if (o.closeStart && !o.inner.empty()) {
      pen.moveTo(pen.lathe(o.outer.front().first, sign * o.outer.front().second));
      pen.lineTo(pen.lathe(o.inner.front().first, sign * o.inner.front().second));
    }
    if (o.closeEnd && !o.inner.empty()) {
      pen.moveTo(pen.lathe(o.outer.back().first, sign * o.outer.back().second));
      pen.lineTo(pen.lathe(o.inner.back().first, sign * o.inner.back().second));
    }
    // Points from both halves are counted, so the total is twice one outline.
    pts += static_cast<int>(o.outer.size() + o.inner.size());
  }
  frame.materialPoints = pts;

  // 3-D rings when the view is turned and the end circle shows as an ellipse.
  if (req.view.yaw == 0 && req.view.pitch == 0) return;
  const StockProfile& p = *mat.profile;
  const int count = p.samples.count;
  const int flip = s.flip == -1 ? -1 : 1;
  // A and B are the screen points of the first and last sample on the axis, and (ax, ay) is the
  // axis direction on screen.
  const double z0 = sampleZ(s, p.samples, side, 0), z1 = sampleZ(s, p.samples, side, count);
  const ScreenPt A = pen.lathe(z0, 0), B = pen.lathe(z1, 0);
  double ax = B.x - A.x, ay = B.y - A.y;
  const double al = std::hypot(ax, ay);
  const double R = s.a / 2;
  double lo = 1e300, hi = -1e300;
  // 24 points of the raw-stock circle at z0 are projected onto the axis direction. Their spread
  // (hi − lo) is how wide the end circle looks along the axis.
  for (int k = 0; k < 24; ++k) {
    const double a = 2 * kPi * k / 24;
    const ScreenPt q = pen.at({flip * z0, R * std::cos(a), R * std::sin(a)});
    const double along =
        al > 0 ? ((q.x - A.x) * ax + (q.y - A.y) * ay) / al : std::hypot(q.x - A.x, q.y - A.y);
    lo = std::min(lo, along), hi = std::max(hi, along);
  }
  // No rings are drawn when the spread is 8 px or less.
  if (hi - lo <= 8) return;
  const double perSample = al / count;
  // Rings are placed about every 10 px along the axis. For example, 2000 samples over 400 px gives
  // 0.2 px each, so every 50th sample gets a ring (41 rings). A zero-length axis gives a stride of
  // count, so only the two ends get rings.
  const int m =
      std::max({perSample > 0 ? static_cast<int>(std::ceil(10 / perSample)) : count, count / 1200, 1});
  pen.begin(style(Role::Material, 1, 0.35f));
  auto ring = [&](double z, double r) {
    const ScreenPt c = pen.lathe(z, 0);
    const double rs = r * req.view.s;
    // A ring is skipped when its centre lies more than its pixel radius + 20 px beyond the canvas.
    if (c.x < -rs - 20 || c.y < -rs - 20 || c.x > req.view.width + rs + 20 || c.y > req.view.height + rs + 20)
      return;
    for (int k = 0; k <= 24; ++k) {
      const double a = 2 * kPi * k / 24;
      const ScreenPt q = pen.at({flip * z, r * std::cos(a), r * std::sin(a)});
      k == 0 ? pen.moveTo(q) : pen.lineTo(q);
    }
  };
  for (int k = 0; k <= count; k += m) {
    // id is capped at od. Samples with no wall (od ≤ id, or NaN) get no ring, and the inner ring
    // is drawn only above 1e-6.
    const double od = p.od[k], id = std::min(p.id[k], p.od[k]);
    if (!(od > id)) continue;
    const double z = sampleZ(s, p.samples, side, k);
    ring(z, od);
    if (id > 0.000001) ring(z, id);
  }
}

// ---- Steady rest ----

void drawRest(Painter& pen, const ViewScene& sc, const FrameRequest& req, int side, int current,
              const FrameMaterial& mat) {
  const Settings& s = sc.settings;
  const std::vector<Move>& moves = movesOf(sc);
  // The rest is drawn only on a lathe with sr nonzero and at least one move.
  if (!isLathe(s) || s.sr == 0 || moves.empty()) return;
  const bool anyClosed = std::any_of(moves.begin(), moves.end(), [](const Move& m) { return m.rest == 1; });
  // Either sr == 2 (always closed) or some move must close the rest.
  if (s.sr != 2 && !anyClosed) return;
  // The rest sits at −srz unless a move closing it gives a position. The current move's position
  // wins; otherwise the first such move on this side is used.
  double rz = -s.srz;
  const Move* cm = current >= 0 ? &moves[current] : nullptr;
  if (cm && cm->rest == 1) {
    rz = cm->rz;
  } else {
    for (const Move& m : moves)
      if (m.side == side && m.rest == 1) {
        rz = m.rz;
        break;
      }
  }
  const LatheGeometry ga = latheGeometry(s, side);
  const double halfW = s.srw / 2;
  // The rest is drawn only when its near edge lies strictly between the jaw face and the raw face;
  // NaN fails both tests.
  if (!(rz - halfW > ga.jawFace) || !(rz - halfW < ga.rawFace)) return;
  double r = s.a / 2;
  // With a stock model, the profile's od at the nearest sample replaces half the stock diameter.
  if (s.stock && mat.profile && !mat.profile->od.empty()) {
    const int k = nearestSample(s, mat.profile->samples, side, rz);
    r = mat.profile->od[k];
  }
  // With sr ≠ 2, the rest's state is taken from the current move, or from the first move when
  // there is none.
  const bool closed = s.sr == 2 || (cm ? cm->rest == 1 : moves[0].rest == 1);
  const double inch = unitScale(sc.unit);
  // An open rest is lifted by max(0.25 inch in the current unit, 8 % of the stock diameter) and
  // drawn dashed and muted.
  const double lift = closed ? 0 : std::max(0.25 * inch, 0.08 * s.a);
  const Role role = closed ? Role::Accent4 : Role::Muted;
  const Dash dash = closed ? Dash::None : Dash::D54;
  // `w` is the roller radius: at most 0.6 of the half width.
  const double w = std::min(0.6 * halfW, std::max(0.15 * inch, 0.09 * s.a));
  for (double sign : {1.0, -1.0}) {
    pen.begin(style(role, 1.2f, 1, 0.18f, dash, true));
    // The body runs from 2w above the lifted contact radius up to r + lift + srh. The roller
    // circle sits at r + lift + w and is drawn at least 3 px across.
    const double r0 = r + lift + 2 * w, r1 = r + lift + s.srh;
    pen.worldPoly({{rz - halfW, r0}, {rz + halfW, r0}, {rz + halfW, r1}, {rz - halfW, r1}}, sign);
    pen.begin(style(role, 1.2f, 1, 0.35f, dash, true));
    pen.screenCircle(pen.lathe(rz, sign * (r + lift + w)), std::max(3.0, w * req.view.s));
  }
  const ScreenPt top = pen.lathe(rz, r + lift + s.srh);
  // The label is centred and bold, 6 px above the upper half's top.
  pen.label(text(closed ? "STEADY REST (closed)" : "STEADY REST (open)", {top.x, top.y - 6}, role, 0, true));
}

// ---- The tool ----

void drawTool(Painter& pen, const ViewScene& sc, const FrameRequest& req, int current, const Point& at) {
  const Settings& s = sc.settings;
  const std::vector<Move>& moves = movesOf(sc);
  // The tool is that of the current move; with no current move, the first move's tool; with no
  // moves, tool 0.
  const int which = current >= 0 ? current : (moves.empty() ? -1 : 0);
  const ToolEntry tool = which >= 0 ? lookupTool(sc.tools, moves[which].tn, sc.unit) : lookupTool(sc.tools, 0, sc.unit);
  const std::string col = tool.col;
  auto tstyle = [&](float width, float alpha, float fill, Dash dash = Dash::None) {
    Shape st = toolStyle(col, width, alpha, fill, dash);
    // A tool with no colour is drawn in the Text role.
    if (col.empty()) st.role = Role::Text;
    return st;
  };
  const bool lathe = isLathe(s);
  const double nr = std::max(0.0, tool.nr);
  const bool turning = isTurningType(tool.type);
  const bool boring = tool.type == ToolType::Boring;
  const bool upsideDown = boring && tool.ori == "down";
  // On a lathe, at.x is the radius and at.z is Z.
  const double z = at.z, r = at.x;
  const bool present = !moves.empty();
  if (lathe && present) {
    // Inside tools with a bar diameter are drawn as a drill outline or as a boring bar. The bar's
    // stick-out falls back to s.b.
    if (isInsideType(tool.type) && tool.bd > 0) {
      if (isDrillType(tool.type)) {
        pen.begin(tstyle(1.5f, 1, 0.22f));
        pen.worldPoly(drillOutline(tool, z, r));
      } else {
        const BoringBarShape bar = boringBarOutline(tool, z, r, s.b);
        pen.begin(tstyle(1.5f, 1, 0.22f));
        pen.worldPoly(bar.bar);
        if (!bar.tip.empty()) {
          pen.begin(tstyle(1, 1, 0.75f));
          pen.worldPoly(bar.tip);
        }
        pen.begin(tstyle(1, 0.6f, 0.10f));
        pen.worldPoly(bar.holder);
        Label l = text(tool.name + (upsideDown ? " (upside down)" : ""), pen.lathe(bar.labelZ, bar.labelR),
                       Role::Tool, 0);
        l.col = col;
        l.y += 4;
        pen.label(l);
      }
    }
    // An insert is drawn for turning and boring tools whose insert code findInsert knows. A normal
    // boring bar points towards the axis (side −1); an upside-down bar mirrors the radius instead.
    if ((turning || boring) && findInsert(tool.ins)) {
      const int side = boring && !upsideDown ? -1 : 1;
      const double rr = upsideDown ? -r : r;
      pen.begin(tstyle(1.5f, 1, 0.28f));
      const WorldPath ins = insertAtRealSize(tool, z, rr, side, sc.unit);
      pen.worldPoly(ins);
      if (turning) {
        const WorldPath holder = holderOutline(tool, z, rr, sc.unit);
        if (!holder.empty()) {
          pen.begin(tstyle(1, 0.6f, 0.12f, Dash::D53));
          pen.worldPoly(holder);
        }
      }
      // The insert code is labelled 6 px right of the insert's rightmost screen point, at that
      // point's height.
      double maxX = -1e300, atY = 0;
      for (const auto& q : ins) {
        const ScreenPt p = pen.lathe(q.first, q.second);
        if (p.x > maxX) maxX = p.x, atY = p.y;
      }
      Label l = text(tool.ins, {maxX + 6, atY}, Role::Tool, -1, true);
      l.col = col;
      pen.label(l);
    }
  }
  const ScreenPt p = lathe ? pen.lathe(z, upsideDown ? -r : r) : pen.path(at);
  Shape cross = tstyle(2, 1, 0);
  cross.close = false;
  // The nose is drawn at real size only when it spans at least 5 px. Its centre is offset like the
  // cut-out in drawMaterial, towards the axis for a normal boring bar.
  if (lathe && nr > 0 && (turning || boring) && nr * req.view.s >= 5) {
    const double sideNr = boring && !upsideDown ? -nr : nr;
    const double cr = (upsideDown ? -r : r) + sideNr;
    pen.begin(cross);
    for (int k = 0; k <= 32; ++k) {
      const double a = 2 * kPi * k / 32;
      const ScreenPt q = pen.lathe(z + nr + nr * std::cos(a), cr + nr * std::sin(a));
      k == 0 ? pen.moveTo(q) : pen.lineTo(q);
    }
    // An 8 px cross marks the programmed point.
    pen.moveTo({p.x - 8, p.y});
    pen.lineTo({p.x + 8, p.y});
    pen.moveTo({p.x, p.y - 8});
    pen.lineTo({p.x, p.y + 8});
    // On a feed move, the dashed line traces the nose centre along the whole current move, using
    // the same offset.
    if (current >= 0 && moves[current].type == MoveType::Feed) {
      Shape dashed = tstyle(1.2f, 1, 0, Dash::D64);
      dashed.close = false;
      pen.begin(dashed);
      bool first = true;
      for (const Point& q : moves[current].pts) {
        const ScreenPt c = pen.lathe(q.z + nr, (upsideDown ? -q.x : q.x) + sideNr);
        first ? pen.moveTo(c) : pen.lineTo(c);
        first = false;
      }
    }
    // Returning here leaves out the generic marker below.
    return;
  }
  // The generic marker is a circle of max(5 px, nose radius in pixels) with cross arms 6 px beyond
  // it.
  const double rad = std::max(5.0, nr * req.view.s);
  pen.begin(cross);
  pen.screenCircle(p, rad, 32);
  pen.moveTo({p.x - rad - 6, p.y});
  pen.lineTo({p.x + rad + 6, p.y});
  pen.moveTo({p.x, p.y - rad - 6});
  pen.lineTo({p.x, p.y + rad + 6});
}

}  // namespace

// Shapes are appended in drawing order: grid, axes, stock, chuck, material, moves, highlight,
// crash marks, home, steady rest, END labels, hover ring, tool. Later shapes draw on top.
Frame buildFrame(const ViewScene& sc, const FrameRequest& req, const FrameMaterial& mat) {
  Frame frame;
  const Settings& s = sc.settings;
  const std::vector<Move>& moves = movesOf(sc);
  const bool lathe = isLathe(s);
  const int side = sideShown(moves, req.pb);
  const int current = currentMove(moves, req.pb);
  frame.side = side;
  frame.current = current;
  frame.tool = toolPosition(moves, req.pb, s);
  Painter pen(frame, req.view, s);
  // The bounds are used only for the grid and the axes here.
  const Bounds bounds = viewBounds(s, moves, side);

  if (req.opt.grid) drawGrid(pen, bounds, lathe);
  drawAxes(pen, bounds, s, req.opt.cimco);
  if (s.stock) drawStockOutline(pen, s, side);
  if (lathe && s.chuck) drawChuck(pen, s, side);
  // Material is drawn only on a lathe with cut shown, stock on and a profile given.
  if (lathe && req.opt.cut && s.stock && mat.profile) drawMaterial(pen, frame, sc, req, side, mat);
  drawMoves(pen, frame, sc, req, side, current);
  // The compare overlay is inserted after this many shapes, that is, just after the moves.
  frame.overlayCompare = static_cast<int>(frame.shapes.size());

  // The highlighted line.
  if (req.highlight >= 0) {
    const std::string n = blockNumber(req.highlightText);
    const std::string name = "Line " + std::to_string(req.highlight + 1) + (n.empty() ? "" : " · N" + n);
    int last = -1;
    Shape hl = style(Role::Accent5, 4);
    bool begun = false;
    for (size_t k = 0; k < moves.size(); ++k) {
      // Every move of the line on the side shown joins one 4 px accent shape; the label goes at
      // the end of the last one.
      if (moves[k].ln != req.highlight || moves[k].side != side || moves[k].pts.empty()) continue;
      if (!begun) pen.begin(hl), begun = true;
      pen.poly([&] {
        std::vector<ScreenPt> v;
        for (const Point& p : moves[k].pts) v.push_back(pen.path(p));
        return v;
      }());
      last = static_cast<int>(k);
    }
    if (last >= 0) {
      Label l = text(name, pen.path(moves[last].pts.back()), Role::Text);
      l.box = true;
      l.x += 10;
      l.y -= 10;
      pen.label(l);
    } else {
      // A line with no drawn motion is marked where the tool stood when the line was reached: the
      // end of move highlightAt − 1 when that is known; when unknown (−1), the end of the last
      // listed move from an earlier line; otherwise home.
      Point p = homePoint(s);
      if (req.highlightAt > 0 && req.highlightAt <= static_cast<int>(moves.size())) {
        p = moves[req.highlightAt - 1].pts.back();
      } else if (req.highlightAt < 0) {
        for (const Move& m : moves)
          if (m.ln < req.highlight && !m.pts.empty()) p = m.pts.back();
      }
      // A line cut on the other end of the part did move the tool: it is only not shown now.
      int otherSide = 0;
      // If the line has moves only on the other side, the note names that end instead of saying
      // there was no motion.
      for (const Move& m : moves)
        if (m.ln == req.highlight && m.side != side && !m.pts.empty()) otherSide = m.side;
      const std::string note =
          otherSide == 0 ? " (no motion)"
                         : std::string(" (cut on the other end – ") + (otherSide == 2 ? "End B)" : "End A)");
      const ScreenPt c = pen.path(p);
      pen.begin(style(Role::Accent5, 2));
      pen.screenCircle(c, 7);
      Label l = text(name + note, {c.x + 10, c.y - 10}, Role::Text);
      l.box = true;
      pen.label(l);
    }
  }

  // Crash markers.
  if (!sc.crashPoints.empty()) {
    // Each crash point gets a 12 px X.
    pen.begin(style(Role::Error, 2));
    for (const Point& p : sc.crashPoints) {
      const ScreenPt c = pen.path(p);
      pen.moveTo({c.x - 6, c.y - 6});
      pen.lineTo({c.x + 6, c.y + 6});
      pen.moveTo({c.x + 6, c.y - 6});
      pen.lineTo({c.x - 6, c.y + 6});
    }
  }

  // Home.
  {
    const ScreenPt h = pen.path(homePoint(s));
    // Home is a filled 8 px square in the Rapid role.
    pen.begin(style(Role::Rapid, 0, 1, 1, Dash::None, true));
    pen.poly({{h.x - 4, h.y - 4}, {h.x + 4, h.y - 4}, {h.x + 4, h.y + 4}, {h.x - 4, h.y + 4}});
    pen.label(text(lathe ? "HOME / TURRET" : "HOME", {h.x + 8, h.y - 6}, Role::Rapid));
  }

  drawRest(pen, sc, req, side, current, mat);
  // The import and designer overlays go after this many shapes, so they sit above the rest but
  // under the END labels' text, the hover ring and the tool.
  frame.overlayImport = static_cast<int>(frame.shapes.size());

  // END labels under the part of a program that turns it around.
  if (lathe && s.stock && sc.flips) {
    const LatheGeometry g = latheGeometry(s, side);
    // The END labels sit 14 px below the lower edge at the raw face and at the chuck end. Their
    // names swap when side 2 is shown.
    const ScreenPt face = pen.lathe(g.rawFace, -s.a / 2), chuckEnd = pen.lathe(g.chuckEnd, -s.a / 2);
    Label a = text(side == 2 ? "END B (flipped)" : "END A", {face.x, face.y + 14}, Role::Accent4, 1, true);
    Label b = text(side == 2 ? "END A" : "END B", {chuckEnd.x, chuckEnd.y + 14}, Role::Accent4, -1, true);
    pen.label(a);
    pen.label(b);
  }

  // Hover ring.
  if (req.hover.move >= 0 && req.hover.move < static_cast<int>(moves.size()) &&
      !moves[req.hover.move].pts.empty()) {
    const Move& m = moves[req.hover.move];
    pen.begin(style(Role::Accent5, 2));
    // The hover ring is a 7 px ring at the hovered start or end point.
    pen.screenCircle(pen.path(req.hover.start ? m.pts.front() : m.pts.back()), 7);
  }

  // The tool is drawn last, so it sits above everything else.
  if (!req.toolHidden) drawTool(pen, sc, req, current, frame.tool);
  return frame;
}

}  // namespace tvx
