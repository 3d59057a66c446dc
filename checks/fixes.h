#pragma once
// The tip and one-click fix catalogue of the problem list. A fix is found by the problem's
// kind and built from the values the problem carries; its text-editing actions are pure functions from the
// program text, the problem, the Settings and the tool table to a new text and a message, so the page's
// preview, the command line and the tests all run the same edit. Actions that open a
// window are named here and carried out by the page.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/numfmt.h"
#include "engine/records.h"
#include "machine/settings.h"
#include "machine/tools.h"

namespace tvx {

/// What a fix is computed from, besides the problem.
struct FixContext {
  std::string_view text;  ///< the program text
  /// The text's lines, when the caller has them split already (a run with many problems).
  const std::vector<std::string_view>* lines = nullptr;
  Settings settings;       ///< the tab's machine and stock record
  ToolTable tools;         ///< the tab's tool table
  Unit unit = Unit::Inch;  ///< the program unit
};

/// One button of a fix.
struct FixAction {
  std::string label;  ///< the button text ("Add decimal points")
  /// Empty for an action that edits the program text; otherwise the window the page opens:
  /// "stock", "tools", "macros", "codes", "radius", "fitStock" or "stockOff".
  std::string open;
  std::string arg;  ///< for "macros": the text put in its search box
};

/// A tip, with an optional primary and secondary action.
struct Fix {
  std::string tip;                     ///< the plain-language tip (may hold line breaks)
  std::optional<FixAction> primary;    ///< the main button
  std::optional<FixAction> secondary;  ///< the lighter second button
};

/// The result of running a text-editing action.
struct FixOutcome {
  bool changed = false;  ///< true when the action produced a new program text
  std::string text;      ///< the new program text (when changed)
  std::string msg;       ///< what to tell the user: the success note or why nothing changed
  int line = -1;         ///< index of the first changed line, -1 when nothing changed
};

/// Which action of a fix to run.
enum class FixButton { Primary, Secondary };

/// The fix of the problem's kind, or none when its kind has none (or lacks the values it needs).
std::optional<Fix> fixFor(const Problem& problem, const FixContext& context);

/// Runs a text-editing action of the problem's fix. An action that opens a window, or a
/// problem without that action, gives changed false and an empty message.
FixOutcome runFix(const Problem& problem, FixButton button, const FixContext& context);

/// One numbered line of the preview.
struct PreviewLine {
  int n = 0;             ///< 1-based line number
  std::string text;      ///< the line
  bool changed = false;  ///< removed (before) or added (after)
};

/// The before / after view of an edit.
struct FixPreview {
  bool same = true;                 ///< nothing differs ("Nothing would change")
  std::vector<PreviewLine> before;  ///< old lines, 3 around the changed ones
  std::vector<PreviewLine> after;   ///< new lines, 3 around the changed ones
  std::string summary;              ///< "2 lines changed", "1 line added", "3 lines removed"
  int first = -1;                   ///< index of the first changed line
  std::string text;                 ///< the new text upper-cased, as it would be applied
};

/// Compares the old text with the new one (upper-cased): common first and last lines are
/// skipped, the rest is shown with three lines of context on each side.
FixPreview previewChange(std::string_view oldText, std::string_view newText);

}  // namespace tvx
