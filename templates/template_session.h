#pragma once
// A template workbook open in the window: the workbook, the user's inputs laid over its cells
// in the formula engine, and its form. A keystroke sets one input and clears only the values
// the engine worked out; the parsed formulas and the form's layout stay.
#include <string>
#include <string_view>
#include <vector>

#include "machine/settings.h"
#include "templates/book.h"
#include "templates/template_book.h"
#include "templates/template_form.h"
#include "templates/template_open.h"
#include "templates/template_program.h"

namespace tvx::templates {

class TemplateSession {
 public:
  /// Opens a workbook with the user's inputs and the macro library for the picks; its formulas
  /// are evaluated afresh.
  TemplateSession(TemplateBook book, InputValues inputs, MacroLibrary macros);

  const TemplateBook& book() const { return book_; }
  const InputValues& inputs() const { return inputs_; }
  const std::vector<FormField>& fields() const { return fields_; }
  /// The input sheet's name.
  const std::string& inputSheet() const { return input_; }
  /// The program types in order.
  std::vector<std::string> types() const { return programTypes(book_); }

  /// Sets what was typed into a field's box (blank for an emptied one); true when it now
  /// differs from the stored value.
  bool setInput(std::string_view addr, const Value& value);
  /// Picks a macro for a macro field (an empty id picks none): the cell takes its program
  /// number padded to four digits.
  void pickMacro(std::string_view addr, std::string_view id);
  /// Ticks a section open or closed, by its key.
  void setSection(const std::string& key, bool open);
  /// "↺ Clear my sizes": every text box of the program type's form emptied; dropdowns stay.
  void clearSizes(std::string_view type);

  /// The form as it shows for a program type.
  std::vector<FieldView> form(std::string_view type);
  /// The program of a type with the picked macros and the info line.
  GeneratedProgram program(std::string_view type);
  /// "▶ Open as a new program" for a type, with Settings starting from `start`.
  OpenedProgram open(std::string_view type, const Settings& start);
  /// The program the type would give with its column A edited to `text` (the edit's preview).
  GeneratedProgram previewLines(std::string_view type, std::string_view text);

 private:
  void layInputs();

  TemplateBook book_;
  InputValues inputs_;
  MacroLibrary macros_;
  formula::Book evaluated_;
  std::vector<FormField> fields_;
  std::string input_;
};

}  // namespace tvx::templates
