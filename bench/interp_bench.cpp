// How fast the interpreter reads programs, in lines per second, on generated programs the
// size of real work: a long 3-axis mill contour and a lathe program built from subprograms.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/interpret.h"
#include "engine/numfmt.h"

namespace {

std::string n4(double v) { return tvx::programNumber(v, tvx::Unit::Inch); }

// A contour of lines and quarter arcs wandering over the block, stepping down in Z.
std::string millProgram(int lines) {
  std::string text = "%\nO0001 (CONTOUR)\nT1 M6\nG0 G90 G17 X0 Y0 Z.1\nS8000 M3\nG1 Z-.01 F40.\n";
  double x = 0, y = 0;
  for (int i = 0; i < lines; ++i) {
    const int k = i % 6;
    if (k < 2) {
      x += 0.05;
      text += "G1 X" + n4(x) + " Y" + n4(y) + "\n";
    } else if (k < 4) {
      // A quarter arc of radius .05: centre straight ahead, end beside it.
      const double nx = x + 0.05, ny = y + (k == 2 ? 0.05 : -0.05);
      text += (k == 2 ? "G3 X" : "G2 X") + n4(nx) + " Y" + n4(ny) + " I.05 J0\n";
      x = nx;
      y = ny;
    } else {
      y += k == 4 ? 0.02 : -0.02;
      text += "G1 X" + n4(x) + " Y" + n4(y) + " Z-.01\n";
    }
    if (x > 3) x = 0;
  }
  text += "G0 Z1.\nM30\n%\n";
  return text;
}

// A main program calling 20 subprograms of turning passes with corners and arcs.
std::string latheProgram(int subLines) {
  std::string text = "%\nO0001 (MAIN)\nG20 G99\nG50 S3000\nT0101\nG96 S600 M3\nG0 X2.6 Z.1 M8\n";
  for (int s = 0; s < 20; ++s) text += "M98 P" + std::to_string(100 + s) + "\n";
  text += "G28 U0 W0\nM30\n";
  for (int s = 0; s < 20; ++s) {
    text += "O" + std::to_string(100 + s) + " (PASS " + std::to_string(s) + ")\n";
    for (int i = 0; i < subLines; ++i) {
      const double d = 2.5 - 0.001 * i;
      switch (i % 5) {
        case 0: text += "G0 X" + n4(d) + " Z.1\n"; break;
        case 1: text += "G1 Z-1. R.03 F.012\n"; break;
        case 2: text += "G1 X" + n4(d + 0.1) + " C.02\n"; break;
        case 3: text += "G2 X" + n4(d + 0.3) + " Z-1.2 R.2\n"; break;
        default: text += "G0 U.05 W1.3\n"; break;
      }
    }
    text += "M99\n";
  }
  text += "%\n";
  return text;
}

int countLines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

void run(benchmark::State& state, const std::string& text, const tvx::InterpInput& in) {
  size_t moves = 0;
  for (auto _ : state) {
    tvx::InterpResult r = tvx::interpretProgram(text, in);
    moves = r.out.size();
    benchmark::DoNotOptimize(r);
  }
  const double lines = countLines(text);
  state.counters["lines"] = lines;
  state.counters["moves"] = static_cast<double>(moves);
  state.counters["lines/s"] = benchmark::Counter(lines, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Mill100kLines(benchmark::State& state) {
  static const std::string text = millProgram(100000);
  tvx::InterpInput in;
  in.settings.type = "mill";
  in.settings.hx = 0;
  run(state, text, in);
}
BENCHMARK(BM_Mill100kLines)->Unit(benchmark::kMillisecond);

void BM_Lathe5kLinesWithSubprograms(benchmark::State& state) {
  static const std::string text = latheProgram(248);
  tvx::InterpInput in;
  run(state, text, in);
}
BENCHMARK(BM_Lathe5kLinesWithSubprograms)->Unit(benchmark::kMillisecond);

}  // namespace
