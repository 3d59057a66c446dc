#pragma once
// The two lists every part of the system reads: the move list (one Move per rapid, feed,
// arc or cycle segment) and the problem list (one Problem per finding), and the two
// coordinate spaces their points live in.
//
// Program coordinates: x, y, z as the program means them; on a lathe X is a diameter when
// the Settings say so (the default) and y stays 0.
// Path space: on a lathe (radius, 0, z); on a mill (x, y, z). All geometry works here;
// messages print X back as the program writes it.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tvx {

/// A point or position: in path space for Move points, in program coordinates for targets.
struct Point {
  double x = 0;
  double y = 0;
  double z = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

/// Turns program coordinates into path space and back, for one machine kind.
struct PathSpace {
  bool lathe = true;  ///< Settings `type` is "lathe"
  bool dia = true;    ///< Settings `dia`: on a lathe, X words are diameters

  /// The path-space point of a program position: lathe (X as a radius, 0, Z), mill unchanged.
  Point toPath(const Point& program) const;
  /// The program X of a path-space x: twice the radius on a lathe with diameters.
  double programX(double pathX) const;
};

/// Whether a move cuts: a rapid (G0 and the cycles' rapid legs) or a feed.
enum class MoveType : std::uint8_t { Rapid, Feed };

/// The spindle: M3 clockwise, M4 counter-clockwise, M5 stopped.
enum class Spindle : std::uint8_t { Clockwise, CounterClockwise, Stopped };

/// The coolant: off, mist (M7), on (M8) or high pressure (M88).
enum class Coolant : std::uint8_t { Off, Mist, On, HighPressure };

/// "rapid" or "feed": the record text of a move type.
const char* moveTypeName(MoveType type);
/// "M3", "M4" or "M5".
const char* spindleCode(Spindle spin);
/// "", "mist", "on" or "high pressure".
const char* coolantName(Coolant cool);

/// One segment of the move list, with the state it ran under. Fields in their record order.
struct Move {
  int side = 1;                     ///< part end facing the turret: 1 End A, 2 End B
  std::optional<int> fln;           ///< line of the last part flip before this move; none before the first
  int rest = 0;                     ///< 1 while the steady rest is closed
  double rz = 0;                    ///< Z of the steady rest's centre, in the current end's coordinates
  Coolant cool = Coolant::Off;      ///< coolant
  std::string tail;                 ///< tailstock: "" (out) or "in"
  int tn = 0;                       ///< tool key into the tool table; 0 when no tool was called
  int ln = 0;                       ///< index of the line whose block made the move
  MoveType type = MoveType::Rapid;  ///< rapid or feed
  int mode = 0;                ///< 0 rapid, 1 feed, 2 clockwise arc, 3 counter-clockwise arc, 32 threading
  std::vector<Point> pts;      ///< the path in path space; the first point is the start
  double len = 0;              ///< path length: sum of the distances between successive points
  Point tgt;                   ///< the programmed end position, in program coordinates
  std::string tool = "T0000";  ///< the T word, padded to at least four digits
  double feed = 0;             ///< feed rate in effect
  double speed = 0;            ///< S in effect: rpm, or surface speed while css is on
  bool css = false;            ///< constant surface speed (G96) on
  Spindle spin = Spindle::Stopped;  ///< spindle
  std::string gear;                 ///< spindle gear: "" or "M40" to "M44"
  double smax = 0;                  ///< spindle speed limit of G50 S; 0 when none
  bool fpr = true;                  ///< feed per revolution (true) or per minute (false)
  double xt = 0;                    ///< seconds of extra time (dwells, tool changes) just before this move
  bool abs = true;                  ///< absolute (G90) or incremental (G91) mode
  bool crash = false;               ///< set by the crash checks on a move that raised a crash
  std::optional<double> t0;         ///< start time in seconds from program start, once timed
  std::optional<double> t1;         ///< end time in seconds from program start, once timed

