#pragma once
// A workbook open in the formula engine: its sheets, defined names and the user's inputs laid
// over the stored cells. Each formula text is parsed once for the life of the book and each
// cell evaluated once until an input changes, so the template form can set one input per
// keystroke and rebuild its program cheaply.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "templates/formula_parse.h"
#include "templates/formula_value.h"

namespace tvx::formula {

/// One sheet of workbook data: its name and each cell's stored content (a number, a text, a
/// boolean, or a formula: a text starting with "=").
struct SheetData {
  std::string name;
  std::map<CellKey, Value> cells;
};

/// Workbook data: the sheets in order, and defined names (upper case) with the reference
/// text each stands for ('FILL IN'!$E$30:$E$41).
struct BookData {
  std::vector<SheetData> sheets;
  std::map<std::string, std::string> names;
};

/// A workbook to query. Sheet names match without regard to case; a sheet it lacks gives
/// "#REF!". Errors are values: no operation throws for anything a workbook or formula holds.
class Book {
 public:
  explicit Book(BookData data);
  Book(Book&&) noexcept = default;
  Book& operator=(Book&&) noexcept = default;
  Book(const Book&) = delete;
  Book& operator=(const Book&) = delete;

  /// The sheet names in order.
  std::vector<std::string> sheets() const;
  /// True when the book has the sheet.
  bool hasSheet(std::string_view sheet) const;
  /// The sheet's name as the book spells it ("prog" finds "PROG").
  std::optional<std::string> sheetName(std::string_view sheet) const;

  /// Lays the user's content over a cell (blank empties it); false when there is no such sheet.
  bool set(std::string_view sheet, CellKey cell, Value content);
  /// Drops every input laid over the cells.
  void reset();

  /// The cell's evaluated value (never a range).
  Value get(std::string_view sheet, CellKey cell);
  /// The cell's value as the spreadsheet shows it.
  std::string text(std::string_view sheet, CellKey cell);
  /// The cell's stored content, or nothing when it has none (or there is no such sheet).
  std::optional<Value> raw(std::string_view sheet, CellKey cell) const;
  /// The sheet's stored cells (empty when there is no such sheet).
  std::map<CellKey, Value> cells(std::string_view sheet) const;
  /// The cells holding stored content or an input, row by row, left to right.
  std::vector<CellKey> filledCells(std::string_view sheet) const;

  /// An expression, with or without its "=", evaluated as if it stood on the sheet. A
  /// reference to several cells comes back as a range value.
  Value evalExpr(std::string_view expr, std::string_view sheet);

  /// The sheet's column A as program text: a missing row is one blank separator line, a cell
  /// showing "" no line at all, trailing blanks cut, no blank lines at either end. Nothing
  /// when there is no such sheet.
  std::optional<std::string> program(std::string_view sheet);

  /// How many distinct formula texts were parsed so far. A test seam: setting an input must
  /// not parse again.
  std::size_t parsedTexts() const { return parsed_.size(); }

 private:
  struct Slot {
    std::optional<Value> stored;
    std::optional<Value> input;
    const Formula* formula = nullptr;  ///< the content's parsed form, once needed
    Value cached;
    std::uint64_t cachedIn = 0;  ///< `cached` is valid when this is the book's generation
  };
  struct Sheet {
    std::string name;
    std::map<CellKey, Slot> slots;
  };
  /// One step of evaluation in progress: a node of a formula, a cell whose formula is being
  /// evaluated, or a reference gathering its cells.
  struct Frame {
    enum Kind : std::uint8_t { NodeStep, CellStep, RefStep } kind = NodeStep;
    const Formula* formula = nullptr;  ///< NodeStep
    std::uint32_t node = 0;            ///< NodeStep
    const Reference* ref = nullptr;    ///< RefStep
    Slot* slot = nullptr;              ///< CellStep
    int sheet = 0;                     ///< the sheet unqualified references name
    std::uint32_t step = 0;            ///< how far the frame has come
    std::size_t base = 0;              ///< height of the value stack when it began
    CellKey cursor;                    ///< RefStep over a range: the next cell to take
    std::shared_ptr<Range> range;      ///< RefStep over a range: the cells taken so far
  };

  int findSheet(std::string_view name) const;
  Slot* findSlot(int sheet, CellKey cell);
  static const Value& content(const Slot& slot);
  const Formula& parsed(std::string_view text);
  const Formula& formulaOf(Slot& slot);

  Value cellValue(int sheet, CellKey cell);
  bool startCell(Slot& slot, int sheet);
  void pushNode(const Formula& formula, std::uint32_t node, int sheet);
  Value run();
  bool advance(std::size_t index, Value& result);
  bool advanceCall(std::size_t index, Value& result);
  bool advanceRef(std::size_t index, Value& result);

  std::vector<Sheet> sheets_;
  std::unordered_map<std::string, int> sheetIndex_;  ///< lower-cased name to index
  std::map<std::string, std::optional<Reference>> names_;
  std::unordered_map<std::string, std::unique_ptr<Formula>> parsed_;
  std::uint64_t generation_ = 1;

  // The evaluation's own stacks: a chain of thousands of cells uses heap, never call stack.
  std::vector<Frame> frames_;
  std::vector<Value> values_;
  int activeCells_ = 0;
};

}  // namespace tvx::formula
