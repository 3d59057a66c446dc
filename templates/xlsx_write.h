#pragma once
// Writing a template workbook as an Excel .xlsx file: Office Open XML parts in a stored
// (uncompressed) ZIP, so that no compression library is needed in the page.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "templates/template_book.h"

namespace tvx::templates {

/// CRC-32 of the bytes (the reflected polynomial 0xEDB88320), as ZIP headers hold it.
std::uint32_t crc32(std::string_view bytes);

/// A stored ZIP archive of the entries (name, data) in order: UTF-8 names, no compression,
/// every entry dated 1 January 1980.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries);

/// Text made safe for XML: & < > " escaped, control characters other than tab, line feed and
/// carriage return removed.
std::string xmlText(std::string_view text);

/// The parts of the workbook file in order: content types, package relations, workbook, its
/// relations, styles and one part per sheet. On the input sheet the typed values replace the
/// stored ones, each dropdown cell's label gets its choices appended and a list validation.
std::vector<std::pair<std::string, std::string>> workbookParts(const TemplateBook& book,
                                                               const InputValues& inputs,
                                                               const MacroLibrary& macros);

/// The whole .xlsx file.
std::string writeWorkbook(const TemplateBook& book, const InputValues& inputs, const MacroLibrary& macros);

}  // namespace tvx::templates
