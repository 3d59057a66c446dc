/*
 * Builds the outline of a program from its text: one block for each O line, one for each line
 * whose first T word does not cancel the offset, and one for each G71–G73 profile found through
 * its P and Q numbers. An O block runs to the line before the next O line and a tool block to the
 * line before the next O or tool line, both else to the text's end. The blocks are sorted by start
 * line and keyed by kind, label and a running count, which closedLineRanges matches against the
 * closed keys. The other functions describe a T word, format a duration and total each block's
 * move time.
 */
#include "engine/outline.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

#include "engine/lexer.h"
#include "engine/program_text.h"

namespace tvx {
namespace {

// Outline words stand at the start of the code or after a character that cannot be part
// of a name, so packed code (G0T0101, G71P100Q200) is deliberately not read here.
bool wordBoundaryBefore(std::string_view code, size_t i) {
  // "G0T0101" has its T right after a digit, so no tool word is seen there; "G0 T0101" is read.
  if (i == 0) return true;
  const char c = code[i - 1];
  return !(isLetter(c) || isDigit(c) || c == '_');
}

size_t digitsEnd(std::string_view text, size_t i) {
  while (i < text.size() && isDigit(text[i])) ++i;
  return i;
}

std::string withoutLeadingZeros(std::string_view digits) {
  size_t i = 0;
  while (i + 1 < digits.size() && digits[i] == '0') ++i;
  return std::string(digits.substr(i));
}

// The digits of the O line's program number ("0010" of ":O0010"), or nothing.
std::optional<std::string_view> oLineDigits(std::string_view code) {
  // oLineNumber has already found digits, so the scan for the first digit stops inside the code.
  if (!oLineNumber(code)) return std::nullopt;
  size_t i = 0;
  while (!isDigit(code[i])) ++i;
  return code.substr(i, digitsEnd(code, i) - i);
}

// The digits of the line's first T word, or nothing.
std::optional<std::string_view> tWordDigits(std::string_view code) {
  // A T with no digits after it (blanks allowed) is passed over and the next T is tried.
  for (size_t i = code.find('T'); i != std::string_view::npos; i = code.find('T', i + 1)) {
    if (!wordBoundaryBefore(code, i)) continue;
    size_t at = i + 1;
    while (at < code.size() && isBlank(code[at])) ++at;
    const size_t end = digitsEnd(code, at);
    if (end > at) return code.substr(at, end - at);
  }
  return std::nullopt;
}

// T100, T0100, T0 and T00 cancel the offset: no tool section starts there.
bool isOffsetCancel(std::string_view digits) {
  // "T0100" and "T100" end in offset 00; "T0" and "T00" are all zeros. "T5" and "T0101" start a
  // tool section.
  if (digits.size() > 2 && digits.substr(digits.size() - 2) == "00") return true;
  return digits.find_first_not_of('0') == std::string_view::npos;
}

// The P and Q of a G71–G73 line written as separate words, or nothing.
std::optional<std::pair<std::uint64_t, std::uint64_t>> profileWords(std::string_view code) {
  bool cycle = false;
  std::optional<std::uint64_t> p, q;
  // The G code must follow its G directly and stand alone: "G71.1" or "G710" is no profile cycle.
  // P and Q allow blanks, a number followed by a point is ignored, and only the first P and Q
  // count.
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if ((c != 'G' && c != 'P' && c != 'Q') || !wordBoundaryBefore(code, i)) continue;
    size_t at = i + 1;
    if (c != 'G')
      while (at < code.size() && isBlank(code[at])) ++at;
    const size_t end = digitsEnd(code, at);
    if (end == at) continue;
    const std::uint64_t value = digitsValue(code.substr(at, end - at));
    if (c == 'G') {
      const bool joined = end < code.size() &&
                          (isLetter(code[end]) || isDigit(code[end]) || code[end] == '_' || code[end] == '.');
      if (!joined && value >= 71 && value <= 73) cycle = true;
    } else if (end >= code.size() || code[end] != '.') {
      auto& word = c == 'P' ? p : q;
      if (!word) word = value;
    }
  }
  if (!cycle || !p || !q) return std::nullopt;
  return std::make_pair(*p, *q);
}

}  // namespace

