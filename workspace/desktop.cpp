/*
 * Turns facts about the browser, graphics renderer and host into text the page shows: a short card
 * name, the steps and buttons for turning on graphics acceleration, and a problem report with its
 * log and error lines in 12-hour time. It also arranges the change log into the latest versions
 * and dated groups, searches it, steps and migrates the button-size setting, and fits a picture
 * inside 1600 pixels. The text helpers work on ASCII only and leave other bytes as they are.
 */
#include "workspace/desktop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "workspace/version.h"

namespace tvx::workspace {
namespace {

// ASCII only; bytes of multi-byte characters pass through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

// An empty word is found in any text.
bool containsNoCase(std::string_view text, std::string_view word) {
  return lowered(text).find(lowered(word)) != std::string::npos;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result views the caller's string, which must outlive it.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Cuts the text at `at`, together with the blanks just before it.
void cutFrom(std::string& text, size_t at) {
  while (at > 0 && isBlank(text[at - 1])) --at;
  // Example: "Card X  Direct3D11" cut at "D" leaves "Card X".
  text.erase(at);
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Removes every "(0x…)" with the blanks before it.
std::string withoutHexIds(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // The i + 2 < size test keeps text[i + 2] inside the text.
    if (text[i] == '(' && i + 2 < text.size() && text[i + 1] == '0' && lower(text[i + 2]) == 'x') {
      size_t end = i + 3;
      while (end < text.size() && isHex(text[end])) ++end;
      if (end > i + 3 && end < text.size() && text[end] == ')') {
        while (!out.empty() && isBlank(out.back())) out.pop_back();
        i = end + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace

// ---- Graphics ----

std::string shortGraphicsName(std::string_view renderer) {
  // Any renderer naming this software rasterizer gets the fixed name before other trimming.
  if (containsNoCase(renderer, "swiftshader")) return "SwiftShader (software)";
  std::string name(renderer);
  // Only ANGLE writes "vendor, card (id) API, driver"; other texts keep their commas
  // ("llvmpipe (LLVM 15.0.6, 256 bits)").
  static constexpr std::string_view angle = "ANGLE (";
  // Trace: "ANGLE (Vendor, Card X (0x1A2B) Direct3D11 vs_5_0 ps_5_0, D3D11)" splits into three
  // parts; the second is kept, its hex id dropped, and the cut at "direct3d" leaves "Card X".
  if (renderer.substr(0, angle.size()) == angle) {
    name.erase(0, angle.size());
    if (!name.empty() && name.back() == ')') name.pop_back();
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
      const size_t comma = name.find(',', from);
      parts.push_back(name.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
      while (from < name.size() && name[from] == ' ') ++from;
    }
    // With no comma the whole inner text is used.
    name = parts.size() > 1 ? parts[1] : parts[0];
  }
  name = withoutHexIds(name);
  const std::string low = lowered(name);
  size_t api = std::string::npos;
  // Taking the minimum finds the earliest API word; npos is the largest size_t, so an absent word
  // never wins.
  for (const char* word : {"direct3d", "opengl", "vulkan", "metal"}) api = std::min(api, low.find(word));
  if (api != std::string::npos) cutFrom(name, api);
  // Example: "Card X/PCIe/SSE2" becomes "Card X".
  if (const size_t slash = name.find('/'); slash != std::string::npos) cutFrom(name, slash);
  name = std::string(trimmed(name));
  // If trimming removes everything, the untouched renderer text is returned rather than an empty
  // name.
  return name.empty() ? std::string(renderer) : name;
}

// Any of these words anywhere, in any ASCII case, marks the renderer as software.
bool isSoftwareRenderer(std::string_view renderer) {
  for (const char* word : {"swiftshader", "llvmpipe", "softpipe", "basic render", "software", "lavapipe"})
    if (containsNoCase(renderer, word)) return true;
  return false;
}

// Marks are tried in this order, so a user agent holding both "Edg/" and "Chrome/" is Edge, and
// one with "Chrome/" and "Safari/" is Chrome.
GpuWhere browserFamily(std::string_view userAgent) {
  const auto has = [&](std::string_view mark) { return userAgent.find(mark) != std::string_view::npos; };
  if (has("Firefox/")) return GpuWhere::Firefox;
  if (has("Edg/")) return GpuWhere::Edge;
  if (has("OPR/")) return GpuWhere::Opera;
  if (has("Chrome/")) return GpuWhere::Chrome;
  if (has("Safari/")) return GpuWhere::Safari;
  return GpuWhere::Other;
}

// The desktop host is answered by whether acceleration is already forced: unknown gives two steps
// and no buttons, off adds Fix and Windows Update, on gives only Windows Update. Firefox and
// Safari have their own steps; every other family falls through to the shared settings-page steps.
GraphicsHelp graphicsHelp(GpuWhere where, bool windows, std::optional<bool> gpuForce) {
  GraphicsHelp help;
  switch (where) {
    case GpuWhere::Desktop:
      if (!gpuForce) {
        help.steps = {
            "Get the newest Tornavix for Windows (Help → Windows app) – it can turn this on for you with one "
            "click.",
            "Or update your graphics driver (Windows Update → Advanced options → Optional updates, or the "
            "Intel / "
            "AMD / NVIDIA website), then restart the computer."};
      } else if (!*gpuForce) {
        help.steps = {
            "Click <b>⚡ Turn on and restart Tornavix</b> – Tornavix closes and opens again by itself in a "
            "few "
            "seconds (your programs are kept).",
            "It checks again after it reopens and tells you if it worked.",
            "Still off after that? The graphics driver is the problem – click <b>🔄 Open Windows Update</b>, "
            "install any display / graphics driver under Optional updates, then restart the computer."};
        help.buttons = {GpuButton::Fix, GpuButton::WinUpdate};
      } else {
        help.steps = {
            "Tornavix already has graphics acceleration forced on, so Windows has no working graphics driver "
            "for "
            "it.",
            "Click <b>🔄 Open Windows Update</b> and install any display / graphics driver under Optional "
            "updates "
            "(or get it from the Intel / AMD / NVIDIA website).",
            "Restart the computer, then open Tornavix.",
            "On a remote desktop or virtual machine there may be no graphics card to use – ask your IT "
            "department."};
        help.buttons = {GpuButton::WinUpdate};
      }
      return help;
    case GpuWhere::Firefox:
      help.steps = {"Open the ☰ menu → <b>Settings</b> → <b>General</b>, scroll to <b>Performance</b>.",
                    "Untick <b>Use recommended performance settings</b>.",
                    "Tick <b>Use hardware acceleration when available</b>.",
                    "Close Firefox completely and open it again."};
      // Firefox gets a Windows Update step and button only on Windows.
      if (windows) {
        help.steps.push_back(
            "Still off after that? Click <b>🔄 Open Windows Update</b>, install any graphics driver under "
            "Optional updates, and restart the computer.");
        help.buttons = {GpuButton::WinUpdate};
      }
      return help;
    case GpuWhere::Safari:
      help.steps = {"Safari always uses the graphics card – try updating macOS and restarting the computer."};
      return help;
    case GpuWhere::Edge:
    case GpuWhere::Opera:
    case GpuWhere::Chrome:
    case GpuWhere::Other:
      break;
  }
  // The Edge wording names its settings section; the driver step mentions Windows Update only on
  // Windows.
  help.steps = {
      "Click <b>📋 Copy settings address</b> below, paste it into a new tab’s address bar and press Enter "
      "(browsers don’t let web pages open their settings directly).",
      where == GpuWhere::Edge
          ? "Under <b>System and performance</b>, turn on <b>Use graphics acceleration when available</b>."
          : "Turn on <b>Use graphics acceleration when available</b>.",
      "Click <b>Relaunch</b>.",
      std::string("Still off after that? Update your graphics driver") +
          (windows ? " (<b>🔄 Open Windows Update</b> → Optional updates)" : "") +
          " and restart the computer."};
  help.buttons = {GpuButton::Copy};
  if (windows) help.buttons.push_back(GpuButton::WinUpdate);
  const char* scheme = where == GpuWhere::Edge ? "edge" : where == GpuWhere::Opera ? "opera" : "chrome";
  help.address = std::string(scheme) + "://settings/system";
  return help;
}

// ---- Host ----

bool opensFolders(std::string_view app) { return !app.empty() && !newer("1.4", app); }

// ---- Problem report ----

namespace {

// Bounds-checked first, so a line shorter than a stamp is refused without reading past it.
bool digits(std::string_view s, size_t from, size_t count) {
  if (from + count > s.size()) return false;
  for (size_t i = from; i < from + count; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

int numberAt(std::string_view s, size_t from, size_t count) {
  int n = 0;
  for (size_t i = from; i < from + count; ++i) n = n * 10 + (s[i] - '0');
  return n;
}

constexpr size_t kStampLength = 19;  // YYYY-MM-DD HH:MM:SS

// Only the first 19 characters are tested, so a log line with text after its stamp still counts.
bool isStamp(std::string_view s) {
  return s.size() >= kStampLength && digits(s, 0, 4) && s[4] == '-' && digits(s, 5, 2) && s[7] == '-' &&
         digits(s, 8, 2) && s[10] == ' ' && digits(s, 11, 2) && s[13] == ':' && digits(s, 14, 2) &&
         s[16] == ':' && digits(s, 17, 2) && numberAt(s, 11, 2) < 24;
}

// Empty lines are kept: a text with two newlines gives three pieces, each a view into `text`.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t from = 0;
  for (;;) {
    const size_t lf = text.find('\n', from);
    out.push_back(text.substr(from, lf == std::string_view::npos ? std::string_view::npos : lf - from));
    if (lf == std::string_view::npos) return out;
    from = lf + 1;
  }
}

}  // namespace

// Example: "YYYY-MM-DD 14:05:09" becomes "MM/DD/YYYY 2:05:09 PM"; hour 0 shows as 12 AM and hour
// 12 as 12 PM. Anything but an exact 19-character stamp gives an empty text.
std::string twelveHour(std::string_view stamp) {
  if (stamp.size() != kStampLength || !isStamp(stamp)) return {};
  const int hour = numberAt(stamp, 11, 2);
  const int shown = hour % 12 == 0 ? 12 : hour % 12;
  char out[40];
  // Each %.2s or %.4s copies that many characters from its position in the stamp.
  std::snprintf(out, sizeof out, "%.2s/%.2s/%.4s %d:%.2s:%.2s %s", stamp.data() + 5, stamp.data() + 8,
                stamp.data(), shown, stamp.data() + 14, stamp.data() + 17, hour < 12 ? "AM" : "PM");
  return out;
}

std::string reportLog(std::string_view hostLog) {
  std::string text;
  // Carriage returns are dropped so CRLF logs split into the same lines as LF logs.
  for (const char c : hostLog)
    if (c != '\r') text += c;
  const std::string_view kept = trimmed(text);
  if (kept.empty()) return "(empty)";
  std::vector<std::string_view> lines = splitLines(kept);
  // Only the last 20 lines are reported; earlier ones are dropped.
  if (lines.size() > 20) lines.erase(lines.begin(), lines.end() - 20);
  std::string out;
  for (const std::string_view line : lines) {
    if (!out.empty()) out += '\n';
    if (isStamp(line)) {
      // Only the stamp prefix is rewritten; the rest of the line is appended unchanged.
      out += twelveHour(line.substr(0, kStampLength));
      out += line.substr(kStampLength);
    } else {
      out += line;
    }
  }
  return out;
}

std::string reportErrors(const std::vector<ErrorEntry>& errors) {
  if (errors.empty()) return "No errors";
  std::string out;
  for (const ErrorEntry& e : errors) {
    if (!out.empty()) out += '\n';
    const std::string time = twelveHour(e.time);
    // A time that is not a bare stamp is shown as given.
    out += (time.empty() ? e.time : time) + "  " + e.message;
  }
  return out;
}

std::string reportInfo(const ReportFacts& f) {
  std::vector<std::string> lines;
  lines.push_back("Tornavix problem report");
  std::string version = "Version: v" + f.version;
  // The desktop label takes precedence over a service name; with neither, the version stands
  // alone.
  if (f.desktop)
    version += " (Tornavix for Windows)";
  else if (!f.service.empty())
    version += " (" + f.service + ")";
  lines.push_back(version);
  const std::string now = twelveHour(f.now);
  lines.push_back("Date: " + (now.empty() ? f.now : now) + " (" + f.zone + ")");
  lines.push_back("Browser: " + f.userAgent);
  lines.push_back("Screen: " + f.screen);
  lines.push_back("Open programs: " + std::to_string(f.tabs));
  // The raw renderer text always follows in brackets, so an empty one shows as "unknown []".
  std::string graphics =
      "Graphics: " + (f.renderer.empty() ? std::string("unknown") : shortGraphicsName(f.renderer)) + " [" +
      f.renderer + "]";
  if (f.software) graphics += " – SOFTWARE (hardware acceleration off)";
  lines.push_back(graphics);
  // Host lines appear only when both the desktop flag and the host facts are present.
  if (f.desktop && f.host) {
    const HostFacts& h = *f.host;
    std::string app = "Windows app: " + (h.app.empty() ? h.exe : h.app);
    if (!h.app.empty()) app += " (built with page v" + h.built + ")";
    if (h.portable) app += " – portable";
    lines.push_back(app);
    lines.push_back("Data folder: " + h.data);
    lines.push_back("Backups: " + std::to_string(h.count) + " in " + h.backups);
  }
  std::string out;
  for (const std::string& line : lines) {
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

// ---- About box ----

namespace {

std::string countText(size_t n) { return std::to_string(n) + (n == 1 ? " change" : " changes"); }

}  // namespace

ChangeView changeView(const std::vector<ChangeVersion>& log) {
  ChangeView view;
  // The first three entries, or fewer in a shorter log, are shown whole.
  const size_t latest = std::min<size_t>(3, log.size());
  view.latest.assign(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(latest));
  std::vector<std::string> dates;
  for (size_t i = latest; i < log.size(); ++i) {
    // Entries without a date share one group titled "Earlier".
    const std::string date = log[i].date.empty() ? "Earlier" : log[i].date;
    // The index found in `dates` is also the group's index in view.earlier, as both grow together;
    // groups keep first-seen order.
    const size_t at = static_cast<size_t>(std::find(dates.begin(), dates.end(), date) - dates.begin());
    if (at == dates.size()) {
      dates.push_back(date);
      view.earlier.push_back({date, {}});
    }
    view.earlier[at].versions.push_back(log[i]);
  }
  for (ChangeGroup& g : view.earlier) {
    size_t lines = 0;
    for (const ChangeVersion& v : g.versions) lines += v.lines.size();
    // The log is newest first, so a group's newest version is its first.
    const std::string range = g.versions.size() == 1
                                  ? "v" + g.versions.front().version
                                  : "v" + g.versions.back().version + " – v" + g.versions.front().version;
    // Example: a group holding v1.3 then v1.2 with 2 and 3 lines gets the title "date · v1.2 –
    // v1.3 · 5 changes".
    g.title += " · " + range + " · " + countText(lines);
  }
  return view;
}

ChangeSearch searchChanges(const std::vector<ChangeVersion>& log, std::string_view text) {
  ChangeSearch found;
  const std::string want = lowered(trimmed(text));
  size_t count = 0;
  if (!want.empty()) {
    for (const ChangeVersion& v : log) {
      ChangeVersion hit{v.version, v.date, {}};
      // A query matching the version label, such as "v1.2", takes all of that version's lines;
      // otherwise only lines containing the query are kept.
      if (lowered("v" + v.version).find(want) != std::string::npos) {
        hit.lines = v.lines;
      } else {
        for (const std::string& line : v.lines)
          if (lowered(line).find(want) != std::string::npos) hit.lines.push_back(line);
      }
      if (hit.lines.empty()) continue;
      count += hit.lines.size();
      found.versions.push_back(std::move(hit));
    }
  }
  // The count is of matching lines, not versions; an empty or blank query finds nothing.
  found.heading = count ? std::to_string(count) + " matching changes" : "No changes mention that.";
  return found;
}

// ---- Button size ----

const std::vector<int>& buttonSizeSteps() {
  static const std::vector<int> steps = {80, 90, 100, 110, 125, 140, 160};
  return steps;
}

// percent ÷ 100 × 1.1 as one division, so 160 % is the double nearest 1.76 and stores as "1.76".
double buttonFactor(int percent) { return percent * 11 / 1000.0; }

// Picks the step whose factor is nearest; with strict < a tie keeps the smaller step, and a NaN
// factor compares false everywhere, leaving 100. Example: 1.2 is 0.01 from 1.21, so 110.
int buttonPercent(double factor) {
  int best = 100;
  double gap = INFINITY;
  for (const int step : buttonSizeSteps()) {
    const double d = std::fabs(buttonFactor(step) - factor);
    if (d < gap) {
      gap = d;
      best = step;
    }
  }
  return best;
}

int nextButtonSize(int percent, int direction) {
  const std::vector<int>& steps = buttonSizeSteps();
  // The percent is snapped to a step first: 120 gives factor 1.32, nearest 1.375, so 125, and one
  // step up is 140.
  const int at = buttonPercent(buttonFactor(percent));
  const auto i = std::find(steps.begin(), steps.end(), at) - steps.begin();
  // Clamped at both ends, so 160 stepped up stays 160 and 80 stepped down stays 80.
  const auto to = std::clamp<std::ptrdiff_t>(i + (direction > 0   ? 1
                                                  : direction < 0 ? -1
                                                                  : 0),
                                             0, static_cast<std::ptrdiff_t>(steps.size()) - 1);
  return steps[static_cast<size_t>(to)];
}

// Three one-time migrations run in order, each only when its marker is missing, and each adds its
// marker for the caller to store. Example: stored 1 with no markers becomes 1.25, then 1.1, then
// snaps to the 100 % step's 1.1.
ButtonUpgrade upgradeButtonFactor(std::optional<double> stored, bool uz125, bool uz110, bool uzb) {
  ButtonUpgrade up;
  // A non-finite stored factor is treated as none, so only the markers are returned.
  if (stored && !std::isfinite(*stored)) stored.reset();
  up.factor = stored;
  if (!uz125) {
    if (up.factor && *up.factor == 1) up.factor = 1.25;
    up.markers.push_back("gcbp_uz125");
  }
  if (!uz110) {
    if (up.factor && *up.factor == 1.25) up.factor = 1.1;
    up.markers.push_back("gcbp_uz110");
  }
  if (!uzb) {
    if (up.factor) up.factor = buttonFactor(buttonPercent(*up.factor));
    up.markers.push_back("gcbp_uzb");
  }
  return up;
}

// ---- Feedback pictures ----

PictureSize fitPicture(int width, int height) {
  // Non-positive sizes come back with negatives raised to 0.
  if (width <= 0 || height <= 0) return {std::max(width, 0), std::max(height, 0)};
  // Only shrinks: a longer side of 1600 or less keeps scale 1. Example: 3200 × 1000 scales by 0.5
  // to 1600 × 500.
  const double scale = std::min(1.0, 1600.0 / std::max(width, height));
  // Each side stays at least 1: 4000 × 1 scales to 1600 × 1 rather than rounding the height to 0.
  const auto side = [&](int n) { return std::max(1, static_cast<int>(std::lround(n * scale))); };
  return {side(width), side(height)};
}

}  // namespace tvx::workspace
