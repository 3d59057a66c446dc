#pragma once
// The rows of the built-in library and the general help texts; private to the dictionary.
#include <map>
#include <string>
#include <vector>

#include "engine/codes.h"

namespace tvx {

/// One row of the library table: code, title, machine type, blocks and its own remark.
struct LibraryRow {
  std::string id;
  std::string name;
  std::string type;
  std::vector<CodeBlock> blocks;
  std::string remark;
};

/// The library table in its own order.
const std::vector<LibraryRow>& libraryRows();

/// General help texts keyed by code ("G71") or by code and type ("G90|L").
const std::map<std::string, std::string>& helpTexts();

}  // namespace tvx
