/*
 * Answers small questions about part-program text: which unit it sets, how to colour each line's
 * tokens, what motion class each line carries, which N numbers profile cycles point to, and where
 * N and O lines sit. programUnit, lineMotionClasses and cycleTargetNumbers reduce each line to its
 * code part and upper-case it before scanning. tokenClasses and the N-line helpers read the raw
 * text. lineMotionClasses carries a modal state from line to line, so its lines must come in
 * program order. TokenClassCache wraps tokenClasses and empties itself all at once when it grows
 * past its limit.
 */
#include "engine/program_text.h"

#include "engine/lexer.h"

namespace tvx {
namespace {

// Returns one past the run of digits starting at i, or i itself when no digit is there; callers
// test "end == i + 1" to see that a letter has no number.
size_t digitsEnd(std::string_view text, size_t i) {
  while (i < text.size() && isDigit(text[i])) ++i;
  return i;
}

// Only upper-case letters count, so in raw text a lower-case letter before a G does not block it.
bool afterLetter(std::string_view text, size_t i) { return i > 0 && isUpperLetter(text[i - 1]); }

// A G code at i ("G", digits, no point after them) not after a letter: its number, else nothing.
// Codes too long to be a G code read as none.
std::optional<std::uint64_t> gCodeAt(std::string_view code, size_t i, bool alsoNotAfterDigit) {
  // A G inside a word such as "MG1" is rejected by afterLetter.
  if (code[i] != 'G' || afterLetter(code, i)) return std::nullopt;
  // With alsoNotAfterDigit, "1G71" is rejected as well.
  if (alsoNotAfterDigit && i > 0 && isDigit(code[i - 1])) return std::nullopt;
  const size_t end = digitsEnd(code, i + 1);
  // A bare "G" or a code with a point such as "G12.1" yields nothing.
  if (end == i + 1 || (end < code.size() && code[end] == '.')) return std::nullopt;
  // The digits exclude the G: for "G71" at i=0, end is 3 and the substring is "71".
  return digitsValue(code.substr(i + 1, end - i - 1));
}

// After "N" at i: the number when digits follow and no point ends them.
std::optional<std::uint64_t> nNumberAt(std::string_view text, size_t i) {
  // The index can equal the size, for example on a blank line; the N is matched in either case.
  if (i >= text.size() || upperChar(text[i]) != 'N') return std::nullopt;
  const size_t end = digitsEnd(text, i + 1);
  if (end == i + 1 || (end < text.size() && text[end] == '.')) return std::nullopt;
  return digitsValue(text.substr(i + 1, end - i - 1));
}

size_t firstNonBlank(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  return i;
}

// Length of "optional sign, then digits and points" at i (at least one digit or point).
size_t signedDigitsAndPoints(std::string_view line, size_t i) {
  size_t j = i;
  if (j < line.size() && (line[j] == '+' || line[j] == '-')) ++j;
  const size_t start = j;
  while (j < line.size() && (isDigit(line[j]) || line[j] == '.')) ++j;
  // "-1.5" gives 4, sign included, while a lone "-" gives 0, so a sign alone never makes a word.
  return j == start ? 0 : j - i;
}

// The letters coloured as class 'x' when a signed number follows; F and S are handled separately.
bool isAxisOrParameter(char c) {
  switch (c) {
    case 'X':
    case 'Y':
    case 'Z':
    case 'U':
    case 'W':
    case 'I':
    case 'J':
    case 'K':
    case 'R':
    case 'A':
    case 'B':
    case 'C':
    case 'P':
    case 'Q':
    case 'L':
      return true;
    default:
      return false;
  }
}

}  // namespace

ProgramUnit programUnit(std::string_view text, Unit marked) {
  ProgramUnit result{marked, false};
  for (std::string_view line : splitLines(text)) {
    const std::string code = upperCase(codePart(line));
    // Every line is scanned and each match overwrites the result, so the last G20 or G21 in the
    // text wins.
    for (size_t i = code.find("G2"); i != std::string::npos; i = code.find("G2", i + 1)) {
      // Skips a plain "G2" arc code and codes like "G22"; only a following 0 or 1 goes on.
      if (i + 2 >= code.size() || (code[i + 2] != '0' && code[i + 2] != '1')) continue;
      // Rejects "XG20" and "G201"; "G21G90" passes because the character after "G21" is a letter.
      if (afterLetter(code, i) || (i + 3 < code.size() && isDigit(code[i + 3]))) continue;
      result = ProgramUnit{code[i + 2] == '0' ? Unit::Inch : Unit::Millimetre, true};
    }
  }
  return result;
}

const char* unitWord(Unit unit) { return unit == Unit::Millimetre ? "millimeters" : "inches"; }

static const char* unitCode(Unit unit) { return unit == Unit::Millimetre ? "G21" : "G20"; }

std::string unitReadout(const ProgramUnit& unit) {
  std::string text = unitWord(unit.unit);
  // The code is shown only when the program set the unit: {Millimetre, true} reads "millimeters
  // (G21)".
  if (unit.set) text += std::string(" (") + unitCode(unit.unit) + ")";
  return text;
}

std::string unitHint(const ProgramUnit& unit) {
  if (unit.set) return std::string("Units are set by ") + unitCode(unit.unit) + " in the program";
  return "No G20/G21 in the program – click to switch between inches and millimeters (no numbers are "
         "changed)";
}

UnitSwitch switchMarkedUnit(std::string_view text, Unit marked) {
  const ProgramUnit unit = programUnit(text, marked);
  // Switching is refused: the marked unit comes back unchanged with changed false.
  if (unit.set) {
    return UnitSwitch{marked, false,
                      std::string("Units come from ") + unitCode(unit.unit) +
                          " in the program. Use “Convert to …” to change the numbers."};
  }
  const Unit flipped = marked == Unit::Inch ? Unit::Millimetre : Unit::Inch;
  return UnitSwitch{flipped, true,
                    std::string("Program marked as ") + unitWord(flipped) + " (no numbers changed)"};
}

// Scans the raw line left to right and cuts it into recognised tokens and the plain spans (class
// 0) between them, so the span texts joined together give back the line. Lower-case letters are
// never recognised.
std::vector<TokenSpan> tokenClasses(std::string_view line) {
  std::vector<TokenSpan> spans;
  size_t plainStart = 0;
  // Flushes any pending plain text before the token, then moves plainStart past the token.
  auto emit = [&](size_t at, size_t length, char cls) {
    if (at > plainStart) spans.push_back({std::string(line.substr(plainStart, at - plainStart)), 0});
    spans.push_back({std::string(line.substr(at, length)), cls});
    plainStart = at + length;
  };
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    const bool free = !afterLetter(line, i);
    size_t length = 0;
    char cls = 0;
    if (c == '(') {
      const size_t close = line.find(')', i + 1);
      // An unclosed "(" comment runs to the end of the line.
      length = (close == std::string_view::npos ? line.size() : close + 1) - i;
      cls = 'c';
    } else if (c == ';') {
      length = line.size() - i;
      cls = 'c';
    } else if (c == 'G' && free) {
      const size_t end = digitsEnd(line, i + 1);
      if (end > i + 1) {
        const std::string_view digits = line.substr(i + 1, end - i - 1);
        const bool pointAfter = end < line.size() && line[end] == '.';
        // Short codes are G0–G3 and G00–G03. Any other G number becomes 'g': G71, or G12.1, whose
        // token takes in the fraction (length 5). "G0." also becomes 'g'.
        const bool shortCode = digits.size() == 1 || (digits.size() == 2 && digits[0] == '0');
        const char last = digits.back();
        if (shortCode && !pointAfter && (last == '0' || last == '1')) {
          cls = 'r';
          length = end - i;
        } else if (shortCode && !pointAfter && (last == '2' || last == '3')) {
          cls = 'a';
          length = end - i;
        } else {
          cls = 'g';
          length = (pointAfter ? digitsEnd(line, end + 1) : end) - i;
        }
      }
    } else if ((c == 'M' || c == 'T' || c == 'N') && free) {
      const size_t end = digitsEnd(line, i + 1);
      if (end > i + 1) {
        // N gets 'n'; M and T share 'm'. Only unsigned digits count.
        cls = c == 'N' ? 'n' : 'm';
        length = end - i;
      }
    } else if (c == '#') {
      // No letter check here: in "X#1" the X has no number, so it stays plain, and "#1" becomes
      // 'v'.
      const size_t end = digitsEnd(line, i + 1);
      if (end > i + 1) {
        cls = 'v';
        length = end - i;
      }
    } else if ((c == 'F' || c == 'S' || isAxisOrParameter(c)) && free) {
      const size_t n = signedDigitsAndPoints(line, i + 1);
      if (n > 0) {
        cls = c == 'F' || c == 'S' ? 'f' : 'x';
        // The length counts the letter as well as the signed number.
        length = n + 1;
      }
    }
    if (cls) {
      emit(i, length, cls);
      i += length;
    } else {
      // A character that starts no token stays in the pending plain text.
      ++i;
    }
  }
  if (plainStart < line.size()) spans.push_back({std::string(line.substr(plainStart)), 0});
  return spans;
}

