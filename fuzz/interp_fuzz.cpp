// The interpreter alone, with its cycles and program flow, on random machine facts: every run
// stops (move cap, step limit, pass bounds) within its time, and every move is finite.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "engine/interpret.h"
#include "engine/outline.h"
#include "props.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  InterpInput input;
  InterpSettings& s = input.settings;
  s.type = in.ConsumeBool() ? "mill" : "lathe";
  s.dia = in.ConsumeBool() ? 1 : 0;
  s.sr = in.ConsumeIntegralInRange(0, 2);
  s.arcRev = in.ConsumeBool() ? 1 : 0;
  s.autoflip = in.ConsumeBool() ? 1 : 0;
  s.bdel = in.ConsumeBool() ? 1 : 0;
  if (in.ConsumeBool()) s.hx = in.ConsumeFloatingPointInRange<double>(-100, 100);
  if (in.ConsumeBool()) s.hz = in.ConsumeFloatingPointInRange<double>(-100, 100);
  input.unit = in.ConsumeBool() ? Unit::Millimetre : Unit::Inch;
  const int tools = in.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < tools; ++i) input.toolKeys.push_back(in.ConsumeIntegralInRange(1, 1212));
  const bool closeAll = in.ConsumeBool();
  const std::string text = in.ConsumeRemainingBytesAsString();

  const fuzz::TimeBudget budget(text.size());
  if (closeAll) {
    std::set<std::string> keys;
    const auto blocks = buildOutline(text);
    for (const auto& b : blocks) keys.insert(b.key);
    for (const auto& [first, last] : closedLineRanges(blocks, keys)) input.closed.push_back({first, last});
  }
  const InterpResult r = interpretProgram(text, input);
  budget.check("interpreting");
  // The move cap is 150,000; a block past it may still add its last few moves.
  fuzz::check(r.out.size() <= 150100, "move cap", std::to_string(r.out.size()) + " moves");
  fuzz::checkMoves(r.out);
  fuzz::checkProblems(r.er, text);
  fuzz::check(std::isfinite(r.xt), "finite extra time");
  return 0;
}
