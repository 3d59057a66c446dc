#pragma once
// The lathe stock along Z: where the raw faces, jaws, chuck and rest sit, the row of samples
// the material model keeps, and the initial material profile (solid bar, tube, roll with
// recessed heads, roll with stepped journals) that the simulation then cuts.
#include <string>
#include <vector>

#include "engine/numfmt.h"
#include "machine/settings.h"

namespace tvx {

/// How finely the lathe stock is sampled along its length.
struct StockSamples {
  int count = 400;     ///< number of intervals; samples are 0 … count (count + 1 values)
  double spacing = 0;  ///< Δ = b ÷ count, the distance between neighbouring samples
};

/// Sample count max(400, min(96000, ceil(b ÷ pitch))), pitch 0.0015 in or 0.04 mm; a `b` that
/// is 0 or not a number counts as 1.
StockSamples stockSamples(const Settings& s, Unit unit);

/// The Z of sample k (fractional allowed) while `side` faces the turret.
double sampleZ(const Settings& s, const StockSamples& n, int side, double k);

/// The fractional sample index of a Z while `side` faces the turret.
double sampleAt(const Settings& s, const StockSamples& n, int side, double z);

/// The nearest whole sample to a Z, held to 0 … count.
int nearestSample(const Settings& s, const StockSamples& n, int side, double z);

/// Where the stock and the workholding sit along Z for the side facing the turret
/// (Z0 = that end's finished face, +Z towards the turret); radii are from the axis.
struct LatheGeometry {
  double workshift = 0;      ///< W, the workshift of the side
  double rawFace = 0;        ///< raw face of the turret end: Z = W
  double chuckEnd = 0;       ///< chuck end of the part: W − b
  double jawFace = 0;        ///< where the part enters the jaws: W − b + jg
  double jawBack = 0;        ///< back of the jaws: jaw face − jl
  double jawInner = 0;       ///< jaw radius at the stock surface: a/2
  double jawOuter = 0;       ///< jaw top: a/2 + jh
  double chuckFront = 0;     ///< chuck body front: the back of the jaws
  double chuckBack = 0;      ///< chuck body back: chuck front − 0.4 × cd
  double chuckRadius = 0;    ///< cd/2
  double restZ = 0;          ///< steady rest centre (normally −srz)
  double restHalfWidth = 0;  ///< srw/2 either side of the rest centre
  double restHeight = 0;     ///< srh above the part's current outer radius
  double homeX = 0;          ///< turret start X (hx, in the program's X convention)
  double homeZ = 0;          ///< turret start Z (hz)
};

/// The lathe geometry along Z for the side (1 = End A, 2 = End B) facing the turret.
LatheGeometry latheGeometry(const Settings& s, int side);

/// The material of lathe stock: per sample the outer radius, the bore radius and the exact
/// distance from End A's raw face at which a cut ended there (NaN = no mark).
struct StockProfile {
  StockSamples samples;   ///< count and spacing; the arrays hold count + 1 values
  std::vector<float> od;  ///< outer radius; material exists only where od > id
  std::vector<float> id;  ///< inner radius (bore)
  std::vector<float> eu;  ///< end-of-cut mark, NaN where none
};

/// One journal of a roll: a diameter stepped down from the body, reaching `length` from Z0.
struct Journal {
  double diameter = 0;
  double length = 0;
};

/// Reads the journal list ("1.165x2.75, 1.528x4"): items split at commas or semicolons, each
/// at x, ×, * or spaces; only items of two numbers both above 0 count; shortest first.
std::vector<Journal> parseJournals(const std::string& text);

/// The part of the material cache key that comes from Settings: every field the initial
/// profile depends on (a, b, id, rcd, rcz, rce, stp, stpe, stpr, both workshifts, the count).
std::string profileKey(const Settings& s, Unit unit);

/// The initial profile of lathe stock (bar, tube, recessed heads, journals with the blend);
/// a mill has no profile (empty arrays).
StockProfile initialProfile(const Settings& s, Unit unit);

}  // namespace tvx