std::shared_ptr<const std::vector<TokenSpan>> TokenClassCache::classes(std::string_view line) {
  const std::string key(line);
  // Keyed by the whole line text. Callers hold shared pointers, so their spans outlive a clear.
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  // The check runs before inserting, so the map can reach kLimit + 1 entries before the next new
  // line clears it.
  if (cache_.size() > kLimit) cache_.clear();
  auto spans = std::make_shared<const std::vector<TokenSpan>>(tokenClasses(line));
  cache_.emplace(key, spans);
  return spans;
}

std::vector<std::optional<int>> lineMotionClasses(const std::vector<std::string_view>& lines) {
  std::vector<std::optional<int>> classes;
  classes.reserve(lines.size());
  // Holds the class of the last explicit G0–G3 and carries it to later lines.
  std::optional<int> modal;
  for (std::string_view line : lines) {
    const std::string code = upperCase(codePart(line));
    std::optional<int> own;
    bool axisWord = false, noMotionCode = false;
    for (size_t i = 0; i < code.size(); ++i) {
      const char c = code[i];
      if (c == 'G') {
        const std::optional<std::uint64_t> g = gCodeAt(code, i, false);
        if (!g) continue;
        // G0 gives 0, G1 gives 1, and G2 or G3 gives 2; when a line has several, the last one
        // wins.
        if (*g <= 3) own = *g >= 2 ? 2 : static_cast<int>(*g);
        // Lines with these codes do not take the modal class for their axis words, as in "G28 X0".
        if (*g == 28 || *g == 50 || *g == 92 || (*g >= 70 && *g <= 76)) noMotionCode = true;
      } else if ((c == 'X' || c == 'Y' || c == 'Z') && !afterLetter(code, i)) {
        size_t j = i + 1;
        while (j < code.size() && isBlank(code[j])) ++j;
        // Only X, Y or Z followed (after blanks) by a number, sign, point or "#" counts: "X 1."
        // counts, a bare "X" does not.
        if (j < code.size() &&
            (isDigit(code[j]) || code[j] == '.' || code[j] == '-' || code[j] == '+' || code[j] == '#'))
          axisWord = true;
      }
    }
    if (own) {
      modal = own;
      classes.push_back(own);
    } else if (modal && axisWord && !noMotionCode) {
      classes.push_back(modal);
    } else {
      classes.push_back(std::nullopt);
    }
  }
  return classes;
}

