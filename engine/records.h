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

/// One segment of the move list, with the state it ran under. Fields in their record order.
struct Move {
  int side = 1;                ///< part end facing the turret: 1 End A, 2 End B
  std::optional<int> fln;      ///< line of the last part flip before this move; none before the first
  int rest = 0;                ///< 1 while the steady rest is closed
  double rz = 0;               ///< Z of the steady rest's centre, in the current end's coordinates
  std::string cool;            ///< coolant: "", "mist", "on" or "high pressure"
  std::string tail;            ///< tailstock: "" (out) or "in"
  int tn = 0;                  ///< tool key into the tool table; 0 when no tool was called
  int ln = 0;                  ///< index of the line whose block made the move
  std::string type = "rapid";  ///< "rapid" or "feed"
  int mode = 0;                ///< 0 rapid, 1 feed, 2 clockwise arc, 3 counter-clockwise arc, 32 threading
  std::vector<Point> pts;      ///< the path in path space; the first point is the start
  double len = 0;              ///< path length: sum of the distances between successive points
  Point tgt;                   ///< the programmed end position, in program coordinates
  std::string tool = "T0000";  ///< the T word, padded to at least four digits
  double feed = 0;             ///< feed rate in effect
  double speed = 0;            ///< S in effect: rpm, or surface speed while css is on
  bool css = false;            ///< constant surface speed (G96) on
  std::string spin = "M5";     ///< spindle: "M3", "M4" or "M5"
  std::string gear;            ///< spindle gear: "" or "M40" to "M44"
  double smax = 0;             ///< spindle speed limit of G50 S; 0 when none
  bool fpr = true;             ///< feed per revolution (true) or per minute (false)
  double xt = 0;               ///< seconds of extra time (dwells, tool changes) just before this move
  bool abs = true;             ///< absolute (G90) or incremental (G91) mode
  bool crash = false;          ///< set by the crash checks on a move that raised a crash
  std::optional<double> t0;    ///< start time in seconds from program start, once timed
  std::optional<double> t1;    ///< end time in seconds from program start, once timed
};

/// The sum of the distances between successive points.
double pathLength(const std::vector<Point>& pts);

/// The segment data of a "Ramps down" problem, for its fix.
struct RampData {
  Point a;           ///< the offending segment's start, path space
  Point b;           ///< its end, path space
  double lim = 0;    ///< the insert's largest allowed ramp angle, degrees
  std::string ins;   ///< the insert code
  bool arc = false;  ///< the move is an arc
};

/// One entry of the problem list.
struct Problem {
  int ln = 0;                    ///< line index; 0 for program-wide problems
  std::string msg;               ///< the message text
  bool w = false;                ///< warning or note; false for a critical problem
  std::optional<Point> pt;       ///< where it happens, path space
  std::string tc;                ///< the T word of the tool cutting there, or ""
  int tn = 0;                    ///< that tool's key, or 0
  std::string key;               ///< identity for ignoring: message, "|", the trimmed line text
  std::string ckey;              ///< duplicate guard of the centre-drill check
  std::optional<RampData> ramp;  ///< for "Ramps down" problems only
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
