/*
 * Compares dotted version strings part by part as numbers. parts splits on every dot and keeps
 * empty pieces, number reads one piece as an integer, and newer walks the longer list, with absent
 * or unreadable parts counting as 0, until the first difference.
 */
#include "workspace/version.h"

#include <charconv>
#include <string_view>
#include <vector>

namespace tvx::workspace {
namespace {

std::vector<std::string_view> parts(std::string_view v) {
  std::vector<std::string_view> out;
  size_t from = 0;
  for (;;) {
    const size_t dot = v.find('.', from);
    out.push_back(v.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from));
    if (dot == std::string_view::npos) return out;
    from = dot + 1;
  }
}

long long number(const std::vector<std::string_view>& p, size_t i) {
  if (i >= p.size()) return 0;
  std::string_view s = p[i];
  // from_chars does not take a leading plus sign, so it is stripped first, and +2 reads as 2.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  long long n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // Trailing junk, overflow and an empty part all give 0, so 1.4a compares like 1.0.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return 0;
  return n;
}

}  // namespace

bool newer(std::string_view a, std::string_view b) {
  const auto pa = parts(a);
  const auto pb = parts(b);
  for (size_t i = 0; i < pa.size() || i < pb.size(); ++i) {
    const long long x = number(pa, i);
    const long long y = number(pb, i);
    if (x != y) return x > y;
  }
  return false;
}

}  // namespace tvx::workspace
