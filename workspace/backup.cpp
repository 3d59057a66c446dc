#include "workspace/backup.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace tvx::workspace {
namespace {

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

bool digits(std::string_view text, size_t at, size_t count) {
  if (at + count > text.size()) return false;
  return std::all_of(text.begin() + static_cast<long>(at), text.begin() + static_cast<long>(at + count),
                     [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view text, size_t at, size_t count) {
  int n = 0;
  for (size_t i = at; i < at + count; ++i) n = n * 10 + (text[i] - '0');
  return n;
}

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

const std::vector<std::string>& syncedKeys() {
  static const std::vector<std::string> keys = {
      "didizuduri.settings.v1", "gcbp_macros", "gcbp_defS",  "gcbp_defTL", "gcbp_tplx",
      "gcbp_tplhide",           "gcbp_uz",     "gcbp_prefs",
  };
  return keys;
}

bool isSyncedKey(std::string_view key) {
  const auto& keys = syncedKeys();
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

Text backupText(const Storage& stored, std::string_view version, std::string_view saved) {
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
  for (const std::string& key : syncedKeys()) {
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

bool isCalendarDate(int year, int month, int day) {
  if (year < 1000 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::string backupFileName(int year, int month, int day) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
  return std::string("Tornavix_backup_") + date + ".json";
}

bool isBackupTime(std::string_view t) {
  // YYYY-MM-DDTHH:MM:SS.sssZ
  if (t.size() != 24 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' ||
      t[19] != '.' || t[23] != 'Z')
    return false;
  if (!digits(t, 0, 4) || !digits(t, 5, 2) || !digits(t, 8, 2) || !digits(t, 11, 2) || !digits(t, 14, 2) ||
      !digits(t, 17, 2) || !digits(t, 20, 3))
    return false;
  return isCalendarDate(number(t, 0, 4), number(t, 5, 2), number(t, 8, 2)) && number(t, 11, 2) < 24 &&
         number(t, 14, 2) < 60 && number(t, 17, 2) < 60;
}

std::string refusalMessage(BackupRefusal refusal) {
  switch (refusal) {
    case BackupRefusal::None:
      return "";
    case BackupRefusal::NotBackup:
      return "That is not a Tornavix backup file";
    case BackupRefusal::MacrosBackup:
      return "That is a macros backup \xE2\x80\x93 open \xF0\x9F\x93\x82 Macros and use \xE2\xAC\x86 Import";
  }
  return "";
}

BackupContents readBackup(std::u16string_view fileText) {
  BackupContents out;
  // A byte-order mark is not part of the JSON; the browser's file reading drops it too.
  if (!fileText.empty() && fileText.front() == 0xFEFF) fileText.remove_prefix(1);
  // Member order matters for the list of ignored members, so the file is read in order.
  auto file = nlohmann::ordered_json::parse(toUtf8(fileText), nullptr, false);
  if (file.is_discarded())
    file = nlohmann::ordered_json::parse(toUtf8(withoutLoneSurrogateEscapes(fileText)), nullptr, false);
  const auto keys = file.is_object() ? file.find("keys") : file.end();
  if (!file.is_object() || keys == file.end() || !keys->is_object()) {
    const bool macros = file.is_object() && file.contains("items") && file["items"].is_array();
    out.refusal = macros ? BackupRefusal::MacrosBackup : BackupRefusal::NotBackup;
    return out;
  }
  for (const std::string& key : syncedKeys()) {
    const auto it = keys->find(key);
    if (it == keys->end() || !it->is_string()) continue;
    // The parser checked the text, so it always converts.
    out.keys.emplace_back(key, fromUtf8(it->get_ref<const std::string&>()).value_or(Text()));
  }
  for (const auto& [name, value] : keys->items())
    if (!isSyncedKey(name) || !value.is_string()) out.ignored.push_back(name);
  return out;
}

}  // namespace tvx::workspace
