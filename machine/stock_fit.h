#pragma once
// Sizing the raw stock from a program's moves: "Suggest a size" in the Stock & Machine
// dialog, the fit made when a program is opened, and the sizing of a fresh tab's stock.
// They read only the geometry of the move list, so they take this small record that the
// interpreter's full Move record reduces to.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/records.h"
#include "machine/settings.h"
#include "machine/tools.h"

namespace tvx {

/// The part of a move the stock sizing reads. Points are in path space: on a lathe
/// (radius, 0, z), on a mill (x, y, z); the first point is where the move starts.
struct PathMove {
  int side = 1;                            ///< part end facing the turret: 1 End A, 2 End B
  bool feed = false;                       ///< a feed (cutting) move; false = rapid
  bool boring = false;                     ///< the move's tool is a boring bar
  std::vector<std::array<double, 3>> pts;  ///< path points
};

/// What "Suggest a size" puts into the dialog's boxes, or why it cannot.
struct SizeSuggestion {
  bool ok = false;             ///< false: no cutting move; `message` says so
  std::string message;         ///< the toast text
  double a = 0, b = 0, c = 0;  ///< lathe OD and length; mill width, depth and height
  double id = 0;               ///< lathe bore (0 = solid)
  double fa = 0, fa2 = 0;      ///< lathe workshifts of End A and End B
};

/// "Suggest a size" from the move list: lathe OD, bore, workshifts and length (with the grip
/// `gripBox` from the dialog), or the mill block that holds every feed move.
SizeSuggestion suggestSize(const Settings& s, const std::vector<PathMove>& moves, Unit unit, double gripBox);

/// The outcome of a stock-sizing rule applied to live Settings.
struct StockFit {
  bool changed = false;  ///< false: the rule left the Settings alone
  Settings settings;     ///< the Settings after the rule
  std::string message;   ///< the toast text when changed
};

/// The fit made after a program is opened: stock length and OD from the feed moves (and a
/// bore from boring rapids) when the program cuts behind the jaw face or bores solid stock.
StockFit fitStockOnOpen(const Settings& s, const std::vector<PathMove>& moves, Unit unit);

/// The fresh-stock rule at the end of an analysis run: a lathe tab marked `freshStock` whose
/// program has a feed move gets its stock sized from the program (the stock stays off).
StockFit sizeFreshStock(const Settings& s, const std::vector<PathMove>& moves, Unit unit);

/// The geometry the stock sizing reads from a move list, with boring-bar moves marked (a move
/// whose tool the table lists as a boring bar).
std::vector<PathMove> pathMoves(const std::vector<Move>& moves, const ToolTable& tools);

}  // namespace tvx
