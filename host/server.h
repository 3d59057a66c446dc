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
/// The largest body any route takes (a backup's); the server reads no more of any request.
inline constexpr size_t kMaxBody = kBackupBodyCap;
/// Longer request paths are refused before routing; no route has one near this long.
inline constexpr size_t kPathCap = 2048;
/// Worker threads of the server. The window's browser opens at most six connections to one
/// host and a slow update request holds one for minutes; the rest is room for stray local
/// clients, whose silent connections each hold a worker until the read time-out.
inline constexpr size_t kServerThreads = 32;
/// Seconds a connection may keep silent before or within its request.
inline constexpr int kReadTimeoutSeconds = 5;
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

/// Writes the day's backup (a flushed temporary file renamed over it) and keeps the newest 30.
Saved saveBackup(const std::string& backupsFolder, const std::string& body, std::time_t now);

/// The last `count` lines of the log text, trailing line breaks stripped first.
std::string logTail(const std::string& text, size_t count);

/// Serves with a fixed pool of worker threads, one request per connection, the read
/// time-out and the largest body; more connections wait for a free worker.
void useServerLimits(httplib::Server& server, size_t threads = kServerThreads);

/// Lets only one listener have the port on every system, so a second host finds it taken.
void useExclusivePort(httplib::Server& server);

/// Registers the routes, and the checks every request passes first: a sound path, an /api/
/// request from the page itself, and a body only where a route takes one.
void addRoutes(httplib::Server& server, Host& host);

}  // namespace tvx::host
