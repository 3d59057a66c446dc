/*
 * Reads one line of part-program text into address words the way the control reads it. readBlock
 * first runs blockCode, which removes comments, upper-cases and trims, drops percent and
 * block-deleted lines, turns a leading colon into O and drops a bare N. readCode then either
 * stores a "#n = number" assignment and skips the line, or substitutes each "#n" and splits the
 * code into letter–number words. Length words written without a point are divided by the unit's
 * step. Any text that is no word makes the whole line malformed, with no words kept.
 */
#include "engine/lexer.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace tvx {
namespace {

// Letters whose numbers are lengths: written without a point they count in the control's
// smallest increment.
bool isScaledLetter(char letter) {
  // Only these ten letters are scaled; every other letter (F, S, T, P, G, M and so on) keeps its
  // number as written even without a point.
  switch (letter) {
    case 'X':
    case 'Y':
    case 'Z':
    case 'U':
    case 'W':
    case 'I':
    case 'J':
    case 'K':
    case 'R':
    case 'C':
      return true;
    default:
      return false;
  }
}

size_t skipBlanks(std::string_view text, size_t i) {
  while (i < text.size() && isBlank(text[i])) ++i;
  return i;
}

size_t skipDigits(std::string_view text, size_t i) {
  while (i < text.size() && isDigit(text[i])) ++i;
  return i;
}

// The length of a number starting at i: optional sign directly followed by digits with an
// optional point and further digits, or by a point and digits. 0 when there is none.
size_t numberLength(std::string_view text, size_t i) {
  // Examples: "-1." gives 3, ".5" gives 2, "-.5" gives 3, "5." gives 2; "+", "." and "-." give 0.
  // There is no exponent, so "1E3" reads only "1".
  size_t j = i;
  if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
  if (j < text.size() && isDigit(text[j])) {
    j = skipDigits(text, j);
    if (j < text.size() && text[j] == '.') j = skipDigits(text, j + 1);
    return j - i;
  }
  // A point opens a number only when a digit follows it, so a lone "." is no number.
  if (j + 1 < text.size() && text[j] == '.' && isDigit(text[j + 1])) return skipDigits(text, j + 1) - i;
  return 0;
}

double parseNumber(std::string_view raw) {
  // strtod needs a terminated string, so the view is copied first.
  const std::string text(raw);
  return std::strtod(text.c_str(), nullptr);
}

// A substituted variable always carries a point, so it is never scaled as a whole number.
std::string variableText(double value) {
  // A whole value prints as "25.", so readCode sees a point and does not scale it: "#1 = 25" then
  // "X#1" reads X25, not X0.0025. Other values keep up to 12 decimals.
  if (std::isfinite(value) && std::floor(value) == value)
    return formatNumber(value, {0, true, WholeStyle::Point});
  return formatNumber(value, {12, true, WholeStyle::Point});
}

// "#n = value" exactly: the variable number and the value, else nothing.
std::optional<std::pair<std::uint64_t, double>> assignment(std::string_view code) {
  // The code must be exactly "#n = number" (blanks allowed around "="); "#1 = #2" or "#1 = 2 X5"
  // is no assignment and goes on to substitution. A number too large for a double also fails here.
  if (code.empty() || code[0] != '#') return std::nullopt;
  size_t i = skipDigits(code, 1);
  if (i == 1) return std::nullopt;
  // A variable number too long for 64 bits saturates rather than wrapping.
  const std::uint64_t number = digitsValue(code.substr(1, i - 1));
  i = skipBlanks(code, i);
  if (i >= code.size() || code[i] != '=') return std::nullopt;
  i = skipBlanks(code, i + 1);
  const size_t n = numberLength(code, i);
  if (n == 0 || i + n != code.size()) return std::nullopt;
  const double value = parseNumber(code.substr(i, n));
  if (!std::isfinite(value)) return std::nullopt;
  return std::make_pair(number, value);
}

std::string substituteVariables(std::string_view code, const Variables& vars) {
  std::string out;
  out.reserve(code.size());
  size_t i = 0;
  while (i < code.size()) {
    // Only "#" followed by a digit is a reference; an unset variable reads as 0, written "0.". A
    // "#" with no digit stays in the text and makes readCode call the line malformed.
    if (code[i] == '#' && i + 1 < code.size() && isDigit(code[i + 1])) {
      const size_t end = skipDigits(code, i + 1);
      auto it = vars.find(digitsValue(code.substr(i + 1, end - i - 1)));
      out += variableText(it == vars.end() ? 0.0 : it->second);
      i = end;
    } else {
      out += code[i++];
    }
  }
  return out;
}

}  // namespace

