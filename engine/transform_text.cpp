// The text pieces every transform works on, and the single-pass transforms.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/lexer.h"
#include "engine/program_text.h"
#include "engine/transform_words.h"
#include "engine/transforms.h"

namespace tvx {
namespace detail {

// Splits on '\n' and strips one '\r' from each line's end, recording it in cr so joinLines can
// rebuild the exact text. A text ending in '\n' yields a last empty line, and an empty text yields
// one empty line; the two functions round-trip any text.
ProgramLines splitLines(const std::string& text) {
  ProgramLines out;
  size_t from = 0;
  while (true) {
    size_t at = text.find('\n', from);
    std::string line = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
    const bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.pop_back();
    out.lines.push_back(std::move(line));
    out.cr.push_back(cr);
    if (at == std::string::npos) break;
    from = at + 1;
  }
  return out;
}

std::string joinLines(const ProgramLines& lines) {
  std::string out;
  for (size_t i = 0; i < lines.lines.size(); ++i) {
    if (i) out += '\n';
    out += lines.lines[i];
    if (lines.cr[i]) out += '\r';
  }
  return out;
}

// Finds the words of the given letters whose value is a plain number; a letter counts only when it
// follows neither another letter nor '#'. Blanks after the letter and after a sign go into
// gapLetter and gapSign, and number holds the digits and point without the sign: "Z- 1.5" gives
// sign '-', gapSign " ", number "1.5". A letter with no digits, or whose number runs into '#' or
// '[', is skipped, and the scan resumes at the next character.
std::vector<WordSpan> findWords(std::string_view code, std::string_view letters) {
  std::vector<WordSpan> words;
  size_t i = 0;
  while (i < code.size()) {
    const char letter = upper(code[i]);
    const bool free = i == 0 || (!isLetter(code[i - 1]) && code[i - 1] != '#');
    if (!free || letters.find(letter) == std::string_view::npos) {
      ++i;
      continue;
    }
    WordSpan w;
    w.start = i;
    w.letter = letter;
    size_t j = i + 1;
    while (j < code.size() && isBlank(code[j])) w.gapLetter += code[j++];
    if (j < code.size() && (code[j] == '+' || code[j] == '-')) {
      w.sign = code[j++];
      while (j < code.size() && isBlank(code[j])) w.gapSign += code[j++];
    }
    const size_t numberStart = j;
    int digits = 0;
    while (j < code.size() && isDigit(code[j])) ++j, ++digits;
    if (j < code.size() && code[j] == '.') {
      w.point = true;
      ++j;
      while (j < code.size() && isDigit(code[j])) ++j, ++digits;
    }
    const bool expression = j < code.size() && (code[j] == '#' || code[j] == '[');
    if (digits == 0 || expression) {
      ++i;
      continue;
    }
    w.number = std::string(code.substr(numberStart, j - numberStart));
    w.end = j;
    words.push_back(std::move(w));
    i = j;
  }
  return words;
}

// A number without a point counts the smallest increment, ten-thousandths in inch and thousandths
// in mm, so X25 is 0.0025 inch or 0.025 mm.
double wordValue(const WordSpan& word, Unit unit) {
  double value = std::strtod(word.number.c_str(), nullptr);
  if (!word.point) value /= unit == Unit::Inch ? 10000.0 : 1000.0;
  return word.sign == '-' ? -value : value;
}

namespace {

// The numbers of every code of one letter (G, M); a code with a fraction (G12.1) is no
// plain code.
template <typename Fn>
void forEachCode(std::string_view code, char letter, Fn fn) {
  // Calls fn with each code number and its letter's position. At most nine digits are read so the
  // value fits an int, and a code with more digits is passed over, as is a letter right after
  // another letter.
  for (size_t i = 0; i < code.size(); ++i) {
    if (upper(code[i]) != letter || (i > 0 && isLetter(code[i - 1]))) continue;
    size_t j = i + 1;
    while (j < code.size() && isBlank(code[j])) ++j;
    const size_t digitsAt = j;
    long number = 0;
    while (j < code.size() && isDigit(code[j]) && j - digitsAt < 9) number = number * 10 + (code[j++] - '0');
    if (j == digitsAt || (j < code.size() && (isDigit(code[j]) || code[j] == '.'))) continue;
    fn(static_cast<int>(number), i);
  }
}

}  // namespace

bool hasCode(std::string_view code, char letter, int number) {
  bool found = false;
  forEachCode(code, letter, [&](int g, size_t) { found = found || g == number; });
  return found;
}

bool hasGCode(std::string_view code, int number) { return hasCode(code, 'G', number); }

std::vector<CodeAt> gCodes(std::string_view code) {
  std::vector<CodeAt> out;
  forEachCode(code, 'G', [&](int g, size_t i) { out.push_back({g, i}); });
  return out;
}

bool hasGCodeIn(std::string_view code, int low, int high) {
  return findGCodeIn(code, low, high) != std::string_view::npos;
}

// Returns the position of the first G code within low..high inclusive, or npos when there is none.
size_t findGCodeIn(std::string_view code, int low, int high) {
  size_t at = std::string_view::npos;
  forEachCode(code, 'G', [&](int g, size_t i) {
    if (at == std::string_view::npos && g >= low && g <= high) at = i;
  });
  return at;
}

bool hasWord(std::string_view code, char letter) {
  // Only words with a plain numeric value count, so "X#1" has no X word here.
  return !findWords(code, std::string_view(&letter, 1)).empty();
}

// edits must be in ascending order, must not overlap and must lie within code; the text between
// them is copied as it is.
std::string applyEdits(std::string_view code, const std::vector<Edit>& edits) {
  std::string out;
  size_t at = 0;
  for (const Edit& e : edits) {
    out.append(code.substr(at, e.start - at));
    out += e.text;
    at = e.end;
  }
  out.append(code.substr(at));
  return out;
}

}  // namespace detail

using namespace detail;

// A "(" comment runs to its ")" or, if there is none, to the line's end, and a ";" comment takes
// the rest of the line. Everything else, a stray ")" included, gathers into code pieces, so
// concatenating the pieces' text gives the line back.
std::vector<LinePiece> codeSegments(std::string_view line) {
  std::vector<LinePiece> pieces;
  std::string code;
  auto flush = [&] {
    if (!code.empty()) pieces.push_back({true, std::move(code)});
    code.clear();
  };
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '(') {
      flush();
      const size_t close = line.find(')', i);
      const size_t end = close == std::string_view::npos ? line.size() : close + 1;
      pieces.push_back({false, std::string(line.substr(i, end - i))});
      i = end;
    } else if (c == ';') {
      flush();
      pieces.push_back({false, std::string(line.substr(i))});
      i = line.size();
    } else {
      code += c;
      ++i;
    }
  }
  flush();
  return pieces;
}

