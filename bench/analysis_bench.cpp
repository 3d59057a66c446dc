// The whole analysis cycle, as one keystroke or one opened file runs it: a 3,000-line shop
// program with cycles, subprograms, stock, chuck and steady rest, and a 150,000-move program.
// The programs are made by bench/programs.mjs in the build folder.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "checks/analysis.h"

namespace {

std::string readData(const char* name) {
  std::ifstream file(std::string(TORNAVIX_BENCH_DATA) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Stock, chuck and steady rest on, as benchSettings in bench/programs.mjs has them.
tvx::AnalysisInput benchInput(const char* program) {
  tvx::AnalysisInput in;
  in.text = readData(program);
  in.settings = tvx::defaultSettings();
  in.settings.stock = 1, in.settings.chuck = 1, in.settings.sr = 1;
  in.settings.a = 5, in.settings.b = 31, in.settings.jg = 1, in.settings.srz = 5;
  in.defaults = tvx::builtInShopTools();
  // The table as the page holds it after the first run: the second interpretation is not timed.
  in.tools = tvx::analyse(in).tools;
  return in;
}

void run(benchmark::State& state, const tvx::AnalysisInput& in) {
  if (in.text.empty()) {
    state.SkipWithError("the benchmark programs are missing: run node bench/programs.mjs DIR");
    return;
  }
  size_t moves = 0, problems = 0;
  int runs = 0;
  for (auto _ : state) {
    tvx::AnalysisResult r = tvx::analyse(in);
    moves = r.out.size();
    problems = r.er.size();
    runs = r.runs;
    benchmark::DoNotOptimize(r);
  }
  state.counters["moves"] = static_cast<double>(moves);
  state.counters["problems"] = static_cast<double>(problems);
  state.counters["runs"] = runs;
}

void BM_AnalyseLathe3000Lines(benchmark::State& state) {
  static const tvx::AnalysisInput in = benchInput("lathe_3000.nc");
  run(state, in);
}
BENCHMARK(BM_AnalyseLathe3000Lines)->Unit(benchmark::kMillisecond);

void BM_Analyse150kMoves(benchmark::State& state) {
  static const tvx::AnalysisInput in = benchInput("moves_150k.nc");
  run(state, in);
}
BENCHMARK(BM_Analyse150kMoves)->Unit(benchmark::kMillisecond);

// The peer comparison's mill contour, checked as `tornavix-cli check` does (default settings
// and tool list): the time per line must stay flat from 10,000 to 100,000 lines.
void BM_AnalyseMillLines(benchmark::State& state) {
  const std::string name = "mill_" + std::to_string(state.range(0)) + ".ngc";
  tvx::AnalysisInput in;
  in.text = readData(name.c_str());
  in.settings = tvx::defaultSettings();
  in.defaults = tvx::builtInShopTools();
  run(state, in);
  state.counters["per_line"] =
      benchmark::Counter(static_cast<double>(state.range(0)),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnalyseMillLines)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
