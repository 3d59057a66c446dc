#pragma once
// Texts as the browser holds them: UTF-16 code units. Local storage, the cloud copy's hashes
// and its chunk cuts all count in these units, so the engine keeps them too and converts only
// where bytes come in or go out (files, JSON records).
#include <optional>
#include <string>
#include <string_view>

namespace tvx::workspace {

/// A stored text, unit for unit as the browser's string holds it.
using Text = std::u16string;

/// The UTF-16 form of UTF-8 bytes; nothing when the bytes are not well-formed UTF-8.
std::optional<Text> fromUtf8(std::string_view bytes);

/// The UTF-8 form of a text; a lone surrogate, which UTF-8 cannot hold, becomes U+FFFD.
std::string toUtf8(std::u16string_view text);

/// True for the first unit of a surrogate pair.
constexpr bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }

/// True for the second unit of a surrogate pair.
constexpr bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace tvx::workspace
