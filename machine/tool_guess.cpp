// Reading tools out of a program: which keys its T words call, and what its comments say
// about each tool (name, type, insert, nose radius, bar and drill sizes).
#include <algorithm>
#include <cmath>
#include <set>

#include "machine/text_scan.h"
#include "machine/tools.h"

namespace tvx {

// Each '#' is tried in turn, and one with no digits after it (blanks skipped) is passed over. So
// "#6 CENTER DRILL" and "# 6" both give 6, "#A #3" gives 3, and five or more digits give -1, which
// matches no chart size.
std::optional<int> centerDrillSizeInName(std::string_view name) {
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '#') continue;
    size_t j = i + 1;
    while (j < name.size() && isBlank(name[j])) ++j;
    size_t k = j;
    while (k < name.size() && isDigit(name[k])) ++k;
    if (k == j) continue;
    // A long run of digits is no chart size; keep it out of int range trouble.
    if (k - j > 4) return -1;
    return std::stoi(std::string(name.substr(j, k - j)));
  }
  return std::nullopt;
}

// Splits one line into its code and its comments. Parenthesised text becomes one comment each, and
// a ';' turns the rest of the line into a comment. The first ')' closes a comment and an unclosed
// '(' takes the rest of the line. "G0 X1 (ROUGH) Z2 ;END" gives code "G0 X1  Z2 " and comments
// "ROUGH" and "END".
LineParts splitComments(std::string_view line) {
  LineParts parts;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '(') {
      const size_t close = line.find(')', i + 1);
      const size_t end = close == std::string_view::npos ? line.size() : close;
      parts.comments.emplace_back(line.substr(i + 1, end - i - 1));
      i = close == std::string_view::npos ? line.size() : close + 1;
    } else if (c == ';') {
      parts.comments.emplace_back(line.substr(i + 1));
      break;
    } else {
      parts.code += c;
      ++i;
    }
  }
  return parts;
}

