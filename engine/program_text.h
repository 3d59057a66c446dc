#pragma once
// Small whole-text analyses of a part program: its unit, the editor's colouring classes,
// the per-line motion class, the N numbers canned cycles point to, N-line lookup and the
// map of program numbers.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/numfmt.h"

namespace tvx {

/// The unit a program is read in, and whether the program itself set it.
struct ProgramUnit {
  Unit unit = Unit::Inch;
  bool set = false;  ///< true when a G20 or G21 in the program decided
};

/// The last G20 or G21 in the code of any line decides; without one, the marked unit.
ProgramUnit programUnit(std::string_view text, Unit marked);

/// "inches" or "millimeters".
const char* unitWord(Unit unit);

/// The unit readout: "inches", "millimeters (G21)".
std::string unitReadout(const ProgramUnit& unit);

/// The readout's hint: where the unit comes from and what a click does.
std::string unitHint(const ProgramUnit& unit);

/// What switching the marked unit does: the new marked unit, whether it changed, the message.
struct UnitSwitch {
  Unit marked = Unit::Inch;
  bool changed = false;
  std::string msg;
};

/// Flips the marked unit without changing numbers, unless the program sets its unit itself.
UnitSwitch switchMarkedUnit(std::string_view text, Unit marked);

/// One piece of a coloured line: its text and its class letter, 0 for plain text.
struct TokenSpan {
  std::string text;
  char cls = 0;
};

/// The line cut into spans with their colouring classes (c r a g m v f x n; plain between).
std::vector<TokenSpan> tokenClasses(std::string_view line);

/// tokenClasses with a cache by line text, so re-colouring unchanged lines is free. The
/// cache is emptied when it holds more than kLimit entries.
class TokenClassCache {
 public:
  static constexpr size_t kLimit = 60000;
  /// The spans of the line, computed once per distinct text.
  std::shared_ptr<const std::vector<TokenSpan>> classes(std::string_view line);
  /// How many line texts are cached.
  size_t size() const { return cache_.size(); }

 private:
  std::unordered_map<std::string, std::shared_ptr<const std::vector<TokenSpan>>> cache_;
};

/// Per line: 0 rapid, 1 feed, 2 arc (classes "lm0", "lm1", "lm2"), or nothing.
std::vector<std::optional<int>> lineMotionClasses(const std::vector<std::string_view>& lines);

/// The class name of a line motion value: "lm0", "lm1", "lm2".
std::string lineMotionClassName(int value);

/// The N numbers that G70–G73 point to with their P and Q words.
std::set<std::uint64_t> cycleTargetNumbers(const std::vector<std::string_view>& lines);

/// True when the line begins (after blanks and an optional "/") with an N number of the set:
/// its n span then also carries the class "pq".
bool isCycleTargetLine(std::string_view line, const std::set<std::uint64_t>& targets);

/// The hint of a "pq" span.
inline constexpr const char* kCycleTargetHint = "Start/end of a canned cycle (P/Q)";

/// The number of an N line ("N00120" is 120), not for a line that begins with "/".
std::optional<std::uint64_t> nLineNumber(std::string_view line);

/// The first N line with the number at or after `start`, continuing from the top up to
/// `start`; -1 when there is none.
int findNLine(const std::vector<std::string_view>& lines, std::uint64_t number, int start);

/// Program number to its O line; a later O line with the same number replaces an earlier one.
std::map<std::uint64_t, int> programNumberLines(const std::vector<std::string_view>& lines);

}  // namespace tvx
