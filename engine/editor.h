#pragma once
// Editor logic that does not touch the page: what an edit changed, how bookmarks follow
// it, how undo steps are described, find and quick find, the line edits of the editor's
// right-click menu and the automatic semicolon on Enter.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx {

/// The lines an edit changed: lines [first, beforeEnd) of the old text became lines
/// [first, afterEnd) of the new one; the lines around them are the same in both.
struct LineChange {
  int first = 0;
  int beforeEnd = 0;
  int afterEnd = 0;
};

/// Compares two texts by their common leading and trailing lines.
LineChange changedLines(std::string_view before, std::string_view after);

/// Bookmarks after an edit that changed the line count by `delta`, the caret being on line
/// `caret` afterwards: marks after caret − delta move by delta, marks on removed lines go.
std::vector<int> adjustBookmarks(const std::vector<int>& marks, int delta, int caret);

/// An undo step's description: its short label and the detail shown beside it.
struct StepText {
  std::string label;   ///< "Added 2 lines at line 5", "Edited line 3", "" when the text is the same
  std::string detail;  ///< "G0 X1. → G0 X2." for an edited line, else empty
};

/// Describes how the text changed from one undo state to the next.
StepText describeTextChange(std::string_view before, std::string_view after);

/// The undo history's name of a Settings field ("stock OD" for `a`); other keys by their own name.
std::string settingHistoryName(std::string_view key);

/// Offsets (in UTF-16 code units, as the page counts) of every occurrence of the query, case
/// ignored; with codeOnly, occurrences that start inside a parenthesised comment are left out.
std::vector<size_t> findMatches(std::string_view text, std::string_view query, bool codeOnly);

/// A quick-find hit: the line, the word found ("T0101", "F.01", "S500") and what kind of
/// S line it is on ("G50", "G96", "G97" or empty); wrapped when the search went round.
struct QuickFindHit {
  int line = -1;
  std::string word;
  std::string speedKind;
  bool wrapped = false;
};

/// Searches the lines after (before, backwards) `caret` for a T, F or S word, going round the
/// program once; blank, "%" and comment-only lines are skipped.
std::optional<QuickFindHit> quickFind(const std::vector<std::string_view>& lines, char letter, int caret,
                                      bool backwards);

/// Block delete on or off for the lines: when every non-blank one starts with "/", it goes,
/// else a "/" is put after the leading blanks of those that lack it.
std::vector<std::string> toggleBlockDelete(const std::vector<std::string_view>& lines);

/// Comment or uncomment the lines: when every non-blank one is one whole comment they are
/// unwrapped, else each one's trimmed text, without parentheses, is wrapped in "(" ")".
std::vector<std::string> toggleComment(const std::vector<std::string_view>& lines);

/// The line with ";" appended when Enter at its end should add one (not blank, not "%", not
/// only one comment, no ";" yet; trailing blanks go); nothing when it should not.
std::optional<std::string> semicolonOnEnter(std::string_view line);

}  // namespace tvx
