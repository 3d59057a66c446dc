// API methods of the tool table: reading and writing ToolEntry records, the Tool Manager's
// edits, the catalogue of inserts and charts, and the tool set-up from the program.
#include "api/api_tools.h"

#include <algorithm>
#include <cmath>

#include "engine/program_text.h"

namespace tvx::api {
namespace {

// Row positions in messages count from one, so index 0 reads "tool entry 1".
std::string where(size_t index) { return "tool entry " + std::to_string(index + 1); }

// A missing or null field reads as 0, and so do infinite or NaN numbers. Text is parsed with
// strtod and must be used up to its end, so "0.5" gives 0.5 while "0.5mm" throws. Booleans, lists
// and records throw.
double numberField(const Json& j, const char* name, size_t index) {
  auto it = j.find(name);
  if (it == j.end() || it->is_null()) return 0;
  if (it->is_number()) {
    const double v = it->get<double>();
    return std::isfinite(v) ? v : 0;
  }
  // Older stored tables and hand-written files may hold numbers as text.
  if (it->is_string()) {
    const std::string& s = it->get_ref<const std::string&>();
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // The empty check is needed because strtod on "" returns 0 with `end` already at the
    // terminator, which would otherwise pass. strtod skips leading spaces, but a trailing space
    // leaves `end` on it and fails.
    if (s.empty() || *end != '\0' || !std::isfinite(v))
      throw BadArgs(where(index) + ": '" + name + "' is not a number");
    return v;
  }
  throw BadArgs(where(index) + ": '" + name + "' must be a number");
}

// Whole numbers become their digits, so "ins": 12 reads as "12". Fractional numbers, booleans and
// records throw rather than being rounded into text.
std::string textField(const Json& j, const char* name, size_t index) {
  auto it = j.find(name);
  if (it == j.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<long long>());
  throw BadArgs(where(index) + ": '" + name + "' must be a text");
}

// Booleans map straight to 1 or 0. Anything else goes through numberField, so "1", 1 and 2 all
// give 1, "0" and 0 give 0, and "yes" throws.
int flagField(const Json& j, const char* name, size_t index) {
  auto it = j.find(name);
  if (it == j.end() || it->is_null()) return 0;
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  return numberField(j, name, index) != 0 ? 1 : 0;
}

// Turns one JSON record into a ToolEntry, failing on the first bad field with the row named. Only
// `n` is required. Every other field falls back to 0 or "" when absent, and an absent or empty
// `type` means ODTurn.
ToolEntry toolFromJson(const Json& j, size_t index) {
  if (!j.is_object()) throw BadArgs(where(index) + " is not a record");
  ToolEntry e;
  if (!j.contains("n")) throw BadArgs(where(index) + " has no 'n'");
  const double n = numberField(j, "n", index);
  // Rejects 12.5, -1 and 10000. A non-finite `n` has already been read as 0 by numberField and
  // passes as key 0.
  if (n < 0 || n > 9999 || n != std::floor(n))
    throw BadArgs(where(index) + ": 'n' must be a whole number 0–9999");
  e.n = static_cast<int>(n);
  e.name = textField(j, "name", index);
  const std::string type = textField(j, "type", index);
  if (type.empty()) {
    e.type = ToolType::ODTurn;
  } else if (const std::optional<ToolType> t = toolTypeFromName(type)) {
    e.type = *t;
  } else {
    throw BadArgs(where(index) + ": unknown type '" + type + "'");
  }
  e.ins = textField(j, "ins", index);
  e.nr = numberField(j, "nr", index);
  e.nro = flagField(j, "nro", index);
  e.col = textField(j, "col", index);
  e.isz = textField(j, "isz", index);
  e.ic = numberField(j, "ic", index);
  e.th = numberField(j, "th", index);
  e.hw = numberField(j, "hw", index);
  e.hl = numberField(j, "hl", index);
  e.bd = numberField(j, "bd", index);
  e.bl = numberField(j, "bl", index);
  e.pd = numberField(j, "pd", index);
  e.pl = numberField(j, "pl", index);
  e.csz = textField(j, "csz", index);
  e.ori = textField(j, "ori", index);
  e.auto_ = flagField(j, "auto", index);
  // The old offset fields are read last, so convertOldOffset gets an entry whose other fields are
  // already filled. When only `offSet` is present, `off` reads as 0.
  if (j.contains("offSet") || j.contains("off"))
    convertOldOffset(e, numberField(j, "off", index), flagField(j, "offSet", index) != 0);
  return e;
}

// `n`, `name`, `type`, `ins`, `nr` and `col` are always written. The other fields appear only when
// non-zero or non-empty, which toolFromJson reads back as the same 0 or "". `off` and `offSet` are
// never written, so a table read and written once loses its old offset fields.
Json toolToJson(const ToolEntry& e) {
  Json j = {{"n", e.n},     {"name", e.name}, {"type", toolTypeName(e.type)},
            {"ins", e.ins}, {"nr", e.nr},     {"col", e.col}};
  if (e.nro) j["nro"] = 1;
  if (!e.isz.empty()) j["isz"] = e.isz;
  const std::pair<const char*, double> sizes[] = {{"ic", e.ic}, {"th", e.th}, {"hw", e.hw}, {"hl", e.hl},
                                                  {"bd", e.bd}, {"bl", e.bl}, {"pd", e.pd}, {"pl", e.pl}};
  // A size of exactly 0 is left out, which is indistinguishable from a missing field on reading.
  for (const auto& [name, value] : sizes)
    if (value != 0) j[name] = value;
  if (!e.csz.empty()) j["csz"] = e.csz;
  if (!e.ori.empty()) j["ori"] = e.ori;
  if (e.auto_) j["auto"] = 1;
  return j;
}

// The default list: the saved one (`defaults`), else the built-in shop list.
ToolTable defaultsArg(const Json& args) { return defaultToolList(toolTableArg(args, "defaults")); }

// Rejects negative and fractional row numbers but sets no upper bound; toolEdit checks it against
// the table size itself.
size_t indexArg(const Json& args, const char* name) {
  const double v = numberArg(args, name);
  if (v < 0 || v != std::floor(v)) throw BadArgs(std::string("'") + name + "' must be a row number");
  return static_cast<size_t>(v);
}

// Each point, and also `holeAt` and `corner`, goes out as a two-element [x, y] array, not an
// object.
Json pictureJson(const InsertPicture& p) {
  Json pts = Json::array();
  for (Pt q : p.pts) pts.push_back({q.x, q.y});
  return {{"known", p.known},
          {"round", p.round},
          {"cx", p.cx},
          {"cy", p.cy},
          {"r", p.r},
          {"pts", pts},
          {"hole", p.hole},
          {"holeAt", {p.holeAt.x, p.holeAt.y}},
          {"corner", {p.corner.x, p.corner.y}},
          {"title", p.title}};
}

Json changeJson(const ToolTableChange& c) {
  return {{"tools", toolTableJson(c.tools)}, {"changed", c.changed}, {"message", c.message}};
}

// Keeps the text before the first " (", so "A (B)" is shown as "A". Text without " (" is shown
// whole.
std::string shownNoseRadius(const char* text) {
  const std::string t = text;
  const size_t cut = t.find(" (");
  return cut == std::string::npos ? t : t.substr(0, cut);
}

}  // namespace

// A missing or null argument gives an empty table, and anything other than a list throws. Each
// element is read with its position, so the first bad row throws, its number goes into the
// message, and no partial table comes back.
ToolTable toolTableArg(const Json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return {};
  if (!it->is_array()) throw BadArgs(std::string("'") + name + "' must be a list of tool entries");
  ToolTable table;
  for (size_t i = 0; i < it->size(); ++i) table.push_back(toolFromJson((*it)[i], i));
  return table;
}

// Entries are written in table order through toolToJson, so duplicates and the row order are kept.
Json toolTableJson(const ToolTable& table) {
  Json out = Json::array();
  for (const ToolEntry& e : table) out.push_back(toolToJson(e));
  return out;
}

void addToolMethods(Registry& m) {
  // {unit} -> types, inserts with pictures, nose radii, charts, palette and the built-in lists.
  m["toolsCatalog"] = [](const Json& a) {
    const Unit unit = unitArg(a);
    Json types = Json::array();
    // Lists the type codes 0 through 9 in order. The ODTurn type keeps its stored name but is
    // shown as "Rougher".
    for (int i = 0; i < 10; ++i) {
      const ToolType t = static_cast<ToolType>(i);
      types.push_back({{"name", toolTypeName(t)},
                       {"shown", t == ToolType::ODTurn ? "Rougher" : toolTypeName(t)},
                       {"turning", isTurningType(t)},
                       {"inside", isInsideType(t)},
                       {"drill", isDrillType(t)}});
    }
    Json inserts = Json::array();
    for (const InsertInfo& i : insertTable())
      inserts.push_back({{"code", i.code},
                         {"angle", i.angle},
                         {"lead", i.lead},
                         {"shape", std::string(1, i.shape)},
                         {"description", i.description},
                         {"use", i.use},
                         {"ramp", largestRampAngle(i.code)},
                         {"picture", pictureJson(insertPicture(i.code))}});
    Json radii = Json::array();
    for (const NoseRadius& r : standardNoseRadii(unit))
      radii.push_back({{"value", r.value}, {"text", r.text}, {"shown", shownNoseRadius(r.text)}});
    Json drills = Json::array();
    for (const CenterDrillSize& s : centerDrillChart())
      drills.push_back({{"size", s.size},
                        {"body", s.body},
                        {"pilot", s.pilot},
                        {"pilotLength", s.pilotLength},
                        {"stickOut", s.stickOut},
                        {"label", centerDrillSizeLabel(s.size)}});
    Json holes = Json::array();
    for (const CenterHoleRow& r : centerHoleChart()) {
      // A chart row with no tip depth shows "–" instead of a number, so the page receives text in
      // both cases.
      const std::optional<double> depth = centerHoleTipDepth(r);
      holes.push_back(
          {{"weight", r.weight},
           {"drill", r.drillText},
           {"a", r.a},
           {"b", r.b},
           {"depth", depth ? formatNumber(*depth, NumberStyle{4, false, WholeStyle::Bare}) : "–"}});
    }
    return Json{{"types", types},
                {"inserts", inserts},
                {"noseRadii", radii},
                {"centerDrills", drills},
                {"centerHoles", holes},
                {"palette", toolPalette()},
                {"builtIn", toolTableJson(builtInShopTools())},
                {"firstStart", toolTableJson(firstStartTools())},
                {"template", toolTableJson(templateTools())}};
  };
  // {tools, unit} -> {tools (old entries converted), rows}: what each Tool Manager row shows.
  m["toolsView"] = [](const Json& a) {
    const Unit unit = unitArg(a);
    const ToolTable table = toolTableArg(a, "tools");
    // Each row gets `dup` when its key `n` is among the keys duplicateKeys returns, so every row
    // sharing a key is flagged.
    const std::vector<int> dups = duplicateKeys(table);
    Json rows = Json::array();
    for (const ToolEntry& e : table) {
      // `nrIndex` is -1 when the nose radius is marked as other (`nro`) or is not a standard
      // radius in this unit. Otherwise it is that radius's position in the standard list.
      const std::optional<size_t> nr = standardNoseRadiusIndex(e.nr, unit);
      const bool dup = std::find(dups.begin(), dups.end(), e.n) != dups.end();
      rows.push_back({{"code", toolCode(e.n)},
                      {"tool", toolNumber(e.n)},
                      {"offset", toolOffset(e.n)},
                      {"dup", dup},
                      {"nrIndex", e.nro || !nr ? -1 : static_cast<int>(*nr)},
                      {"summary", insertSizeSummary(e, unit)},
                      {"known", findInsert(e.ins) != nullptr},
                      {"picture", pictureJson(insertPicture(e.ins))}});
    }
    return Json{{"tools", toolTableJson(table)}, {"rows", rows}};
  };
  // {tools, index, field, value, unit} -> {tools, changed, message}: one Tool Manager edit.
  m["toolEdit"] = [](const Json& a) {
    const ToolTable table = toolTableArg(a, "tools");
    const size_t index = indexArg(a, "index");
    // Checked here because indexArg has no upper bound and editTool receives the index as given.
    if (index >= table.size()) throw BadArgs("'index' is past the last tool");
    return changeJson(editTool(table, index, textArg(a, "field"), textArg(a, "value"), unitArg(a)));
  };
  // {tools, unit} -> {tools}: "+ Add tool".
  m["toolAdd"] = [](const Json& a) {
    return Json{{"tools", toolTableJson(addTool(toolTableArg(a, "tools"), unitArg(a)))}};
  };
  // {tools, from, onto, below} -> {tools}: a row dragged above or below another.
  m["toolMove"] = [](const Json& a) {
    // A missing `below` means the dragged row goes above `onto`.
    const bool below = a.value("below", false);
    return Json{{"tools", toolTableJson(moveTool(toolTableArg(a, "tools"), indexArg(a, "from"),
                                                 indexArg(a, "onto"), below))}};
  };
  // {value, tools, defaults} -> {key, code}: the entry a T word uses.
  m["toolKey"] = [](const Json& a) {
    const double v = numberArg(a, "value");
    // The same 0–9999 whole-number range that toolFromJson enforces on `n`.
    if (v < 0 || v > 9999 || v != std::floor(v)) throw BadArgs("'value' must be a T number 0–9999");
    const int key = toolKeyOfTWord(static_cast<int>(v), toolTableArg(a, "tools"), defaultsArg(a));
    return Json{{"key", key}, {"code", toolCode(key)}};
  };
  // {key, text, unit} -> {tool, named}: the guess from the program's comments.
  m["toolGuess"] = [](const Json& a) {
    // The key is cast from a double, so 12.7 becomes 12. It is not range-checked here.
    const ToolGuess g = guessTool(static_cast<int>(numberArg(a, "key")), textArg(a, "text"), unitArg(a));
    return Json{{"tool", toolToJson(g.entry)}, {"named", g.named}};
  };
  // {text, tools, defaults} -> {keys}: the tools the program's T words call, in order.
  m["programTools"] = [](const Json& a) {
    return Json{{"keys", programToolKeys(textArg(a, "text"), toolTableArg(a, "tools"), defaultsArg(a))}};
  };
  // {tools, defaults, text, unit} -> {tools, changed, message}: set-up from the comments.
  // Without a unit the program's G20/G21 decides (inch when it has neither).
  m["toolsFromComments"] = [](const Json& a) {
    const std::string text = textArg(a, "text");
    // A `unit` argument wins. Without one, the program's G20/G21 decides, and inch is used when it
    // has neither.
    const Unit unit = a.contains("unit") ? unitArg(a) : programUnit(text, Unit::Inch).unit;
    return changeJson(setUpToolsFromComments(toolTableArg(a, "tools"), defaultsArg(a), text, unit));
  };
  // {defaults} -> {tools}: the default list (the saved one, else the built-in shop list).
  m["toolsDefault"] = [](const Json& a) { return Json{{"tools", toolTableJson(defaultsArg(a))}}; };
  // {tools} -> {tools, message}: the copy to store as the default list, and what to say.
  m["toolsSaveDefault"] = [](const Json& a) {
    // The message counts the table after withoutAutoMarks, which is also the table handed back for
    // storing.
    const ToolTable table = withoutAutoMarks(toolTableArg(a, "tools"));
    return Json{{"tools", toolTableJson(table)}, {"message", savedDefaultMessage(table.size())}};
  };
  // {tools, key, depths?} -> ramp angle, insert outline and picture, drill point geometry.
  m["toolGeometry"] = [](const Json& a) {
    const ToolTable table = toolTableArg(a, "tools");
    const int key = static_cast<int>(numberArg(a, "key"));
    // A key not in the table throws and names both the tool code and the raw key.
    const ToolEntry* e = findTool(table, key);
    if (!e) throw BadArgs("no tool " + toolCode(key) + " (key " + std::to_string(key) + ") in the table");
    Json out = {
        {"key", key}, {"code", toolCode(key)}, {"tool", toolToJson(*e)}, {"ramp", largestRampAngle(e->ins)}};
    // The insert outline and picture are added only when findInsert knows the insert code. Other
    // tools answer without those fields.
    if (const InsertInfo* info = findInsert(e->ins)) {
      const InsertOutline o = *insertOutline(info->shape);
      Json pts = Json::array();
      for (Pt p : o.pts) pts.push_back({p.x, p.y});
      out["outline"] = {{"round", o.round}, {"pts", pts}};
      out["picture"] = pictureJson(insertPicture(e->ins));
    }
    if (isDrillType(e->type)) {
      const double length = pointLength(*e);
      std::vector<double> depths;
      // Given depths replace the defaults entirely, and any element that is not a number throws.
      if (a.contains("depths")) {
        for (const Json& d : a["depths"]) {
          if (!d.is_number()) throw BadArgs("'depths' must be a list of numbers");
          depths.push_back(d.get<double>());
        }
      } else {
        // Defaults are quarter steps of the point length, the last past the tip: a length of 0.2
        // gives 0.05, 0.1, 0.15, 0.2 and 0.25.
        for (double f : {0.25, 0.5, 0.75, 1.0, 1.25}) depths.push_back(length * f);
      }
      Json cuts = Json::array();
      for (double t : depths) cuts.push_back({{"depth", t}, {"radius", cutRadiusAt(*e, t)}});
      out["point"] = {{"length", length}, {"cuts", cuts}};
      // For center drills, the depth is the one depthForCountersink gives for the body diameter
      // `bd`, or null when it gives none.
      if (e->type == ToolType::Center) {
        const std::optional<double> full = depthForCountersink(*e, e->bd);
        out["point"]["countersinkDepth"] = full ? Json(*full) : Json(nullptr);
      }
    }
    return out;
  };
  // {text, marked} -> {unit}: the unit the tool sizes are in (G20/G21, else the marked unit).
  m["toolUnit"] = [](const Json& a) {
    // The marked text is wrapped under "unit" so unitArg reads and checks it as in other methods.
    // Without `marked`, inch is assumed.
    Json marked = {{"unit", textArg(a, "marked", "inch")}};
    // Missing text reads as "", and then the marked unit is the result.
    const Unit unit = programUnit(textArg(a, "text", ""), unitArg(marked)).unit;
    // The answer spells the unit as "inch" or "mm" itself rather than through a shared helper.
    return Json{{"unit", unit == Unit::Inch ? "inch" : "mm"}};
  };
  // {code} -> the 40 × 40 insert picture.
  m["insertPicture"] = [](const Json& a) { return pictureJson(insertPicture(textArg(a, "code"))); };
  // {ins} -> {ramp}: the largest ramp angle of an insert.
  m["rampAngle"] = [](const Json& a) { return Json{{"ramp", largestRampAngle(textArg(a, "ins", ""))}}; };
}

}  // namespace tvx::api
