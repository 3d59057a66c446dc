/*
 * Builds a template program's text. Column A comes from the formula book, then the code of each
 * macro picked in a field of the type, unless its program number already appears. A final "%" is
 * moved back to the end. The text's non-empty lines and error codes are counted for the info line.
 * Local helpers split the text on '\n' and trim spaces, tabs, CR and LF.
 */
#include "templates/template_program.h"

namespace tvx::templates {
namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

template <typename F>
void eachLine(std::string_view text, F&& f) {
  std::size_t at = 0;
  // `<=` yields a last, possibly empty, line after a trailing '\n', and one empty line for empty
  // text. A CR before '\n' stays in the line.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    f(text.substr(at, end - at));
    at = end + 1;
  }
}

}  // namespace

bool hasProgramNumber(std::string_view text, long number) {
  bool found = false;
  eachLine(text, [&](std::string_view line) {
    // Once a match is found, the remaining lines are skipped.
    if (found) return;
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || (line[i] != 'O' && line[i] != 'o' && line[i] != ':')) return;
    // All the digits count: O01125 is another program than O0112.
    const auto n = subprogramNumber(line.substr(i));
    found = n && *n == number;
  });
  return found;
}

int errorCodes(std::string_view text) {
  static const char* const kCodes[] = {"#VALUE!", "#REF!", "#NAME?", "#DIV/0!", "#NUM!", "#CIRC!"};
  int count = 0;
  for (const char* code : kCodes) {
    const std::string_view c(code);
    // The search resumes after each match, so matches never overlap. Each code is counted on its
    // own.
    for (std::size_t at = text.find(c); at != std::string_view::npos; at = text.find(c, at + c.size()))
      ++count;
  }
  return count;
}

int nonEmptyLines(std::string_view text) {
  int count = 0;
  eachLine(text, [&](std::string_view line) {
    if (!trimmed(line).empty()) ++count;
  });
  return count;
}

std::string infoLine(int lines, int errors) {
  std::string info = std::to_string(lines) + " lines";
  if (errors > 0)
    info +=
        " · ⚠ " + std::to_string(errors) + " formula error" + (errors > 1 ? "s" : "") + " (check the inputs)";
  return info;
}

std::string appendMacros(std::string_view text, const std::vector<std::string>& codes) {
  // Without codes the text comes back untrimmed.
  if (codes.empty()) return std::string(text);
  std::string_view body = trimmed(text);
  bool percent = false;
  const std::size_t lastBreak = body.rfind('\n');
  const std::string_view last =
      trimmed(lastBreak == std::string_view::npos ? body : body.substr(lastBreak + 1));
  // A last line of "%" is taken off and put back after the macros: "%\nO1\nM30\n%" with one macro
  // O2 becomes "%\nO1\nM30\n\nO2…\n%". If "%" was the only line, the body becomes empty and the
  // first macro starts the text.
  if (last == "%") {
    percent = true;
    body = trimmed(lastBreak == std::string_view::npos ? std::string_view() : body.substr(0, lastBreak));
  }
  std::string out(body);
  for (const std::string& code : codes) {
    if (!out.empty()) out += "\n\n";
    out += trimmed(code);
  }
  if (percent) out += "\n%";
  return out;
}

GeneratedProgram templateProgram(formula::Book& book, const TemplateBook& workbook,
                                 const std::vector<FormField>& fields, const InputValues& inputs,
                                 const MacroLibrary& macros, std::string_view type) {
  GeneratedProgram out;
  const std::optional<std::string> program = book.program(type);
  // A missing sheet gives the message text, which is still counted below.
  if (!program) {
    out.text = "(Could not build this program: there is no sheet " + std::string(type) + ")";
  } else {
    out.text = *program;
    std::vector<std::string> codes;
    // Each appended macro's code is added here as well, so a later pick of the same number sees it
    // and is skipped.
    std::string withMacros = out.text;
    const std::string input = inputSheetName(workbook);
    for (const FormField& f : fields) {
      // macPick marks the cells that are macro fields.
      if (f.heading || !workbook.macPick.count(f.addr) || !appliesTo(f, type)) continue;
      const auto picked = inputs.macros.find(input + "!" + f.addr);
      if (picked == inputs.macros.end()) continue;
      const Macro* macro = findMacro(macros, picked->second);
      // A pick whose macro is unknown or has no program number adds nothing.
      const auto number = macro ? subprogramNumber(macro->code) : std::nullopt;
      // Two inputs picking one macro, or a program that has it already, add it once.
      if (!number || hasProgramNumber(withMacros, *number)) continue;
      codes.push_back(macro->code);
      withMacros += '\n';
      withMacros += trimmed(macro->code);
    }
    out.text = appendMacros(out.text, codes);
  }
  out.lines = nonEmptyLines(out.text);
  out.errors = errorCodes(out.text);
  out.info = infoLine(out.lines, out.errors);
  return out;
}

}  // namespace tvx::templates
