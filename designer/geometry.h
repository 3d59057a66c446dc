#pragma once
// The geometry of a profile: corners built into exact tangent points, arcs with their
// centres, the flattened outline, and the canvas mapping with snapping and hit testing.
// Everything is computed on the true half section (z, r), r = X / 2, and given back as
// [diameter, z]; no square root sees a negative number, so no NaN leaves this file.
#include <optional>
#include <string>
#include <vector>

#include "designer/model.h"

namespace tvx::designer {

/// A point or direction of the half section: Z and radius.
struct ZR {
  double z = 0, r = 0;
};

/// The half-section point of a stored position.
inline ZR toZR(const XZ& p) { return {p.z, p.x / 2}; }
inline ZR toZR(const ProfilePoint& p) { return {p.z, p.x / 2}; }

/// The stored position of a half-section point.
inline XZ toXZ(const ZR& p) { return {2 * p.r, p.z}; }

/// One piece of an expanded profile: a line, or an arc with its direction and radius.
struct ProfileSegment {
  bool arc = false;  ///< "A" when true, "L" otherwise
  XZ a, b;           ///< start and end
  int g = 3;         ///< arcs: 2 clockwise, 3 counter-clockwise
  double R = 0;      ///< arcs: radius (a fillet's is the one it was built with)
};

/// The profile with its corners built and its arcs kept.
std::vector<ProfileSegment> expandProfile(const Profile& pts);

/// The profile as a polyline, arcs cut into chords of 3.75° at most; the points themselves
/// when nothing expands.
std::vector<XZ> flattenProfile(const Profile& pts);

/// An arc's centre and the radius actually used (at least half the chord).
struct ArcCentre {
  ZR c;
  double R = 0;
};

/// The centre of the short arc from `a` to `b`: left of the chord for direction 3, right for
/// 2; none for a chord of 1e-9 or less.
std::optional<ArcCentre> arcCenter(ZR a, ZR b, double R, int g);

/// The designer canvas: `s` canvas pixels per unit, (`ox`, `oy`) the drawing point (Z,
/// radius) at the canvas centre, `w` × `h` the canvas backing size, `dpr` canvas pixels per
/// layout pixel.
struct CanvasView {
  double s = 40, ox = 0, oy = 0, w = 800, h = 600, dpr = 1;
};

/// A canvas pixel.
struct Pixel {
  double x = 0, y = 0;
};

/// Where a stored position shows on the canvas.
Pixel toCanvas(const CanvasView& v, const XZ& p);

/// The stored position under a canvas pixel (unrounded, the diameter may be negative).
XZ fromCanvas(const CanvasView& v, const Pixel& px);

/// How a position was snapped.
enum class SnapHow { None, Point, Line, Grid };

/// "", "point", "line" or "grid".
const char* snapHowName(SnapHow how);

/// A snapped position.
struct Snap {
  double x = 0, z = 0;
  SnapHow how = SnapHow::None;
};

/// The snapped position under a canvas pixel: a point candidate within 10 scaled pixels
/// unless the grid point is closer, else a construction line, else the reference's height or
/// Z, else the grid. `ref` is the last profile point while drawing or a two-click tool's first click.
Snap snapPoint(const DesignerState& s, const CanvasView& v, Pixel at, const std::optional<XZ>& ref);

/// What a click is on.
enum class HitKind { Point, Move, Helper };

/// A hit: a profile point `i`, the move from point `i` to `i` + 1, or helper `i`.
struct Hit {
  HitKind k = HitKind::Point;
  Side p = Side::Od;
  int i = 0;
  bool operator==(const Hit&) const = default;
};

/// The item under a canvas pixel within 9 scaled pixels: the nearest profile point wins
/// outright, else the nearest move or helper.
std::optional<Hit> hitTest(const DesignerState& s, const CanvasView& v, Pixel at);

// ---- Small helpers the edits share ----

/// The radius of a new arc on a move: 0.75 × the chord's true length, 4 decimals.
double proposedArcRadius(const ProfilePoint& a, const ProfilePoint& b);

/// The direction (2 or 3) whose arc of radius R bulges out of the part on this side.
int bulgingOutDirection(const ProfilePoint& a, const ProfilePoint& b, double R, Side side);

/// `v` rounded to `decimals` places.
double roundTo(double v, int decimals);

}  // namespace tvx::designer
