/*
 * Finds references in raw formula text without building a tree, recording each one's byte span and
 * "$" marks, so a formula can be rewritten with every other character left as written.
 * findReferences walks the text by the parser's token rules, skipping quoted texts, numbers and
 * plain names. rewriteReferences splices replacement text over the spans it returns, and
 * shiftFormula uses it to move unmarked corners by an offset. sheetPrefix and referenceText write
 * a reference back out in a form the parser reads as the same reference.
 */
#include "templates/formula_refs.h"

namespace tvx::formula {
namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameStart(char c) { return isLetter(c) || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || isDigit(c) || c == '.'; }

// A cell with optional "$" marks; the end, or npos.
std::size_t scanCell(std::string_view s, std::size_t at, CellKey& cell, bool& colFixed, bool& rowFixed) {
  std::size_t i = at;
  colFixed = i < s.size() && s[i] == '$';
  if (colFixed) ++i;
  const std::size_t letters = i;
  while (i < s.size() && isLetter(s[i])) ++i;
  const int col = colNum(s.substr(letters, i - letters));
  if (col == 0) return std::string_view::npos;
  rowFixed = i < s.size() && s[i] == '$';
  if (rowFixed) ++i;
  const std::size_t digits = i;
  long long row = 0;
  while (i < s.size() && isDigit(s[i]) && i - digits < 11) row = row * 10 + (s[i++] - '0');
  if (i == digits || row < 1 || row > kMaxRow) return std::string_view::npos;
  cell = {static_cast<int>(row), col};
  return i;
}

std::size_t scanReference(std::string_view s, std::size_t at, RefToken& ref) {
  std::size_t i = at;
  ref = RefToken{};
  // begin is set before any sheet is read, so a rewrite replaces the sheet prefix together with
  // the cells.
  ref.begin = at;
  if (i < s.size() && s[i] == '\'') {
    std::string sheet;
    for (++i;; ++i) {
      if (i >= s.size()) return std::string_view::npos;
      if (s[i] == '\'') {
        if (i + 1 < s.size() && s[i + 1] == '\'') {
          sheet += '\'';
          ++i;
          continue;
        }
        break;
      }
      sheet += s[i];
    }
    ++i;
    if (i >= s.size() || s[i] != '!') return std::string_view::npos;
    ref.hasSheet = true;
    ref.quoted = true;
    ref.sheet = std::move(sheet);
    ++i;
  } else if (i < s.size() && isNameStart(s[i])) {
    std::size_t j = i;
    while (j < s.size() && isNameChar(s[j])) ++j;
    if (j < s.size() && s[j] == '!') {
      ref.hasSheet = true;
      ref.sheet = std::string(s.substr(i, j - i));
      i = j + 1;
    }
  }
  i = scanCell(s, i, ref.first, ref.colFixed[0], ref.rowFixed[0]);
  if (i == std::string_view::npos) return i;
  // A single cell copies its first corner and its marks into the second, so shifting moves both
  // corners the same way.
  ref.second = ref.first;
  ref.colFixed[1] = ref.colFixed[0];
  ref.rowFixed[1] = ref.rowFixed[0];
  if (i < s.size() && s[i] == ':') {
    bool colFixed = false;
    bool rowFixed = false;
    CellKey second;
    const std::size_t end = scanCell(s, i + 1, second, colFixed, rowFixed);
    if (end != std::string_view::npos) {
      ref.isRange = true;
      ref.second = second;
      ref.colFixed[1] = colFixed;
      ref.rowFixed[1] = rowFixed;
      i = end;
    }
  }
  ref.end = i;
  return i;
}

// Writes the marks back where they were; for example, column 2, row 5 with colFixed gives "$B5".
std::string cellText(CellKey cell, bool colFixed, bool rowFixed) {
  std::string out;
  if (colFixed) out += '$';
  out += colName(cell.col);
  if (rowFixed) out += '$';
  out += std::to_string(cell.row);
  return out;
}

}  // namespace

