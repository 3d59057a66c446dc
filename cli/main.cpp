// tornavix-cli: the engine from the command line, for scripts and for checking programs
// outside the window. Exit codes: 0 done, 1 the work found a fault, 2 a usage error.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "wasm/api.h"

namespace {

constexpr const char* kUsage =
    "usage: tornavix-cli [--help] [--version] <command> [arguments]\n"
    "\n"
    "commands:\n"
    "  number VALUE [--unit inch|mm]   print VALUE in program number style (2 -> 2., -0.5 -> -.5)\n";

int usageError(const std::string& message) {
  std::cerr << "tornavix-cli: " << message << "\n" << kUsage;
  return 2;
}

bool parseNumber(const std::string& text, double& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

int runNumber(const std::vector<std::string>& args) {
  std::string unit = "inch";
  std::string valueText;
  bool haveValue = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--unit") {
      if (i + 1 >= args.size()) return usageError("--unit needs inch or mm");
      unit = args[++i];
    } else if (a.rfind("--unit=", 0) == 0) {
      unit = a.substr(7);
    } else if (!haveValue) {
      valueText = a;
      haveValue = true;
    } else {
      return usageError("number takes one value, got another: " + a);
    }
  }
  if (!haveValue) return usageError("number needs a value");
  if (unit != "inch" && unit != "mm") return usageError("--unit must be inch or mm, not " + unit);
  double value = 0;
  if (!parseNumber(valueText, value)) return usageError("not a number: " + valueText);
  tvx::api::Json answer = tvx::api::call("programNumber", {{"value", value}, {"unit", unit}});
  if (!answer["ok"].get<bool>()) return usageError(answer["err"].get<std::string>());
  std::cout << answer["text"].get<std::string>() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usageError("no command given");
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return 0;
  }
  if (command == "--version") {
    std::cout << "tornavix-cli " << tvx::api::buildVersion() << "\n";
    return 0;
  }
  if (command == "number") return runNumber(args);
  return usageError("unknown command: " + command);
}