std::vector<OutlineBlock> buildOutline(std::string_view text) {
  const std::vector<std::string_view> lines = splitLines(text);
  const int last = static_cast<int>(lines.size()) - 1;
  std::vector<std::string> codes;
  codes.reserve(lines.size());
  for (std::string_view line : lines) codes.push_back(upperCase(codePart(line)));

  std::vector<OutlineBlock> blocks;
  // Tool sections end at the next tool line of any kind or O line; O blocks at the next O line.
  // Index of the open O and T block in `blocks`, -1 when none is open.
  long openO = -1, openT = -1;
  std::vector<std::pair<size_t, std::pair<std::uint64_t, std::uint64_t>>> cycles;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view code = codes[i];
    const int ln = static_cast<int>(i);
    // An O line closes both the open O block and the open tool block; a tool line closes only the
    // tool block.
    if (auto digits = oLineDigits(code)) {
      if (openO >= 0) blocks[static_cast<size_t>(openO)].end = ln - 1;
      if (openT >= 0) blocks[static_cast<size_t>(openT)].end = ln - 1;
      openT = -1;
      OutlineBlock block{"O", ln, last, withoutLeadingZeros(*digits), "", ""};
      block.label.insert(block.label.begin(), 'O');
      // The note is the O line's first comment, else the comment of the next line when that line
      // is only a comment.
      const std::vector<std::string> comments = commentTexts(lines[i]);
      if (!comments.empty())
        block.note = comments.front();
      else if (i + 1 < lines.size() && isOnlyComment(lines[i + 1]))
        block.note = commentTexts(lines[i + 1]).front();
      openO = static_cast<long>(blocks.size());
      blocks.push_back(std::move(block));
    } else if (auto digits = tWordDigits(code)) {
      if (openT >= 0) blocks[static_cast<size_t>(openT)].end = ln - 1;
      openT = -1;
      // An offset cancel still closes the open tool block, but opens none.
      if (!isOffsetCancel(*digits)) {
        openT = static_cast<long>(blocks.size());
        OutlineBlock block{"T", ln, last, "T", "", ""};
        block.label.append(*digits);
        blocks.push_back(std::move(block));
      }
    }
    if (auto pq = profileWords(code)) cycles.emplace_back(i, *pq);
  }

  if (!cycles.empty()) {
    // The lines are pushed in text order, so each list is sorted for the lower_bound below.
    std::map<std::uint64_t, std::vector<int>> nLines;  // N number to its lines, in order
    for (size_t i = 0; i < lines.size(); ++i) {
      if (auto n = nLineNumber(lines[i])) nLines[*n].push_back(static_cast<int>(i));
    }
    auto firstAtOrAfter = [&](std::uint64_t number, int from) -> std::optional<int> {
      auto it = nLines.find(number);
      if (it == nLines.end()) return std::nullopt;
      auto at = std::lower_bound(it->second.begin(), it->second.end(), from);
      if (at == it->second.end()) return std::nullopt;
      return *at;
    };
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    for (const auto& [line, pq] : cycles) {
      // A P/Q pair used by several cycles gives one profile block, placed by its first cycle.
      if (!seen.insert(pq).second) continue;
      // P is looked for only after the cycle line and Q from P's line on, so P equal to Q gives a
      // one-line block; a number not found later drops the profile.
      const std::optional<int> from = firstAtOrAfter(pq.first, static_cast<int>(line) + 1);
      if (!from) continue;
      const std::optional<int> to = firstAtOrAfter(pq.second, *from);
      if (!to) continue;
      OutlineBlock block{"N", *from, *to, "N", "", ""};
      block.label.append(std::to_string(pq.first))
          .append("–N")
          .append(std::to_string(pq.second))
          .append(" profile");
      blocks.push_back(std::move(block));
    }
  }

  // A stable sort keeps tool blocks ahead of a profile block starting on the same line, since
  // profiles were appended last.
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const OutlineBlock& a, const OutlineBlock& b) { return a.ln < b.ln; });
  std::map<std::string, int> seenLabels;
  for (OutlineBlock& block : blocks) {
    // The key is kind and label with a count: a second "O10" block gets "OO10#2" after "OO10#1".
    const std::string pair = block.kind + block.label;
    block.key = pair;
    block.key.append("#").append(std::to_string(++seenLabels[pair]));
  }
  return blocks;
}

