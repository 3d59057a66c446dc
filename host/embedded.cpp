/*
 * Exposes the data linked into the executable: the page as a view over the bytes between two
 * linker symbols, and the library files copied once, on first use, into a map keyed by stored
 * name.
 */
#include "host/embedded.h"

#include <utility>
#include <vector>

extern "C" const unsigned char tvx_page[];
extern "C" const unsigned char tvx_page_end[];

// Generated from the list of library files in host/CMakeLists.txt.
std::vector<std::pair<std::string_view, std::string_view>> tvxLibraryTable();

namespace tvx::host {

std::string_view builtinPage() {
  return {reinterpret_cast<const char*>(tvx_page), static_cast<size_t>(tvx_page_end - tvx_page)};
}

const LibFiles& libraryFiles() {
  static const LibFiles files = [] {
    LibFiles out;
    for (const auto& [name, bytes] : tvxLibraryTable()) out.emplace(std::string(name), bytes);
    return out;
  }();
  return files;
}

}  // namespace tvx::host
