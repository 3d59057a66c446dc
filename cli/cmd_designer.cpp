// designer: the Part Designer's model from the command line. Positions are [diameter, z];
// every answer is one JSON record on stdout; a bad argument or an unreadable file is one line
// on stderr and exit 2.
#include <cctype>
#include <iostream>

#include "cli/commands.h"

namespace tvx::cli {
namespace {

// A JSON file that may write numbers as the shop does, ".25" and "-.5": a point that starts a
// number outside a string gets its leading zero (valid JSON never has one there).
api::Json shopJsonFile(const std::string& path, const char* option) {
  const std::string text = readInput(path);
  std::string fixed;
  fixed.reserve(text.size() + 16);
  bool inString = false;
  // Tracks whether the scan is inside a JSON string, so a point within a string value such as ".5
  // in" is never changed.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // An escape is copied with the character after it, so an escaped quote \" does not end the
      // string.
      if (c == '\\' && i + 1 < text.size()) {
        fixed += c;
        fixed += text[++i];
        continue;
      }
      // A closing quote ends the string. The quote itself is still appended below.
      inString = c != '"';
    } else if (c == '"') {
      inString = true;
    } else if (c == '.' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
               (i == 0 || !std::isdigit(static_cast<unsigned char>(text[i - 1])))) {
      fixed += '0';
    }
    fixed += c;
  }
  // Parses without throwing; a discarded value is reported with the option and path that supplied
  // it.
  api::Json j = api::Json::parse(fixed, nullptr, false);
  if (j.is_discarded()) throw UsageError(std::string(option) + " " + path + " is not JSON");
  return j;
}

api::Json stateFile(const Args& args) {
  // STATE.json is the only positional word allowed, and it is read in the shop-number form.
  return shopJsonFile(onlyPositional(args, "STATE.json"), "STATE.json");
}

// A state that must be a record: the program is written from its fields.
api::Json stateRecord(const Args& args) {
  api::Json j = stateFile(args);
  if (!j.is_object()) throw UsageError("STATE.json must be a Part Designer state (a JSON record)");
  return j;
}

// "A,B" as two numbers.
api::Json pairOption(const std::string& text, const char* option) {
  // The text is split at the first comma: "3,4" gives [3, 4].
  const size_t comma = text.find(',');
  if (comma == std::string::npos)
    throw UsageError(std::string(option) + " must be two numbers A,B, not " + text);
  try {
    return api::Json::array({numberText(text.substr(0, comma)), numberText(text.substr(comma + 1))});
  } catch (const UsageError&) {
    throw UsageError(std::string(option) + " must be two numbers A,B, not " + text);
  }
}

// The answer without `ok`; a refused call is a usage mistake.
api::Json answerOf(const std::string& method, const api::Json& args) {
  api::Json answer = api::call(method, args);
  if (!answer.value("ok", false)) throw UsageError(answer.value("err", std::string("failed")));
  answer.erase("ok");
  return answer;
}

void print(const api::Json& answer) {
  std::cout << answer.dump(-1, ' ', false, api::Json::error_handler_t::replace) << "\n";
}