namespace {

// Together with wordAfter this mirrors a regular expression's \b: true only when a word character
// touches the position, and the start or end of the text counts as no word.
bool wordBefore(std::string_view s, size_t at) { return at > 0 && isWordChar(s[at - 1]); }
bool wordAfter(std::string_view s, size_t at) { return at < s.size() && isWordChar(s[at]); }

// Returns the index just past the digits starting at `at`, or `at` itself when there are none.
size_t digitRun(std::string_view s, size_t at) {
  size_t end = at;
  while (end < s.size() && isDigit(s[end])) ++end;
  return end;
}

// Every place `word` occurs; `start` asks for a word start before it, `end` for a word end after.
bool holds(std::string_view s, std::string_view word, bool start = false, bool end = false) {
  // Each occurrence is tried in turn, so "RETURN TURN" still holds TURN with `start` set, because
  // the second occurrence begins a word.
  for (size_t at = s.find(word); at != std::string_view::npos; at = s.find(word, at + 1)) {
    if (start && wordBefore(s, at)) continue;
    if (end && wordAfter(s, at + word.size())) continue;
    return true;
  }
  return false;
}

// `first`, blanks (at most `maxBlanks`, or any number for -1), then `second`.
bool holdsPair(std::string_view s, std::string_view first, std::string_view second, int maxGap, bool anyChar,
               bool wordStart = false, bool wordEnd = false) {
  // Every occurrence of `first` is tried, and `second` is compared at each position from just
  // after it, one character at a time. With maxGap 1 and anyChar, "CUTOFF", "CUT OFF" and
  // "CUT-OFF" all match. With maxGap -1 and blanks only, "CENTER   DRILL" and "CENTERDRILL" match
  // but "CENTER-DRILL" does not.
  for (size_t at = s.find(first); at != std::string_view::npos; at = s.find(first, at + 1)) {
    if (wordStart && wordBefore(s, at)) continue;
    size_t p = at + first.size();
    for (int gap = 0;; ++gap) {
      // With wordEnd set, a match that runs on into more word characters is rejected, so "SPOT
      // DRILLS" fails.
      if (s.compare(p, second.size(), second) == 0 && !(wordEnd && wordAfter(s, p + second.size())))
        return true;
      if (p >= s.size() || (maxGap >= 0 && gap >= maxGap)) break;
      if (!anyChar && !isBlank(s[p])) break;
      ++p;
    }
  }
  return false;
}

bool holdsCutOff(std::string_view s) { return holdsPair(s, "CUT", "OFF", 1, true); }

// Digits D match 0* E (0* E)? — the tool written once or twice (T0101).
bool toolOnceOrTwice(std::string_view digits, const std::string& e) {
  // Tries each count of leading zeros, stopping at the first non-zero. Then it accepts the key
  // alone, or the key, more zeros and the key again. For key "1", "0101", "11" and "1" match,
  // while "12" and "0102" do not.
  for (size_t z = 0; z <= digits.size(); ++z) {
    if (z > 0 && digits[z - 1] != '0') break;
    std::string_view rest = digits.substr(z);
    if (rest == e) return true;
    if (rest.size() > e.size() && rest.substr(0, e.size()) == e) {
      std::string_view again = rest.substr(e.size());
      for (size_t y = 0; y <= again.size(); ++y) {
        if (y > 0 && again[y - 1] != '0') break;
        if (again.substr(y) == e) return true;
      }
    }
  }
  return false;
}

// Digits D match 0* E (\d\d)? — the tool, optionally followed by an offset (T0409 calls 4).
bool toolWithOffset(std::string_view digits, const std::string& e) {
  // For key "4", "4", "04", "409" and "0409" match. "41" and "4090" do not, since anything after
  // the key must be exactly two digits.
  for (size_t z = 0; z <= digits.size(); ++z) {
    if (z > 0 && digits[z - 1] != '0') break;
    std::string_view rest = digits.substr(z);
    if (rest == e || (rest.size() == e.size() + 2 && rest.substr(0, e.size()) == e)) return true;
  }
  return false;
}

// A comment that begins with the tool's own T code: its remaining text.
std::optional<std::string> commentAfterTCode(std::string_view comment, const std::string& e) {
  // Leading blanks are skipped. "T0101 OD ROUGH" for key 1 gives " OD ROUGH". "T1A", "TURN", a
  // bare "T" or a T code for another tool give nothing.
  size_t i = 0;
  while (i < comment.size() && isBlank(comment[i])) ++i;
  if (i >= comment.size() || comment[i] != 'T') return std::nullopt;
  const size_t end = digitRun(comment, i + 1);
  if (end == i + 1 || wordAfter(comment, end)) return std::nullopt;
  if (!toolOnceOrTwice(comment.substr(i + 1, end - i - 1), e)) return std::nullopt;
  return std::string(comment.substr(end));
}

bool callsTool(std::string_view code, const std::string& e) {
  // A T straight after a letter is taken as inside a word and skipped. One after a digit or blank
  // counts, so "G0T0101" calls tool 1. The digits must follow the T directly.
  for (size_t at = code.find('T'); at != std::string_view::npos; at = code.find('T', at + 1)) {
    if (at > 0 && isLetter(code[at - 1])) continue;
    const size_t end = digitRun(code, at + 1);
    if (end > at + 1 && toolWithOffset(code.substr(at + 1, end - at - 1), e)) return true;
  }
  return false;
}

// True for a line whose code is blank and which has at least one comment, so its first comment can
// be read.
bool onlyComment(const LineParts& parts) { return trimBlanks(parts.code).empty() && !parts.comments.empty(); }

// A line that begins with O, ":" or N and a number, then a comment: that comment.
std::optional<std::string> numberedLineComment(std::string_view line) {
  // "O1000 (SHAFT)" and "N20 ;FACE" give their comment text. A line whose number is followed by
  // more code, or a letter with no number, gives nothing.
  size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i >= line.size() || (line[i] != 'O' && line[i] != ':' && line[i] != 'N')) return std::nullopt;
  const size_t end = digitRun(line, i + 1);
  if (end == i + 1) return std::nullopt;
  size_t j = end;
  while (j < line.size() && isBlank(line[j])) ++j;
  if (j >= line.size() || (line[j] != '(' && line[j] != ';')) return std::nullopt;
  const LineParts parts = splitComments(line.substr(j));
  return parts.comments.empty() ? std::nullopt : std::optional<std::string>(parts.comments[0]);
}

