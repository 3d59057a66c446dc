#include "host/version.h"

namespace tvx::host {

std::string version(std::string_view page) {
  // The marker pattern const VERSION='([0-9.]+)' matched by hand: the page is megabytes
  // of inlined script, and the first occurrence that completes the pattern wins.
  static constexpr std::string_view head = "const VERSION='";
  for (size_t at = page.find(head); at != std::string_view::npos; at = page.find(head, at + 1)) {
    const size_t from = at + head.size();
    size_t end = from;
    while (end < page.size() && ((page[end] >= '0' && page[end] <= '9') || page[end] == '.')) ++end;
    if (end > from && end < page.size() && page[end] == '\'') {
      return std::string(page.substr(from, end - from));
    }
  }
  return {};
}

}  // namespace tvx::host