  /// True for a feed (cutting) move.
  bool feeds() const { return type == MoveType::Feed; }
};

/// The sum of the distances between successive points.
double pathLength(const std::vector<Point>& pts);

/// What a problem is: one value per check or message family. The kind is set where the
/// problem is raised; its severity, crash flag, tool tag and fix follow from it, and its
/// message is made from it (engine/problem_kinds.h), never read back.
enum class ProblemKind : std::uint8_t {
  Unknown,  ///< a record read without a kind: shown as it is, with no fix
  // The interpreter's own findings.
  MoveCap,                 ///< "Program makes more than 150,000 moves – …"
  BareM98,                 ///< "M98 has no program number after P – …"
  MalformedBlock,          ///< "Malformed block: …"
  CommaAngle,              ///< "Malformed block: … – the angle word ,A is not read …"
  UnsupportedWord,         ///< "Unsupported word V… – ignored"
  UnsupportedG,            ///< "Unsupported G… – ignored"
  UnknownMCode,            ///< "M… isn’t a standard code – …"
  MoreNoDecimal,           ///< "More lines with no decimal point – not all listed"
  NoDecimalPoint,          ///< "No decimal point: X5 = X0.0005, … (…)"
  IncrementalMode,         ///< "G91 incremental mode is on – …"
  YOnLathe,                ///< "Y axis ignored in lathe mode"
  UWOnMill,                ///< "U/W incremental words need lathe mode"
  CornerTooBig,            ///< "Corner R … is bigger than this move (…) – …"
  CornerNotDrawn,          ///< "Corner ,R… not drawn – …"
  ArcSameEnds,             ///< "R arc with identical start/end"
  ArcRadiusTooSmall,       ///< "Arc radius R too small for chord"
  ArcWordsMissing,         ///< "Arc (G2) missing I/K or R"
  ArcRadiusMismatch,       ///< "Arc radius mismatch (start … vs end …)"
  M97NoP,                  ///< "M97 needs P (the N line to call)"
  M97LineNotFound,         ///< "M97: line N… not found"
  NestingTooDeep,          ///< "Subprogram nesting deeper than 10"
  M98NoP,                  ///< "M98 needs a P program number"
  SubprogramNotFound,      ///< "Subprogram O… not found"
  SubprogramClosed,        ///< "M98 P… skipped – subprogram O… is closed"
  StepLimit,               ///< "Program step limit reached (possible infinite loop)"
  NotCalled,               ///< "O… is not called – {the program's own reason}"
  UncalledSubprogram,      ///< "O… looks like a subprogram, but nothing calls it (…)"
  NoPercentStart,          ///< "Program does not start with % – …"
  NoPercentEnd,            ///< "Program does not end with % – …"
  NoM30,                   ///< "Program has no M30 (or M2) at the end"
  CycleInsideProfile,      ///< "G71 inside the profile of another cycle – skipped"
  CycleBlocksNotFound,     ///< "G71: block N… to N… not found"
  CycleProfileClosed,      ///< "G71 skipped – profile N…–N… is closed"
  CycleFirstBlockMissing,  ///< "G71 first block (depth/retract) missing – using defaults"
  // The machine checks.
  JawGripTooDeep,     ///< "Jaw grip depth is not smaller than the stock length – …"
  ToolChangeInStock,  ///< "Tool change with the tool inside the stock envelope – …"
  CssNoTopSpeed,      ///< "Constant surface speed (G96) is on with no top speed set – …"
  FeedPerRevHigh,     ///< "F… is a very high feed per revolution – …"
  FeedPerMinSlow,     ///< "F… is a very slow feed per minute – …"
  GrindRelief,        ///< "Grind relief? Dips …"
  RampsDown,          ///< "Ramps down …° toward the chuck – …"
  FeedWithoutF,       ///< "Feed move with no feed rate (F)"
  CutWithoutTool,     ///< "Cutting with no tool selected (T word)"
  GearNeutral,        ///< "Cutting with the spindle gear in neutral (M40)"
  RapidIntoStock,     ///< mill: "CRASH: Rapid (G0) into stock at Z…"
  SpindleStopped,     ///< "CRASH: Cutting with spindle stopped (M5)[ at Z…]"
  ChuckJaws,          ///< "CRASH: Tool enters the chuck jaws / gripped area at Z… (…)"
  ChuckBody,          ///< "CRASH: Tool hits chuck body at Z…"
  Headstock,          ///< "CRASH: Tool travels past the chuck into the headstock / spindle at Z…"
  SteadyRest,         ///< "CRASH: Tool hits the steady rest (…) at X… Z… – …"
  RapidThroughStock,  ///< "CRASH: Rapid (G0) moves through stock at X… Z… – …"
  Centerline,         ///< "Tool crosses spindle centerline"
  TravelLimit,        ///< "CRASH: Travel limit exceeded – … (…)"
  BoringBarBody,      ///< "CRASH: Boring bar body hits the bore wall at Z… – …"
  HolderTooShort,     ///< "CRASH: Drill is too short: …" / "CRASH: Boring bar is too short: …"
  MoreCrashes,        ///< "…and 3 more chuck jaws crashes on later lines"
  ApproachXZ,         ///< "Approach moves X and Z together (…) – …"
  RapidsHitStock,     ///< "Rapids hit the stock: …"
  CutsPastStock,      ///< "This program cuts to Z…, but the stock … is only … long …"
  EdgeNotBroken,      ///< "Edge not broken: sharp 90° outside corner at X… Z… – …"
  MoreSharpEdges,     ///< "…and 2 more sharp outside edges – …"
  CentreDrillDepth,   ///< "Center #3: going to Z… makes a … countersink (A) – …"
  OffCentreDrill,     ///< "The drill (T0303) feeds in Z at X…, not on center – …"
  MoreNoTool,         ///< "…and 9 more lines cut with no tool selected (T word)"
};

/// The segment data of a "Ramps down" problem, for its fix.
struct RampData {
  Point a;           ///< the offending segment's start, path space
  Point b;           ///< its end, path space
  double lim = 0;    ///< the insert's largest allowed ramp angle, degrees
  std::string ins;   ///< the insert code
  bool arc = false;  ///< the move is an arc
};

/// A corner round or chamfer bigger than its move, for its fix.
struct CornerData {
  bool round = true;     ///< R (true) or chamfer (false)
  double size = 0;       ///< the corner size asked for
  double len = 0;        ///< the move's length (per side for an X move)
  bool perSide = false;  ///< the move runs in X, its length counted per side
};

/// The words of a line written without a decimal point, for its fix.
struct DecimalData {
  std::vector<std::string> words;  ///< each as written: letter and number ("X5", "Z-1", "X+5")
  bool mm = false;                 ///< a millimetre program (whole numbers are thousandths)
};

/// The material a rapid went through, for its fix.
struct StockSpan {
  double inner = 0;  ///< the bore diameter there
  double outer = 0;  ///< the outside diameter there
};

/// What the crashes of a "…and n more" summary hit.
enum class CrashPart : std::uint8_t { SteadyRest, ChuckJaws, ChuckBody, Headstock, TravelLimit };

/// One entry of the problem list.
struct Problem {
  ProblemKind kind = ProblemKind::Unknown;  ///< what the problem is; set where it is raised
  int ln = 0;                               ///< line index; 0 for program-wide problems
  std::string msg;                          ///< the message text, made from the kind and its values
  bool w = false;                           ///< warning or note; false for a critical problem
  std::optional<Point> pt;                  ///< where it happens, path space
  std::string tc;                           ///< the T word of the tool cutting there, or ""
  int tn = 0;                               ///< that tool's key, or 0
  std::string key;                          ///< identity for ignoring: message, "|", the trimmed line text
  std::string ckey;                         ///< duplicate guard of the centre-drill check
  std::optional<RampData> ramp;             ///< RampsDown: the offending segment
  std::optional<CornerData> corner;         ///< CornerTooBig: the sizes
  std::optional<DecimalData> dec;           ///< NoDecimalPoint: the words
  std::optional<long> prog;                 ///< SubprogramNotFound, UncalledSubprogram: the program number
  std::optional<StockSpan> span;            ///< RapidThroughStock: the material there
  std::optional<CrashPart> part;            ///< MoreCrashes: what was hit
};

/// The problem list as the interpreter fills it: a problem is added at most once per pair
/// of line and message text, however often the interpreter passes that line.
class ProblemList {
 public:
  /// Adds the problem unless one with the same line and message is already listed.
  bool add(Problem problem);
  /// The problems in the order they were raised.
  const std::vector<Problem>& items() const { return items_; }
  /// Hands the problems over, leaving the list empty.
  std::vector<Problem> take();

