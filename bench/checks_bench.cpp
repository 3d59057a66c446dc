// How fast the machine checks run beside the interpreter: every point of every move tested
// against the stock while the stock is cut, on a lathe program the size of real work.
#include <benchmark/benchmark.h>

#include <string>

#include "checks/checks.h"
#include "engine/interpret.h"
#include "engine/numfmt.h"

namespace {

std::string n4(double v) { return tvx::programNumber(v, tvx::Unit::Inch); }

// Roughing passes down a Ø2.5 bar, each a turn along Z and a face up, then a finish with
// chamfers: about three lines per pass.
std::string roughingProgram(int passes) {
  std::string text = "%\nO0001 (ROUGH)\nG20 G99\nG50 S3000\nT0101\nG96 S600 M3\nG0 Z.1\nX2.6\n";
  for (int i = 0; i < passes; ++i) {
    const double d = 2.45 - 1.4 * i / passes;
    text += "G0 X" + n4(d) + " Z.1\n";
    text += "G1 Z" + n4(-2.5 + 0.5 * (i % 3)) + " F.012\n";
    text += "X" + n4(d + 0.1) + "\n";
  }
  text +=
      "G0 X4. Z1.\nT0202\nG0 Z.1\nX.9\nG1 Z0 F.006\nX1. Z-.05\nZ-2.5\nX2.4\nX2.6 Z-2.6\nG0 X4. Z1.\nM30\n%\n";
  return text;
}

void BM_Lathe5kLinesWithChecks(benchmark::State& state) {
  static const std::string text = roughingProgram(1660);
  tvx::Settings s;
  s.a = 2.5;
  s.b = 6;
  s.stock = 1;
  s.chuck = 1;
  s.hx = 4;
  s.hz = 1;
  tvx::ToolTable tools(2);
  tools[0].n = 1;
  tools[0].ins = "CNMG";
  tools[0].nr = 0.0313;
  tools[1].n = 2;
  tools[1].type = tvx::ToolType::Finisher;
  tools[1].ins = "DNMG";
  tools[1].nr = 0.0156;
  tvx::InterpInput in;
  in.settings = tvx::interpSettingsFrom(s);
  size_t moves = 0, problems = 0;
  for (auto _ : state) {
    tvx::MachineChecks checks(s, tools, tvx::Unit::Inch);
    in.checks = &checks;
    tvx::InterpResult r = tvx::interpretProgram(text, in);
    moves = r.out.size();
    problems = r.er.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["moves"] = static_cast<double>(moves);
  state.counters["problems"] = static_cast<double>(problems);
}
BENCHMARK(BM_Lathe5kLinesWithChecks)->Unit(benchmark::kMillisecond);

}  // namespace
