#pragma once
// The view's argument records, shared by the API files that work on the backplot: the view,
// the playback position, the view options and the material drawn at a position.
#include "api/analysis_state.h"
#include "api/api.h"

namespace tvx::api {

/// The view record {yaw, pitch, s, px, py, w, h}; a size or scale that is not positive is refused.
ViewState viewArg(const Json& args);

/// A view as its record.
Json viewJson(const ViewState& v);

/// The playback position under "pb", the start when absent.
PlaybackPos pbArg(const Json& args);

/// The view options under "opt" (what is drawn and the colour scheme).
ViewOptions optArg(const Json& args);

/// The material drawn at a playback position: the playback's own cache, the last position kept
/// so that a redraw at the same place does not cut again. Empty without lathe stock.
FrameMaterial materialAt(AnalysisState& st, const PlaybackPos& pb);

}  // namespace tvx::api
