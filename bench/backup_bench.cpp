// The cloud copy's push on a 5 MB workspace value (5,000,000 UTF-16 units, a program with
// astral characters in its comments): every 5 s the page asks for a push plan, and an edit
// sends the whole value again as 84 chunks. The unchanged case is the hash alone.
#include <benchmark/benchmark.h>

#include "workspace/cloud.h"

namespace {

namespace ws = tvx::workspace;

const ws::Text& workspaceValue() {
  static const ws::Text value = [] {
    ws::Text v = u"{\"v\":4,\"tabs\":[{\"name\":\"Shaft\",\"text\":\"";
    const ws::Text line = u"G1 X1.2345 Z-2.5 F.005 (FINISH \u2300 \U0001F4C2)\\n";
    while (v.size() + line.size() < 5000000 - 3) v += line;
    v.append(5000000 - 3 - v.size(), u'x');
    v += u"\"}]";
    return v;
  }();
  return value;
}

void BM_CloudPushChanged(benchmark::State& state) {
  const ws::CloudState local{{{"didizuduri.settings.v1", workspaceValue()}}, {}, {}};
  for (auto _ : state) {
    ws::PushPlan plan = ws::planPush(local, 1772892309123.0);
    benchmark::DoNotOptimize(plan);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 10000000);
}
BENCHMARK(BM_CloudPushChanged)->Unit(benchmark::kMillisecond);

void BM_CloudPushUnchanged(benchmark::State& state) {
  const ws::CloudState local{{{"didizuduri.settings.v1", workspaceValue()}},
                             {},
                             {{"didizuduri.settings.v1", ws::textHash(workspaceValue())}}};
  for (auto _ : state) {
    ws::PushPlan plan = ws::planPush(local, 1772892309123.0);
    benchmark::DoNotOptimize(plan);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 10000000);
}
BENCHMARK(BM_CloudPushUnchanged)->Unit(benchmark::kMillisecond);

}  // namespace
