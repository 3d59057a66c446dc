#pragma once
// What every fuzz target checks besides "no crash": a broken property prints its name and the
// detail, then aborts, so libFuzzer keeps the input that broke it.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/records.h"

namespace tvx::fuzz {

/// Reports a broken property and aborts.
[[noreturn]] void fail(std::string_view property, const std::string& detail);

/// Aborts with the property's name unless `ok`.
inline void check(bool ok, std::string_view property, const std::string& detail = "") {
  if (!ok) fail(property, detail);
}

/// CPU time per input: a linear budget, 1 s for every 10 KB begun. Measured as this thread's CPU
/// time, so a loaded machine does not make a fast input look slow.
class TimeBudget {
 public:
  explicit TimeBudget(size_t inputBytes);
  /// Aborts when the work so far took longer than the budget.
  void check(std::string_view what) const;

 private:
  double start_;
  double limit_;
};

/// No NaN or infinity in a move: its points, target, length, feed, speed, times.
void checkMoves(const std::vector<Move>& moves);
/// No NaN or infinity in a problem's numbers (its place and fix values), nor printed in its
/// message unless the program itself holds such a word (messages quote the user's code).
void checkProblems(const std::vector<Problem>& problems, std::string_view programText);
/// No NaN or infinity anywhere in a JSON value, and its text parses back to the same value.
void checkJson(const nlohmann::json& value, std::string_view what);
/// JSON text parses.
void checkJsonText(const std::string& text, std::string_view what);

}  // namespace tvx::fuzz
