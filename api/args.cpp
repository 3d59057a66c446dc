/*
 * Reads single argument members from a JSON record and turns each bad value into BadArgs that
 * quotes the member's name. member treats absent and null alike, so every fallback form checks it
 * and then hands over to the strict form. wholeArg builds on numberArg, and positionMember
 * prefixes "name." so nested errors name the full path. Settings start from the unit's defaults,
 * and programSettingsArg then passes them through settingsForUnit.
 */
#include "api/args.h"

#include <cmath>
#include <cstdlib>

#include "api/settings_json.h"

namespace tvx::api {
namespace {

std::string quoted(const std::string& name) { return "'" + name + "'"; }

const Json* member(const Json& args, const char* name) {
  auto it = args.find(name);
  return it == args.end() || it->is_null() ? nullptr : &*it;
}

}  // namespace

double numberArg(const Json& args, const char* name, double fallback) {
  return member(args, name) ? numberArg(args, name) : fallback;
}

int wholeArg(const Json& args, const char* name) {
  const double v = numberArg(args, name);
  if (!std::isfinite(v) || v != std::floor(v) || std::abs(v) > 2e9)
    throw BadArgs(quoted(name) + " must be a whole number");
  return static_cast<int>(v);
}

int wholeArg(const Json& args, const char* name, int fallback) {
  return member(args, name) ? wholeArg(args, name) : fallback;
}

// Numbers are accepted, with any non-zero value meaning true; strings and other types throw.
bool flagArg(const Json& args, const char* name, bool fallback) {
  const Json* v = member(args, name);
  if (!v) return fallback;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0;
  throw BadArgs(quoted(name) + " must be true or false");
}

Settings settingsArg(const Json& args, Unit unit, const char* name) {
  const Json* v = member(args, name);
  if (!v) return defaultSettings(unit);
  if (!v->is_object()) throw BadArgs(quoted(name) + " must be a Settings record");
  // Only the type's kind is checked here, so a non-string type is refused; every other member is
  // left to readSettings.
  if (auto type = v->find("type"); type != v->end() && !type->is_null() && !type->is_string())
    throw BadArgs(quoted(std::string(name) + ".type") + " must be lathe or mill");
  return readSettings(*v, unit);
}

Settings programSettingsArg(const Json& args, Unit unit, const char* name) {
  return settingsForUnit(settingsArg(args, unit, name), unit).settings;
}

UserCodes userCodesArg(const Json& args, const char* name) {
  UserCodes mine;
  const Json* v = member(args, name);
  if (!v) return mine;
  // Strips one leading M or m. The end-pointer test then demands that the rest is all digits, so
  // "M24" gives 24 while "M", "24a" and "-5" throw. A later entry for the same number overwrites
  // an earlier one, and an empty description is stored as "?".
  auto add = [&](std::string digits, const std::string& what) {
    const std::string written = digits;
    if (!digits.empty() && (digits[0] == 'M' || digits[0] == 'm')) digits.erase(0, 1);
    char* end = nullptr;
    const long n = std::strtol(digits.c_str(), &end, 10);
    if (digits.empty() || end != digits.c_str() + digits.size() || n < 0 || n > 9999)
      throw BadArgs(quoted(name) + " holds " + written + ", not an M number 0-9999");
    mine[static_cast<int>(n)] = what.empty() ? "?" : what;
  };
  if (v->is_object()) {
    for (const auto& [key, text] : v->items()) {
      if (!text.is_string())
        throw BadArgs(quoted(name) + " " + (key.rfind('M', 0) == 0 ? key : "M" + key) + " must be a text");
      add(key, text.get<std::string>());
    }
  } else if (v->is_array()) {
    for (const Json& c : *v) {
      // A number with a whole value is written back as digits, so 24.0 goes through add as "24".
      if (c.is_number_integer() || (c.is_number() && c.get<double>() == std::floor(c.get<double>())))
        add(std::to_string(static_cast<long>(c.get<double>())), "?");
      else if (c.is_string())
        add(c.get<std::string>(), "?");
      else
        throw BadArgs(quoted(name) + " holds " + c.dump() + ", not an M number 0-9999");
    }
  } else {
    throw BadArgs(quoted(name) + " must be a map of M numbers or a list");
  }
  return mine;
}

PlaybackPosition positionArg(const Json& record, const std::string& where) {
  // With an empty where the error names 'arguments'. Otherwise the trailing separator is cut off,
  // so "pb." reports 'pb'.
  if (!record.is_object())
    throw BadArgs(quoted(where.empty() ? "arguments" : where.substr(0, where.size() - 1)) +
                  " must be a playback position {i, f, play, rev, cs}");
  const auto name = [&where](const char* m) { return where + m; };
  PlaybackPosition pos;
  const auto whole = [&](const char* m, int fallback) {
    if (!member(record, m)) return fallback;
    const Json& v = record[m];
    if (!v.is_number() || v.get<double>() != std::floor(v.get<double>()) || std::abs(v.get<double>()) > 2e9)
      throw BadArgs(quoted(name(m)) + " must be a whole number");
    return static_cast<int>(v.get<double>());
  };
  pos.i = whole("i", 0);
  if (pos.i < 0) throw BadArgs(quoted(name("i")) + " must be a move index from 0");
  pos.f = 0;
  if (member(record, "f")) {
    const Json& f = record["f"];
    // The negated range test also refuses NaN; f defaults to 0 when absent or null.
    if (!f.is_number() || !(f.get<double>() >= 0 && f.get<double>() <= 1))
      throw BadArgs(quoted(name("f")) + " must be a fraction from 0 to 1");
    pos.f = f.get<double>();
  }
  const auto flag = [&](const char* m) {
    if (!member(record, m)) return false;
    const Json& v = record[m];
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0;
    throw BadArgs(quoted(name(m)) + " must be true or false");
  };
  pos.play = flag("play");
  pos.rev = flag("rev");
  pos.cs = whole("cs", -1);
  return pos;
}

// An absent or null member gives a default-constructed PlaybackPosition without any checks.
PlaybackPosition positionMember(const Json& args, const char* name) {
  const Json* v = member(args, name);
  if (!v) return PlaybackPosition{};
  return positionArg(*v, std::string(name) + ".");
}

}  // namespace tvx::api
