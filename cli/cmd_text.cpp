// Program-text commands: how each line reads, the unit, the colouring classes, the outline.
#include <iostream>

#include "cli/commands.h"

namespace tvx::cli {
namespace {

// Compact one-line JSON. Invalid UTF-8 in program text is replaced rather than throwing, so each
// record stays on one line.
std::string dump(const api::Json& j) { return j.dump(-1, ' ', false, api::Json::error_handler_t::replace); }

// The answer of a text method, or exit 1 with its message.
api::Json askEngine(const char* method, const api::Json& args) {
  // A failed answer is thrown as UsageError with its err text ("failed" when absent), which main
  // reports with the usage text.
  api::Json answer = api::call(method, args);
  if (!answer.value("ok", false)) throw UsageError(answer.value("err", std::string("failed")));
  return answer;
}

// Empty when --unit is absent; each caller supplies its own default.
std::string unitOption(Args& args) { return oneOf(takeOption(args, "--unit"), "--unit", {"inch", "mm"}); }

}  // namespace

int runBlocks(const Args& given) {
  Args args = given;
  const std::string unit = unitOption(args);
  // --bdel is sent as 1 or 0.
  const bool blockDelete = takeFlag(args, "--bdel");
  const std::string text = readInput(onlyPositional(args, "FILE"));
  const api::Json answer = askEngine(
      "blocks", {{"text", text}, {"unit", unit.empty() ? "inch" : unit}, {"bdel", blockDelete ? 1 : 0}});
  std::string out;
  // One JSON record per program line, each ending in a newline.
  for (const api::Json& line : answer["lines"]) out += dump(line) + "\n";
  std::cout << out;
  return 0;
}

int runUnit(const Args& given) {
  Args args = given;
  std::string marked = oneOf(takeOption(args, "--marked"), "--marked", {"inch", "mm"});
  const std::string unit = unitOption(args);
  // The marked unit falls back to --unit, then to inch. "--unit mm" alone sends mm, while
  // "--marked inch --unit mm" sends inch.
  if (marked.empty()) marked = unit.empty() ? "inch" : unit;
  const std::string text = readInput(onlyPositional(args, "FILE"));
  api::Json answer = askEngine("unit", {{"text", text}, {"marked", marked}});
  answer.erase("ok");
  std::cout << dump(answer) << "\n";
  return 0;
}

int runTokens(const Args& given) {
  Args args = given;
  unitOption(args);  // accepted like every program command; colouring does not depend on it
  const std::string text = readInput(onlyPositional(args, "FILE"));
  const api::Json answer = askEngine("tokens", {{"text", text}});
  std::string out;
  for (const api::Json& line : answer["lines"]) out += dump(line) + "\n";
  std::cout << out;
  return 0;
}

int runOutline(const Args& given) {
  Args args = given;
  // Taken only so a given --unit is not rejected by onlyPositional; the outline request does not
  // use it.
  unitOption(args);
  const std::string text = readInput(onlyPositional(args, "FILE"));
  const api::Json answer = askEngine("outline", {{"text", text}});
  // Only the blocks array is printed, not the rest of the answer.
  std::cout << dump(answer["blocks"]) << "\n";
  return 0;
}

}  // namespace tvx::cli
