#pragma once
// Vector helpers of the half section shared by the geometry, the Geometry Expert rows and the
// edits; not part of the library's interface.
#include <cmath>
#include <optional>
#include <vector>

#include "designer/geometry.h"

namespace tvx::designer {

inline ZR add(ZR a, ZR b) { return {a.z + b.z, a.r + b.r}; }
inline ZR sub(ZR a, ZR b) { return {a.z - b.z, a.r - b.r}; }
inline ZR scale(ZR a, double f) { return {a.z * f, a.r * f}; }
inline double dot(ZR a, ZR b) { return a.z * b.z + a.r * b.r; }
inline double length(ZR a) { return std::hypot(a.z, a.r); }
/// The cross product in the (z, r) plane: positive when b lies counter-clockwise of a.
inline double cross(ZR a, ZR b) { return a.z * b.r - a.r * b.z; }

/// An infinite line: a point and a unit direction.
struct InfiniteLine {
  ZR p, d;
};

/// The unit direction of an angle in degrees from +Z toward +X.
ZR directionOf(double degrees);

/// Where two infinite lines meet; none when their directions' cross product is below 1e-12.
std::optional<ZR> meetLines(const InfiniteLine& a, const InfiniteLine& b);

/// The line through two points; none when they coincide.
std::optional<InfiniteLine> lineThrough(ZR a, ZR b);

/// The straight moves of a profile as infinite lines.
std::vector<InfiniteLine> straightMoves(const Profile& pts);

/// Every point a snap may land on: profile points, helper points and ends, circle centres and
/// quadrants, construction-line crossings and the stock corners.
std::vector<XZ> snapCandidates(const DesignerState& s);

}  // namespace tvx::designer
