#pragma once
// The version rule shared by the host (which page to serve, whether an update is newer) and the
// page (whether a host is recent enough for a feature).
#include <string_view>

namespace tvx::workspace {

/// True when version a is newer than version b, part by part; a missing or bad part is 0.
bool newer(std::string_view a, std::string_view b);

}  // namespace tvx::workspace