 private:
  std::vector<Problem> items_;
  std::set<std::pair<int, std::string>> seen_;
};

/// The move list as flat arrays, for the page's drawing and playback. Layout (m moves,
/// p points in all):
///
///   pts  double[3p]  x0 y0 z0 | x1 y1 z1 | ...   every move's points, path space, in order
///   off  uint32[m+1] move i owns points off[i] .. off[i+1]-1, i.e. pts[3*off[i] .. 3*off[i+1])
///   ln   int32[m]    line index            tn   int32[m]  tool key
///   mode int32[m]    0, 1, 2, 3 or 32      flg  uint8[m]  bit 0 feed, bit 1 steady rest closed,
///   t0   double[m]   start time, NaN when untimed         bit 2 side 2 (End B), bit 3 crash
///   t1   double[m]   end time, NaN when untimed
///   xt   double[m]   extra time before the move
struct PackedMoves {
  std::vector<double> pts;
  std::vector<std::uint32_t> off;
  std::vector<std::int32_t> ln;
  std::vector<std::int32_t> tn;
  std::vector<std::int32_t> mode;
  std::vector<std::uint8_t> flg;
  std::vector<double> t0;
  std::vector<double> t1;
  std::vector<double> xt;
};

/// Bits of PackedMoves::flg.
enum MoveFlag : std::uint8_t { kFlagFeed = 1, kFlagRest = 2, kFlagSideB = 4, kFlagCrash = 8 };

/// The move list in the flat layout above.
PackedMoves packMoves(const std::vector<Move>& moves);

}  // namespace tvx