std::vector<std::pair<int, int>> closedLineRanges(const std::vector<OutlineBlock>& blocks,
                                                  const std::set<std::string>& closedKeys) {
  std::vector<std::pair<int, int>> ranges;
  for (const OutlineBlock& block : blocks) {
    // Each range is inclusive, from the block's first to its last line.
    if (closedKeys.count(block.key)) ranges.emplace_back(block.ln, block.end);
  }
  return ranges;
}

std::string toolWordMeaning(std::string_view digits, const ToolNameLookup& lookup) {
  const std::uint64_t value = digitsValue(digits);
  // Above two digits the last two are the offset: "T0312" is tool 3, offset 12. With one or two
  // digits both are the whole number: "T5" is tool 5, offset 5. The tool is capped so tool * 100 +
  // offset stays inside an int.
  const std::uint64_t toolValue = digits.size() > 2 ? value / 100 : value;
  const int tool = static_cast<int>(std::min<std::uint64_t>(toolValue, INT_MAX / 100));
  const int offset =
      static_cast<int>(digits.size() > 2 ? value % 100 : std::min<std::uint64_t>(value, INT_MAX));
  const std::string plain = "tool " + std::to_string(tool) + ", offset " + std::to_string(offset);
  if (offset == 0) return plain + " – cancels the offset";
  std::optional<std::string> name;
  if (lookup) {
    // Offset equal to tool looks up the tool alone; otherwise tool * 100 + offset is tried, then
    // the tool.
    name = lookup(offset == tool ? tool : tool * 100 + offset);
    if (!name && offset != tool) name = lookup(tool);
  }
  if (!name || name->empty()) return plain;
  return offset != tool ? plain + " · " + *name : *name;
}

std::string formatDuration(double seconds) {
  // Rounded to whole seconds; a negative or not-finite time shows "0:00". 3725 gives "1:02:05" and
  // 65 gives "1:05".
  const long long whole = std::isfinite(seconds) && seconds > 0 ? std::llround(seconds) : 0;
  const long long h = whole / 3600, m = (whole / 60) % 60, s = whole % 60;
  auto two = [](long long v) {
    std::string text = std::to_string(v);
    if (v < 10) text.insert(text.begin(), '0');
    return text;
  };
  if (h > 0) return std::to_string(h) + ":" + two(m) + ":" + two(s);
  return std::to_string(m) + ":" + two(s);
}

std::vector<std::optional<double>> blockTimes(const std::vector<OutlineBlock>& blocks,
                                              const std::vector<Move>& moves, std::optional<double> total) {
  std::vector<std::optional<double>> times(blocks.size());
  bool timed = false;
  double lastEnd = 0;
  int lineCount = 0;
  for (const Move& m : moves) {
    if (m.t0 && m.t1) {
      timed = true;
      lastEnd = std::max(lastEnd, *m.t1);
    }
    lineCount = std::max(lineCount, m.ln + 1);
  }
  // Without a single timed move every block's time stays empty.
  if (!timed) return times;
  // Time per line, summed once, so each block is a difference of two running totals.
  std::vector<double> running(static_cast<size_t>(lineCount) + 1, 0.0);
  for (const Move& m : moves) {
    if (m.ln < 0) continue;
    const double span = m.t0 && m.t1 ? *m.t1 - *m.t0 : 0.0;
    // running[k] ends up as the time of all lines before k; a move counts its span and its extra
    // time, and a move with no line is left out.
    running[static_cast<size_t>(m.ln) + 1] += span + m.xt;
  }
  for (size_t i = 1; i < running.size(); ++i) running[i] += running[i - 1];
  auto upTo = [&](int line) { return running[static_cast<size_t>(std::clamp(line, 0, lineCount))]; };
  bool firstO = true;
  for (size_t b = 0; b < blocks.size(); ++b) {
    const OutlineBlock& block = blocks[b];
    if (block.kind == "N") continue;
    if (block.kind == "O" && firstO) {
      firstO = false;
      // The first O block shows the given total, else the latest move end, rather than a sum of
      // lines.
      times[b] = total.value_or(lastEnd);
      continue;
    }
    times[b] = upTo(block.end + 1) - upTo(block.ln);
  }
  return times;
}

}  // namespace tvx
