// The backup file's JSON: the text written from local storage and what a chosen file restores.
#include "api/backup_file.h"

#include <nlohmann/json.hpp>

namespace tvx::api {
namespace {

using workspace::BackupContents;
using workspace::BackupRefusal;
using workspace::isHighSurrogate;
using workspace::isLowSurrogate;
using workspace::Text;

void appendAscii(Text& out, std::string_view ascii) { out.append(ascii.begin(), ascii.end()); }

// JSON string quoting as the browser's JSON.stringify does it: the two characters that must
// be escaped, the short control escapes, \u00XX for the other control characters and for a
// lone surrogate, everything else as it is.
void appendQuoted(Text& out, std::u16string_view text) {
  static const char* hex = "0123456789abcdef";
  out.push_back(u'"');
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    switch (c) {
      case u'"':
        appendAscii(out, "\\\"");
        continue;
      case u'\\':
        appendAscii(out, "\\\\");
        continue;
      case u'\b':
        appendAscii(out, "\\b");
        continue;
      case u'\f':
        appendAscii(out, "\\f");
        continue;
      case u'\n':
        appendAscii(out, "\\n");
        continue;
      case u'\r':
        appendAscii(out, "\\r");
        continue;
      case u'\t':
        appendAscii(out, "\\t");
        continue;
      default:
        break;
    }
    bool escape = c < 0x20;
    if (isHighSurrogate(c)) {
      if (i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
        out.push_back(c);
        out.push_back(text[++i]);
        continue;
      }
      escape = true;
    } else if (isLowSurrogate(c)) {
      escape = true;
    }
    if (!escape) {
      out.push_back(c);
      continue;
    }
    appendAscii(out, "\\u");
    for (int shift = 12; shift >= 0; shift -= 4)
      out.push_back(static_cast<char16_t>(hex[(c >> shift) & 0xF]));
  }
  out.push_back(u'"');
}

void appendQuoted(Text& out, std::string_view ascii) { appendQuoted(out, Text(ascii.begin(), ascii.end())); }

int hexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The unit a \uXXXX escape at `at` names, or -1.
int escapedUnit(std::u16string_view text, size_t at) {
  if (at + 6 > text.size() || text[at] != u'\\' || text[at + 1] != u'u') return -1;
  int unit = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    const int digit = hexValue(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// The JSON text with each escape of a lone surrogate made \ufffd. JSON.stringify writes such
// escapes and the browser reads them back, but the JSON library refuses them; they stand for a
// half character that no text the page stores holds, so U+FFFD loses nothing that was whole.
Text withoutLoneSurrogateEscapes(std::u16string_view text) {
  Text out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const int unit = escapedUnit(text, i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const int next = escapedUnit(text, i + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        out.append(text.substr(i, 12));
        i += 11;
        continue;
      }
    }
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      appendAscii(out, "\\ufffd");
      i += 5;
      continue;
    }
    // Any other escape, \\ included, is copied whole so that its second character is not
    // taken for the start of another.
    out.push_back(text[i]);
    out.push_back(text[++i]);
  }
  return out;
}

}  // namespace

Text backupText(const workspace::Storage& stored, std::string_view version, std::string_view saved) {
  Text out;
  size_t size = 64;
  for (const auto& [key, value] : stored) size += key.size() + value.size() + 8;
  out.reserve(size + size / 8);
  // "app":"Tornavix" compact: the host accepts a backup only when it finds exactly these bytes.
  appendAscii(out, R"({"app":"Tornavix","version":)");
  appendQuoted(out, version);
  appendAscii(out, R"(,"saved":)");
  appendQuoted(out, saved);
  appendAscii(out, R"(,"keys":{)");
  bool first = true;
  for (const std::string& key : workspace::syncedKeys()) {
    const auto it = stored.find(key);
    if (it == stored.end()) continue;
    if (!first) out.push_back(u',');
    first = false;
    appendQuoted(out, key);
    out.push_back(u':');
    appendQuoted(out, it->second);
  }
  appendAscii(out, "}}");
  return out;
}

BackupContents readBackup(std::u16string_view fileText) {
  BackupContents out;
  // A byte-order mark is not part of the JSON; the browser's file reading drops it too.
  if (!fileText.empty() && fileText.front() == 0xFEFF) fileText.remove_prefix(1);
  // Member order matters for the list of ignored members, so the file is read in order.
  auto file = nlohmann::ordered_json::parse(workspace::toUtf8(fileText), nullptr, false);
  if (file.is_discarded())
    file = nlohmann::ordered_json::parse(workspace::toUtf8(withoutLoneSurrogateEscapes(fileText)), nullptr,
                                         false);
  const auto keys = file.is_object() ? file.find("keys") : file.end();
  if (!file.is_object() || keys == file.end() || !keys->is_object()) {
    const bool macros = file.is_object() && file.contains("items") && file["items"].is_array();
    out.refusal = macros ? BackupRefusal::MacrosBackup : BackupRefusal::NotBackup;
    return out;
  }
  for (const std::string& key : workspace::syncedKeys()) {
    const auto it = keys->find(key);
    if (it == keys->end() || !it->is_string()) continue;
    // The parser checked the text, so it always converts.
    out.keys.emplace_back(key, workspace::fromUtf8(it->get_ref<const std::string&>()).value_or(Text()));
  }
  for (const auto& [name, value] : keys->items())
    if (!workspace::isSyncedKey(name) || !value.is_string()) out.ignored.push_back(name);
  return out;
}

}  // namespace tvx::api
