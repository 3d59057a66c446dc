#pragma once
// Reading an Excel workbook (.xlsx, .xlsm) into a template workbook from the texts of its
// archive parts. Unzipping is the caller's: the page has JSZip, the command line zlib.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "templates/template_book.h"

namespace tvx::templates {

/// Why a file could not be imported.
enum class ImportFailure {
  None,
  NotExcel,    ///< no xl/workbook.xml: "This is not an Excel .xlsx file"
  NoSheets,    ///< no worksheet found: "No sheets found in this workbook"
  Unreadable,  ///< a part is broken: "Could not read that file: {detail}"
};

/// A workbook read from its parts, or why not.
struct ImportResult {
  std::optional<TemplateBook> book;
  ImportFailure failure = ImportFailure::None;
  std::string detail;     ///< what was broken, for Unreadable
  bool gcodeLike = true;  ///< some program sheet's column A looks like G-code
};

/// The message of a failure.
std::string importFailureText(ImportFailure failure, const std::string& detail);

/// Reads a workbook from its parts (archive path to text: "xl/workbook.xml", its relations, the
/// shared strings and the worksheets). Each sheet is found through its relationship target;
/// shared formulas are filled in, workbook-wide defined names kept (upper case), data
/// validations kept. The title and `file` come from the file name.
ImportResult readWorkbook(const std::map<std::string, std::string>& parts, std::string_view fileName);

/// "Imported {file} – {n} program type" ("types" when more than one).
std::string importedMessage(std::string_view fileName, std::size_t types);

/// True when some program sheet has a column-A cell beginning (after an optional formula's
/// opening text up to a quote) with %, O, G, M, N, X, ":" or "(".
bool looksLikeGcode(const TemplateBook& book);

}  // namespace tvx::templates
