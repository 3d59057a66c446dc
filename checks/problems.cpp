/*
 * Turns a Problem record into what a row of the problem list needs: a one-letter severity taken
 * from the kind's table entry, a crash flag, a tool tag built from the problem's tool code and
 * that tool's trimmed name, an ignore key made of the message and the trimmed line, and a likeness
 * key that blurs numbers and quotations. Each function reads only its arguments and the kind
 * table.
 */
#include "checks/problems.h"

#include "engine/lexer.h"
#include "engine/problem_kinds.h"

namespace tvx {
namespace {

// A line's text without the blanks at either end, nor the carriage return of a CRLF file.
std::string_view trimLine(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string problemCategory(const Problem& problem) {
  // An Unknown record has no table entry to rely on, so its own warning flag chooses between
  // warning and critical.
  if (problem.kind == ProblemKind::Unknown) return problem.w ? "w" : "c";
  switch (kindInfo(problem.kind).severity) {
    case Severity::Critical:
      return "c";
    case Severity::Note:
      return "n";
    case Severity::Warning:
      break;
  }
  // A Warning, and any severity the switch does not name, ends here as "w".
  return "w";
}

bool isCrashRisk(const Problem& problem) { return kindInfo(problem.kind).crash; }

std::string problemToolTag(const Problem& problem, const ToolTable& tools) {
  // A tool number of 0 or an empty tool code means there is no tool, and a program-wide kind gets
  // no tag even when a tool is active.
  if (problem.tn == 0 || problem.tc.empty() || kindInfo(problem.kind).programWide) return "";
  std::string tag = problem.tc;
  const ToolEntry* entry = findTool(tools, problem.tn);
  if (entry && !trimBlanks(entry->name).empty()) tag += " · " + std::string(trimBlanks(entry->name));
  return tag;
}

std::string problemKey(const Problem& problem, const std::vector<std::string_view>& lines) {
  std::string_view text;
  // A negative index or one past the end leaves the text empty, so the key ends at "|": for
  // example, ln 7 with two lines gives "M|".
  if (problem.ln >= 0 && static_cast<size_t>(problem.ln) < lines.size())
    text = lines[static_cast<size_t>(problem.ln)];
  std::string key = problem.msg;
  key += '|';
  key += trimLine(text);
  return key;
}

bool isLike(const Problem& one, const Problem& other) {
  return one.w && other.w && one.kind == other.kind && likenessKey(one.msg) == likenessKey(other.msg);
}

std::string likenessKey(std::string_view message) {
  static constexpr std::string_view open = "“", close = "”", ellipsis = "…";
  std::string key;
  size_t i = 0;
  while (i < message.size()) {
    const char c = message[i];
    // A dot only starts a number when a digit follows it, so a sentence-ending period is kept;
    // "Z-0.3300 on 4" becomes "Z-# on #".
    if (isDigit(c) || (c == '.' && i + 1 < message.size() && isDigit(message[i + 1]))) {
      while (i < message.size() && (isDigit(message[i]) || message[i] == '.')) ++i;
      key += '#';
      continue;
    }
    // An opening quote with no closing quote is copied byte by byte like any other text.
    if (message.substr(i, open.size()) == open) {
      const size_t end = message.find(close, i + open.size());
      if (end != std::string_view::npos) {
        key += open;
        key += ellipsis;
        key += close;
        i = end + close.size();
        continue;
      }
    }
    key += c;
    ++i;
  }
  // Count characters, not bytes: the messages hold dashes and quotation marks.
  size_t chars = 0, at = 0;
  for (; at < key.size(); ++at) {
    // UTF-8 continuation bytes are passed over without being counted, so the cut after 60
    // characters never splits a dash or a quotation mark.
    if ((static_cast<unsigned char>(key[at]) & 0xC0) == 0x80) continue;
    if (chars == 60) break;
    ++chars;
  }
  key.resize(at);
  return key;
}

}  // namespace tvx
