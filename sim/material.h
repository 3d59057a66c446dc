#pragma once
// Material removal on lathe stock: the tool's real shape (nose radius, flat groove insert,
// drill and centre-drill points) swept along a move's path cuts the stock profile, and the
// material cache rebuilds the profile at any playback position from checkpoints.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/numfmt.h"
#include "engine/records.h"
#include "machine/settings.h"
#include "machine/stock.h"
#include "machine/tools.h"

namespace tvx {

/// Where the tool stood at the end of the display copy's live cut, for drawing the insert.
struct LiveTool {
  double q = 0;         ///< distance of the tool point from End A's raw face
  double r = 0;         ///< radius of the tool point
  double m = 0;         ///< nose radius used for the cut
  bool inside = false;  ///< a boring bar, drill or centre drill (cuts the bore)
  bool groove = false;  ///< a flat groove insert
  bool side2 = false;   ///< cut while End B faced the turret
};

/// A stock profile and, for the display copy only, the live tool and the sample of the last cut's end.
struct MaterialState {
  StockProfile profile;        ///< the material left
  std::optional<LiveTool> lt;  ///< the tool at the end of the live cut; none when no live cut ran
  int lj = -1;                 ///< sample of the live cut's last end mark; -1 when none
};

/// Cuts a lathe stock profile in place along a path-space polyline (radius, 0, Z) with the
/// tool's shape, on side 1 (End A) or 2 (End B); `live` non-null marks the display copy's
/// live cut, which records the tool position and the end mark of its last point there.
void cutMaterial(StockProfile& profile, const std::vector<Point>& polyline, const ToolEntry& tool, int side,
                 const Settings& settings, Unit unit, MaterialState* live = nullptr);

/// The points of a polyline up to a fraction (0 … 1) of its length.
std::vector<Point> partialPolyline(const std::vector<Point>& pts, double fraction);

/// The text that decides whether a cached profile still fits: the stock fields, the
/// workshifts, the sample count and every tool's key, type, nose radius and point sizes.
std::string materialKey(const Settings& settings, const ToolTable& tools, Unit unit);

/// Memory the material cache may spend on checkpoints, in bytes.
constexpr double kCheckpointBudget = 32.0 * 1024 * 1024;

/// Moves between two checkpoints: at least about 40 checkpoints over the list, more while
/// they fit in kCheckpointBudget, never closer than every 4th move.
int checkpointSpacing(int moveCount, int sampleCount);

/// The material after the first n moves of a move list, kept so playback only cuts the moves
/// since the last call, with a copy every k-th move (checkpointSpacing) to restart from.
class MaterialCache {
 public:
  /// The material at move e with fraction f of it run: a fresh copy, with move e's part
  /// already run cut live into it. Call discard() when the move list is changed in place.
  MaterialState at(const std::vector<Move>& moves, int e, double f, const Settings& settings,
                   const ToolTable& tools, Unit unit);
  /// Throws the cache away; the next call starts from the initial profile.
  void discard();
  /// Moves cut into the cached profile (a test and benchmark seam).
  int position() const { return n_; }
  /// Checkpoints held (a test and benchmark seam).
  size_t checkpointCount() const { return checkpoints_.size(); }

 private:
  bool valid_ = false;
  std::string key_;
  const Move* movesData_ = nullptr;
  size_t moveCount_ = 0;
  std::vector<Point> lastPts_;  // the last move's points: a cheap guard against a list rebuilt in place
  int n_ = 0;
  StockProfile profile_;
  std::map<int, StockProfile> checkpoints_;
};

}  // namespace tvx
