/*
 * Holds the tables that name Settings' number fields, flag fields and per-type memory fields, and
 * the unit logic built on them. Defaults, unit conversion and unit guessing walk kNumbers and its
 * length flag, so a field's entry there decides whether it scales by 25.4. Also computes each
 * end's workshift and the widened Min Z travel.
 */
#include "machine/settings.h"

#include <cmath>
#include <cstdlib>

namespace tvx {
namespace {

// The third member marks lengths. mx, tc and rsim are not lengths, so they keep their values
// across units. The optional fa2 and stpr are absent here and are handled by name.
const SettingsNumberField kNumbers[] = {
    {"a", &Settings::a, true},     {"b", &Settings::b, true},     {"c", &Settings::c, true},
    {"id", &Settings::id, true},   {"rcd", &Settings::rcd, true}, {"rcz", &Settings::rcz, true},
    {"fa", &Settings::fa, true},   {"jg", &Settings::jg, true},   {"jl", &Settings::jl, true},
    {"jh", &Settings::jh, true},   {"cd", &Settings::cd, true},   {"srz", &Settings::srz, true},
    {"srw", &Settings::srw, true}, {"srh", &Settings::srh, true}, {"hx", &Settings::hx, true},
    {"hy", &Settings::hy, true},   {"hz", &Settings::hz, true},   {"xm", &Settings::xm, true},
    {"z0", &Settings::z0, true},   {"z1", &Settings::z1, true},   {"rr", &Settings::rr, true},
    {"mx", &Settings::mx, false},  {"tc", &Settings::tc, false},  {"rsim", &Settings::rsim, false},
};

const SettingsFlagField kFlags[] = {
    {"rce", &Settings::rce},
    {"stpe", &Settings::stpe},
    {"stock", &Settings::stock},
    {"chuck", &Settings::chuck},
    {"sr", &Settings::sr},
    {"srOn", &Settings::srOn},
    {"arcRev", &Settings::arcRev},
    {"crash", &Settings::crash},
    {"dia", &Settings::dia},
    {"edge", &Settings::edge},
    {"autoflip", &Settings::autoflip},
    {"bdel", &Settings::bdel},
    {"flip", &Settings::flip},
};

const char* const kMemoryFields[] = {"a", "b", "c", "id", "hx", "hy", "hz"};

double round3(double v) { return std::round(v * 1000) / 1000; }

}  // namespace

std::span<const SettingsNumberField> settingsNumberFields() { return kNumbers; }

std::span<const SettingsFlagField> settingsFlagFields() { return kFlags; }

std::span<const char* const> typeMemoryFields() { return kMemoryFields; }

// Any name other than the first six falls through to hz.
std::optional<double> TypeMemory::*typeMemoryField(const std::string& name) {
  if (name == "a") return &TypeMemory::a;
  if (name == "b") return &TypeMemory::b;
  if (name == "c") return &TypeMemory::c;
  if (name == "id") return &TypeMemory::id;
  if (name == "hx") return &TypeMemory::hx;
  if (name == "hy") return &TypeMemory::hy;
  return &TypeMemory::hz;
}

bool isLathe(const Settings& s) { return s.type != "mill"; }

double unitScale(Unit unit) { return unit == Unit::Millimetre ? 25.4 : 1.0; }

// A mill leaves id absent and a lathe leaves c absent. Example in mm: a lathe gets a 63.5, b 88.9,
// hx 254 and hz 127.
TypeMemory typeDefaults(const std::string& type, Unit unit) {
  const double k = unitScale(unit);
  TypeMemory m;
  if (type == "mill") {
    m.a = round3(4 * k), m.b = round3(3 * k), m.c = round3(1 * k);
    m.hx = 0, m.hy = 0, m.hz = round3(5 * k);
  } else {
    m.a = round3(2.5 * k), m.b = round3(3.5 * k), m.id = 0;
    m.hx = round3(10 * k), m.hy = 0, m.hz = round3(5 * k);
  }
  return m;
}

Settings defaultSettings(Unit unit, const std::string& type) {
  Settings s;
  // Example: cd 12.5 becomes 317.5 in mm. The type's defaults then overwrite the fields that type
  // defines, matched by name.
  if (unit == Unit::Millimetre)
    for (const SettingsNumberField& f : kNumbers)
      if (f.length) s.*f.field = round3(s.*f.field * 25.4);
  s.type = type == "mill" ? "mill" : "lathe";
  s.unit = unit;
  const TypeMemory d = typeDefaults(s.type, unit);
  for (const char* name : kMemoryFields)
    if (auto v = d.*typeMemoryField(name)) {
      for (const SettingsNumberField& f : kNumbers)
        if (std::string(f.name) == name) s.*f.field = *v;
    }
  return s;
}

Settings convertSettingsUnit(Settings s, Unit to) {
  const double k = to == Unit::Millimetre ? 25.4 : 1 / 25.4;
  // Only the fields listed below are scaled, rounded to 4 decimals. Example: rr 394 in/min becomes
  // 10007.6.
  auto scale = [&](double& v) { v = std::round(v * k * 10000) / 10000; };
  for (double* v :
       {&s.a, &s.b, &s.c, &s.id, &s.hx, &s.hy, &s.hz, &s.jg, &s.jl, &s.jh, &s.cd, &s.xm, &s.z0, &s.z1, &s.rr})
    scale(*v);
  s.unit = to;
  return s;
}

std::optional<Unit> likelySettingsUnit(const UnitClues& clues) {
  int mm = 0, inch = 0;
  // A missing or non-finite clue casts no vote. Example: rr 10000 and xm 25 give one vote each, a
  // tie, so no unit is returned.
  auto vote = [&](const std::optional<double>& v, double above) {
    if (!v || !std::isfinite(*v)) return;
    (std::fabs(*v) > above ? mm : inch) += 1;
  };
  // Rapids of 2,000 in/min or lathes of 100 in (or 60 in chucks) are not made; in millimetres
  // every real machine is past these.
  vote(clues.rr, 2000);
  vote(clues.xm, 100);
  vote(clues.cd, 60);
  if (mm == inch) return std::nullopt;
  return mm > inch ? Unit::Millimetre : Unit::Inch;
}

namespace {

double convertLength(double v, double k) { return std::round(v * k * 10000) / 10000; }

// The journal list with every number converted: "1.165x2.75" → "29.591x69.85".
std::string convertJournals(const std::string& text, double k) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // A number starts at a digit, or at a dot before a digit, and runs over digits and dots.
    // Everything else is copied as it is.
    const bool starts = (c >= '0' && c <= '9') ||
                        (c == '.' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9');
    if (!starts) {
      out += c;
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == '.')) ++j;
    const double v = std::strtod(text.substr(i, j - i).c_str(), nullptr);
    NumberStyle style;
    style.decimals = 4;
    style.leadingZero = true;
    style.whole = WholeStyle::Bare;
    out += formatNumber(convertLength(v, k), style);
    i = j;
  }
  return out;
}

}  // namespace

