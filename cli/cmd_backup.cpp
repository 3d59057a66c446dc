// tornavix-cli backup build | read and cloud hash | push | start: the backup file and the
// cloud copy's rules from the command line. Files are read as UTF-8 and held as UTF-16 inside,
// as the browser holds them. A refused backup prints {"refused": message} and exits 1; a bad
// argument or a file that cannot be read, is not UTF-8 or is not the record is one line on
// stderr and exit 2.
#include <chrono>
#include <ctime>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "workspace/backup.h"
#include "workspace/text16.h"

namespace tvx::cli {
namespace {

using Ordered = nlohmann::ordered_json;
namespace ws = tvx::workspace;

const char* kBackupUsage = "backup build STORAGE.json --version V [--saved ISO] | backup read FILE";
const char* kCloudUsage = "cloud hash FILE | cloud push STATE.json | cloud start STATE.json";

// A file's bytes, which must be UTF-8.
std::string utf8File(const std::string& path, const char* what) {
  std::string bytes = readInput(path);
  if (!ws::fromUtf8(bytes)) throw UsageError(std::string(what) + " " + path + " is not UTF-8");
  return bytes;
}

api::Json recordFile(const std::string& path, const char* what) {
  api::Json j = api::Json::parse(utf8File(path, what), nullptr, false);
  if (j.is_discarded()) throw UsageError(std::string(what) + " " + path + " is not JSON");
  if (!j.is_object()) throw UsageError(std::string(what) + " " + path + " is not a JSON object");
  return j;
}

// Runs an API method; a refusal of the arguments is the caller's mistake.
api::Json run(const char* method, const api::Json& args) {
  api::Json answer = api::call(method, args);
  if (!answer.value("ok", false)) throw UsageError(answer.value("err", std::string("failed")));
  return answer;
}

// The members of an answer's object in synced-key order.
Ordered bySyncedKey(const api::Json& object) {
  Ordered out = Ordered::object();
  for (const std::string& key : ws::syncedKeys())
    if (const auto it = object.find(key); it != object.end()) out[key] = *it;
  return out;
}

int print(const Ordered& out, int code = 0) {
  std::cout << out.dump(-1, ' ', false, Ordered::error_handler_t::replace) << "\n";
  return code;
}

std::string nowUtc() {
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  char out[40];
  std::snprintf(out, sizeof out, "%s.%03dZ", text, static_cast<int>(ms % 1000));
  return out;
}

int backupCommand(const Args& given) {
  if (given.empty()) throw UsageError(std::string("backup needs a subcommand: ") + kBackupUsage);
  const std::string sub = given[0];
  Args args(given.begin() + 1, given.end());
  if (sub == "build") {
    const std::string version = takeOption(args, "--version");
    if (version.empty()) throw UsageError("backup build needs --version V");
    std::string saved = takeOption(args, "--saved");
    if (saved.empty()) saved = nowUtc();
    const api::Json storage = recordFile(onlyPositional(args, "STORAGE.json"), "STORAGE.json");
    const api::Json answer =
        run("backupBuild", {{"storage", storage}, {"version", version}, {"saved", saved}});
    std::cout << answer.at("text").get<std::string>() << "\n";
    return 0;
  }
  if (sub == "read") {
    const std::string text = utf8File(onlyPositional(args, "FILE"), "FILE");
    const api::Json answer = run("backupRead", {{"text", text}});
    if (answer.contains("refused")) return print(Ordered{{"refused", answer.at("refused")}}, 1);
    return print(Ordered{{"keys", bySyncedKey(answer.at("keys"))}, {"ignored", answer.at("ignored")}});
  }
  throw UsageError("unknown backup subcommand: " + sub);
}

Ordered writesInOrder(const api::Json& writes) {
  Ordered out = Ordered::array();
  for (const api::Json& w : writes) {
    const api::Json& d = w.at("doc");
    Ordered doc = d.contains("t")
                      ? Ordered{{"t", d.at("t")}, {"h", d.at("h")}, {"n", d.at("n")}, {"v", d.at("v")}}
                      : Ordered{{"h", d.at("h")}, {"v", d.at("v")}};
    out.push_back(Ordered{{"id", w.at("id")}, {"key", w.at("key")}, {"doc", std::move(doc)}});
  }
  return out;
}

int cloudCommand(const Args& given) {
  if (given.empty()) throw UsageError(std::string("cloud needs a subcommand: ") + kCloudUsage);
  const std::string sub = given[0];
  Args args(given.begin() + 1, given.end());
  if (sub == "hash") {
    const std::string text = utf8File(onlyPositional(args, "FILE"), "FILE");
    const api::Json answer = run("cloudHash", {{"text", text}});
    return print(Ordered{{"h", answer.at("h")}, {"units", answer.at("units")}});
  }
  if (sub == "push") {
    const api::Json state = recordFile(onlyPositional(args, "STATE.json"), "STATE.json");
    const api::Json answer = run("cloudPush", state);
    return print(Ordered{{"writes", writesInOrder(answer.at("writes"))},
                         {"pushed", bySyncedKey(answer.at("pushed"))},
                         {"sync", bySyncedKey(answer.at("sync"))}});
  }
  if (sub == "start") {
    const api::Json state = recordFile(onlyPositional(args, "STATE.json"), "STATE.json");
    const api::Json answer = run("cloudStart", state);
    if (answer.contains("need")) return print(Ordered{{"need", answer.at("need")}});
    Ordered out{{"restored", bySyncedKey(answer.at("restored"))}};
    for (const char* list : {"matched", "kept", "skipped", "absent"}) out[list] = answer.at(list);
    out["sync"] = bySyncedKey(answer.at("sync"));
    out["pushed"] = bySyncedKey(answer.at("pushed"));
    return print(out);
  }
  throw UsageError("unknown cloud subcommand: " + sub);
}

// One line on stderr, without the general usage text, so scripts can show it as it is.
int oneLine(int (*command)(const Args&), const Args& args) {
  try {
    return command(args);
  } catch (const UsageError& e) {
    std::cerr << "tornavix-cli: " << e.what() << "\n";
    return 2;
  }
}

}  // namespace

int runBackup(const Args& args) { return oneLine(backupCommand, args); }

int runCloud(const Args& args) { return oneLine(cloudCommand, args); }

}  // namespace tvx::cli
