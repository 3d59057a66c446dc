#pragma once
// A template workbook: the shop's spreadsheet of an input sheet and one program sheet per
// program type, with what turns it into a form (dropdown choices, rules that show a field,
// macro picks, an explicit layout) and the tools its programs use. Built-in workbooks,
// imported ones and the user's edited copies are all this one record.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/tools.h"
#include "templates/book.h"
#include "templates/formula_value.h"

namespace tvx::templates {

using formula::CellKey;
using formula::Value;

/// A data validation of a sheet: its kind ("list", "decimal", …), its first formula (a range,
/// a name or a quoted list such as "Y,N") and the cells it covers ("B5 B7:B9").
struct Validation {
  std::string type;
  std::string f1;
  std::string sqref;
};

/// One sheet: its name, its stored cells (numbers, texts, truths, formulas as "=" texts) and
/// its data validations.
struct TemplateSheet {
  std::string name;
  std::map<CellKey, Value> cells;
  std::vector<Validation> dv;
};

/// One dropdown choice: the value the cell takes and the words shown for it.
struct Choice {
  Value value;
  std::string label;
};

/// The cell that decides whether a field shows, and the values for which it does.
struct ShowIf {
  std::string cell;
  std::vector<Value> values;
};

/// A group of the explicit form layout: an optional heading, the program types it applies to
/// (none listed: all of them) and its input cells in order.
struct FieldGroup {
  std::string head;
  std::optional<std::vector<std::string>> only;
  std::vector<std::string> cells;
};

/// The title and sheets a workbook had before the user's first change.
struct OriginalBook {
  std::string title;
  std::vector<TemplateSheet> sheets;
};

/// A template workbook (`TemplateBook`).
struct TemplateBook {
  std::string title;
  std::string file;                          ///< the file it came from; empty for a built-in
  std::map<std::string, std::string> names;  ///< defined names (upper case) to reference texts
  std::vector<TemplateSheet> sheets;
  std::map<std::string, std::vector<Choice>> opts;  ///< input cell address to its choices
  std::map<std::string, ShowIf> showIf;             ///< input cell address to its rule
  std::map<std::string, std::string> macPick;       ///< input cell address to a macro folder
  ToolTable tools;                                  ///< empty: the template default list
  std::vector<FieldGroup> groups;                   ///< empty: the form follows the input sheet
  bool edited = false;
  std::optional<OriginalBook> orig;
};

/// What the user typed and picked for one workbook (`TPV`): cell values by "SHEET!ADDR",
/// picked macro ids by the same key, and sections opened (true) or closed by their key.
struct InputValues {
  std::map<std::string, Value> cells;
  std::map<std::string, std::string> macros;
  std::map<std::string, bool> sections;
};

/// One macro of the library: id, folder, name and G-code.
struct Macro {
  std::string id;
  std::string folder;
  std::string name;
  std::string code;
};

/// The macro library: folder names in order and the macros.
struct MacroLibrary {
  std::vector<std::string> folders;
  std::vector<Macro> items;
};

/// Index of the input sheet: the first whose name holds FILL, INPUT or DATA in any case, else
/// the first sheet; -1 for a workbook without sheets.
int inputSheetIndex(const TemplateBook& book);

/// The input sheet's name; empty without sheets.
std::string inputSheetName(const TemplateBook& book);

/// The program types: every sheet but the input sheet, in order.
std::vector<std::string> programTypes(const TemplateBook& book);

/// The sheet of a name, matched without regard to case; nullptr when there is none.
const TemplateSheet* findSheet(const TemplateBook& book, std::string_view name);
TemplateSheet* findSheet(TemplateBook& book, std::string_view name);

/// The workbook data the formula engine evaluates.
formula::BookData formulaData(const TemplateBook& book);

/// Keeps the title and sheets before the first change and marks the workbook edited.
void markEdited(TemplateBook& book);

/// The key of an imported file: "x_" and the whole file name lower-cased, every run of other
/// than a–z and 0–9 made "_" ("Cbore 2.xlsx" → "x_cbore_2_xlsx").
std::string importKey(std::string_view fileName);

/// The title of an imported file: its name without .xlsx or .xlsm, underscores made blanks.
std::string importTitle(std::string_view fileName);

/// The file name an export gets: the title with every run of \ / : * ? " < > | made "-",
/// then ".xlsx".
std::string exportFileName(std::string_view title);

/// The program number a macro's code starts with: its first line begins (after blanks) with
/// ":" or "O" (or ":O"), optional blanks and leading zeros, then the digits; nothing otherwise.
std::optional<long> subprogramNumber(std::string_view code);

/// One input laid over a cell: the sheet as the key names it, the cell and its content.
struct CellInput {
  std::string sheet;
  CellKey cell;
  Value value;
};

/// The cells the user's inputs set, in key order: each typed value ("SHEET!ADDR", blank for an
/// emptied box), then each picked macro's program number padded to four digits ("0112").
/// Keys that name no cell, and picks of macros the library lacks, set nothing.
std::vector<CellInput> inputCells(const InputValues& inputs, const MacroLibrary& macros);

/// True when a validation's cell list ("B5 B7:B9") covers the cell.
bool sqrefCovers(std::string_view sqref, CellKey cell);

/// The first validation of the sheet that covers the cell, or nullptr.
const Validation* validationOf(const TemplateSheet& sheet, CellKey cell);

/// The macro of an id, or nullptr.
const Macro* findMacro(const MacroLibrary& macros, std::string_view id);

/// A program number as the templates call it: at least four digits ("0112").
std::string paddedNumber(long number);

/// A number in its shortest form, as messages write it (12.75, 0.4, 16).
std::string shortNumber(double value);

/// Upper case of a text (Latin, Greek, Cyrillic).
std::string upper(std::string_view text);

/// True when `text` contains `word` (both upper case) as a whole word: no letter or digit
/// directly before or after it.
bool hasWord(std::string_view text, std::string_view word);

}  // namespace tvx::templates
