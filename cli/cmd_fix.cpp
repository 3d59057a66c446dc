// tornavix-cli fix: the primary one-click fix of one active problem, applied to a program
// file: the new text on stdout, the fix's message on stderr, as the page would apply it.
#include <cmath>
#include <iostream>

#include "cli/commands.h"

namespace tvx::cli {

int runFix(const Args& given) {
  Args args = given;
  const std::string index = takeOption(args, "--problem");
  const std::string settings = takeOption(args, "--settings");
  const std::string tools = takeOption(args, "--tools");
  const std::string unit = oneOf(takeOption(args, "--unit"), "--unit", {"inch", "mm"});
  const std::string file = onlyPositional(args, "FILE");
  if (index.empty()) throw UsageError("fix needs --problem INDEX");
  // The index is parsed as a number and must be a non-negative whole number. "2" passes, while
  // "1.5" and "-1" are rejected.
  const double at = numberText(index);
  if (at < 0 || at != std::floor(at))
    throw UsageError("--problem must be a problem index (0, 1, …), not " + index);

  api::Json call = api::Json::object();
  call["text"] = readInput(file);
  if (!settings.empty()) call["settings"] = jsonFile(settings, "--settings");
  if (!tools.empty()) call["tools"] = jsonFile(tools, "--tools");
  if (!unit.empty()) call["unit"] = unit;
  call["out"] = false;
  // The analysis runs first because the problem to fix is picked from its `er` list by index.
  const api::Json analysed = api::call("analyse", call);
  // A refused analysis is handed to printAnswer unchanged, and its return value becomes the exit
  // code.
  if (!analysed.value("ok", false)) return printAnswer(analysed);
  const api::Json& problems = analysed["er"];
  // An index past the end gets a count in the message and exit 1. With 2 problems, "--problem 2"
  // prints "there are 2 active problems".
  if (at >= static_cast<double>(problems.size())) {
    std::cerr << "tornavix-cli: there " << (problems.size() == 1 ? "is " : "are ") << problems.size()
              << " active problem" << (problems.size() == 1 ? "" : "s") << "; --problem " << index
              << " is not one of them\n";
    return 1;
  }
  const api::Json& problem = problems[static_cast<size_t>(at)];

  // The fix sees what the analysis saw: the program's own unit and the completed tool table.
  api::Json fix = {{"text", call["text"]}, {"problem", problem}, {"button", "primary"}};
  if (call.contains("settings")) fix["settings"] = call["settings"];
  if (analysed.contains("tools"))
    fix["tools"] = analysed["tools"];
  else if (call.contains("tools"))
    fix["tools"] = call["tools"];
  // The unit the analysis reports wins. Otherwise the given --unit is used, and otherwise inch.
  fix["unit"] = analysed.value("unit", unit.empty() ? std::string("inch") : unit);
  const api::Json answer = api::call("problemFix", fix);
  if (!answer.value("ok", false)) return printAnswer(answer);
  const std::string where = file + ":" + std::to_string(problem.value("ln", 0) + 1) + ": ";
  // Exit 3 is shared by every case where nothing is written to stdout: no fix, a fix that opens a
  // window, or no change.
  if (answer["action"].is_null()) {
    std::cerr << where << "no one-click fix for: " << problem.value("msg", std::string()) << "\n";
    return 3;
  }
  const std::string opens = answer["action"].value("open", std::string());
  // A fix that opens a window needs the page, so it is not applied here.
  if (!opens.empty()) {
    std::cerr << where << "the fix “" << answer["action"].value("label", std::string())
              << "” opens a window of the page; nothing changed\n";
    return 3;
  }
  if (!answer.value("changed", false)) {
    std::cerr << where << answer.value("msg", std::string("Nothing would change")) << "\n";
    return 3;
  }
  // The new text goes to stdout with no newline added, and the fix's message goes to stderr.
  std::cout << answer["text"].get<std::string>();
  std::cerr << answer.value("msg", std::string()) << "\n";
  return 0;
}

}  // namespace tvx::cli
