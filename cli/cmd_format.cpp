// tornavix-cli format: the ✎ Format menu's transforms on a program file.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "cli/commands.h"

namespace tvx::cli {
namespace {

namespace fs = std::filesystem;

// Removes the option from args. An absent or empty value is a UsageError naming the operation.
std::string required(Args& args, const std::string& option, const std::string& op) {
  std::string value = takeOption(args, option);
  if (value.empty()) throw UsageError(op + " needs " + option);
  return value;
}

api::Json readRecord(const std::string& path) {
  api::Json record = api::Json::parse(readInput(path), nullptr, false);
  if (record.is_discarded()) throw UsageError(path + " is not JSON");
  return record;
}

// "A-B" or "A" in 1-based line numbers, to 0-based first and last.
void lineRange(const std::string& text, api::Json& call) {
  // "5-8" gives first 4 and last 7. "5" has no dash, so substr takes the whole text and both
  // become 4.
  const size_t dash = text.find('-');
  const double first = numberText(text.substr(0, dash));
  const double last = dash == std::string::npos ? first : numberText(text.substr(dash + 1));
  // The long casts reject fractions. "0-3" fails because first < 1, and "8-5" fails because last <
  // first.
  if (first < 1 || last < first || first != static_cast<long>(first) || last != static_cast<long>(last))
    throw UsageError("--lines must be FIRST-LAST with 1 <= FIRST <= LAST, not " + text);
  call["first"] = first - 1;
  call["last"] = last - 1;
}

// Every file is first written whole beside its target and only then renamed over it, so a
// failure never leaves a half-written program, settings or tool file behind.
bool writeAll(const std::vector<std::pair<std::string, std::string>>& files) {
  // Each temp name is recorded before its file is opened, so cleanUp also removes a temp whose
  // write failed.
  std::vector<std::string> temps;
  auto cleanUp = [&] {
    std::error_code ec;
    for (const std::string& t : temps) fs::remove(t, ec);
  };
  for (const auto& [path, data] : files) {
    // The process id in the name, as in "prog.nc.tvx-1234.tmp", keeps two runs from sharing a temp
    // file.
    const std::string temp = path + ".tvx-" + std::to_string(::getpid()) + ".tmp";
    temps.push_back(temp);
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    // The stream is checked after close, so a failure while flushing the data also counts as a
    // failed write.
    if (!out) {
      std::cerr << "tornavix-cli: cannot write " << path << "\n";
      cleanUp();
      return false;
    }
    std::error_code ec;
    // The target's current permissions are copied to the temp. If the target's status cannot be
    // read, the temp keeps the permissions it was created with.
    const fs::perms perms = fs::status(path, ec).permissions();
    if (!ec) fs::permissions(temp, perms, ec);
  }
  // Renames start only after every temp has been written and closed. A rename that fails stops the
  // loop; files already renamed stay replaced.
  for (size_t i = 0; i < files.size(); ++i) {
    std::error_code ec;
    fs::rename(temps[i], files[i].first, ec);
    if (ec) {
      std::cerr << "tornavix-cli: cannot replace " << files[i].first << ": " << ec.message() << "\n";
      cleanUp();
      return false;
    }
  }
  return true;
}

}  // namespace

int runFormat(const Args& given) {
  Args args = given;
  // The operation must be the first word, not an option.
  if (args.empty() || args[0].rfind("--", 0) == 0) throw UsageError("format needs an OP");
  const std::string op = args[0];
  args.erase(args.begin());
  const std::string unit = oneOf(takeOption(args, "--unit"), "--unit", {"inch", "mm"});
  const bool inPlace = takeFlag(args, "--in-place");
  // The unit defaults to inch and is sent with every operation.
  api::Json call = {{"unit", unit.empty() ? "inch" : unit}};
  std::string method;
  std::string settingsPath, toolsPath;
  if (op == "spaces") {
    method = "addSpaces";
  } else if (op == "nospaces") {
    method = "removeSpaces";
  } else if (op == "decimals") {
    method = "setDecimalPlaces";
    call["places"] = numberText(required(args, "--places", op));
  } else if (op == "trim") {
    method = "trimZeros";
    call["dropLeadingZero"] = takeFlag(args, "--drop-leading-zero");
  } else if (op == "semicolons") {
    method = "addSemicolons";
  } else if (op == "renumber") {
    method = "renumberBlocks";
    call["mode"] = oneOf(required(args, "--mode", op), "--mode", {"every", "existing", "remove"});
    const std::string start = takeOption(args, "--start"), step = takeOption(args, "--step");
    // --start and --step both default to 10 when not given.
    call["start"] = start.empty() ? 10 : numberText(start);
    call["step"] = step.empty() ? 10 : numberText(step);
  } else if (op == "shift" || op == "mirror") {
    method = "shiftMirror";
    call["op"] = op;
    std::string axis = required(args, "--axis", op);
    // The axis is uppercased before the check, so "x" is accepted as "X".
    for (char& c : axis) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    call["axis"] = oneOf(axis, "--axis", {"X", "Y", "Z"});
    // The amount is passed as the option's text and is not parsed here. Shift reads --by and
    // mirror reads --about.
    call["amount"] = required(args, op == "shift" ? "--by" : "--about", op);
    const std::string machine = oneOf(takeOption(args, "--machine"), "--machine", {"lathe", "mill"});
    call["machine"] = machine.empty() ? "lathe" : machine;
    const std::string lines = takeOption(args, "--lines");
    if (!lines.empty()) lineRange(lines, call);
  } else if (op == "convert") {
    method = "convertUnits";
    call["to"] = oneOf(required(args, "--to", op), "--to", {"mm", "inch"});
    settingsPath = takeOption(args, "--settings");
    toolsPath = takeOption(args, "--tools");
    // Settings and tools are read only for convert, and only then do they join the in-place write
    // below.
    if (!settingsPath.empty()) call["settings"] = readRecord(settingsPath);
    if (!toolsPath.empty()) call["tools"] = readRecord(toolsPath);
  } else {
    throw UsageError("unknown format OP " + op +
                     " (spaces, nospaces, decimals, trim, semicolons, renumber, shift, mirror, convert)");
  }
  const std::string file = onlyPositional(args, "FILE");
  // "-" means stdin, which cannot be rewritten in place.
  if (inPlace && file == "-") throw UsageError("--in-place needs a FILE, not -");
  call["text"] = readInput(file);

  const api::Json answer = api::call(method, call);
  if (!answer.value("ok", false)) throw UsageError(answer.value("err", std::string("bad arguments")));
  const std::string message = answer.value("message", std::string());
  // When nothing changed, the message goes to stderr with exit 3, and nothing is printed or
  // written.
  if (!answer.value("changed", false)) {
    std::cerr << message << "\n";
    return 3;
  }
  const std::string text = answer.value("text", std::string());
  if (inPlace) {
    std::vector<std::pair<std::string, std::string>> files = {{file, text}};
    // Settings and tools are written back with one-space indentation and a final newline, in the
    // same batch as the program.
    if (!settingsPath.empty()) files.push_back({settingsPath, answer["settings"].dump(1) + "\n"});
    if (!toolsPath.empty()) files.push_back({toolsPath, answer["tools"].dump(1) + "\n"});
    // A failed write exits 1. writeAll has already printed its own message, and the API's message
    // is not shown.
    if (!writeAll(files)) return 1;
  } else {
    std::cout << text;
  }
  // The message follows the text, so stdout holds only the program.
  std::cerr << message << "\n";
  return 0;
}

}  // namespace tvx::cli
