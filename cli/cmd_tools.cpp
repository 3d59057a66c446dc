// tornavix-cli tools guess | key | geometry: the tool table from the command line.
#include <iostream>

#include "cli/commands.h"

namespace tvx::cli {
namespace {

// Appended to the error when tools is given no subcommand.
const char* kToolsUsage =
    "tools guess FILE [--unit inch|mm] [--tools T.json] | tools key TWORD [--tools T.json] | "
    "tools geometry --tools T.json --key N";

// A tool table file: a JSON array of ToolEntry records.
api::Json readToolsFile(const std::string& path) {
  // Without --tools the table is an empty array, so guess and key still run. A file that is not
  // JSON, or not an array, is refused before any API call.
  if (path.empty()) return api::Json::array();
  const std::string text = readInput(path);
  api::Json tools = api::Json::parse(text, nullptr, false);
  if (tools.is_discarded()) throw UsageError(path + ": not JSON");
  if (!tools.is_array()) throw UsageError(path + ": a tool table is a JSON array of tool entries");
  return tools;
}

// Answers of the tool methods; a bad tool table file is the user's mistake (exit 2).
int printToolAnswer(const api::Json& answer, const std::string& toolsPath) {
  // A failed answer whose err starts with "tool entry" is blamed on the --tools file, but only
  // when one was named. One starting with "'value'" or "no tool" is a plain usage error. Both
  // reach main as exit 2. Any other failure goes to printAnswer: a stderr line and exit 1.
  if (!answer.value("ok", false)) {
    const std::string err = answer.value("err", std::string("failed"));
    if (!toolsPath.empty() && err.rfind("tool entry", 0) == 0) throw UsageError(toolsPath + ": " + err);
    if (err.rfind("'value'", 0) == 0 || err.rfind("no tool", 0) == 0) throw UsageError(err);
  }
  return printAnswer(answer);
}

int runGuess(Args args) {
  const std::string unit = oneOf(takeOption(args, "--unit"), "--unit", {"inch", "mm"});
  const std::string toolsPath = takeOption(args, "--tools");
  const std::string file = onlyPositional(args, "FILE");
  const api::Json tools = readToolsFile(toolsPath);
  const std::string text = readInput(file);
  api::Json request = {{"tools", tools}, {"text", text}};
  if (!unit.empty()) request["unit"] = unit;  // else the program's G20/G21 decides
  api::Json answer = api::call("toolsFromComments", request);
  // The changed field is dropped from a successful answer before printing.
  if (answer.value("ok", false)) answer.erase("changed");
  return printToolAnswer(answer, toolsPath);
}

// "T0313", "t313" or "0313" → 313.
int tWordValue(const std::string& word) {
  // An optional T or t, then one to four digits. "T0313" becomes "0313" and then 313. "T",
  // "T12345" and "T3a" are refused. Four digits keep stoi well inside int range.
  std::string digits = word;
  if (!digits.empty() && (digits[0] == 'T' || digits[0] == 't')) digits.erase(0, 1);
  if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos)
    throw UsageError("not a T word: " + word + " (write it like T0313)");
  return std::stoi(digits);
}

int runKey(Args args) {
  const std::string toolsPath = takeOption(args, "--tools");
  const int value = tWordValue(onlyPositional(args, "TWORD"));
  return printToolAnswer(api::call("toolKey", {{"value", value}, {"tools", readToolsFile(toolsPath)}}),
                         toolsPath);
}

int runGeometry(Args args) {
  const std::string toolsPath = takeOption(args, "--tools");
  const std::string keyText = takeOption(args, "--key");
  if (toolsPath.empty()) throw UsageError("tools geometry needs --tools T.json");
  if (keyText.empty()) throw UsageError("tools geometry needs --key N");
  // Geometry has no positional, so leftover arguments are checked here instead of by
  // onlyPositional.
  if (!args.empty()) throw UsageError("unexpected argument " + args[0]);
  // The key is read as any finite number; whole numbers are not required here.
  const double key = numberText(keyText);
  return printToolAnswer(api::call("toolGeometry", {{"tools", readToolsFile(toolsPath)}, {"key", key}}),
                         toolsPath);
}

}  // namespace

// given[0] chooses the subcommand, and the rest is passed by value so each subcommand can take its
// options out of its own copy.
int runTools(const Args& given) {
  if (given.empty()) throw UsageError(std::string("tools needs a subcommand: ") + kToolsUsage);
  Args args(given.begin() + 1, given.end());
  if (given[0] == "guess") return runGuess(args);
  if (given[0] == "key") return runKey(args);
  if (given[0] == "geometry") return runGeometry(args);
  throw UsageError("unknown tools subcommand: " + given[0]);
}

}  // namespace tvx::cli
