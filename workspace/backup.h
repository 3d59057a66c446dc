#pragma once
// The backup file's rules: the local-storage keys that hold what a shop has set up, the file's
// name and time, and the refusals a chosen file that is something else gets. Its JSON text is
// written and read at the API edge (api/backup_file.h).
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

}  // namespace tvx::workspace