bool isSkippedLine(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i == line.size() || line[i] == '%') return true;
  // A line of comments only (a ";" comment counts: it carries no code either).
  for (char c : codePart(line))
    if (!isBlank(c) && c != '\r') return false;
  return true;
}

// Accepts blanks, then either ":" with an optional O, or an O, then blanks and a digit: "O1000",
// ": O 10" and ":0010" pass, while "O" and "N10 O1" do not.
bool isOLine(std::string_view line) {
  size_t i = 0;
  auto blanks = [&] {
    while (i < line.size() && isBlank(line[i])) ++i;
  };
  blanks();
  if (i == line.size()) return false;
  if (line[i] == ':') {
    ++i;
    blanks();
    if (i < line.size() && upper(line[i]) == 'O') {
      ++i;
      blanks();
    }
  } else if (upper(line[i]) == 'O') {
    ++i;
    blanks();
  } else {
    return false;
  }
  return i < line.size() && isDigit(line[i]);
}

std::vector<int> programIndexes(const std::vector<std::string>& lines) {
  std::vector<int> index(lines.size());
  int program = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (isOLine(lines[i])) ++program;
    index[i] = program;
  }
  return index;
}

// Writes value with at least as many decimals as oldNumber and at least the unit's usual count. It
// then cuts trailing zeros, never below the old count, and drops the leading zero when the old
// number had none. 1.75 like "1.5" is cut back to "1.75"; for 2 like "1.", every zero goes and the
// point stays, giving "2.".
std::string formatLike(double value, std::string_view oldNumber, Unit unit) {
  const size_t point = oldNumber.find('.');
  const int oldDecimals =
      point == std::string_view::npos ? 0 : static_cast<int>(oldNumber.size() - point - 1);
  size_t firstDigit = 0;
  while (firstDigit < oldNumber.size() &&
         (oldNumber[firstDigit] == '+' || oldNumber[firstDigit] == '-' || isBlank(oldNumber[firstDigit])))
    ++firstDigit;
  const bool noLeadingZero = firstDigit < oldNumber.size() && oldNumber[firstDigit] == '.';
  const int decimals = std::max(oldDecimals, programDecimals(unit));
  std::string text = toFixed(value, decimals);
  const size_t at = text.find('.');
  while (text.size() - at - 1 > static_cast<size_t>(oldDecimals) && text.back() == '0') text.pop_back();
  // A text that ends at its point ("0.") keeps its 0, since "." alone would be no number.
  if (noLeadingZero && text.back() != '.') {
    if (text.rfind("0.", 0) == 0)
      text.erase(0, 1);
    else if (text.rfind("-0.", 0) == 0)
      text.erase(1, 1);
  }
  return text;
}

