#pragma once
// What the host needs from the operating system, behind one interface: Windows
// (platform_win32.cpp) and POSIX (platform_posix.cpp) implement it. Everything else in
// the host is portable and reaches the system only through here or the standard library.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/http.h"

namespace tvx::host {

/// A screen rectangle in pixels: left, top, right, bottom, as a Windows RECT.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

/// A started program, or the error text when it could not be started.
struct Started {
  intptr_t id = 0;  // process id (POSIX) or process handle (Windows)
  std::string err;  // empty when the program started
};

class Platform {
 public:
  virtual ~Platform() = default;

  /// Full path of the running executable; empty when it cannot be found.
  virtual std::string executablePath() = 0;
  /// The installed data folder (the portable one is chosen by start-up, not here).
  virtual std::string defaultDataFolder() = 0;
  /// The user's Documents folder; empty when unknown.
  virtual std::string documentsDir() = 0;
  /// Shows a modal information message with the caption "Tornavix" and returns when closed.
  virtual void msgBox(const std::string& text) = 0;
  /// True while a Shift key is held down.
  virtual bool shiftDown() = 0;
  /// Path of Edge or Chrome (or a stand-in on other systems); empty when none is found.
  virtual std::string findBrowser() = 0;
  /// Starts a program with its arguments without waiting for it.
  virtual Started start(const std::string& path, const std::vector<std::string>& args) = 0;
  /// Waits until a program started with `start` has ended.
  virtual void wait(const Started& process) = 0;
  /// Starts a program that nobody waits for; returns the error text or empty.
  virtual std::string startDetached(const std::string& path, const std::vector<std::string>& args) = 0;
  /// True while a browser process uses the profile folder; removes a stale lock file.
  virtual bool windowOpen(const std::string& profileFolder) = 0;
  /// The primary monitor's work area; false when it cannot be had.
  virtual bool workArea(Rect& area) = 0;
  /// True when the rectangle lies at least partly on a monitor.
  virtual bool onScreen(const Rect& rect) = 0;
  /// Opens a folder (and raises its window), a file or a web address with its usual program.
  virtual void openThing(const std::string& pathOrAddress) = 0;
  /// Opens a system settings page by its address.
  virtual void openSettings(const std::string& address) = 0;
  /// One GET from the web site, with the system's TLS (certificates always checked).
  virtual HttpAnswer httpGet(const HttpRequest& request) = 0;
};

/// The implementation for the system this executable was built for.
std::unique_ptr<Platform> systemPlatform();

}  // namespace tvx::host
