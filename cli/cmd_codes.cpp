// tornavix-cli codes: the G/M code dictionary from the command line.
#include <iostream>

#include "cli/commands.h"

namespace tvx::cli {
namespace {

// "G71", "m08": a code to look up rather than words to search for.
bool looksLikeCode(const std::string& text) {
  // Only a first letter of G, g, M or m with at least one more character qualifies. "G" alone
  // fails the size test and is searched as words.
  if (text.size() < 2 || (text[0] != 'G' && text[0] != 'g' && text[0] != 'M' && text[0] != 'm')) return false;
  // Every character after the letter must be a digit. "G71" and "m08" are looked up; "G7a" and
  // "G71 X" go to the search.
  return text.find_first_not_of("0123456789", 1) == std::string::npos;
}

}  // namespace

int runCodes(const Args& given) {
  Args args = given;
  const std::string machine = oneOf(takeOption(args, "--machine"), "--machine", {"lathe", "mill"});
  const std::string minePath = takeOption(args, "--mine");
  std::string query;
  for (const std::string& a : args) {
    // A leftover word that starts with '-' and is longer than one character is an unknown option.
    // A lone "-" is kept as query text.
    if (a.size() > 1 && a[0] == '-') throw UsageError("unknown option " + a);
    // The remaining words are joined with single spaces, so `codes spindle speed` searches for
    // "spindle speed".
    query += (query.empty() ? "" : " ") + a;
  }
  api::Json request = {{"machine", machine.empty() ? "lathe" : machine}};
  if (!minePath.empty()) {
    // Parses without throwing; a discarded value marks text that is not JSON.
    api::Json mine = api::Json::parse(readInput(minePath), nullptr, false);
    if (mine.is_discarded()) throw UsageError(minePath + " is not JSON");
    request["mine"] = std::move(mine);
  }
  // With no words at all, the whole list for the machine is printed.
  if (query.empty()) return printAnswer(api::call("codeList", request));
  if (!looksLikeCode(query)) {
    request["query"] = query;
    return printAnswer(api::call("codeSearch", request));
  }
  request["code"] = query;
  api::Json answer = api::call("codeEntry", request);
  // A successful lookup with a null entry means the code is not listed. It gets a stderr message
  // and exit 1, and nothing on stdout.
  if (answer.value("ok", false) && answer["entry"].is_null()) {
    std::cerr << "tornavix-cli: " << query << " isn’t in the G/M code list\n";
    return 1;
  }
  return printAnswer(answer);
}

}  // namespace tvx::cli
