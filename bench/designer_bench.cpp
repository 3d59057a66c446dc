// The Part Designer's geometry at drawing size and beyond: a profile of 2,000 points with
// corners and arcs expanded and flattened (every redraw and every overlay frame does this),
// and a snap over a busy drawing (every mouse move does this).
#include <benchmark/benchmark.h>

#include "designer/geometry.h"
#include "designer/writer.h"

namespace {

using namespace tvx::designer;

// A long turned shape: steps of .01 toward the chuck, diameters going up and down, a fillet
// or chamfer on most corners and an arc on every seventh move.
Profile longProfile(int n) {
  Profile pts;
  for (int k = 0; k < n; ++k) {
    ProfilePoint p{2 + .2 * (k % 5) + (k % 2 ? .05 : 0), -.01 * k - (k % 2 ? 0 : .005), std::nullopt,
                   std::nullopt};
    if (k % 3 == 1) p.c = Corner{'R', .002, std::nullopt};
    if (k % 3 == 2) p.c = Corner{'C', .002, 30.0};
    if (k % 7 == 0) p.a = Arc{k % 2 ? 2 : 3, .02};
    pts.push_back(p);
  }
  return pts;
}

void BM_ExpandAndFlatten2000(benchmark::State& state) {
  const Profile pts = longProfile(2000);
  size_t out = 0;
  for (auto _ : state) {
    out = expandProfile(pts).size() + flattenProfile(pts).size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["points out"] = static_cast<double>(out);
}
BENCHMARK(BM_ExpandAndFlatten2000)->Unit(benchmark::kMicrosecond);

// 50 construction lines (1,225 crossings among them) and 200 helpers: points, lines and
// circles, over an OD of 100 points.
DesignerState busyDrawing() {
  DesignerState s = defaultState();
  s.d.od = longProfile(100);
  for (int k = 0; k < 50; ++k) {
    HelperItem xl;
    xl.t = HelperKind::ConstructionLine;
    xl.a = {1 + .1 * k, -.2 * k};
    xl.ang = (k * 37) % 180;
    s.d.geo.push_back(xl);
  }
  for (int k = 0; k < 200; ++k) {
    HelperItem h;
    h.t = k % 3 == 0 ? HelperKind::Point : k % 3 == 1 ? HelperKind::Line : HelperKind::Circle;
    h.a = {1 + .02 * k, -.05 * k};
    h.b = {1.5 + .02 * k, -.05 * k - .3};
    h.r = .1;
    s.d.geo.push_back(h);
  }
  return s;
}

void BM_SnapPoint50Lines200Helpers(benchmark::State& state) {
  const DesignerState s = busyDrawing();
  const CanvasView view{80, -4, 2, 1600, 900, 2};
  double x = 0;
  for (auto _ : state) {
    const Snap snap = snapPoint(s, view, {777, 333}, XZ{2, -1});
    x += snap.x;
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_SnapPoint50Lines200Helpers)->Unit(benchmark::kMicrosecond);

// A 300-point OD that steps up toward the chuck with corners and the odd arc, a 300-point bore
// that steps down, and one operation of each of the eleven kinds: the notes under the list run
// this after every change of a tile. `can` 0 writes every roughing pass out.
DesignerState partWithEveryKind(int can) {
  DesignerState s = defaultState();
  s.d.st = Stock{8, 1, 12, .06, "BENCH", ""};
  for (int k = 0; k < 300; ++k) {
    ProfilePoint od{3 + .016 * k + (k % 2 ? .004 : 0), -.02 * k, std::nullopt, std::nullopt};
    if (k % 4 == 1) od.c = Corner{'C', .002, 45.0};
    if (k % 9 == 0 && k + 1 < 300) od.a = Arc{3, .05};
    s.d.od.push_back(od);
    s.d.bo.push_back({2.8 - .005 * k, -.02 * k, std::nullopt, std::nullopt});
  }
  s.ops.list.clear();
  for (OpKind k : knownOpKinds()) {
    Operation op = defaultOperation(k);
    if (k == OpKind::RoughOd || k == OpKind::RoughBore) op.can = can;
    if (k == OpKind::FinishOd) op.cb = .01;
    if (k == OpKind::Groove) op.gw = .5, op.z = -2, op.xb = 6, op.pk = .02;
    if (k == OpKind::PartOff) op.z = -6, op.pk = .1;
    s.ops.list.push_back(op);
  }
  return s;
}

void BM_WriteProgram300PointsElevenKinds(benchmark::State& state) {
  const DesignerState s = partWithEveryKind(static_cast<int>(state.range(0)));
  size_t lines = 0;
  for (auto _ : state) {
    const Program p = writeProgram(s, {}, false, tvx::Unit::Inch);
    lines = p.lines.size();
    benchmark::DoNotOptimize(lines);
  }
  state.counters["lines"] = static_cast<double>(lines);
}
// Goal: under 2 ms for each.
BENCHMARK(BM_WriteProgram300PointsElevenKinds)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
