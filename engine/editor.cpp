/*
 * Pure text logic behind the editor. changedLines finds the differing block between two texts by
 * stripping equal leading and trailing lines, and describeTextChange builds undo labels on it,
 * while adjustBookmarks shifts bookmark lines by an edit's line-count change. findMatches searches
 * the raw text. quickFind scans whole lines in a circle for a T, F or S word through codeUpper and
 * quickWord. The toggles and semicolonOnEnter take lines and return new text, keeping no state
 * between calls.
 */
#include "engine/editor.h"

#include <algorithm>
#include <map>

#include "engine/lexer.h"

namespace tvx {
namespace {

std::string_view trim(std::string_view s) { return trimBlanks(s); }

size_t leadingBlanks(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && isBlank(s[i])) ++i;
  return i;
}

// One whole parenthesised comment: "(" first, its first ")" last.
bool isWholeComment(std::string_view trimmed) {
  return trimmed.size() >= 2 && trimmed.front() == '(' && trimmed.find(')') == trimmed.size() - 1;
}

// UTF-16 length of one UTF-8 lead byte's character: 2 for four-byte sequences, 0 for
// continuation bytes, else 1.
int utf16Units(unsigned char c) {
  // Continuation bytes (10xxxxxx) add nothing because their lead byte already counted the
  // character; lead bytes of 0xF0 and above start characters that take a surrogate pair, so "é"
  // (C3 A9) counts 1 and a four-byte emoji counts 2.
  if ((c & 0xC0) == 0x80) return 0;
  return c >= 0xF0 ? 2 : 1;
}

std::string plural(int n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// The code of a line without any comment, upper case, as quick find reads it.
std::string codeUpper(std::string_view line) {
  std::string code = codePart(line);
  for (char& c : code) c = upperChar(c);
  return code;
}

// A G code (optional leading zeros) in the code, not after a letter, not followed by a digit.
bool hasG(std::string_view code, int number) {
  const std::string digits = std::to_string(number);
  for (size_t i = 0; i < code.size(); ++i) {
    // The G must begin a word: in "XG50" the G follows a letter and is passed over.
    if (code[i] != 'G' || (i > 0 && isLetter(code[i - 1]))) continue;
    size_t j = i + 1;
    while (j < code.size() && code[j] == '0') ++j;
    // Leading zeros are skipped first, so "G096" matches 96, and the digit check after the number
    // stops "G960" from matching 96.
    if (code.compare(j, digits.size(), digits) == 0 &&
        !(j + digits.size() < code.size() && isDigit(code[j + digits.size()])))
      return true;
  }
  return false;
}

std::string word(char letter, std::string_view number) {
  std::string out;
  out.reserve(number.size() + 1);
  out.push_back(letter);
  out.append(number);
  return out;
}

// The T, F or S word of the code ("T0101", "F-.01"), or empty.
std::string quickWord(std::string_view code, char letter) {
  for (size_t i = 0; i < code.size(); ++i) {
    if (code[i] != letter || (i > 0 && isLetter(code[i - 1]))) continue;
    size_t j = i + 1;
    while (j < code.size() && code[j] == ' ') ++j;
    // T takes digits only, so a sign or point ends it; a T with no digits is passed over and the
    // scan goes on to the next T.
    if (letter == 'T') {
      size_t k = j;
      while (k < code.size() && isDigit(code[k])) ++k;
      if (k > j) return word(letter, code.substr(j, k - j));
      continue;
    }
    size_t k = j;
    if (k < code.size() && (code[k] == '+' || code[k] == '-')) ++k;
    // F and S need a digit or point after an optional sign, else the scan continues; "F-.01"
    // yields "F-.01".
    if (k >= code.size() || !(isDigit(code[k]) || code[k] == '.')) continue;
    while (k < code.size() && (isDigit(code[k]) || code[k] == '.')) ++k;
    return word(letter, code.substr(j, k - j));
  }
  return {};
}

bool skippedForQuickFind(std::string_view line) {
  const std::string_view t = trim(line);
  if (t.empty() || t.front() == '%') return true;
  return trim(codePart(t)).empty();  // comment-only
}

}  // namespace

LineChange changedLines(std::string_view before, std::string_view after) {
  const std::vector<std::string_view> a = splitLines(before);
  const std::vector<std::string_view> b = splitLines(after);
  size_t head = 0;
  const size_t most = std::min(a.size(), b.size());
  while (head < most && a[head] == b[head]) ++head;
  size_t tail = 0;
  while (tail < most - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
  return LineChange{static_cast<int>(head), static_cast<int>(a.size() - tail),
                    static_cast<int>(b.size() - tail)};
}

std::vector<int> adjustBookmarks(const std::vector<int>& marks, int delta, int caret) {
  std::vector<int> out;
  for (int m : marks) {
    // Negative entries are dropped.
    if (m < 0) continue;
    if (delta < 0 && m > caret && m <= caret - delta) continue;  // its line was removed
    // With caret 5 and delta −2, marks 6 and 7 go and 8 becomes 6; with delta +3, caret − delta is
    // 2, so mark 3 becomes 6 while mark 2 stays.
    out.push_back(m > caret - delta ? m + delta : m);
  }
  // Sorting and removing duplicates keep the result ordered and merge marks that landed on the
  // same line.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

StepText describeTextChange(std::string_view before, std::string_view after) {
  if (before == after) return {};
  const LineChange c = changedLines(before, after);
  const int removed = c.beforeEnd - c.first;
  const int added = c.afterEnd - c.first;
  const std::string at = " at line " + std::to_string(c.first + 1);
  if (removed == 0) return {"Added " + plural(added, "line") + at, ""};
  if (added == 0) return {"Removed " + plural(removed, "line") + at, ""};
  // Only a one-for-one line replacement gets a detail; c.first indexes both splits because every
  // line before it is equal in both texts.
  if (removed == 1 && added == 1) {
    const std::vector<std::string_view> a = splitLines(before);
    const std::vector<std::string_view> b = splitLines(after);
    return {"Edited line " + std::to_string(c.first + 1),
            std::string(trim(a[c.first])) + " → " + std::string(trim(b[c.first]))};
  }
  return {"Changed lines " + std::to_string(c.first + 1) + "–" +
              std::to_string(c.first + std::max(removed, added)),
          ""};
}

std::string settingHistoryName(std::string_view key) {
  static const std::map<std::string_view, const char*> names = {
      {"a", "stock OD"},          {"b", "stock length"},     {"id", "stock ID"},
      {"fa", "face stock"},       {"jg", "jaw grip"},        {"jl", "jaw length"},
      {"jh", "jaw height"},       {"cd", "chuck size"},      {"stock", "part stock on/off"},
      {"chuck", "chuck on/off"},  {"sr", "steady rest"},     {"srz", "steady rest distance"},
      {"crash", "crash checks"},  {"rr", "rapid rate"},      {"mx", "max RPM"},
      {"tc", "tool change time"}, {"type", "machine type"},  {"dia", "diameter mode"},
      {"edge", "edge warnings"},  {"autoflip", "auto flip"}, {"bdel", "block delete"},
      {"xm", "X travel"},         {"z0", "Z travel"},        {"z1", "Z travel"},
      {"hx", "home X"},           {"hz", "home Z"},          {"rsim", "G0 playback speed"},
  };
  auto it = names.find(key);
  // Unknown keys come back unchanged; "z0" and "z1" share one name.
  return it != names.end() ? it->second : std::string(key);
}

std::vector<size_t> findMatches(std::string_view text, std::string_view query, bool codeOnly) {
  std::vector<size_t> out;
  // An empty query, or one longer than the whole text, gives no matches.
  if (query.empty() || query.size() > text.size()) return out;
  std::string q(query);
  for (char& c : q) c = upperChar(c);
  bool inComment = false;
  size_t units = 0;  // UTF-16 offset of text[i]
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // With codeOnly, a match may not start on the "(" itself nor anywhere after it until ")" or a
    // newline.
    if (i + q.size() <= text.size() && !(codeOnly && (inComment || c == '('))) {
      size_t k = 0;
      while (k < q.size() && upperChar(text[i + k]) == q[k]) ++k;
      if (k == q.size()) out.push_back(units);
    }
    // The comment state changes after the match test, so a match starting on the closing ")" still
    // counts as inside the comment.
    if (c == '(')
      inComment = true;
    else if (c == ')' || c == '\n')
      inComment = false;
    // i walks bytes but units advances by the lead-byte rule, so the offsets pushed above are in
    // UTF-16 units.
    units += utf16Units(static_cast<unsigned char>(c));
  }
  return out;
}

std::optional<QuickFindHit> quickFind(const std::vector<std::string_view>& lines, char letter, int caret,
                                      bool backwards) {
  const int n = static_cast<int>(lines.size());
  if (n == 0) return std::nullopt;
  // An out-of-range caret is clamped into the line range first.
  caret = std::clamp(caret, 0, n - 1);
  for (int step = 1; step <= n; ++step) {
    const int i = backwards ? ((caret - step) % n + n) % n : (caret + step) % n;
    if (skippedForQuickFind(lines[i])) continue;
    const std::string code = codeUpper(lines[i]);
    std::string word = quickWord(code, letter);
    if (word.empty()) continue;
    QuickFindHit hit;
    hit.line = i;
    hit.word = std::move(word);
    // Going past the end (or the start, backwards) to reach i marks the hit wrapped, including
    // landing on the caret line after a full round.
    hit.wrapped = backwards ? i >= caret : i <= caret;
    // For S hits the first of G50, G96 and G97 found in that line's code is reported.
    if (letter == 'S') {
      if (hasG(code, 50))
        hit.speedKind = "G50";
      else if (hasG(code, 96))
        hit.speedKind = "G96";
      else if (hasG(code, 97))
        hit.speedKind = "G97";
    }
    return hit;
  }
  return std::nullopt;
}

std::vector<std::string> toggleBlockDelete(const std::vector<std::string_view>& lines) {
  // all stays true when every line is blank, and the second loop then leaves each line as it was.
  bool all = true;
  for (std::string_view l : lines) {
    const std::string_view t = trim(l);
    if (!t.empty() && t.front() != '/') all = false;
  }
  std::vector<std::string> out;
  for (std::string_view l : lines) {
    std::string line(l);
    const size_t at = leadingBlanks(l);
    if (!trim(l).empty()) {
      // When all lines carry "/", the character at the first non-blank position is that "/", so it
      // is erased; otherwise marked lines stay and only unmarked ones gain one.
      if (all)
        line.erase(at, 1);
      else if (l[at] != '/')
        line.insert(line.begin() + static_cast<std::ptrdiff_t>(at), '/');
    }
    out.push_back(std::move(line));
  }
  return out;
}

std::vector<std::string> toggleComment(const std::vector<std::string_view>& lines) {
  bool all = true;
  for (std::string_view l : lines) {
    const std::string_view t = trim(l);
    // isWholeComment needs the first ")" to be the last character, so "(A)(B)" is not one whole
    // comment.
    if (!t.empty() && !isWholeComment(t)) all = false;
  }
  std::vector<std::string> out;
  for (std::string_view l : lines) {
    const std::string_view t = trim(l);
    if (t.empty()) {
      out.emplace_back(l);
    } else if (all) {
      out.push_back(std::string(l.substr(0, leadingBlanks(l))) +
                    std::string(trim(t.substr(1, t.size() - 2))));
    } else {
      // Wrapping strips every parenthesis and the leading blanks, so "  G0 (rapid)" becomes "(G0
      // rapid)" with no indent.
      std::string inner;
      for (char c : t)
        if (c != '(' && c != ')') inner += c;
      std::string wrapped(1, '(');
      wrapped.append(trim(inner));
      wrapped.push_back(')');
      out.push_back(std::move(wrapped));
    }
  }
  return out;
}

std::optional<std::string> semicolonOnEnter(std::string_view line) {
  const std::string_view t = trim(line);
  // A ";" anywhere in the line, even inside a comment, counts as already having one.
  if (t.empty() || t.front() == '%' || isWholeComment(t) || line.find(';') != std::string_view::npos)
    return std::nullopt;
  std::string_view kept = line;
  while (!kept.empty() && isBlank(kept.back())) kept.remove_suffix(1);
  return std::string(kept) + ";";
}

}  // namespace tvx
