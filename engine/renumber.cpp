// Renumbering N blocks while every G70–G73 P/Q, M97 P and GOTO keeps pointing at its line.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/lexer.h"
#include "engine/transform_words.h"
#include "engine/transforms.h"

namespace tvx {
namespace {

using namespace detail;

// The sequence number at the start of a line: "N" after blanks and an optional "/".
struct LeadingN {
  bool found = false;
  bool bare = false;  // an "N" without digits
  size_t at = 0;      // position of the N (everything before it stays)
  size_t end = 0;     // one past the digits (past the N for a bare N)
  long number = 0;
};

LeadingN leadingN(const std::string& line) {
  LeadingN n;
  size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i < line.size() && line[i] == '/') {
    ++i;
    while (i < line.size() && isBlank(line[i])) ++i;
  }
  n.at = i;
  if (i >= line.size() || upper(line[i]) != 'N') return n;
  size_t j = i + 1;
  while (j < line.size() && isBlank(line[j])) ++j;
  const size_t digits = j;
  while (j < line.size() && isDigit(line[j]) && j - digits < 12) n.number = n.number * 10 + (line[j++] - '0');
  if (j > digits) {
    n.found = true;
    n.end = j;
    return n;
  }
  // A bare N ends the line or stands before the first word or a comment ("N G0 X1.").
  if (j == line.size() || isLetter(line[j]) || line[j] == '(' || line[j] == ';') {
    n.found = n.bare = true;
    n.end = i + 1;
  }
  return n;
}

// The GOTO numbers of a code piece: (start, end) of the digits.
std::vector<std::pair<size_t, size_t>> gotoNumbers(std::string_view code) {
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = 0; i + 4 <= code.size(); ++i) {
    if (upper(code[i]) != 'G' || upper(code[i + 1]) != 'O' || upper(code[i + 2]) != 'T' ||
        upper(code[i + 3]) != 'O')
      continue;
    if (i > 0 && isLetter(code[i - 1])) continue;
    size_t j = i + 4;
    while (j < code.size() && isBlank(code[j])) ++j;
    const size_t from = j;
    while (j < code.size() && isDigit(code[j])) ++j;
    if (j > from) out.push_back({from, j});
    i = j > i + 4 ? j - 1 : i;
  }
  return out;
}

long numberOf(std::string_view digits) {
  long n = 0;
  for (char c : digits.substr(0, 12)) n = n * 10 + (c - '0');
  return n;
}

// A block-number word of a cycle: P or Q with plain digits (no sign, no point).
bool isBlockNumber(const WordSpan& w) { return !w.point && w.sign == 0; }

// The block numbers a line points to, and what kind of line it is.
struct Reference {
  bool cycle = false;  // G70–G73
  bool m97 = false;
  bool jump = false;  // GOTO
  std::vector<long> numbers;
};

Reference referencesOf(const std::string& line) {
  Reference r;
  const std::string code = codePart(line);
  r.cycle = hasGCodeIn(code, 70, 73);
  r.m97 = hasCode(code, 'M', 97);
  const auto jumps = gotoNumbers(code);
  r.jump = !jumps.empty();
  if (r.cycle)
    for (const WordSpan& w : findWords(code, "PQ"))
      if (isBlockNumber(w)) r.numbers.push_back(numberOf(w.number));
  if (r.m97)
    for (const WordSpan& w : findWords(code, "P"))
      if (isBlockNumber(w)) {
        r.numbers.push_back(numberOf(w.number));
        break;
      }
  for (const auto& [from, to] : jumps)
    r.numbers.push_back(numberOf(std::string_view(code).substr(from, to - from)));
  return r;
}

// Blank between two non-blank characters of the code: the program is written spaced.
bool spacedCode(const std::string& line) {
  const std::string code = codePart(line);
  const size_t first = code.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const size_t last = code.find_last_not_of(" \t");
  return code.substr(first, last - first + 1).find_first_of(" \t") != std::string::npos;
}

// Where an old number went: the line that carried it and its new number.
struct Renumbered {
  size_t line;
  long newNumber;
};

}  // namespace

