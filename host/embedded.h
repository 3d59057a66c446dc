#pragma once
// Files built into the host executable.
#include <string_view>

#include "host/host.h"

namespace tvx::host {

/// The built-in page: the one self-contained HTML document of the user interface.
std::string_view builtinPage();

/// The library files, by stored name: "….gz" compressed, "….raw" as they are, and the
/// licence that travels with them.
const LibFiles& libraryFiles();

}  // namespace tvx::host
