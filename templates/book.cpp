/*
 * Holds a workbook of named sheets whose cells each have stored content from loading and an
 * optional input set later that overrides it. Sheets are found by a lowercased name and defined
 * names by an ASCII-uppercased one. Formula text is parsed once per distinct text and cached, and
 * each slot keeps a pointer to its parsed formula until set or reset clears it. Both set and reset
 * bump generation_. evalExpr and get evaluate through the shared frames_ and values_ stacks, and
 * program joins the values of column A into lines of text.
 */
#include "templates/book.h"

#include "templates/text_utf8.h"

namespace tvx::formula {
namespace {

// Only ASCII a–z change; other bytes, including those of multibyte UTF-8, pass through as they
// are.
std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string withoutTrailingBlanks(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

}  // namespace

Book::Book(BookData data) {
  for (SheetData& sheet : data.sheets) {
    Sheet s;
    s.name = std::move(sheet.name);
    for (auto& [cell, content] : sheet.cells) s.slots[cell].stored = std::move(content);
    // The first of two sheets whose names differ only in case is the one found.
    sheetIndex_.emplace(lowerText(s.name), static_cast<int>(sheets_.size()));
    sheets_.push_back(std::move(s));
  }
  // Assignment means that of two names differing only in ASCII case, the later target wins.
  for (const auto& [name, target] : data.names) names_[upperAscii(name)] = parseReference(target);
}

std::vector<std::string> Book::sheets() const {
  std::vector<std::string> names;
  for (const Sheet& s : sheets_) names.push_back(s.name);
  return names;
}

bool Book::hasSheet(std::string_view sheet) const { return findSheet(sheet) >= 0; }

std::optional<std::string> Book::sheetName(std::string_view sheet) const {
  const int index = findSheet(sheet);
  if (index < 0) return std::nullopt;
  return sheets_[static_cast<std::size_t>(index)].name;
}

int Book::findSheet(std::string_view name) const {
  const auto it = sheetIndex_.find(lowerText(name));
  return it == sheetIndex_.end() ? -1 : it->second;
}

Book::Slot* Book::findSlot(int sheet, CellKey cell) {
  auto& slots = sheets_[static_cast<std::size_t>(sheet)].slots;
  const auto it = slots.find(cell);
  return it == slots.end() ? nullptr : &it->second;
}

// Input overrides stored; with neither, the static blank is returned so the reference stays valid
// after the call.
const Value& Book::content(const Slot& slot) {
  static const Value blank;
  if (slot.input) return *slot.input;
  return slot.stored ? *slot.stored : blank;
}

// One leading '=' is dropped, so "=A1" and "A1" share a cache entry; each Formula lives behind a
// unique_ptr so slot pointers to it stay valid as the cache grows.
const Formula& Book::parsed(std::string_view text) {
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  std::string key(text);
  auto it = parsed_.find(key);
  if (it == parsed_.end()) it = parsed_.emplace(key, std::make_unique<Formula>(parse(text))).first;
  return *it->second;
}

const Formula& Book::formulaOf(Slot& slot) {
  // The pointer is cached in the slot, and set and reset null it so the next call parses the new
  // content.
  if (!slot.formula) slot.formula = &parsed(content(slot).text);
  return *slot.formula;
}

bool Book::set(std::string_view sheet, CellKey cell, Value content) {
  const int index = findSheet(sheet);
  if (index < 0) return false;
  // The slot is created if absent; only an unknown sheet returns false without a change.
  Slot& slot = sheets_[static_cast<std::size_t>(index)].slots[cell];
  slot.input = std::move(content);
  slot.formula = nullptr;
  ++generation_;
  return true;
}

void Book::reset() {
  for (Sheet& sheet : sheets_) {
    for (auto it = sheet.slots.begin(); it != sheet.slots.end();) {
      // A slot with no stored content exists only because of set, so it is dropped entirely.
      if (!it->second.stored) {
        it = sheet.slots.erase(it);
        continue;
      }
      if (it->second.input) {
        it->second.input.reset();
        it->second.formula = nullptr;
      }
      ++it;
    }
  }
  ++generation_;
}

Value Book::get(std::string_view sheet, CellKey cell) {
  const int index = findSheet(sheet);
  if (index < 0) return errorValue(ErrorCode::Ref);
  return cellValue(index, cell);
}

std::string Book::text(std::string_view sheet, CellKey cell) { return toText(get(sheet, cell)); }

// Reports the stored content only, ignoring any input, and an empty optional for a slot that set
// created.
std::optional<Value> Book::raw(std::string_view sheet, CellKey cell) const {
  const int index = findSheet(sheet);
  if (index < 0) return std::nullopt;
  const auto& slots = sheets_[static_cast<std::size_t>(index)].slots;
  const auto it = slots.find(cell);
  if (it == slots.end()) return std::nullopt;
  return it->second.stored;
}

std::map<CellKey, Value> Book::cells(std::string_view sheet) const {
  std::map<CellKey, Value> out;
  const int index = findSheet(sheet);
  if (index < 0) return out;
  for (const auto& [cell, slot] : sheets_[static_cast<std::size_t>(index)].slots)
    if (slot.stored) out.emplace(cell, *slot.stored);
  return out;
}

std::vector<CellKey> Book::filledCells(std::string_view sheet) const {
  std::vector<CellKey> out;
  const int index = findSheet(sheet);
  if (index < 0) return out;
  // Lists every slot, including those set created that have no stored content.
  for (const auto& [cell, slot] : sheets_[static_cast<std::size_t>(index)].slots) out.push_back(cell);
  return out;
}

Value Book::evalExpr(std::string_view expr, std::string_view sheet) {
  const int index = findSheet(sheet);
  if (index < 0) return errorValue(ErrorCode::Ref);
  const Formula& formula = parsed(expr);
  if (formula.error) return errorValue(*formula.error);
  // The stacks are cleared before each top-level evaluation, so no state from an earlier run leaks
  // in.
  frames_.clear();
  values_.clear();
  activeCells_ = 0;
  pushNode(formula, formula.root, index);
  return run();
}

std::optional<std::string> Book::program(std::string_view sheet) {
  const int index = findSheet(sheet);
  if (index < 0) return std::nullopt;
  std::vector<CellKey> rows;
  for (const auto& [cell, slot] : sheets_[static_cast<std::size_t>(index)].slots)
    if (cell.col == 1) rows.push_back(cell);
  std::vector<std::string> lines;
  int previous = 0;
  for (const CellKey cell : rows) {
    // Rows without a cell in column A make one separator line, never one at the top.
    if (cell.row > previous + 1 && !lines.empty() && !lines.back().empty()) lines.emplace_back();
    previous = cell.row;
    std::string line = withoutTrailingBlanks(toText(cellValue(index, cell)));
    // A blank cell still advances previous, so it does not count as a gap: rows 1, 2 and 5 holding
    // G0, G1 and M30 give "G0\nG1\n\nM30".
    if (!line.empty()) lines.push_back(std::move(line));
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

}  // namespace tvx::formula
