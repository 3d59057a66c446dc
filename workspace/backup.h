#pragma once
// The backup file: the local-storage keys that hold what a shop has set up, written as one
// compact JSON text that the host keeps daily and the user downloads, and read back with a
// clear refusal for a file that is something else. Values stay UTF-16 texts, so a restore
// gives back every unit the browser stored.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workspace/text16.h"

namespace tvx::workspace {

/// The local-storage keys that backups and the cloud copy cover, in the order they are written.
const std::vector<std::string>& syncedKeys();

/// True for a key in syncedKeys().
bool isSyncedKey(std::string_view key);

/// Stored texts by local-storage key, as the browser holds them.
using Storage = std::map<std::string, Text>;

/// The backup text: compact JSON {app, version, saved, keys}, where keys holds each synced
/// key that is stored, in synced order, its text unchanged. Quoted as the browser's
/// JSON.stringify quotes, so the page and the engine write the same bytes.
Text backupText(const Storage& stored, std::string_view version, std::string_view saved);

/// "Tornavix_backup_YYYY-MM-DD.json" for a local calendar date; the host names its daily files so.
std::string backupFileName(int year, int month, int day);

/// True for a valid date (year 1000-9999), which backupFileName can name.
bool isCalendarDate(int year, int month, int day);

/// True for a UTC time as `saved` holds it: 2026-03-07T14:05:09.123Z.
bool isBackupTime(std::string_view text);

/// Why a chosen file cannot be restored.
enum class BackupRefusal {
  None,          ///< it can be restored
  NotBackup,     ///< not JSON, or JSON without a `keys` object
  MacrosBackup,  ///< the macro library's own backup (it has an `items` list)
};

/// The message the user is shown for a refusal (empty for None).
std::string refusalMessage(BackupRefusal refusal);

/// What a chosen backup file holds for a restore.
struct BackupContents {
  BackupRefusal refusal = BackupRefusal::None;
  std::vector<std::pair<std::string, Text>> keys;  ///< synced keys with a text value, in synced order
  std::vector<std::string> ignored;                ///< other members of `keys`, in file order
};

/// Reads a chosen file's text. Nothing is written until the caller has this answer, so a wrong
/// file is refused before anything is overwritten.
BackupContents readBackup(std::u16string_view fileText);

}  // namespace tvx::workspace
