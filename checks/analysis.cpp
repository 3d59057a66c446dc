#include "checks/analysis.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

#include "checks/checks.h"
#include "checks/checks_internal.h"
#include "checks/problems.h"
#include "engine/lexer.h"
#include "engine/problem_kinds.h"
#include "engine/program_text.h"
#include "machine/stock_fit.h"

namespace tvx {
namespace {

// The entry keys a T word is matched against: the table's and the default list's.
std::vector<int> toolKeys(const ToolTable& tools, const ToolTable& defaults) {
  std::vector<int> keys;
  keys.reserve(tools.size() + defaults.size());
  for (const ToolEntry& t : tools) keys.push_back(t.n);
  for (const ToolEntry& t : defaults) keys.push_back(t.n);
  return keys;
}

// One interpretation with the machine checks over the current table.
InterpResult interpretWithChecks(const AnalysisInput& in, const Settings& settings, const ToolTable& tools,
                                 const std::vector<int>& mcodes, Unit unit,
                                 const std::vector<LineRange>& closed) {
  InterpInput ii;
  ii.settings = interpSettingsFrom(settings);
  ii.toolKeys = toolKeys(tools, in.defaults);
  ii.mcodes = mcodes;
  ii.unit = unit;
  ii.closed = closed;
  MachineChecks checks(settings, tools, unit);
  ii.checks = &checks;
  return interpretProgram(in.text, ii);
}

// The drill checks run after the interpretation, on the finished move list.
void runDrillChecks(const std::vector<Move>& moves, std::vector<Problem>& er, const ToolTable& tools,
                    Unit unit) {
  checkCentreDrillDepth(moves, er, tools, unit);
  checkOffCentreDrills(moves, er, tools, unit);
}

// What each tool does in the run, for the tools the program calls without naming them.
ToolUses toolUses(const std::vector<Move>& moves, const std::vector<int>& idt,
                  const std::vector<std::string_view>& lines, Unit unit) {
  const double u = unitScale(unit);
  const double onCentre = 0.0005 * u;
  ToolUses uses;
  std::vector<std::uint16_t> flags(lines.size(), 0);
  auto flagsOf = [&](int ln) -> std::uint16_t {
    if (ln < 0 || ln >= static_cast<int>(lines.size())) return 0;
    std::uint16_t& f = flags[static_cast<size_t>(ln)];
    if (!(f & checks::kRead)) f = checks::scanLine(lines[static_cast<size_t>(ln)]);
    return f;
  };
  std::map<int, int> insideVotes;  // per tool: inside threads minus outside ones
  for (size_t i = 0; i < moves.size(); ++i) {
    const Move& m = moves[i];
    if (m.tn == 0 || !m.feeds() || m.pts.size() < 2) continue;
    ToolUse& use = uses[m.tn];
    const Point& a = m.pts.front();
    const Point& b = m.pts.back();
    const bool alongZ = std::fabs(b.x - a.x) <= 1e-6 * u && std::fabs(b.z - a.z) > 1e-6 * u;
    const bool centred = std::fabs(a.x) <= onCentre && std::fabs(b.x) <= onCentre;
    const bool cycleThread = (flagsOf(m.ln) & (checks::kG76 | checks::kG92)) != 0;
    if (cycleThread || (m.mode == 32 && !centred)) {
      use.threads = true;
      // The tool leaves a thread pass outward on an OD thread, inward on an ID thread.
      if (alongZ && i + 1 < moves.size() && moves[i + 1].tn == m.tn && !moves[i + 1].pts.empty()) {
        const double dx = moves[i + 1].pts.back().x - b.x;
        if (std::fabs(dx) > 1e-6 * u) insideVotes[m.tn] += dx < 0 ? 1 : -1;
      }
      continue;
    }
    if (m.mode == 32) continue;  // a tap's G32 on centre
    if (alongZ && centred && b.z - a.z <= -0.05 * u) use.drillsOnCentre = true;
    double lo = a.x, hi = a.x;
    for (const Point& p : m.pts) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
    if (hi > onCentre && lo < -onCentre) use.facesPastCentre = true;
  }
  for (auto& [key, use] : uses) use.insideThread = insideVotes[key] > 0;
  for (int key : idt) uses[key].insideProfile = true;
  return uses;
}

}  // namespace

std::string crashPillText(int crashes) {
  if (crashes <= 0) return "";
  return "⚠ " + std::to_string(crashes) + (crashes == 1 ? " crash risk" : " crash risks");
}

AnalysisResult analyse(const AnalysisInput& in) {
  AnalysisResult r;
  const ProgramUnit pu = programUnit(in.text, in.marked);
  r.unit = pu.unit;
  r.unitSet = pu.set;
  const Unit unit = pu.unit;

  const std::vector<OutlineBlock> blocks = buildOutline(in.text);
  for (const auto& [first, last] : closedLineRanges(blocks, in.closed))
    r.closedRanges.push_back({first, last});

  const std::set<int> known = knownMCodes(in.mcodes);
  const std::vector<int> mcodes(known.begin(), known.end());
  // Settings written for a program in the other unit (another tab, the saved default, a file)
  // follow this program's unit.
  SettingsForUnit follow = settingsForUnit(in.settings, unit);
  r.settings = std::move(follow.settings);
  r.settingsMessage = std::move(follow.message);
  r.tools = in.tools;

  InterpResult run = interpretWithChecks(in, r.settings, r.tools, mcodes, unit, r.closedRanges);
  r.runs = 1;
  const std::vector<std::string_view> lines = splitLines(in.text);
  ToolTableChange change = completeToolTable(r.tools, in.defaults, run.used, run.idt, in.text, unit,
                                             toolUses(run.out, run.idt, lines, unit));
  if (!change.changed.empty()) {
    r.tools = std::move(change.tools);
    r.toolsChanged = std::move(change.changed);
    r.toolsMessage = std::move(change.message);
    run = interpretWithChecks(in, r.settings, r.tools, mcodes, unit, r.closedRanges);
    r.runs = 2;
  }

  std::vector<Problem> er = std::move(run.er);
  runDrillChecks(run.out, er, r.tools, unit);

  std::set<int> critical;
  for (Problem& p : er) {
    p.key = problemKey(p, lines);
    if (in.ignored.count(p.key)) {
      r.ignored.push_back(std::move(p));
      continue;
    }
    if (in.typing && p.ln == *in.typing) continue;  // held back until the line is left
    if (!p.w) critical.insert(p.ln);
    if (kindInfo(p.kind).crash) ++r.crashes;
    r.er.push_back(std::move(p));
  }
  r.critical.assign(critical.begin(), critical.end());

  std::set<int> tns;
  for (const Move& m : run.out)
    if (m.tn != 0) tns.insert(m.tn);
  r.toolCount = static_cast<int>(tns.size());

  r.cycle = estimateCycleTime(run.out, run.xt, r.settings, unit);

  const ToolNameLookup names = toolNameLookup(r.tools);
  const std::vector<std::optional<double>> times = blockTimes(blocks, run.out, r.cycle.total);
  r.outline.reserve(blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    OutlineRow row{blocks[i], "", times[i]};
    if (row.block.kind == "T") row.mean = toolWordMeaning(std::string_view(row.block.label).substr(1), names);
    r.outline.push_back(std::move(row));
  }

  r.out = std::move(run.out);
  r.lnpos = std::move(run.lnpos);
  r.used = std::move(run.used);
  r.idt = std::move(run.idt);
  r.xt = run.xt;

  r.playback = positionAfterAnalysis(in.playback, in.movesBefore, r.out);

  // A fresh tab's stock is sized at its first cut; the cycle then runs again on the new stock.
  // Only a fresh tab's stock is sized: the copy of the moves it reads is made for that one.
  if (!r.settings.freshStock || !isLathe(r.settings)) return r;
  StockFit fit = sizeFreshStock(r.settings, pathMoves(r.out, r.tools), unit);
  if (!fit.changed) return r;
  AnalysisInput next = in;
  next.settings = std::move(fit.settings);
  next.tools = r.tools;
  AnalysisResult again = analyse(next);
  again.freshMessage = std::move(fit.message);
  again.fit = true;
  again.runs += r.runs;
  if (again.settingsMessage.empty()) again.settingsMessage = std::move(r.settingsMessage);
  if (again.toolsChanged.empty()) {
    again.toolsChanged = std::move(r.toolsChanged);
    again.toolsMessage = std::move(r.toolsMessage);
  }
  return again;
}

}  // namespace tvx
