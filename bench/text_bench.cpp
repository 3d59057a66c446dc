// Program text on a 100,000-line lathe program: the outline and the cycle targets run on
// every analysis, the colouring on every keystroke (cached by line text).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/lexer.h"
#include "engine/outline.h"
#include "engine/program_text.h"

namespace {

// Many programs of three tools, each with a G71 profile of 80 moves, as CAM output looks.
const std::string& bigProgram() {
  // Built once on the first call and shared by every benchmark here. Each tool adds 89 lines and
  // each program 270, so generation stops after 371 programs at 100,170 lines, the first count
  // past 100,000.
  static const std::string text = [] {
    std::string t;
    // n is the next P/Q block number. It grows by two per tool, so every G71/G70 pair names its
    // own numbers: the first tool N100/N101, the next N102/N103.
    int lines = 0, n = 100;
    auto add = [&](const std::string& line) {
      t.append(line).append("\n");
      ++lines;
    };
    for (int program = 1; lines < 100000; ++program) {
      add("O" + std::to_string(program) + " (PART)");
      add("G20 G99");
      for (int tool = 1; tool <= 3; ++tool) {
        // tt is "01" to "03", so each tool block opens with T0101, T0202 or T0303 and closes with
        // T0100, T0200 or T0300.
        const std::string tt = "0" + std::to_string(tool);
        add("T" + tt + tt + " (TOOL)");
        add("G96 S500 M3");
        add("G0 X2.1 Z.1 M8");
        const std::string p = std::to_string(n), q = std::to_string(n + 1);
        n += 2;
        add("G71 U.1 R.05");
        add("G71 P" + p + " Q" + q + " U.02 W.005 F.01");
        add("N" + p + " G0 X1.");
        for (int k = 0; k < 40; ++k) {
          // The digit k % 10 and k % 3 vary the words across the forty steps: k = 3 gives "G1
          // X1.325 Z-0.5 F.005".
          add("G1 X1." + std::to_string(k % 10) + "25 Z-" + std::to_string(k % 3) + ".5 F.005");
          add("G2 X1.5 Z-2.25 R.05");
        }
        add("N" + q + " X2.");
        add("G70 P" + p + " Q" + q);
        add("T" + tt + "00");
      }
      add("M30");
    }
    return t;
  }();
  return text;
}

void Outline(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tvx::buildOutline(bigProgram()));
}
BENCHMARK(Outline)->Unit(benchmark::kMillisecond);

void CycleTargets(benchmark::State& state) {
  // The split happens outside the timed loop, so only cycleTargetNumbers is measured.
  const auto lines = tvx::splitLines(bigProgram());
  for (auto _ : state) benchmark::DoNotOptimize(tvx::cycleTargetNumbers(lines));
}
BENCHMARK(CycleTargets)->Unit(benchmark::kMillisecond);

void TokenClassesAllLines(benchmark::State& state) {
  const auto lines = tvx::splitLines(bigProgram());
  for (auto _ : state) {
    for (std::string_view line : lines) benchmark::DoNotOptimize(tvx::tokenClasses(line));
  }
}
BENCHMARK(TokenClassesAllLines)->Unit(benchmark::kMillisecond);

// One keystroke re-colours about 60 visible lines, 59 of them unchanged.
void RecolourVisibleLines(benchmark::State& state) {
  const auto lines = tvx::splitLines(bigProgram());
  tvx::TokenClassCache cache;
  // Fills the cache with the first 60 lines before timing. Each iteration then brings one new text
  // and 59 lines already cached.
  for (size_t i = 0; i < 60; ++i) cache.classes(lines[i]);
  int key = 0;
  for (auto _ : state) {
    // The counter makes every edited line a new text, so it always misses the cache, like a real
    // keystroke.
    std::string edited = "G1 X1.25 Z-" + std::to_string(++key);
    benchmark::DoNotOptimize(cache.classes(edited));
    for (size_t i = 1; i < 60; ++i) benchmark::DoNotOptimize(cache.classes(lines[i]));
  }
}
BENCHMARK(RecolourVisibleLines)->Unit(benchmark::kMicrosecond);

void ReadEveryBlock(benchmark::State& state) {
  const auto lines = tvx::splitLines(bigProgram());
  for (auto _ : state) {
    // A new Variables on every pass keeps values read in one pass from carrying into the next.
    tvx::Variables vars;
    for (std::string_view line : lines)
      benchmark::DoNotOptimize(tvx::readBlock(line, vars, tvx::Unit::Inch, false));
  }
}
BENCHMARK(ReadEveryBlock)->Unit(benchmark::kMillisecond);

void LineMotionClasses(benchmark::State& state) {
  const auto lines = tvx::splitLines(bigProgram());
  for (auto _ : state) benchmark::DoNotOptimize(tvx::lineMotionClasses(lines));
}
BENCHMARK(LineMotionClasses)->Unit(benchmark::kMillisecond);

}  // namespace