// Picks the text that names tool `key`, trying these in order. First, a comment anywhere that
// starts with the tool's T code. Then the first comment on the first line whose code calls the
// tool. Then a comment-only line just before that line, then just after it. Last, a comment on an
// O, ':' or N line up to six lines back. The result is empty when the tool is never called and no
// comment starts with its code.
std::string nameSource(const std::vector<std::string_view>& lines, int key) {
  const std::string e = std::to_string(key);
  std::vector<LineParts> parts;
  parts.reserve(lines.size());
  // All lines are split once up front, so the later searches reuse the code and comment parts by
  // index.
  for (std::string_view line : lines) parts.push_back(splitComments(line));
  for (const LineParts& p : parts)
    for (const std::string& c : p.comments)
      if (std::optional<std::string> rest = commentAfterTCode(c, e); rest && !trimBlanks(*rest).empty())
        return *rest;
  size_t first = lines.size();
  for (size_t i = 0; i < lines.size(); ++i)
    if (callsTool(parts[i].code, e)) {
      first = i;
      break;
    }
  if (first == lines.size()) return {};
  auto usable = [](const std::string& text) { return !trimBlanks(text).empty(); };
  // Only the first comment of the calling line is tried. If it is blank, the neighbouring lines
  // are tried rather than its other comments.
  if (!parts[first].comments.empty() && usable(parts[first].comments[0])) return parts[first].comments[0];
  if (first > 0 && onlyComment(parts[first - 1]) && usable(parts[first - 1].comments[0]))
    return parts[first - 1].comments[0];
  if (first + 1 < lines.size() && onlyComment(parts[first + 1]) && usable(parts[first + 1].comments[0]))
    return parts[first + 1].comments[0];
  for (size_t back = 1; back <= 6 && back <= first; ++back)
    if (std::optional<std::string> c = numberedLineComment(lines[first - back]); c && usable(*c)) return *c;
  return {};
}

// The order of the tests decides mixed names. "BOR" wins over everything, turning words win unless
// DRILL is present, and PART or CUT OFF is checked only after THREAD. "FINISH TURN" gives
// Finisher, "ROUGH FACE" gives ODTurn, "FACE" alone gives Facing and "FINISH DRILL" gives Drill. A
// name with none of the words falls back to ODTurn.
ToolType typeFromName(std::string_view s) {
  if (holds(s, "BOR")) return ToolType::Boring;
  const bool turning = holds(s, "TURN", true) || holds(s, "FACE") || holds(s, "ROUGH") ||
                       holds(s, "FINISH") || holds(s, "SEMI") || holds(s, "JRNL") || holds(s, "JOURNAL") ||
                       holds(s, "PROFIL");
  if (turning && !holds(s, "DRILL")) {
    if (holds(s, "FINISH") && !holds(s, "ROUGH")) return ToolType::Finisher;
    if (holds(s, "FACE") && !holds(s, "TURN") && !holds(s, "ROUGH") && !holds(s, "FINISH") &&
        !holds(s, "JRNL") && !holds(s, "JOURNAL") && !holds(s, "PROFIL"))
      return ToolType::Facing;
    return ToolType::ODTurn;
  }
  // Centre drills are caught before plain drills, so "CENTER DRILL" is Center while "DRILL" alone
  // is Drill.
  if (holdsPair(s, "CENTER", "DRILL", -1, false) || holdsPair(s, "CENTRE", "DRILL", -1, false) ||
      holdsPair(s, "SPOT", "DRILL", -1, false, true, true) || holds(s, "CENTER", true, true))
    return ToolType::Center;
  if (holds(s, "DRILL") || holds(s, "TAP", true, true) || holds(s, "TAPPER", true, true))
    return ToolType::Drill;
  if (holds(s, "GROOV")) return ToolType::Groove;
  if (holds(s, "THREAD")) return ToolType::Thread;
  if (holds(s, "PART") || holdsCutOff(s)) return ToolType::Groove;
  if (holdsPair(s, "END", "MILL", 1, false)) return ToolType::EndMill;
  if (holds(s, "BALL")) return ToolType::BallMill;
  return ToolType::ODTurn;
}

