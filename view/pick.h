#pragma once
// Hit-test helpers the view's own files share: which moves a pointer may pick and how far a
// screen point is from a drawn segment.
#include <vector>

#include "view/view.h"

namespace tvx {

/// −1 when the lathe is drawn with Z increasing to the left, else 1.
int flipOf(const Settings& s);

/// The screen distance from (x, y) to the segment a–b.
double distToSegment(double x, double y, const ScreenPt& a, const ScreenPt& b);

/// Moves a click or hover may pick: the side shown, rapids only when drawn, and either all
/// moves or only those the playback has reached.
bool pickable(const std::vector<Move>& moves, size_t k, int side, const PlaybackPos& pb,
              const ViewOptions& opt, bool all);

}  // namespace tvx
