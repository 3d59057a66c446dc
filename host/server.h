#pragma once
// The loopback HTTP server: the page, the library files and the host's JSON API.
#include <ctime>
#include <string>
#include <vector>

#include "host/host.h"

namespace httplib {
class Server;
}

namespace tvx::host {

/// Body caps: what a route reads at most.
inline constexpr size_t kWinBodyCap = 4096;
inline constexpr size_t kLogBodyCap = 8192;
inline constexpr size_t kBackupBodyCap = 67108864;
/// Backups kept in the backups folder.
inline constexpr size_t kBackupsKept = 30;
/// Lines `/api/log` sends back.
inline constexpr size_t kLogTailLines = 80;

/// The page as served to the desktop window: the desktop flag goes right after the first
/// "<head>"; a page without one is sent unchanged.
std::string withDesktopFlag(const std::string& page);

/// The backups in a folder, oldest first (name order).
std::vector<std::string> backupList(const std::string& backupsFolder);

/// What saving a backup gave: the file name, or the error text.
struct Saved {
  std::string file;
  std::string err;
};

/// Writes the day's backup (tmp file, then rename over) and keeps the newest 30.
Saved saveBackup(const std::string& backupsFolder, const std::string& body, std::time_t now);

/// The last `count` lines of the log text, trailing line breaks stripped first.
std::string logTail(const std::string& text, size_t count);

/// Handles each connection in a task of its own, so a slow request blocks only itself.
void useTaskPerConnection(httplib::Server& server);

/// Lets only one listener have the port on every system, so a second host finds it taken.
void useExclusivePort(httplib::Server& server);

/// Registers the routes, and the check that every /api/ request comes from the page.
void addRoutes(httplib::Server& server, Host& host);

}  // namespace tvx::host