// An insert code found in a name, with the size digits that follow it.
struct InsertWord {
  std::string code;    // as read, xCMG already read as xNMG
  std::string digits;  // 3 to 6 size digits, or empty
};

// Reads the first insert code that begins a word: two letters from the lists then MG, or a letter
// then CMT. Optional blanks, a '-' and blanks may come before the size. "CNMG 432-PM" gives CNMG
// with "432", "CNMG120408MF" gives "120408", and "DCMT 11T304" gives "110304" with the T read as
// 0. "SCMG" alone gives SNMG with no digits. A code glued to more word characters with no usable
// size, such as "CNMGX" or "CNMG12", is skipped and the scan goes on.
std::optional<InsertWord> insertWord(std::string_view s) {
  auto in = [](char c, std::string_view set) { return set.find(c) != std::string_view::npos; };
  for (size_t at = 0; at + 4 <= s.size(); ++at) {
    if (wordBefore(s, at)) continue;
    std::string code(s.substr(at, 4));
    const bool mg = in(code[0], "CDVTWSR") && in(code[1], "CN") && code.substr(2) == "MG";
    const bool cmt = in(code[0], "CDVR") && code.substr(1) == "CMT";
    if (!mg && !cmt) continue;
    if (mg) code[1] = 'N';
    size_t p = at + 4;
    while (p < s.size() && isBlank(s[p])) ++p;
    if (p < s.size() && s[p] == '-') ++p;
    while (p < s.size() && isBlank(s[p])) ++p;
    // ISO sizes may hold a T in the thickness (DCMT 11T304); a chip-breaker name may follow
    // the digits (CNMG120408MF, CNMG 432-PM).
    if (p + 6 <= s.size() && isDigit(s[p]) && isDigit(s[p + 1]) && s[p + 2] == 'T' && isDigit(s[p + 3]) &&
        digitRun(s, p + 3) == p + 6)
      return InsertWord{code, std::string(s.substr(p, 2)) + "0" + std::string(s.substr(p + 3, 3))};
    const size_t end = digitRun(s, p);
    if (end - p >= 3 && end - p <= 6) return InsertWord{code, std::string(s.substr(p, end - p))};
    if (!wordAfter(s, at + 4)) return InsertWord{code, ""};
  }
  return std::nullopt;
}

// A number with a decimal point followed (blanks allowed) by a word that `after` accepts.
template <typename After>
std::optional<double> pointNumberBefore(std::string_view s, After after) {
  // A number starts only where no digit or '.' precedes, so the scan never begins inside one. It
  // needs a '.' and at least one digit: ".031 R", "0.8R" and "1." qualify, but "8R" and "." do
  // not. No sign is read.
  for (size_t at = 0; at < s.size(); ++at) {
    if (at > 0 && (isDigit(s[at - 1]) || s[at - 1] == '.')) continue;
    size_t p = digitRun(s, at);
    const size_t whole = p - at;
    if (p >= s.size() || s[p] != '.') continue;
    const size_t end = digitRun(s, p + 1);
    if (whole == 0 && end == p + 1) continue;
    size_t q = end;
    while (q < s.size() && isBlank(s[q])) ++q;
    // `q` is the first non-blank after the number and is handed to `after`, which must also handle
    // q at the end of the text.
    if (after(s, q)) return std::strtod(std::string(s.substr(at, end - at)).c_str(), nullptr);
  }
  return std::nullopt;
}

// The nose radius read off the last size digit (inch codes, 1/64 steps).
std::optional<double> radiusOfSizeDigit(char d) {
  // Digit 2 means 2/64 = 1/32 in, listed as 0.0313. Digit 0 stands for the .004 corner. Digit 5,
  // and 7 or higher, give nothing.
  switch (d) {
    case '0':
      return 0.004;
    case '1':
      return 0.0156;
    case '2':
      return 0.0313;
    case '3':
      return 0.0469;
    case '4':
      return 0.0625;
    case '6':
      return 0.0938;
    default:
      return std::nullopt;
  }
}

