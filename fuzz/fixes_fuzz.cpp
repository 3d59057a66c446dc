// Every one-click fix of the problems a random program raises: the fix runs, its preview is
// made, and the fixed program analyses within the same time budget.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "api/api_analysis.h"
#include "checks/fixes.h"
#include "machine_input.h"
#include "props.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  api::Json args;
  args["settings"] = fuzz::randomSettings(in);
  args["tools"] = fuzz::randomTools(in);
  args["unit"] = in.ConsumeBool() ? "mm" : "inch";
  args["text"] = in.ConsumeRemainingBytesAsString();
  AnalysisInput input;
  // A tool entry the reader refuses ends the run, since there is no input to analyse or fix.
  try {
    input = api::analysisInputArg(args);
  } catch (const api::BadArgs&) {
    return 0;
  }
  const fuzz::TimeBudget first(input.text.size());
  const AnalysisResult r = analyse(input);
  first.check("the analysis");

  // Fixes work from the settings, tools and unit in the analysis result, not from the raw random
  // arguments.
  FixContext context;
  context.text = input.text;
  context.settings = r.settings;
  context.tools = r.tools;
  context.unit = r.unit;
  int reanalysed = 0;
  for (const Problem& p : r.er) {
    // Problems without a fix are skipped; each fixable one is run once per button.
    if (!fixFor(p, context)) continue;
    for (FixButton button : {FixButton::Primary, FixButton::Secondary}) {
      // Each button run gets its own budget, which also covers the reanalysis below.
      const fuzz::TimeBudget budget(input.text.size());
      const FixOutcome out = runFix(p, button, context);
      budget.check("the fix of \"" + p.msg + "\"");
      if (!out.changed) continue;
      fuzz::check(out.text != input.text, "a fix that changes something", p.msg);
      // The output is capped: a 1000-byte text allows up to 2 × 1000 + 4096 = 6096 bytes.
      fuzz::check(out.text.size() <= 2 * input.text.size() + 4096, "fix output size", p.msg);
      previewChange(input.text, out.text);
      // With the post-increment, only the first four changing fixes (reanalysed 0 to 3) are
      // analysed again.
      if (reanalysed++ >= 3) continue;
      AnalysisInput again = input;
      again.text = out.text;
      const AnalysisResult fixed = analyse(again);
      budget.check("the analysis after the fix of \"" + p.msg + "\"");
      fuzz::checkMoves(fixed.out);
      fuzz::checkProblems(fixed.er, again.text);
    }
  }
  return 0;
}
