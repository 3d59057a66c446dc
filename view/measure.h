#pragma once
// Measuring on the graph and the program's limits per tool. The pointer snaps to what a
// machinist would pick (cut ends, corners of the material as cut, arc points, the path, the
// part edge) and two picks give ΔX, ΔZ, the distance along the true profile and the angle.
// The limits are the extents every tool reaches while cutting and while rapid-traversing,
// which the setup sheet prints.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/numfmt.h"
#include "engine/records.h"
#include "machine/settings.h"
#include "machine/stock.h"
#include "view/view.h"

namespace tvx {

// ---- Program limits ----

/// The smallest and largest X, Y and Z of some points; `any` false when there were none.
/// On a lathe X is the diameter in diameter mode, else the radius.
struct Extent {
  bool any = false;
  std::array<double, 3> lo{}, hi{};
  void add(double x, double y, double z);
};

/// One tool key's row: the first line that used it, its feed and rapid extents, its motion time.
struct ToolLimitRow {
  int key = 0;   ///< tool key; 0 for the moves before any T word
  int line = 0;  ///< line of the first move with the key (0-based)
  Extent feed, rapid;
  double time = 0;  ///< sum of t1 − t0 over its moves, seconds
};

/// One row per tool key in the order of first use, and the whole program's extents.
struct ToolLimits {
  std::vector<ToolLimitRow> rows;
  Extent feed, rapid;
};

ToolLimits toolLimits(const std::vector<Move>& moves, const Settings& s);

// ---- The part outline ----

/// The corners and the sampled edge of the lathe material at a playback position, in path
/// space (r, 0, Z), above and below the centre line.
struct PartOutline {
  std::vector<Point> corners;
  std::vector<Point> edge;
};

/// The outline of a material profile while `side` faces the turret: steps larger than the
/// threshold give both their ends, changes of slope (a chamfer's or taper's end) one corner
/// each, and every n-th sample makes the edge.
PartOutline partOutline(const StockProfile& profile, const Settings& s, int side);

/// What the cached outline depends on: the playback position (fraction to 3 decimals), the
/// move count, the stock fields, End A's workshift, the side shown and the sample count.
std::string partOutlineKey(const PlaybackPos& pb, size_t moveCount, const Settings& s, int side,
                           int sampleCount);

// ---- Snapping and results ----

/// What a snap locked onto, in the order the stages try them.
enum class SnapKind { EndPoint, RapidEnd, PartCorner, ArcPoint, OnPath, PartEdge, Free };

/// The user's name of a snap kind: "end point" … "part edge", "free".
const char* snapKindName(SnapKind kind);

struct Snap {
  Point pt;  ///< path space: (r, 0, Z) on a lathe (r below 0 on the mirror side), (X, Y, Z) on a mill
  SnapKind kind = SnapKind::Free;
};

/// The snap at a screen point: the first stage that finds something wins, the nearest
/// candidate within a stage; only moves drawn at the playback position count (the side
/// shown, rapids only when shown, all moves with the ghost on, else those run). A free point
/// only in the front view; none otherwise.
std::optional<Snap> snapAt(double x, double y, const std::vector<Move>& moves, const Settings& s,
                           const ViewState& view, const PlaybackPos& pb, const ViewOptions& opt,
                           const PartOutline& outline);

/// The results between two picks: lathe ΔX (diameter in diameter mode), ΔZ, the distance and
/// the angle from Z; mill ΔX, ΔY, ΔZ and the distance. The numbers are rounded as shown.
struct MeasureResult {
  double dx = 0, dz = 0, d = 0;
  std::optional<double> dy;     ///< mill only
  std::optional<double> angle;  ///< lathe only, degrees, 2 decimals
  std::vector<std::string> lines;
};

MeasureResult measureResults(const Point& p1, const Point& p2, const Settings& s, Unit unit);

/// A pick's label: "X 2  Z -1" on a lathe (X as a diameter in diameter mode), "X 1 Y 2 Z 3" on a mill.
std::string pointLabel(const Point& p, const Settings& s, Unit unit);

/// Adds a pick: a pair already picked is cleared first, so a third click starts a new pair.
void addPick(std::vector<Point>& picks, const Point& p);

/// The lines of the box beside the pointer: the label, "🔒 " and the kind (or "free point")
/// and, with one point picked, the first three results.
std::vector<std::string> hoverLines(const Snap& snap, const std::vector<Point>& picks, const Settings& s,
                                    Unit unit);

/// The message of a pick that found nothing.
inline constexpr const char* kMeasureMissed =
    "Switch to the Front view to measure in open space, or click on the part / tool path";

}  // namespace tvx
