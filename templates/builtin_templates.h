#pragma once
// The built-in template workbooks: the shop's counterbore, bore-for-bearings and semi-finish
// journal programs, kept as data files in templates/builtin/ and built into the engine.
#include <span>
#include <string_view>

namespace tvx::templates {

/// One built-in workbook: its key and its TemplateBook record as JSON text.
struct BuiltinText {
  std::string_view key;
  std::string_view json;
};

/// The built-ins in list order: cbore2, bfb2, sem2.
std::span<const BuiltinText> builtinTemplateTexts();

}  // namespace tvx::templates
