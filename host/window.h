#pragma once
// The app window: the browser in app mode on the loopback page, its placement, its
// graphics setting, and knowing when it is gone.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/platform.h"

namespace tvx::host {

/// A window placement as the page reports it and "window.json" holds it.
struct WinPos {
  int X = 0;
  int Y = 0;
  int W = 0;
  int H = 0;
  bool Max = false;
};

/// Waits of the window watch; tests shorten them.
struct WindowTimings {
  std::chrono::milliseconds takenOverBelow{10000};  // a browser that ends sooner handed the window over
  std::chrono::milliseconds lockPoll{5000};         // between checks of the profile's lock
};

/// The placement as compact JSON with the members in the order X, Y, W, H, Max.
std::string placementJson(const WinPos& pos);

/// True when "gpu.json" in the data folder reads and contains "true".
bool gpuForced(const std::string& dataFolder);

/// Turns graphics acceleration on in the profile's "Local State"; a broken file is left alone.
void gpuOn(const std::string& profileFolder);

/// Placement arguments from "window.json", when it is usable and on a monitor.
std::optional<std::vector<std::string>> savedWindow(Platform& platform, const std::string& dataFolder);

/// Placement arguments from the browser's memory of the app window, else centred.
std::vector<std::string> lastPlacement(Platform& platform, const std::string& profileFolder);

/// A window of at most 1500 × 950 centred in the work area.
std::vector<std::string> centered(Platform& platform);

/// The browser's whole command line after the program itself.
std::vector<std::string> windowArgs(Host& host, const std::string& pageAddress,
                                    const std::string& profileFolder);

/// Starts the window and returns when it is gone. With `wait`, a browser that ended at once
/// (another process took the window over) is followed through the profile's lock.
void openWindow(Host& host, const std::string& browser, const std::string& pageAddress,
                const std::string& profileFolder, bool wait, const WindowTimings& timings = {});

}  // namespace tvx::host
