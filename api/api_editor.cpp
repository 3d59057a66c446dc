// API methods of the program editor: colouring data for changed lines, edit ranges, bookmark
// upkeep, undo step descriptions, find and quick find, and the right-click line edits.
#include <algorithm>
#include <cmath>
#include <set>

#include "api/api.h"
#include "engine/editor.h"
#include "engine/lexer.h"
#include "engine/program_text.h"

namespace tvx::api {
namespace {

bool flag(const Json& a, const char* name) {
  auto it = a.find(name);
  if (it == a.end() || it->is_null()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0;
  throw BadArgs(std::string("'") + name + "' must be 1 or 0");
}

int intArg(const Json& a, const char* name) {
  const double v = numberArg(a, name);
  if (!std::isfinite(v) || std::fabs(v) > 2e9) throw BadArgs(std::string("'") + name + "' is out of range");
  return static_cast<int>(std::floor(v));
}

const Json& listArg(const Json& a, const char* name) {
  auto it = a.find(name);
  if (it == a.end() || !it->is_array()) throw BadArgs(std::string("'") + name + "' must be a list");
  return *it;
}

std::vector<std::string> stringList(const Json& a, const char* name) {
  std::vector<std::string> out;
  for (const Json& v : listArg(a, name)) {
    if (!v.is_string()) throw BadArgs(std::string("'") + name + "' must be a list of texts");
    out.push_back(v.get<std::string>());
  }
  return out;
}

TokenClassCache& colourCache() {
  static TokenClassCache cache;
  return cache;
}

// {text, want: [line…]} -> {count, lm: "-012…" one character per line, pq: [line…],
// spans: [[[text, class]…] per wanted line], pqHint}. The motion classes and cycle targets
// read the whole text; spans are made only for the lines the editor has not coloured yet.
Json editorColours(const Json& a) {
  const std::string text = textArg(a, "text");
  const std::vector<std::string_view> lines = splitLines(text);
  const std::vector<std::optional<int>> motion = lineMotionClasses(lines);
  const std::set<std::uint64_t> targets = cycleTargetNumbers(lines);
  std::string lm(lines.size(), '-');
  Json pq = Json::array();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (motion[i]) lm[i] = static_cast<char>('0' + *motion[i]);
    if (!targets.empty() && isCycleTargetLine(lines[i], targets)) pq.push_back(i);
  }
  Json spans = Json::array();
  if (a.contains("want")) {
    for (const Json& w : listArg(a, "want")) {
      if (!w.is_number()) throw BadArgs("'want' must be a list of line numbers");
      const double v = w.get<double>();
      Json line = Json::array();
      if (v >= 0 && v < static_cast<double>(lines.size())) {
        for (const TokenSpan& s : *colourCache().classes(lines[static_cast<size_t>(v)]))
          line.push_back(Json::array({s.text, s.cls ? std::string(1, s.cls) : std::string()}));
      }
      spans.push_back(std::move(line));
    }
  }
  return Json{{"count", lines.size()},
              {"lm", std::move(lm)},
              {"pq", std::move(pq)},
              {"spans", std::move(spans)},
              {"pqHint", kCycleTargetHint}};
}

// "Settings: stock OD, max RPM +2 more", with "Tool Manager" first when the tools changed.
std::string settingsChange(const Json& before, const Json& after) {
  std::vector<std::string> names;
  auto part = [](const Json& snap, const char* key) {
    if (!snap.is_object()) return Json();
    auto it = snap.find(key);
    return it == snap.end() ? Json() : *it;
  };
  if (part(before, "t") != part(after, "t")) names.push_back("Tool Manager");
  const Json s0 = part(before, "s");
  const Json s1 = part(after, "s");
  std::set<std::string> keys;
  if (s0.is_object())
    for (auto it = s0.begin(); it != s0.end(); ++it) keys.insert(it.key());
  if (s1.is_object())
    for (auto it = s1.begin(); it != s1.end(); ++it) keys.insert(it.key());
  for (const std::string& k : keys) {
    const Json v0 = s0.is_object() && s0.contains(k) ? s0[k] : Json();
    const Json v1 = s1.is_object() && s1.contains(k) ? s1[k] : Json();
    if (v0 == v1) continue;
    const std::string name = settingHistoryName(k);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  if (names.empty()) return {};
  std::string out = "Settings: ";
  for (size_t i = 0; i < names.size() && i < 3; ++i) out += (i ? ", " : "") + names[i];
  if (names.size() > 3) out += " +" + std::to_string(names.size() - 3) + " more";
  return out;
}

// Cut to at most 140 characters (counted as the page counts them, by code point here).
std::string detailCut(const std::string& s) {
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (++chars > 140) return s.substr(0, i);
  }
  return s;
}

// {before, after, beforeSnap?, afterSnap?} -> {label, detail}: one undo step described.
Json historyDescribe(const Json& a) {
  const StepText t = describeTextChange(textArg(a, "before"), textArg(a, "after"));
  const std::string settings = settingsChange(a.value("beforeSnap", Json()), a.value("afterSnap", Json()));
  std::string label = t.label;
  if (!settings.empty()) label += (label.empty() ? "" : " · ") + settings;
  if (label.empty()) label = "No change";
  return Json{{"label", label}, {"detail", detailCut(t.detail)}};
}

// The tool's name for a T word's digits, when the tool list has that tool.
std::string toolName(const Json& tools, const std::string& digits) {
  if (!tools.is_array() || digits.empty() || digits.size() > 9) return {};
  const long v = std::stol(digits);
  const long tool = digits.size() > 2 ? v / 100 : v;
  const long offset = digits.size() > 2 ? v % 100 : v;
  auto named = [&](long key) -> std::string {
    for (const Json& t : tools) {
      if (t.is_object() && t.contains("n") && t["n"].is_number() &&
          t["n"].get<double>() == static_cast<double>(key)) {
        auto name = t.find("name");
        return name != t.end() && name->is_string() ? name->get<std::string>() : std::string();
      }
    }
    return {};
  };
  std::string name = named(offset == tool ? tool : tool * 100 + offset);
  if (name.empty() && offset != tool) name = named(tool);
  return name;
}

// {text, letter: T|F|S, caret, back?, tools?} -> {found, line?, msg}.
Json quickFindMethod(const Json& a) {
  const std::string text = textArg(a, "text");
  const std::string letter = textArg(a, "letter");
  if (letter != "T" && letter != "F" && letter != "S") throw BadArgs("'letter' must be T, F or S");
  const bool back = flag(a, "back");
  const std::optional<QuickFindHit> hit = quickFind(splitLines(text), letter[0], intArg(a, "caret"), back);
  if (!hit) {
    const char* what = letter == "T" ? "tool change" : letter == "F" ? "feed rate" : "spindle speed";
    return Json{{"found", false}, {"msg", std::string("No ") + what + " in this program"}};
  }
  std::string what = hit->word;
  if (letter == "T") {
    const std::string name = toolName(a.value("tools", Json()), hit->word.substr(1));
    if (!name.empty()) what += " – " + name;
  } else if (letter == "S") {
    if (hit->speedKind == "G50")
      what = "Max RPM " + hit->word + " (G50 limit)";
    else if (hit->speedKind == "G96")
      what = hit->word + " SFM (G96)";
    else if (hit->speedKind == "G97")
      what = hit->word + " RPM (G97)";
  }
  std::string msg = "Line " + std::to_string(hit->line + 1) + ": " + what;
  if (hit->wrapped) msg += back ? " (wrapped to the bottom)" : " (back to the top)";
  return Json{{"found", true}, {"line", hit->line}, {"msg", msg}};
}

// {lines, kind: "bdel"|"comment"} -> {lines, changed}.
Json lineEdit(const Json& a) {
  const std::vector<std::string> lines = stringList(a, "lines");
  const std::vector<std::string_view> views(lines.begin(), lines.end());
  const std::string kind = textArg(a, "kind");
  std::vector<std::string> out;
  if (kind == "bdel")
    out = toggleBlockDelete(views);
  else if (kind == "comment")
    out = toggleComment(views);
  else
    throw BadArgs("'kind' must be bdel or comment, not " + kind);
  return Json{{"lines", out}, {"changed", out != lines}};
}

}  // namespace

void addEditorMethods(Registry& m) {
  m["editorColours"] = editorColours;
  // {lines: [text…]} -> {spans: [[[text, class]…] per line]}: colouring of single lines, for
  // the lines just typed while the whole-text pass waits.
  m["editorSpans"] = [](const Json& a) {
    Json spans = Json::array();
    for (const std::string& line : stringList(a, "lines")) {
      Json one = Json::array();
      for (const TokenSpan& s : *colourCache().classes(line))
        one.push_back(Json::array({s.text, s.cls ? std::string(1, s.cls) : std::string()}));
      spans.push_back(std::move(one));
    }
    return Json{{"spans", std::move(spans)}};
  };
  // {before, after} -> {first, beforeEnd, afterEnd}: the lines an edit changed.
  m["editorChange"] = [](const Json& a) {
    const LineChange c = changedLines(textArg(a, "before"), textArg(a, "after"));
    return Json{{"first", c.first}, {"beforeEnd", c.beforeEnd}, {"afterEnd", c.afterEnd}};
  };
  // {marks, delta, caret} -> {marks}: bookmarks kept in step with an edit.
  m["bookmarksAdjust"] = [](const Json& a) {
    std::vector<int> marks;
    for (const Json& v : listArg(a, "marks")) {
      if (!v.is_number()) throw BadArgs("'marks' must be a list of line numbers");
      marks.push_back(static_cast<int>(v.get<double>()));
    }
    return Json{{"marks", adjustBookmarks(marks, intArg(a, "delta"), intArg(a, "caret"))}};
  };
  m["historyDescribe"] = historyDescribe;
  // {text, query, codeOnly?} -> {at: [offset…]} in the page's (UTF-16) offsets.
  m["findMatches"] = [](const Json& a) {
    return Json{{"at", findMatches(textArg(a, "text"), textArg(a, "query"), flag(a, "codeOnly"))}};
  };
  m["quickFind"] = quickFindMethod;
  m["lineEdit"] = lineEdit;
  // {line} -> {line: text with ";" or null}: the automatic semicolon on Enter.
  m["semiOnEnter"] = [](const Json& a) {
    const std::optional<std::string> line = semicolonOnEnter(textArg(a, "line"));
    return Json{{"line", line ? Json(*line) : Json(nullptr)}};
  };
}

}  // namespace tvx::api
