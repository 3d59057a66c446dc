#pragma once
// The state of one interpreter run and its steps. The canned cycles and the checks work on
// this same state, so it is open to them; the page and the API only see interpret.h.
#include <bitset>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/interpret.h"

namespace tvx {

/// A position in program coordinates (lathe X as the program writes it).
using Pos = Point;

/// A length built into the interpreter, as an inch number and the millimetre number a
/// millimetre program gets instead (the inch number × 25, rounded the way a shop would):
/// a default or a tolerance must never read an inch number as millimetres.
struct UnitLength {
  double inch = 0;
  double mm = 0;
};

/// The start of a turned steady-rest spot: move-list index and part end.
struct RestSpot {
  int index = -1;  ///< -1 when no spot is marked
  int side = 0;    ///< part end of the mark
};

/// The words a modal box cycle (G90, G92, G94) repeats with: a following block that gives only
/// X, only Z or only R keeps the others. They belong to one cycle: G0-G3 or another cycle code
/// clears them, so a taper never carries over into a later cycle.
struct BoxValues {
  std::optional<double> cx;  ///< end X (program X)
  std::optional<double> cz;  ///< end Z
  std::optional<double> cr;  ///< taper R
};

/// The modal state of the control; the start values are those of a fresh run.
struct ModalState {
  int side = 1;                     ///< part end facing the turret
  int fln = -1;                     ///< line of the last flip, -1 before any
  int rest = 0;                     ///< steady rest closed
  double rz = 0;                    ///< steady rest centre Z
  RestSpot spot;                    ///< start of a turned rest spot
  Coolant cool = Coolant::Off;      ///< coolant
  std::string tail;                 ///< tailstock
  bool fpr = true;                  ///< feed per revolution
  double xt = 0;                    ///< pending extra time
  int tn = 0;                       ///< tool key
  std::string tool = "T0000";       ///< T word
  int cyc = 0;                      ///< modal box cycle: 0, 90, 92 or 94
  BoxValues box;                    ///< the remembered words of the modal box cycle
  int th = 0;                       ///< threading (G32) active
  bool abs = true;                  ///< absolute mode
  int mode = 0;                     ///< motion mode 0-3
  int plane = 18;                   ///< arc plane 17, 18 or 19
  double feed = 0;                  ///< F in effect
  double speed = 0;                 ///< S in effect
  bool css = false;                 ///< G96 on
  Spindle spin = Spindle::Stopped;  ///< spindle
  std::string gear;                 ///< spindle gear
  double smax = 0;                  ///< G50 S limit
  std::map<int, Block> fc;          ///< first-block words of the multi-block cycles by cycle number
};

/// The words of the executing block with quick look-ups by letter and G code.
struct BlockWords {
  Block block;         ///< the block as read
  int16_t first[26];   ///< index of the first word of each letter, -1 when absent (comma words aside)
  int16_t comma = -1;  ///< index of the first comma corner word (",C", ",R"), -1 when absent
  std::bitset<100> g;  ///< whole G codes 0-99 present

  /// Indexes the block's words after a read.
  void index();
  /// True when the block has a word of this letter.
  bool has(char letter) const { return first[letter - 'A'] >= 0; }
  /// The first word of this letter; only when has(letter).
  const Word& word(char letter) const { return block.words[static_cast<size_t>(first[letter - 'A'])]; }
  /// The (scaled) value of the first word of this letter.
  double value(char letter) const { return word(letter).value; }
  /// True when the block holds this whole G code.
  bool hasG(int n) const { return n >= 0 && n < 100 && g[static_cast<size_t>(n)]; }
  /// True when the block holds this M code.
  bool hasM(double n) const;
  /// True when the block holds any of X, Y, Z, U, W.
  bool hasAxis() const { return has('X') || has('Y') || has('Z') || has('U') || has('W'); }
  /// The comma corner word (",C.05" or ",R.03"), or none.
  const Word* commaCorner() const { return comma < 0 ? nullptr : &block.words[static_cast<size_t>(comma)]; }
};

/// One frame of the call stack.
struct Frame {
  int ret = 0;       ///< line to return to
  long repeats = 1;  ///< runs of the body still to go, at least 1
  int start = 0;     ///< the line before the body's first line
};

/// One interpreter run.
class Interpreter {
 public:
  Interpreter(std::string_view text, const InterpInput& input);

  /// Runs the whole program (steps of interpretProgram) and gives the result.
  InterpResult run();

  // ---- the run's inputs
  const InterpInput& in;                ///< settings, tools, dictionary, unit, closed blocks
  const InterpSettings& set;            ///< the settings
  bool lathe = true;                    ///< machine kind
  double xf = 0.5;                      ///< program X to path radius (0.5 on a diameter lathe, else 1)
  std::vector<std::string_view> lines;  ///< the program's lines
  std::vector<char> isOLine;            ///< per line: a program-number line for the interpreter
  std::vector<char> closedLine;         ///< per line: inside a closed outline block
  std::map<std::uint64_t, int> oLines;  ///< program number to its O line
  int firstOLine = -1;                  ///< the text's first O line, -1 when none

