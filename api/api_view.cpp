// API methods of the backplot: the scene of the last analysis is held here between frames so
// that a redraw, a hit test or a fit sends only the view and the playback position.
#include "api/api_view.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "api/api_tools.h"
#include "api/records_json.h"

#if __has_include("sim/material.h")
#include "api/settings_json.h"
#include "sim/material.h"
#define TORNAVIX_HAS_MATERIAL 1
#endif

namespace tvx::api {
namespace {

// The material drawn: the model's state at the playback position when it is built in, else
// the uncut stock.
struct MaterialStateHolder {
  StockProfile profile;
  std::optional<CutTool> tool;
};

// The scene of the window's one backplot and the material at the last position drawn.
struct SceneHolder {
  ViewScene scene;
#ifdef TORNAVIX_HAS_MATERIAL
  MaterialCache cache;
#endif
  StockProfile initial;  // without a material model: the uncut stock
  bool hasInitial = false;
  // The material of the last position drawn: a pan or zoom redraws without cutting again.
  std::optional<MaterialStateHolder> last;
  PlaybackPos lastAt{-1, 0};
};

SceneHolder& holder() {
  static SceneHolder h;
  return h;
}

double num(const Json& j, const char* name, double fallback) {
  auto it = j.find(name);
  return it != j.end() && it->is_number() ? it->get<double>() : fallback;
}

bool flag(const Json& j, const char* name, bool fallback) {
  auto it = j.find(name);
  if (it == j.end() || it->is_null()) return fallback;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  return fallback;
}

const Json& record(const Json& args, const char* name) {
  static const Json empty = Json::object();
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return empty;
  if (!it->is_object()) throw BadArgs(std::string("'") + name + "' must be a record");
  return *it;
}

ViewState viewArg(const Json& args) {
  const Json& v = record(args, "view");
  ViewState s;
  s.yaw = num(v, "yaw", 0);
  s.pitch = num(v, "pitch", 0);
  s.s = num(v, "s", 50);
  s.px = num(v, "px", 0);
  s.py = num(v, "py", 0);
  s.width = num(v, "w", 800);
  s.height = num(v, "h", 600);
  if (!(s.width > 0) || !(s.height > 0) || !(s.s > 0))
    throw BadArgs("'view' needs a positive size and scale");
  return s;
}

Json viewJson(const ViewState& v) {
  return Json{{"yaw", v.yaw}, {"pitch", v.pitch}, {"s", v.s},     {"px", v.px},
              {"py", v.py},   {"w", v.width},     {"h", v.height}};
}

PlaybackPos pbArg(const Json& args) {
  const Json& p = record(args, "pb");
  return {static_cast<int>(num(p, "i", 0)), num(p, "f", 0)};
}

ViewOptions optArg(const Json& args) {
  const Json& o = record(args, "opt");
  ViewOptions opt;
  opt.cut = flag(o, "cut", true);
  opt.ctool = flag(o, "ctool", true);
  opt.fade = flag(o, "fade", true);
  opt.rap = flag(o, "rap", true);
  opt.ghost = flag(o, "ghost", true);
  opt.pts = flag(o, "pts", false);
  opt.grid = flag(o, "grid", true);
  auto gs = o.find("gs");
  opt.cimco = gs == o.end() || !gs->is_string() || gs->get<std::string>() != "mp";
  return opt;
}

// Settings, tools, unit and the crash points of the scene from the arguments.
void readSceneRecords(const Json& args, ViewScene& sc) {
  const Unit unit = unitArg(args);
  sc.unit = unit;
  sc.settings = readSettings(record(args, "settings"), unit);
  sc.tools = toolTableArg(args, "tools");
  sc.text = textArg(args, "text", "");
  sc.crashPoints.clear();
  auto it = args.find("problems");
  if (it != args.end() && it->is_array()) {
    for (const Json& p : *it) {
      if (!p.is_object() || flag(p, "w", false)) continue;
      auto pt = p.find("pt");
      if (pt != p.end() && !pt->is_null()) sc.crashPoints.push_back(pt->get<Point>());
    }
  }
}

void sceneChanged(SceneHolder& h) {
  ViewScene& sc = h.scene;
  sc.flips = false;
  for (const Move& m : sc.moves) sc.flips = sc.flips || m.side == 2;
#ifdef TORNAVIX_HAS_MATERIAL
  h.cache.discard();
#endif
  h.hasInitial = false;
  h.last.reset();
}

Json setScene(const Json& args) {
  SceneHolder& h = holder();
  readSceneRecords(args, h.scene);
  auto it = args.find("moves");
  if (it != args.end() && !it->is_null()) {
    if (!it->is_array()) throw BadArgs("'moves' must be a list of moves");
    h.scene.moves = it->get<std::vector<Move>>();
  }
  sceneChanged(h);
  return Json{{"moves", h.scene.moves.size()}, {"flips", h.scene.flips}};
}

FrameMaterial materialAt(SceneHolder& h, const PlaybackPos& pb, std::optional<MaterialStateHolder>* keep) {
  const ViewScene& sc = h.scene;
  if (!isLathe(sc.settings) || !sc.settings.stock) return {};
#ifdef TORNAVIX_HAS_MATERIAL
  (void)keep;
  const int count = static_cast<int>(sc.moves.size());
  const PlaybackPos at{std::clamp(pb.i, 0, count), pb.f};
  if (!h.last || h.lastAt.i != at.i || h.lastAt.f != at.f) {
    const MaterialState st = h.cache.at(sc.moves, at.i, at.f, sc.settings, sc.tools, sc.unit);
    MaterialStateHolder m;
    m.profile = st.profile;
    if (st.lt) m.tool = CutTool{st.lt->q, st.lt->r, st.lt->m, st.lt->inside, st.lt->groove, st.lt->side2};
    h.last.emplace(std::move(m));
    h.lastAt = at;
  }
  return {&h.last->profile, h.last->tool};
#else
  (void)pb;
  (void)keep;
  if (!h.hasInitial) {
    h.initial = initialProfile(sc.settings, sc.unit);
    h.hasInitial = true;
  }
  return {&h.initial, std::nullopt};
#endif
}

Json frameHead(const Frame& f) {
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
              {"ovImport", f.overlayImport}, {"flips", holder().scene.flips}};
}

Frame frameFor(const Json& args) {
  SceneHolder& h = holder();
  FrameRequest req;
  req.view = viewArg(args);
  req.pb = pbArg(args);
  req.opt = optArg(args);
  req.highlight = static_cast<int>(num(args, "hl", -1));
  req.highlightText = textArg(args, "hlText", "");
  req.highlightAt = static_cast<int>(num(args, "hlAt", -1));
  const Json& hover = record(args, "hover");
  req.hover.move = static_cast<int>(num(hover, "i", -1));
  req.hover.start = flag(hover, "start", false);
  req.toolHidden = flag(args, "toolHidden", false);
  std::optional<MaterialStateHolder> keep;
  const FrameMaterial mat = req.opt.cut ? materialAt(h, req.pb, &keep) : FrameMaterial{};
  return buildFrame(h.scene, req, mat);
}

Json frame(const Json& args) {
  const Frame f = frameFor(args);
  Json out = frameHead(f);
  out["xy"] = f.xy;  // NaN separators come out as null
  return out;
}

Json fit(const Json& args) {
  const ViewScene& sc = holder().scene;
  const PlaybackPos pb = pbArg(args);
  const int side = sideShown(sc.moves, pb);
  const Bounds b = viewBounds(sc.settings, sc.moves, side);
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
  if (!flag(args, "keep", false)) v = fitView(v, b, sc.settings, side);
  return Json{{"view", viewJson(v)},
              {"lo", Json::array({b.lo.h, b.lo.v, b.lo.d})},
              {"hi", Json::array({b.hi.h, b.hi.v, b.hi.d})},
              {"diagonal", b.diagonal}};
}

Json zoom(const Json& args) {
  const auto v = zoomAbout(viewArg(args), numberArg(args, "f"), numberArg(args, "x"), numberArg(args, "y"));
  return Json{{"view", v ? viewJson(*v) : Json(nullptr)}};
}

// Pans to show a path-space point (a problem's spot) when it lies outside the canvas less the margin.
Json showPoint(const Json& args) {
  const ViewScene& sc = holder().scene;
  auto pt = args.find("pt");
  if (pt == args.end() || !pt->is_object()) throw BadArgs("'pt' must be a point {x, y, z}");
  const auto v = panToShow(viewArg(args), sc.settings, pt->get<Point>(), num(args, "margin", 60));
  return Json{{"view", v ? viewJson(*v) : Json(nullptr)}};
}

Json hitMove(const Json& args) {
  const ViewScene& sc = holder().scene;
  const int i = nearestMove(sc.moves, sc.settings, viewArg(args), pbArg(args), optArg(args),
                            numberArg(args, "x"), numberArg(args, "y"), num(args, "r", 10));
  return Json{{"i", i}, {"ln", i >= 0 ? sc.moves[i].ln : -1}};
}

Json hitEnd(const Json& args) {
  const ViewScene& sc = holder().scene;
  const EndPointHit hit = nearestEndPoint(sc.moves, sc.settings, viewArg(args), pbArg(args), optArg(args),
                                          numberArg(args, "x"), numberArg(args, "y"), num(args, "r", 15));
  if (hit.move < 0) return Json{{"i", -1}};
  const Move& m = sc.moves[hit.move];
  const HoverText t = hoverText(m, hit.start, sc.settings, sc.unit);
  return Json{{"i", hit.move}, {"start", hit.start}, {"ln", m.ln}, {"tip", t.tip}, {"strip", t.strip}};
}

Json toolAt(const Json& args) {
  const ViewScene& sc = holder().scene;
  const PlaybackPos pb = pbArg(args);
  const Point p = toolPosition(sc.moves, pb, sc.settings);
  return Json{{"pt", Json::array({p.x, p.y, p.z})},
              {"side", sideShown(sc.moves, pb)},
              {"current", currentMove(sc.moves, pb)}};
}

Json progLabel(const Json& args) {
  const int line = static_cast<int>(num(args, "line", 0));
  // The scene's text unless one is given: a long program crosses once per analysis, not per line.
  const auto given = args.find("text");
  const std::string& text =
      given != args.end() && given->is_string() ? given->get_ref<const std::string&>() : holder().scene.text;
  return Json{{"lines", programLabel(text, line, static_cast<int>(num(args, "side", 1)),
                                     flag(args, "flips", false), textArg(args, "name", ""))}};
}

}  // namespace

