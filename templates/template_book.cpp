/*
 * Finds a workbook's input sheet by its name and treats every other sheet as a program type,
 * matching sheet names without regard to case. It also derives import keys, titles and export
 * names from file names. It turns typed values and macro picks into cell inputs, reading a macro's
 * program number from the start of its G-code. markEdited must run on a book before its first
 * change, because it snapshots the title and sheets only while the book is unedited and has no
 * snapshot yet.
 */
#include "templates/template_book.h"

#include <algorithm>

#include "templates/text_utf8.h"

namespace tvx::templates {
namespace {

// Only ASCII letters and digits count, so for hasWord a byte of a multi-byte UTF-8 letter next to
// a word is a boundary.
bool isAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string upper(std::string_view text) { return formula::upperText(text); }

bool hasWord(std::string_view text, std::string_view word) {
  if (word.empty()) return false;
  // A rejected hit moves the search on by only one byte. In "XDRILL DRILL" the hit at 1 fails on
  // the X, and the hit at 7 is then found.
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const bool before = at > 0 && isAlnum(text[at - 1]);
    const std::size_t end = at + word.size();
    const bool after = end < text.size() && isAlnum(text[end]);
    if (!before && !after) return true;
  }
  return false;
}

int inputSheetIndex(const TemplateBook& book) {
  for (std::size_t i = 0; i < book.sheets.size(); ++i) {
    const std::string name = upper(book.sheets[i].name);
    // These are substring tests, not whole-word tests: a name such as "UPDATES" also holds DATA.
    if (name.find("FILL") != std::string::npos || name.find("INPUT") != std::string::npos ||
        name.find("DATA") != std::string::npos)
      return static_cast<int>(i);
  }
  // When no name matches, the first sheet serves as the input sheet, so programTypes leaves it
  // out.
  return book.sheets.empty() ? -1 : 0;
}

std::string inputSheetName(const TemplateBook& book) {
  const int index = inputSheetIndex(book);
  return index < 0 ? std::string() : book.sheets[static_cast<std::size_t>(index)].name;
}

std::vector<std::string> programTypes(const TemplateBook& book) {
  std::vector<std::string> types;
  const int input = inputSheetIndex(book);
  for (std::size_t i = 0; i < book.sheets.size(); ++i)
    if (static_cast<int>(i) != input) types.push_back(book.sheets[i].name);
  return types;
}

const TemplateSheet* findSheet(const TemplateBook& book, std::string_view name) {
  const std::string wanted = formula::lowerText(name);
  for (const TemplateSheet& sheet : book.sheets)
    if (formula::lowerText(sheet.name) == wanted) return &sheet;
  return nullptr;
}

TemplateSheet* findSheet(TemplateBook& book, std::string_view name) {
  return const_cast<TemplateSheet*>(findSheet(static_cast<const TemplateBook&>(book), name));
}

formula::BookData formulaData(const TemplateBook& book) {
  formula::BookData data;
  for (const TemplateSheet& sheet : book.sheets) data.sheets.push_back({sheet.name, sheet.cells});
  data.names = book.names;
  return data;
}

void markEdited(TemplateBook& book) {
  // The snapshot is taken once, before the first change, and later calls keep it. originalBook
  // clears both flags so that a fresh snapshot can be taken.
  if (!book.edited && !book.orig) book.orig = OriginalBook{book.title, book.sheets};
  book.edited = true;
}

std::string importKey(std::string_view fileName) {
  std::string key = "x_";
  bool run = false;
  for (const char c : fileName) {
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) {
      key += lower;
      run = false;
    } else if (!run) {
      key += '_';
      run = true;
    }
  }
  return key;
}

std::string importTitle(std::string_view fileName) {
  std::string title(fileName);
  const std::string lower = formula::lowerText(title);
  for (const char* ext : {".xlsx", ".xlsm"}) {
    if (lower.size() >= 5 && lower.compare(lower.size() - 5, 5, ext) == 0) {
      title.resize(title.size() - 5);
      break;
    }
  }
  for (char& c : title)
    if (c == '_') c = ' ';
  return title;
}

std::string exportFileName(std::string_view title) {
  std::string out;
  bool run = false;
  for (const char c : title) {
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) {
      // A run of forbidden characters becomes one "-": "A//B" gives "A-B.xlsx".
      if (!run) out += '-';
      run = true;
    } else {
      out += c;
      run = false;
    }
  }
  return out + ".xlsx";
}

