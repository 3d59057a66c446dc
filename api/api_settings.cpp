// API methods of the machine settings, the Stock & Machine dialog and the initial stock.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "api/analysis_state.h"
#include "api/api.h"
#include "api/api_tools.h"
#include "api/args.h"
#include "api/settings_json.h"
#include "machine/dialog.h"
#include "machine/stock.h"
#include "machine/stock_fit.h"

namespace tvx::api {
namespace {

// The Settings argument: one reader for every method (api/args.h).
Settings settingsOf(const Json& args, Unit unit, const char* name = "settings") {
  return settingsArg(args, unit, name);
}

Json memoryJson(const TypeMemories& tmem) {
  Settings s;
  s.tmem = tmem;
  const Json j = settingsJson(s);
  return j.contains("tmem") ? j["tmem"] : Json::object();
}

Json formJson(const DialogForm& f) {
  Json boxes = Json::object();
  for (const auto& [name, text] : f.boxes) boxes[name] = text;
  return Json{{"type", f.type},     {"kind", f.kind},   {"boxes", boxes},   {"stp", f.stp},
              {"crash", f.crash},   {"stock", f.stock}, {"chuck", f.chuck}, {"sr", f.sr},
              {"arcRev", f.arcRev}, {"rce", f.rce},     {"stpe", f.stpe},   {"tmem", memoryJson(f.tmem)}};
}

int flagOf(const Json& j, const char* name, int fallback) {
  auto it = j.find(name);
  if (it == j.end()) return fallback;
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  if (it->is_number()) return static_cast<int>(std::lround(it->get<double>()));
  if (it->is_string()) return it->get<std::string>() == "1" ? 1 : it->get<std::string>() == "2" ? 2 : 0;
  return fallback;
}

DialogForm formOf(const Json& args) {
  auto it = args.find("form");
  if (it == args.end() || !it->is_object()) throw BadArgs("'form' must be a dialog record");
  const Json& j = *it;
  DialogForm f;
  f.type = j.value("type", std::string("lathe")) == "mill" ? "mill" : "lathe";
  f.kind = j.value("kind", std::string("hole"));
  if (auto b = j.find("boxes"); b != j.end() && b->is_object()) {
    for (const auto& [name, value] : b->items()) {
      if (value.is_string())
        f.boxes[name] = value.get<std::string>();
      else if (value.is_number())
        f.boxes[name] = boxText(value.get<double>());
      else
        f.boxes[name] = "";
    }
  }
  if (auto s = j.find("stp"); s != j.end() && s->is_string()) f.stp = s->get<std::string>();
  f.crash = flagOf(j, "crash", 1);
  f.stock = flagOf(j, "stock", 0);
  f.chuck = flagOf(j, "chuck", 0);
  f.sr = flagOf(j, "sr", 1);
  f.arcRev = flagOf(j, "arcRev", 0);
  f.rce = flagOf(j, "rce", 2);
  f.stpe = flagOf(j, "stpe", 2);
  if (auto m = j.find("tmem"); m != j.end() && m->is_object()) f.tmem = readSettings(Json{{"tmem", *m}}).tmem;
  return f;
}

Json namesJson(const std::vector<std::string>& names) { return Json(names); }

// Moves for the stock sizing given by the caller: Move records (side, type, tn, pts as [x,y,z]
// points or a flat list of numbers). A move's tool is a boring bar when the tool table lists it
// as "Boring".
std::vector<PathMove> givenMoves(const Json& args) {
  std::set<long> boring;
  if (auto t = args.find("tools"); t != args.end() && t->is_array())
    for (const Json& tool : *t)
      if (tool.is_object() && tool.value("type", std::string()) == "Boring" && tool.contains("n") &&
          tool["n"].is_number())
        boring.insert(std::lround(tool["n"].get<double>()));
  std::vector<PathMove> out;
  auto it = args.find("moves");
  if (it == args.end() || it->is_null()) return out;
  if (!it->is_array()) throw BadArgs("'moves' must be a list of moves");
  for (const Json& m : *it) {
    if (!m.is_object()) throw BadArgs("'moves' must be a list of moves");
    PathMove p;
    p.side = flagOf(m, "side", 1) == 2 ? 2 : 1;
    p.feed = m.value("type", std::string("rapid")) == "feed";
    p.boring = flagOf(m, "boring", 0) != 0 ||
               (m.contains("tn") && m["tn"].is_number() && boring.count(std::lround(m["tn"].get<double>())));
    auto pts = m.find("pts");
    if (pts == m.end() || !pts->is_array()) throw BadArgs("every move needs 'pts'");
    if (!pts->empty() && (*pts)[0].is_array()) {
      for (const Json& q : *pts) {
        if (!q.is_array() || q.size() < 3 || !q[0].is_number() || !q[1].is_number() || !q[2].is_number())
          throw BadArgs("a move point must be [x, y, z]");
        p.pts.push_back({q[0].get<double>(), q[1].get<double>(), q[2].get<double>()});
      }
    } else {
      if (pts->size() % 3 != 0) throw BadArgs("flat 'pts' must hold x, y, z triples");
      for (size_t i = 0; i < pts->size(); i += 3) {
        if (!(*pts)[i].is_number() || !(*pts)[i + 1].is_number() || !(*pts)[i + 2].is_number())
          throw BadArgs("a move point must be numbers");
        p.pts.push_back({(*pts)[i].get<double>(), (*pts)[i + 1].get<double>(), (*pts)[i + 2].get<double>()});
      }
    }
    if (!p.pts.empty()) out.push_back(std::move(p));
  }
  return out;
}

// The moves the stock is sized from: the caller's own list when it gives one, else the moves of
// its last analysis (the page's case: the move list never crosses back).
std::vector<PathMove> movesOf(const Json& args, const AnalysisState& state) {
  if (args.contains("moves") && !args["moves"].is_null()) return givenMoves(args);
  const ToolTable tools =
      args.contains("tools") && !args["tools"].is_null() ? toolTableArg(args, "tools") : state.tools;
  return pathMoves(state.moves, tools);
}

// Failing boxes as (field, message) records.
Json errorsJson(const ApplyResult& r) {
  Json list = Json::array();
  for (const BoxError& e : r.errors) list.push_back(Json{{"field", e.field}, {"msg", e.message}});
  return list;
}

// A single-precision sample as the shortest decimal that reads back to the same float, so
// 0.5825f prints as 0.5825 and not as 0.5824999809265137.
double shortFloat(float f) {
  char buf[32];
  for (int digits = 6; digits < 9; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(f));
    if (std::strtof(buf, nullptr) == f) return std::strtod(buf, nullptr);
  }
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
  return std::strtod(buf, nullptr);
}

Json fitJson(const StockFit& f) {
  Json j{{"changed", f.changed}, {"settings", settingsJson(f.settings)}};
  if (f.changed) j["msg"] = f.message;
  return j;
}

}  // namespace

