// The WebAssembly face of the API: text in, text out, and the move list as flat typed
// arrays copied out of the module, never as handles the page must free.
//
// Move list arrays (m moves, p points in all), as moveArrays(movesJson) answers them:
//
//   pts   Float64Array[3p]   x0 y0 z0 | x1 y1 z1 | ...      path space, every move's points in order
//   off   Uint32Array[m+1]   move i owns points off[i] .. off[i+1]-1:
//                            pts.subarray(3*off[i], 3*off[i+1])
//   ln    Int32Array[m]      line index of the block that made the move
//   tn    Int32Array[m]      tool key
//   mode  Int32Array[m]      0 rapid, 1 feed, 2 CW arc, 3 CCW arc, 32 threading
//   flg   Uint8Array[m]      bit 0 feed, bit 1 steady rest closed, bit 2 End B, bit 3 crash
//   t0,t1 Float64Array[m]    start and end time in seconds, NaN until the moves are timed
//   xt    Float64Array[m]    extra time (dwells, tool changes) just before the move
//
// Material at a playback position, as materialArrays(e, f) answers it (n = sample count):
//
//   od, id, eu  Float32Array[n+1]  outer radius, bore radius, end-of-cut mark (NaN = none)
//   count, spacing                 the sample count and the spacing between samples
//   lt          {q, r, m, inside, groove, side2} or null: the tool of the live cut
//   lj          sample of the live cut's last end mark, -1 when none
//
// Each array is a copy (typed_memory_view(...).slice()), owned by JavaScript.
//
// analyse(argsJson) runs the analysis cycle and answers {json, moves}: `json` is the text of
// the `analyse` API answer without its `out`, `moves` the move list as the arrays above plus
// the rest of every Move record, so that the page can rebuild the records without JSON:
//
//   rz, len, feed, speed, smax  Float64Array[m]   the Move fields of those names
//   tgt   Float64Array[3m]   programmed end x y z of move i at 3i .. 3i+2
//   fln   Int32Array[m]      line of the last part flip, -1 when none
//   bits  Uint8Array[m]      bit 0 css, bit 1 fpr, bit 2 abs
//   tool, spin, gear, cool, tail   Uint32Array[m]   index into strs
//   strs  Array of the distinct texts of those five fields
//
// A failed call answers {json} only, with ok false and err.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/records.h"
#include "engine/records_json.h"
#include "wasm/api.h"
#include "wasm/api_analysis.h"
#include "wasm/api_sim.h"
#include "wasm/api_templates.h"
#include "wasm/api_view.h"

