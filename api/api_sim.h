#pragma once
// The simulation methods' shared record: the cycle totals as the API answers them. The
// playback methods read the caller's AnalysisState (api/analysis_state.h).
#include "api/api.h"
#include "sim/cycle_time.h"

namespace tvx::api {

/// The cycle totals as the API answers them: {total, cut, rap, ex, skip}.
Json cycleJson(const CycleTotals& totals);

}  // namespace tvx::api
