// The whole analysis cycle with random Settings and tool tables: its time is linear in the
// input, the moves, problems, outline times and material samples are finite, and the answer
// the page gets is JSON that parses.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "api/analysis_state.h"
#include "api/api_analysis.h"
#include "machine_input.h"
#include "props.h"

using namespace tvx;

namespace {

void checkMaterial(const MaterialState& m, const std::string& where) {
  const StockProfile& p = m.profile;
  bool ok = true;
  for (float v : p.od) ok = ok && std::isfinite(v);
  for (float v : p.id) ok = ok && std::isfinite(v);
  for (float v : p.eu) ok = ok && !std::isinf(v);  // NaN marks "no end of cut"
  fuzz::check(ok, "finite material", where);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  api::Json args;
  args["settings"] = fuzz::randomSettings(in);
  args["tools"] = fuzz::randomTools(in);
  if (in.ConsumeBool()) args["defaults"] = fuzz::randomTools(in);
  args["unit"] = in.ConsumeBool() ? "mm" : "inch";
  if (in.ConsumeBool()) args["typing"] = in.ConsumeIntegralInRange(0, 40);
  const bool closeAll = in.ConsumeBool();
  args["text"] = in.ConsumeRemainingBytesAsString();
  const size_t textSize = args["text"].get_ref<const std::string&>().size();

  const fuzz::TimeBudget budget(textSize);
  AnalysisInput input;
  try {
    input = api::analysisInputArg(args);
  } catch (const api::BadArgs&) {
    return 0;  // a tool entry the reader refuses: answered as an error, nothing to run
  }
  if (closeAll)
    for (const auto& b : buildOutline(input.text)) input.closed.insert(b.key);
  AnalysisResult r = analyse(input);
  budget.check("the analysis");

  fuzz::check(r.out.size() <= 150100, "move cap", std::to_string(r.out.size()) + " moves");
  fuzz::checkMoves(r.out);
  fuzz::checkProblems(r.er, input.text);
  fuzz::checkProblems(r.ignored, input.text);
  for (const auto& row : r.outline)
    fuzz::check(!row.time || std::isfinite(*row.time), "finite outline times", row.block.label);
  fuzz::checkJson(api::analysisAnswer(input, r, true), "the analysis answer");

  api::AnalysisState state;
  api::keepAnalysis(input, std::move(r), state);
  const int moves = static_cast<int>(state.moves.size());
  if (moves > 0 && moves < 20000) {
    checkMaterial(state.cache.at(state.moves, moves / 2, 0.5, state.settings, state.tools, state.unit),
                  "half way");
    checkMaterial(state.cache.at(state.moves, moves - 1, 1, state.settings, state.tools, state.unit),
                  "at the end");
  }
  budget.check("the analysis and the material");
  return 0;
}