std::string lineMotionClassName(int value) { return "lm" + std::to_string(value); }

std::set<std::uint64_t> cycleTargetNumbers(const std::vector<std::string_view>& lines) {
  std::set<std::uint64_t> targets;
  for (std::string_view line : lines) {
    const std::string code = upperCase(codePart(line));
    bool profileCycle = false;
    // Stops at the first G70–G73. The digit check keeps "1G71" from counting.
    for (size_t i = code.find('G'); i != std::string::npos && !profileCycle; i = code.find('G', i + 1)) {
      const std::optional<std::uint64_t> g = gCodeAt(code, i, true);
      profileCycle = g && *g >= 70 && *g <= 73;
    }
    if (!profileCycle) continue;
    for (size_t i = 0; i < code.size(); ++i) {
      // Every P or Q on the line is taken, including ones before the cycle code: "G71 P100 Q200"
      // adds 100 and 200.
      if ((code[i] != 'P' && code[i] != 'Q') || afterLetter(code, i)) continue;
      size_t at = i + 1;
      while (at < code.size() && isBlank(code[at])) ++at;
      const size_t end = digitsEnd(code, at);
      // Signed or pointed values are skipped: a sign leaves no digits at "at", and a point after
      // the digits rejects the word.
      if (end == at || (end < code.size() && code[end] == '.')) continue;
      targets.insert(digitsValue(std::string_view(code).substr(at, end - at)));
    }
  }
  return targets;
}

bool isCycleTargetLine(std::string_view line, const std::set<std::uint64_t>& targets) {
  size_t i = firstNonBlank(line);
  // Unlike nLineNumber, one leading "/" is skipped, so "/N120" matches.
  if (i < line.size() && line[i] == '/') ++i;
  const std::optional<std::uint64_t> n = nNumberAt(line, i);
  return n && targets.count(*n) > 0;
}

std::optional<std::uint64_t> nLineNumber(std::string_view line) {
  // A leading "/" here leaves no N at that position, so the result is nothing.
  return nNumberAt(line, firstNonBlank(line));
}

int findNLine(const std::vector<std::string_view>& lines, std::uint64_t number, int start) {
  const int count = static_cast<int>(lines.size());
  if (count == 0) return -1;
  if (start < 0) start = 0;
  if (start > count) start = count;
  for (int k = 0; k < count; ++k) {
    const int i = (start + k) % count;
    const std::optional<std::uint64_t> n = nLineNumber(lines[static_cast<size_t>(i)]);
    if (n && *n == number) return i;
  }
  return -1;
}

std::map<std::uint64_t, int> programNumberLines(const std::vector<std::string_view>& lines) {
  std::map<std::uint64_t, int> map;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (auto number = oLineNumber(lines[i])) map[*number] = static_cast<int>(i);
  }
  return map;
}

}  // namespace tvx
