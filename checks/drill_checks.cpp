// The drill checks on the finished move list: centre-drill countersinks against the
// centre-hole chart, and drills that feed in Z away from the centre.
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "checks/check_problems.h"
#include "checks/checks.h"
#include "checks/checks_internal.h"
#include "engine/lexer.h"

namespace tvx {
namespace {

// The countersink the centre-hole chart calls for with a centre drill size, in inches.
struct ChartCall {
  double a = 0;
  std::string fraction;
  std::string weight;
};

std::optional<ChartCall> chartCall(int size) {
  for (const CenterHoleRow& row : centerHoleChart())
    if (row.drill == size) return ChartCall{row.aValue, row.a, row.weight};
  // Sizes the chart leaves out, as the size selector labels them.
  if (size == 1) return ChartCall{0.125, "1/8", "1 lb"};
  if (size == 6) return ChartCall{0.5, "1/2", "~250 lb"};
  return std::nullopt;
}

void addProblem(std::vector<Problem>& er, const Move& m, Problem p, const Point& at, std::string ckey = {}) {
  p.ln = m.ln;
  p.pt = at;
  if (m.tn != 0) {
    p.tc = m.tool;
    p.tn = m.tn;
  }
  p.ckey = std::move(ckey);
  er.push_back(std::move(p));
}

bool wordChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }

// True when the name holds the word with no letter or digit joined on either side.
bool hasWord(const std::string& upperName, std::string_view word) {
  for (size_t at = upperName.find(word); at != std::string::npos; at = upperName.find(word, at + 1)) {
    const size_t end = at + word.size();
    if ((at == 0 || !wordChar(upperName[at - 1])) && (end == upperName.size() || !wordChar(upperName[end])))
      return true;
  }
  return false;
}

}  // namespace

void checkCentreDrillDepth(const std::vector<Move>& moves, std::vector<Problem>& er, const ToolTable& tools,
                           Unit unit) {
  const double u = unit == Unit::Millimetre ? 25.4 : 1;
  size_t i = 0;
  while (i < moves.size()) {
    const Move& first = moves[i];
    const ToolEntry* tool = findTool(tools, first.tn);
    if (!first.feeds() || !tool || tool->type != ToolType::Center || tool->bd <= 0 || tool->csz.empty()) {
      ++i;
      continue;
    }
    // One run: the centre drill's moves until the next tool; rapids between pecks do not end
    // it, so a pecked hole is judged by its last depth. Its deepest cutting point.
    const Move* deepestMove = &first;
    Point deepest = first.pts.front();
    size_t j = i;
    for (; j < moves.size() && moves[j].tn == first.tn; ++j) {
      if (!moves[j].feeds()) continue;
      for (const Point& p : moves[j].pts)
        if (p.z < deepest.z) {
          deepest = p;
          deepestMove = &moves[j];
        }
    }
    i = j;
    const int size = std::atoi(tool->csz.c_str());
    const std::optional<ChartCall> call = chartCall(size);
    if (!call || !(deepest.z < 0)) continue;
    const double made = 2 * cutRadiusAt(*tool, -deepest.z);
    if (std::fabs(made / u - call->a) <= 0.016) continue;
    const std::string ckey =
        checks::cat(std::to_string(first.tn), "|", problems::drillLengthText(deepest.z, unit));
    if (std::any_of(er.begin(), er.end(), [&ckey](const Problem& p) { return p.ckey == ckey; })) continue;
    std::optional<double> right = depthForCountersink(*tool, call->a * u);
    if (right) right = -*right;
    addProblem(
        er, *deepestMove,
        problems::centreDrillDepth(size, deepest.z, made, call->fraction, call->a, call->weight, right, unit),
        deepest, ckey);
  }
}

void checkOffCentreDrills(const std::vector<Move>& moves, std::vector<Problem>& er, const ToolTable& tools,
                          Unit unit) {
  const double u = unit == Unit::Millimetre ? 25.4 : 1;
  std::set<std::pair<int, std::string>> said;
  for (size_t i = 0; i < moves.size(); ++i) {
    const Move& m = moves[i];
    if (!m.feeds() || m.pts.empty()) continue;
    const Point& a = m.pts.front();
    const Point& b = m.pts.back();
    if (std::fabs(b.x - a.x) > 1e-6 || std::fabs(b.z - a.z) < 1e-6 || std::fabs(a.x) <= 0.0005 * u) continue;
    const ToolEntry* tool = findTool(tools, m.tn);
    const std::string name = tool ? upperCase(tool->name) : std::string();
    std::string kind;
    if (name.find("TAP") != std::string::npos) {
      kind = "tap";
    } else if (tool && tool->type == ToolType::Center) {
      kind = "center drill";
    } else if ((tool && isDrillType(tool->type)) || hasWord(name, "DRILL") || hasWord(name, "TAP") ||
               hasWord(name, "TAPPER") || hasWord(name, "CENTER") || hasWord(name, "CNTR")) {
      kind = "drill";
    } else if (m.mode == 32 && i + 1 < moves.size()) {
      // A G32 in and a G32 back out at the same X is a rigid tap.
      const Move& back = moves[i + 1];
      if (back.mode == 32 && back.feeds() && !back.pts.empty() &&
          std::fabs(back.pts.front().x - b.x) <= 1e-6 && std::fabs(back.pts.back().x - b.x) <= 1e-6 &&
          (back.pts.back().z - back.pts.front().z) * (b.z - a.z) < 0)
        kind = "tap";
    }
    if (kind.empty()) continue;
    if (!said.insert({m.tn, problems::drillLengthText(2 * a.x, unit)}).second) continue;
    const std::string tword = m.tool.empty() ? checks::cat("T", std::to_string(m.tn)) : m.tool;
    addProblem(er, m, problems::offCentreDrill(kind, tword, 2 * a.x, unit), a);
  }
}

}  // namespace tvx
