/*
 * TemplateSession holds a workbook, the user's inputs, a macro library and a formula book built
 * from the workbook, with the inputs laid over it at construction. setInput and pickMacro update
 * both the stored inputs and the evaluated book, so form, program and open always read current
 * values. open builds the program first and passes its text on, and previewLines evaluates an
 * edited copy in a separate session.
 */
#include "templates/template_session.h"

#include "templates/template_edit.h"

namespace tvx::templates {
namespace {

// Null when the sheet or the cell has no stored content.
const Value* storedContent(const TemplateBook& book, const std::string& sheet, CellKey cell) {
  const TemplateSheet* s = findSheet(book, sheet);
  if (!s) return nullptr;
  const auto it = s->cells.find(cell);
  return it == s->cells.end() ? nullptr : &it->second;
}

}  // namespace

// The later members read `book_`, not the moved-from `book`. This works because `book_` is
// declared first.
TemplateSession::TemplateSession(TemplateBook book, InputValues inputs, MacroLibrary macros)
    : book_(std::move(book)),
      inputs_(std::move(inputs)),
      macros_(std::move(macros)),
      evaluated_(formulaData(book_)),
      fields_(templateFields(book_)),
      input_(inputSheetName(book_)) {
  layInputs();
}

void TemplateSession::layInputs() {
  for (const CellInput& in : inputCells(inputs_, macros_)) evaluated_.set(in.sheet, in.cell, in.value);
}

bool TemplateSession::setInput(std::string_view addr, const Value& value) {
  const auto cell = formula::parseAddress(addr);
  // A bad address, or a book without an input sheet, stores nothing and returns false.
  if (!cell || input_.empty()) return false;
  inputs_.cells[input_ + "!" + formula::addressText(*cell)] = value;
  evaluated_.set(input_, *cell, value);
  const Value* stored = storedContent(book_, input_, *cell);
  // The typed value is compared with the stored content, blank when none. A change of kind counts
  // as a difference: typed text "2" over a stored number 2 is true, and a typed number 2 is false.
  const Value blank;
  const Value& before = stored ? *stored : blank;
  if (before.kind != value.kind) return true;
  if (value.kind == formula::ValueKind::Number) return value.number != before.number;
  return formula::toText(value) != formula::toText(before);
}

void TemplateSession::pickMacro(std::string_view addr, std::string_view id) {
  const auto cell = formula::parseAddress(addr);
  if (!cell || input_.empty()) return;
  const std::string key = input_ + "!" + formula::addressText(*cell);
  const Macro* macro = findMacro(macros_, id);
  const auto number = macro ? subprogramNumber(macro->code) : std::nullopt;
  // An empty id, an unknown macro or a macro without a program number clears the pick. The cell
  // then goes back to the typed value, the stored content or blank.
  if (id.empty() || !number) {
    inputs_.macros.erase(key);
    // The cell goes back to what was typed, else to what the sheet holds.
    const auto typed = inputs_.cells.find(key);
    const Value* stored = storedContent(book_, input_, *cell);
    evaluated_.set(input_, *cell,
                   typed != inputs_.cells.end() ? typed->second
                   : stored                     ? *stored
                                                : formula::blankValue());
    return;
  }
  inputs_.macros[key] = std::string(id);
  evaluated_.set(input_, *cell, formula::textValue(paddedNumber(*number)));
}

void TemplateSession::setSection(const std::string& key, bool open) { inputs_.sections[key] = open; }

void TemplateSession::clearSizes(std::string_view type) {
  // Only the fields the type's form shows are cleared, and each clear goes through setInput.
  for (const FieldView& view : form(type)) {
    if (view.field.heading || view.control != Control::Text) continue;
    setInput(view.field.addr, formula::blankValue());
  }
}

std::vector<FieldView> TemplateSession::form(std::string_view type) {
  return showTemplateForm(book_, fields_, evaluated_, inputs_, macros_, type);
}

GeneratedProgram TemplateSession::program(std::string_view type) {
  return templateProgram(evaluated_, book_, fields_, inputs_, macros_, type);
}

OpenedProgram TemplateSession::open(std::string_view type, const Settings& start) {
  const GeneratedProgram generated = program(type);
  return openAsProgram(generated.text, book_, fields_, inputs_, type, start);
}

GeneratedProgram TemplateSession::previewLines(std::string_view type, std::string_view text) {
  // When the edit cannot be saved, the current program is returned. The preview session copies the
  // inputs and macros, so this session is left unchanged.
  EditResult edited = saveLines(book_, type, text);
  if (!edited.book) return program(type);
  TemplateSession preview(std::move(*edited.book), inputs_, macros_);
  return preview.program(type);
}

}  // namespace tvx::templates
