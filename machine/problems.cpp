/*
 * Classifies problem messages by their text, where fixed openings and fragments mark a warning as
 * a note or a message as program-wide. The public functions read a Problem's warning flag, tool
 * number, tool code and message. likenessKey folds numbers and quotations out of a message so that
 * similar messages compare equal.
 */
#include "machine/problems.h"

#include "engine/lexer.h"

namespace tvx {
namespace {

bool startsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// "O", one or more digits, then `tail` ("O0102 is not called – …").
bool startsWithProgramNumber(std::string_view text, std::string_view tail) {
  // Needs at least one digit after the O. Example: "O0102 is not called – x" matches, but "O is
  // not called" does not.
  if (text.empty() || text[0] != 'O') return false;
  size_t i = 1;
  while (i < text.size() && isDigit(text[i])) ++i;
  return i > 1 && startsWith(text.substr(i), tail);
}

// "Center #", digits, ": going to".
bool isCentreDrillNote(std::string_view text) {
  constexpr std::string_view head = "Center #";
  if (!startsWith(text, head)) return false;
  size_t i = head.size();
  const size_t digits = i;
  while (i < text.size() && isDigit(text[i])) ++i;
  return i > digits && startsWith(text.substr(i), ": going to");
}

bool isNote(std::string_view m) {
  return startsWith(m, "Grind relief? ") || contains(m, "looks like a subprogram, but nothing calls it") ||
         startsWithProgramNumber(m, " is not called – ") || contains(m, "G91 incremental mode is on") ||
         contains(m, "isn’t a standard code") || startsWith(m, "Edge not broken") ||
         contains(m, "sharp outside edges") || contains(m, "is closed") ||
         startsWith(m, "Rapids hit the stock") || startsWith(m, "This program cuts to Z") ||
         isCentreDrillNote(m);
}

// Messages about the whole program, which name no cutting tool even when one was active.
bool isProgramWide(std::string_view m) {
  return startsWith(m, "Program ") || startsWith(m, "Rapids hit the stock") ||
         startsWith(m, "This program cuts") || startsWithProgramNumber(m, " looks like") ||
         startsWith(m, "Jaw grip depth") || startsWith(m, "More lines with no decimal");
}

}  // namespace

std::string problemCategory(const Problem& problem) {
  // Any problem without the warning flag is critical, whatever its text. Notes are the warnings
  // whose text isNote recognises.
  if (!problem.w) return "c";
  return isNote(problem.msg) ? "n" : "w";
}

bool isCrashRisk(const Problem& problem) { return !problem.w && startsWith(problem.msg, "CRASH"); }

std::string problemToolTag(const Problem& problem, const ToolTable& tools) {
  // Example: tc "T0101" with a tool named "OD ROUGH" gives "T0101 · OD ROUGH", and a blank name
  // leaves just the code.
  if (problem.tn == 0 || problem.tc.empty() || isProgramWide(problem.msg)) return "";
  std::string tag = problem.tc;
  const ToolEntry* entry = findTool(tools, problem.tn);
  if (entry && !trimBlanks(entry->name).empty()) tag += " · " + std::string(trimBlanks(entry->name));
  return tag;
}

std::string likenessKey(std::string_view message) {
  static constexpr std::string_view open = "“", close = "”", ellipsis = "…";
  std::string key;
  size_t i = 0;
  while (i < message.size()) {
    const char c = message[i];
    // A run of digits and dots becomes one #, and a lone dot starts a number only before a digit.
    // Example: "T0101 at X1.5" becomes "T# at X#".
    if (isDigit(c) || (c == '.' && i + 1 < message.size() && isDigit(message[i + 1]))) {
      while (i < message.size() && (isDigit(message[i]) || message[i] == '.')) ++i;
      key += '#';
      continue;
    }
    // A quotation without its closing mark is copied as it stands.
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
    // UTF-8 continuation bytes are skipped, so the cut falls before the first byte of the 61st
    // character and never splits one.
    if ((static_cast<unsigned char>(key[at]) & 0xC0) == 0x80) continue;
    if (chars == 60) break;
    ++chars;
  }
  key.resize(at);
  return key;
}

}  // namespace tvx
