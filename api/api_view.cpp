// API methods of the backplot: the scene of the caller's last analysis (its moves, the one
// material cache and the records they are drawn with) lives in its AnalysisState, so a redraw,
// a hit test or a fit sends only the view and the playback position.
#include "api/api_view.h"

#include <algorithm>
#include <cmath>

#include "api/analysis_state.h"
#include "api/api_tools.h"
#include "api/args.h"
#include "api/records_json.h"
#include "api/settings_json.h"
#include "api/view_args.h"

namespace tvx::api {
namespace {

// Returns the member as an object, or a shared static empty object when it is absent or null, so
// each reader called on the result falls back to its default. Any other type throws BadArgs naming
// the member.
const Json& record(const Json& args, const char* name) {
  static const Json empty = Json::object();
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return empty;
  if (!it->is_object()) throw BadArgs(std::string("'") + name + "' must be a record");
  return *it;
}

}  // namespace

// Each member has its own default: an absent view is yaw 0, pitch 0, scale 50 on an 800 by 600
// canvas. The negated comparisons refuse NaN as well as zero and negatives, so {"w": 0} throws.
ViewState viewArg(const Json& args) {
  const Json& v = record(args, "view");
  ViewState s;
  s.yaw = numberArg(v, "yaw", 0);
  s.pitch = numberArg(v, "pitch", 0);
  s.s = numberArg(v, "s", 50);
  s.px = numberArg(v, "px", 0);
  s.py = numberArg(v, "py", 0);
  s.width = numberArg(v, "w", 800);
  s.height = numberArg(v, "h", 600);
  if (!(s.width > 0) || !(s.height > 0) || !(s.s > 0))
    throw BadArgs("'view' needs a positive size and scale");
  return s;
}

Json viewJson(const ViewState& v) {
  return Json{{"yaw", v.yaw}, {"pitch", v.pitch}, {"s", v.s},     {"px", v.px},
              {"py", v.py},   {"w", v.width},     {"h", v.height}};
}

// Goes through positionMember, so an absent or null pb is the start {0, 0}. Only the move index
// and fraction are kept; play, rev and cs are read and checked, then dropped.
PlaybackPos pbArg(const Json& args) {
  const PlaybackPosition p = positionMember(args, "pb");
  return {p.i, p.f};
}

// Every layer is on by default except pts. cimco stays true unless gs is exactly the string "mp";
// an absent or non-string gs also leaves it true.
ViewOptions optArg(const Json& args) {
  const Json& o = record(args, "opt");
  ViewOptions opt;
  opt.cut = flagArg(o, "cut", true);
  opt.ctool = flagArg(o, "ctool", true);
  opt.fade = flagArg(o, "fade", true);
  opt.rap = flagArg(o, "rap", true);
  opt.ghost = flagArg(o, "ghost", true);
  opt.pts = flagArg(o, "pts", false);
  opt.grid = flagArg(o, "grid", true);
  auto gs = o.find("gs");
  opt.cimco = gs == o.end() || !gs->is_string() || gs->get<std::string>() != "mp";
  return opt;
}

// The view's records from the arguments: Settings, tools, unit, text and the problems whose
// points are drawn as crashes. The moves are the analysis's own.
Json setScene(const Json& args, AnalysisState& st) {
  // Every argument, the problem list included, is read and checked before st.setScene runs, so a
  // bad member throws and the previous scene stays whole. An absent or null problems member means
  // no problems.
  const Unit unit = unitArg(args);
  std::vector<Problem> problems;
  auto it = args.find("problems");
  if (it != args.end() && !it->is_null()) {
    if (!it->is_array()) throw BadArgs("'problems' must be a list of problems");
    for (const Json& p : *it) {
      if (!p.is_object()) throw BadArgs("'problems' must be a list of problems");
      problems.push_back(p.get<Problem>());
    }
  }
  st.setScene(programSettingsArg(args, unit), toolTableArg(args, "tools"), unit, textArg(args, "text", ""),
              problems);
  return Json{{"moves", st.moves.size()}, {"flips", st.scene.flips}};
}

// Only a lathe setting with stock has material; anything else gets an empty FrameMaterial. The
// index is clamped to 0 through the move count, so with 120 moves an i of 500 shows the material
// after the last move.
FrameMaterial materialAt(AnalysisState& st, const PlaybackPos& pb) {
  const ViewScene& sc = st.scene;
  if (!isLathe(sc.settings) || !sc.settings.stock) return {};
  const int count = static_cast<int>(st.moves.size());
  const PlaybackPos at{std::clamp(pb.i, 0, count), pb.f};
  // The cache is asked again only when the position changes, so redraws at one position reuse
  // st.drawn.
  if (!st.drawn || st.drawnAt.i != at.i || st.drawnAt.f != at.f) {
    // The playback's own cache: the material drawn is the material played.
    st.drawn = st.cache.at(st.moves, at.i, at.f, st.settings, st.tools, st.unit);
    st.drawnAt = at;
  }
  std::optional<CutTool> tool;
  if (st.drawn->lt) {
    const LiveTool& lt = *st.drawn->lt;
    tool = CutTool{lt.q, lt.r, lt.m, lt.inside, lt.groove, lt.side2};
  }
  // The profile pointer points into st.drawn, which the next call at another position replaces.
  return {&st.drawn->profile, tool};
}

namespace {

// Each shape becomes nine numbers in a fixed order, with close written as 1 or 0. Its colour goes
// at the same index of a parallel array. Points are left out; each caller attaches xy its own way.
Json frameHead(const Frame& f, bool flips) {
  Json shapes = Json::array(), cols = Json::array(), labels = Json::array();
  for (const Shape& s : f.shapes) {
    for (double v : {static_cast<double>(s.role), static_cast<double>(s.width), static_cast<double>(s.alpha),
                     static_cast<double>(s.fill), static_cast<double>(s.dash), s.close ? 1.0 : 0.0,
                     static_cast<double>(s.at), static_cast<double>(s.n), static_cast<double>(s.clip)})
      shapes.push_back(v);
    cols.push_back(s.col);
  }
  for (const Label& l : f.labels)
    labels.push_back(Json{{"t", l.text},
                          {"x", l.x},
                          {"y", l.y},
                          {"role", static_cast<int>(l.role)},
                          {"col", l.col},
                          {"bold", l.bold},
                          {"align", l.align},
                          {"box", l.box}});
  return Json{{"shapes", std::move(shapes)}, {"cols", std::move(cols)},
              {"labels", std::move(labels)}, {"side", f.side},
              {"current", f.current},        {"tool", Json::array({f.tool.x, f.tool.y, f.tool.z})},
              {"mat", f.materialPoints},     {"ovCompare", f.overlayCompare},
              {"ovImport", f.overlayImport}, {"flips", flips}};
}

// hl, hlAt and hover.i default to -1 and hlText to empty.
Frame frameFor(const Json& args, AnalysisState& st) {
  FrameRequest req;
  req.view = viewArg(args);
  req.pb = pbArg(args);
  req.opt = optArg(args);
  req.highlight = wholeArg(args, "hl", -1);
  req.highlightText = textArg(args, "hlText", "");
  req.highlightAt = wholeArg(args, "hlAt", -1);
  const Json& hover = record(args, "hover");
  req.hover.move = wholeArg(hover, "i", -1);
  req.hover.start = flagArg(hover, "start", false);
  req.toolHidden = flagArg(args, "toolHidden", false);
  // Material is only looked up when the cut layer is on, so the lathe cache is left alone
  // otherwise.
  const FrameMaterial mat = req.opt.cut ? materialAt(st, req.pb) : FrameMaterial{};
  // The scene's moves pointer is set just before building, so the frame draws the analysis's
  // current move list.
  st.scene.moves = &st.moves;
  return buildFrame(st.scene, req, mat);
}

Json frame(const Json& args, AnalysisState& st) {
  const Frame f = frameFor(args, st);
  Json out = frameHead(f, st.scene.flips);
  out["xy"] = f.xy;  // NaN separators come out as null
  return out;
}

// Bounds come from the side shown at the playback position. A preset only sets the angles (top is
// pitch π/2); any other non-empty preset throws. With keep true the scale and pan pass through
// unchanged, so only the preset's angles apply. For example, "top" without keep gives yaw 0, pitch
// π/2, and then a fit to those bounds.
Json fit(const Json& args, AnalysisState& st) {
  const ViewScene& sc = st.scene;
  const PlaybackPos pb = pbArg(args);
  const int side = sideShown(st.moves, pb);
  const Bounds b = viewBounds(sc.settings, st.moves, side);
  ViewState v = viewArg(args);
  const std::string preset = textArg(args, "preset", "");
  if (preset == "front")
    v.yaw = 0, v.pitch = 0;
  else if (preset == "top")
    v.yaw = 0, v.pitch = 1.5707963267948966;
  else if (preset == "3d")
    v.yaw = -0.6, v.pitch = 0.5;
  else if (!preset.empty())
    throw BadArgs("'preset' must be front, top or 3d");
  if (!flagArg(args, "keep", false)) v = fitView(v, b, sc.settings, side);
  return Json{{"view", viewJson(v)},
              {"lo", Json::array({b.lo.h, b.lo.v, b.lo.d})},
              {"hi", Json::array({b.hi.h, b.hi.v, b.hi.d})},
              {"diagonal", b.diagonal}};
}

// Uses no analysis state. When zoomAbout gives no view, the answer's view is null.
Json zoom(const Json& args) {
  const auto v = zoomAbout(viewArg(args), numberArg(args, "f"), numberArg(args, "x"), numberArg(args, "y"));
  return Json{{"view", v ? viewJson(*v) : Json(nullptr)}};
}

// Pans to show a path-space point (a problem's spot) when it lies outside the canvas less the margin.
Json showPoint(const Json& args, AnalysisState& st) {
  // The margin defaults to 60. An absent or non-object pt throws before any view is read. The
  // answer's view is null when panToShow returns none.
  const ViewScene& sc = st.scene;
  auto pt = args.find("pt");
  if (pt == args.end() || !pt->is_object()) throw BadArgs("'pt' must be a point {x, y, z}");
  const auto v = panToShow(viewArg(args), sc.settings, pt->get<Point>(), numberArg(args, "margin", 60));
  return Json{{"view", v ? viewJson(*v) : Json(nullptr)}};
}

// The hit radius defaults to 10. ln is the hit move's line, or -1 with i of -1 when no move is
// near.
Json hitMove(const Json& args, AnalysisState& st) {
  const ViewScene& sc = st.scene;
  const int i = nearestMove(st.moves, sc.settings, viewArg(args), pbArg(args), optArg(args),
                            numberArg(args, "x"), numberArg(args, "y"), numberArg(args, "r", 10));
  return Json{{"i", i}, {"ln", i >= 0 ? st.moves[static_cast<size_t>(i)].ln : -1}};
}

// The radius defaults to 15, wider than a move hit. A miss answers only i of -1, with no tip or
// line.
Json hitEnd(const Json& args, AnalysisState& st) {
  const ViewScene& sc = st.scene;
  const EndPointHit hit =
      nearestEndPoint(st.moves, sc.settings, viewArg(args), pbArg(args), optArg(args), numberArg(args, "x"),
                      numberArg(args, "y"), numberArg(args, "r", 15));
  if (hit.move < 0) return Json{{"i", -1}};
  const Move& m = st.moves[static_cast<size_t>(hit.move)];
  const HoverText t = hoverText(m, hit.start, sc.settings, sc.unit);
  return Json{{"i", hit.move}, {"start", hit.start}, {"ln", m.ln}, {"tip", t.tip}, {"strip", t.strip}};
}

// The reference binds either to the argument's string or to the scene's text, so neither is
// copied. A non-string text member falls back to the scene's text rather than throwing. side
// defaults to 1.
Json progLabel(const Json& args, AnalysisState& st) {
  const int line = wholeArg(args, "line", 0);
  // The scene's text unless one is given: a long program crosses once per analysis, not per line.
  const auto given = args.find("text");
  const std::string& text =
      given != args.end() && given->is_string() ? given->get_ref<const std::string&>() : st.scene.text;
  return Json{{"lines", programLabel(text, line, wholeArg(args, "side", 1), flagArg(args, "flips", false),
                                     textArg(args, "name", ""))}};
}

}  // namespace

// Builds the same frame as viewFrame, but the points are moved into the caller's vector instead of
// the JSON, and the head gets ok: true.
Json viewFrameHead(const Json& args, AnalysisState& state, std::vector<float>& xy) {
  Frame f = frameFor(args, state);
  Json head = frameHead(f, state.scene.flips);
  head["ok"] = true;
  xy = std::move(f.xy);
  return head;
}

// Only viewScene replaces the scene. The other methods read the scene of the last analysis, and
// viewZoom takes no state at all.
void addViewMethods(Registry& methods) {
  methods["viewScene"] = setScene;
  methods["viewFrame"] = frame;
  methods["viewFit"] = fit;
  methods["viewZoom"] = zoom;
  methods["viewShowPoint"] = showPoint;
  methods["viewHitMove"] = hitMove;
  methods["viewHitEnd"] = hitEnd;
  methods["viewProgramLabel"] = progLabel;
}

}  // namespace tvx::api
