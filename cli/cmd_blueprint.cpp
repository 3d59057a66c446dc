// dimensions and blueprint: Blueprint → Part from the command line. Every answer is one JSON
// record on stdout; a bad argument, an unreadable file or bad JSON is one line on stderr and
// exit 2.
#include <algorithm>
#include <iostream>

#include "cli/commands.h"

namespace tvx::cli {
namespace {

// Calls the API method and removes `ok`, so only the payload is printed. A refused call becomes a
// UsageError carrying the API's `err` text, or "failed" when there is none, and the run functions
// turn that into one stderr line and exit 2.
api::Json answerOf(const std::string& method, const api::Json& args) {
  api::Json answer = api::call(method, args);
  if (!answer.value("ok", false)) throw UsageError(answer.value("err", std::string("failed")));
  answer.erase("ok");
  return answer;
}

// Prints the record compact on one line. Invalid UTF-8 inside strings is replaced rather than
// making dump throw, so the answer always reaches stdout.
int printed(const api::Json& answer) {
  std::cout << answer.dump(-1, ' ', false, api::Json::error_handler_t::replace) << "\n";
  return 0;
}

int oneLine(const UsageError& e) {
  std::cerr << "tornavix-cli: " << e.what() << "\n";
  return 2;
}

}  // namespace

int runDimensions(const Args& given) {
  try {
    Args args = given;
    // Both spellings are looked for, "--text VALUE" and "--text=VALUE", because text mode must be
    // chosen before any other option is read.
    const bool hasText = std::find_if(args.begin(), args.end(), [](const std::string& a) {
                           return a == "--text" || a.rfind("--text=", 0) == 0;
                         }) != args.end();
    if (hasText) {
      const std::string text = takeOption(args, "--text");
      // Text mode takes no WORDS.json and no other option. Any word left after --text is removed
      // is rejected by name.
      if (!args.empty()) throw UsageError("dimensions --text takes nothing else, got " + args[0]);
      return printed(answerOf("blueprintText", {{"text", text}}));
    }
    const std::string unit = oneOf(takeOption(args, "--unit"), "--unit", {"inch", "mm"});
    api::Json words = jsonFile(onlyPositional(args, "WORDS.json"), "WORDS.json");
    if (!words.is_object()) throw UsageError("WORDS.json must be a record {source, …}");
    if (!words.contains("source")) throw UsageError("WORDS.json needs \"source\": pdf or ocr");
    // The unit defaults to inch and is written over any "unit" field already in WORDS.json, so the
    // command line always wins.
    words["unit"] = unit.empty() ? "inch" : unit;
    return printed(answerOf("blueprintDimensions", words));
  } catch (const UsageError& e) {
    return oneLine(e);
  }
}

int runBlueprint(const Args& given) {
  try {
    Args args = given;
    const std::string ops = takeOption(args, "--ops"), settings = takeOption(args, "--settings"),
                      editor = takeOption(args, "--editor");
    const std::string unit = oneOf(takeOption(args, "--unit"), "--unit", {"inch", "mm"});
    // The unit defaults to inch when --unit is absent, the same as for dimensions.
    api::Json request{{"unit", unit.empty() ? "inch" : unit}};
    request["bp"] = jsonFile(onlyPositional(args, "BP.json"), "BP.json");
    // Only a JSON object passes. An array or number in BP.json stops here with exit 2, before any
    // optional file is read.
    if (!request["bp"].is_object()) throw UsageError("BP.json must be a record {mode, rows, show}");
    if (!ops.empty()) request["ops"] = jsonFile(ops, "--ops");
    if (!settings.empty()) request["settings"] = jsonFile(settings, "--settings");
    // The editor file is passed as raw text through readInput and is not parsed as JSON, unlike
    // --ops and --settings.
    if (!editor.empty()) request["editor"] = readInput(editor);
    return printed(answerOf("blueprintRun", request));
  } catch (const UsageError& e) {
    return oneLine(e);
  }
}

}  // namespace tvx::cli