namespace {

using emscripten::val;

template <typename T>
val copyOut(const std::vector<T>& v) {
  return val(emscripten::typed_memory_view(v.size(), v.data())).call<val>("slice");
}

val packedToJs(const tvx::PackedMoves& p) {
  val out = val::object();
  out.set("pts", copyOut(p.pts));
  out.set("off", copyOut(p.off));
  out.set("ln", copyOut(p.ln));
  out.set("tn", copyOut(p.tn));
  out.set("mode", copyOut(p.mode));
  out.set("flg", copyOut(p.flg));
  out.set("t0", copyOut(p.t0));
  out.set("t1", copyOut(p.t1));
  out.set("xt", copyOut(p.xt));
  return out;
}

// A JSON list of Move records in, the flat arrays out; null when the text is not such a list.
val moveArrays(const std::string& movesJson) {
  const nlohmann::json j = nlohmann::json::parse(movesJson, nullptr, false);
  if (j.is_discarded() || !j.is_array()) return val::null();
  try {
    return packedToJs(tvx::packMoves(j.get<std::vector<tvx::Move>>()));
  } catch (const nlohmann::json::exception&) {
    return val::null();
  }
}

// The backplot's scene: Settings, tools, unit and problems as JSON, the moves as the arrays
// of moveArrays plus `rz` (Float64Array, rest Z) and `feed` (Float64Array).
val viewScene(const std::string& argsJson, val a) {
  using emscripten::convertJSArrayToNumberVector;
  const nlohmann::json args = nlohmann::json::parse(argsJson, nullptr, false);
  if (args.is_discarded()) return val(std::string(R"({"ok":false,"err":"arguments are not JSON"})"));
  tvx::api::SceneArrays s;
  s.pts = convertJSArrayToNumberVector<double>(a["pts"]);
  s.off = convertJSArrayToNumberVector<std::uint32_t>(a["off"]);
  s.ln = convertJSArrayToNumberVector<std::int32_t>(a["ln"]);
  s.tn = convertJSArrayToNumberVector<std::int32_t>(a["tn"]);
  s.mode = convertJSArrayToNumberVector<std::int32_t>(a["mode"]);
  s.flg = convertJSArrayToNumberVector<std::uint8_t>(a["flg"]);
  s.rz = convertJSArrayToNumberVector<double>(a["rz"]);
  s.feed = convertJSArrayToNumberVector<double>(a["feed"]);
  try {
    return val(
        tvx::api::setViewSceneArrays(args, s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  } catch (const std::exception& e) {
    return val(nlohmann::json{{"ok", false}, {"err", e.what()}}.dump());
  }
}

// One frame: {head: JSON text, xy: Float32Array} (layout in wasm/api_view.h).
val viewFrame(const std::string& argsJson) {
  const nlohmann::json args = nlohmann::json::parse(argsJson, nullptr, false);
  val out = val::object();
  std::vector<float> xy;
  try {
    if (args.is_discarded()) throw tvx::api::BadArgs("arguments are not JSON");
    out.set("head",
            tvx::api::viewFrameHead(args, xy).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  } catch (const std::exception& e) {
    out.set("head", nlohmann::json{{"ok", false}, {"err", e.what()}}.dump());
  }
  out.set("xy", copyOut(xy));
  return out;
}

// The Move fields the flat layout leaves out, column by column.
struct MoveDetails {
  std::vector<double> rz, len, feed, speed, smax, tgt;
  std::vector<std::int32_t> fln;
  std::vector<std::uint8_t> bits;
  std::vector<std::uint32_t> tool, spin, gear, cool, tail;
  std::vector<std::string> strs;
};

MoveDetails moveDetails(const std::vector<tvx::Move>& moves) {
  MoveDetails d;
  const size_t m = moves.size();
  for (auto* v : {&d.rz, &d.len, &d.feed, &d.speed, &d.smax}) v->reserve(m);
  d.tgt.reserve(3 * m);
  d.fln.reserve(m);
  d.bits.reserve(m);
  for (auto* v : {&d.tool, &d.spin, &d.gear, &d.cool, &d.tail}) v->reserve(m);
  std::unordered_map<std::string, std::uint32_t> index;
  auto text = [&](const std::string& s) {
    auto [it, added] = index.try_emplace(s, static_cast<std::uint32_t>(d.strs.size()));
    if (added) d.strs.push_back(s);
    return it->second;
  };
  for (const tvx::Move& mv : moves) {
    d.rz.push_back(mv.rz);
    d.len.push_back(mv.len);
    d.feed.push_back(mv.feed);
    d.speed.push_back(mv.speed);
    d.smax.push_back(mv.smax);
    d.tgt.insert(d.tgt.end(), {mv.tgt.x, mv.tgt.y, mv.tgt.z});
    d.fln.push_back(mv.fln ? *mv.fln : -1);
    d.bits.push_back(static_cast<std::uint8_t>((mv.css ? 1 : 0) | (mv.fpr ? 2 : 0) | (mv.abs ? 4 : 0)));
    d.tool.push_back(text(mv.tool));
    d.spin.push_back(text(mv.spin));
    d.gear.push_back(text(mv.gear));
    d.cool.push_back(text(mv.cool));
    d.tail.push_back(text(mv.tail));
  }
  return d;
}

val movesToJs(const std::vector<tvx::Move>& moves) {
  val out = packedToJs(tvx::packMoves(moves));
  const MoveDetails d = moveDetails(moves);
  out.set("rz", copyOut(d.rz));
  out.set("len", copyOut(d.len));
  out.set("feed", copyOut(d.feed));
  out.set("speed", copyOut(d.speed));
  out.set("smax", copyOut(d.smax));
  out.set("tgt", copyOut(d.tgt));
  out.set("fln", copyOut(d.fln));
  out.set("bits", copyOut(d.bits));
  out.set("tool", copyOut(d.tool));
  out.set("spin", copyOut(d.spin));
  out.set("gear", copyOut(d.gear));
  out.set("cool", copyOut(d.cool));
  out.set("tail", copyOut(d.tail));
  val strs = val::array();
  for (const std::string& s : d.strs) strs.call<void>("push", s);
  out.set("strs", strs);
  return out;
}

std::string failureText(const std::string& message) {
  return nlohmann::json{{"ok", false}, {"err", message}}.dump();
}

// The analysis cycle with the move list as flat arrays and the rest as the API's record text.
val analyse(const std::string& argsJson) {
  val out = val::object();
  const nlohmann::json args = nlohmann::json::parse(argsJson.empty() ? "{}" : argsJson, nullptr, false);
  if (args.is_discarded() || !args.is_object()) {
    out.set("json", failureText("arguments are not a JSON record"));
    return out;
  }
  try {
    const tvx::AnalysisInput in = tvx::api::analysisInputArg(args);
    tvx::AnalysisResult r = tvx::analyse(in);
    nlohmann::json answer = tvx::api::analysisAnswer(in, r, false);
    answer["ok"] = true;
    out.set("json", answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    tvx::api::keepAnalysis(std::move(r), args);
    out.set("moves", movesToJs(tvx::api::simulation().moves));
  } catch (const tvx::api::BadArgs& e) {
    out.set("json", failureText(e.what()));
  } catch (const nlohmann::json::exception& e) {
    out.set("json", failureText(std::string("bad arguments for analyse: ") + e.what()));
  }
  return out;
}

// The material of the kept simulation after move e with fraction f of it run; null when e is
// not a move position.
val materialArrays(int e, double f) {
  tvx::api::Simulation& sim = tvx::api::simulation();
  if (e < 0 || e > static_cast<int>(sim.moves.size()) || !(f >= 0 && f <= 1)) return val::null();
  const tvx::MaterialState st = sim.cache.at(sim.moves, e, f, sim.settings, sim.tools, sim.unit);
  val out = val::object();
  out.set("od", copyOut(st.profile.od));
  out.set("id", copyOut(st.profile.id));
  out.set("eu", copyOut(st.profile.eu));
  out.set("count", st.profile.samples.count);
  out.set("spacing", st.profile.samples.spacing);
  out.set("lj", st.lj);
  if (st.lt) {
    val lt = val::object();
    lt.set("q", st.lt->q);
    lt.set("r", st.lt->r);
    lt.set("m", st.lt->m);
    lt.set("inside", st.lt->inside);
    lt.set("groove", st.lt->groove);
    lt.set("side2", st.lt->side2);
    out.set("lt", lt);
  } else {
    out.set("lt", val::null());
  }
  return out;
}

// The template window's open workbook. The binding owns it and hands it to each call, so the
// workbook stays parsed and evaluated between keystrokes.
tvx::api::TemplateState templateState;

// A method on the open workbook (select, set, pick, section, clear, form, program, open,
// preview): JSON text in, JSON text out.
std::string templateCall(const std::string& method, const std::string& argsJson) {
  const nlohmann::json args = nlohmann::json::parse(argsJson.empty() ? "{}" : argsJson, nullptr, false);
  if (args.is_discarded() || !args.is_object()) return failureText("arguments are not a JSON record");
  return tvx::api::templateSessionCall(templateState, method, args)
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A workbook as an .xlsx file: {json: the answer's text ({file, bytes} or ok false), bytes:
// Uint8Array of the file, empty on failure}.
val templateExport(const std::string& argsJson) {
  val out = val::object();
  std::string bytes;
  const nlohmann::json args = nlohmann::json::parse(argsJson.empty() ? "{}" : argsJson, nullptr, false);
  try {
    if (args.is_discarded() || !args.is_object()) throw tvx::api::BadArgs("arguments are not a JSON record");
    nlohmann::json answer = tvx::api::templateExport(args, bytes);
    answer["ok"] = true;
    out.set("json", answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  } catch (const tvx::api::BadArgs& e) {
    bytes.clear();
    out.set("json", failureText(e.what()));
  } catch (const nlohmann::json::exception& e) {
    bytes.clear();
    out.set("json", failureText(std::string("bad arguments for templateExport: ") + e.what()));
  }
  out.set("bytes", val(emscripten::typed_memory_view(bytes.size(),
                                                     reinterpret_cast<const std::uint8_t*>(bytes.data())))
                       .call<val>("slice"));
  return out;
}

}  // namespace

EMSCRIPTEN_BINDINGS(tornavix) {
  emscripten::function("call", &tvx::api::callText);
  emscripten::function("version",
                       emscripten::optional_override([] { return std::string(tvx::api::buildVersion()); }));
  emscripten::function("moveArrays", &moveArrays);
  emscripten::function("viewScene", &viewScene);
  emscripten::function("viewFrame", &viewFrame);
  emscripten::function("analyse", &analyse);
  emscripten::function("materialArrays", &materialArrays);
  emscripten::function("templateCall", &templateCall);
  emscripten::function("templateExport", &templateExport);
}
