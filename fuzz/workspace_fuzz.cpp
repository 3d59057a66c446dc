// The stored workspace record and its one-time upgrades, and the checks of an opened file:
// reading never fails, what it gives is finite JSON, and the record written back from it
// reads again without loss.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <set>
#include <string>

#include "api/workspace.h"
#include "machine_input.h"
#include "props.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::set<std::string> markers;
  for (const auto& m : upgradeMarkers())
    if (in.ConsumeBool()) markers.insert(m);
  const nlohmann::json machine = in.ConsumeBool() ? fuzz::randomSettings(in) : nlohmann::json();
  const std::string text = in.ConsumeRemainingBytesAsString();
  const fuzz::TimeBudget budget(text.size());

  const WorkspaceStart start = readWorkspace(text, markers, machine);
  fuzz::check(
      start.status == "none" || start.status == "ok" || start.status == "partial" || start.status == "broken",
      "workspace status", start.status);
  fuzz::checkJson(start.record, "the workspace record");
  fuzz::checkJson(start.defaultMachine, "the upgraded default machine");
  if (start.status == "ok" || start.status == "partial") {
    const nlohmann::json stored = buildWorkspace(start.record);
    fuzz::checkJson(stored, "the stored workspace");
    std::set<std::string> all(upgradeMarkers().begin(), upgradeMarkers().end());
    const WorkspaceStart again = readWorkspace(stored.dump(), all, start.defaultMachine);
    fuzz::check(again.status == "ok", "a written record reads back", again.status + ": " + again.message);
  }

  const OpenedText opened = openedFileText(text);
  fuzz::check(opened.text.find('\r') == std::string::npos || !opened.refusal.empty(),
              "opened text line ends");
  saveFileName(text.substr(0, 300), opened.text);
  budget.check("reading the workspace");
  return 0;
}
