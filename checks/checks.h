#pragma once
// The crash, shape and feed checks: they turn the move list into warnings before the program
// reaches the machine. The move checks run inside the interpreter on every new move, cutting
// the checks' own copy of the stock point by point so that each point is judged against the
// material still there; the end-of-run checks follow the main loop; the two drill checks run
// afterwards on the finished move list.
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/interpret.h"
#include "engine/records.h"
#include "machine/settings.h"
#include "machine/stock.h"
#include "machine/tools.h"

namespace tvx {

/// The machine facts the interpreter reads, taken from a Settings record.
InterpSettings interpSettingsFrom(const Settings& settings);

/// The checks of one run (and of every later run it is handed to): each run starts from a
/// fresh copy of the stock made from the Settings.
class MachineChecks : public RunChecks {
 public:
  /// Checks against these Settings and this tool table, in the program's unit.
  MachineChecks(const Settings& settings, const ToolTable& tools, Unit unit);

  /// Jaw grip against stock length; also starts the run's stock copy and counters afresh.
  void programStart(RunView& it) override;
  /// A tool change with the turret inside the stock envelope.
  void toolChange(RunView& it) override;
  /// The move checks of one new move, cutting the stock copy segment by segment.
  void move(RunView& it, Move& m) override;
  /// Crash summaries, approach, rapids summary and stock length, in that order.
  void afterRun(RunView& it) override;
  /// Outside corners the finishing tools left sharp on the final stock.
  void sharpEdges(RunView& it) override;

  /// The stock copy as cut so far: after a run, the final profile of that run.
  const StockProfile& profile() const { return profile_; }

 private:
  // Crash kinds limited to three reports per run, in summary order: y, j, c, h, t.
  enum Limited { kRest, kJaws, kChuck, kHead, kTravel, kLimitedCount };
  struct LimitedCount {
    int count = 0;       // moves that raised the kind
    int fourthLine = 0;  // line of the fourth
    int order = 0;       // when the kind reached its fourth move (1 = first)
  };
  Settings set_;
  ToolTable tools_;
  Unit unit_;
  double u_ = 1;  // 25.4 in a millimetre program
  double e_ = 0;  // tolerance 0.002 × u
  StockProfile profile_;
  std::array<LimitedCount, kLimitedCount> limited_{};
  int fourths_ = 0;
  std::vector<std::string> saidOnce_;             // feed-sanity messages already given this run
  std::vector<char> noToolLines_;                 // per line: it cut with no tool
  int noToolCount_ = 0;                           // lines that cut with no tool
  int noToolSecond_ = 0;                          // the second such line, where the summary goes
  std::vector<std::uint16_t> lineFlags_;          // per line: what its code holds, scanned on first use
  std::set<std::pair<int, double>> feedsJudged_;  // feed-sanity kinds and feeds already looked at
  bool cssSaid_ = false;                          // the G96 top-speed warning was looked at
  int noFeedLine_ = -1;                           // last line warned of a feed with no F
  int neutralLine_ = -1;                          // last line warned of cutting in neutral
  std::vector<Point> points_;                     // the points of the move being checked
  ToolEntry tool_;                                // the tool of the last move, looked up once
  int toolKey_ = 0;
  bool toolValid_ = false;

  bool saidBefore(const std::string& msg);
  // True when this kind was already judged for this feed (the feed is remembered otherwise).
  bool feedJudged(ProblemKind kind, double feed);
  const ToolEntry& toolOf(int key);
  bool countLimited(Limited kind, int line);
  std::uint16_t lineFlags(const RunView& it, int line);
  void pointChecks(RunView& it, Move& m, const ToolEntry& tool, std::uint16_t flags, const Point& p,
                   unsigned& said);
  void boringBar(RunView& it, Move& m, const ToolEntry& tool, const Point& p, unsigned& said);
  void report(Move& m, unsigned& said, unsigned kind, Problem problem, const Point& at, RunView& it);
};

/// Centre drills that go deeper or shallower than the centre-hole chart's countersink for
/// their size: one warning per tool and depth, appended to `er`.
void checkCentreDrillDepth(const std::vector<Move>& moves, std::vector<Problem>& er, const ToolTable& tools,
                           Unit unit);

/// Drills, centre drills and taps that feed in Z away from the centre: one warning per tool
/// and diameter, appended to `er`.
void checkOffCentreDrills(const std::vector<Move>& moves, std::vector<Problem>& er, const ToolTable& tools,
                          Unit unit);

}  // namespace tvx
