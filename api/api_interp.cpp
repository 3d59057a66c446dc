// API methods of the interpreter: a program text and its machine facts in, the move list,
// the problems and the run's other results out.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "api/api.h"
#include "api/api_sim.h"
#include "api/api_tools.h"
#include "api/records_json.h"
#include "api/settings_json.h"
#include "checks/checks.h"
#include "engine/codes.h"
#include "engine/interpret.h"
#include "engine/program_text.h"
#include "machine/settings.h"

namespace tvx::api {
namespace {

// The Settings record, when the call carries one.
std::optional<Settings> settingsArg(const Json& args, Unit unit) {
  auto it = args.find("settings");
  if (it == args.end() || it->is_null()) return std::nullopt;
  if (!it->is_object()) throw BadArgs("'settings' must be a record");
  if (it->contains("type") && !(*it)["type"].is_string())
    throw BadArgs("'settings.type' must be lathe or mill");
  // In the program's unit, whatever unit the record was written in.
  return settingsForUnit(readSettings(*it, unit), unit).settings;
}

// The tool table for the checks: the entries that read as tool records. A bare key or a broken
// entry still names a tool for the T words; the checks treat it as a tool they know nothing of.
ToolTable checkToolsArg(const Json& args) {
  ToolTable table;
  auto it = args.find("tools");
  if (it == args.end() || !it->is_array()) return table;
  for (const Json& t : *it) {
    if (!t.is_object()) continue;
    try {
      const ToolTable one = toolTableArg(Json{{"t", Json::array({t})}}, "t");
      table.push_back(one.front());
    } catch (const BadArgs&) {
    }
  }
  return table;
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

// The M codes the dictionary knows: the library's and the user's own. The user's codes come
// as the stored map from M number to text, or as a list of numbers or "M24" texts.
std::vector<int> mcodesArg(const Json& args) {
  UserCodes mine;
  auto add = [&mine](const std::string& text, const std::string& what) {
    std::string digits = text;
    if (!digits.empty() && (digits[0] == 'M' || digits[0] == 'm')) digits.erase(0, 1);
    char* end = nullptr;
    const long v = std::strtol(digits.c_str(), &end, 10);
    if (!digits.empty() && end == digits.c_str() + digits.size() && v >= 0 && v <= 9999 && !what.empty())
      mine[static_cast<int>(v)] = what;
  };
  auto it = args.find("mcodes");
  if (it != args.end() && !it->is_null()) {
    if (it->is_object()) {
      for (const auto& [key, text] : it->items()) add(key, text.is_string() ? text.get<std::string>() : "?");
    } else if (it->is_array()) {
      for (const Json& c : *it) {
        if (c.is_number()) add(std::to_string(static_cast<long>(c.get<double>())), "?");
        if (c.is_string()) add(c.get<std::string>(), "?");
      }
    } else {
      throw BadArgs("'mcodes' must be a map of M numbers or a list");
    }
  }
  const std::set<int> known = knownMCodes(mine);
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

// A move as its record, with its points as [x, y, z] triples: the shortest form for long lists.
Json moveJson(const Move& m) {
  Json j = m;
  Json pts = Json::array();
  for (const Point& p : m.pts) pts.push_back(Json::array({p.x, p.y, p.z}));
  j["pts"] = std::move(pts);
  return j;
}

}  // namespace

void addInterpMethods(Registry& m) {
  // {text, settings?, tools?, defaultTools?, unit?, closed?: [[first,last]…], mcodes?}
  //   -> {out, er, used, xt, idt, lnpos}: the whole program interpreted; with settings, the
  //   machine checks run too (their problems in er, crash moves marked `crash`).
  m["interpret"] = [](const Json& a) {
    const std::string text = textArg(a, "text");
    InterpInput in;
    addToolKeys(a, "tools", in.toolKeys);
    addToolKeys(a, "defaultTools", in.toolKeys);
    in.mcodes = mcodesArg(a);
    // G20 or G21 in the program decides; the marked unit only when it has neither.
    in.unit = programUnit(text, unitArg(a)).unit;
    in.closed = closedArg(a);
    // With a Settings record the crash, shape and feed checks run alongside.
    const std::optional<Settings> settings = settingsArg(a, in.unit);
    std::optional<MachineChecks> checks;
    if (settings) {
      in.settings = interpSettingsFrom(*settings);
      checks.emplace(*settings, checkToolsArg(a), in.unit);
      in.checks = &*checks;
    }
    InterpResult r = interpretProgram(text, in);
    // The run becomes the simulation that playback works on; its moves come back timed.
    ToolTable tools;
    try {
      tools = toolTableArg(a, "tools");
    } catch (const BadArgs&) {
      // A list of bare tool numbers gives the interpreter its keys but no shapes to cut with.
    }
    const int lineCount = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    keepSimulation(std::move(r.out), r.lnpos, simSettingsArg(a, in.unit), tools, in.unit, lineCount, r.xt);
    const Simulation& sim = simulation();
    Json out = Json::array();
    for (const Move& mv : sim.moves) out.push_back(moveJson(mv));
    Json er = Json::array();
    for (const Problem& p : r.er) er.push_back(p);
    Json lnpos = Json::object();
    for (size_t i = 0; i < r.lnpos.size(); ++i)
      if (r.lnpos[i] >= 0) lnpos[std::to_string(i)] = r.lnpos[i];
    Json answer = Json::object();
    answer["out"] = std::move(out);
    answer["er"] = std::move(er);
    answer["used"] = r.used;
    answer["xt"] = r.xt;
    answer["idt"] = r.idt;
    answer["lnpos"] = std::move(lnpos);
    answer["cycle"] = cycleJson(sim.cycle);
    return answer;
  };
}

}  // namespace tvx::api
