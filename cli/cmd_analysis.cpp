// tornavix-cli analyse and check: the page's analysis cycle over program files, as one JSON
// record or as compiler-style lines for shops and CI checking programs before they run.
#include <iostream>

#include "api/analysis_state.h"
#include "cli/commands.h"

namespace tvx::cli {
namespace {

// Each occurrence of the option is taken in order; the loop stops at the first empty result from
// takeOption.
api::Json keyList(Args& args, const char* option) {
  api::Json keys = api::Json::array();
  for (std::string k = takeOption(args, option); !k.empty(); k = takeOption(args, option)) keys.push_back(k);
  return keys;
}

// Any other category, including an unknown one, prints as a warning.
const char* severityWord(const std::string& cat) {
  if (cat == "c") return "critical";
  if (cat == "n") return "note";
  return "warning";
}

// The singular form is used only for exactly 1; zero takes the plural.
std::string plural(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// The arguments are copied because options are taken out of them; onlyPositional runs after every
// option is removed, so the file name is what remains.
int runAnalyse(const Args& given) {
  Args args = given;
  api::Json call = analysisOptions(args);
  call["closed"] = keyList(args, "--closed");
  call["ignored"] = keyList(args, "--ignored");
  const std::string file = onlyPositional(args, "FILE");
  call["text"] = readInput(file);
  api::AnalysisState state;
  // A fresh state for each call, so nothing carries over between runs.
  api::Streamed answer = api::callStreamed("analyse", call, state);
  // A refused call becomes a usage error carrying the API's own message.
  if (!answer.record.value("ok", false))
    throw UsageError(answer.record.value("err", std::string("bad arguments")));
  printStreamed(answer);
  return 0;
}

// Exit 2 if any file could not be read, else 1 if any file had a critical problem, else 0.
int runCheck(const Args& given) {
  Args args = given;
  api::Json call = analysisOptions(args);
  call["ignored"] = keyList(args, "--ignored");
  const bool json = takeFlag(args, "--json");
  std::vector<std::string> files;
  for (const std::string& a : args) {
    // Anything left that starts with '-' is an unknown option, but a lone "-" is kept as a file.
    if (a.size() > 1 && a[0] == '-') throw UsageError("unknown option " + a);
    files.push_back(a);
  }
  if (files.empty()) throw UsageError("missing FILE");
  // Without --json only summary lines are printed, so "out" is switched off for these calls.
  if (!json) call["out"] = false;

  bool unreadable = false;
  bool critical = false;
  for (const std::string& file : files) {
    // An unreadable file is reported and skipped, and the remaining files are still checked.
    try {
      call["text"] = readInput(file);
    } catch (const UsageError& e) {
      std::cerr << "tornavix-cli: " << e.what() << "\n";
      unreadable = true;
      continue;
    }
    // Each file's answer is printed before the next is read; its big parts are written only
    // for --json, straight into the text.
    api::AnalysisState state;
    api::Streamed streamed = api::callStreamed("analyse", call, state);
    const api::Json& answer = streamed.record;
    // Unlike an unreadable file, a refused call stops the whole run.
    if (!answer.value("ok", false)) throw UsageError(answer.value("err", std::string("bad arguments")));
    const std::string note = answer.value("settingsNote", std::string());
    if (!note.empty()) std::cerr << "tornavix-cli: " << file << ": " << note << "\n";
    int counts[3] = {0, 0, 0};  // critical, warning, note
    for (const api::Json& p : answer["er"]) {
      const std::string cat = p.value("cat", std::string("w"));
      // A problem without "cat" counts as a warning, matching severityWord.
      ++counts[cat == "c" ? 0 : cat == "n" ? 2 : 1];
      if (!json)
        std::cout << file << ":" << p.value("ln", 0) + 1 << ": " << severityWord(cat) << ": "
                  << p.value("msg", std::string()) << "\n";
    }
    // Stays true once any file has a critical problem.
    critical = critical || counts[0] > 0;
    if (json) {
      streamed.record["file"] = file;
      printStreamed(streamed);
      continue;
    }
    // The ignored count is appended to the summary only when it is nonzero.
    const int ignored = static_cast<int>(answer["ignored"].size());
    std::cout << file << ": " << plural(counts[0], "critical", "critical") << ", "
              << plural(counts[1], "warning", "warnings") << ", " << plural(counts[2], "note", "notes")
              << (ignored ? ", " + std::to_string(ignored) + " ignored" : "") << " · "
              << plural(answer.value("moves", 0), "move", "moves") << " · cycle time "
              << answer["cycle"].value("text", std::string()) << "\n";
  }
  // An unreadable file takes precedence over critical problems in the exit code.
  if (unreadable) return 2;
  return critical ? 1 : 0;
}

}  // namespace tvx::cli