std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upperChar(c);
  return out;
}

std::string_view trimBlanks(std::string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && isBlank(text[a])) ++a;
  while (b > a && isBlank(text[b - 1])) --b;
  return text.substr(a, b - a);
}

std::string_view withoutByteOrderMark(std::string_view text) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  return text.substr(0, kMark.size()) == kMark ? text.substr(kMark.size()) : text;
}

// Only line feeds split: the carriage return of CRLF text stays at each line's end, where isBlank
// lets trimming remove it. "a\nb\n" gives "a", "b" and a last empty line.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

// Checking value > (max - d) / 10 before multiplying tells whether value * 10 + d would pass the
// maximum; when it would, the maximum is returned at once.
std::uint64_t digitsValue(std::string_view digits) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char c : digits) {
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (value > (kMax - d) / 10) return kMax;
    value = value * 10 + d;
  }
  return value;
}

std::string codePart(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // A semicolon ends the code even inside nothing else; a "(" skips to the first ")" after it.
    if (c == ';') break;
    if (c == '(') {
      const size_t close = line.find(')', i + 1);
      if (close == std::string_view::npos) break;  // an unclosed comment runs to the line's end
      i = close;
      continue;
    }
    out += c;
  }
  return out;
}

// "G0 (A) ; B (C)" gives "A" and "B (C)": after a semicolon the rest of the line is one text,
// brackets included.
std::vector<std::string> commentTexts(std::string_view line) {
  std::vector<std::string> out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ';') {
      out.emplace_back(trimBlanks(line.substr(i + 1)));
      break;
    }
    if (line[i] == '(') {
      const size_t close = line.find(')', i + 1);
      const size_t end = close == std::string_view::npos ? line.size() : close;
      out.emplace_back(trimBlanks(line.substr(i + 1, end - i - 1)));
      if (close == std::string_view::npos) break;
      i = close;
    }
  }
  return out;
}

bool isOnlyComment(std::string_view line) {
  const std::string_view t = trimBlanks(line);
  // A blank line is no comment; "(A) X1" and "(A)(B)" are false because the first ")" is not the
  // last character, while an unclosed "(A" is true.
  if (t.empty()) return false;
  if (t[0] == ';') return true;
  if (t[0] != '(') return false;
  const size_t close = t.find(')');
  return close == std::string_view::npos || close == t.size() - 1;
}

std::optional<std::uint64_t> oLineNumber(std::string_view text) {
  size_t i = skipBlanks(text, 0);
  if (i >= text.size()) return std::nullopt;
  // ":0010" gives 10 and ": O10" gives 10; a lower-case "o" also counts, since the letter goes
  // through upperChar.
  if (text[i] == ':') {
    // ":0010", or ":" with optional blanks before "O10"; ": 10" is not a program number.
    ++i;
    if (i >= text.size() || !isDigit(text[i])) {
      i = skipBlanks(text, i);
      if (i >= text.size() || upperChar(text[i]) != 'O') return std::nullopt;
      ++i;
    }
  } else if (upperChar(text[i]) == 'O') {
    ++i;
  } else {
    return std::nullopt;
  }
  const size_t end = skipDigits(text, i);
  if (end == i) return std::nullopt;
  return digitsValue(text.substr(i, end - i));
}

