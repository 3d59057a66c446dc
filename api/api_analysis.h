#pragma once
// The analysis cycle at the API edge: its arguments read into an AnalysisInput and its
// result written as a record. The WebAssembly binding uses the same steps so that the page
// gets the move list as flat arrays while everything else matches the `analyse` method.
#include "api/api.h"
#include "checks/analysis.h"

namespace tvx::api {

/// Reads {text, settings?, tools?, defaults?, unit?, closed?, ignored?, typing?, mcodes?, pb?, count?};
/// BadArgs names a bad one.
AnalysisInput analysisInputArg(const Json& args);

/// The result as the `analyse` answer; without moves the `out` field is left out, and without
/// line positions `lnpos` (for a caller that writes them as text).
Json analysisJson(const AnalysisResult& result, bool withMoves, bool withLinePositions = true);

/// The whole `analyse` answer: the result as a record with each problem's tip from the catalogue.
Json analysisAnswer(const AnalysisInput& in, const AnalysisResult& result, bool withMoves,
                    bool withLinePositions = true);

/// Keeps the run as the caller's last analysis (its moves and problems are moved there).
void keepAnalysis(const AnalysisInput& in, AnalysisResult&& result, AnalysisState& state);

}  // namespace tvx::api
