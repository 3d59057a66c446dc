// API method of the analysis cycle: the program and the tab's records in, everything the
// views need out (unit, outline, timed moves, active and ignored problems, tools, stock).
#include "api/api_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "api/analysis_state.h"
#include "api/api_tools.h"
#include "api/args.h"
#include "api/json_text.h"
#include "api/records_json.h"
#include "api/settings_json.h"
#include "checks/fixes.h"
#include "checks/problems.h"
#include "engine/program_text.h"

namespace tvx::api {
namespace {

std::set<std::string> keySetArg(const Json& args, const char* name) {
  std::set<std::string> keys;
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return keys;
  if (!it->is_array()) throw BadArgs(std::string("'") + name + "' must be a list of keys");
  for (const Json& k : *it) {
    if (!k.is_string()) throw BadArgs(std::string("'") + name + "' must be a list of keys");
    keys.insert(k.get<std::string>());
  }
  return keys;
}

Json problemJson(const Problem& p) {
  Json j = p;
  j["cat"] = problemCategory(p);
  return j;
}

// Each problem's tip (null when the catalogue has none), from what this run saw.
void addTips(Json& list, const std::vector<Problem>& problems, const FixContext& ctx) {
  for (size_t i = 0; i < problems.size() && i < list.size(); ++i) {
    const std::optional<Fix> fix = fixFor(problems[i], ctx);
    list[i]["tip"] = fix ? Json(fix->tip) : Json(nullptr);
  }
}

Json cycleJson(const CycleTotals& c, const Settings& settings) {
  return Json{{"total", c.total},
              {"cut", c.cut},
              {"rap", c.rap},
              {"ex", c.ex},
              {"skip", c.skip},
              {"text", formatTime(c.total)},
              {"tip", cycleTip(c, settings)}};
}

}  // namespace

AnalysisInput analysisInputArg(const Json& a) {
  AnalysisInput in;
  in.text = textArg(a, "text");
  in.marked = unitArg(a);
  // Settings lengths are in the program's unit, so their defaults are too.
  const Unit unit = programUnit(in.text, in.marked).unit;
  in.settings = settingsArg(a, unit);
  in.tools = toolTableArg(a, "tools");
  in.defaults = defaultToolList(toolTableArg(a, "defaults"));
  in.closed = keySetArg(a, "closed");
  in.ignored = keySetArg(a, "ignored");
  if (auto it = a.find("typing"); it != a.end() && !it->is_null()) {
    if (!it->is_number() || it->get<double>() < 0 || it->get<double>() != std::floor(it->get<double>()))
      throw BadArgs("'typing' must be a line index or null");
    in.typing = static_cast<int>(it->get<double>());
  }
  in.mcodes = userCodesArg(a);
  in.playback = positionMember(a, "pb");
  if (auto it = a.find("count"); it != a.end() && !it->is_null()) {
    if (!it->is_number() || it->get<double>() < 0)
      throw BadArgs("'count' must be the length of the last move list");
    in.movesBefore = static_cast<int>(std::min(it->get<double>(), 2e9));
  }
  return in;
}

Json analysisJson(const AnalysisResult& r, bool withMoves, bool withLinePositions) {
  Json outline = Json::array();
  bool firstO = true;
  for (const OutlineRow& row : r.outline) {
    Json j = row.block;
    if (row.block.kind == "T") j["mean"] = row.mean;
    if (row.time) {
      j["sec"] = *row.time;
      j["time"] = formatDuration(*row.time);
      j["hint"] = firstO && row.block.kind == "O" ? kWholeProgramTimeHint : kBlockTimeHint;
    }
    if (row.block.kind == "O") firstO = false;
    outline.push_back(std::move(j));
  }
  Json closed = Json::array();
  for (const LineRange& c : r.closedRanges) closed.push_back(Json::array({c.first, c.last}));
  Json er = Json::array();
  for (const Problem& p : r.er) er.push_back(problemJson(p));
  Json ignored = Json::array();
  for (const Problem& p : r.ignored) ignored.push_back(problemJson(p));

  Json j = Json::object();
  j["unit"] = r.unit == Unit::Inch ? "inch" : "mm";
  j["unitSet"] = r.unitSet;
  j["outline"] = std::move(outline);
  j["closedRanges"] = std::move(closed);
  if (withMoves) j["out"] = movesPart("out", r.out).tree();
  j["moves"] = r.out.size();
  j["er"] = std::move(er);
  j["ignored"] = std::move(ignored);
  j["critical"] = r.critical;
  j["crashes"] = r.crashes;
  j["crashPill"] = crashPillText(r.crashes);
  j["cycle"] = cycleJson(r.cycle, r.settings);
  j["pb"] = Json{{"i", r.playback.i},
                 {"f", r.playback.f},
                 {"play", r.playback.play},
                 {"rev", r.playback.rev},
                 {"cs", r.playback.cs}};
  j["toolCount"] = r.toolCount;
  j["tools"] = toolTableJson(r.tools);
  j["toolsChanged"] = r.toolsChanged;
  j["toolsMessage"] = r.toolsMessage;
  j["settings"] = settingsJson(r.settings);
  j["settingsNote"] = r.settingsMessage;
  j["fresh"] = r.freshMessage;
  j["fit"] = r.fit;
  if (withLinePositions) j["lnpos"] = linePositionsPart("lnpos", r.lnpos).tree();
  j["used"] = r.used;
  j["idt"] = r.idt;
  j["xt"] = r.xt;
  j["runs"] = r.runs;
  return j;
}

void keepAnalysis(const AnalysisInput& in, AnalysisResult&& r, AnalysisState& state) {
  state.problems = std::move(r.er);
  state.keep(std::move(r.out), std::move(r.lnpos), r.settings, r.tools, r.unit, in.text, r.xt);
}

Json analysisAnswer(const AnalysisInput& in, const AnalysisResult& r, bool withMoves,
                    bool withLinePositions) {
  Json j = analysisJson(r, withMoves, withLinePositions);
  FixContext ctx;
  ctx.text = in.text;
  const std::vector<std::string_view> lines = splitLines(in.text);
  ctx.lines = &lines;
  ctx.settings = r.settings;
  ctx.tools = r.tools;
  ctx.unit = r.unit;
  addTips(j["er"], r.er, ctx);
  addTips(j["ignored"], r.ignored, ctx);
  return j;
}

void addAnalysisMethods(Registry& m) {
  // {text, settings?, tools?, defaults?, unit?, closed?: [block keys], ignored?: [problem keys],
  //  typing?: line, mcodes?, pb?: {i, f, play, rev, cs}, count?: moves before, out?: false}
  //  -> {unit, outline, out, er, ignored, critical, cycle, pb, tools, settings, lnpos, used, idt, …}: one
  //  whole run of the analysis cycle. Problems carry `cat` ("c", "w" or "n") and `tip` (null when none); with
  //  out false the move list is left out (only its count, `moves`).
  m["analyse"] = [](const Json& a, AnalysisState& state) -> Streamed {
    const bool withMoves = !(a.contains("out") && a["out"].is_boolean() && !a["out"].get<bool>());
    const AnalysisInput in = analysisInputArg(a);
    AnalysisResult r = analyse(in);
    Streamed answer{analysisAnswer(in, r, false, false), {}};
    // The run becomes the caller's last analysis, which playback and the view work on; the
    // big parts are written from there.
    keepAnalysis(in, std::move(r), state);
    if (withMoves) answer.parts.push_back(movesPart("out", state.moves));
    answer.parts.push_back(linePositionsPart("lnpos", state.lnpos));
    return answer;
  };
}

}  // namespace tvx::api