namespace {

// Runs `rewrite` over every code piece of every line; comments pass through untouched.
template <typename Fn>
std::string rewriteCode(const std::string& text, Fn rewrite) {
  ProgramLines lines = splitLines(text);
  for (std::string& line : lines.lines) {
    std::vector<LinePiece> pieces = codeSegments(line);
    std::string out;
    for (size_t k = 0; k < pieces.size(); ++k) {
      // Consecutive code characters gather into one piece, so any piece after a code piece is a
      // comment; this tells the rewrite that a comment follows.
      const bool beforeComment = k + 1 < pieces.size();
      out += pieces[k].code ? rewrite(pieces[k].text, beforeComment) : pieces[k].text;
    }
    line = std::move(out);
  }
  return joinLines(lines);
}

// changed comes from comparing the texts, not from a pass's counts. An unchanged run returns the
// original text with "Nothing to change", which callers may replace.
TransformResult result(const std::string& before, std::string after, std::string message) {
  TransformResult r;
  r.changed = after != before;
  r.text = r.changed ? std::move(after) : before;
  r.message = r.changed ? std::move(message) : "Nothing to change";
  return r;
}

}  // namespace

// Puts one blank between a digit or point and the letter after it, so "N10G0X1.Z.1" becomes "N10
// G0 X1. Z.1"; existing blanks are left, so already-spaced text gives no change.
TransformResult addSpaces(const std::string& text) {
  std::string after = rewriteCode(text, [](const std::string& code, bool) {
    std::string out;
    for (size_t k = 0; k < code.size(); ++k) {
      out += code[k];
      if ((isDigit(code[k]) || code[k] == '.') && k + 1 < code.size() && isLetter(code[k + 1])) out += ' ';
    }
    return out;
  });
  return result(text, std::move(after), "Spaces added");
}

TransformResult removeSpaces(const std::string& text) {
  // Drops each run of blanks, leading and trailing ones included. One blank stays between two
  // number characters ("N20 202", "X1. .5"), and one stays at the end of a piece that had a blank
  // before its comment.
  std::string after = rewriteCode(text, [](const std::string& code, bool beforeComment) {
    std::string out;
    for (size_t i = 0; i < code.size(); ++i) {
      if (!isBlank(code[i])) {
        out += code[i];
        continue;
      }
      size_t next = i;
      while (next < code.size() && isBlank(code[next])) ++next;
      // A blank between two numbers keeps them apart: "N20 202" is not N20202.
      auto number = [](char c) { return isDigit(c) || c == '.'; };
      if (!out.empty() && number(out.back()) && next < code.size() && number(code[next])) out += ' ';
      // i lands on the last blank of the run, so the loop's ++i moves on to the next non-blank.
      i = next - 1;
    }
    if (beforeComment && !code.empty() && isBlank(code.back())) out += ' ';
    return out;
  });
  return result(text, std::move(after), "Spaces removed");
}

TransformResult setDecimalPlaces(const std::string& text, double places, Unit marked) {
  // places is rounded to a whole number and held to 1..6 (9.4 → 6, 1.6 → 2). It is clamped before
  // lround so a huge value cannot overflow the cast, and NaN or infinity falls back to 4.
  const int n = std::isfinite(places)
                    ? std::clamp(static_cast<int>(std::lround(std::clamp(places, -1e6, 1e6))), 1, 6)
                    : 4;
  // A G20 or G21 in the text decides how numbers without a point are read; otherwise the marked
  // unit does.
  const Unit unit = programUnit(text, marked).unit;
  long changed = 0, kept = 0;
  std::string after = rewriteCode(text, [&](const std::string& code, bool) {
    std::vector<Edit> edits;
    for (const WordSpan& w : findWords(code, "XYZUWIJKR")) {
      const std::string old = code.substr(w.start, w.end - w.start);
      std::string number;
      // A word without a point becomes a real decimal: its value is written with n places, sign
      // included, and any blank between the sign and the digits is dropped.
      if (!w.point) {
        number = toFixed(wordValue(w, unit), n);
        std::string word = std::string(1, code[w.start]) + w.gapLetter + number;
        ++changed;
        edits.push_back({w.start, w.end, word});
        continue;
      }
      const size_t point = w.number.find('.');
      std::string whole = w.number.substr(0, point);
      std::string fraction = w.number.substr(point + 1);
      // Zeros past n are cut only while the fraction is longer than n. What remains past n is real
      // digits and counts as kept, never rounded: with n = 4, "2.12345" stays and "2.50000"
      // becomes "2.5000".
      if (static_cast<int>(fraction.size()) > n)
        while (static_cast<int>(fraction.size()) > n && fraction.back() == '0') fraction.pop_back();
      while (static_cast<int>(fraction.size()) < n) fraction += '0';
      // The letter, sign and blanks in front of the number are kept as written.
      const std::string word = old.substr(0, old.size() - w.number.size()) + whole + "." + fraction;
      if (static_cast<int>(fraction.size()) > n)
        ++kept;
      else if (word != old)
        ++changed;
      if (word != old) edits.push_back({w.start, w.end, word});
    }
    return applyEdits(code, edits);
  });
  const std::string places_ = std::to_string(n);
  std::string message;
  if (changed > 0) {
    message = std::to_string(changed) + " values set to " + places_ + " decimals";
    if (kept > 0)
      message += " · " + std::to_string(kept) + " kept more because they have real digits past " + places_ +
                 " places";
  } else if (kept > 0) {
    message =
        std::to_string(kept) + " values have real digits past " + places_ + " places – left as they are";
  }
  // With only kept values the text is unchanged, so result's "Nothing to change" is replaced by
  // the kept note.
  TransformResult r = result(text, std::move(after), message);
  if (!r.changed && kept > 0) r.message = message;
  return r;
}

