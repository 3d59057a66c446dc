#pragma once
// The program a template workbook gives for one program type: its sheet's column A turned into
// text, the picked subprograms appended, and the line the window shows under the preview.
#include <string>
#include <string_view>
#include <vector>

#include "templates/book.h"
#include "templates/template_form.h"

namespace tvx::templates {

/// A generated program and what the info line says about it.
struct GeneratedProgram {
  std::string text;
  int lines = 0;   ///< non-empty lines
  int errors = 0;  ///< error codes in the text
  std::string info;
};

/// The program of a type (`templateProgram`): column A by the formula engine ("(Could not build
/// this program: {error})" when it cannot be), then each picked macro of a field that applies
/// to the type whose program number the text lacks, appended once before a final "%".
GeneratedProgram templateProgram(formula::Book& book, const TemplateBook& workbook,
                                 const std::vector<FormField>& fields, const InputValues& inputs,
                                 const MacroLibrary& macros, std::string_view type);

/// The program body, one blank line, each macro's trimmed code separated by one blank line, and
/// the final "%" line directly after, when the text ends with one.
std::string appendMacros(std::string_view text, const std::vector<std::string>& codes);

/// True when a line of the text starts a program with this number (an O or ":" line, leading
/// zeros allowed).
bool hasProgramNumber(std::string_view text, long number);

/// The count of error codes (#VALUE!, #REF!, #NAME?, #DIV/0!, #NUM!, #CIRC!) in the text.
int errorCodes(std::string_view text);

/// The count of non-empty lines.
int nonEmptyLines(std::string_view text);

/// "{n} lines", then " · ⚠ {k} formula error" ("errors" for more than one) and " (check the
/// inputs)" when the text holds error codes.
std::string infoLine(int lines, int errors);

}  // namespace tvx::templates
