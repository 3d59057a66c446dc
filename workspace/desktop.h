#pragma once
// The page's desktop rules that need no window: what a graphics renderer text says and what
// help the graphics dialog shows, whether a host can open folders, the problem report's texts,
// the About box's view of the change log, button sizes and the picture fit of feedback
// screenshots. The page reads the browser, the clock and the host; these only decide.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx::workspace {

// ---- Graphics ----

/// A short name for a WebGL renderer text: "SwiftShader (software)", or the card's name with
/// the vendor, hexadecimal ids, graphics API and driver suffixes taken off; the whole text
/// when nothing would be left.
std::string shortGraphicsName(std::string_view renderer);

/// True when the renderer text names a software rasteriser (the processor draws).
bool isSoftwareRenderer(std::string_view renderer);

/// Where the page runs, for the graphics help: the desktop app or a browser family.
enum class GpuWhere { Desktop, Firefox, Edge, Opera, Chrome, Safari, Other };

/// The browser family of a user-agent text (tested Firefox, Edge, Opera, Chrome, Safari in
/// that order, since Chromium browsers also name Chrome and Safari).
GpuWhere browserFamily(std::string_view userAgent);

/// The buttons the graphics dialog can show.
enum class GpuButton { Fix, WinUpdate, Copy };

/// What the graphics dialog shows: list items (mark-up with <b> around button names), the
/// buttons in dialog order, and the browser settings address the copy button copies.
struct GraphicsHelp {
  std::vector<std::string> steps;
  std::vector<GpuButton> buttons;
  std::string address;  ///< empty when there is no copy button
};

/// The help for a place; `gpuForce` is the desktop host's answer (absent: an older host, or no
/// answer). `windows` matters for browsers only.
GraphicsHelp graphicsHelp(GpuWhere where, bool windows, std::optional<bool> gpuForce);

// ---- Host ----

/// True when a host of this `app` version opens folders itself (1.4 and newer); older ones
/// opened them hidden, so the page copies the path instead.
bool opensFolders(std::string_view app);

// ---- Problem report ----

/// A local time stamp as the host writes it, "YYYY-MM-DD HH:MM:SS", in the 12-hour form
/// "MM/DD/YYYY h:MM:SS AM|PM"; empty when the text is not such a stamp.
std::string twelveHour(std::string_view stamp);

/// The report's log from the host's log text: "(empty)" when there is nothing, carriage
/// returns dropped, each line-leading time stamp in the 12-hour form, the last 20 lines.
std::string reportLog(std::string_view hostLog);

/// One entry of the page's own error log: its local time stamp (host form) and message.
struct ErrorEntry {
  std::string time;
  std::string message;
};

/// The report's log outside the desktop app: one line per entry, "No errors" for none.
std::string reportErrors(const std::vector<ErrorEntry>& errors);

/// What the host's /api/info said, for the report's desktop lines.
struct HostFacts {
  std::string app;  ///< empty on hosts that only report `exe`
  std::string exe;
  std::string built;
  bool portable = false;
  std::string data;
  std::string backups;
  long long count = 0;
};

/// What the page knows about where it runs, for the report's info lines.
struct ReportFacts {
  std::string version;   ///< the page's version
  bool desktop = false;  ///< in the desktop app
  std::string service;   ///< outside it: the hosting service's name (empty: a plain browser)
  std::string now;       ///< local time stamp, host form
  std::string zone;      ///< time-zone name
  std::string userAgent;
  std::string screen;  ///< "{w}×{h} @ {ratio}x, window {w}×{h}", measured by the page
  int tabs = 0;
  std::string renderer;  ///< empty: no reading
  bool software = false;
  std::optional<HostFacts> host;  ///< absent outside the desktop app or when /api/info failed
};

/// The report's info lines, joined by line feeds; the first is "Tornavix problem report".
std::string reportInfo(const ReportFacts& facts);

// ---- About box ----

/// One version of the change log.
struct ChangeVersion {
  std::string version;
  std::string date;  ///< a date text as written ("March 2026"); may be empty
  std::vector<std::string> lines;
};

/// A collapsed group of older versions that share a date text.
struct ChangeGroup {
  std::string title;  ///< "{date} · v{oldest} – v{newest} · {n} change(s)"
  std::vector<ChangeVersion> versions;
};

/// The About box's "What's new" without a search: the three newest versions, then the rest
/// grouped by date text in the order the dates first appear (an empty date is "Earlier").
struct ChangeView {
  std::vector<ChangeVersion> latest;
  std::vector<ChangeGroup> earlier;
};

/// The view of a change log listed newest first.
ChangeView changeView(const std::vector<ChangeVersion>& log);

/// A search of the change log: the heading and the versions with only the lines that matched.
struct ChangeSearch {
  std::string heading;  ///< "{n} matching changes" or "No changes mention that."
  std::vector<ChangeVersion> versions;
};

/// Lines that contain the text (any case), or every line of a version whose "v" + version
/// contains it. The text is trimmed; an empty one matches nothing.
ChangeSearch searchChanges(const std::vector<ChangeVersion>& log, std::string_view text);

// ---- Button size ----

/// The button-size steps in percent, smallest first.
const std::vector<int>& buttonSizeSteps();

/// The stored factor (`--uz`) of a step: percent ÷ 100 × 1.1.
double buttonFactor(int percent);

/// The step nearest a stored factor.
int buttonPercent(double factor);

/// The step after `percent` in `direction` (+1 larger, -1 smaller), staying at the ends.
int nextButtonSize(int percent, int direction);

/// The stored factor after the one-time upgrades whose markers are not yet set: 1 became 1.25,
/// then 1.25 became 1.1, then the factor snaps to the nearest step. Absent stays absent.
struct ButtonUpgrade {
  std::optional<double> factor;
  std::vector<std::string> markers;  ///< the marker keys to set now ("gcbp_uz125", …)
};

/// Applies the upgrades not yet marked as done.
ButtonUpgrade upgradeButtonFactor(std::optional<double> stored, bool uz125, bool uz110, bool uzb);

// ---- Feedback pictures ----

/// The size a picture is sent at: its longer side at most 1600 px, never enlarged, whole pixels
/// (at least 1 for a side that had any).
struct PictureSize {
  int width = 0;
  int height = 0;
};

/// The fitted size of a width × height picture.
PictureSize fitPicture(int width, int height);

}  // namespace tvx::workspace
