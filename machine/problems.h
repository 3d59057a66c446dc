#pragma once
// How the problem list is shown: the severity of each problem, which problems count as crash
// risks, the tool tag of a row and the likeness key of "Ignore all like this". Pure functions
// of the Problem records, so the page, the command line and the tests sort them the same way.
#include <string>
#include <string_view>

#include "engine/records.h"
#include "machine/tools.h"

namespace tvx {

/// Severity of a problem: "c" critical (no warning flag), "n" a note, "w" a warning.
std::string problemCategory(const Problem& problem);

/// True for a crash risk: a critical problem whose message begins with "CRASH".
bool isCrashRisk(const Problem& problem);

/// The tool tag of a row ("T0101 · OD ROUGH"), or "" when the problem has no tool or its
/// message is program-wide.
std::string problemToolTag(const Problem& problem, const ToolTable& tools);

/// The key that "Ignore all like this" compares: every number replaced by #, every “…”
/// quotation by “…”, then the first 60 characters.
std::string likenessKey(std::string_view message);

}  // namespace tvx
