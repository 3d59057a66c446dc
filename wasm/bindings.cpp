// The WebAssembly face of the API: the page's engine session. The page makes one Session and
// keeps it for the life of the window; it holds the last analysis (api/analysis_state.h), so
// playback and drawing send a position and a view, never the move list. Everything else is
// text in, text out, and bulk data comes out as flat typed arrays copied out of the module
// (typed_memory_view(...).slice()), owned by JavaScript.
//
// analyse(argsJson) runs the analysis cycle and answers {json, moves}: `json` is the text of
// the `analyse` API answer without its `out`, `moves` the move list as the flat arrays of
// PackedMoves (engine/records.h: pts, off, ln, tn, mode, flg, t0, t1, xt). The bits of `flg`
// are moveFlags() (the page checks its copy against them).
//
// materialArrays(e, f): the material of the last analysis after move e with fraction f run
// (n = sample count):
//
//   od, id, eu  Float32Array[n+1]  outer radius, bore radius, end-of-cut mark (NaN = none)
//   count, spacing                 the sample count and the spacing between samples
//   lt          {q, r, m, inside, groove, side2} or null: the tool of the live cut
//   lj          sample of the live cut's last end mark, -1 when none
//
// viewFrame(argsJson): one frame of the backplot as {head, xy} (layout in api/api_view.h).
//
// A failed call answers its JSON text with ok false and err.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <string>
#include <vector>

#include "api/analysis_state.h"
#include "api/api.h"
#include "api/api_analysis.h"
#include "api/api_designer.h"
#include "api/api_templates.h"
#include "api/api_view.h"

namespace {

using emscripten::val;
using Json = tvx::api::Json;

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

std::string text(const Json& answer) { return answer.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string failureText(const std::string& message) { return Json{{"ok", false}, {"err", message}}.dump(); }

// The bits of the move arrays' `flg`, by name.
val moveFlags() {
  val out = val::object();
  out.set("feed", static_cast<int>(tvx::kFlagFeed));
  out.set("rest", static_cast<int>(tvx::kFlagRest));
  out.set("sideB", static_cast<int>(tvx::kFlagSideB));
  out.set("crash", static_cast<int>(tvx::kFlagCrash));
  return out;
}

// The page's engine: the API with the window's one analysis state.
class Session {
 public:
  // One API method on this session's state: JSON text in and out.
  std::string call(const std::string& name, const std::string& argsJson) {
    return tvx::api::callText(name, argsJson, state_);
  }

  // The analysis cycle with the move list as flat arrays and the rest as the API's record text.
  val analyse(const std::string& argsJson) {
    val out = val::object();
    const Json args = Json::parse(argsJson.empty() ? "{}" : argsJson, nullptr, false);
    if (args.is_discarded() || !args.is_object()) {
      out.set("json", failureText("arguments are not a JSON record"));
      return out;
    }
    try {
      const tvx::AnalysisInput in = tvx::api::analysisInputArg(args);
      tvx::AnalysisResult r = tvx::analyse(in);
      Json answer = tvx::api::analysisAnswer(in, r, false);
      answer["ok"] = true;
      out.set("json", text(answer));
      tvx::api::keepAnalysis(in, std::move(r), state_);
      out.set("moves", packedToJs(tvx::packMoves(state_.moves)));
    } catch (const tvx::api::BadArgs& e) {
      out.set("json", failureText(e.what()));
    } catch (const Json::exception& e) {
      out.set("json", failureText(std::string("bad arguments for analyse: ") + e.what()));
    } catch (const std::exception& e) {
      out.set("json", failureText(std::string("analyse failed: ") + e.what()));
    }
    return out;
  }

  // The material of the last analysis after move e with fraction f of it run; null when e is
  // not a move position.
  val materialArrays(int e, double f) {
    if (e < 0 || e > static_cast<int>(state_.moves.size()) || !(f >= 0 && f <= 1)) return val::null();
    const tvx::MaterialState st =
        state_.cache.at(state_.moves, e, f, state_.settings, state_.tools, state_.unit);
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

  // One frame: {head: JSON text, xy: Float32Array}.
  val viewFrame(const std::string& argsJson) {
    const Json args = Json::parse(argsJson, nullptr, false);
    val out = val::object();
    std::vector<float> xy;
    try {
      if (args.is_discarded()) throw tvx::api::BadArgs("arguments are not JSON");
      out.set("head", text(tvx::api::viewFrameHead(args, state_, xy)));
    } catch (const std::exception& e) {
      out.set("head", failureText(std::string("viewFrame failed: ") + e.what()));
    }
    out.set("xy", copyOut(xy));
    return out;
  }

  // A method on the template window's open workbook (select, set, pick, section, clear, form,
  // program, open, preview): JSON text in, JSON text out. The workbook stays parsed and
  // evaluated between keystrokes.
  std::string templateCall(const std::string& method, const std::string& argsJson) {
    const Json args = Json::parse(argsJson.empty() ? "{}" : argsJson, nullptr, false);
    if (args.is_discarded() || !args.is_object()) return failureText("arguments are not a JSON record");
    return text(tvx::api::templateSessionCall(templates_, method, args));
  }

  // A workbook as an .xlsx file: {json: the answer's text ({file, bytes} or ok false), bytes:
  // Uint8Array of the file, empty on failure}.
  val templateExport(const std::string& argsJson) {
    val out = val::object();
    std::string bytes;
    const Json args = Json::parse(argsJson.empty() ? "{}" : argsJson, nullptr, false);
    try {
      if (args.is_discarded() || !args.is_object())
        throw tvx::api::BadArgs("arguments are not a JSON record");
      Json answer = tvx::api::templateExport(args, bytes);
      answer["ok"] = true;
      out.set("json", text(answer));
    } catch (const tvx::api::BadArgs& e) {
      bytes.clear();
      out.set("json", failureText(e.what()));
    } catch (const Json::exception& e) {
      bytes.clear();
      out.set("json", failureText(std::string("bad arguments for templateExport: ") + e.what()));
    }
    out.set("bytes", val(emscripten::typed_memory_view(bytes.size(),
                                                       reinterpret_cast<const std::uint8_t*>(bytes.data())))
                         .call<val>("slice"));
    return out;
  }

 private:
  tvx::api::AnalysisState state_;
  tvx::api::TemplateState templates_;
};

// The Part Designer's editing context the page creates once and keeps for its whole life:
// the binding holds the value, the page only its handle, and every call crosses as JSON text.
class DesignerContextHandle {
 public:
  std::string call(const std::string& name, const std::string& argsJson) {
    return tvx::api::designerCallText(ctx_, name, argsJson);
  }

 private:
  tvx::api::DesignerContext ctx_;
};

}  // namespace

EMSCRIPTEN_BINDINGS(tornavix) {
  emscripten::function("version",
                       emscripten::optional_override([] { return std::string(tvx::api::buildVersion()); }));
  emscripten::function("moveFlags", &moveFlags);
  emscripten::class_<Session>("Session")
      .constructor<>()
      .function("call", &Session::call)
      .function("analyse", &Session::analyse)
      .function("materialArrays", &Session::materialArrays)
      .function("viewFrame", &Session::viewFrame)
      .function("templateCall", &Session::templateCall)
      .function("templateExport", &Session::templateExport);
  emscripten::class_<DesignerContextHandle>("DesignerContext")
      .constructor<>()
      .function("call", &DesignerContextHandle::call);
}