std::optional<std::string> blockCode(std::string_view line, bool blockDelete) {
  std::string code(trimBlanks(upperCase(codePart(line))));
  // A percent line and a line with no code after comments are both skipped.
  if (code.empty() || code[0] == '%') return std::nullopt;
  // With block delete off, the slash alone is removed and the rest is read as a normal block.
  if (code[0] == '/') {
    if (blockDelete) return std::nullopt;
    code = std::string(trimBlanks(std::string_view(code).substr(1)));
    if (code.empty()) return std::nullopt;
  }
  // The colon and the blanks after it become a single O, or are dropped when an O already follows:
  // ":0010" reads "O0010", ": O10" reads "O10".
  if (code[0] == ':') {
    // A blank after the colon is allowed, as in the program-number line itself.
    const size_t next = skipBlanks(code, 1);
    if (next < code.size() && code[next] == 'O')
      code.erase(0, next);
    else
      code.replace(0, next, 1, 'O');
  }
  // Only an N with no number is dropped: "N G0" reads "G0" and a line holding only "N" is skipped,
  // while "N10 G0" and "N 10" keep their N word.
  if (code[0] == 'N') {
    const size_t next = skipBlanks(code, 1);
    if (next == code.size() || isUpperLetter(code[next])) {
      code = std::string(trimBlanks(std::string_view(code).substr(1)));
      if (code.empty()) return std::nullopt;
    }
  }
  return code;
}

BlockRead readCode(std::string_view written, Variables& vars, Unit unit) {
  BlockRead read;
  if (auto set = assignment(written)) {
    vars[set->first] = set->second;
    return read;  // skipped
  }
  std::string code = substituteVariables(written, vars);
  Block& block = read.block;
  // One unit of an unpointed length word: X25 reads 0.0025 in an inch program and 0.025 in a
  // millimetre program.
  const double step = unit == Unit::Millimetre ? 1000.0 : 10000.0;
  size_t i = skipBlanks(code, 0);
  while (i < code.size()) {
    // ",C.05" and ",R.03" (a blank before the comma or not) are the control's corner words.
    const bool comma = code[i] == ',';
    if (comma) i = skipBlanks(code, i + 1);
    // A comma at the very end leaves no letter ('\0'), which makes the line malformed.
    const char letter = i < code.size() ? code[i] : '\0';
    const bool known = comma ? letter == 'C' || letter == 'R' : isUpperLetter(letter);
    // Blanks may stand between the letter and its number, so "X 1." reads as X1.
    const size_t at = skipBlanks(code, i + 1);
    const size_t n = known ? numberLength(code, at) : 0;
    Word word;
    if (n > 0) {
      word.letter = letter;
      word.raw = code.substr(at, n);
      word.value = parseNumber(word.raw);
      word.comma = comma;
    }
    // The whole line fails on its first bad word; read.code keeps the code before variable
    // substitution, and a comma followed by A is told apart as the angle word.
    if (n == 0 || !std::isfinite(word.value)) {
      read.kind = BlockKind::Malformed;
      read.code = std::string(written);
      read.why = comma && letter == 'A' ? MalformedWhy::CommaAngle : MalformedWhy::Text;
      read.block = Block{};
      return read;
    }
    word.dp = word.raw.find('.') != std::string::npos;
    if (!word.dp && isScaledLetter(letter)) {
      word.value /= step;
      // R is scaled like the others but never listed in dpl; a zero value is not listed either,
      // since "X0" means the same with or without a point.
      if (word.value != 0 && letter != 'R') {
        block.dpl.push_back(UnpointedWord{letter, word.raw, word.value});
      }
    }
    block.words.push_back(std::move(word));
    // The next word may follow directly with no blank, as in "G0X1.Z2.".
    i = skipBlanks(code, at + n);
  }
  block.code = std::move(code);
  read.kind = BlockKind::Block;
  return read;
}

BlockRead readBlock(std::string_view line, Variables& vars, Unit unit, bool blockDelete) {
  std::optional<std::string> code = blockCode(line, blockDelete);
  if (!code) return BlockRead{};
  return readCode(*code, vars, unit);
}

}  // namespace tvx
