// Odd programs must not make the analysis run away: each input here once kept the checks busy
// for minutes while the interpreter alone took milliseconds.
#include <gtest/gtest.h>

#include <string>

#include "checks/analysis.h"
#include "checks/checks_internal.h"

namespace tvx {
namespace {

AnalysisInput input(std::string text) {
  AnalysisInput in;
  in.text = std::move(text);
  in.settings = defaultSettings();
  in.defaults = builtInShopTools();
  return in;
}

bool hasProblem(const AnalysisResult& r, const std::string& start) {
  for (const Problem& p : r.er)
    if (p.msg.rfind(start, 0) == 0) return true;
  return false;
}

// A G word with decimals after a non-zero digit (G2.010) stalled the line scan of the checks.
TEST(BoundedWork, OddDecimalGWordsFinishWithTheirProblems) {
  struct Case {
    const char* text;
    const char* problem;  // a problem the run must still give
  };
  const Case cases[] = {
      // Reduced from mutated shop programs: a roughing cycle on a line ending in G2.010.
      {"G71 P10 Q20 U0.01 W0.005 D0.05 F0G2.010\nN10 G00 G42 X-0.062 Z0.1\nN20 G00 G40 Z0.1\n",
       "Unsupported G2.01"},
      {"T0101\nG0 X1. Z.1\nG1 X.5 Z-1. F.01 G28.0500\n", "Unsupported G28.05"},
      {"T0101\nG0 X1. Z.1 G54.1010\nG1 Z-1. F.01\n", "Unsupported G54.101"},
  };
  for (const Case& c : cases) {
    const AnalysisResult r = analyse(input(c.text));
    EXPECT_TRUE(hasProblem(r, c.problem)) << c.text;
  }
}

TEST(BoundedWork, LineScanReadsWholeCodesOnly) {
  using namespace checks;
  struct Case {
    const char* line;
    std::uint16_t flags;
  };
  const Case cases[] = {
      {"G2.010 X1.", kRead | kXWord},
      {"G28.000 U0.", kRead | kXWord | kG28},
      {"G76.0 Z-1.", kRead | kZWord | kG70to76 | kG76},
      {"G92.10 X1. Z-1.", kRead | kXWord | kZWord},
      {"G70.01", kRead},
      {"G 32 W-1. (X)", kRead | kZWord | kG32},
  };
  for (const Case& c : cases) EXPECT_EQ(scanLine(c.line), c.flags) << c.line;
}

// A subprogram of roughing cycles repeated past the move cap stops with the cap problem,
// checks and all (the passes run above the stock, so the run stays short).
TEST(BoundedWork, TheMoveCapHoldsWithTheChecksOn) {
  const AnalysisResult r = analyse(
      input("T0101\nM98 P1000 L999\nM30\nO1000\nG0 X12. Z.1\nG71 P10 Q20 U0. W0. D0.001 F.01\nN10 G0 X10.\n"
            "N20 G1 Z-1.\nM99\n"));
  EXPECT_EQ(r.out.size(), 150000u);
  EXPECT_TRUE(hasProblem(r, "Program makes more than 150,000 moves"));
}

}  // namespace
}  // namespace tvx
