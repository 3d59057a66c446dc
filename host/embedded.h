#pragma once
// Files built into the host executable.
#include <string_view>

namespace tvx::host {

/// The built-in page: the one self-contained HTML document of the user interface.
std::string_view builtinPage();

}  // namespace tvx::host