void addSettingsMethods(Registry& m) {
  // {settings?, unit?, type?} -> {settings, messages, errors}: the record after defaults and
  // the rules it breaks (empty when Apply would take it).
  m["settingsRead"] = [](const Json& a) {
    const Unit unit = unitArg(a);
    Settings s = settingsOf(a, unit);
    if (a.contains("type") && a["type"].is_string()) {
      const std::string type = a["type"].get<std::string>();
      if (type != "lathe" && type != "mill") throw BadArgs("'type' must be lathe or mill, not " + type);
      if (!a.contains("settings") || a["settings"].is_null())
        s = defaultSettings(unit, type);
      else
        s = overlaySettings(defaultSettings(unit, type), a["settings"]), s.type = type;
    }
    const ApplyResult r = applyForm(s, openForm(s));
    return Json{{"settings", settingsJson(s)}, {"messages", r.messages}, {"errors", errorsJson(r)}};
  };
  // {settings, unit?, version} -> {settings}: the saved state's record loaded and upgraded.
  m["settingsLoad"] = [](const Json& a) {
    const Unit unit = unitArg(a);
    return Json{{"settings", settingsJson(loadSettings(a.value("settings", Json::object()), unit,
                                                       static_cast<int>(numberArg(a, "version"))))}};
  };
  // {settings, def?, unit?, empty} -> {settings}: the Settings a new tab starts with.
  m["settingsNewTab"] = [](const Json& a) {
    const Unit unit = unitArg(a);
    const Settings cur = settingsOf(a, unit);
    const Json* def = (a.contains("def") && a["def"].is_object()) ? &a["def"] : nullptr;
    return Json{{"settings", settingsJson(newTabSettings(cur, def, unit, flagOf(a, "empty", 0) != 0))}};
  };
  // {settings, to: "inch"|"mm"} -> {settings}: the record after the program changed unit.
  m["settingsConvertUnit"] = [](const Json& a) {
    const Unit to = unitArg(Json{{"unit", textArg(a, "to")}});
    const Unit from = to == Unit::Millimetre ? Unit::Inch : Unit::Millimetre;
    const Settings s = settingsOf(a, from);
    // A record already in the target unit (it followed the program there) stays as it is.
    return Json{{"settings", settingsJson(s.unit == to ? s : convertSettingsUnit(s, to))}};
  };
  // {settings, unit?} -> {form, shown, order}: the dialog as opened on the record.
  m["settingsForm"] = [](const Json& a) {
    const Settings s = settingsOf(a, unitArg(a));
    const DialogForm f = openForm(s);
    return Json{{"form", formJson(f)},
                {"shown", namesJson(shownBoxes(f.type, f.kind))},
                {"order", namesJson(dialogBoxes())}};
  };
  // {type, kind} -> {shown}: the number boxes shown for a machine type and part kind.
  m["settingsShown"] = [](const Json& a) {
    return Json{{"shown", namesJson(shownBoxes(textArg(a, "type"), textArg(a, "kind")))}};
  };
  // {form, type, unit?} -> {form, shown}: the dialog after switching the machine type.
  m["settingsSwitchType"] = [](const Json& a) {
    const DialogForm f = switchType(formOf(a), textArg(a, "type"), unitArg(a));
    return Json{{"form", formJson(f)}, {"shown", namesJson(shownBoxes(f.type, f.kind))}};
  };
  // {settings, form, unit?} -> {applied, settings?, errors, messages, note}: Apply.
  m["settingsApply"] = [](const Json& a) {
    const ApplyResult r = applyForm(settingsOf(a, unitArg(a)), formOf(a));
    Json j{{"applied", r.ok}, {"errors", errorsJson(r)}, {"messages", r.messages}, {"note", r.note}};
    if (r.ok) j["settings"] = settingsJson(r.settings);
    return j;
  };
  // {stock, chuck, sr} -> {state}: the master workholding switch: "on", "off" or "mixed".
  m["workholdingState"] = [](const Json& a) {
    return Json{
        {"state", workholdingState(flagOf(a, "stock", 0), flagOf(a, "chuck", 0), flagOf(a, "sr", 0))}};
  };
  // {settings, on, unit?} -> {settings, state}: the master switch turned on or off.
  m["workholdingSet"] = [](const Json& a) {
    const Settings s = setWorkholding(settingsOf(a, unitArg(a)), flagOf(a, "on", 0) != 0);
    return Json{{"settings", settingsJson(s)}, {"state", workholdingState(s.stock, s.chuck, s.sr)}};
  };
  // {settings, unit?, every?} -> {count, spacing, ws1, ws2, geometry, od, id}: the stock
  // samples and the initial profile (every Nth sample, the last one always included).
  m["stockProfile"] = [](const Json& a) {
    const Unit unit = unitArg(a);
    const Settings s = settingsOf(a, unit);
    const long every = a.contains("every") ? std::lround(numberArg(a, "every")) : 1;
    if (every < 1) throw BadArgs("'every' must be 1 or more");
    const StockProfile p = initialProfile(s, unit);
    Json j{{"type", s.type},
           {"count", p.samples.count},
           {"spacing", p.samples.spacing},
           {"ws1", workshift(s, 1)},
           {"ws2", workshift(s, 2)}};
    if (!isLathe(s)) return j;
    const LatheGeometry g = latheGeometry(s, 1);
    j["geometry"] = Json{{"rawFace", g.rawFace}, {"chuckEnd", g.chuckEnd},   {"jawFace", g.jawFace},
                         {"jawBack", g.jawBack}, {"chuckBack", g.chuckBack}, {"restZ", g.restZ}};
    Json k = Json::array(), z = Json::array(), od = Json::array(), id = Json::array();
    for (long i = 0; i <= p.samples.count; i += every) {
      k.push_back(i), z.push_back(sampleZ(s, p.samples, 1, static_cast<double>(i)));
      od.push_back(shortFloat(p.od[i])), id.push_back(shortFloat(p.id[i]));
    }
    if (p.samples.count % every != 0) {
      const long last = p.samples.count;
      k.push_back(last), z.push_back(sampleZ(s, p.samples, 1, static_cast<double>(last)));
      od.push_back(shortFloat(p.od[last])), id.push_back(shortFloat(p.id[last]));
    }
    j["k"] = k, j["z"] = z, j["od"] = od, j["id"] = id;
    return j;
  };
  // {settings, unit?, moves?, tools?, jg?} -> {found, msg, a, b, c, id, fa, fa2}: "Suggest a size"
  // from the given moves, else from the last analysis's.
  m["stockSuggest"] = [](const Json& a, AnalysisState& state) {
    const Unit unit = unitArg(a);
    const Settings s = settingsOf(a, unit);
    const double grip = a.contains("jg") && !a["jg"].is_null() ? numberArg(a, "jg") : s.jg;
    const SizeSuggestion r = suggestSize(s, movesOf(a, state), unit, grip);
    Json j{{"found", r.ok}, {"msg", r.message}};
    if (r.ok) {
      if (isLathe(s))
        j.update(Json{{"a", r.a}, {"b", r.b}, {"id", r.id}, {"fa", r.fa}, {"fa2", r.fa2}});
      else
        j.update(Json{{"a", r.a}, {"b", r.b}, {"c", r.c}});
    }
    return j;
  };
  // {settings, unit?, moves?, tools?} -> {changed, settings, msg}: the fit made when a program is
  // opened, from the given moves, else from the last analysis's.
  m["stockFitOnOpen"] = [](const Json& a, AnalysisState& state) {
    const Unit unit = unitArg(a);
    return fitJson(fitStockOnOpen(programSettingsArg(a, unit), movesOf(a, state), unit));
  };
}

}  // namespace tvx::api
