#pragma once
// Tool table records at the API edge, for every method that takes the page's tool list
// (the outline's T-word meanings, the interpreter, the setup sheet).
#include "api/api.h"
#include "machine/tools.h"

namespace tvx::api {

/// The ToolEntry list under `name` (absent = empty); old entries converted; BadArgs names a bad entry.
ToolTable toolTableArg(const Json& args, const char* name);

/// The records of a tool table, with the stored field names.
Json toolTableJson(const ToolTable& table);

}  // namespace tvx::api
