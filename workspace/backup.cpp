/*
 * Keeps the backup file's fixed rules: the ordered list of synced local-storage keys, the daily
 * file name, the checks for a calendar date and for the `saved` UTC time, and the message for each
 * refusal. isBackupTime checks the text's shape and every digit before it reads any number, and
 * its date part goes through the same isCalendarDate check that guards what backupFileName is
 * given.
 */
#include "workspace/backup.h"

#include <algorithm>
#include <cstdio>

namespace tvx::workspace {
namespace {

// Bounds-checked first, so a short text gives false rather than a read past its end; number relies
// on this having passed.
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

}  // namespace

// Built once on first call; this order is the order keys are written in backups and walked by the
// cloud planners.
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

// The year range keeps the year at exactly four digits for backupFileName. Gregorian leap rule:
// 2000 is leap, 1900 is not, so February 29 passes only in the first.
bool isCalendarDate(int year, int month, int day) {
  if (year < 1000 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= days[month - 1] + (month == 2 && leap ? 1 : 0);
}

// With isCalendarDate holding, the formatted date is always 10 characters, well inside the 16-byte
// buffer.
std::string backupFileName(int year, int month, int day) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
  return std::string("Tornavix_backup_") + date + ".json";
}

// Seconds must be below 60, so a leap second such as :60 is refused.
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
  // Reached only for a value outside the enumerators.
  return "";
}

}  // namespace tvx::workspace
