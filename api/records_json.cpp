/*
 * Provides the nlohmann::json conversions for Point, Move, Problem and OutlineBlock, which the
 * library finds by argument-dependent lookup when a record is assigned to or read from a Json.
 * Writers turn flags into 1/0 and enums into their names or codes. Readers start from a
 * default-constructed record and fill each field through read and readFlag, so absent or null
 * members keep the record's defaults. Names the readers don't know fall back to a fixed enum value
 * or, for crash parts, leave the field unset.
 */
#include "api/records_json.h"

#include "engine/problem_kinds.h"

namespace tvx {
namespace {

using Json = nlohmann::json;

int flag(bool on) { return on ? 1 : 0; }

// Flags arrive as 1/0 from stored records and as true/false from hand-written ones.
bool readFlag(const Json& j, const char* name, bool fallback) {
  // A number counts as set when nonzero, so 2 reads as true. Any other type, such as a string,
  // also gives fallback.
  auto it = j.find(name);
  if (it == j.end() || it->is_null()) return fallback;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  return fallback;
}

// Absent and null both give fallback. A present value is converted with get<T>, which throws the
// library's type_error when the JSON type does not fit T.
template <typename T>
T read(const Json& j, const char* name, T fallback) {
  auto it = j.find(name);
  if (it == j.end() || it->is_null()) return fallback;
  return it->get<T>();
}

// Only the exact name feed gives Feed; any other text, including empty, gives Rapid.
MoveType moveTypeNamed(const std::string& s) { return s == "feed" ? MoveType::Feed : MoveType::Rapid; }

// M3 and M4 map to the two directions; any other code, such as M5 or an empty one, means stopped.
Spindle spindleNamed(const std::string& s) {
  if (s == "M3") return Spindle::Clockwise;
  if (s == "M4") return Spindle::CounterClockwise;
  return Spindle::Stopped;
}

// Unknown or empty names read as Off.
Coolant coolantNamed(const std::string& s) {
  if (s == "mist") return Coolant::Mist;
  if (s == "on") return Coolant::On;
  if (s == "high pressure") return Coolant::HighPressure;
  return Coolant::Off;
}

// Indexed by the CrashPart value, so this order must follow the enum's order; crashPartJson and
// crashPartNamed both rely on it.
constexpr const char* kCrashParts[] = {"rest", "jaws", "chuck", "head", "travel"};

Json crashPartJson(CrashPart part) { return kCrashParts[static_cast<size_t>(part)]; }

// Linear search by name. An unknown name gives nullopt, which leaves the problem's part unset.
std::optional<CrashPart> crashPartNamed(const std::string& s) {
  for (size_t i = 0; i < std::size(kCrashParts); ++i)
    if (s == kCrashParts[i]) return static_cast<CrashPart>(i);
  return std::nullopt;
}

}  // namespace

void to_json(Json& j, const Point& p) { j = Json{{"x", p.x}, {"y", p.y}, {"z", p.z}}; }

void from_json(const Json& j, Point& p) {
  if (j.is_array()) {  // [x, y, z] is accepted too
    // Missing trailing entries are 0 and extra ones are ignored: [1, 2] reads as x=1, y=2, z=0.
    p = Point{j.size() > 0 ? j[0].get<double>() : 0, j.size() > 1 ? j[1].get<double>() : 0,
              j.size() > 2 ? j[2].get<double>() : 0};
    return;
  }
  p = Point{read(j, "x", 0.0), read(j, "y", 0.0), read(j, "z", 0.0)};
}

// Insertion order does not matter: the default json object keeps its keys sorted, the same order
// appendMove writes by hand.
void to_json(Json& j, const Move& m) {
  j = Json::object();
  j["side"] = m.side;
  j["fln"] = m.fln ? Json(*m.fln) : Json(nullptr);
  j["rest"] = m.rest;
  j["rz"] = m.rz;
  j["cool"] = coolantName(m.cool);
  j["tail"] = m.tail;
  j["tn"] = m.tn;
  j["ln"] = m.ln;
  j["type"] = moveTypeName(m.type);
  j["mode"] = m.mode;
  j["pts"] = m.pts;
  j["len"] = m.len;
  j["tgt"] = m.tgt;
  j["tool"] = m.tool;
  j["feed"] = m.feed;
  j["speed"] = m.speed;
  j["css"] = flag(m.css);
  j["spin"] = spindleCode(m.spin);
  j["gear"] = m.gear;
  j["smax"] = m.smax;
  j["fpr"] = flag(m.fpr);
  j["xt"] = m.xt;
  j["abs"] = flag(m.abs);
  if (m.crash) j["crash"] = 1;
  if (m.t0) j["t0"] = *m.t0;
  if (m.t1) j["t1"] = *m.t1;
}

// Resetting first clears fln, t0 and t1, which are only set when present in j.
void from_json(const Json& j, Move& m) {
  m = Move{};
  // Start values for absent fields: side 1, tool T0000, spindle M5 (stopped), fpr and abs on,
  // everything else 0 or empty.
  m.side = read(j, "side", 1);
  if (auto it = j.find("fln"); it != j.end() && !it->is_null()) m.fln = it->get<int>();
  // rest is read as a flag, so any nonzero number is stored back as 1.
  m.rest = readFlag(j, "rest", false) ? 1 : 0;
  m.rz = read(j, "rz", 0.0);
  m.cool = coolantNamed(read(j, "cool", std::string()));
  m.tail = read(j, "tail", std::string());
  m.tn = read(j, "tn", 0);
  m.ln = read(j, "ln", 0);
  m.type = moveTypeNamed(read(j, "type", std::string("rapid")));
  m.mode = read(j, "mode", 0);
  m.pts = read(j, "pts", std::vector<Point>{});
  m.len = read(j, "len", 0.0);
  m.tgt = read(j, "tgt", Point{});
  m.tool = read(j, "tool", std::string("T0000"));
  m.feed = read(j, "feed", 0.0);
  m.speed = read(j, "speed", 0.0);
  m.css = readFlag(j, "css", false);
  m.spin = spindleNamed(read(j, "spin", std::string("M5")));
  m.gear = read(j, "gear", std::string());
  m.smax = read(j, "smax", 0.0);
  m.fpr = readFlag(j, "fpr", true);
  m.xt = read(j, "xt", 0.0);
  m.abs = readFlag(j, "abs", true);
  m.crash = readFlag(j, "crash", false);
  // t0 and t1 must be numbers; null or text leaves them unset.
  if (auto it = j.find("t0"); it != j.end() && it->is_number()) m.t0 = it->get<double>();
  if (auto it = j.find("t1"); it != j.end() && it->is_number()) m.t1 = it->get<double>();
}

// An Unknown kind is left out, so reading such a record passes an empty name to kindNamed.
void to_json(Json& j, const Problem& p) {
  j = Json::object();
  if (p.kind != ProblemKind::Unknown) j["kind"] = kindInfo(p.kind).name;
  j["ln"] = p.ln;
  j["msg"] = p.msg;
  if (p.w) j["w"] = 1;
  if (p.pt) j["pt"] = *p.pt;
  j["tc"] = p.tc;
  j["tn"] = p.tn;
  if (!p.key.empty()) j["key"] = p.key;
  if (!p.ckey.empty()) j["ckey"] = p.ckey;
  if (p.ramp) {
    j["ramp"] = Json{{"a", p.ramp->a},
                     {"b", p.ramp->b},
                     {"lim", p.ramp->lim},
                     {"ins", p.ramp->ins},
                     {"arc", flag(p.ramp->arc)}};
  }
  if (p.corner)
    j["corner"] = Json{{"round", flag(p.corner->round)},
                       {"size", p.corner->size},
                       {"len", p.corner->len},
                       {"perSide", flag(p.corner->perSide)}};
  if (p.dec) j["dec"] = Json{{"words", p.dec->words}, {"mm", flag(p.dec->mm)}};
  if (p.prog) j["prog"] = *p.prog;
  if (p.span) j["span"] = Json{{"inner", p.span->inner}, {"outer", p.span->outer}};
  if (p.part) j["part"] = crashPartJson(*p.part);
}

// The fix-value groups are read only when their member is an object (prog only when a number, part
// only when a string); otherwise the optional stays empty.
void from_json(const Json& j, Problem& p) {
  p = Problem{};
  p.kind = kindNamed(read(j, "kind", std::string()));
  p.ln = read(j, "ln", 0);
  p.msg = read(j, "msg", std::string());
  p.w = readFlag(j, "w", false);
  if (auto it = j.find("pt"); it != j.end() && !it->is_null()) p.pt = it->get<Point>();
  p.tc = read(j, "tc", std::string());
  p.tn = read(j, "tn", 0);
  p.key = read(j, "key", std::string());
  p.ckey = read(j, "ckey", std::string());
  if (auto it = j.find("ramp"); it != j.end() && it->is_object()) {
    RampData r;
    r.a = read(*it, "a", Point{});
    r.b = read(*it, "b", Point{});
    r.lim = read(*it, "lim", 0.0);
    r.ins = read(*it, "ins", std::string());
    r.arc = readFlag(*it, "arc", false);
    p.ramp = r;
  }
  // A corner without round counts as round, the one flag in this reader that defaults to true.
  if (auto it = j.find("corner"); it != j.end() && it->is_object())
    p.corner = CornerData{readFlag(*it, "round", true), read(*it, "size", 0.0), read(*it, "len", 0.0),
                          readFlag(*it, "perSide", false)};
  if (auto it = j.find("dec"); it != j.end() && it->is_object())
    p.dec = DecimalData{read(*it, "words", std::vector<std::string>{}), readFlag(*it, "mm", false)};
  if (auto it = j.find("prog"); it != j.end() && it->is_number()) p.prog = it->get<long>();
  if (auto it = j.find("span"); it != j.end() && it->is_object())
    p.span = StockSpan{read(*it, "inner", 0.0), read(*it, "outer", 0.0)};
  // An unrecognised part name leaves part unset rather than failing.
  if (auto it = j.find("part"); it != j.end() && it->is_string())
    p.part = crashPartNamed(it->get<std::string>());
}

// All six fields are always written, empty or 0 included.
void to_json(Json& j, const OutlineBlock& b) {
  j = Json{{"kind", b.kind},   {"ln", b.ln},     {"end", b.end},
           {"label", b.label}, {"note", b.note}, {"key", b.key}};
}

void from_json(const Json& j, OutlineBlock& b) {
  b = OutlineBlock{read(j, "kind", std::string()),
                   read(j, "ln", 0),
                   read(j, "end", 0),
                   read(j, "label", std::string()),
                   read(j, "note", std::string()),
                   read(j, "key", std::string())};
}

}  // namespace tvx
