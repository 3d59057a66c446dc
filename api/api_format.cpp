// API methods of the ✎ Format menu: the program transforms.
#include <algorithm>
#include <limits>
#include <string>

#include "api/api.h"
#include "engine/program_text.h"
#include "engine/transforms.h"

namespace tvx::api {
namespace {

// Registers the Format menu transforms. Each method reads and checks its arguments, calls one
// transform and packs the result through answer into {changed, keep, text, message}. A wrong
// argument throws BadArgs. A dialog number that does not parse becomes NaN, so the transform
// answers it with its own message. Unit conversion also carries the Settings, the tools and a pair
// of snapshots, so converting straight back returns the earlier state exactly instead of rescaling
// it twice.
const char* unitName(Unit unit) { return unit == Unit::Inch ? "inch" : "mm"; }

// Absent or null reads as false and a number counts as true when it is nonzero. Any other type is
// refused rather than guessed.
bool flagArg(const Json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  throw BadArgs(std::string("'") + name + "' must be true or false");
}

// Only absence or null gives the fallback. A value that is present goes through api::numberArg, so
// a present non-number is still refused.
double numberArg(const Json& args, const char* name, double fallback) {
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return fallback;
  return api::numberArg(args, name);
}

// A number that may come as typed text ("10", "" or "abc" from a dialog box): text that is
// not a whole number reads as not-a-number, for the transform to answer with its message.
double typedNumber(const Json& args, const char* name, double fallback) {
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return fallback;
  if (it->is_number()) return it->get<double>();
  if (!it->is_string()) throw BadArgs(std::string("'") + name + "' must be a number");
  const std::string text = it->get<std::string>();
  size_t used = 0;
  // std::stod throws on "" or "abc" and on values beyond double range, and both cases fall through
  // to NaN.
  try {
    const double value = std::stod(text, &used);
    // std::stod skips leading whitespace itself, so only trailing spaces and tabs are allowed
    // here. "10 " gives 10 and "10x" gives NaN.
    if (text.find_first_not_of(" \t", used) == std::string::npos) return value;
  } catch (const std::exception&) {
  }
  return std::numeric_limits<double>::quiet_NaN();
}

Json answer(const TransformResult& r) {
  return Json{{"changed", r.changed}, {"keep", r.keepDialog}, {"text", r.text}, {"message", r.message}};
}

// A record from the arguments that is either absent (null) or of the expected kind.
Json recordArg(const Json& args, const char* name, bool array) {
  auto it = args.find(name);
  // An absent record becomes JSON null, so the answer echoes null for it.
  if (it == args.end() || it->is_null()) return nullptr;
  if (array ? !it->is_array() : !it->is_object())
    throw BadArgs(std::string("'") + name + (array ? "' must be a list" : "' must be a record"));
  return *it;
}

Json scaledSettings(Json settings, double factor) {
  if (!settings.is_object()) return settings;
  // Only listed fields that hold numbers are scaled. Other types and unlisted fields pass through
  // untouched on this copy.
  for (const std::string& field : kSettingsLengthFields) {
    auto it = settings.find(field);
    if (it != settings.end() && it->is_number()) *it = scaleLength(it->get<double>(), factor);
  }
  return settings;
}

Json scaledTools(Json tools, double factor) {
  if (!tools.is_array()) return tools;
  for (Json& tool : tools) {
    if (!tool.is_object()) continue;
    for (const std::string& field : kToolLengthFields) {
      auto it = tool.find(field);
      if (it != tool.end() && it->is_number()) *it = scaleLength(it->get<double>(), factor);
    }
  }
  return tools;
}

// One snapshot of a conversion: the marked unit, the text, the Settings and the tools.
Json snapshot(Unit unit, const std::string& text, const Json& settings, const Json& tools) {
  return Json{{"unit", unitName(unit)}, {"text", text}, {"settings", settings}, {"tools", tools}};
}

bool sameState(const Json& snap, const Json& now) {
  // A key missing from both records reads as null on both sides and counts as equal.
  for (const char* key : {"unit", "text", "settings", "tools"})
    if (snap.value(key, Json()) != now.value(key, Json())) return false;
  return true;
}

Json convertUnitsMethod(const Json& a) {
  const std::string text = textArg(a, "text");
  const Unit marked = unitArg(a);
  const Unit target = unitArg(a, "to", "mm");
  const Json settings = recordArg(a, "settings", false);
  const Json tools = recordArg(a, "tools", true);
  const Json snaps = recordArg(a, "snaps", false);

  const UnitConversion conv = convertUnits(text, marked, target);
  Json out = answer(conv.result);
  out["unit"] = unitName(marked);
  out["settings"] = settings;
  out["tools"] = tools;
  out["snaps"] = snaps;
  // When nothing converted, every input is echoed back as it came, including the old snaps.
  if (!conv.result.changed) return out;

  // The exact way back: the state before the last conversion returns as it was.
  const Json now = snapshot(marked, text, settings, tools);
  if (snaps.is_object()) {
    // Both directions are tried. If the current state equals the "after" snapshot, "before" comes
    // back, and equal to "before" brings "after" back.
    for (const auto& [here, there] : {std::pair{"before", "after"}, std::pair{"after", "before"}}) {
      const Json& mine = snaps.value(here, Json());
      const Json& other = snaps.value(there, Json());
      if (!mine.is_object() || !other.is_object() || !sameState(mine, now)) continue;
      const Unit otherMarked = unitArg(other);
      const std::string otherText = other.value("text", std::string());
      // A restore happens only if that stored text reads as the target unit, so a snapshot can
      // never answer a request for the other unit.
      if (programUnit(otherText, otherMarked).unit != target) continue;
      TransformResult back;
      back.changed = true;
      back.text = otherText;
      back.message = unitRestoredMessage(target);
      out = answer(back);
      out["unit"] = unitName(otherMarked);
      out["settings"] = other.value("settings", Json());
      out["tools"] = other.value("tools", Json());
      out["snaps"] = snaps;
      return out;
    }
  }
  // Without a restore, lengths scale by the conversion factor. The new snaps record just this step
  // and replace any older pair.
  out["unit"] = unitName(conv.unit);
  out["settings"] = scaledSettings(settings, conv.factor);
  out["tools"] = scaledTools(tools, conv.factor);
  out["snaps"] =
      Json{{"before", now}, {"after", snapshot(conv.unit, conv.result.text, out["settings"], out["tools"])}};
  return out;
}

Json shiftMirrorMethod(const Json& a) {
  ShiftMirrorRequest req;
  const std::string op = textArg(a, "op", "shift");
  if (op != "shift" && op != "mirror") throw BadArgs("'op' must be shift or mirror, not " + op);
  req.mirror = op == "mirror";
  const std::string axis = textArg(a, "axis", "Z");
  if (axis != "X" && axis != "Y" && axis != "Z") throw BadArgs("'axis' must be X, Y or Z, not " + axis);
  req.axis = axis[0];
  const std::string machine = textArg(a, "machine", "lathe");
  if (machine != "lathe" && machine != "mill")
    throw BadArgs("'machine' must be lathe or mill, not " + machine);
  req.mill = machine == "mill";
  // This is checked only after both axis and machine are parsed, so each of their messages takes
  // precedence.
  if (req.axis == 'Y' && !req.mill) throw BadArgs("a lathe has no Y axis");
  auto amount = a.find("amount");
  if (amount != a.end() && amount->is_number())
    req.amount = formatNumber(amount->get<double>(), NumberStyle{10, true, WholeStyle::Bare});
  else
    req.amount = textArg(a, "amount", "");
  // -1 means no line range was given. With first but no last, for example first=3, last stays -1
  // and the request is refused.
  const double first = numberArg(a, "first", -1), last = numberArg(a, "last", -1);
  if (first >= 0) {
    if (last < first) throw BadArgs("'last' must not be before 'first'");
    // Capping at 2e9 keeps the cast to int within range.
    req.first = static_cast<int>(std::min(first, 2e9));
    req.last = static_cast<int>(std::min(last, 2e9));
  }
  req.marked = unitArg(a);
  return answer(shiftMirror(textArg(a, "text"), req));
}

Json renumberMethod(const Json& a) {
  const std::string mode = textArg(a, "mode", "every");
  RenumberMode m = RenumberMode::Every;
  if (mode == "existing")
    m = RenumberMode::Existing;
  else if (mode == "remove")
    m = RenumberMode::Remove;
  else if (mode != "every")
    throw BadArgs("'mode' must be every, existing or remove, not " + mode);
  // start and step default to 10 and may arrive as typed dialog text.
  return answer(
      renumberBlocks(textArg(a, "text"), m, typedNumber(a, "start", 10), typedNumber(a, "step", 10)));
}

}  // namespace

void addFormatMethods(Registry& m) {
  // Every transform: {text, …} -> {changed, keep, text, message}; `keep` marks a message that
  // belongs in the open dialog, which stays open.
  m["addSpaces"] = [](const Json& a) { return answer(addSpaces(textArg(a, "text"))); };
  m["removeSpaces"] = [](const Json& a) { return answer(removeSpaces(textArg(a, "text"))); };
  // {text, places, unit}
  m["setDecimalPlaces"] = [](const Json& a) {
    // The number of places defaults to 4 when absent.
    return answer(setDecimalPlaces(textArg(a, "text"), numberArg(a, "places", 4), unitArg(a)));
  };
  // {text, dropLeadingZero}
  m["trimZeros"] = [](const Json& a) {
    // The flag reads as false when absent, so leading zeros are kept.
    return answer(trimZeros(textArg(a, "text"), flagArg(a, "dropLeadingZero")));
  };
  m["addSemicolons"] = [](const Json& a) { return answer(addSemicolons(textArg(a, "text"))); };
  // {text, mode: every|existing|remove, start, step}
  m["renumberBlocks"] = renumberMethod;
  // {text, op: shift|mirror, axis, amount, machine: lathe|mill, first, last (0-based lines), unit}
  m["shiftMirror"] = shiftMirrorMethod;
  // {text, unit, to, settings, tools, snaps} -> also {unit, settings, tools, snaps}
  m["convertUnits"] = convertUnitsMethod;
}

}  // namespace tvx::api