// Trims words that have a point. Trailing zeros go, but one digit stays if there was a fraction
// (5.0000 → 5.0, while "4." stays). Leading zeros go down to one digit, and a plus sign is dropped
// because only '-' is written back. With dropLeadingZero, a whole part of 0 goes when the fraction
// is not just 0. "X+01.50" becomes "X1.5", 3 characters shorter, and shorter sums these
// differences.
TransformResult trimZeros(const std::string& text, bool dropLeadingZero) {
  long trimmed = 0, shorter = 0;
  std::string after = rewriteCode(text, [&](const std::string& code, bool) {
    std::vector<Edit> edits;
    for (const WordSpan& w : findWords(code, "XYZUVWIJKRFCABEQ")) {
      if (!w.point) continue;
      const size_t point = w.number.find('.');
      std::string whole = w.number.substr(0, point);
      std::string fraction = w.number.substr(point + 1);
      const bool hadFraction = !fraction.empty();
      while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
      if (hadFraction && fraction.empty()) fraction.push_back('0');
      while (whole.size() > 1 && whole[0] == '0') whole.erase(0, 1);
      // "Z0." keeps its 0: a lone point is no number.
      if (dropLeadingZero && whole == "0" && !fraction.empty() && fraction != "0") whole.clear();
      std::string word = std::string(1, code[w.start]) + w.gapLetter;
      if (w.sign == '-') word += "-" + w.gapSign;
      word += whole + "." + fraction;
      const size_t oldSize = w.end - w.start;
      if (word == code.substr(w.start, oldSize)) continue;
      ++trimmed;
      shorter += static_cast<long>(oldSize) - static_cast<long>(word.size());
      edits.push_back({w.start, w.end, word});
    }
    return applyEdits(code, edits);
  });
  return result(
      text, std::move(after),
      std::to_string(trimmed) + " values trimmed – " + std::to_string(shorter) + " characters shorter");
}

// Returns false for blank and % lines, for any ";" comment and for an open "(" comment. Otherwise
// a line with code needs a ";". A comment-only line needs one unless it holds exactly one closed
// comment, so "(ROUGH)" is left and "(A)(B)" gets one.
bool lineNeedsSemicolon(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i == line.size() || line[i] == '%') return false;
  const std::vector<LinePiece> pieces = codeSegments(line);
  int parenComments = 0;
  bool code = false;
  for (const LinePiece& p : pieces) {
    if (!p.code && p.text[0] == ';') return false;
    // A "(" comment left open runs to the line's end: a ";" put after it would join the
    // comment, and each press would add another.
    if (!p.code && p.text.back() != ')') return false;
    if (!p.code) ++parenComments;
    if (p.code && p.text.find_first_not_of(" \t") != std::string::npos) code = true;
  }
  return code || parenComments != 1;
}

TransformResult addSemicolons(const std::string& text) {
  ProgramLines lines = splitLines(text);
  for (std::string& line : lines.lines) {
    if (!lineNeedsSemicolon(line)) continue;
    while (!line.empty() && isBlank(line.back())) line.pop_back();
    line += ';';
  }
  TransformResult r = result(text, joinLines(lines), "; added");
  // An unchanged run reports this instead of "Nothing to change".
  if (!r.changed) r.message = "Every line already has ;";
  return r;
}

}  // namespace tvx
