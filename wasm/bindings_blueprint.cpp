// The WebAssembly face of the blueprint reader's image clean-up: a drawing of several thousand
// pixels a side is cleaned here, not in page script.
//
// cleanOcrImage(data, w, h): `data` is the RGBA bytes of an ImageData (Uint8ClampedArray of
// 4 × w × h), rewritten in place; false when the size does not match the bytes.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <vector>

#include "designer/blueprint.h"

namespace {

using emscripten::val;

bool cleanOcrImage(val data, int w, int h) {
  if (w <= 0 || h <= 0) return false;
  const size_t n = data["length"].as<size_t>();
  if (n != 4 * static_cast<size_t>(w) * static_cast<size_t>(h)) return false;
  std::vector<uint8_t> bytes(n);
  // One copy in and one out, never a byte at a time across the boundary.
  val(emscripten::typed_memory_view(n, bytes.data())).call<void>("set", data);
  tvx::bp::cleanOcrImage(bytes.data(), w, h);
  data.call<void>("set", val(emscripten::typed_memory_view(n, bytes.data())));
  return true;
}

}  // namespace

EMSCRIPTEN_BINDINGS(tornavix_blueprint) { emscripten::function("cleanOcrImage", &cleanOcrImage); }
