// settings and stock: the machine record after defaults, and the initial stock it gives.
#include <iostream>

#include "cli/commands.h"

namespace tvx::cli {
namespace {

// The --settings file as a JSON object; a file that is not one is a usage mistake.
api::Json settingsFile(const std::string& path) {
  if (path.empty()) return nullptr;
  const std::string text = readInput(path);
  api::Json j;
  try {
    j = api::Json::parse(text);
  } catch (const api::Json::parse_error& e) {
    throw UsageError(path + ": not JSON: " + e.what());
  }
  if (!j.is_object()) throw UsageError(path + ": a settings file must be a JSON object");
  return j;
}

void noneLeft(const Args& args) {
  if (!args.empty()) throw UsageError("unexpected argument " + args[0]);
}

}  // namespace

int runSettings(const Args& given) {
  Args args = given;
  const api::Json file = settingsFile(takeOption(args, "--settings"));
  const std::string unit = oneOf(takeOption(args, "--unit"), "--unit", {"inch", "mm"});
  const std::string type = oneOf(takeOption(args, "--type"), "--type", {"lathe", "mill"});
  noneLeft(args);
  api::Json request{{"settings", file}, {"unit", unit.empty() ? "inch" : unit}};
  if (!type.empty()) request["type"] = type;
  const api::Json answer = api::call("settingsRead", request);
  const int code = printAnswer(answer);
  // A record that Apply would refuse is a finding, like a program with errors.
  if (code == 0 && !answer["messages"].empty()) return 1;
  return code;
}

int runStock(const Args& given) {
  Args args = given;
  const api::Json file = settingsFile(takeOption(args, "--settings"));
  const std::string unit = oneOf(takeOption(args, "--unit"), "--unit", {"inch", "mm"});
  const std::string every = takeOption(args, "--every");
  noneLeft(args);
  api::Json request{{"settings", file}, {"unit", unit.empty() ? "inch" : unit}};
  if (!every.empty()) {
    const double n = numberText(every);
    if (n < 1 || n != static_cast<double>(static_cast<long>(n))) throw UsageError("--every must be a whole number of 1 or more");
    request["every"] = n;
  }
  return printAnswer(api::call("stockProfile", request));
}

}  // namespace tvx::cli
