// tornavix-cli limits and measure: the per-tool program limits, and the measure tool's snaps,
// picks and results on a program's graph, as the page computes them.
#include <cmath>

#include "api/analysis_state.h"
#include "cli/commands.h"

namespace tvx::cli {
namespace {

// Runs the analysis into the state; a refused call is a usage error.
void analyse(api::Json call, const std::string& file, api::AnalysisState& state) {
  // `call` is a copy, so adding the program text does not change the caller's options.
  call["text"] = readInput(file);
  // The analysis fills `state`; later toolLimits, measureSnap, measureResults and partOutline
  // calls read it, so this must run first.
  const api::Json run = api::call("analyse", call, state);
  if (!run.value("ok", false)) throw UsageError(run.value("err", std::string("bad arguments")));
}

// "X,Y": two numbers.
std::pair<double, double> screenPoint(const std::string& text, const char* option) {
  const size_t comma = text.find(',');
  try {
    // A missing comma is thrown here so that it gets the same message as a bad number.
    if (comma == std::string::npos) throw UsageError("");
    return {numberText(text.substr(0, comma)), numberText(text.substr(comma + 1))};
  } catch (const UsageError&) {
    throw UsageError(std::string(option) + " must be two numbers X,Y, not " + text);
  }
}

// Returns the answer with `ok` still in it; a refused call becomes a UsageError.
api::Json answerOf(const api::Json& a) {
  if (!a.value("ok", false)) throw UsageError(a.value("err", std::string("bad arguments")));
  return a;
}

}  // namespace

int runLimits(const Args& given) {
  Args args = given;
  // analysisOptions takes its options out of args before the FILE positional is looked for.
  api::Json call = analysisOptions(args);
  const std::string file = onlyPositional(args, "FILE");
  api::AnalysisState state;
  analyse(call, file, state);
  return printAnswer(answerOf(api::call("toolLimits", api::Json::object(), state)));
}

int runMeasure(const Args& given) {
  Args args = given;
  api::Json call = analysisOptions(args);
  const std::string view = takeOption(args, "--view");
  const std::string opt = takeOption(args, "--opt");
  const std::string at = takeOption(args, "--at");
  const std::string hover = takeOption(args, "--hover");
  std::vector<std::pair<double, double>> clicks;
  // --click may be repeated. Each value is taken in order and checked as X,Y.
  for (std::string c = takeOption(args, "--click"); !c.empty(); c = takeOption(args, "--click"))
    clicks.push_back(screenPoint(c, "--click"));
  const std::string file = onlyPositional(args, "FILE");
  if (view.empty()) throw UsageError("measure needs --view V.json");

  api::Json base = api::Json::object();
  base["view"] = jsonFile(view, "--view");
  if (!opt.empty()) base["opt"] = jsonFile(opt, "--opt");
  api::AnalysisState state;
  analyse(call, file, state);
  // The playback position: MOVE.FRACTION, by default the end of the move list.
  if (at.empty()) {
    // The default position is the end: i is the number of moves, with no fraction.
    base["pb"] = {{"i", state.moves.size()}, {"f", 0}};
  } else {
    const double position = numberText(at);
    if (position < 0) throw UsageError("--at must be a move number from 0, not " + at);
    // "12.25" gives move i = 12 and fraction f = 0.25.
    base["pb"] = {{"i", std::floor(position)}, {"f", position - std::floor(position)}};
  }

  api::Json picks = api::Json::array();
  api::Json labels = api::Json::array();
  api::Json clickOut = api::Json::array();
  for (const auto& [x, y] : clicks) {
    // Each click sends a copy of the base request with its own screen point added.
    api::Json ask = base;
    ask["x"] = x, ask["y"] = y;
    const api::Json a = answerOf(api::call("measureSnap", ask, state));
    // A click that snaps to nothing is reported with its message and leaves the picks unchanged.
    if (a["snap"].is_null()) {
      clickOut.push_back({{"snap", nullptr}, {"msg", a["msg"]}});
      continue;
    }
    clickOut.push_back({{"snap", {{"pt", a["snap"]["pt"]}, {"kind", a["snap"]["kind"]}}}, {"msg", ""}});
    if (picks.size() >= 2) {  // a third click starts a new pair
      picks = api::Json::array();
      labels = api::Json::array();
    }
    // Points and labels are kept in step, so labels[k] belongs to pts[k].
    picks.push_back(a["snap"]["pt"]);
    labels.push_back(a["snap"]["label"]);
  }

  api::Json out = api::Json::object();
  out["ok"] = true;
  out["clicks"] = std::move(clickOut);
  out["pts"] = picks;
  out["labels"] = labels;
  out["result"] = nullptr;
  // Results are asked for only with exactly two picks. Three snapped clicks leave one pick, so the
  // result stays null.
  if (picks.size() == 2) {
    api::Json r = answerOf(api::call("measureResults", {{"pts", picks}}, state));
    r.erase("ok");
    r.erase("labels");
    out["result"] = std::move(r);
  }
  out["hover"] = nullptr;
  if (!hover.empty()) {
    const auto [x, y] = screenPoint(hover, "--hover");
    api::Json ask = base;
    ask["x"] = x, ask["y"] = y;
    // The hover request carries the current picks along with the base view and position.
    ask["pts"] = picks;
    const api::Json a = answerOf(api::call("measureSnap", ask, state));
    if (!a["snap"].is_null())
      out["hover"] = {{"pt", a["snap"]["pt"]}, {"kind", a["snap"]["kind"]}, {"lines", a["lines"]}};
  }
  // Corners come from the base request alone, without any click or hover point.
  out["corners"] = answerOf(api::call("partOutline", base, state))["corners"];
  return printAnswer(out);
}

}  // namespace tvx::cli
