// API methods of the interpreter: a program text and its machine facts in, the move list,
// the problems and the run's other results out.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "api/analysis_state.h"
#include "api/api.h"
#include "api/api_sim.h"
#include "api/api_tools.h"
#include "api/args.h"
#include "api/json_text.h"
#include "api/records_json.h"
#include "api/settings_json.h"
#include "checks/checks.h"
#include "engine/codes.h"
#include "engine/interpret.h"
#include "engine/program_text.h"
#include "machine/settings.h"

namespace tvx::api {
namespace {

// The tool records of the call's tools: a bare tool number gives its T words a key only, and
// the checks treat that tool as one they know nothing of; a record is read by the tool
// table's own reader, so a broken one is refused like everywhere else.
ToolTable interpretToolsArg(const Json& args) {
  auto it = args.find("tools");
  if (it == args.end() || it->is_null()) return {};
  if (!it->is_array()) throw BadArgs("'tools' must be a list of tool entries or tool numbers");
  Json records = Json::array();
  for (const Json& t : *it) {
    if (t.is_object())
      records.push_back(t);
    else if (!t.is_number())
      throw BadArgs("'tools' must be a list of tool entries or tool numbers");
  }
  return toolTableArg(Json{{"tools", std::move(records)}}, "tools");
}

// Keys of a tool list: entries with `n`, or bare numbers.
void addToolKeys(const Json& args, const char* name, std::vector<int>& keys) {
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return;
  if (!it->is_array()) throw BadArgs(std::string("'") + name + "' must be a list of tools");
  for (const Json& t : *it) {
    const Json* n = t.is_object() && t.contains("n") ? &t["n"] : &t;
    if (n->is_number()) keys.push_back(static_cast<int>(n->get<double>()));
  }
}

// The M codes the dictionary knows: the library's and the user's own.
std::vector<int> knownCodesArg(const Json& args) {
  const std::set<int> known = knownMCodes(userCodesArg(args));
  return std::vector<int>(known.begin(), known.end());
}

std::vector<LineRange> closedArg(const Json& args) {
  std::vector<LineRange> ranges;
  auto it = args.find("closed");
  if (it == args.end() || it->is_null()) return ranges;
  if (!it->is_array()) throw BadArgs("'closed' must be a list of [first, last] line pairs");
  for (const Json& r : *it) {
    if (!r.is_array() || r.size() != 2 || !r[0].is_number() || !r[1].is_number())
      throw BadArgs("'closed' must be a list of [first, last] line pairs");
    ranges.push_back({static_cast<int>(r[0].get<double>()), static_cast<int>(r[1].get<double>())});
  }
  return ranges;
}

}  // namespace

void addInterpMethods(Registry& m) {
  // {text, settings?, tools?, defaultTools?, unit?, closed?: [[first,last]…], mcodes?}
  //   -> {out, er, used, xt, idt, lnpos}: the whole program interpreted; with settings, the
  //   machine checks run too (their problems in er, crash moves marked `crash`). With out false the
  //   move list and the line positions are left out (only the count, `moves`).
  m["interpret"] = [](const Json& a, AnalysisState& state) -> Streamed {
    const std::string text = textArg(a, "text");
    const bool withMoves = !(a.contains("out") && a["out"].is_boolean() && !a["out"].get<bool>());
    InterpInput in;
    addToolKeys(a, "tools", in.toolKeys);
    addToolKeys(a, "defaultTools", in.toolKeys);
    in.mcodes = knownCodesArg(a);
    // G20 or G21 in the program decides; the marked unit only when it has neither.
    in.unit = programUnit(text, unitArg(a)).unit;
    in.closed = closedArg(a);
    // With a Settings record the crash, shape and feed checks run alongside.
    const bool withSettings = a.contains("settings") && !a["settings"].is_null();
    const Settings settings = programSettingsArg(a, in.unit);
    const ToolTable tools = interpretToolsArg(a);
    std::optional<MachineChecks> checks;
    if (withSettings) {
      in.settings = interpSettingsFrom(settings);
      checks.emplace(settings, tools, in.unit);
      in.checks = &*checks;
    }
    InterpResult r = interpretProgram(text, in);
    // The run becomes the caller's last analysis, which playback works on; its moves come back timed.
    state.problems = r.er;
    state.keep(std::move(r.out), r.lnpos, settings, tools, in.unit, text, r.xt);
    const AnalysisState& sim = state;
    Json er = Json::array();
    for (const Problem& p : r.er) er.push_back(p);
    Streamed answer;
    answer.record = Json::object();
    answer.record["er"] = std::move(er);
    answer.record["used"] = r.used;
    answer.record["xt"] = r.xt;
    answer.record["idt"] = r.idt;
    answer.record["cycle"] = cycleJson(sim.cycle);
    // The moves and line positions are the big parts: written as text, never as a tree, for a
    // caller that takes the answer as text. The kept state outlives the answer's writing.
    if (withMoves) {
      answer.parts.push_back(movesPart("out", sim.moves));
      answer.parts.push_back(linePositionsPart("lnpos", sim.lnpos));
    } else {
      answer.record["moves"] = sim.moves.size();
    }
    return answer;
  };
}

}  // namespace tvx::api
