#pragma once
// The workspace: the program tabs and the page's own members as one JSON record in the
// browser's local storage. Reading it back never fails: a broken or foreign record falls back
// to defaults member by member and says what was lost; older records are upgraded once.
// The rules around files (the dirty rule, the file-name rule, the content checks) live here
// too, so the page only moves bytes.
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace tvx {

/// The version the page writes into the record's `v`.
inline constexpr int kWorkspaceVersion = 4;

/// Program texts this long or longer are not kept in the record (the tab comes back empty).
inline constexpr size_t kStoredTextLimit = 1500000;

/// Files larger than this many bytes are refused.
inline constexpr double kMaxFileBytes = 20000000;

/// The one-time upgrade markers of stored data, in the order they run.
const std::vector<std::string>& upgradeMarkers();

/// What reading the stored record gave: the record to apply, what to tell the user, which
/// markers to set and the default machine when an upgrade changed it.
struct WorkspaceStart {
  std::string status;             ///< "none" (no record), "ok", "partial" or "broken"
  std::string message;            ///< what the user is told when status is partial or broken
  nlohmann::json record;          ///< the normalised record; members the page applies
  std::string start;              ///< "tabs", "text", "basics" (a record without tabs) or "first"
  std::vector<std::string> done;  ///< markers set by this start
  nlohmann::json defaultMachine;  ///< the upgraded default machine, or null when unchanged
};

/// Reads the stored record text (empty when there is none), given the markers already set and
/// the stored default machine (null when none). Upgrades are applied at JSON level before the
/// Settings are read, so absent fields can still be told from defaults.
WorkspaceStart readWorkspace(const std::string& recordText, const std::set<std::string>& markers,
                             const nlohmann::json& defaultMachine);

/// The record to store: `v` set, per tab only the stored fields, and texts at or over the
/// limit left empty.
nlohmann::json buildWorkspace(const nlohmann::json& live);

/// The dirty rule: a text that is not blank and differs from the text last saved.
bool isDirty(const std::string& text, const std::string& saved);

/// The file name a program is saved under: the name box's text made safe, or O + the first
/// program number padded to four digits, or "gcode"; ".txt" unless it has an extension.
std::string saveFileName(const std::string& nameBox, const std::string& text);

/// The numbered copy name "base (n).ext" for a file name and n.
std::string copyFileName(const std::string& name, int n);

/// The refusal for a file of this many bytes, or empty when it may be read.
std::string fileSizeRefusal(double bytes);

/// An opened file's text: line ends to LF and upper case; `refusal` set when the text holds
/// a control character in its first 4,000 characters.
struct OpenedText {
  std::string text;
  std::string refusal;
};

/// Checks and normalises the text of an opened file.
OpenedText openedFileText(const std::string& raw);

/// The Settings and tools an example program starts with: `S` (laid over the Settings), and
/// `tools` (ToolEntry records, empty when the analysis adds them).
nlohmann::json exampleSetup(const std::string& key);

}  // namespace tvx
