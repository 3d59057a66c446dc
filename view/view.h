#pragma once
// The backplot's geometry: the projection of path space onto the screen, the bounds and the
// fit, the hit tests of the pointer, the material outline as it is drawn (decimated when many
// samples share a pixel, clipped to the visible range when zoomed in), the tool outlines
// (insert at real size, holder, boring bar, drill point) and the whole picture of one frame as
// a display list of screen-space shapes and labels. The page only strokes and fills what this
// hands it, so the drawing rules live here and are tested here.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/numfmt.h"
#include "engine/records.h"
#include "machine/settings.h"
#include "machine/stock.h"
#include "machine/tools.h"

namespace tvx {

/// The view: turn (radians), scale in screen pixels per unit, pan in pixels, canvas size in CSS pixels.
struct ViewState {
  double yaw = 0, pitch = 0;
  double s = 50;
  double px = 0, py = 0;
  double width = 800, height = 600;
};

/// A point in view space: h across, v up, d towards the viewer before the turn.
struct ViewPt {
  double h = 0, v = 0, d = 0;
};

/// A screen pixel.
struct ScreenPt {
  double x = 0, y = 0;
};

/// A lathe path point (radius r, Z) in view space: (flip × z, r, 0); pass −r for the mirror side.
ViewPt latheViewPoint(double r, double z, int flip);

/// A mill path point (x, y, z) in view space: (x, z, −y).
ViewPt millViewPoint(const Point& p);

/// A path-space point in view space for the machine type of the settings.
ViewPt viewPoint(const Settings& s, const Point& p);

/// View space to screen pixels with the view's turn, scale and pan.
ScreenPt project(const ViewState& view, const ViewPt& p);

/// The playback position: next move `i`, fraction `f` of it already run.
struct PlaybackPos {
  int i = 0;
  double f = 0;
};

/// The current move: `i` while f > 0, else `i` − 1; −1 when there is none.
int currentMove(const std::vector<Move>& moves, const PlaybackPos& pb);

/// The side shown: the current move's side (1 when there is none).
int sideShown(const std::vector<Move>& moves, const PlaybackPos& pb);

/// Home in path space: (hx, hy, hz), hx halved on a lathe in diameter mode.
Point homePoint(const Settings& s);

/// The point at a fraction of a polyline's length.
Point pointAlong(const std::vector<Point>& pts, double f);

/// The tool position at the playback position (home when there are no moves).
Point toolPosition(const std::vector<Move>& moves, const PlaybackPos& pb, const Settings& s);

/// The bounds box in view space and its diagonal (1 when 0).
struct Bounds {
  ViewPt lo, hi;
  double diagonal = 10;
};

/// Bounds of the stock outline, the chuck's back end, the feed moves (all moves when there is
/// no feed move) and home when there are no moves, stopped at the chuck body's back end.
Bounds viewBounds(const Settings& s, const std::vector<Move>& moves, int side);

/// The view fitted to the bounds: scale from the diagonal, bounds centred, and with the chuck on
/// the chuck body's back end 28 pixels from the left edge.
ViewState fitView(ViewState view, const Bounds& bounds, const Settings& s, int side);

/// Zoom by factor f about a screen point; nullopt when the scale would leave 0.0001 … 10,000,000.
std::optional<ViewState> zoomAbout(const ViewState& view, double f, double x, double y);

/// The view panned (zoom and turn kept) to put a path-space point at the canvas centre, or none when the
/// point already lies inside the canvas less `margin` pixels on every side.
std::optional<ViewState> panToShow(const ViewState& view, const Settings& s, const Point& p, double margin);

/// What the page draws and which moves a click or a hover may pick.
struct ViewOptions {
  bool cut = true, ctool = true, fade = true, rap = true, ghost = true, pts = false, grid = true;
  bool cimco = true;  ///< the "CIMCO style (blue)" scheme; false = "Tornavix" (mp)
};

/// The nearest drawn move whose polyline passes within `radius` pixels of (x, y); −1 for none.
/// Only moves of the side shown, rapids only when shown, all moves with `ghost` else those run.
int nearestMove(const std::vector<Move>& moves, const Settings& s, const ViewState& view,
                const PlaybackPos& pb, const ViewOptions& opt, double x, double y, double radius);

/// A hovered end point: move index and whether it is the move's start.
struct EndPointHit {
  int move = -1;
  bool start = false;
};

/// The nearest start or end point of a drawn move within `radius` pixels (starts only for the
/// first move and after a hidden rapid); move −1 for none.
EndPointHit nearestEndPoint(const std::vector<Move>& moves, const Settings& s, const ViewState& view,
                            const PlaybackPos& pb, const ViewOptions& opt, double x, double y, double radius);

/// The tip and the coordinate strip of a hovered point.
struct HoverText {
  std::vector<std::string> tip;  ///< "End of line 12", "G1", "X 1.2500", "Z -0.5000", "F 0.0080", "T0101"
  std::string strip;             ///< "X 1.2500  Z -0.5000 · end of line 12 G1"
};

/// The readout of a hovered end point of a move.
HoverText hoverText(const Move& move, bool start, const Settings& s, Unit unit);

/// The last cut's tool position as the material model records it (distance q from End A's raw
/// face, radius, nose radius, inside, flat groove, on side 2).
struct CutTool {
  double q = 0, r = 0, m = 0;
  bool inside = false, groove = false, side2 = false;
};

/// One line of the material outline in world coordinates (Z, radius), upper half.
using OutlinePath = std::vector<std::pair<double, double>>;

/// The material outline of one frame.
struct MaterialOutline {
  OutlinePath outer, inner;  ///< the outer line and the inner line (clipped to the outer)
  bool bore = false;         ///< some visible sample has a bore
  bool closeStart = true;    ///< close the face at the first sample (not clipped off)
  bool closeEnd = true;      ///< close the face at the last sample
  bool decimated = false;    ///< four or more samples per pixel: groups of Q samples
  int first = 0, last = 0;   ///< the sample range drawn
  int q = 1;                 ///< the group size when decimated
};

/// Extracts the outline of the profile for the side shown at the view's scale (decimation,
/// visible range, shoulders at exact end marks, the refinement near the tool).
MaterialOutline materialOutline(const StockProfile& profile, const Settings& s, int side,
                                const ViewState& view, const std::optional<CutTool>& tool);

/// A closed or open outline in world (Z, radius) coordinates.
using WorldPath = std::vector<std::pair<double, double>>;

/// The edge length of an insert at real size: IC ÷ sin(angle) for the rhombic inserts, IC × √3
/// for the triangle, IC ÷ 0.9 round; 0.36 in (9 mm) without IC.
double insertEdgeLength(const ToolEntry& tool, Unit unit);

/// The insert at real size with its sharp corner set by the nose at the programmed point (z, r):
/// side +1 for outside tools, −1 for a normal boring bar. Round inserts give a 32-point circle.
WorldPath insertAtRealSize(const ToolEntry& tool, double z, double r, int side, Unit unit);

/// The holder block of a turning tool (shank `hw` wide along Z, up to X + `hl`); empty when not drawn.
WorldPath holderOutline(const ToolEntry& tool, double z, double r, Unit unit);

/// The drill or centre-drill outline: the point profile then the body, mirrored about the tool's radius.
WorldPath drillOutline(const ToolEntry& tool, double z, double r);

/// A boring bar: the bar, the holder block beyond the stick-out and (without an insert) a tip triangle.
struct BoringBarShape {
  WorldPath bar, holder, tip;
  double labelZ = 0, labelR = 0;  ///< the middle of the stick-out
};

/// The boring bar of a Boring tool at the programmed point; `stockLength` stands in for a stick-out of 0.
BoringBarShape boringBarOutline(const ToolEntry& tool, double z, double r, double stockLength);

/// The program label shown while playing: the O number (four digits) and comment of the program
/// the line belongs to (else the program name, or "Program"), the N block that carries a
/// comment ("N2 · ROUGH CENTER"), and "End B (flipped)" or "End A" when the program flips.
std::vector<std::string> programLabel(std::string_view text, int line, int side, bool flips,
                                      const std::string& name);

// ---- The frame ----

/// Colour roles of the schemes; the page maps them to colours.
enum class Role : std::uint8_t {
  Feed,
  Rapid,
  Text,
  Muted,
  Grid,
  Stock,
  Material,
  Error,
  Accent4,
  Accent5,
  ZAxis,
  XAxis,
  Panel,
  Tool,
  MillX,
  MillY,
  MillZ
};

/// Dash patterns in pixels.
enum class Dash : std::uint8_t { None, D54, D44, D14323, D53, D64, D23 };

/// One shape of the display list: subpaths of points in `xy`, a NaN pair between subpaths.
struct Shape {
  Role role = Role::Text;
  std::string col;  ///< the tool's colour for Role::Tool
  float width = 1;  ///< stroke width in pixels; 0 = no stroke
  float alpha = 1;  ///< stroke opacity
  float fill = 0;   ///< fill opacity; 0 = no fill
  Dash dash = Dash::None;
  bool close = false;    ///< close every subpath
  std::uint32_t at = 0;  ///< first point in `xy` (pairs)
  std::uint32_t n = 0;   ///< points (pairs), separators included
  int clip = -1;         ///< a shape whose area is cut out (even-odd) while this one is drawn
};

/// One text of the display list.
struct Label {
  std::string text;
  double x = 0, y = 0;
  Role role = Role::Text;
  std::string col;
  bool bold = false;
  int align = -1;    ///< −1 left, 0 centre, 1 right
  bool box = false;  ///< a panel box with an accent-5 border
};

/// The whole picture of one frame, in CSS pixels.
struct Frame {
  std::vector<Shape> shapes;
  std::vector<float> xy;
  std::vector<Label> labels;
  int side = 1;            ///< the side shown
  int current = -1;        ///< the current move
  Point tool;              ///< the tool position
  int materialPoints = 0;  ///< points of the material outline (both halves)
  int overlayCompare = 0;  ///< shapes drawn before the compare overlay (after the moves)
  int overlayImport = 0;   ///< shapes drawn before the drawing-import and designer overlays (after the rest)
};

/// Everything the analysis gave the view: it changes only when the analysis runs again.
struct ViewScene {
  Settings settings;
  ToolTable tools;
  Unit unit = Unit::Inch;
  const std::vector<Move>* moves = nullptr;  ///< the moves drawn: a list the caller keeps (not a copy)
  std::vector<Point> crashPoints;            ///< points of the active critical problems
  bool flips = false;                        ///< the program turns the part around
  std::string text;                          ///< the program text (for the program label)
};

/// What changes from frame to frame.
struct FrameRequest {
  ViewState view;
  PlaybackPos pb;
  ViewOptions opt;
  int highlight = -1;         ///< the highlighted line, −1 none
  std::string highlightText;  ///< its text (for the N number)
  int highlightAt = -1;       ///< moves in the list when the interpreter first reached it, −1 unknown
  EndPointHit hover;          ///< the hovered end point
  bool toolHidden = false;    ///< hidden by a click on empty space or Escape
};

/// The material a frame draws: the profile at the playback position and the last cut's tool.
struct FrameMaterial {
  const StockProfile* profile = nullptr;
  std::optional<CutTool> tool;
};

/// Builds the display list of one frame in the drawing order.
Frame buildFrame(const ViewScene& scene, const FrameRequest& req, const FrameMaterial& material);

}  // namespace tvx
