#pragma once
// Versions of pages and of the host, and how two of them compare.
#include <string>
#include <string_view>

#include "workspace/version.h"

namespace tvx::host {

/// This host's own version, reported as `exe` and `app`.
inline constexpr const char* kAppVersion = "1.8";

/// The version in a page's marker const VERSION='…' (the first one), or empty.
std::string version(std::string_view page);

/// True when version a is newer than version b (the rule the page shares).
using workspace::newer;

}  // namespace tvx::host
