#include "machine/settings.h"

#include <cmath>
#include <cstdlib>

namespace tvx {
namespace {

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
  if (unit == Unit::Millimetre)
    for (const SettingsNumberField& f : kNumbers)
      if (f.length) s.*f.field = round3(s.*f.field * 25.4);
  s.type = type == "mill" ? "mill" : "lathe";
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
  auto scale = [&](double& v) { v = std::round(v * k * 10000) / 10000; };
  for (double* v :
       {&s.a, &s.b, &s.c, &s.id, &s.hx, &s.hy, &s.hz, &s.jg, &s.jl, &s.jh, &s.cd, &s.xm, &s.z0, &s.z1, &s.rr})
    scale(*v);
  return s;
}

double workshift(const Settings& s, int side) {
  if (!isLathe(s) || !s.stock) return 0;
  const double w = (side == 2 && s.fa2) ? *s.fa2 : s.fa;
  return std::isfinite(w) && w > 0 ? w : 0;
}

double widenedMinZ(const Settings& s, double slack) {
  if (-s.z0 < s.b + slack) return -std::ceil(s.b + 2);
  return s.z0;
}

}  // namespace tvx
