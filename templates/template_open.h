#pragma once
// "▶ Open as a new program": the generated program with the tools it calls and the stock,
// journals, recess, workshift and steady rest set up from the form's inputs.
#include <string>
#include <string_view>
#include <vector>

#include "machine/settings.h"
#include "machine/tools.h"
#include "templates/template_form.h"

namespace tvx::templates {

/// What opening gives: the program (upper case), its tools, the Settings and the message.
struct OpenedProgram {
  bool blank = false;  ///< nothing to open: "Nothing to open"
  bool sized = false;  ///< the inputs gave the stock diameter
  std::string text;
  ToolTable tools;
  Settings settings;
  std::string message;
};

/// Opens a generated program for a program type, with Settings starting from `start`.
OpenedProgram openAsProgram(std::string_view program, const TemplateBook& workbook,
                            const std::vector<FormField>& fields, const InputValues& inputs,
                            std::string_view type, const Settings& start);

/// True when the program calls the tool of this key by its T word: T, an optional 0, the tool
/// number, an optional 0, the offset, and no digit after (T0101, T101, T11 for tool 1).
bool callsTool(std::string_view program, int key);

/// The tools the program calls, from the workbook's own list or the template default list.
ToolTable calledTools(std::string_view program, const ToolTable& workbookTools);

}  // namespace tvx::templates