TransformResult renumberBlocks(const std::string& text, RenumberMode mode, double startIn, double stepIn) {
  TransformResult r;
  r.text = text;
  const bool remove = mode == RenumberMode::Remove;
  const double startRounded = std::floor(startIn + 0.5), stepRounded = std::floor(stepIn + 0.5);
  if (!remove && (!std::isfinite(startRounded) || !std::isfinite(stepRounded) || startRounded < 0 ||
                  stepRounded < 1 || startRounded > 1e12 || stepRounded > 1e12)) {
    r.keepDialog = true;
    r.message = "Start must be 0 or more and the step at least 1";
    return r;
  }
  const long start = remove ? 0 : static_cast<long>(startRounded);
  const long step = remove ? 0 : static_cast<long>(stepRounded);

  ProgramLines lines = splitLines(text);
  const std::vector<int> program = programIndexes(lines.lines);
  const size_t count = lines.lines.size();

  std::vector<Reference> refs(count);
  std::map<int, std::set<long>> referenced;
  for (size_t i = 0; i < count; ++i) {
    refs[i] = referencesOf(lines.lines[i]);
    for (long n : refs[i].numbers) referenced[program[i]].insert(n);
  }

  long blockLines = 0, spacedLines = 0;
  for (size_t i = 0; i < count; ++i) {
    if (isSkippedLine(lines.lines[i]) || isOLine(lines.lines[i])) continue;
    ++blockLines;
    if (spacedCode(lines.lines[i])) ++spacedLines;
  }
  const bool spaced = spacedLines * 2 >= blockLines;

  long running = start, last = start, counted = 0;
  std::map<std::pair<int, long>, std::vector<Renumbered>> moved;  // (program, old number)
  for (size_t i = 0; i < count; ++i) {
    std::string& line = lines.lines[i];
    if (isSkippedLine(line) || isOLine(line)) continue;
    const LeadingN n = leadingN(line);
    if (remove) {
      if (!n.found) continue;
      if (!n.bare && referenced[program[i]].count(n.number)) continue;
      size_t after = n.end;
      while (after < line.size() && isBlank(line[after])) ++after;
      line = line.substr(0, n.at) + line.substr(after);
      ++counted;
      continue;
    }
    if (!n.found && mode == RenumberMode::Existing) continue;
    const std::string number = "N" + std::to_string(running);
    if (n.found) {
      line = line.substr(0, n.at) + number + line.substr(n.end);
      if (!n.bare) moved[{program[i], n.number}].push_back({i, running});
    } else {
      // A line starting with a digit would join the new number ("N15" + "199G1" reads N15199).
      const bool joins = n.at < line.size() && (isDigit(line[n.at]) || line[n.at] == '.');
      line = line.substr(0, n.at) + number + (spaced || joins ? " " : "") + line.substr(n.at);
    }
    last = running;
    running += step;
    ++counted;
  }

  if (!remove) {
    auto newNumber = [&](size_t from, long old, long* out) {
      auto it = moved.find({program[from], old});
      if (it == moved.end()) return false;
      for (const Renumbered& m : it->second)
        if (m.line > from) return *out = m.newNumber, true;
      *out = it->second.back().newNumber;
      return true;
    };
    for (size_t i = 0; i < count; ++i) {
      if (!refs[i].cycle && !refs[i].m97 && !refs[i].jump) continue;
      std::vector<LinePiece> pieces = codeSegments(lines.lines[i]);
      std::string out;
      for (LinePiece& piece : pieces) {
        if (!piece.code) {
          out += piece.text;
          continue;
        }
        const std::string& code = piece.text;
        std::vector<Edit> edits;
        auto renumberWord = [&](const WordSpan& w) {
          long to;
          if (isBlockNumber(w) && newNumber(i, numberOf(w.number), &to))
            edits.push_back({w.end - w.number.size(), w.end, std::to_string(to)});
        };
        const size_t cycleAt = findGCodeIn(code, 70, 73);
        if (cycleAt != std::string::npos) {
          for (const WordSpan& w : findWords(code, "PQ"))
            if (w.start > cycleAt) renumberWord(w);
        } else if (hasCode(code, 'M', 97)) {
          for (const WordSpan& w : findWords(code, "P")) renumberWord(w);
        }
        for (const auto& [from, to] : gotoNumbers(code)) {
          long target;
          if (newNumber(i, numberOf(std::string_view(code).substr(from, to - from)), &target))
            edits.push_back({from, to, std::to_string(target)});
        }
        std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
        out += applyEdits(code, edits);
      }
      lines.lines[i] = std::move(out);
    }
  }

  std::string after = joinLines(lines);
  if (after == text) {
    r.message = "Nothing to change";
    return r;
  }
  r.changed = true;
  r.text = std::move(after);
  if (remove) {
    r.message =
        "N numbers removed from " + std::to_string(counted) + " lines (ones used by G70–G73 / M97 are kept)";
  } else {
    r.message = std::to_string(counted) + " lines numbered N" + std::to_string(start) + " to N" +
                std::to_string(last) + " – cycle P/Q numbers updated to match";
    if (last > 99999) r.message += " ⚠ some numbers are over N99999";
  }
  return r;
}

}  // namespace tvx