// Cuts to at most `count` characters without splitting a UTF-8 sequence.
std::string firstChars(const std::string& text, size_t count) {
  // Continuation bytes (10xxxxxx) are not counted, so a cut only ever falls before a lead byte.
  // Text with no more than `count` characters comes back whole.
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == count) return text.substr(0, i);
    ++chars;
  }
  return text;
}

}  // namespace

// Builds a tool entry for key `e` from the program's comments alone. The flags in ToolGuess record
// which parts came from the text rather than from defaults, so callers can tell a named insert or
// nose radius from a fallback.
ToolGuess guessTool(int e, std::string_view text, Unit unit) {
  const std::string upper = upperCase(text);
  const std::vector<std::string_view> lines = splitLines(upper);
  const bool mm = unit == Unit::Millimetre;
  const std::string source(trimBlanks(nameSource(lines, e)));

  ToolGuess guess;
  ToolEntry& t = guess.entry;
  t.n = e;
  guess.named = !source.empty();
  // Names longer than 28 characters are cut. With no source the name is "Tool " and the key.
  t.name = guess.named ? firstChars(source, 28) : "Tool " + std::to_string(e);
  // The name source is already upper case; the checks read it as such.
  const std::string name = upperCase(source);
  t.type = typeFromName(name);

  const std::optional<InsertWord> insert = insertWord(name);
  // A drill type never takes an insert, and only codes found in the insert table are kept.
  if (insert && findInsert(insert->code) && !isDrillType(t.type)) {
    t.ins = insert->code;
    guess.insertGiven = true;
  }

  // A nose radius is written as a point number and a standalone R, as in ".031R" or "0.8 R".
  // Without one the unit's default is used and noseGiven stays false.
  const std::optional<double> r = pointNumberBefore(
      name, [](std::string_view s, size_t q) { return q < s.size() && s[q] == 'R' && !wordAfter(s, q + 1); });
  t.nr = r ? *r : (mm ? 0.8 : 0.031);
  guess.noseGiven = r.has_value();
  // For grooving tools the width ("0.125 WIDE" or ".125W") is stored halved in nr, as editTool's
  // width field also stores it.
  if (t.type == ToolType::Groove) {
    const std::optional<double> width = pointNumberBefore(name, [](std::string_view s, size_t q) {
      return s.compare(q, 4, "WIDE") == 0 || (q < s.size() && s[q] == 'W' && !wordAfter(s, q + 1));
    });
    if (width) {
      t.nr = *width / 2;
      guess.noseGiven = true;
    }
  }
  // Size digits are used only when no R number was written. Six digits are read as ISO; any other
  // count is read from the last digit, so "432" ends in 2 and gives 0.0313 in, or 0.8 mm in a
  // metric program.
  if (!r && insert && !insert->digits.empty()) {
    const std::string& d = insert->digits;
    if (d.size() == 6) {
      // ISO: the last two digits are the nose radius in tenths of a millimetre (08 is 0.8 mm).
      const double radiusMm = std::stoi(d.substr(4)) / 10.0;
      // standardLengthIn maps 0.8 mm to the catalogue's .0313 in for an inch program, rather than
      // 0.0315.
      t.nr = standardLengthIn(radiusMm, Unit::Millimetre, unit);
      guess.noseGiven = true;
    } else if (const std::optional<double> byDigit = radiusOfSizeDigit(d.back())) {
      // ANSI: the last digit counts 1/64 in.
      t.nr = standardLengthIn(*byDigit, Unit::Inch, unit);
      guess.noseGiven = true;
    }
  }
  // Drills cut with their point; a nose radius would mean nothing for them.
  if (isDrillType(t.type)) t.nr = 0;
  t.col = paletteColour(e);

  // Boring bars, drills and centre drills get default diameters and lengths. The boring bar's
  // diameter is cleared afterwards, so only its length default stays.
  if (isInsideType(t.type)) {
    applyInsideDefaults(t, unit);
    if (t.type == ToolType::Boring) t.bd = 0;
    if (t.type == ToolType::Center) {
      // A centre drill takes the chart row named in the text ("#3"), or #6 when none is written. A
      // size missing from the chart leaves the inside defaults.
      const std::optional<int> size = centerDrillSizeInName(name);
      if (const CenterDrillSize* chart = findCenterDrill(size.value_or(6)))
        applyCenterDrillSize(t, *chart, unit);
    }
  }
  return guess;
}