  // ---- the run's state
  ModalState st;  ///< modal state
  Pos pos;        ///< current position
  /// After a comma corner: the corner as programmed. The tool stands at the corner's end, but
  /// the next block's incremental words count from here, as on the control.
  std::optional<Pos> cornerPoint;
  Pos ref;                          ///< reference point for G28/G30
  Variables vars;                   ///< variable table
  std::vector<Move> out;            ///< the move list
  ProblemList er;                   ///< the problems, once per line and text
  std::vector<int> used;            ///< tools called
  std::vector<int> idt;             ///< boring tools
  std::vector<int> lnpos;           ///< line positions
  std::vector<Frame> stack;         ///< call stack
  bool capturing = false;           ///< a roughing profile is being captured
  int profileDepth = 0;             ///< a G70-G73 profile is running (finished or captured)
  std::vector<Move>* moves = &out;  ///< where new moves go (the capture list while capturing)
  int ln = 0;                       ///< executing line
  int next = -1;                    ///< next-line override, -1 none
  bool stop = false;                ///< the run ends before the next line
  bool capHit = false;              ///< the move cap was reached
  int steps = 0;                    ///< main-loop steps
  BlockWords bw;                    ///< the executing block
  std::vector<Point> pts;           ///< reused point buffer for the move being built (path space)

  // ---- steps shared with the canned cycles and the checks
  /// Executes one line (the main loop, G70 and profile capture use it).
  void executeLine(int line);
  /// Adds a move of the given kind through the points in `pts`; false when dropped.
  bool addMove(bool rapid, int mode, const Pos& tgt);
  /// Adds a problem on the executing line, with the current tool, unless the same text is already there.
  void problem(Problem p);
  /// The same on a given line.
  void problemAt(int line, Problem p);
  /// The block's target (X, Z absolute or incremental; U, W added on the lathe), with its warnings.
  Pos target();
  /// A position in path space.
  Point path(const Pos& p) const { return {p.x * xf, lathe ? 0.0 : p.y, p.z}; }
  /// Main-loop steps allowed before the run counts as an endless loop.
  int stepLimit() const;
  /// Number of the lines of the text.
  int lineCount() const { return static_cast<int>(lines.size()); }
  /// A built-in length in the program's unit.
  double length(UnitLength l) const { return in.unit == Unit::Millimetre ? l.mm : l.inch; }
  /// The line of N number `number` found first from line `start` on, round to the top; -1 when
  /// none. The lines of each number are indexed once per run, so a call or cycle run many times
  /// does not read the program again each time.
  int nLine(std::uint64_t number, int start) const;
  /// A path-space point back in program coordinates.
  Pos program(const Point& p) const { return {p.x / xf, lathe ? 0.0 : p.y, p.z}; }

 private:
  RunView view_{*this};  // what the checks see
  std::vector<long> warnedM_;
  int decimalLines_ = 0;
  std::vector<char> decimalLineSeen_;
  std::string text_;  // reused line buffer
  // The scan of the turned rest spot, carried on from close to close: the moves only grow, so
  // each move is looked at once however many times the rest closes.
  struct RestScan {
    int from = -1;    // the spot's move index the scan started at
    size_t next = 0;  // the next move to look at
    bool seenFeed = false;
    bool left = false;  // a rapid left the turned span: the scan is over
    double lo = 0, hi = 0;
  } restScan_;
  mutable std::unordered_map<std::uint64_t, std::vector<int>> nLines_;  // N number to its lines
  mutable bool nLinesRead_ = false;

  void runMainLoop();
  void endOfRunChecks();
  void flipAndRestComments(std::string_view raw);
  double restPosition();
  void applyWords();
  void applyG(double g);
  void applyM(double m);
  void applyT(double t);
  void applyF(const Word& w);
  void flowWords();
  void callM97();
  void callM98();
  void returnM99();
  bool dwell();
  void decimalWarning();
  bool coordinateSetting();
  void referenceReturn();
  bool corner(const Pos& tgt);
  bool commaCorner(const Pos& tgt);
  void straight(const Pos& tgt);
  void arc(const Pos& tgt);
  void uncalledSubprograms();
  void percentLines();
  void endCode();
};

/// The canned-cycle step of executing one line: true when the block ran or stored a cycle.
bool cannedCycleStep(Interpreter& it);

/// Makes the moves of one running canned cycle (G70-G76, G90, G92, G94) from the executing block.
void expandCycle(Interpreter& it, int code);

}  // namespace tvx
