#pragma once
// The form of a template workbook: which cells of the input sheet the operator fills in, under
// which headings, and how each shows for one program type (hidden or shown, a dropdown or a
// text box, its value, its tag).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "templates/book.h"
#include "templates/template_book.h"

namespace tvx::templates {

/// One entry of the form: an input cell (`TemplateField`) or a heading.
struct FormField {
  bool heading = false;
  std::string addr;   ///< field: the input cell ("B4")
  std::string label;  ///< field: the label text as the sheet holds it
  Value v;            ///< field: its stored content (blank when none)
  std::optional<Validation> dv;
  char col = 'A';  ///< the label column: 'A', 'D' or 'G'
  std::string note;
  std::optional<std::vector<std::string>> only;  ///< program types it applies to; none: all
  std::string head;                              ///< heading: its text
};

/// The form's entries (`templateFields`): with `groups` each group's heading and its cells that
/// hold no formula; otherwise read from the input sheet's label columns A, D and G.
std::vector<FormField> templateFields(const TemplateBook& book);

/// True when the entry applies to the program type (its `only` lists it, or it has none).
bool appliesTo(const FormField& field, std::string_view type);

/// The control a field shows.
enum class Control { Text, Select };

/// An entry as the form shows it for one program type.
struct FieldView {
  FormField field;
  bool shown = true;
  // Fields:
  std::string caption;  ///< the label with runs of more than two blanks cut to two
  Value value;          ///< the typed value, else the stored one
  bool changed = false;
  Control control = Control::Text;
  std::vector<Choice> choices;
  bool numeric = false;  ///< a number or nothing: the decimal keyboard
  std::string tag;       ///< "→ Stock & Machine" or "📂 {folder}"
  std::string tagHint;
  std::string macro;  ///< macro pick fields: the picked macro's id ("" for none)
  // Headings:
  bool section = false;  ///< from column D or G: a section that can be ticked open
  std::string title;     ///< what the heading or the section's tick box reads
  bool ticked = false;
  std::string sub;         ///< "fill in the sizes below" or "tick to fill in"
  std::string sectionKey;  ///< "_sec:{heading}", with "@R" for RECESS program types
};

/// The key that keeps a section open or closed for a program type.
std::string sectionKey(std::string_view heading, std::string_view type);

/// The form for one program type (`showTemplateForm`): `book` is the workbook's formula book
/// with the inputs laid over, for the controlling cells and the list validations.
std::vector<FieldView> showTemplateForm(const TemplateBook& workbook, const std::vector<FormField>& fields,
                                        formula::Book& book, const InputValues& inputs,
                                        const MacroLibrary& macros, std::string_view type);

/// The choices a field's label lists: "A" OR "B"; two or more pairs of a code and words
/// (1=STEEL 2=STAINLESS); or two numbers joined by OR at the end (30 OR 45). Empty when none.
std::vector<Choice> labelChoices(std::string_view label);

/// The input key of a cell on the input sheet: "{input sheet}!{addr}".
std::string inputKey(const TemplateBook& book, std::string_view addr);

/// The value of a content typed into a box: a number when the trimmed text is one, blank when
/// empty, else the text.
Value typedValue(std::string_view text);

}  // namespace tvx::templates