namespace {

// T words of the code parts: T, blanks, zeros, then one to four digits not followed by a digit.
template <typename Each>
void forEachTWord(std::string_view code, Each each) {
  // Unlike callsTool, this reads a T after a letter, allows blanks between T and digits, and drops
  // leading zeros. "T 0101" gives 101, "T00" gives 0, and five or more significant digits are
  // skipped.
  for (size_t at = code.find('T'); at != std::string_view::npos; at = code.find('T', at + 1)) {
    size_t p = at + 1;
    while (p < code.size() && isBlank(code[p])) ++p;
    const size_t digitsStart = p;
    const size_t end = digitRun(code, p);
    while (p < end && code[p] == '0') ++p;
    if (end == digitsStart) continue;
    if (p == end) {
      each(0);
      continue;
    }
    if (end - p > 4) continue;
    each(std::stoi(std::string(code.substr(p, end - p))));
  }
}

// True if the code holds a T followed by a digit, blanks allowed between. A T straight after a
// letter or '(' does not count.
bool hasTWord(std::string_view code) {
  for (size_t at = code.find('T'); at != std::string_view::npos; at = code.find('T', at + 1)) {
    if (at > 0 && (isLetter(code[at - 1]) || code[at - 1] == '(')) continue;
    size_t p = at + 1;
    while (p < code.size() && isBlank(code[p])) ++p;
    if (p < code.size() && isDigit(code[p])) return true;
  }
  return false;
}

// Names are compared in this form, so case and surrounding blanks do not count as a change.
std::string withoutAuto(std::string_view name) { return upperCase(trimBlanks(name)); }

}  // namespace

// Lists the tool keys the program's T words call, in order of first appearance and without
// repeats. T0, and any word mapping to key 0, is left out. Comments are cut off first, so T codes
// inside them do not count.
std::vector<int> programToolKeys(std::string_view text, const ToolTable& table, const ToolTable& defaults) {
  const std::string upper = upperCase(text);
  std::vector<int> keys;
  std::set<int> seen;
  for (std::string_view line : splitLines(upper)) {
    forEachTWord(splitComments(line).code, [&](int value) {
      const int key = toolKeyOfTWord(value, table, defaults);
      // seen.insert(...).second is false for a key already listed, so only first appearances are
      // kept.
      if (key != 0 && seen.insert(key).second) keys.push_back(key);
    });
  }
  return keys;
}

namespace {

// What a tool's use makes it when its type cannot do that: the type, the name it gets and the
// words of the message ("cuts a thread", "an OD thread tool").
struct UseGuess {
  ToolType type;
  const char* name;
  const char* does;
  const char* as;
};

// Returns nothing when the current type already fits how the tool is used. The tests run in order:
// threading, inside profile, feeding on centre, facing past centre, and only the first that
// applies counts. A tool already typed Thread is never re-typed.
std::optional<UseGuess> typeFromUse(const ToolUse& use, ToolType type) {
  const bool inside = isInsideType(type);
  // G32 on centre is a tap's; a threading cycle or G32 off centre needs a thread tool.
  if (use.threads && type != ToolType::Thread) {
    if (use.insideThread)
      return UseGuess{ToolType::Thread, "ID THREAD", "cuts an inside thread", "an ID thread tool"};
    return UseGuess{ToolType::Thread, "OD THREAD", "cuts a thread", "an OD thread tool"};
  }
  if (use.threads) return std::nullopt;
  if (use.insideProfile && type != ToolType::Boring)
    return UseGuess{ToolType::Boring, "BORING BAR", "cuts an inside profile", "a boring bar"};
  // Boring bars are left alone when they feed on centre, as are tools that also face past centre.
  if (use.drillsOnCentre && !use.facesPastCentre && !isDrillType(type) && type != ToolType::Boring)
    return UseGuess{ToolType::Drill, "DRILL", "feeds in Z on center", "a drill"};
  if (use.facesPastCentre && inside)
    return UseGuess{ToolType::Facing, "FACING", "faces across center", "a facing tool"};
  return std::nullopt;
}

}  // namespace

