/*
 * Edits a template workbook; each edit returns a changed copy and a message, and the book passed
 * in is left untouched. saveLines treats column A of a program sheet as lines of text. It matches
 * old lines to new ones through a longest common subsequence and builds a RowMap from old rows to
 * new rows. Cells, formula references, validations and defined names then move by that map.
 * Renaming a program type rewrites qualified references on every sheet. Each changing edit calls
 * markEdited on its copy first, so originalBook can restore the pre-edit title and sheets.
 */
#include "templates/template_edit.h"

#include <algorithm>
#include <cstdint>

#include "templates/formula_refs.h"
#include "templates/text_utf8.h"

namespace tvx::templates {
namespace {

using formula::ValueKind;

// Trailing \r, blanks and tabs are removed from each line, so CRLF text compares equal to the
// stored lines; leading blanks stay. Trailing empty lines are dropped, so "" and "\n" both give no
// lines.
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(at, end - at));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string shownContent(const Value& content) {
  // Texts, formulas included, show as stored, so "=A1" stays "=A1". Other kinds show as toText
  // writes them, so 12 shows as "12".
  if (content.kind == ValueKind::Text) return content.text;
  return formula::toText(content);
}

// The longest common subsequence of two line lists as (old index, new index) pairs in order.
// Common head and tail lines are matched first, so a few edits in a long program stay cheap.
std::vector<std::pair<int, int>> commonLines(const std::vector<std::string>& a,
                                             const std::vector<std::string>& b) {
  std::vector<std::pair<int, int>> out;
  const int n = static_cast<int>(a.size());
  const int m = static_cast<int>(b.size());
  int head = 0;
  while (head < n && head < m && a[static_cast<std::size_t>(head)] == b[static_cast<std::size_t>(head)]) {
    out.emplace_back(head, head);
    ++head;
  }
  int tail = 0;
  // The tail stops short of the matched head, so no line is paired twice. For ["A","A"] against
  // ["A"], the head takes the one match and the tail takes none.
  while (tail < n - head && tail < m - head &&
         a[static_cast<std::size_t>(n - 1 - tail)] == b[static_cast<std::size_t>(m - 1 - tail)])
    ++tail;
  const int rows = n - head - tail;
  const int cols = m - head - tail;
  // Beyond this size the middle is paired in order instead of searched.
  if (rows > 0 && cols > 0 && static_cast<std::int64_t>(rows + 1) * (cols + 1) <= 16000000) {
    std::vector<std::uint32_t> len(static_cast<std::size_t>(rows + 1) * static_cast<std::size_t>(cols + 1),
                                   0);
    auto at = [&](int i, int j) -> std::uint32_t& {
      return len[static_cast<std::size_t>(i) * static_cast<std::size_t>(cols + 1) +
                 static_cast<std::size_t>(j)];
    };
    for (int i = rows - 1; i >= 0; --i)
      for (int j = cols - 1; j >= 0; --j)
        at(i, j) = a[static_cast<std::size_t>(head + i)] == b[static_cast<std::size_t>(head + j)]
                       ? at(i + 1, j + 1) + 1
                       : std::max(at(i + 1, j), at(i, j + 1));
    int i = 0;
    int j = 0;
    // Walks the table from the top-left, taking equal lines; on a tie it drops the old line first.
    // For old [B,C] against new [C,B], this keeps the pair of C's, (1, 0).
    while (i < rows && j < cols) {
      if (a[static_cast<std::size_t>(head + i)] == b[static_cast<std::size_t>(head + j)]) {
        out.emplace_back(head + i, head + j);
        ++i;
        ++j;
      } else if (at(i + 1, j) >= at(i, j + 1)) {
        ++i;
      } else {
        ++j;
      }
    }
  }
  for (int k = tail; k > 0; --k) out.emplace_back(n - k, m - k);
  return out;
}

bool sameSheet(std::string_view a, std::string_view b) {
  return formula::lowerText(a) == formula::lowerText(b);
}

// A validation's cell list with its rows renumbered; cells of rows taken out are left out.
std::string renumberSqref(std::string_view sqref, const RowMap& rows) {
  std::string out;
  std::size_t at = 0;
  while (at < sqref.size()) {
    std::size_t end = sqref.find(' ', at);
    if (end == std::string_view::npos) end = sqref.size();
    const std::string item(sqref.substr(at, end - at));
    at = end + 1;
    if (item.empty()) continue;
    // A cell list has no sheet and no "=". Each item is therefore wrapped as a formula on this
    // sheet, and the "=" is stripped off again afterwards.
    const std::string moved = renumberRows("=" + item, "", true, rows).substr(1);
    // An item whose rows were all taken out becomes #REF! and is dropped. The list may end up
    // empty, and saveLines then removes the validation.
    if (moved.find("#REF!") != std::string::npos) continue;
    if (!out.empty()) out += ' ';
    out += moved;
  }
  return out;
}

// Counts characters rather than bytes, for the 31-character limit on sheet names.
int charCount(std::string_view text) { return static_cast<int>(formula::charStarts(text).size()) - 1; }

}  // namespace

