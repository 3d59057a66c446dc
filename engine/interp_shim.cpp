// TEMPORARY stand-in reader until the real one lands; removed at merge.
#include "engine/interp_shim.h"

#include <cctype>
#include <cstdlib>

namespace tvx {

// Comments in parentheses are dropped, text after ";" is ignored, and the rest is upper-cased and
// trimmed before the checks below.
ReadResult readBlock(std::string_view line, Variables& vars, Unit unit, bool blockDelete) {
  ReadResult r;
  std::string s;
  bool paren = false;
  for (char c : line) {
    if (paren) { if (c == ')') paren = false; continue; }
    if (c == '(') { paren = true; continue; }
    if (c == ';') break;
    s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  auto trim = [](std::string& t) {
    size_t a = t.find_first_not_of(" \t\r"), b = t.find_last_not_of(" \t\r");
    t = a == std::string::npos ? "" : t.substr(a, b - a + 1);
  };
  trim(s);
  // Blank and "%" lines give the default result.
  if (s.empty() || s[0] == '%') return r;
  // A "/" line is skipped whole when block delete is on; otherwise the slash is removed and the
  // rest is read.
  if (s[0] == '/') { if (blockDelete) return r; s.erase(0, 1); trim(s); if (s.empty()) return r; }
  // A ":" program number becomes an O word: ":O100" loses the colon, ":100" becomes "O100".
  if (s[0] == ':') { if (s.size() > 1 && s[1] == 'O') s.erase(0, 1); else s[0] = 'O'; }
  // An N followed by no digits (end of line or a letter next) is removed with its blanks, so "N
  // G0" reads as "G0".
  if (s[0] == 'N') { size_t j = 1; while (j < s.size() && s[j] == ' ') ++j; if (j == s.size() || std::isalpha(static_cast<unsigned char>(s[j]))) { s.erase(0, j); if (s.empty()) return r; } }
  if (s[0] == '#') {
    size_t eq = s.find('=');
    // An assignment such as "#100=5" stores 5 in variable 100 and yields an empty result.
    if (eq != std::string::npos) { vars[std::atoi(s.c_str() + 1)] = std::atof(s.c_str() + eq + 1); return r; }
  }
  std::string t;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '#' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
      int n = 0; ++i; while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) n = n * 10 + (s[i++] - '0'); --i;
      // Each #n is replaced by its value as text, and unset variables read as 0.
      double v = vars.count(n) ? vars[n] : 0;
      std::string txt = formatNumber(v, NumberStyle{6, true, WholeStyle::Point});
      t += txt;
    } else t += s[i];
  }
  size_t i = 0;
  while (i < t.size()) {
    if (t[i] == ' ') { ++i; continue; }
    char L = t[i];
    // A character that cannot start a word makes the whole block Malformed, reported with the code
    // before variable substitution.
    if (L < 'A' || L > 'Z') { r.status = ReadStatus::Malformed; r.code = s; return r; }
    size_t j = i + 1;
    while (j < t.size() && t[j] == ' ') ++j;
    size_t k = j;
    if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
    size_t d = k; bool point = false; int digits = 0;
    // Only the first "." joins the number; a second one ends it and then fails as a non-letter.
    while (d < t.size() && (std::isdigit(static_cast<unsigned char>(t[d])) || (t[d] == '.' && !point))) { if (t[d] == '.') point = true; else ++digits; ++d; }
    if (digits == 0) { r.status = ReadStatus::Malformed; r.code = s; return r; }
    Word w; w.letter = L; w.raw = std::atof(t.substr(j, d - j).c_str()); w.point = point; w.value = w.raw;
    if (std::string("XYZUWIJKRC").find(L) != std::string::npos && !point) {
      // Axis, centre, R and C words without a point are scaled: X5 becomes 0.0005 in an inch
      // program and 0.005 in mm.
      w.value = w.raw / (unit == Unit::Inch ? 10000.0 : 1000.0);
      // Only non-zero scaled words other than R are listed for the decimal-point note.
      if (w.value != 0 && L != 'R') r.block.decimals.push_back(t.substr(i, d - i) + " = " + std::string(1, L) + formatNumber(w.value, NumberStyle{4, true, WholeStyle::Bare}));
    }
    r.block.words.push_back(w);
    i = d;
  }
  r.status = ReadStatus::Block;
  return r;
}

int findNLine(const std::vector<std::string_view>& lines, long number, int start) {
  auto at = [&](size_t i) {
    std::string_view l = lines[i]; size_t j = 0; while (j < l.size() && l[j] == ' ') ++j;
    if (j >= l.size() || (l[j] != 'N' && l[j] != 'n')) return false;
    ++j;
    long v = 0; size_t d = j; while (d < l.size() && std::isdigit(static_cast<unsigned char>(l[d]))) v = v * 10 + (l[d++] - '0');
    return d > j && v == number && !(d < l.size() && l[d] == '.');
  };
  // The search runs from start to the end, then wraps to the lines before start, giving the first
  // match in that order or −1.
  for (size_t i = static_cast<size_t>(start); i < lines.size(); ++i) if (at(i)) return static_cast<int>(i);
  for (size_t i = 0; i < static_cast<size_t>(start) && i < lines.size(); ++i) if (at(i)) return static_cast<int>(i);
  return -1;
}

}  // namespace tvx
