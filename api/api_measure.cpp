// API methods of the measure tool and the program limits. They work on the caller's last
// analysis and the scene the view already holds: a pointer move sends a screen point, never
// the move list.
#include <cmath>

#include "api/analysis_state.h"
#include "api/api.h"
#include "api/args.h"
#include "api/view_args.h"
#include "machine/tools.h"
#include "view/measure.h"

namespace tvx::api {
namespace {

// An extent that took in no point comes out as null; otherwise each axis is a [lo, hi] pair, with
// bound indexes 0, 1 and 2 going to x, y and z.
Json extentJson(const Extent& e) {
  if (!e.any) return nullptr;
  return Json{{"x", Json::array({e.lo[0], e.hi[0]})},
              {"y", Json::array({e.lo[1], e.hi[1]})},
              {"z", Json::array({e.lo[2], e.hi[2]})}};
}

Json pointJson(const Point& p) { return Json::array({p.x, p.y, p.z}); }

Json pointsJson(const std::vector<Point>& pts) {
  Json out = Json::array();
  for (const Point& p : pts) out.push_back(pointJson(p));
  return out;
}

// The picked points under "pts": at most two [x, y, z] triples.
std::vector<Point> picksArg(const Json& args, size_t need) {
  std::vector<Point> pts;
  auto it = args.find("pts");
  // A missing or null list is allowed only when no points are needed. Snap and draw pass 0 and get
  // an empty list; results passes 2 and is refused.
  if (it == args.end() || it->is_null()) {
    if (need > 0) throw BadArgs("'pts' must be a list of two [x, y, z] points");
    return pts;
  }
  const char* what = need > 0 ? "'pts' must be a list of two [x, y, z] points"
                              : "'pts' must be a list of at most two [x, y, z] points";
  // Two points is the ceiling for every caller. With need set, the count must match exactly, so a
  // caller passing 2 may index pts[0] and pts[1] without further checks.
  if (!it->is_array() || it->size() > 2 || (need > 0 && it->size() != need)) throw BadArgs(what);
  for (const Json& p : *it) {
    if (!p.is_array() || p.size() != 3) throw BadArgs(what);
    // Each coordinate must be a finite number; NaN or infinity gets the same message as a wrong
    // shape.
    for (const Json& v : p)
      if (!v.is_number() || !std::isfinite(v.get<double>())) throw BadArgs(what);
    pts.push_back({p[0].get<double>(), p[1].get<double>(), p[2].get<double>()});
  }
  return pts;
}

// The outline of the part at a playback position, made again only when what it depends on changed.
const PartOutline& outlineAt(AnalysisState& st, const PlaybackPos& pb) {
  // The empty outline is static so the returned reference stays valid after the early returns
  // below.
  static const PartOutline none;
  const Settings& s = st.scene.settings;
  // Only a lathe with stock gets an outline, and with no moves only when s.a is positive.
  if (!isLathe(s) || !s.stock || (st.moves.empty() && !(s.a > 0))) return none;
  const FrameMaterial mat = materialAt(st, pb);
  if (!mat.profile) return none;
  const int side = sideShown(st.moves, pb);
  const std::string key = partOutlineKey(pb, st.moves.size(), s, side, mat.profile->samples.count);
  // The key folds in the playback position, move count, settings, side shown and sample count.
  // While it matches the stored key, st.outline is returned unchanged.
  if (key != st.outlineKey) {
    st.outline = partOutline(*mat.profile, s, side);
    st.outlineKey = key;
  }
  return st.outline;
}

Json limits(const Json&, AnalysisState& st) {
  // There is one row per tool entry of the limits, with its tool code, line, extents and time,
  // then the extents over all tools; an extent with no points is null.
  const ToolLimits l = toolLimits(st.moves, st.settings);
  Json rows = Json::array();
  for (const ToolLimitRow& r : l.rows)
    rows.push_back(Json{{"key", r.key},
                        {"tool", toolCode(r.key)},
                        {"ln", r.line},
                        {"feed", extentJson(r.feed)},
                        {"rapid", extentJson(r.rapid)},
                        {"time", r.time}});
  return Json{{"rows", std::move(rows)}, {"feed", extentJson(l.feed)}, {"rapid", extentJson(l.rapid)}};
}

Json outline(const Json& args, AnalysisState& st) {
  // When outlineAt has nothing to draw, both lists come out empty rather than null.
  const PartOutline& o = outlineAt(st, pbArg(args));
  return Json{{"corners", pointsJson(o.corners)}, {"edge", pointsJson(o.edge)}};
}

Json snap(const Json& args, AnalysisState& st) {
  const ViewState view = viewArg(args);
  const PlaybackPos pb = pbArg(args);
  const ViewOptions opt = optArg(args);
  const double x = numberArg(args, "x"), y = numberArg(args, "y");
  // Picks are optional here, so hovering works before the first pick; any picks given are passed
  // on to hoverLines.
  const std::vector<Point> picks = picksArg(args, 0);
  const Settings& s = st.scene.settings;
  const std::optional<Snap> found = snapAt(x, y, st.moves, s, view, pb, opt, outlineAt(st, pb));
  // A miss still answers with a message and an empty line list; a hit sets the message to an empty
  // text.
  if (!found) return Json{{"snap", nullptr}, {"lines", Json::array()}, {"msg", kMeasureMissed}};
  return Json{{"snap",
               {{"pt", pointJson(found->pt)},
                {"kind", snapKindName(found->kind)},
                {"label", pointLabel(found->pt, s, st.scene.unit)}}},
              {"lines", hoverLines(*found, picks, s, st.scene.unit)},
              {"msg", ""}};
}

Json results(const Json& args, AnalysisState& st) {
  const std::vector<Point> pts = picksArg(args, 2);
  const MeasureResult r = measureResults(pts[0], pts[1], st.scene.settings, st.scene.unit);
  Json out{{"dx", r.dx}, {"dz", r.dz}, {"d", r.d}, {"lines", r.lines}};
  // dy and angle are optional in the result and go out as null when absent.
  out["dy"] = r.dy ? Json(*r.dy) : Json(nullptr);
  out["angle"] = r.angle ? Json(*r.angle) : Json(nullptr);
  Json labels = Json::array();
  for (const Point& p : pts) labels.push_back(pointLabel(p, st.scene.settings, st.scene.unit));
  out["labels"] = std::move(labels);
  return out;
}

// Where the measure drawing goes on the screen: the picks with their labels, the hover point
// and, with two picks, the result lines. The page strokes and places the boxes.
Json draw(const Json& args, AnalysisState& st) {
  const ViewState view = viewArg(args);
  const std::vector<Point> picks = picksArg(args, 0);
  const Settings& s = st.scene.settings;
  auto screen = [&](const Point& p) {
    // Each point is mapped by viewPoint under the scene's settings, then projected with the
    // caller's view; only the screen x and y are kept.
    const ScreenPt q = project(view, viewPoint(s, p));
    return Json::array({q.x, q.y});
  };
  Json out = Json::object();
  Json drawn = Json::array();
  for (const Point& p : picks)
    drawn.push_back(Json{{"xy", screen(p)}, {"label", pointLabel(p, s, st.scene.unit)}});
  out["picks"] = std::move(drawn);
  // Result lines appear only with exactly two picks; with none or one, the field is null.
  out["result"] =
      picks.size() == 2 ? Json(measureResults(picks[0], picks[1], s, st.scene.unit).lines) : Json(nullptr);
  out["hover"] = nullptr;
  auto it = args.find("hover");
  if (it != args.end() && !it->is_null()) {
    const Json& h = *it;
    // The hover point is checked by the same rules as a pick, and a bad one refuses the whole call
    // rather than being dropped.
    bool good = h.is_array() && h.size() == 3;
    for (size_t k = 0; good && k < 3; ++k) good = h[k].is_number() && std::isfinite(h[k].get<double>());
    if (!good) throw BadArgs("'hover' must be an [x, y, z] point");
    out["hover"] = screen({h[0].get<double>(), h[1].get<double>(), h[2].get<double>()});
  }
  return out;
}

}  // namespace

void addMeasureMethods(Registry& methods) {
  methods["toolLimits"] = limits;
  methods["partOutline"] = outline;
  methods["measureSnap"] = snap;
  methods["measureResults"] = results;
  methods["measureDraw"] = draw;
}

}  // namespace tvx::api
