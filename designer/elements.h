#pragma once
// The Geometry Expert form of a profile: lines through a point at an angle, chamfers and
// fillets between them, and circles between two lines, as a CAM system's table lists them.
// Both directions of the conversion: points to rows and rows back to points.
#include <string>
#include <vector>

#include "designer/model.h"

namespace tvx::designer {

/// Why a row makes no point.
enum class RowFault {
  ChamferNeedsSize,
  FilletNeedsSize,
  LineNeedsPoint,
  ParallelLines,
  CircleNeedsData,
  CircleNeedsLine,
  LineMissesCircle,
  CircleMissesLine,
};

/// The message of a row fault ("This line is parallel to the one before – they never meet").
std::string rowFaultText(RowFault fault);

/// The rows of a profile. A profile whose first (last) move is radial starts (ends) with a
/// line along Z through its first (last) point, so that the way back keeps that point.
std::vector<GeoElement> profileToElements(const Profile& pts, Side side);

/// The profile the rows make, up to the first bad row.
struct RowsProfile {
  Profile pts;
  int bad = -1;                  ///< index of the first bad row, −1 when none
  std::vector<RowFault> faults;  ///< the bad row's fault (empty when none)
};

/// The points the rows make, in one pass that stops at the first bad row. A point equal to
/// the one before (within 1e-7) is not repeated.
RowsProfile elementsToProfile(const std::vector<GeoElement>& rows, Side side);

/// "Row {number}: {message}" for the first bad row, "" when none.
std::string rowsNote(const RowsProfile& made);

}  // namespace tvx::designer
