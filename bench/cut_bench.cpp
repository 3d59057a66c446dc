// Material removal move by move, as the crash checks run it: a 5,000-move roughing program on
// a 6 in bar (4,000 samples), and a finishing contour of short segments, each cut by the fast
// cutMaterial and by the plain sub-step-by-sub-step reference it must match.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "sim/material.h"
#include "sim/tests/material_reference.h"

namespace {

using namespace tvx;

Settings bar() {
  Settings s;
  s.stock = 1;
  s.a = 6;
  s.b = 6;
  return s;
}

ToolEntry turningTool() {
  ToolEntry t;
  t.n = 1;
  t.nr = 0.0313;
  return t;
}

// Roughing: feed in along X, a pass along Z, a 45° retract; the rapid back is not cut.
std::vector<std::vector<Point>> roughing() {
  std::vector<std::vector<Point>> moves;
  for (int pass = 0; moves.size() < 5000; ++pass) {
    const double r = 3.0 - 0.0012 * (pass + 1);
    const double zEnd = -1 - 4.5 * ((pass * 37) % 100) / 100.0;
    moves.push_back({{r + 0.0012, 0, 0.05}, {r, 0, 0.05}});
    moves.push_back({{r, 0, 0.05}, {r, 0, zEnd}});
    moves.push_back({{r, 0, zEnd}, {r + 0.02, 0, zEnd + 0.02}});
  }
  return moves;
}

// Finishing: a wavy contour in segments of 0.02 in, each its own move.
std::vector<std::vector<Point>> finishing() {
  std::vector<std::vector<Point>> moves;
  double z = 0.05, r = 2;
  for (int i = 0; i < 5000; ++i) {
    const double nz = z - 0.001;
    const double nr = 2 - 0.3 * std::sin(nz * 3) - 0.00002 * i;
    moves.push_back({{r, 0, z}, {nr, 0, nz}});
    if (nz < -5.9)
      z = 0.05;
    else
      z = nz;
    r = nr;
  }
  return moves;
}

template <bool kFast>
void cutAll(benchmark::State& state, const std::vector<std::vector<Point>>& moves) {
  const Settings s = bar();
  const ToolEntry tool = turningTool();
  const StockProfile start = initialProfile(s, Unit::Inch);
  for (auto _ : state) {
    StockProfile p = start;
    for (const std::vector<Point>& m : moves) {
      if constexpr (kFast)
        cutMaterial(p, m, tool, 1, s, Unit::Inch);
      else
        cutMaterialReference(p, m, tool, 1, s, Unit::Inch);
    }
    benchmark::DoNotOptimize(p.od.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(moves.size()));
}

void BM_CutRoughing5k(benchmark::State& state) { cutAll<true>(state, roughing()); }
void BM_CutRoughing5kReference(benchmark::State& state) { cutAll<false>(state, roughing()); }
void BM_CutFinishing5k(benchmark::State& state) { cutAll<true>(state, finishing()); }
void BM_CutFinishing5kReference(benchmark::State& state) { cutAll<false>(state, finishing()); }
BENCHMARK(BM_CutRoughing5k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutRoughing5kReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutFinishing5k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutFinishing5kReference)->Unit(benchmark::kMillisecond);

}  // namespace
