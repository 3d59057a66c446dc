// tornavix-cli material: the stock profile left at a playback position of a program.
#include <cmath>

#include "api/analysis_state.h"
#include "cli/commands.h"

namespace tvx::cli {

int runMaterial(const Args& given) {
  Args args = given;
  const std::string at = takeOption(args, "--at");
  const std::string settings = takeOption(args, "--settings");
  const std::string tools = takeOption(args, "--tools");
  const std::string unit = oneOf(takeOption(args, "--unit"), "--unit", {"inch", "mm"});
  const std::string every = takeOption(args, "--every");
  const std::string file = onlyPositional(args, "FILE");
  if (at.empty()) throw UsageError("material needs --at MOVE[.FRACTION]");
  // MOVE.FRACTION: the whole part is the move, the rest the fraction of it run.
  const double position = numberText(at);
  if (position < 0) throw UsageError("--at must be a move number from 0, not " + at);
  api::Json call = api::Json::object();
  call["text"] = readInput(file);
  if (!settings.empty()) call["settings"] = jsonFile(settings, "--settings");
  if (!tools.empty()) call["tools"] = jsonFile(tools, "--tools");
  if (!unit.empty()) call["unit"] = unit;
  // The material is read from the run this command makes: one analysis state for both calls.
  api::AnalysisState state;
  const api::Json run = api::call("interpret", call, state);
  if (!run.value("ok", false)) return printAnswer(run);

  api::Json ask = api::Json::object();
  ask["e"] = std::floor(position);
  ask["f"] = position - std::floor(position);
  if (!every.empty()) {
    const double n = numberText(every);
    if (n < 1 || n != std::floor(n)) throw UsageError("--every must be a whole number from 1, not " + every);
    ask["every"] = n;
  }
  return printAnswer(api::call("materialAt", ask, state));
}

}  // namespace tvx::cli