int RowMap::operator()(int row) const {
  // Rows of the old text take their mapped row, or 0 for a line that was taken out. Rows below the
  // old text shift by the change in line count: with 10 old lines and 12 new, row 15 goes to 17.
  if (row >= 1 && row <= oldRows) return to[static_cast<std::size_t>(row)];
  return row - oldRows + newRows;
}

std::string editText(const TemplateBook& book, std::string_view type) {
  const TemplateSheet* sheet = findSheet(book, type);
  if (!sheet) return {};
  std::vector<std::string> lines;
  for (const auto& [cell, content] : sheet->cells) {
    if (cell.col != 1) continue;
    if (static_cast<int>(lines.size()) < cell.row) lines.resize(static_cast<std::size_t>(cell.row));
    lines[static_cast<std::size_t>(cell.row - 1)] = shownContent(content);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  return text;
}

RowMap matchLines(const std::vector<std::string>& oldLines, const std::vector<std::string>& newLines,
                  std::vector<bool>* matched) {
  RowMap map;
  map.oldRows = static_cast<int>(oldLines.size());
  map.newRows = static_cast<int>(newLines.size());
  // Slot 0 is unused so that rows index `to` directly. An old row left at 0 has been taken out.
  map.to.assign(oldLines.size() + 1, 0);
  if (matched) matched->assign(newLines.size(), false);
  const auto common = commonLines(oldLines, newLines);
  int oldAt = 0;
  int newAt = 0;
  auto pairUpTo = [&](int oldEnd, int newEnd) {
    // Changed lines between two matches: the first changed old line becomes the first new one.
    while (oldAt < oldEnd && newAt < newEnd) map.to[static_cast<std::size_t>(++oldAt)] = ++newAt;
    oldAt = oldEnd;
    newAt = newEnd;
  };
  // Take old [A,B,C,D] against new [A,X,D]. A and D match, B sits across from X and goes to row 2,
  // C is left over and maps to 0, and D goes to row 3. matched is [true,false,true].
  for (const auto& [o, n] : common) {
    pairUpTo(o, n);
    map.to[static_cast<std::size_t>(o + 1)] = n + 1;
    if (matched) (*matched)[static_cast<std::size_t>(n)] = true;
    oldAt = o + 1;
    newAt = n + 1;
  }
  pairUpTo(map.oldRows, map.newRows);
  return map;
}

std::string renumberRows(std::string_view formula, std::string_view sheet, bool own, const RowMap& rows) {
  return formula::rewriteReferences(formula, [&](const formula::RefToken& ref) -> std::optional<std::string> {
    // Only references to this sheet are moved. A qualified reference moves when its sheet matches
    // in any case; an unqualified one moves only when the formula sits on the sheet itself.
    if (ref.hasSheet ? !sameSheet(ref.sheet, sheet) : !own) return std::nullopt;
    formula::RefToken moved = ref;
    if (!ref.isRange) {
      const int to = rows(ref.first.row);
      if (to == ref.first.row) return std::nullopt;
      if (to < 1) return std::string("#REF!");
      moved.first.row = moved.second.row = to;
      return formula::referenceText(moved);
    }
    const int lo = std::min(ref.first.row, ref.second.row);
    const int hi = std::max(ref.first.row, ref.second.row);
    // The rows of the range that are left: the first and the last that still have a place.
    auto survivor = [&](int r, int end, int step) {
      for (; step > 0 ? r <= end : r >= end; r += step)
        if (const int to = rows(r); to > 0) return to;
      return 0;
    };
    // A range shrinks rather than breaks. With row 2 taken out and rows 3–5 moving to 2–4, A2:A5
    // becomes A2:A4. Only a range with no row left becomes #REF!.
    const int newLo = survivor(lo, hi, 1);
    const int newHi = survivor(hi, lo, -1);
    if (newLo < 1 || newHi < 1) return std::string("#REF!");
    const bool ascending = ref.first.row <= ref.second.row;
    moved.first.row = ascending ? newLo : newHi;
    moved.second.row = ascending ? newHi : newLo;
    if (moved.first.row == ref.first.row && moved.second.row == ref.second.row) return std::nullopt;
    return formula::referenceText(moved);
  });
}

EditResult saveLines(const TemplateBook& book, std::string_view type, std::string_view text) {
  EditResult result;
  const TemplateSheet* oldSheet = findSheet(book, type);
  if (!oldSheet) {
    result.message = "There is no program type called “" + std::string(type) + "”";
    return result;
  }
  const std::string name = oldSheet->name;
  std::vector<std::string> oldLines = splitLines(editText(book, type));
  const std::vector<std::string> newLines = splitLines(text);
  std::vector<bool> matched;
  const RowMap rows = matchLines(oldLines, newLines, &matched);
  // Old rows by new line, for the lines that matched.
  std::vector<int> from(newLines.size() + 1, 0);
  for (int r = 1; r <= rows.oldRows; ++r) {
    const int to = rows.to[static_cast<std::size_t>(r)];
    // Only matched lines take their old cell. A changed line that sits in an old line's place
    // still gets the new text.
    if (to > 0 && matched[static_cast<std::size_t>(to - 1)]) from[static_cast<std::size_t>(to)] = r;
  }

  // The edit works on a copy that is marked edited before any change, so its snapshot holds the
  // sheets as they were. The sheet is found again in the copy; it is there because it was found in
  // book.
  TemplateBook out = book;
  markEdited(out);
  TemplateSheet& sheet = *findSheet(out, type);
  // The new cells are built in a fresh map while oldSheet still reads the untouched book, so moved
  // cells cannot overwrite cells that have not been read yet.
  std::map<CellKey, Value> cells;
  auto renumbered = [&](const Value& content) {
    if (!formula::isFormula(content)) return content;
    return formula::textValue(renumberRows(content.text, name, true, rows));
  };
  for (std::size_t j = 0; j < newLines.size(); ++j) {
    const int row = static_cast<int>(j) + 1;
    if (const int old = from[static_cast<std::size_t>(row)]; old > 0) {
      const auto it = oldSheet->cells.find({old, 1});
      // A matched line keeps its stored cell, so a number stays a number and a formula is
      // renumbered rather than re-read as typed text.
      if (it != oldSheet->cells.end()) cells[{row, 1}] = renumbered(it->second);
      continue;
    }
    const std::string& line = newLines[j];
    // New and changed lines are stored as text, so a line starting with "=" becomes a formula.
    // Empty lines store nothing.
    if (!line.empty()) cells[{row, 1}] = formula::textValue(line);
  }
  for (const auto& [cell, content] : oldSheet->cells) {
    if (cell.col == 1) continue;
    const int to = rows(cell.row);
    if (to < 1) continue;
    cells[{to, cell.col}] = renumbered(content);
  }
  sheet.cells = std::move(cells);
  for (Validation& dv : sheet.dv) dv.sqref = renumberSqref(dv.sqref, rows);
  sheet.dv.erase(
      std::remove_if(sheet.dv.begin(), sheet.dv.end(), [](const Validation& v) { return v.sqref.empty(); }),
      sheet.dv.end());
  // Formulas on other sheets, and defined names, move only their references qualified with this
  // sheet's name.
  for (TemplateSheet& other : out.sheets) {
    if (&other == &sheet) continue;
    for (auto& [cell, content] : other.cells)
      if (formula::isFormula(content)) content.text = renumberRows(content.text, name, false, rows);
  }
  for (auto& [n, target] : out.names) target = renumberRows(target, name, false, rows);
  result.book = std::move(out);
  result.message = "Template saved – “" + name + "” now uses your lines";
  return result;
}

EditResult renameType(const TemplateBook& book, std::string_view type, std::string_view newName) {
  EditResult result;
  std::string_view name = newName;
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  const TemplateSheet* sheet = findSheet(book, type);
  // Nothing is done and no message is given for a missing type, a name that is blank after
  // trimming, or the same name in the same case. A change of case alone goes ahead, because the
  // clash test below skips the sheet itself.
  if (!sheet || name.empty() || name == sheet->name) return result;
  const std::string oldName = sheet->name;
  if (charCount(name) > 31 || name.find_first_of(":\\/?*[]") != std::string_view::npos ||
      name.front() == '\'' || name.back() == '\'') {
    result.message =
        "A sheet name can have at most 31 characters, none of : \\ / ? * [ ] and no ' at either end";
    return result;
  }
  for (const TemplateSheet& other : book.sheets) {
    if (&other != sheet && sameSheet(other.name, name)) {
      result.message = "There is already a sheet called “" + std::string(name) + "”";
      return result;
    }
  }
  TemplateBook out = book;
  markEdited(out);
  // The rename is tried on the copy first. If it changes which sheet is the input sheet, as naming
  // an earlier sheet "DATA 2" would, the copy is dropped and only the message is returned.
  const int inputBefore = inputSheetIndex(out);
  findSheet(out, type)->name = std::string(name);
  if (inputSheetIndex(out) != inputBefore) {
    result.message = "That name would make it the input sheet – leave out FILL, INPUT and DATA";
    return result;
  }
  // Only references qualified with the old name are rewritten, whatever their case. Form groups
  // limited to the old type are renamed as well.
  auto rename = [&](std::string_view formula) {
    return formula::rewriteReferences(formula,
                                      [&](const formula::RefToken& ref) -> std::optional<std::string> {
                                        if (!ref.hasSheet || !sameSheet(ref.sheet, oldName))
                                          return std::nullopt;
                                        formula::RefToken moved = ref;
                                        moved.sheet = std::string(name);
                                        moved.quoted = false;  // quoted only when the new name needs it
                                        return formula::referenceText(moved);
                                      });
  };
  for (TemplateSheet& s : out.sheets)
    for (auto& [cell, content] : s.cells)
      if (formula::isFormula(content)) content.text = rename(content.text);
  for (auto& [n, target] : out.names) target = rename(target);
  for (FieldGroup& g : out.groups)
    if (g.only)
      for (std::string& t : *g.only)
        if (sameSheet(t, oldName)) t = std::string(name);
  result.book = std::move(out);
  result.message = "Program type renamed";
  return result;
}

EditResult deleteType(const TemplateBook& book, std::string_view type) {
  EditResult result;
  if (!findSheet(book, type)) return result;
  // The count is of program types, so a book with an input sheet and a single type cannot lose
  // that type.
  if (programTypes(book).size() <= 1) {
    result.message = "This is the only program type – delete the whole workbook instead";
    return result;
  }
  TemplateBook out = book;
  markEdited(out);
  const TemplateSheet* gone = findSheet(out, type);
  out.sheets.erase(out.sheets.begin() + (gone - out.sheets.data()));
  result.book = std::move(out);
  result.message = "Program type deleted";
  return result;
}

EditResult renameBook(const TemplateBook& book, std::string_view title) {
  EditResult result;
  std::string_view t = title;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (t.empty() || t == book.title) return result;
  TemplateBook out = book;
  markEdited(out);
  out.title = std::string(t);
  result.book = std::move(out);
  result.message = "Workbook renamed";
  return result;
}

EditResult originalBook(const TemplateBook& book) {
  EditResult result;
  TemplateBook out = book;
  // markEdited kept only the title and sheets, so only they come back. Clearing orig and edited
  // lets the next edit take a fresh snapshot. A book that was never edited comes back as it is,
  // with the message.
  if (out.orig) {
    out.title = out.orig->title;
    out.sheets = out.orig->sheets;
  }
  out.orig.reset();
  out.edited = false;
  result.book = std::move(out);
  result.message = "Template back to the original";
  return result;
}

}  // namespace tvx::templates
