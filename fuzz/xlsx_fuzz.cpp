// A template workbook's parts (.xlsx unzipped): any XML is read or refused with a reason, and a
// workbook that was read, written out again, reads back.
//
// The input is the parts one after another, each after a line "@@ path" (the seeds are the
// test workbook's parts in this form), so the mutations reach inside the XML.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "props.h"
#include "templates/xlsx_read.h"
#include "templates/xlsx_write.h"

using namespace tvx;
using namespace tvx::templates;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::map<std::string, std::string> parts;
  std::string* part = nullptr;
  size_t at = 0;
  while (at < input.size()) {
    size_t end = input.find('\n', at);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(at, end - at);
    if (line.starts_with("@@ ")) {
      part = &parts[std::string(line.substr(3))];
    } else if (part) {
      part->append(line);
      part->push_back('\n');
    }
    at = end + 1;
  }
  const fuzz::TimeBudget budget(size);
  const ImportResult r = readWorkbook(parts, "fuzz.xlsx");
  fuzz::check(r.book.has_value() == (r.failure == ImportFailure::None), "a book or a reason");
  if (r.book) {
    std::map<std::string, std::string> written;
    for (auto& [path, text] : workbookParts(*r.book, {}, {})) written[path] = text;
    const ImportResult again = readWorkbook(written, "fuzz.xlsx");
    fuzz::check(again.book.has_value(), "a written workbook reads back",
                importFailureText(again.failure, again.detail));
  } else {
    fuzz::check(!importFailureText(r.failure, r.detail).empty(), "a refusal says why");
  }
  budget.check("reading the workbook");
  return 0;
}
