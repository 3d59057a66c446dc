// API methods on program text: the block reader, the unit, colouring classes, the outline.
#include <algorithm>
#include <cmath>
#include <set>

#include "api/api.h"
#include "api/records_json.h"
#include "engine/interp_problems.h"
#include "engine/lexer.h"
#include "engine/outline.h"
#include "engine/program_text.h"

namespace tvx::api {
namespace {

const char* unitName(Unit unit) { return unit == Unit::Millimetre ? "mm" : "inch"; }

// The unit marked for the program: used when the program has no G20/G21 (default inch).
Unit markedArg(const Json& args, const char* name) { return unitArg(args, name, "inch"); }

bool flagArg(const Json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  throw BadArgs(std::string("'") + name + "' must be 1 or 0");
}

Json wordJson(const Word& w) {
  Json j{{"l", std::string(1, w.letter)}, {"v", w.value}, {"raw", w.raw}, {"dp", w.dp}};
  if (w.comma) j["comma"] = true;  // ",C.05" or ",R.03": a corner into the next move
  return j;
}

// {text, unit, bdel} -> {lines}: every line read in order, with one variable table.
Json blocks(const Json& a) {
  const std::string text = textArg(a, "text");
  const Unit unit = programUnit(text, markedArg(a, "unit")).unit;
  const bool blockDelete = flagArg(a, "bdel");
  Variables vars;
  Json lines = Json::array();
  int ln = 0;
  for (std::string_view line : splitLines(text)) {
    const BlockRead read = readBlock(line, vars, unit, blockDelete);
    Json entry{{"ln", ln++}};
    if (read.kind == BlockKind::Skipped) {
      entry["skipped"] = true;
    } else if (read.kind == BlockKind::Malformed) {
      entry["malformed"] = read.code;
    } else {
      Json words = Json::array();
      for (const Word& w : read.block.words) words.push_back(wordJson(w));
      entry["words"] = std::move(words);
      Json dpl = Json::array();
      for (const UnpointedWord& d : read.block.dpl) dpl.push_back(problems::unpointedText(d));
      entry["dpl"] = std::move(dpl);
    }
    lines.push_back(std::move(entry));
  }
  return Json{{"unit", unitName(unit)}, {"lines", std::move(lines)}};
}

Json unitAnswer(const ProgramUnit& u) {
  Json answer{{"unit", unitName(u.unit)}, {"set", u.set}, {"text", unitReadout(u)}, {"hint", unitHint(u)}};
  if (u.set) answer["code"] = u.unit == Unit::Millimetre ? "G21" : "G20";
  return answer;
}

// The marked unit comes as `marked`, or as `unit` like every other method.
Unit markedOf(const Json& a) { return a.contains("marked") ? markedArg(a, "marked") : markedArg(a, "unit"); }

// One shared colouring cache, as the editor re-colours line by line on every keystroke.
TokenClassCache& tokenCache() {
  static TokenClassCache cache;
  return cache;
}

// A line index argument, clamped to 0..count; `fallback` when absent.
size_t lineArg(const Json& a, const char* name, size_t count, size_t fallback) {
  if (!a.contains(name) || a[name].is_null()) return fallback;
  const double v = numberArg(a, name);
  if (!(v > 0)) return 0;
  return v >= static_cast<double>(count) ? count : static_cast<size_t>(v);
}

// {text, from?, to?} -> {lines: [{ln, spans: [[text, class]…], lm, pq}]}; class "" is plain,
// "n pq" a cycle target. The motion classes and targets read the whole text; only lines
// from..to-1 are answered, so the editor can colour what is visible.
Json tokens(const Json& a) {
  const std::string text = textArg(a, "text");
  const std::vector<std::string_view> lines = splitLines(text);
  const std::vector<std::optional<int>> motion = lineMotionClasses(lines);
  const std::set<std::uint64_t> targets = cycleTargetNumbers(lines);
  const size_t from = lineArg(a, "from", lines.size(), 0);
  const size_t to = std::max(from, lineArg(a, "to", lines.size(), lines.size()));
  Json out = Json::array();
  for (size_t i = from; i < to; ++i) {
    const bool pq = isCycleTargetLine(lines[i], targets);
    bool marked = false;
    Json spans = Json::array();
    for (const TokenSpan& s : *tokenCache().classes(lines[i])) {
      std::string cls = s.cls ? std::string(1, s.cls) : std::string();
      if (pq && !marked && s.cls == 'n') {
        cls += " pq";
        marked = true;
      }
      spans.push_back(Json::array({s.text, cls}));
    }
    out.push_back(Json{{"ln", static_cast<int>(i)},
                       {"spans", std::move(spans)},
                       {"lm", motion[i] ? Json(lineMotionClassName(*motion[i])) : Json(nullptr)},
                       {"pq", pq}});
  }
  return Json{{"lines", std::move(out)}, {"pqHint", kCycleTargetHint}};
}

// A lookup over ToolEntry records ({n, name, …}) as the page keeps them.
ToolNameLookup toolLookup(const Json& tools) {
  if (!tools.is_array()) throw BadArgs("'tools' must be a list of tool entries");
  auto names = std::make_shared<std::map<int, std::string>>();
  for (const Json& t : tools) {
    if (!t.is_object() || !t.contains("n") || !t["n"].is_number()) continue;
    const double n = t["n"].get<double>();
    if (!(n >= 0 && n <= 1e9) || n != std::floor(n)) continue;  // not a tool key
    const auto name = t.find("name");
    (*names)[t["n"].get<int>()] = name != t.end() && name->is_string() ? name->get<std::string>() : "";
  }
  return [names](int n) -> std::optional<std::string> {
    auto it = names->find(n);
    if (it == names->end()) return std::nullopt;
    return it->second;
  };
}

// {text, tools?, closed?} -> {blocks, closedRanges}. With tools, T blocks carry `mean`.
Json outline(const Json& a) {
  const std::vector<OutlineBlock> found = buildOutline(textArg(a, "text"));
  Json list = Json::array();
  const bool withTools = a.contains("tools") && !a["tools"].is_null();
  const ToolNameLookup lookup = withTools ? toolLookup(a["tools"]) : ToolNameLookup{};
  for (const OutlineBlock& b : found) {
    Json j = b;
    if (withTools && b.kind == "T") j["mean"] = toolWordMeaning(std::string_view(b.label).substr(1), lookup);
    list.push_back(std::move(j));
  }
  std::set<std::string> closed;
  if (auto it = a.find("closed"); it != a.end() && !it->is_null()) {
    if (!it->is_array()) throw BadArgs("'closed' must be a list of block keys");
    for (const Json& k : *it) {
      if (k.is_string()) closed.insert(k.get<std::string>());
    }
  }
  return Json{{"blocks", std::move(list)}, {"closedRanges", closedLineRanges(found, closed)}};
}

// {blocks, moves, total?} -> {times: [{time, hint} or null per block]}.
Json outlineTimes(const Json& a) {
  auto list = [&](const char* name) {
    auto it = a.find(name);
    if (it == a.end() || !it->is_array()) throw BadArgs(std::string("'") + name + "' must be a list");
    return *it;
  };
  const std::vector<OutlineBlock> found = list("blocks").get<std::vector<OutlineBlock>>();
  const std::vector<Move> moves = list("moves").get<std::vector<Move>>();
  std::optional<double> total;
  if (auto it = a.find("total"); it != a.end() && it->is_number()) total = it->get<double>();
  const std::vector<std::optional<double>> times = blockTimes(found, moves, total);
  Json out = Json::array();
  bool first = true;
  for (size_t i = 0; i < found.size(); ++i) {
    const bool whole = first && found[i].kind == "O";
    if (found[i].kind == "O") first = false;
    if (!times[i]) {
      out.push_back(nullptr);
      continue;
    }
    out.push_back(Json{{"sec", *times[i]},
                       {"time", formatDuration(*times[i])},
                       {"hint", whole ? kWholeProgramTimeHint : kBlockTimeHint}});
  }
  return Json{{"times", std::move(out)}};
}

std::uint64_t wholeArg(const Json& a, const char* name) {
  const double v = numberArg(a, name);
  if (!(v >= 0 && v <= 9e18) || v != std::floor(v))
    throw BadArgs(std::string("'") + name + "' must be a whole number, not negative");
  return static_cast<std::uint64_t>(v);
}

}  // namespace

void addTextMethods(Registry& m) {
  m["blocks"] = blocks;
  // {text, marked} -> {unit, set, code?, text, hint}: the unit and its readout.
  m["unit"] = [](const Json& a) { return unitAnswer(programUnit(textArg(a, "text"), markedOf(a))); };
  // {text, marked} -> {marked, changed, msg}: flips the marked unit unless the program sets it.
  m["switchUnit"] = [](const Json& a) {
    const UnitSwitch s = switchMarkedUnit(textArg(a, "text"), markedOf(a));
    return Json{{"marked", unitName(s.marked)}, {"changed", s.changed}, {"msg", s.msg}};
  };
  m["tokens"] = tokens;
  m["outline"] = outline;
  m["outlineTimes"] = outlineTimes;
  // {text, number, start} -> {ln}: the N line a P/Q or M97 points to, -1 when none.
  m["findNLine"] = [](const Json& a) {
    const std::string text = textArg(a, "text");
    const double start = numberArg(a, "start");
    return Json{{"ln", findNLine(splitLines(text), wholeArg(a, "number"),
                                 static_cast<int>(std::clamp(start, -1.0, 2e9)))}};
  };
  // {text} -> {lines: {"number": line}}: the O line of every program number.
  m["programNumberLines"] = [](const Json& a) {
    const std::string text = textArg(a, "text");
    Json map = Json::object();
    for (const auto& [number, line] : programNumberLines(splitLines(text)))
      map[std::to_string(number)] = line;
    return Json{{"lines", std::move(map)}};
  };
  // {text} -> {numbers}: the N numbers canned cycles point to.
  m["cycleTargets"] = [](const Json& a) {
    const std::string text = textArg(a, "text");
    return Json{{"numbers", cycleTargetNumbers(splitLines(text))}};
  };
}

}  // namespace tvx::api
