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
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <vector>

#include "engine/records.h"
#include "engine/records_json.h"
#include "wasm/api.h"
#include "wasm/api_sim.h"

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

}  // namespace

EMSCRIPTEN_BINDINGS(tornavix) {
  emscripten::function("call", &tvx::api::callText);
  emscripten::function("version",
                       emscripten::optional_override([] { return std::string(tvx::api::buildVersion()); }));
  emscripten::function("moveArrays", &moveArrays);
  emscripten::function("materialArrays", &materialArrays);
}
