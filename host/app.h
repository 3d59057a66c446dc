#pragma once
// The host process from start to exit: the data folder, the start-up order, the tasks it
// starts, and the loop that watches the window and restarts it or the whole program.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "host/host.h"
#include "host/window.h"

namespace tvx::host {

/// How a run is set up; the product uses the defaults.
struct StartOptions {
  int port = kListenPort;  // test seam: the browser tests run hosts on free ports
  WindowTimings timings;
};

/// Runs the host: start-up, then serving and the window loop; returns the exit code.
int runHost(Platform& platform, std::string_view builtinPage, const LibFiles& lib,
            const StartOptions& options);

/// The data folder and portable mode: "TornavixData" beside the executable when it is a
/// folder, else the installed one.
std::pair<std::string, bool> chooseDataFolder(Platform& platform);

/// Moves backups from the old place (Documents/Tornavix/Backups) into the backups folder.
void moveOldBackups(Host& host, const std::string& oldFolder);

/// The window loop: opens the window until the host should exit or restart.
void windowLoop(Host& host, const std::string& browser, const std::string& profileFolder, bool ownServer,
                const WindowTimings& timings, const std::function<void()>& closeListener);

}  // namespace tvx::host
