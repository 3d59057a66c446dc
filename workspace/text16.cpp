/*
 * Converts between UTF-8 bytes and UTF-16 units. fromUtf8 decodes each lead byte and its
 * continuation bytes into a code point, rejects malformed input as a whole, and splits code points
 * above U+FFFF into a surrogate pair. toUtf8 joins valid pairs back into one code point and writes
 * one to four bytes for each.
 */
#include "workspace/text16.h"

namespace tvx::workspace {

std::optional<Text> fromUtf8(std::string_view bytes) {
  Text out;
  // No UTF-8 sequence yields more units than it has bytes, so the byte count is an upper bound.
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  // The bound is checked first, so a sequence cut short at the end fails instead of reading past
  // the input.
  const auto continuation = [&](const unsigned char* at) { return at < end && (*at & 0xC0) == 0x80; };
  while (p < end) {
    const unsigned char b = *p;
    char32_t c = 0;
    int extra = 0;
    char32_t least = 0;
    if (b < 0x80) {
      out.push_back(static_cast<char16_t>(b));
      ++p;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      c = b & 0x1F;
      extra = 1;
      least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      c = b & 0x0F;
      extra = 2;
      least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      c = b & 0x07;
      extra = 3;
      least = 0x10000;
    } else {
      return std::nullopt;
    }
    for (int i = 1; i <= extra; ++i) {
      if (!continuation(p + i)) return std::nullopt;
      c = (c << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, encoded surrogates and code points past U+10FFFF are not UTF-8.
    if (c < least || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return std::nullopt;
    // Example: U+1F600 minus 0x10000 is 0xF600; its high ten bits 0x3D give 0xD83D and its low ten
    // bits 0x200 give 0xDE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    // The pointer advances past the whole sequence only after it has been accepted.
    p += extra + 1;
  }
  return out;
}

std::string toUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // Only a high unit followed by a low unit combines; a lone or reversed unit becomes U+FFFD,
    // written as three bytes.
    if (isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace tvx::workspace
