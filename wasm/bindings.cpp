// The WebAssembly face of the API: text in, text out. Bulk results (move points) will
// cross as typed arrays copied out of the module, never as handles the page must free.
#include <emscripten/bind.h>

#include "wasm/api.h"

EMSCRIPTEN_BINDINGS(tornavix) {
  emscripten::function("call", &tvx::api::callText);
  emscripten::function("version", emscripten::optional_override([] { return std::string(tvx::api::buildVersion()); }));
}
