#include "host/app.h"

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "host/files.h"
#include "host/server.h"
#include "host/version.h"

namespace tvx::host {

namespace {

bool envSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Waits while the window still shows open, at most 20 × 250 ms.
void waitForLock(Host& host, const std::string& profileFolder) {
  for (int i = 0; i < 20 && host.platform.windowOpen(profileFolder); ++i) sleepMs(250);
}

// A host update leaves the previous executable beside the new one; it can only go once the
// previous process has ended. Only a file left by an earlier run is removed: one this run's
// own update makes later is the program still running (on Linux the rename keeps it running).
void removeOldExe(Platform& platform) {
  const std::string exe = platform.executablePath();
  if (exe.empty()) return;
  const std::string old = exe + ".old";
  if (!exists(old)) return;
  for (int i = 0; i < 12; ++i) {
    sleepMs(5000);
    if (!exists(old) || removePath(old).empty()) return;
  }
}

}  // namespace

std::pair<std::string, bool> chooseDataFolder(Platform& platform) {
  const std::string exe = platform.executablePath();
  if (!exe.empty()) {
    const std::string beside = joinPath(parentPath(exe), kPortableFolder);
    if (isDir(beside)) return {beside, true};
  }
  return {platform.defaultDataFolder(), false};
}

void moveOldBackups(Host& host, const std::string& oldFolder) {
  const auto names = backupList(oldFolder);
  if (names.empty()) return;
  if (!makeDirs(host.backupsFolder)) return;
  int moved = 0;
  for (const std::string& name : names) {
    const std::string from = joinPath(oldFolder, name);
    const std::string to = joinPath(host.backupsFolder, name);
    // A copy already in the backups folder is the one kept; the old one just goes.
    const std::string err = exists(to) ? removePath(from) : moveFile(from, to);
    if (err.empty()) ++moved;
  }
  removePath(oldFolder);
  removePath(parentPath(oldFolder));
  host.log.logf("moved %d backups from %s to %s", moved, oldFolder, host.backupsFolder);
}

void windowLoop(Host& host, const std::string& browser, const std::string& profileFolder, bool ownServer,
                const WindowTimings& timings, const std::function<void()>& closeListener) {
  for (;;) {
    openWindow(host, browser, host.pageAddress(), profileFolder, ownServer, timings);
    if (ownServer && host.appRestart.load()) {
      // A host update put the new program in place; it starts once this one lets go.
      waitForLock(host, profileFolder);
      closeListener();
      sleepMs(300);
      // The path the update wrote: on Linux the running program's own path now names the
      // ".old" file it was renamed to.
      const std::string installed = host.restartExe.get();
      const std::string err =
          host.platform.startDetached(installed.empty() ? host.platform.executablePath() : installed, {});
      if (err.empty()) {
        host.log.logf("started the new Tornavix.exe");
      } else {
        host.log.logf("could not start the new Tornavix.exe: %v", Err{err});
        host.platform.msgBox("The new Tornavix.exe is installed \xE2\x80\x93 open Tornavix again to use it.");
      }
      return;
    }
    if (ownServer && host.windowRestart.exchange(0)) {
      waitForLock(host, profileFolder);
      sleepMs(500);
      continue;
    }
    return;
  }
}

int runHost(Platform& platform, std::string_view builtinPage, const LibFiles& lib,
            const StartOptions& options) {
  auto [dataFolder, portable] = chooseDataFolder(platform);
  // The shared state and the server live until the process exits, which ends every task
  // at once; so they are never torn down under a task still using them.
  Host& host = *new Host(platform, dataFolder, portable, builtinPage, lib);
  host.sites = siteList();
  host.pageAddresses = pageAddressList(host.sites);
  host.port = options.port;

  if (!host.portable) {
    if (const std::string documents = platform.documentsDir(); !documents.empty()) {
      const std::string oldFolder = joinPath(joinPath(documents, "Tornavix"), kBackupsName);
      std::thread([&host, oldFolder] { moveOldBackups(host, oldFolder); }).detach();
    }
  }
  loadPage(host);

  httplib::Server& server = *new httplib::Server;
  useExclusivePort(server);
  useServerLimits(server);
  addRoutes(server, host);
  const bool ownServer = server.bind_to_port(kListenHost, host.port);
  if (ownServer) {
    host.log.logf(
        "Tornavix for Windows app %s started (page v%s)%s", kAppVersion, version(host.page.get()),
        host.portable ? std::string(" \xE2\x80\x93 portable, data in ") + host.dataFolder : std::string());
    std::thread([&server] { server.listen_after_bind(); }).detach();
    // For whoever started us from a terminal.
    std::printf("Tornavix serves %s\n", host.pageAddress().c_str());
    std::fflush(stdout);
  }
  std::thread([&platform] { removeOldExe(platform); }).detach();

  if (envSet("TORNAVIX_NOWINDOW")) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  const std::string browser = platform.findBrowser();
  if (browser.empty()) {
    host.log.logf("no Edge or Chrome found");
    platform.msgBox(
        "Tornavix needs Microsoft Edge (built into Windows 10 and 11) or Google Chrome to draw its window, "
        "and neither was found.");
    return 0;
  }
  const std::string profileFolder = joinPath(host.dataFolder, kProfileName);
  makeDirs(profileFolder);
  windowLoop(host, browser, profileFolder, ownServer, options.timings, [&server] { server.stop(); });
  return 0;
}

}  // namespace tvx::host
