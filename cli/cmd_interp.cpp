// tornavix-cli interpret: a program file run through the interpreter, the result as JSON.
#include <iostream>

#include "api/analysis_state.h"
#include "cli/commands.h"

namespace tvx::cli {
namespace {

// "12-30": a closed block's first and last line, 0-based as in the output.
api::Json closedRange(const std::string& text) {
  const size_t dash = text.find('-', 1);
  if (dash == std::string::npos) throw UsageError("--closed must be FIRST-LAST, not " + text);
  const double first = numberText(text.substr(0, dash));
  const double last = numberText(text.substr(dash + 1));
  if (first < 0 || last < first || first != static_cast<long>(first) || last != static_cast<long>(last))
    throw UsageError("--closed must be FIRST-LAST with 0 <= FIRST <= LAST, not " + text);
  return api::Json::array({first, last});
}

}  // namespace

int runInterpret(const Args& given) {
  Args args = given;
  api::Json call = api::Json::object();
  const std::string settings = takeOption(args, "--settings");
  const std::string tools = takeOption(args, "--tools");
  const std::string unit = oneOf(takeOption(args, "--unit"), "--unit", {"inch", "mm"});
  const std::string mcodes = takeOption(args, "--mcodes");
  const bool summary = takeFlag(args, "--summary");
  api::Json closed = api::Json::array();
  for (std::string range = takeOption(args, "--closed"); !range.empty(); range = takeOption(args, "--closed"))
    closed.push_back(closedRange(range));
  const std::string file = onlyPositional(args, "FILE");
  call["text"] = readInput(file);
  if (!settings.empty()) call["settings"] = jsonFile(settings, "--settings");
  if (!tools.empty()) call["tools"] = jsonFile(tools, "--tools");
  if (!mcodes.empty()) call["mcodes"] = jsonFile(mcodes, "--mcodes");
  if (!unit.empty()) call["unit"] = unit;
  call["closed"] = closed;
  if (summary) call["out"] = false;
  api::AnalysisState state;
  api::Streamed answer = api::callStreamed("interpret", call, state);
  if (!answer.record.value("ok", false))
    throw UsageError(answer.record.value("err", std::string("bad arguments")));
  if (summary) {
    // Counts instead of lists: the problems by severity, with the cycle time and tools.
    api::Json& record = answer.record;
    int critical = 0;
    for (const api::Json& p : record["er"])
      if (!p.contains("w")) ++critical;  // a warning or note carries w
    record["problems"] = record["er"].size();
    record["critical"] = critical;
    record.erase("er");
  }
  printStreamed(answer);
  return 0;
}

}  // namespace tvx::cli
