/*
 * Shared helpers that every subcommand uses to read its arguments and inputs and to print its
 * answers. A runner copies its arguments and pulls each option out with takeOption or takeFlag.
 * Whatever is left must be the single positional that onlyPositional returns, so options must be
 * taken before that call. Files and standard input come through readInput, and JSON is parsed
 * without exceptions. Every input or argument problem is raised as UsageError, which main turns
 * into exit 2. printAnswer and printStreamed write API answers without their ok field, and the
 * number command also lives here.
 */
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "cli/commands.h"
#include "engine/lexer.h"

namespace tvx::cli {

// Whole input as one string. "-" reads all of standard input. Files are opened in binary mode, so
// bytes such as a zipped workbook arrive unchanged. A leading byte order mark is removed on both
// paths.
std::string readInput(const std::string& path) {
  if (path == "-") {
    std::ostringstream text;
    text << std::cin.rdbuf();
    return std::string(withoutByteOrderMark(text.str()));
  }
  std::error_code ec;
  // A folder is refused first with its own message, because opening a directory as a stream is not
  // a reliable failure. The error_code form keeps a failing check from throwing.
  if (std::filesystem::is_directory(path, ec)) throw UsageError("cannot read " + path + ": it is a folder");
  std::ifstream file(path, std::ios::binary);
  // errno holds the reason the open failed, so the message reads like "cannot read f.nc: No such
  // file or directory".
  if (!file) throw UsageError("cannot read " + path + ": " + std::strerror(errno));
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) throw UsageError("cannot read " + path);
  return std::string(withoutByteOrderMark(text));
}

api::Json jsonFile(const std::string& path, const char* option) {
  api::Json j = api::Json::parse(readInput(path), nullptr, false);
  if (j.is_discarded()) throw UsageError(std::string(option) + " " + path + " is not JSON");
  return j;
}

// Only the first occurrence is removed, in either the "--name V" or the "--name=V" form. A repeat
// stays in args and onlyPositional later rejects it as an unknown option. Example:
// {"f.nc","--unit","mm"} returns "mm" and leaves {"f.nc"}. The next word is taken even when it
// looks like an option, so "--unit --bdel" gives "--bdel". "--unit=" gives an empty value, which
// callers treat as absent.
std::string takeOption(Args& args, const std::string& name) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name) {
      if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
      std::string value = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return value;
    }
    if (args[i].rfind(name + "=", 0) == 0) {
      std::string value = args[i].substr(name.size() + 1);
      args.erase(args.begin() + static_cast<long>(i));
      return value;
    }
  }
  return {};
}

// Removes only the first exact match. A flag given twice leaves one copy, which onlyPositional
// then rejects.
bool takeFlag(Args& args, const std::string& name) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name) {
      args.erase(args.begin() + static_cast<long>(i));
      return true;
    }
  }
  return false;
}

std::string onlyPositional(const Args& args, const char* what) {
  std::vector<std::string> rest;
  for (const std::string& a : args) {
    // A dash followed by a digit or "." counts as a positional, so values like "-0.5" or "-.5"
    // pass. A lone "-" (standard input) is also positional because its size is 1.
    if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9') && a[1] != '.')
      throw UsageError("unknown option " + a);
    rest.push_back(a);
  }
  if (rest.empty()) throw UsageError(std::string("missing ") + what);
  if (rest.size() > 1) throw UsageError("one " + std::string(what) + " only, got also " + rest[1]);
  return rest[0];
}

// An empty value means "not given" and passes unchecked. The error lists the allowed values joined
// by " or ", e.g. "--unit must be inch or mm, not cm".
std::string oneOf(const std::string& value, const char* option, std::initializer_list<const char*> allowed) {
  if (value.empty()) return value;
  std::string list;
  for (const char* a : allowed) {
    if (value == a) return value;
    list += list.empty() ? a : std::string(" or ") + a;
  }
  throw UsageError(std::string(option) + " must be " + list + ", not " + value);
}

// Strict parsing. strtod must consume the whole text, so "2mm" fails. errno catches out-of-range
// text such as "1e999". isfinite rejects "inf" and "nan".
double numberText(const std::string& text) {
  errno = 0;
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (text.empty() || errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value))
    throw UsageError("not a number: " + text);
  return value;
}

api::Json analysisOptions(Args& args) {
  api::Json call = api::Json::object();
  const std::string settings = takeOption(args, "--settings");
  const std::string tools = takeOption(args, "--tools");
  const std::string defaults = takeOption(args, "--defaults");
  const std::string unit = oneOf(takeOption(args, "--unit"), "--unit", {"inch", "mm"});
  const std::string mcodes = takeOption(args, "--mcodes");
  const std::string machine = oneOf(takeOption(args, "--machine"), "--machine", {"lathe", "mill"});
  if (!settings.empty()) call["settings"] = jsonFile(settings, "--settings");
  // --machine sets settings.type and overrides any type in the --settings file. If that file is
  // not a JSON object, it is replaced by an object holding only the type.
  if (!machine.empty()) {
    if (!call.contains("settings") || !call["settings"].is_object()) call["settings"] = api::Json::object();
    call["settings"]["type"] = machine;
  }
  if (!tools.empty()) call["tools"] = jsonFile(tools, "--tools");
  if (!defaults.empty()) call["defaults"] = jsonFile(defaults, "--defaults");
  if (!mcodes.empty()) call["mcodes"] = jsonFile(mcodes, "--mcodes");
  if (!unit.empty()) call["unit"] = unit;
  return call;
}

// A missing ok counts as failure. The err text goes to stderr ("failed" when absent) and the exit
// code is 1, not 2.
int printAnswer(const api::Json& answer) {
  if (answer.value("ok", false)) {
    api::Json out = answer;
    out.erase("ok");
    std::cout << out.dump(-1, ' ', false, api::Json::error_handler_t::replace) << "\n";
    return 0;
  }
  std::cerr << "tornavix-cli: " << answer.value("err", std::string("failed")) << "\n";
  return 1;
}

// ok is removed from the record before answerText builds the text. The flush makes the output
// complete before the process exits.
void printStreamed(api::Streamed& answer) {
  answer.record.erase("ok");
  std::string text = api::answerText(answer);
  text += '\n';
  std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
  std::cout.flush();
}

int runNumber(const Args& given) {
  Args args = given;
  const std::string unit = oneOf(takeOption(args, "--unit"), "--unit", {"inch", "mm"});
  const double value = numberText(onlyPositional(args, "value"));
  // The unit defaults to inch. A refused value is raised as a usage error (exit 2), and the
  // answer's text is printed raw rather than as JSON.
  api::Json answer = api::call("programNumber", {{"value", value}, {"unit", unit.empty() ? "inch" : unit}});
  if (!answer.value("ok", false)) throw UsageError(answer.value("err", std::string("bad value")));
  std::cout << answer["text"].get<std::string>() << "\n";
  return 0;
}

}  // namespace tvx::cli
