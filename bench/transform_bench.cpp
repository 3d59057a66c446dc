// The Format menu's transforms on a 100,000-line lathe program: each runs once per click
// and must answer well inside a second, also in the page.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/transforms.h"

namespace {

// Programs of three tools with G71 profiles, renumbered blocks and packed and spaced code.
const std::string& bigProgram() {
  // Same scheme as the text benchmark's generator, but with 87 lines per tool and 264 per program.
  // It stops after 379 programs at 100,056 lines.
  static const std::string text = [] {
    std::string t;
    int lines = 0, n = 100;
    auto add = [&](const std::string& line) {
      t.append(line).append("\n");
      ++lines;
    };
    for (int program = 1; lines < 100000; ++program) {
      add("O" + std::to_string(program) + " (PART)");
      add("G20 G99");
      for (int tool = 1; tool <= 3; ++tool) {
        const std::string tt = "0" + std::to_string(tool);
        add("T" + tt + tt + " (TOOL)");
        add("G0 X2.1 Z.1 M8");
        const std::string p = std::to_string(n), q = std::to_string(n + 1);
        n += 2;
        add("G71 P" + p + " Q" + q + " U.02 W.005 F.01");
        add("N" + p + " G0 X1.");
        for (int k = 0; k < 40; ++k) {
          // Words are packed with no spaces and carry trailing zeros: k = 3 gives
          // "G1X1.3250Z-0.5000 F.005". This gives AddSpaces and TrimZeros work on every profile
          // line.
          add("G1X1." + std::to_string(k % 10) + "250Z-" + std::to_string(k % 3) + ".5000 F.005");
          // The arcs carry I/K centre words and a comment, so the transforms also meet words
          // besides X and Z and parenthesised text.
          add("G2 X1.5 Z-2.25 K-.25 I0 (ARC)");
        }
        add("N" + q + " X2.");
        add("G70 P" + p + " Q" + q);
        add("G28 U0 W0");
      }
      add("M30");
    }
    return t;
  }();
  return text;
}

void AddSpaces(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tvx::addSpaces(bigProgram()));
}
BENCHMARK(AddSpaces)->Unit(benchmark::kMillisecond);

void TrimZeros(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tvx::trimZeros(bigProgram(), true));
}
BENCHMARK(TrimZeros)->Unit(benchmark::kMillisecond);

void RenumberEveryLine(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(tvx::renumberBlocks(bigProgram(), tvx::RenumberMode::Every, 10, 10));
}
BENCHMARK(RenumberEveryLine)->Unit(benchmark::kMillisecond);

void MirrorZ(benchmark::State& state) {
  tvx::ShiftMirrorRequest request;
  request.mirror = true;
  request.amount = "0";
  for (auto _ : state) benchmark::DoNotOptimize(tvx::shiftMirror(bigProgram(), request));
}
BENCHMARK(MirrorZ)->Unit(benchmark::kMillisecond);

void ConvertToMillimetres(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(tvx::convertUnits(bigProgram(), tvx::Unit::Inch, tvx::Unit::Millimetre));
}
BENCHMARK(ConvertToMillimetres)->Unit(benchmark::kMillisecond);

}  // namespace