int runSub(const std::string& sub, Args args) {
  // --unit is taken before the subcommand branches, so every subcommand accepts it. The default is
  // inch.
  const std::string unit = oneOf(takeOption(args, "--unit"), "--unit", {"inch", "mm"});
  api::Json request{{"unit", unit.empty() ? "inch" : unit}};
  if (sub == "state") {
    request["state"] = stateFile(args);
    print(answerOf("designerState", request));
    return 0;
  }
  if (sub == "number") {
    request["text"] = onlyPositional(args, "TEXT");
    print(answerOf("designerNumber", request));
    return 0;
  }
  if (sub == "expand" || sub == "elements") {
    // For expand and elements, --side is optional and is left out of the request when not given.
    const std::string side = oneOf(takeOption(args, "--side"), "--side", {"od", "bo"});
    if (!side.empty()) request["side"] = side;
    request["state"] = stateFile(args);
    print(answerOf(sub == "expand" ? "designerExpand" : "designerElements", request));
    return 0;
  }
  if (sub == "profile") {
    const std::string side = oneOf(takeOption(args, "--side"), "--side", {"od", "bo"});
    if (side.empty()) throw UsageError("profile needs --side od|bo");
    request["side"] = side;
    // Profile rows are read in the shop-number form, so ".25" inside ROWS.json is accepted.
    request["rows"] = shopJsonFile(onlyPositional(args, "ROWS.json"), "ROWS.json");
    const api::Json answer = answerOf("designerProfile", request);
    print(answer);
    // The answer is printed first. Exit is 1 when `bad` is zero or more and 0 otherwise, so bad =
    // -1 gives exit 0 and bad = 0 gives exit 1.
    return answer["bad"].get<int>() >= 0 ? 1 : 0;
  }
  if (sub == "pick") {
    const std::string view = takeOption(args, "--view"), at = takeOption(args, "--at"),
                      ref = takeOption(args, "--ref");
    // View and position are both required. --ref is optional and is parsed the same way as --at
    // when present.
    if (view.empty()) throw UsageError("pick needs --view VIEW.json");
    if (at.empty()) throw UsageError("pick needs --at PX,PY");
    request["view"] = shopJsonFile(view, "--view");
    request["at"] = pairOption(at, "--at");
    if (!ref.empty()) request["ref"] = pairOption(ref, "--ref");
    request["state"] = stateFile(args);
    print(answerOf("designerPick", request));
    return 0;
  }
  if (sub == "edit") {
    const std::string ops = takeOption(args, "--ops"), settings = takeOption(args, "--settings");
    if (ops.empty()) throw UsageError("edit needs --ops OPS.json");
    request["ops"] = shopJsonFile(ops, "--ops");
    // Edit reads --settings with plain jsonFile, so shop numbers like ".5" are not accepted there,
    // unlike --ops.
    if (!settings.empty()) request["settings"] = jsonFile(settings, "--settings");
    request["state"] = stateFile(args);
    print(answerOf("designerEdit", request));
    return 0;
  }
  if (sub == "program") {
    const std::string prefs = takeOption(args, "--prefs"), settings = takeOption(args, "--settings");
    // Both flags only affect how the answer is printed; neither is sent to the API.
    const bool insert = takeFlag(args, "--insert"), json = takeFlag(args, "--json");
    if (!prefs.empty()) request["prefs"] = shopJsonFile(prefs, "--prefs");
    if (!settings.empty()) request["settings"] = shopJsonFile(settings, "--settings");
    request["state"] = stateRecord(args);
    const api::Json answer = answerOf("designerProgram", request);
    // Each warning goes to stderr before anything is printed to stdout, with or without --json.
    for (const api::Json& w : answer["warnings"]) std::cerr << "warning: " << w.get<std::string>() << "\n";
    if (json) {
      // --json prints only these four fields, in one compact record.
      print(api::Json{{"lines", answer["lines"]},
                      {"warnings", answer["warnings"]},
                      {"settings", answer["settings"]},
                      {"grip", answer["grip"]}});
    } else {
      // Without --json, the program is printed one line per string. --insert chooses the `insert`
      // list instead of `lines`.
      for (const api::Json& line : answer[insert ? "insert" : "lines"])
        std::cout << line.get<std::string>() << "\n";
    }
    // A refused program still has its lines printed, but the exit code is 1.
    return answer["refused"].get<bool>() ? 1 : 0;
  }
  if (sub == "material") {
    // Material needs exactly two plain words, STATE.json and then NAME. Neither may start with
    // "--", and --unit has already been removed.
    if (args.size() != 2 || args[0].rfind("--", 0) == 0 || args[1].rfind("--", 0) == 0)
      throw UsageError("material needs STATE.json and a material NAME");
    request["name"] = args[1];
    // Only the first word is passed as the state file, because the second is the material name.
    request["state"] = stateRecord(Args{args[0]});
    print(answerOf("designerMaterial", request));
    return 0;
  }
  if (sub == "preview") {
    request["state"] = stateRecord(args);
    print(answerOf("designerPreview", request));
    return 0;
  }
  // The exception is caught in runDesigner, which prints it as one line and exits 2.
  throw UsageError("unknown designer subcommand: " + sub);
}

}  // namespace

int runDesigner(const Args& given) {
  try {
    if (given.empty())
      throw UsageError(
          "designer needs a subcommand: state, number, expand, elements, profile, pick, edit, program, "
          "material or "
          "preview");
    // The first word picks the subcommand; the rest is passed on as its own argument list.
    return runSub(given[0], Args(given.begin() + 1, given.end()));
  } catch (const UsageError& e) {
    std::cerr << "tornavix-cli: " << e.what() << "\n";
    return 2;
  }
}

}  // namespace tvx::cli
