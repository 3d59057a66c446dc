/*
 * Builds the browser command line for the app window and runs it. windowArgs picks the placement
 * from, in order, a Shift-held reset to a centred window, the host's saved window file, the
 * browser profile's remembered app window placement, or a centred default. It also turns on
 * hardware acceleration in the profile when the GPU file asks for it. openWindow starts the
 * browser with those arguments and, when asked to wait, keeps waiting while the profile is still
 * held by another browser process.
 */
#include "host/window.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <thread>

#include "host/files.h"

namespace tvx::host {

using Json = nlohmann::json;

namespace {

std::vector<std::string> placement(int x, int y, int w, int h, bool max) {
  std::vector<std::string> args = {"--window-position=" + std::to_string(x) + "," + std::to_string(y),
                                   "--window-size=" + std::to_string(w) + "," + std::to_string(h)};
  // The maximize switch is added beside the position and size switches, not in place of them.
  if (max) args.push_back("--start-maximized");
  return args;
}

bool sameName(const std::string& a, const char* b) {
  const std::string_view bv(b);
  // Lengths must match first; the bytes are then compared one by one, ignoring case.
  return a.size() == bv.size() && std::equal(a.begin(), a.end(), bv.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Member by name without regard to case; an exact match wins.
const Json* member(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const Json* found = nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() == name) return &it.value();
    // An exact key returns at once; otherwise the last case-insensitive match wins, so asking
    // {"x":1,"X":2} for "X" gives 2, and asking {"x":1} gives 1.
    if (sameName(it.key(), name)) found = &it.value();
  }
  return found;
}

// An integer member; false when present with another type. Absent or null leaves `out`.
bool intMember(const Json& object, const char* name, long long& out) {
  const Json* v = member(object, name);
  // Absence counts as success so optional members keep their defaults; only a wrong type fails the
  // whole read.
  if (!v || v->is_null()) return true;
  // A value such as 10.5 fails here, since only integer JSON numbers are accepted.
  if (!v->is_number_integer()) return false;
  out = v->get<long long>();
  return true;
}

bool boolMember(const Json& object, const char* name, bool& out) {
  const Json* v = member(object, name);
  if (!v || v->is_null()) return true;
  if (!v->is_boolean()) return false;
  out = v->get<bool>();
  return true;
}

}  // namespace

std::string placementJson(const WinPos& pos) {
  return "{\"X\":" + std::to_string(pos.X) + ",\"Y\":" + std::to_string(pos.Y) +
         ",\"W\":" + std::to_string(pos.W) + ",\"H\":" + std::to_string(pos.H) +
         ",\"Max\":" + (pos.Max ? "true" : "false") + "}";
}

bool gpuForced(const std::string& dataFolder) {
  std::string text;
  // Any occurrence of "true" in the file forces the GPU; a missing or unreadable file does not.
  return readFile(joinPath(dataFolder, kGpuFile), text) && text.find("true") != std::string::npos;
}

void gpuOn(const std::string& profileFolder) {
  const std::string path = joinPath(profileFolder, "Local State");
  Json state = Json::object();
  std::string text;
  if (readFile(path, text)) {
    state = Json::parse(text, nullptr, false);
    // A file that parses to nothing usable is left as it is rather than overwritten.
    if (state.is_discarded() || !state.is_object()) return;  // not ours to repair
  } else if (exists(path)) {
    return;
  }
  state["hardware_acceleration_mode"] = Json{{"enabled", true}};
  // Invalid UTF-8 in the kept settings is replaced on output instead of throwing.
  writeFile(path, state.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::optional<std::vector<std::string>> savedWindow(Platform& platform, const std::string& dataFolder) {
  std::string text;
  if (!readFile(joinPath(dataFolder, kWindowFile), text)) return std::nullopt;
  const Json doc = Json::parse(text, nullptr, false);
  // A null document passes here but leaves every value at zero, so the size check below rejects
  // it.
  if (doc.is_discarded() || !(doc.is_object() || doc.is_null())) return std::nullopt;
  long long x = 0, y = 0, w = 0, h = 0;
  bool max = false;
  if (!intMember(doc, "X", x) || !intMember(doc, "Y", y) || !intMember(doc, "W", w) ||
      !intMember(doc, "H", h) || !boolMember(doc, "Max", max)) {
    return std::nullopt;
  }
  // The saved size must be at least 400 by 300.
  if (w <= 399 || h <= 299) return std::nullopt;
  // Corners are clamped to 32-bit range for the on-screen test, so an x + w past INT32_MAX is cut
  // to INT32_MAX.
  const auto clamp = [](long long v) {
    return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
  };
  if (!platform.onScreen(Rect{clamp(x), clamp(y), clamp(x + w), clamp(y + h)})) return std::nullopt;
  return placement(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h), max);
}

std::vector<std::string> lastPlacement(Platform& platform, const std::string& profileFolder) {
  std::string text;
  // Each unusable step of the profile's preferences falls back to a centred window.
  if (!readFile(joinPath(joinPath(profileFolder, "Default"), "Preferences"), text)) return centered(platform);
  const Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) return centered(platform);
  const Json* browser = member(doc, "browser");
  const Json* windows = browser ? member(*browser, "app_window_placement") : nullptr;
  if (!windows || !windows->is_object()) return centered(platform);
  for (auto it = windows->begin(); it != windows->end(); ++it) {
    const std::string& key = it.key();
    // Only entries whose key holds one of the two markers are considered, and the first entry that
    // passes every check wins.
    if (key.find("127.0.0.1") == std::string::npos && key.find("47321") == std::string::npos) continue;
    long long left = 0, top = 0, right = 0, bottom = 0;
    bool max = false;
    if (!it->is_object() || !intMember(*it, "left", left) || !intMember(*it, "top", top) ||
        !intMember(*it, "right", right) || !intMember(*it, "bottom", bottom) ||
        !boolMember(*it, "maximized", max)) {
      continue;
    }
    const long long w = right - left;
    const long long h = bottom - top;
    // Entries smaller than 400 by 300 or with edges outside 32-bit range are skipped, so the casts
    // below are exact.
    if (w <= 399 || h <= 299 || left < INT32_MIN || right > INT32_MAX || top < INT32_MIN ||
        bottom > INT32_MAX)
      continue;
    const Rect r{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                 static_cast<int32_t>(bottom)};
    if (!platform.onScreen(r)) continue;
    return placement(r.left, r.top, static_cast<int>(w), static_cast<int>(h), max);
  }
  return centered(platform);
}

std::vector<std::string> centered(Platform& platform) {
  Rect area;
  // A failed work-area query leaves an empty rectangle, which leads to the size-only fallback.
  if (!platform.workArea(area)) area = Rect{};
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (width > 199 && height > 199) {
    const int w = std::min(width, 1500);
    const int h = std::min(height, 950);
    // For a work area of 1920 by 1040 at 0,0 the window is 1500 by 950 at (210, 45); a smaller
    // area shrinks it to the area's size at its corner.
    return placement(area.left + (width - w) / 2, area.top + (height - h) / 2, w, h, false);
  }
  // With no usable work area only a size is given, and the browser chooses the position.
  return {"--window-size=1500,950"};
}

std::vector<std::string> windowArgs(Host& host, const std::string& pageAddress,
                                    const std::string& profileFolder) {
  std::vector<std::string> args = {"--app=" + pageAddress, "--user-data-dir=" + profileFolder};
  // The profile setting and the blocklist switch are applied together, only when the GPU file
  // forces it.
  if (gpuForced(host.dataFolder)) {
    gpuOn(profileFolder);
    args.push_back("--ignore-gpu-blocklist");
  }
  std::vector<std::string> place;
  if (host.platform.shiftDown()) {
    // Shift at start forgets a placement that put the window out of reach.
    removePath(joinPath(host.dataFolder, kWindowFile));
    place = centered(host.platform);
  } else if (auto saved = savedWindow(host.platform, host.dataFolder)) {
    place = std::move(*saved);
  } else {
    place = lastPlacement(host.platform, profileFolder);
  }
  args.insert(args.end(), place.begin(), place.end());
  // Turns off the browser's first-run and default-browser prompts and its translation feature.
  for (const char* quiet : {"--no-first-run", "--no-default-browser-check", "--disable-features=Translate"}) {
    args.push_back(quiet);
  }
  return args;
}

void openWindow(Host& host, const std::string& browser, const std::string& pageAddress,
                const std::string& profileFolder, bool wait, const WindowTimings& timings) {
  const auto args = windowArgs(host, pageAddress, profileFolder);
  // Timed from before the start, so a browser process that hands the window over and exits quickly
  // is recognised.
  const auto started = std::chrono::steady_clock::now();
  const Started process = host.platform.start(browser, args);
  // A failed start is both logged and shown to the user, and no wait follows.
  if (!process.err.empty()) {
    host.log.logf("could not open the window: %v", Err{process.err});
    host.platform.msgBox("Could not open the Tornavix window: " + process.err);
    return;
  }
  host.platform.wait(process);
  // A browser already running on this profile takes the window and this process ends at
  // once; the window is then gone only when the profile's lock is released.
  if (wait && std::chrono::steady_clock::now() - started < timings.takenOverBelow) {
    // The do-while sleeps once before the first check, then polls every lockPoll until the
    // profile's window is no longer open.
    do {
      std::this_thread::sleep_for(timings.lockPoll);
    } while (host.platform.windowOpen(profileFolder));
  }
}

}  // namespace tvx::host
