// The WebAssembly face of the blueprint reader's image clean-up: a drawing of several thousand
// pixels a side is cleaned here, not in page script.
//
// cleanOcrImage(data, w, h): `data` is the RGBA bytes of an ImageData (Uint8ClampedArray of
// 4 × w × h), rewritten in place; false when the size does not match the bytes.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <memory>

#include "designer/blueprint.h"

namespace {

using emscripten::val;

bool cleanOcrImage(val data, int w, int h) {
  if (w <= 0 || h <= 0) return false;
  const size_t n = data["length"].as<size_t>();
  if (n != 4 * static_cast<size_t>(w) * static_cast<size_t>(h)) return false;
  // One copy in and one out, never a byte at a time across the boundary; the buffer is not
  // zero-filled first, the copy in writes every byte.
  const std::unique_ptr<uint8_t[]> bytes(new uint8_t[n]);
  val(emscripten::typed_memory_view(n, bytes.get())).call<void>("set", data);
  tvx::bp::cleanOcrImage(bytes.get(), w, h);
  data.call<void>("set", val(emscripten::typed_memory_view(n, bytes.get())));
  return true;
}

}  // namespace

EMSCRIPTEN_BINDINGS(tornavix_blueprint) { emscripten::function("cleanOcrImage", &cleanOcrImage); }
