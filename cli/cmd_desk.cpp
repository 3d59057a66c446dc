// tornavix-cli desk gpu | steps | folders | log | about: the page's desktop rules from the
// command line, through the same API records the page uses. A bad argument or a file that
// cannot be read is one line on stderr and exit 2.
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/commands.h"

namespace tvx::cli {
namespace {

using Ordered = nlohmann::ordered_json;

const char* kDeskUsage =
    "desk gpu TEXT | steps --where W [--windows] [--force 0|1] | folders APP | log FILE | about LOG.json "
    "[--search TEXT]";

// Returns the whole answer, `ok` included. A refused call becomes a UsageError with the API's
// `err` text.
api::Json run(const char* method, const api::Json& args) {
  api::Json answer = api::call(method, args);
  if (!answer.value("ok", false)) throw UsageError(answer.value("err", std::string("failed")));
  return answer;
}

// An ordered_json record keeps fields in the order they are built here, so each subcommand's
// output has a fixed field order.
int print(const Ordered& out) {
  std::cout << out.dump(-1, ' ', false, Ordered::error_handler_t::replace) << "\n";
  return 0;
}

// Each version is reduced to version, date and lines, in that order. at() throws when a field is
// absent, so a version missing one stops the output.
Ordered versionsInOrder(const api::Json& versions) {
  Ordered out = Ordered::array();
  for (const api::Json& v : versions)
    out.push_back(Ordered{{"version", v.at("version")}, {"date", v.at("date")}, {"lines", v.at("lines")}});
  return out;
}

int deskCommand(const Args& given) {
  if (given.empty()) throw UsageError(std::string("desk needs a subcommand: ") + kDeskUsage);
  const std::string sub = given[0];
  Args args(given.begin() + 1, given.end());
  if (sub == "gpu") {
    const api::Json a = run("deskGpu", {{"renderer", onlyPositional(args, "TEXT")}});
    return print(Ordered{{"name", a.at("name")}, {"software", a.at("software")}});
  }
  if (sub == "steps") {
    // --where must be one of the seven names, and it is required below.
    const std::string where = oneOf(takeOption(args, "--where"), "--where",
                                    {"desktop", "firefox", "edge", "opera", "chrome", "safari", "other"});
    if (where.empty())
      throw UsageError("desk steps needs --where desktop|firefox|edge|opera|chrome|safari|other");
    const bool windows = takeFlag(args, "--windows");
    // --force is optional: absent means the field is not sent at all, "1" sends true and "0" sends
    // false.
    const std::string force = oneOf(takeOption(args, "--force"), "--force", {"0", "1"});
    // Once its options are taken, steps accepts no further words.
    if (!args.empty()) throw UsageError("unexpected argument: " + args[0]);
    api::Json call{{"where", where}, {"windows", windows}};
    if (!force.empty()) call["force"] = force == "1";
    const api::Json a = run("deskSteps", call);
    return print(
        Ordered{{"steps", a.at("steps")}, {"buttons", a.at("buttons")}, {"address", a.at("address")}});
  }
  if (sub == "folders") {
    const api::Json a = run("deskFolders", {{"app", onlyPositional(args, "APP")}});
    return print(Ordered{{"open", a.at("open")}});
  }
  if (sub == "log") {
    // The log FILE is read as raw text, and "-" is passed to readInput as the path.
    const api::Json a = run("deskLog", {{"text", readInput(onlyPositional(args, "FILE"))}});
    return print(Ordered{{"log", a.at("log")}});
  }
  if (sub == "about") {
    // --search may be empty, and it is always sent, empty or not.
    const std::string search = takeOption(args, "--search");
    const api::Json log = jsonFile(onlyPositional(args, "LOG.json"), "LOG.json");
    const api::Json a = run("deskAbout", {{"log", log}, {"search", search}});
    // An answer with `heading` has a heading and one version list. Otherwise it has a latest list
    // and titled earlier groups, each printed in fixed field order.
    if (a.contains("heading"))
      return print(Ordered{{"heading", a.at("heading")}, {"versions", versionsInOrder(a.at("versions"))}});
    Ordered earlier = Ordered::array();
    for (const api::Json& g : a.at("earlier"))
      earlier.push_back(Ordered{{"title", g.at("title")}, {"versions", versionsInOrder(g.at("versions"))}});
    return print(Ordered{{"latest", versionsInOrder(a.at("latest"))}, {"earlier", earlier}});
  }
  throw UsageError("unknown desk subcommand: " + sub);
}

}  // namespace

int runDesk(const Args& args) {
  // One line on stderr, without the general usage text.
  try {
    // Any UsageError thrown while parsing or calling ends here as exit 2.
    return deskCommand(args);
  } catch (const UsageError& e) {
    std::cerr << "tornavix-cli: " << e.what() << "\n";
    return 2;
  }
}

}  // namespace tvx::cli
