/*
 * Decodes UTF-8 one character at a time, so that counts, cuts and case changes work on characters
 * rather than bytes. charStarts and mapText both step with charAt. mapText maps each code point
 * through upperCode or lowerCode and encodes it again with append. A byte that begins no
 * well-formed character counts as a character of its own and is copied unchanged, so malformed
 * input never stalls a loop or loses bytes.
 */
#include "templates/text_utf8.h"

namespace tvx::formula {
namespace {

// One character at `at`: its code point and byte length. A malformed or overlong sequence is
// one byte long and has no code point (-1), so it is copied as it is.
struct Char {
  long code;
  std::size_t length;
};

// The lead byte's high bits give the length and its low bits start the code; each continuation
// byte adds six bits. For "Ø" (C3 98): length 2, code 0x03, then (0x03 << 6) | 0x18 = 0xD8.
Char charAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  long code = 0;
  long least = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return {-1, 1};
  }
  if (at + length > text.size()) return {-1, 1};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {-1, 1};
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // Overlong forms (C0 80 decodes to 0, below the least 0x80), codes above 0x10FFFF and surrogates
  // count as malformed.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {-1, 1};
  return {code, length};
}

// Encodes a code point in the fewest UTF-8 bytes, the reverse of charAt for valid codes.
void append(std::string& out, long code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Latin-1, Latin Extended-A, Greek and Cyrillic: the letters a shop's texts may hold.
long upperCode(long c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c < 0xE0) return c;
  // Latin-1 lower letters 0xE0 to 0xFE move down by 0x20, except 0xF7, the division sign.
  if (c <= 0xFE) return c == 0xF7 ? c : c - 0x20;
  if (c == 0xFF) return 0x178;
  // In these Latin Extended-A ranges the upper letter is even and the lower odd; in the next two
  // ranges it is the other way round.
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return (c & 1) ? c - 1 : c;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
  if (c == 0x3C2) return 0x3A3;
  if (c >= 0x3B1 && c <= 0x3C9) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

long lowerCode(long c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0xC0) return c;
  if (c <= 0xDE) return c == 0xD7 ? c : c + 0x20;
  if (c == 0x178) return 0xFF;
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return (c & 1) ? c : c + 1;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

template <typename Map>
std::string mapText(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Char c = charAt(text, at);
    if (c.code < 0)
      out += text[at];
    else
      append(out, map(c.code));
    at += c.length;
  }
  return out;
}

}  // namespace

// Example: "aØ" gives {0, 1, 3}. Character i spans starts[i] to starts[i+1], so the count is
// size() - 1.
std::vector<std::size_t> charStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  starts.reserve(text.size() + 1);
  for (std::size_t at = 0; at < text.size(); at += charAt(text, at).length) starts.push_back(at);
  starts.push_back(text.size());
  return starts;
}

std::string upperText(std::string_view text) { return mapText(text, upperCode); }

std::string lowerText(std::string_view text) { return mapText(text, lowerCode); }

}  // namespace tvx::formula
