#pragma once
// Workbooks for the template tests: the hand-written .xlsx fixture read from its part files
// (tests/fixtures/templates/handwritten, the same parts the node tests zip), and small
// workbooks built cell by cell.
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "templates/template_book.h"
#include "templates/xlsx_read.h"

namespace tvx::templates::testing {

/// The fixture's parts by archive path.
inline std::map<std::string, std::string> fixtureParts() {
  const std::filesystem::path dir =
      std::filesystem::path(TORNAVIX_SOURCE_DIR) / "tests/fixtures/templates/handwritten";
  std::map<std::string, std::string> parts;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    parts[std::filesystem::relative(entry.path(), dir).generic_string()] = text.str();
  }
  return parts;
}

/// The fixture read as the import reads it.
inline TemplateBook fixtureBook() { return *readWorkbook(fixtureParts(), "Hand_Written.xlsx").book; }

/// Content as a sheet stores it.
inline Value num(double x) { return formula::numberValue(x); }
inline Value txt(const char* s) { return formula::textValue(s); }
inline CellKey at(const char* address) { return *formula::parseAddress(address); }

/// A sheet of {"A1", content} cells.
inline TemplateSheet sheet(const char* name, std::initializer_list<std::pair<const char*, Value>> cells) {
  TemplateSheet s;
  s.name = name;
  for (const auto& [address, content] : cells) s.cells[at(address)] = content;
  return s;
}

/// A sheet whose column A holds the lines, row by row ("" leaves the row empty).
inline TemplateSheet program(const char* name, std::initializer_list<const char*> lines) {
  TemplateSheet s;
  s.name = name;
  int row = 0;
  for (const char* line : lines) {
    ++row;
    if (*line) s.cells[{row, 1}] = txt(line);
  }
  return s;
}

}  // namespace tvx::templates::testing
