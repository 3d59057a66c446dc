#include "host/embedded.h"

extern "C" const unsigned char tvx_page[];
extern "C" const unsigned char tvx_page_end[];

namespace tvx::host {

std::string_view builtinPage() {
  return {reinterpret_cast<const char*>(tvx_page), static_cast<size_t>(tvx_page_end - tvx_page)};
}

}  // namespace tvx::host
