#pragma once
// The backup file's JSON text: written from the stored texts and read back from a chosen file.
// Values stay UTF-16 texts, so a restore gives back every unit the browser stored.
#include <string_view>

#include "workspace/backup.h"

namespace tvx::api {

/// The backup text: compact JSON {app, version, saved, keys}, where keys holds each synced
/// key that is stored, in synced order, its text unchanged. Quoted as the browser's
/// JSON.stringify quotes, so the page and the engine write the same bytes.
workspace::Text backupText(const workspace::Storage& stored, std::string_view version,
                           std::string_view saved);

/// Reads a chosen file's text. Nothing is written until the caller has this answer, so a wrong
/// file is refused before anything is overwritten.
workspace::BackupContents readBackup(std::u16string_view fileText);

}  // namespace tvx::api
