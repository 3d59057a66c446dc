#pragma once
// Reading the parts of a ZIP archive (an .xlsx workbook) with zlib: what JSZip does for the
// page. Every size and offset is checked against the file, so a damaged or cut archive is a
// message, never a read out of bounds.
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace tvx::cli {

/// The archive's parts, or why it could not be read.
struct UnzipResult {
  enum class Status { Ok, NotZip, Damaged } status = Status::Ok;
  std::string detail;                          ///< what is wrong, for Damaged
  std::map<std::string, std::string> entries;  ///< path to content
};

/// The entries whose paths `wanted` accepts, stored or deflated.
UnzipResult unzip(std::string_view bytes, const std::function<bool(const std::string&)>& wanted);

}  // namespace tvx::cli
