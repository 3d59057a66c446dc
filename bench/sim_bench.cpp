// Simulation speed on a 150,000-move lathe program: the cycle-time estimate after each
// analysis, and the material at a playback position, cold and from the cache (a playback
// frame moving forward, and scrubbing to any position).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "sim/cycle_time.h"
#include "sim/material.h"
#include "view/measure.h"

namespace {

using namespace tvx;

constexpr int kMoves = 150000;

// A CAM-style finishing program: short feed segments along a wavy contour, pass after pass
// stepping in, each pass followed by a rapid retract; a groove and a drill now and then.
std::vector<Move> bigProgram() {
  std::vector<Move> moves;
  moves.reserve(kMoves);
  int pass = 0;
  while (static_cast<int>(moves.size()) < kMoves) {
    const double base = 1.2 - 0.0004 * (pass % 2000);
    const int tn = pass % 50 == 49 ? 2 : (pass % 50 == 48 ? 3 : 1);
    double z = 0.05, r = base;
    for (int s = 0; s < 150 && static_cast<int>(moves.size()) < kMoves - 1; ++s) {
      Move m;
      m.type = MoveType::Feed;
      m.mode = 1;
      m.tn = tn;
      m.ln = static_cast<int>(moves.size());
      m.feed = 0.008;
      m.speed = 500;
      m.css = true;
      m.smax = 2500;
      const double nz = z - 0.02;
      const double nr = tn == 3 ? 0 : base - 0.05 * std::sin(nz * 3);
      m.pts = {{tn == 3 ? 0 : r, 0, z}, {nr, 0, nz}};
      m.len = pathLength(m.pts);
      moves.push_back(m);
      z = nz;
      r = nr;
    }
    Move back;
    back.ln = static_cast<int>(moves.size());
    back.pts = {{r, 0, z}, {1.3, 0, 0.1}};
    back.len = pathLength(back.pts);
    back.xt = tn != 1 ? 2 : 0;
    moves.push_back(back);
    ++pass;
  }
  return moves;
}

Settings stock() {
  Settings s;
  s.stock = 1;
  s.a = 2.5;
  s.b = 4;
  return s;
}

ToolTable tools() {
  ToolTable t(3);
  t[0].n = 1;
  t[0].nr = 0.0313;
  t[1].n = 2;
  t[1].type = ToolType::Groove;
  t[1].nr = 0.0625;
  t[2].n = 3;
  t[2].type = ToolType::Drill;
  t[2].bd = 0.5;
  return t;
}

const std::vector<Move>& program() {
  static const std::vector<Move> moves = [] {
    std::vector<Move> m = bigProgram();
    estimateCycleTime(m, 0, stock(), Unit::Inch);
    return m;
  }();
  return moves;
}

void BM_CycleTime150k(benchmark::State& state) {
  std::vector<Move> moves = program();
  const Settings s = stock();
  for (auto _ : state) benchmark::DoNotOptimize(estimateCycleTime(moves, 0, s, Unit::Inch).total);
  state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_CycleTime150k)->Unit(benchmark::kMillisecond);

// Every move from the start: the first frame after an analysis at the end of the program.
void BM_MaterialCold150k(benchmark::State& state) {
  const std::vector<Move>& moves = program();
  const Settings s = stock();
  const ToolTable t = tools();
  for (auto _ : state) {
    MaterialCache cache;
    benchmark::DoNotOptimize(cache.at(moves, kMoves - 1, 0.5, s, t, Unit::Inch).profile.od.data());
  }
}
BENCHMARK(BM_MaterialCold150k)->Unit(benchmark::kMillisecond);

// A playback frame: a few moves further on, the running move cut live.
void BM_MaterialPlaybackFrame(benchmark::State& state) {
  const std::vector<Move>& moves = program();
  const Settings s = stock();
  const ToolTable t = tools();
  MaterialCache cache;
  int e = 1000;
  cache.at(moves, e, 0, s, t, Unit::Inch);
  for (auto _ : state) {
    e = e + 3 < kMoves ? e + 3 : 1000;
    benchmark::DoNotOptimize(cache.at(moves, e, 0.5, s, t, Unit::Inch).profile.od.data());
  }
}
BENCHMARK(BM_MaterialPlaybackFrame)->Unit(benchmark::kMillisecond);

// Scrubbing the slider to any position: back to a checkpoint, forward from there.
void BM_MaterialScrub(benchmark::State& state) {
  const std::vector<Move>& moves = program();
  const Settings s = stock();
  const ToolTable t = tools();
  MaterialCache cache;
  cache.at(moves, kMoves, 0, s, t, Unit::Inch);
  std::mt19937 rng(11);
  for (auto _ : state) {
    const int e = static_cast<int>(rng() % kMoves);
    benchmark::DoNotOptimize(cache.at(moves, e, 0.5, s, t, Unit::Inch).profile.od.data());
  }
}
BENCHMARK(BM_MaterialScrub)->Unit(benchmark::kMillisecond);

// One hover of the measure tool at the end of the program, stock on: the outline is cached
// per playback position, so a hover is the snap alone. The pointer is over open space, so
// every stage runs over every move before the free point wins.
void BM_MeasureSnap150k(benchmark::State& state) {
  const std::vector<Move>& moves = program();
  const Settings s = stock();
  MaterialCache cache;
  const MaterialState mat = cache.at(moves, kMoves, 0, s, tools(), Unit::Inch);
  const PartOutline outline = partOutline(mat.profile, s, 1);
  ViewState view;
  view.s = 100, view.width = 1200, view.height = 800;
  const ViewOptions opt;
  for (auto _ : state) benchmark::DoNotOptimize(snapAt(20, 20, moves, s, view, {kMoves, 0}, opt, outline));
  state.SetItemsProcessed(state.iterations() * kMoves);
}
BENCHMARK(BM_MeasureSnap150k)->Unit(benchmark::kMillisecond);

// The part outline made again after the playback position moved.
void BM_PartOutline(benchmark::State& state) {
  const std::vector<Move>& moves = program();
  const Settings s = stock();
  MaterialCache cache;
  const MaterialState mat = cache.at(moves, kMoves, 0, s, tools(), Unit::Inch);
  for (auto _ : state) benchmark::DoNotOptimize(partOutline(mat.profile, s, 1).corners.size());
}
BENCHMARK(BM_PartOutline)->Unit(benchmark::kMillisecond);

}  // namespace
