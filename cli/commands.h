#pragma once
// Subcommands of tornavix-cli. Each area adds its commands from its own file and one
// row in the table of main.cpp.
#include <string>
#include <vector>

#include "api/api.h"

namespace tvx::cli {

using Args = std::vector<std::string>;

/// A usage mistake: main prints it with the usage text and exits 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// One subcommand: its arguments (after its name) in, exit code out.
struct Command {
  const char* name;
  const char* usage;  ///< one line for --help: "blocks FILE [--unit inch|mm]   what it does"
  int (*run)(const Args& args);
};

/// Reads a whole file, or standard input for "-"; throws UsageError when it cannot.
std::string readInput(const std::string& path);

/// A JSON file named by an option (or - for standard input); UsageError names the option when it is not JSON.
api::Json jsonFile(const std::string& path, const char* option);

/// Takes "--name VALUE" or "--name=VALUE" out of args; empty when absent.
std::string takeOption(Args& args, const std::string& name);

/// Takes a bare "--name" flag out of args.
bool takeFlag(Args& args, const std::string& name);

/// The one positional argument left; throws UsageError when missing, extra or an unknown option.
std::string onlyPositional(const Args& args, const char* what);

/// Checks an option against its allowed values ("inch", "mm"); empty stays empty.
std::string oneOf(const std::string& value, const char* option, std::initializer_list<const char*> allowed);

/// Reads a number argument strictly (the whole text, finite).
double numberText(const std::string& text);

/// The options of the analysis cycle (--settings, --tools, --defaults, --unit, --mcodes,
/// --machine) taken out of args into the call record.
api::Json analysisOptions(Args& args);

/// Prints an API answer as JSON on stdout; a failed answer goes to stderr and gives exit 1.
int printAnswer(const api::Json& answer);

/// Prints a successful answer without its `ok` as JSON on stdout, its big parts (moves, line
/// positions) written straight into the text.
void printStreamed(api::Streamed& answer);

// The commands of each area.
int runNumber(const Args& args);
int runLimits(const Args& args);
int runMeasure(const Args& args);
int runFormat(const Args& args);
int runInterpret(const Args& args);
int runBlocks(const Args& args);
int runUnit(const Args& args);
int runTokens(const Args& args);
int runOutline(const Args& args);
int runCodes(const Args& args);
int runTools(const Args& args);
int runSettings(const Args& args);
int runStock(const Args& args);
int runMaterial(const Args& args);
int runAnalyse(const Args& args);
int runCheck(const Args& args);
int runFix(const Args& args);
int runDesigner(const Args& args);
int runFormula(const Args& args);
int runTemplate(const Args& args);
int runBackup(const Args& args);
int runCloud(const Args& args);
int runDimensions(const Args& args);
int runBlueprint(const Args& args);
int runDesk(const Args& args);

}  // namespace tvx::cli