SettingsForUnit settingsForUnit(Settings s, Unit programUnit) {
  SettingsForUnit out;
  // A record with no unit is not converted; it is only stamped with the program's unit.
  if (s.unit && *s.unit != programUnit) {
    const double k = programUnit == Unit::Millimetre ? 25.4 : 1 / 25.4;
    // Lengths follow kNumbers' flag, so spindle speed, tool change time and playback speed stay as
    // they are.
    for (const SettingsNumberField& f : kNumbers)
      if (f.length) s.*f.field = convertLength(s.*f.field, k);
    if (s.fa2) s.fa2 = convertLength(*s.fa2, k);
    if (s.stpr) s.stpr = convertLength(*s.stpr, k);
    s.stp = convertJournals(s.stp, k);
    // The remembered sizes of both types convert too, so a later type switch restores values in
    // the program's unit.
    for (std::optional<TypeMemory>* m : {&s.tmem.lathe, &s.tmem.mill}) {
      if (!*m) continue;
      for (const char* name : kMemoryFields)
        if (auto& v = (**m).*typeMemoryField(name)) v = convertLength(*v, k);
    }
    out.message = programUnit == Unit::Millimetre ? "Settings converted to millimetres"
                                                  : "Settings converted to inches";
  }
  s.unit = programUnit;
  out.settings = std::move(s);
  return out;
}

double workshift(const Settings& s, int side) {
  if (!isLathe(s) || !s.stock) return 0;
  // End B uses fa2 only when it is set, and a negative or non-finite workshift counts as 0.
  const double w = (side == 2 && s.fa2) ? *s.fa2 : s.fa;
  return std::isfinite(w) && w > 0 ? w : 0;
}

double widenedMinZ(const Settings& s, double slack) {
  // Example: with b 3.5, z0 -130 and slack 2, 130 is not below 5.5, so z0 stays. With b 140 and
  // slack 0, z0 becomes -ceil(142) = -142.
  if (-s.z0 < s.b + slack) return -std::ceil(s.b + 2);
  return s.z0;
}

}  // namespace tvx
