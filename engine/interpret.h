#pragma once
// The interpreter: the whole program text, read as the control would run it, becomes the
// move list and the problem list that every view and check works from.
#include <string>
#include <string_view>
#include <vector>

#include "engine/lexer.h"
#include "engine/numfmt.h"
#include "engine/records.h"

namespace tvx {

class Interpreter;

/// The machine settings the interpreter reads, under their Settings field names.
struct InterpSettings {
  std::string type = "lathe";  ///< "lathe" or "mill"
  int dia = 1;                 ///< lathe X words are diameters
  int sr = 0;                  ///< steady rest: 0 not used, 1 when the program says, 2 always closed
  double srz = 5;              ///< distance from the Z0 face to the rest's centre
  double hx = 10;              ///< home X (program convention)
  double hy = 0;               ///< home Y (mill)
  double hz = 5;               ///< home Z
  int arcRev = 0;              ///< lathe: G2 and G3 reversed
  double tc = 2;               ///< tool change seconds
  int autoflip = 1;            ///< part flip on a flip comment
  int bdel = 0;                ///< block delete on
};

/// First and last line (inclusive) of a closed outline block.
struct LineRange {
  int first = 0;  ///< first line index
  int last = 0;   ///< last line index
};

/// What the checks see of a running interpretation, and how they report: the hooks of
/// RunChecks get this view, never the interpreter's own state.
class RunView {
 public:
  /// A view of this run (made by the interpreter).
  explicit RunView(Interpreter& run) : run_(run) {}
  /// The machine is a lathe.
  bool lathe() const;
  /// Program X to path radius: 0.5 on a diameter lathe, else 1.
  double xf() const;
  /// The part end facing the turret now.
  int side() const;
  /// The current position, in program coordinates.
  Point position() const;
  /// The reference point of G28 and G30, in program coordinates.
  Point reference() const;
  /// The program's lines.
  const std::vector<std::string_view>& lines() const;
  /// The move list so far.
  const std::vector<Move>& moves() const;
  /// The problems so far, in the order raised.
  const std::vector<Problem>& problems() const;
  /// Adds a problem on the executing line with the current tool (once per line and text).
  void report(Problem p);
  /// The same on a given line.
  void reportAt(int line, Problem p);
  /// Adds a problem as it is, line and tool already set (once per line and text).
  void add(Problem p);

 private:
  Interpreter& run_;
};

/// Where the move checks, the material removal and the end-of-run checks plug into a run.
/// Every hook does nothing unless a checker overrides it.
class RunChecks {
 public:
  virtual ~RunChecks() = default;
  /// Before the first line: the program-wide start check.
  virtual void programStart(RunView&) {}
  /// A T word is about to take effect (the tool still is the old one).
  virtual void toolChange(RunView&) {}
  /// A new move outside profile capture, before it joins the list (checks, material removal).
  virtual void move(RunView&, Move&) {}
  /// End of run, after the step-limit problem: crash summaries, approach, rapids, stock length.
  virtual void afterRun(RunView&) {}
  /// Last of the end-of-run checks: edges left sharp on the final stock.
  virtual void sharpEdges(RunView&) {}
};

/// Everything besides the text that decides a run.
struct InterpInput {
  InterpSettings settings;        ///< the machine facts read by the interpreter
  std::vector<int> toolKeys;      ///< entry keys of the tool table and the default tool list
  std::vector<int> mcodes;        ///< M numbers the code dictionary knows (library and user's own), ascending
  Unit unit = Unit::Inch;         ///< the program unit
  std::vector<LineRange> closed;  ///< closed outline blocks
  RunChecks* checks = nullptr;    ///< the checks to run alongside, or none
};

/// What one run gives.
struct InterpResult {
  std::vector<Move> out;    ///< the move list in execution order
  std::vector<Problem> er;  ///< the problems in the order raised
  std::vector<int> used;    ///< tool numbers other than 0 called by T words, in first-called order
  double xt = 0;            ///< extra seconds pending after the last move
  std::vector<int> idt;     ///< tools that ran a G70/G71 with P and a negative U (boring)
  std::vector<int> lnpos;   ///< per line: moves in the list when first reached, -1 never reached
};

/// Runs the whole program and gives its moves and problems; the same input gives the same result.
InterpResult interpretProgram(std::string_view text, const InterpInput& input);

/// The key of a T word's value by the tool-table rule (T0313 is 313 when listed, else 3).
int toolKeyOf(long value, const std::vector<int>& toolKeys);

}  // namespace tvx
