/*
 * Reads and writes the Settings record as stored JSON. numberOf is the one gate for numeric
 * values: it accepts numbers, booleans and numeric text. overlaySettings walks the number and flag
 * field tables and copies each readable stored value over a base record. readSettings settles the
 * record's type and unit first so that the base is the right set of defaults, and loadSettings
 * adds format upgrades on top. newTabSettings converts units before overlaying a saved default,
 * and settingsJson writes the same names back, leaving out unset fields.
 */
#include "api/settings_json.h"

#include <cmath>
#include <cstdlib>

namespace tvx {
namespace {

using Json = nlohmann::json;

// A number from stored JSON: a number, or text that is wholly a finite number (old records
// kept some box texts). Anything else is "not a number".
std::optional<double> numberOf(const Json& v) {
  // A non-finite number is refused like any other non-number.
  if (v.is_number()) {
    double d = v.get<double>();
    if (std::isfinite(d)) return d;
    return std::nullopt;
  }
  // true and false count as 1 and 0, so a flag stored as a boolean still reads.
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (v.is_string()) {
    const std::string& t = v.get_ref<const std::string&>();
    // " 2.5\t" gives 2.5; "2.5mm" and blank text give nothing; "inf" parses but then fails
    // isfinite.
    size_t from = t.find_first_not_of(" \t");
    if (from == std::string::npos) return std::nullopt;
    const char* start = t.c_str() + from;
    char* end = nullptr;
    double d = std::strtod(start, &end);
    while (end && (*end == ' ' || *end == '\t')) ++end;
    // end == start means no digits were read; *end != '\0' means text is left after the number and
    // its trailing blanks.
    if (end == start || *end != '\0' || !std::isfinite(d)) return std::nullopt;
    return d;
  }
  return std::nullopt;
}

// Starts from m and replaces only the fields that read as numbers, so a stored memory merges over
// the one already held.
TypeMemory readMemory(const Json& j, TypeMemory m) {
  if (!j.is_object()) return m;
  for (const char* name : typeMemoryFields()) {
    auto it = j.find(name);
    if (it == j.end()) continue;
    if (auto v = numberOf(*it)) m.*typeMemoryField(name) = *v;
  }
  return m;
}

// Unset fields are left out rather than written as null.
Json memoryJson(const TypeMemory& m) {
  Json j = Json::object();
  for (const char* name : typeMemoryFields())
    if (auto v = m.*typeMemoryField(name)) j[name] = *v;
  return j;
}

}  // namespace

std::optional<Unit> storedUnit(const Json& stored) {
  if (!stored.is_object()) return std::nullopt;
  auto it = stored.find("unit");
  if (it == stored.end() || !it->is_string()) return std::nullopt;
  const std::string& u = it->get_ref<const std::string&>();
  if (u == "mm") return Unit::Millimetre;
  // Both in and inch name inches; any other text, such as cm, counts as no unit.
  if (u == "in" || u == "inch") return Unit::Inch;
  return std::nullopt;
}

// Evidence in order: the unit field, then the rr, xm and cd values judged by likelySettingsUnit,
// then fallback.
Unit settingsUnitOf(const Json& stored, Unit fallback) {
  if (auto u = storedUnit(stored)) return *u;
  if (!stored.is_object()) return fallback;
  UnitClues clues;
  auto clue = [&stored](const char* name) -> std::optional<double> {
    auto it = stored.find(name);
    return it == stored.end() ? std::nullopt : numberOf(*it);
  };
  clues.rr = clue("rr");
  clues.xm = clue("xm");
  clues.cd = clue("cd");
  return likelySettingsUnit(clues).value_or(fallback);
}

Settings overlaySettings(Settings s, const Json& stored) {
  if (!stored.is_object()) return s;
  for (const SettingsNumberField& f : settingsNumberFields()) {
    auto it = stored.find(f.name);
    if (it == stored.end()) continue;
    if (auto v = numberOf(*it)) s.*f.field = *v;
  }
  for (const SettingsFlagField& f : settingsFlagFields()) {
    auto it = stored.find(f.name);
    if (it == stored.end()) continue;
    // Flags are rounded to whole numbers: 0.6 becomes 1, true becomes 1, "0" stays 0.
    if (auto v = numberOf(*it)) s.*f.field = static_cast<int>(std::lround(*v));
  }
  // Any text other than mill means lathe.
  if (auto it = stored.find("type"); it != stored.end() && it->is_string())
    s.type = it->get<std::string>() == "mill" ? "mill" : "lathe";
  // Unlike the other fields, a present ptype that is not one of the four kinds clears the value
  // instead of keeping the base.
  if (auto it = stored.find("ptype"); it != stored.end()) {
    const std::string kind = it->is_string() ? it->get<std::string>() : "";
    s.ptype = (kind == "bar" || kind == "hole" || kind == "heads" || kind == "journals") ? kind : "";
  }
  if (auto it = stored.find("stp"); it != stored.end() && it->is_string()) s.stp = it->get<std::string>();
  // null clears stpr; a value that does not read as a number keeps the base.
  if (auto it = stored.find("stpr"); it != stored.end()) {
    if (it->is_null())
      s.stpr.reset();
    else if (auto v = numberOf(*it))
      s.stpr = *v;
  }
  // fa2 is "set" unless absent or empty; a set value that is not a number counts as 0.
  if (auto it = stored.find("fa2"); it != stored.end()) {
    if (it->is_null() ||
        (it->is_string() && it->get_ref<const std::string&>().find_first_not_of(" \t") == std::string::npos))
      s.fa2.reset();
    else
      s.fa2 = numberOf(*it).value_or(0.0);
  }
  // Each machine type's memory merges over what base already has, starting from an empty one when
  // base had none.
  if (auto it = stored.find("tmem"); it != stored.end() && it->is_object()) {
    if (auto l = it->find("lathe"); l != it->end() && l->is_object())
      s.tmem.lathe = readMemory(*l, s.tmem.lathe.value_or(TypeMemory{}));
    if (auto m = it->find("mill"); m != it->end() && m->is_object())
      s.tmem.mill = readMemory(*m, s.tmem.mill.value_or(TypeMemory{}));
  }
  // A present value that is not a number counts as off.
  if (auto it = stored.find("freshStock"); it != stored.end()) s.freshStock = numberOf(*it).value_or(0) != 0;
  // unit changes only when the record names one; a record without the field keeps base's unit.
  if (auto u = storedUnit(stored)) s.unit = u;
  return s;
}

Settings readSettings(const Json& stored, Unit unit) {
  std::string type = "lathe";
  // The type is settled before the defaults are chosen, so a mill record fills its gaps with mill
  // defaults.
  if (stored.is_object()) {
    auto it = stored.find("type");
    if (it != stored.end() && it->is_string() && it->get<std::string>() == "mill") type = "mill";
  }
  // The fields a record leaves out take the defaults of the unit it was written in.
  Settings s = overlaySettings(defaultSettings(settingsUnitOf(stored, unit), type), stored);
  // Set even when the record has no unit field, to the unit its values were read in.
  s.unit = settingsUnitOf(stored, unit);
  return s;
}

// Uses the same field tables and names that overlaySettings reads. unit is written as in, which
// storedUnit accepts.
Json settingsJson(const Settings& s) {
  Json j = Json::object();
  j["type"] = s.type;
  for (const SettingsNumberField& f : settingsNumberFields()) j[f.name] = s.*f.field;
  for (const SettingsFlagField& f : settingsFlagFields()) j[f.name] = s.*f.field;
  j["stp"] = s.stp;
  if (!s.ptype.empty()) j["ptype"] = s.ptype;
  if (s.stpr) j["stpr"] = *s.stpr;
  if (s.fa2) j["fa2"] = *s.fa2;
  if (s.tmem.lathe || s.tmem.mill) {
    Json m = Json::object();
    if (s.tmem.lathe) m["lathe"] = memoryJson(*s.tmem.lathe);
    if (s.tmem.mill) m["mill"] = memoryJson(*s.tmem.mill);
    j["tmem"] = m;
  }
  if (s.freshStock) j["freshStock"] = 1;
  if (s.unit) j["unit"] = *s.unit == Unit::Millimetre ? "mm" : "in";
  return j;
}

Settings loadSettings(const Json& stored, Unit unit, int formatVersion) {
  Settings s = readSettings(stored, unit);
  s.flip = 1;
  // Upgrades apply only to older formats: a format 1 or 2 record with mx 4000 gets 1300, and a
  // format 1 lathe with hz -5 gets 5.
  if (formatVersion < 3 && s.mx == 4000) s.mx = 1300;
  if (formatVersion < 2 && isLathe(s) && s.hz == -5) s.hz = 5;
  // Runs after the upgrades, so Min Z is widened from the final values.
  if (isLathe(s)) s.z0 = widenedMinZ(s, 0);
  return s;
}

Settings newTabSettings(const Settings& current, const Json* savedDefault, Unit unit, bool emptyTab) {
  Settings s = current;
  if (savedDefault && savedDefault->is_object()) {
    // The default may have been saved from a program in the other unit: the current record
    // is brought to the default's unit first, so that one record holds one unit.
    const Unit defaultUnit = settingsUnitOf(*savedDefault, current.unit.value_or(unit));
    // Skipped when the current record has no unit, since there is then nothing to convert from.
    if (s.unit) s = settingsForUnit(s, defaultUnit).settings;
    s = overlaySettings(s, *savedDefault);
    s.unit = defaultUnit;
  } else if (isLathe(s)) {
    // With no saved default, a lathe tab gets fixed a and b values for the unit, and id and fa set
    // to 0.
    s.a = unit == Unit::Millimetre ? 63.5 : 2.5;
    s.b = unit == Unit::Millimetre ? 89 : 3.5;
    s.id = 0, s.fa = 0;
  }
  s.stp.clear();
  s.rcd = 0;
  s.ptype.clear();
  s.freshStock = false;
  // Runs after the default overlay, so it overrides stock and freshStock from a saved default too;
  // fa2 copies fa as it stands after that overlay.
  if (emptyTab && isLathe(s)) {
    s.stock = 0;
    s.freshStock = true;
    s.fa2 = s.fa;
  }
  return s;
}

}  // namespace tvx