Json setViewSceneArrays(const Json& args, const SceneArrays& a) {
  SceneHolder& h = holder();
  readSceneRecords(args, h.scene);
  const size_t m = a.off.empty() ? 0 : a.off.size() - 1;
  if (a.ln.size() < m || a.tn.size() < m || a.mode.size() < m || a.flg.size() < m ||
      a.off.back() * 3 > a.pts.size())
    throw BadArgs("the move arrays do not fit together");
  std::vector<Move> moves(m);
  for (size_t k = 0; k < m; ++k) {
    Move& mv = moves[k];
    const std::uint8_t f = a.flg[k];
    mv.type = (f & kFlagFeed) ? MoveType::Feed : MoveType::Rapid;
    mv.rest = (f & kFlagRest) ? 1 : 0;
    mv.side = (f & kFlagSideB) ? 2 : 1;
    mv.crash = (f & kFlagCrash) != 0;
    mv.ln = a.ln[k];
    mv.tn = a.tn[k];
    mv.mode = a.mode[k];
    mv.rz = k < a.rz.size() ? a.rz[k] : 0;
    mv.feed = k < a.feed.size() ? a.feed[k] : 0;
    mv.tool = toolCode(mv.tn);
    mv.pts.reserve(a.off[k + 1] - a.off[k]);
    for (std::uint32_t p = a.off[k]; p < a.off[k + 1]; ++p)
      mv.pts.push_back({a.pts[3 * p], a.pts[3 * p + 1], a.pts[3 * p + 2]});
    mv.len = pathLength(mv.pts);
  }
  h.scene.moves = std::move(moves);
  sceneChanged(h);
  return Json{{"ok", true}, {"moves", h.scene.moves.size()}, {"flips", h.scene.flips}};
}

Json viewFrameHead(const Json& args, std::vector<float>& xy) {
  Frame f = frameFor(args);
  Json head = frameHead(f);
  head["ok"] = true;
  xy = std::move(f.xy);
  return head;
}

void addViewMethods(Registry& methods) {
  methods["viewScene"] = setScene;
  methods["viewFrame"] = frame;
  methods["viewFit"] = fit;
  methods["viewZoom"] = zoom;
  methods["viewShowPoint"] = showPoint;
  methods["viewHitMove"] = hitMove;
  methods["viewHitEnd"] = hitEnd;
  methods["viewTool"] = toolAt;
  methods["viewProgramLabel"] = progLabel;
}

}  // namespace tvx::api