// Adds an entry for each used key missing from the table. Each comes from the saved defaults, from
// the program's comments, or, with no naming comment, from what the tool is seen doing. Keys in
// `idt` then turn auto turning entries into boring bars. The result holds the keys added or
// changed and a message.
ToolTableChange completeToolTable(const ToolTable& table, const ToolTable& defaults,
                                  const std::vector<int>& used, const std::vector<int>& idt,
                                  std::string_view text, Unit unit, const ToolUses& uses) {
  ToolTableChange out{table, {}, ""};
  const std::string upper = upperCase(text);
  // The built-in list is in inches; a saved list is in whatever unit it was saved from.
  const Unit defaultsUnit = likelyToolUnit(defaults);
  std::vector<int> added;
  std::string useNotes;
  for (int key : used) {
    // T0 calls no tool.
    if (key == 0 || findTool(out.tools, key)) continue;
    // A key already in the table is never replaced here.
    const ToolEntry* def = findTool(defaults, key);
    ToolGuess guess = guessTool(key, upper, unit);
    const std::string& n = upperCase(guess.entry.name);
    // Without a default the comment guess is used. With one, the guess wins only when its name
    // holds a tool word, is not a RUN or CALL line, and gives another type that is not also a
    // turning type. So "ROUGH" against a FINISHER default keeps the default.
    bool useGuess = !def;
    if (def) {
      const bool toolWord = holds(n, "TURN") || holds(n, "FACE") || holds(n, "BOR") || holds(n, "DRILL") ||
                            holds(n, "TAP") || holds(n, "GROOV") || holds(n, "THREAD") || holds(n, "PART") ||
                            holdsCutOff(n) || holds(n, "MILL") || holds(n, "ROUGH") || holds(n, "FINISH") ||
                            holds(n, "JRNL") || holds(n, "JOURNAL") || holds(n, "PROFIL") || holds(n, "SPOT");
      const bool runOrCall = holds(n, "RUN", true, true) || holds(n, "CALL", true);
      const bool bothTurning = isTurningType(guess.entry.type) && isTurningType(def->type);
      useGuess = toolWord && !runOrCall && guess.entry.type != def->type && !bothTurning;
    }
    // The default is converted from its own list's unit into the program's unit.
    ToolEntry made = useGuess ? guess.entry : toolInUnit(*def, defaultsUnit, unit);
    if (!useGuess && !isDrillType(made.type)) {
      // The insert the program's comment names is the one in the machine, not the shop default's.
      if (guess.insertGiven) made.ins = guess.entry.ins;
      if (guess.noseGiven) made.nr = guess.entry.nr;
    }
    // With no comment to go by, what the program does with the tool says what it is.
    auto use = uses.find(key);
    // Only tools with no naming comment are re-typed from their use. The whole entry is then
    // rebuilt from the guess with the use's type and name, dropping the insert and taking inside
    // defaults where needed.
    if (!guess.named && use != uses.end()) {
      if (const std::optional<UseGuess> from = typeFromUse(use->second, made.type)) {
        const std::string was = def && !useGuess ? def->name : "";
        ToolEntry typed = guess.entry;
        typed.type = from->type;
        typed.name = from->name;
        typed.ins.clear();
        // A thread tool's nose is the 1/128 in size, which becomes 0.2 mm in a metric program.
        typed.nr = from->type == ToolType::Thread ? standardLengthIn(.0078, Unit::Inch, unit) : typed.nr;
        if (isDrillType(typed.type)) typed.nr = 0;
        if (isInsideType(typed.type)) {
          applyInsideDefaults(typed, unit);
          if (typed.type == ToolType::Boring) typed.bd = 0;
        }
        made = typed;
        if (!useNotes.empty()) useNotes += "; ";
        useNotes += "T" + std::to_string(key) + " " + from->does +
                    " with no comment to name it, so it was set up as " + from->as;
        // The default's name is quoted only when that default entry would otherwise have been
        // used.
        if (!was.empty()) useNotes += " instead of the default “" + was + "”";
      }
    }
    made.n = key;
    // auto_ marks entries made here; editTool clears it once the user edits them.
    made.auto_ = 1;
    out.tools.push_back(made);
    added.push_back(key);
  }
  std::vector<int> changed = added;
  for (int key : idt) {
    // This runs over all entries, so auto turning tools already in the table are re-typed too.
    // Diameter and length are zeroed before applyInsideDefaults so the length gets the bar
    // default, then the diameter is cleared again.
    for (ToolEntry& e : out.tools) {
      if (e.n != key || !e.auto_ || !isTurningType(e.type)) continue;
      e.type = ToolType::Boring;
      e.bd = 0;
      e.bl = 0;
      applyInsideDefaults(e, unit);
      e.bd = 0;
      if (std::find(changed.begin(), changed.end(), key) == changed.end()) changed.push_back(key);
    }
  }
  // The summary appears only when the table started empty and two or more tools were added. Use
  // notes are appended either way.
  if (table.empty() && added.size() > 1) {
    std::string list;
    for (int key : added) list.append(list.empty() ? "T" : ", T").append(std::to_string(key));
    out.message = "Tool Manager: added the " + std::to_string(added.size()) + " tools this program uses (" +
                  list + ") – names come from your saved default tools or the program’s comments";
  }
  if (!useNotes.empty()) out.message += (out.message.empty() ? "Tool Manager: " : " · ") + useNotes;
  out.changed = changed;
  return out;
}