std::optional<long> subprogramNumber(std::string_view code) {
  std::size_t i = 0;
  while (i < code.size() && (code[i] == ' ' || code[i] == '\t' || code[i] == '\r' || code[i] == '\n')) ++i;
  bool mark = false;
  if (i < code.size() && code[i] == ':') {
    mark = true;
    ++i;
  }
  if (i < code.size() && (code[i] == 'O' || code[i] == 'o')) {
    mark = true;
    ++i;
  }
  // At least one of ":" and "O" must be there; a bare number is not taken.
  if (!mark) return std::nullopt;
  while (i < code.size() && (code[i] == ' ' || code[i] == '\t')) ++i;
  long number = 0;
  std::size_t digits = 0;
  // At most nine digits are read, so the value fits a long, and any further digits are ignored.
  // Leading zeros add nothing: "  :O 0112" gives 112.
  while (i < code.size() && code[i] >= '0' && code[i] <= '9' && digits < 9) {
    number = number * 10 + (code[i++] - '0');
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return number;
}

bool sqrefCovers(std::string_view sqref, CellKey cell) {
  std::size_t at = 0;
  while (at < sqref.size()) {
    std::size_t end = sqref.find(' ', at);
    if (end == std::string_view::npos) end = sqref.size();
    std::string item;
    // Dollar signs are dropped so that "$B$5" parses like "B5". The empty items left by doubled
    // blanks are skipped.
    for (const char c : sqref.substr(at, end - at))
      if (c != '$') item += c;
    at = end + 1;
    if (item.empty()) continue;
    const std::size_t colon = item.find(':');
    const auto first = formula::parseAddress(item.substr(0, colon));
    const auto last = colon == std::string::npos ? first : formula::parseAddress(item.substr(colon + 1));
    if (!first || !last) continue;
    // Corners are put in order, so "B9:B7" covers the same cells as "B7:B9". An item that does not
    // parse covers nothing.
    const int r0 = std::min(first->row, last->row), r1 = std::max(first->row, last->row);
    const int c0 = std::min(first->col, last->col), c1 = std::max(first->col, last->col);
    if (cell.row >= r0 && cell.row <= r1 && cell.col >= c0 && cell.col <= c1) return true;
  }
  return false;
}

const Validation* validationOf(const TemplateSheet& sheet, CellKey cell) {
  for (const Validation& dv : sheet.dv)
    if (sqrefCovers(dv.sqref, cell)) return &dv;
  return nullptr;
}

const Macro* findMacro(const MacroLibrary& macros, std::string_view id) {
  for (const Macro& m : macros.items)
    if (m.id == id) return &m;
  return nullptr;
}

std::string paddedNumber(long number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return digits;
}

std::vector<CellInput> inputCells(const InputValues& inputs, const MacroLibrary& macros) {
  std::vector<CellInput> out;
  auto split = [](const std::string& key, CellInput& in) {
    // The last "!" divides the sheet from the address, so a sheet name holding "!" stays whole.
    // The sheet is kept as the key spells it and is not checked against the book.
    const std::size_t bang = key.rfind('!');
    if (bang == std::string::npos) return false;
    const auto cell = formula::parseAddress(key.substr(bang + 1));
    if (!cell) return false;
    in.sheet = key.substr(0, bang);
    in.cell = *cell;
    return true;
  };
  for (const auto& [key, value] : inputs.cells) {
    CellInput in;
    if (!split(key, in)) continue;
    in.value = value;
    out.push_back(std::move(in));
  }
  for (const auto& [key, id] : inputs.macros) {
    const Macro* macro = findMacro(macros, id);
    // A pick counts only when its macro exists and its code starts with a program number. The
    // number goes in as text, so "0112" keeps its zeros.
    const auto number = macro ? subprogramNumber(macro->code) : std::nullopt;
    CellInput in;
    if (!number || !split(key, in)) continue;
    in.value = formula::textValue(paddedNumber(*number));
    out.push_back(std::move(in));
  }
  return out;
}

// This uses the spreadsheet's display rules, so a non-finite number gives "#NUM!".
std::string shortNumber(double value) { return formula::toText(formula::numberValue(value)); }

}  // namespace tvx::templates
