#pragma once
// The editing context of the Part Designer: the state, its undo history and the program tab
// whose drawing is loaded. Its owner (the page's binding, a command-line run, a test) keeps
// it as a value; every edit goes through it so that the cut ranges stay valid and the
// history records the result.
#include <functional>
#include <optional>
#include <vector>

#include "designer/edits.h"
#include "designer/model.h"

namespace tvx::designer {

/// The part of the state that undo and redo restore.
struct UndoEntry {
  Stock st;
  Profile od, bo;
  std::vector<HelperItem> geo;
  bool operator==(const UndoEntry&) const = default;
};

/// Most entries the undo history keeps.
inline constexpr int kUndoLimit = 200;

/// The state with its history.
class EditContext {
 public:
  /// A context on a state; the history starts with it.
  explicit EditContext(DesignerState s = defaultState());

  /// The state as it is now.
  const DesignerState& state() const { return s_; }

  /// Runs an edit. When it is made, cut ranges the points no longer hold are dropped and the
  /// present state is recorded in the history.
  Outcome apply(const std::function<Outcome(DesignerState&)>& edit);

  /// One step back or forward in the history; nothing at either end.
  Outcome undo();
  Outcome redo();

  /// Page start: the stored state (none when there was none or it did not read) and the
  /// current tab with its own drawing. A tab without a drawing takes the stored one (true is
  /// answered: the tab now holds a copy); a tab with one loads it.
  bool start(std::optional<DesignerState> stored, long long tab,
             const std::optional<DrawingSnapshot>& tabDrawing);

  /// A tab became current: another tab's drawing (or the blank one) is loaded with its cut
  /// ranges, and the history starts over at it. No tab (`tab` none) only forgets the tab.
  Outcome switchTab(std::optional<long long> tab, const std::optional<DrawingSnapshot>& drawing);

  /// Entries in the history and the index of the present one.
  int historySize() const { return static_cast<int>(history_.size()); }
  int historyIndex() const { return at_; }

 private:
  void record();
  void startHistory();
  void restore(const UndoEntry& e);

  DesignerState s_;
  std::vector<UndoEntry> history_;
  int at_ = -1;
};

}  // namespace tvx::designer