// Rebuilds entries from the program's comments. The key of each T word that has a naming comment
// gets a fresh entry, replacing an existing one whose name differs. A program with no T word, or
// one where nothing changes, comes back unchanged with an empty message.
ToolTableChange setUpToolsFromComments(const ToolTable& table, const ToolTable& defaults,
                                       std::string_view text, Unit unit) {
  ToolTableChange out{table, {}, ""};
  const std::string upper = upperCase(text);
  const std::vector<std::string_view> lines = splitLines(upper);
  std::vector<std::string> codes;
  codes.reserve(lines.size());
  bool any = false;
  for (std::string_view line : lines) {
    codes.push_back(splitComments(line).code);
    // hasTWord only gates the work; the keys themselves are collected by forEachTWord below.
    any = any || hasTWord(codes.back());
  }
  if (!any) return out;
  std::vector<int> keys;
  std::set<int> seen;
  for (const std::string& code : codes)
    forEachTWord(code, [&](int value) {
      const int key = toolKeyOfTWord(value, table, defaults);
      if (key != 0 && seen.insert(key).second) keys.push_back(key);
    });
  for (int key : keys) {
    ToolGuess guess = guessTool(key, upper, unit);
    // Keys with no naming comment are left as they are, whether present or missing.
    if (!guess.named) continue;
    guess.entry.auto_ = 1;
    bool found = false;
    for (ToolEntry& e : out.tools) {
      if (e.n != key) continue;
      found = true;
      // With the same name after trimming and upper-casing, the existing entry is kept whole and
      // not reported.
      if (withoutAuto(e.name) == withoutAuto(guess.entry.name)) break;
      const std::string colour = e.col;
      e = guess.entry;
      // The replaced entry keeps its old colour.
      e.col = colour;
      out.changed.push_back(key);
      break;
    }
    if (!found) {
      out.tools.push_back(guess.entry);
      out.changed.push_back(key);
    }
  }
  if (out.changed.empty()) return out;
  // Sorting makes the message list the changed tools in key order.
  sortTools(out.tools);
  std::string list;
  for (const ToolEntry& entry : out.tools) {
    if (std::find(out.changed.begin(), out.changed.end(), entry.n) == out.changed.end()) continue;
    const ToolEntry* e = &entry;
    const std::string type = toolTypeName(e->type);
    if (!list.empty()) list += ", ";
    list += 'T';
    list += std::to_string(e->n);
    list += ' ';
    list += e->name;
    // The type is added in brackets when the name does not already contain it. "T1 ROUGH" becomes
    // "T1 ROUGH (OD turn)", while "T5 BORING BAR" stays as it is.
    if (upperCase(e->name).find(upperCase(type)) == std::string::npos)
      list.append(" (").append(type).append(")");
  }
  out.message =
      "🔧 Tool Manager set up from the program: " + list + " – check them in 🔧 Tool Manager; Ctrl+Z undoes it";
  return out;
}

}  // namespace tvx
