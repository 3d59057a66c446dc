#pragma once
// The Part Designer's drawing model: the finished part's OD and bore profiles as chains of
// corner points, helper geometry, the raw stock of "Document Control", the cut ranges and
// the options of the drawing tools. X is a diameter in every stored record; the geometry
// works on the true half section (z, r) with r = X / 2. Records are plain values; reading
// and writing them as JSON happens at the API edge.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "designer/operations.h"
#include "engine/numfmt.h"

namespace tvx::designer {

/// Which profile: the outside ("od") or the bore ("bo").
enum class Side { Od, Bore };

/// "od" or "bo".
const char* sideName(Side side);

/// A position as stored: diameter `x` and `z`.
struct XZ {
  double x = 0, z = 0;
  bool operator==(const XZ&) const = default;
};

/// A chamfer ('C') or fillet ('R') on a point; `ang` is the chamfer's angle from the Z axis (45 when absent).
struct Corner {
  char t = 'C';
  double v = 0;
  std::optional<double> ang;
  bool operator==(const Corner&) const = default;
};

/// The move from a point to the next as an arc: `g` 2 clockwise, anything else counter-clockwise.
struct Arc {
  int g = 3;
  double R = 0;
  bool operator==(const Arc&) const = default;
};

/// One corner point of a profile.
struct ProfilePoint {
  double x = 0;             ///< diameter, ≥ 0
  double z = 0;             ///< Z; the part lies toward negative Z
  std::optional<Corner> c;  ///< a corner, effective on interior points between straight moves
  std::optional<Arc> a;     ///< the move to the next point is this arc; none = straight
  bool operator==(const ProfilePoint&) const = default;
};

/// A profile, face → chuck.
using Profile = std::vector<ProfilePoint>;

/// The raw stock ("Document Control").
struct Stock {
  double od = 8;      ///< stock outside diameter ("Xd")
  double id = 0;      ///< stock bore diameter; 0 = solid bar
  double len = 12;    ///< raw stock length
  double face = .06;  ///< stock beyond the finished face ("Z Max"), ≥ 0
  std::string name;   ///< part name
  std::string mat;    ///< material name, or empty
  bool operator==(const Stock&) const = default;
};

/// Z Min of the stock: −(len − face).
double zMin(const Stock& st);

/// Helper geometry kinds: point "pt", line "ln", circle "ci", construction line "xl".
enum class HelperKind { Point, Line, Circle, ConstructionLine };

/// "pt", "ln", "ci" or "xl".
const char* helperKindName(HelperKind k);

/// Helper geometry: drawn and snapped to, never machined.
struct HelperItem {
  HelperKind t = HelperKind::Point;
  XZ a;            ///< the point, a line's start, a circle's centre, a point on a construction line
  XZ b;            ///< a line's end
  double r = 0;    ///< a circle's true radius
  double ang = 0;  ///< a construction line's angle in degrees from +Z toward +X
  bool operator==(const HelperItem&) const = default;
};

/// Kinds of Geometry Expert rows: line, chamfer, fillet, circle (arc).
enum class GeoKind { Line, Chamfer, Fillet, Circle };

/// One row of the Geometry Expert form of a profile. Empty cells are absent.
struct GeoElement {
  GeoKind t = GeoKind::Line;
  std::optional<double> ang;                 ///< line: degrees, 180 toward the chuck; chamfer: its angle
  std::optional<double> lpz, lpx, epz, epx;  ///< line: a point it passes through, another one (diameters)
  std::optional<double> v;                   ///< chamfer or fillet size
  bool cw = false;                           ///< circle: clockwise ("cw") or counter-clockwise ("ccw")
  std::optional<double> r, cpz, cpx;         ///< circle: radius and centre (diameter)
  bool operator==(const GeoElement&) const = default;
};

/// A cut range: first point index and last (absent = to the last point).
struct CutRange {
  int first = 0;
  std::optional<int> last;
  bool operator==(const CutRange&) const = default;
};

/// The machining record `ops`: the program settings under the list, the operations and the
/// cut ranges. Absent numbers take their fallbacks when a program is written.
struct Ops {
  std::optional<CutRange> odR, boR;
  std::optional<double> mx = 621;                        ///< "Max RPM (G50)"; empty or 0 = 621
  std::string gear = "M42";                              ///< "Gear", appended to every G50 line
  std::optional<double> clr = .1;                        ///< "Clearance"; empty or 0 = .1
  std::optional<double> home = 5;                        ///< "Z after each tool"; empty or 0 = 5
  std::vector<Operation> list = defaultOperationList();  ///< the tiles, in machining order
  /// Members this build does not read (the older per-kind records among them), as name and
  /// JSON text, kept as they came.
  std::vector<std::pair<std::string, std::string>> other;
  bool operator==(const Ops&) const = default;
};

/// One workgroup of an imported CAM part file.
struct Workgroup {
  long long id = 0;
  std::string name;
  long long n = 0;
  bool operator==(const Workgroup&) const = default;
};

/// The last CAM part file import.
struct VncImport {
  std::string file;
  std::vector<Workgroup> wgs;
  long long part = 0, stock = 0;
  bool operator==(const VncImport&) const = default;
};

/// The Geometry Expert cache of one profile: the rows last edited (`ger`) and the points they
/// made (`gerP`, stored as their text). While the profile still holds those points the table
/// shows these rows rather than rows made afresh from the points.
struct GeoCache {
  std::vector<GeoElement> rows;
  Profile made;
  bool operator==(const GeoCache&) const = default;
};

/// The caches of both profiles; absent = none.
struct GeoCaches {
  std::optional<GeoCache> od, bo;
  bool operator==(const GeoCaches&) const = default;
};

/// The drawing itself: what a program tab keeps and what undo restores part of.
struct Drawing {
  Stock st;
  Profile od, bo;
  std::vector<HelperItem> geo;
  Side act = Side::Od;
  std::optional<VncImport> vnc;
  GeoCaches ger;  ///< `ger` and `gerP`
  bool operator==(const Drawing&) const = default;
};

/// The whole model of the page (one for all tabs; the drawing follows the current tab).
struct DesignerState {
  Drawing d;
  std::string tool = "sel";      ///< palette tool
  double snap = .125;            ///< grid step; 0 = off
  double cs = .03;               ///< corner size of the corner tool and new corners
  double ca = 30;                ///< chamfer angle of new chamfers: 30, 45 or 60
  int show = 1;                  ///< 1 = draw the part on the simulator graph
  Ops ops;                       ///< machining record with the cut ranges
  std::string view = "pts";      ///< side table: "pts" or "ge"
  double xla = 0;                ///< angle of new construction lines, [0, 180)
  double tr = .25;               ///< radius of the tangent-circle tool
  std::optional<long long> tab;  ///< `_tab`: the program tab whose drawing is loaded
  bool operator==(const DesignerState&) const = default;
};

/// The copy of the drawing a program tab keeps (`PD`).
struct DrawingSnapshot {
  Drawing d;
  std::optional<CutRange> odR, boR;  ///< `R`
  bool operator==(const DrawingSnapshot&) const = default;
};

/// A fresh state: every default, `ops` holding the program settings' defaults.
DesignerState defaultState();

/// The blank drawing a tab without a drawing loads.
Drawing blankDrawing();

/// True when the drawing has points or helpers.
bool isDrawing(const Drawing& d);

/// The tab's copy of the drawing, or none when there is nothing drawn.
std::optional<DrawingSnapshot> snapshot(const DesignerState& s);

/// The profile of a side.
Profile& profileOf(Drawing& d, Side side);
const Profile& profileOf(const Drawing& d, Side side);

/// The cut range of a side.
std::optional<CutRange>& cutRangeOf(Ops& ops, Side side);

/// Drops cut ranges the points no longer hold: a last index past the last point becomes
/// absent, and a range whose start is not before its end (or that covers the whole profile) goes.
void fitCutRanges(DesignerState& s);

// ---- Numbers ----

/// The designer number format: 4 decimals (3 in millimetres), trailing zeros dropped, "2.", ".5", "0.".
std::string designerNumber(double value, Unit unit);

/// A typed number: `[-]A/B` of whole numbers, else a decimal read from the start of the text
/// ("1.5 in" = 1.5); none when the text holds no number.
std::optional<double> typedNumber(const std::string& text);

/// The shortest text that reads back as the same number ("180", "30.5", "0.1").
std::string shortestText(double value);

/// "Part stock is drawn from these: Z{face} → Ø{od} → Z{zmin} → Ø{id} ({len} long)".
std::string stockNote(const Stock& st, Unit unit);

/// "All sizes are in {units}. X is a diameter, Z0 is the finished face."
std::string unitsNote(Unit unit);

}  // namespace tvx::designer