std::vector<RefToken> findReferences(std::string_view s) {
  std::vector<RefToken> out;
  std::size_t i = !s.empty() && s.front() == '=' ? 1 : 0;
  while (i < s.size()) {
    const char c = s[i];
    // A quoted text is skipped whole, so "A1" inside it is not a reference; an unclosed quote
    // skips to the end.
    if (c == '"') {
      // A quoted text: a doubled quote stays inside it.
      for (++i; i < s.size(); ++i) {
        if (s[i] != '"') continue;
        if (i + 1 < s.size() && s[i + 1] == '"') {
          ++i;
          continue;
        }
        break;
      }
      ++i;
      continue;
    }
    // Numbers are skipped together with their dots and exponent, so the "E3" in 1.5E3 is never
    // read as a cell.
    if (isDigit(c) || (c == '.' && i + 1 < s.size() && isDigit(s[i + 1]))) {
      while (i < s.size() && (isDigit(s[i]) || s[i] == '.')) ++i;
      if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t k = i + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < s.size() && isDigit(s[k])) {
          while (k < s.size() && isDigit(s[k])) ++k;
          i = k;
        }
      }
      continue;
    }
    RefToken ref;
    const std::size_t end = scanReference(s, i, ref);
    if (end != std::string_view::npos && (end == s.size() || (s[end] != '(' && !isNameChar(s[end])))) {
      out.push_back(std::move(ref));
      i = end;
      continue;
    }
    // A name such as SUM or D1A is skipped whole, so no tail of it is read as a cell.
    if (isNameStart(c)) {
      while (i < s.size() && isNameChar(s[i])) ++i;
      continue;
    }
    if (c == '\'') {
      // A quoted sheet name that makes no reference: skip it whole, so its inside is not read.
      for (++i; i < s.size(); ++i) {
        if (s[i] != '\'') continue;
        if (i + 1 < s.size() && s[i + 1] == '\'') {
          ++i;
          continue;
        }
        break;
      }
      ++i;
      continue;
    }
    ++i;
  }
  return out;
}

// A sheet stays bare only if it is non-empty, starts with a letter or "_" and has only name
// characters. Otherwise it is quoted, so "Q1 Data" becomes 'Q1 Data' and an empty name becomes ''.
std::string sheetPrefix(std::string_view sheet) {
  bool bare = !sheet.empty() && isNameStart(sheet.front());
  for (const char c : sheet) bare = bare && isNameChar(c);
  if (bare) {
    // A name the parser would read as a cell (AB12) or a truth needs its quotes.
    CellKey cell;
    bool colFixed = false;
    bool rowFixed = false;
    if (scanCell(sheet, 0, cell, colFixed, rowFixed) == sheet.size()) bare = false;
    std::string upper(sheet);
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (upper == "TRUE" || upper == "FALSE") bare = false;
  }
  if (bare) return std::string(sheet);
  std::string out = "'";
  for (const char c : sheet) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

std::string referenceText(const RefToken& ref) {
  std::string out;
  if (ref.hasSheet) {
    out = sheetPrefix(ref.sheet);
    // A sheet that was written in quotes keeps them even when it does not need them. out is never
    // empty here, because sheetPrefix returns at least two quotes for an empty name.
    if (ref.quoted && out.front() != '\'') {
      out.insert(out.begin(), '\'');
      out += '\'';
    }
    out += '!';
  }
  out += cellText(ref.first, ref.colFixed[0], ref.rowFixed[0]);
  if (ref.isRange) {
    out += ':';
    out += cellText(ref.second, ref.colFixed[1], ref.rowFixed[1]);
  }
  return out;
}

// References arrive in text order, so at only moves forward. When replace gives nothing, at is not
// advanced, and the original bytes are copied with the next gap.
std::string rewriteReferences(std::string_view formula,
                              const std::function<std::optional<std::string>(const RefToken&)>& replace) {
  std::string out;
  std::size_t at = 0;
  for (const RefToken& ref : findReferences(formula)) {
    std::optional<std::string> text = replace(ref);
    if (!text) continue;
    out.append(formula.substr(at, ref.begin - at));
    out += *text;
    at = ref.end;
  }
  out.append(formula.substr(at));
  return out;
}

std::string shiftFormula(std::string_view formula, int rows, int cols) {
  if (rows == 0 && cols == 0) return std::string(formula);
  return rewriteReferences(formula, [&](const RefToken& ref) -> std::optional<std::string> {
    RefToken moved = ref;
    CellKey* corners[2] = {&moved.first, &moved.second};
    for (int k = 0; k < 2; ++k) {
      // The sum is taken in long long so a large offset cannot overflow int; a marked row or
      // column adds nothing.
      const long long row = corners[k]->row + (ref.rowFixed[k] ? 0LL : rows);
      const long long col = corners[k]->col + (ref.colFixed[k] ? 0LL : cols);
      // A corner off the sheet replaces the whole reference, sheet included, with #REF!. For
      // example, A1 shifted up one row gives row 0 and so #REF!, while $A$1 stays unchanged.
      if (row < 1 || row > kMaxRow || col < 1 || col > 16384) return std::string("#REF!");
      corners[k]->row = static_cast<int>(row);
      corners[k]->col = static_cast<int>(col);
    }
    if (!moved.isRange) moved.second = moved.first;
    return referenceText(moved);
  });
}

}  // namespace tvx::formula
