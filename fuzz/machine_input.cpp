/*
 * Builds random machine Settings records and tool tables as JSON for the fuzz targets, taking
 * every choice from a FuzzedDataProvider. randomSettings chooses fields by name from
 * settingsNumberFields and settingsFlagFields, so any field those lists hold can be reached.
 * randomNumber supplies the values: either one from a fixed list of ordinary and extreme numbers,
 * or one from -1000 to 1000. Both functions read the provider in a fixed order, so the same bytes
 * always give the same record.
 */
#include "machine_input.h"

#include <cmath>
#include <limits>

#include "machine/settings.h"

namespace tvx::fuzz {
namespace {

double randomNumber(FuzzedDataProvider& in) {
  static const double kValues[] = {0, 1, -1, 0.5, 2.5, 12.5, 25.4, 100, -130, 1300, 1e-9, 1e9, 1e300, -1e300};
  if (in.ConsumeBool()) return in.PickValueInArray(kValues);
  return in.ConsumeFloatingPointInRange<double>(-1000, 1000);
}

}  // namespace

nlohmann::json randomSettings(FuzzedDataProvider& in) {
  nlohmann::json s = nlohmann::json::object();
  if (in.ConsumeBool()) s["type"] = in.ConsumeBool() ? "mill" : "lathe";
  if (in.ConsumeBool()) s["unit"] = in.ConsumeBool() ? "mm" : "in";
  const auto numbers = settingsNumberFields();
  const auto flags = settingsFlagFields();
  const int changes = in.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < changes; ++i) {
    if (in.ConsumeBool()) {
      // Each change picks a field at random, so the same field can be chosen twice; the later
      // assignment overwrites the earlier one.
      const auto& f = numbers[in.ConsumeIntegralInRange<size_t>(0, numbers.size() - 1)];
      s[f.name] = randomNumber(in);
    } else {
      const auto& f = flags[in.ConsumeIntegralInRange<size_t>(0, flags.size() - 1)];
      // Flags get -1 to 3, which includes values outside 0 and 1.
      s[f.name] = in.ConsumeIntegralInRange(-1, 3);
    }
  }
  // The step text is one of two fixed strings, set only when a consumed bool is true.
  if (in.ConsumeBool()) s["stp"] = in.ConsumeBool() ? "1.165x2.75, 1.528x4" : "0x0;1e300x1";
  if (in.ConsumeBool()) s["ptype"] = in.ConsumeBool() ? "journals" : "heads";
  return s;
}

nlohmann::json randomTools(FuzzedDataProvider& in) {
  static const char* const kTypes[] = {"OD turn", "Finisher", "Facing",   "Boring",    "Groove", "Thread",
                                       "Drill",   "Center",   "End mill", "Ball mill", "Spot"};
  static const char* const kInserts[] = {"CNMG 432", "DNMG 431", "VNMG 331", "TNMG 332", "", "XYZ"};
  static const char* const kSizes[] = {"ic", "th", "hw", "hl", "bd", "bl", "pd", "pl", "nr"};
  nlohmann::json tools = nlohmann::json::array();
  const int count = in.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < count; ++i) {
    nlohmann::json t;
    // Tool numbers come mostly from 0 to 12, otherwise from -5 to 9999, so zero and negative
    // numbers occur.
    t["n"] = in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 12) : in.ConsumeIntegralInRange(-5, 9999);
    t["type"] = in.PickValueInArray(kTypes);
    t["ins"] = in.PickValueInArray(kInserts);
    const int sizes = in.ConsumeIntegralInRange(0, 4);
    // A size key can be drawn more than once, and the last value is kept, so a tool ends with at
    // most four size fields.
    for (int k = 0; k < sizes; ++k) t[in.PickValueInArray(kSizes)] = randomNumber(in);
    if (in.ConsumeBool()) t["nro"] = in.ConsumeIntegralInRange(0, 9);
    tools.push_back(std::move(t));
  }
  return tools;
}

}  // namespace tvx::fuzz
