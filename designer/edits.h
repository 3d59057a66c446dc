#pragma once
// The edits of the drawing: each takes the state and its inputs, changes the state or leaves
// it exactly as it was, and says so with an outcome whose message is a kind with its values
// (the text is made from it for the page's toast).
#include <optional>
#include <string>
#include <vector>

#include "designer/geometry.h"
#include "designer/model.h"

namespace tvx::designer {

/// What an edit tells the user.
enum class MessageKind {
  None,
  BoxNoSize,           ///< "Drag a box: …"
  ArcNotMove,          ///< "Click a move between two points to make it an arc"
  CornerNotPoint,      ///< "Click a point (a corner) to chamfer or round it"
  TangentNotLine,      ///< "Click a straight line – …"
  TangentParallel,     ///< "Those lines are parallel – …"
  DeleteNothing,       ///< "Click a point or a helper line / circle to delete it"
  SplitArc,            ///< "Can’t split an arc – make it straight first"
  CutOrder,            ///< "The start has to come before the end (face → chuck)"
  RightClickNothing,   ///< "Right-click a point (start / end the cut, connect) or a move (disconnect)"
  TypeNothing,         ///< "Type Z and/or X, e.g. Z-1.56 X7.05"
  TypeWithA,           ///< "With A, give either X or Z (not both) – …"
  TypeNoX,             ///< "At {angle}° the line never changes X – give a Z instead"
  TypeNoZ,             ///< "At {angle}° the line never changes Z – give an X instead"
  TypeBehind,          ///< "At {angle}° the line goes the other way – check the angle"
  ZMaxMissing,         ///< "Type the raw material length and the finished length"
  ZMaxShort,           ///< "The raw material is shorter than finished + .120 – check the lengths"
  BadRow,              ///< "Row {number}: {message}" (`text`)
  FilletPut,           ///< "R{radius} put on point {number}" (`a`, `index`)
  TangentCircleAdded,  ///< "Tangent circle added – …"
  PointAdded,          ///< "Point {number} added – …" (`index`)
  ZMaxSet,             ///< "Document Control: Z Max {zmax}, Z Min {zmin}" (`a`, `b`)
  StockSet,            ///< "Stock & Machine set to Ø{od} × {len}" (`a`, `b`)
  ShowOn,              ///< "The drawn part shows on the simulator graph (dashed)"
  ShowOff,             ///< "Hidden on the simulator graph"
  NoSuchPoint,         ///< a point index that is not in the profile (`index`, `side`)
  NoSuchHelper,        ///< a helper index that is not in the list (`index`)
  BadOption,           ///< an option value out of its range (`text` names the rule)
};

/// A message kind with the values its text needs.
struct Message {
  MessageKind kind = MessageKind::None;
  double a = 0, b = 0;  ///< numbers of the text
  int index = 0;        ///< a point or row index (0-based; the text shows index + 1)
  Side side = Side::Od;
  std::string text;  ///< the typed angle in shortest form, or the ready text of a row fault
};

/// The message as the page shows it; numbers in the designer number format of the unit.
std::string messageText(const Message& m, Unit unit);

/// Whether an edit was made, and what to tell.
struct Outcome {
  bool done = false;
  Message msg;
};

/// Line tool: appends a point to the active profile unless it repeats the last one.
Outcome addPoint(DesignerState& s, const XZ& at);

/// Drags point `i` of a profile to a new position.
Outcome movePoint(DesignerState& s, Side p, int i, const XZ& to);

/// A points-table edit: any of position, corner kind ('C', 'R', or 0 for sharp), size, chamfer
/// angle, move direction (0 straight, 2 or 3) and arc radius.
struct PointFields {
  std::optional<double> x, z;
  std::optional<char> c;
  std::optional<double> v, ang;
  std::optional<int> g;
  std::optional<double> R;
};

/// Sets fields of point `i`: a new corner takes `cs` (a new chamfer the angle `ca`), sizes
/// only above 0, a new arc the proposed radius.
Outcome setPoint(DesignerState& s, Side p, int i, const PointFields& f);

/// Delete tool: removes a point or a helper, or makes an arc move straight.
Outcome deleteAt(DesignerState& s, const std::optional<Hit>& hit);

/// Arc tool: straight → arc bulging out → the other direction → straight.
Outcome cycleArc(DesignerState& s, const std::optional<Hit>& hit);

/// Corner tool: sharp → chamfer → fillet of the same size → sharp.
Outcome cycleCorner(DesignerState& s, const std::optional<Hit>& hit);

/// The point box: "Z-1.56 X7.05", or one of X and Z with an angle A from the last point.
Outcome typePoint(DesignerState& s, const std::string& text);

/// Shape box: the section between the box's Z edges becomes the box's diameter.
Outcome applyShapeBox(DesignerState& s, const XZ& a, const XZ& b);

/// Adds a helper item; a construction line without its own angle takes `xla`.
Outcome addHelper(DesignerState& s, HelperItem item, bool hasAngle);

/// Tangent tool: the circle of radius `tr` touching two picked lines that lies nearest `at`;
/// a fillet on the shared point of two neighbouring moves, else a helper circle.
Outcome placeTangent(DesignerState& s, const std::optional<Hit>& first, const std::optional<Hit>& second,
                     const XZ& at);

/// "Disconnect": a new point on a straight move, nearest `at`.
Outcome splitMove(DesignerState& s, const std::optional<Hit>& hit, const XZ& at);

/// "Connect": removes an interior point.
Outcome joinAt(DesignerState& s, Side p, int i);

/// The cut range markers: start here, end here, or the whole profile.
enum class CutMark { Start, End, Whole };

/// Sets a cut range marker on point `i`.
Outcome markCut(DesignerState& s, CutMark mark, Side p, int i);

/// A Geometry Expert edit: the profile becomes what the rows make; the rows are kept.
Outcome setRows(DesignerState& s, Side p, const std::vector<GeoElement>& rows);

/// The Document Control fields.
enum class StockField { ZMin, ZMax, Xd, Id };

/// Types a Document Control field.
Outcome setStockField(DesignerState& s, StockField field, const std::string& text);

/// "Work out Z Max from the print": Z Max from the raw and finished lengths.
Outcome zMaxFromPrint(DesignerState& s, const std::string& raw, const std::string& finished, bool tube);

/// The stock fields of the machine settings: diameter `a`, bore `id`, length `b`, face stock `fa`.
struct MachineStock {
  double a = 0, id = 0, b = 0, fa = 0;
};

/// "⟵ From Stock & Machine".
Outcome stockFromMachine(DesignerState& s, const MachineStock& m);

/// "⟶ To Stock & Machine": the values to write (`ptype` "hole" with a bore, else "bar").
struct StockToMachine {
  double a = 0, id = 0, b = 0;
  std::string ptype;
};
Outcome stockToMachine(const DesignerState& s, StockToMachine& out);

/// Opening the designer: the select tool, and on a lathe with nothing drawn the machine's stock.
Outcome openDesigner(DesignerState& s, const MachineStock& m, bool lathe);

/// "Clear {profile}": erases the active profile.
Outcome clearProfile(DesignerState& s);

/// The drawing options; absent ones stay.
struct Options {
  std::optional<Side> act;
  std::optional<std::string> tool, view;
  std::optional<double> snap, cs, ca, xla, tr;
};

/// Sets options; a value out of its range refuses them all.
Outcome setOptions(DesignerState& s, const Options& o);

/// The palette's show button: the drawing on the simulator graph or not.
Outcome toggleShow(DesignerState& s);

}  // namespace tvx::designer
