#pragma once
// The outline of a program: its O programs, tool sections and cycle profiles, the blocks
// the user can close so the interpreter skips them.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/records.h"

namespace tvx {

/// One O-program, tool section or cycle-profile block of the outline.
struct OutlineBlock {
  std::string kind;   ///< "O", "T" or "N"
  int ln = 0;         ///< first line
  int end = 0;        ///< last line, inclusive
  std::string label;  ///< "O100", "T0505" or "N100–N200 profile"
  std::string note;   ///< for O blocks the program's comment, else empty
  std::string key;    ///< kind, label, "#", occurrence of that pair in the text: "OO100#2"
};

/// The O, T and N blocks of the program text, sorted by first line.
std::vector<OutlineBlock> buildOutline(std::string_view text);

/// The first and last line of every block whose key is closed.
std::vector<std::pair<int, int>> closedLineRanges(const std::vector<OutlineBlock>& blocks,
                                                  const std::set<std::string>& closedKeys);

/// Answers the name of the tool-table entry with this number (key): the name, the empty
/// text for an entry without a name, nothing when there is no such entry. An empty
/// function finds nothing.
using ToolNameLookup = std::function<std::optional<std::string>(int number)>;

/// What a T word means for an outline row ("tool 3, offset 13 · OD ROUGH"), from the digits
/// after the T and the tool table.
std::string toolWordMeaning(std::string_view digits, const ToolNameLookup& lookup);

/// A time as minutes and two-digit seconds ("4:05"), from an hour on as "1:04:05".
std::string formatDuration(double seconds);

/// The estimated time of each block, once the moves carry times: the first O block shows
/// `total` (the whole program), other O and T blocks the time of the moves made on their
/// lines (span plus extra time), N blocks nothing. Nothing at all when no move is timed.
std::vector<std::optional<double>> blockTimes(const std::vector<OutlineBlock>& blocks,
                                              const std::vector<Move>& moves, std::optional<double> total);

/// Hint of the time of the first O block.
inline constexpr const char* kWholeProgramTimeHint = "Estimated time for the whole program";
/// Hint of the time of every other block.
inline constexpr const char* kBlockTimeHint = "Estimated time for these lines (every time they run)";

}  // namespace tvx
