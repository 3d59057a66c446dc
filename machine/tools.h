#pragma once
// The tool table: one entry per tool and offset the program uses, the insert shapes and their
// holders, the drill and centre-drill point shapes, the shop's default list, the rule that maps
// a program's T word to an entry, and the guessing of entries from the program's comments.
// Lengths are in the program's unit throughout.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/numfmt.h"

namespace tvx {

/// The ten tool types, in the order of the Type selector; None only for the placeholder entry.
enum class ToolType {
  ODTurn,
  Finisher,
  Facing,
  Boring,
  Groove,
  Thread,
  Drill,
  Center,
  EndMill,
  BallMill,
  None
};

/// The stored name of a type ("OD turn", "Finisher", …; "" for None).
const char* toolTypeName(ToolType type);

/// The type of a stored name; the old "Part-off" reads as Facing; nullopt for anything else.
std::optional<ToolType> toolTypeFromName(std::string_view name);

/// OD turn, Finisher and Facing: the outside turning tools (ramp check, edge breaks).
bool isTurningType(ToolType type);

/// Boring, Drill and Center: they cut the bore and get the bar and stick-out checks.
bool isInsideType(ToolType type);

/// Drill and Center: they cut with their point shape.
bool isDrillType(ToolType type);

/// One row of the tool table, with the stored field names.
struct ToolEntry {
  int n = 0;         ///< key: tool number, or tool × 100 + offset when they differ
  std::string name;  ///< free text
  ToolType type = ToolType::ODTurn;
  std::string ins;        ///< insert code (a key of the insert table) or empty
  double nr = 0;          ///< nose radius; groove: half the width; drills: 0
  int nro = 0;            ///< 1 when the nose radius was typed through "Other…"
  std::string col;        ///< "#rrggbb"; empty means the page's accent colour
  std::string isz;        ///< ANSI insert size as typed
  double ic = 0, th = 0;  ///< inscribed circle and thickness (0 = not given)
  double hw = 0, hl = 0;  ///< holder shank and length
  double bd = 0, bl = 0;  ///< bar, drill or body diameter; stick-out
  double pd = 0, pl = 0;  ///< centre drill pilot diameter and length
  std::string csz;        ///< centre drill chart size "1"…"10", empty = custom
  std::string ori;        ///< boring bar insert orientation: "up", "down" or empty
  int auto_ = 0;          ///< field `auto`: 1 when made from the program, not by the user
};

/// The tool table, in table order.
using ToolTable = std::vector<ToolEntry>;

// ---- Keys, tool numbers and T codes ----

/// Tool number of a key: key ÷ 100 above 99, else the key.
int toolNumber(int key);

/// Offset of a key: key mod 100 above 99, else the key.
int toolOffset(int key);

/// "T" + two-digit tool + two-digit offset (4 → T0404, 414 → T0414, 400 → T0400).
std::string toolCode(int key);

/// The key for a tool and offset: the tool when they are equal, else tool × 100 + offset.
int keyFor(int tool, int offset);

/// The key of the value written after T, looking for full-code entries in the table and the default list.
int toolKeyOfTWord(int value, const ToolTable& table, const ToolTable& defaults);

/// The entry with this key, or nullptr.
const ToolEntry* findTool(const ToolTable& table, int key);

/// The entry with this key, or the placeholder "—" (nose radius 0.03, accent colour, no type).
ToolEntry lookupTool(const ToolTable& table, int key);

/// The same in a program of this unit: the placeholder's nose radius is 0.8 in millimetres.
ToolEntry lookupTool(const ToolTable& table, int key, Unit unit);

/// Answers an entry's name for a key: "" when it has none, nullopt when there is no such entry.
using ToolNameLookup = std::function<std::optional<std::string>(int number)>;

/// A name lookup over a copy of the table, for readers that only need names.
ToolNameLookup toolNameLookup(const ToolTable& table);

// ---- Inserts ----

/// One insert of the insert table.
struct InsertInfo {
  const char* code;         ///< CNMG
  double angle;             ///< corner angle in degrees; 0 for round
  double lead;              ///< lead angle of its holder in degrees
  char shape;               ///< shape letter C, D, V, T, W, S or R
  const char* description;  ///< "80° diamond – strong, for roughing"
  const char* use;          ///< what it is good for
};

/// The insert table in its shown order.
const std::vector<InsertInfo>& insertTable();

/// The insert with this code, or nullptr.
const InsertInfo* findInsert(std::string_view code);

/// Largest ramp angle the insert allows, in degrees: 90 for round or no (or unknown) insert.
double largestRampAngle(std::string_view code);

/// A point of an outline.
struct Pt {
  double x = 0, y = 0;
};

/// A unit insert shape; round shapes are a circle of radius 1 about the origin.
struct InsertOutline {
  bool round = false;
  std::vector<Pt> pts;  ///< corners in order (empty for round)
};

/// The unit outline of a shape letter; nullopt for a letter without a shape.
std::optional<InsertOutline> insertOutline(char shape);

/// The trigon's inner corner radius: 40 halvings so its outer corners are 80°.
double trigonInnerRadius();

/// The 40 × 40 insert picture: outline scaled to 32, centred, y downwards.
struct InsertPicture {
  bool known = false;  ///< false: draw the dashed rounded square
  bool round = false;  ///< draw a circle of radius r about (cx, cy)
  double cx = 20, cy = 20, r = 0;
  std::vector<Pt> pts;  ///< the outline's corners in picture units
  bool hole = false;    ///< a centre hole (fourth letter G or T)
  Pt holeAt{20, 20};    ///< the hole's centre: the middle of the corners
  Pt corner;            ///< the cutting corner (left-most), for the red dot
  std::string title;    ///< "CNMG: 80° diamond – strong, for roughing"
};

/// The picture of an insert code.
InsertPicture insertPicture(std::string_view code);

/// Inscribed circle, thickness and (when the third digit is not 0) nose radius of an ANSI size.
struct InsertSize {
  double ic = 0, th = 0;
  std::optional<double> nr;
};

/// Decodes three ANSI digits d1 d2 d3 (IC d1/8, thickness d2/16, nose radius d3/64 in); else nullopt.
std::optional<InsertSize> decodeInsertSize(std::string_view text);

/// One standard nose radius of the selector.
struct NoseRadius {
  double value;
  const char* text;  ///< the whole tip; the shown text is the part before " ("
};

/// The standard nose radii of the unit.
const std::vector<NoseRadius>& standardNoseRadii(Unit unit);

/// Index of the standard radius within 0.0006 in (0.01 mm) of nr; nullopt means "Other…".
std::optional<size_t> standardNoseRadiusIndex(double nr, Unit unit);

/// A length as a fraction from 1/64 … 1 when it is one, else the number style (4 decimals inch, 3 mm).
std::string fractionOrNumber(double value, Unit unit);

/// The size row summary: "IC 1/2 · 3/16 thick · R1/32 · holder drawn on the graph".
std::string insertSizeSummary(const ToolEntry& entry, Unit unit);

// ---- Centre drills and drill points ----

/// One size of the centre-drill chart (inches).
struct CenterDrillSize {
  int size;
  double body, pilot, pilotLength, stickOut;
};

/// The centre-drill chart, sizes 1 … 10.
const std::vector<CenterDrillSize>& centerDrillChart();

/// The chart row of a size, or nullptr (#0, #00 and sizes above 10 have none).
const CenterDrillSize* findCenterDrill(int size);

/// One row of the centre-hole chart (part weight → centre drill and hole).
struct CenterHoleRow {
  const char* weight;  ///< "1 lb"
  int drill;           ///< chart size, 0 = cut with a tool
  const char* drillText;
  const char* a;  ///< countersink Ø as a fraction
  const char* b;  ///< pilot Ø as a fraction
  double aValue;  ///< countersink Ø in inches
};

/// The centre-hole chart.
const std::vector<CenterHoleRow>& centerHoleChart();

/// The label of a size in the size selector: "#2 · 3/16″ (to 1 lb)".
std::string centerDrillSizeLabel(int size);

/// Writes a chart size into an entry: body, pilot Ø, pilot length, stick-out (× 25.4 in mm) and `csz`.
void applyCenterDrillSize(ToolEntry& entry, const CenterDrillSize& size, Unit unit);

/// Radius cut at a distance t behind the tip: a 118° drill, or for Center pilot and 60° countersink.
double cutRadiusAt(const ToolEntry& entry, double t);

/// Length of the whole point: drill h ÷ tan 59°; centre drill pilot plus countersink.
double pointLength(const ToolEntry& entry);

/// Depth of a centre drill giving countersink Ø a; nullopt when a ≤ 0 or wider than the body.
std::optional<double> depthForCountersink(const ToolEntry& entry, double a);

/// The tip depth of a centre-hole chart row with its own chart drill; nullopt for rows cut with a tool.
std::optional<double> centerHoleTipDepth(const CenterHoleRow& row);

// ---- Lists and defaults ----

/// The path colour palette; tool n gets entry n mod 8.
const std::vector<std::string>& toolPalette();

/// The palette colour of a key.
std::string paletteColour(int key);

/// Sets default bar Ø, stick-out and orientation of a Boring, Drill or Center entry where not above 0.
void applyInsideDefaults(ToolEntry& entry, Unit unit);

/// The table on a first start: T1 "OD Turning".
ToolTable firstStartTools();

/// The built-in shop list (the default list when none is saved).
ToolTable builtInShopTools();

/// The template tool list.
ToolTable templateTools();

/// The default list: the saved one normalised, or the built-in shop list when it is empty.
ToolTable defaultToolList(const ToolTable& saved);

/// The unit a list of entries was written in, told by its nose radii and groove widths (above
/// 0.15 is millimetres), else by its drill sizes (above 2.5); inch when nothing tells.
Unit likelyToolUnit(const ToolTable& list);

/// A nose radius (or groove width) in the other unit: the matching standard size where there
/// is one (.0313 in ↔ 0.8 mm, .0156 ↔ 0.4, .0469 ↔ 1.2, …), else × 25.4 or ÷ 25.4 to 4 decimals.
double standardLengthIn(double value, Unit from, Unit to);

/// An entry brought from one unit to the other: nose radius (a groove's width) by
/// standardLengthIn, every other length × 25.4 or ÷ 25.4 rounded to 4 decimals.
ToolEntry toolInUnit(ToolEntry entry, Unit from, Unit to);

/// Converts an entry stored by an older version: with `offSet` set, `off` (clamped 0–99) becomes the offset.
void convertOldOffset(ToolEntry& entry, double off, bool offSet);

/// A copy of the table without the `auto` marks, for storing as the default list.
ToolTable withoutAutoMarks(const ToolTable& table);

/// "⭐ Saved {count} tool{s} as your default – new programs use them by T number".
std::string savedDefaultMessage(size_t count);

// ---- Reading the program ----

/// A line cut into its code part and its comments (texts inside the parentheses, or after ";").
struct LineParts {
  std::string code;
  std::vector<std::string> comments;
};

/// Splits a line into code and comments; an unclosed parenthesis comments out the rest.
LineParts splitComments(std::string_view line);

/// A guessed entry and whether the program named it (false: the name is "Tool {e}").
struct ToolGuess {
  ToolEntry entry;
  bool named = false;
  bool noseGiven = false;    ///< the name gave the nose radius (an R number, a width or insert size digits)
  bool insertGiven = false;  ///< the name gave a known insert code
};

/// Guesses the entry for tool key e from the program's comments.
ToolGuess guessTool(int e, std::string_view text, Unit unit);

/// The tool keys the program's T words call, in order of first call, without 0.
std::vector<int> programToolKeys(std::string_view text, const ToolTable& table, const ToolTable& defaults);

/// What the program does with one tool, as its moves show: the things a tool of the wrong type
/// could not do.
struct ToolUse {
  bool threads = false;          ///< cuts a thread in a threading cycle or with G32 off centre
  bool insideThread = false;     ///< that thread is inside: the cut lies outward of the cycle's start
  bool insideProfile = false;    ///< ran a G70/G71/G72 profile inside a bore
  bool drillsOnCentre = false;   ///< feeds in Z on the centre line
  bool facesPastCentre = false;  ///< feeds in X across the centre line
};

/// Uses by tool key.
using ToolUses = std::map<int, ToolUse>;

/// What a change to the table did, and the message it shows (empty for none).
struct ToolTableChange {
  ToolTable tools;
  std::vector<int> changed;  ///< keys added or changed
  std::string message;
};

/// Adds the used tools the table lacks (from the default list, brought to the program's unit,
/// or the guess); idt tools become boring bars. A tool the program does not name in a comment
/// whose use (`uses`) contradicts the type it would get is made the type of its use, and the
/// message says so.
ToolTableChange completeToolTable(const ToolTable& table, const ToolTable& defaults,
                                  const std::vector<int>& used, const std::vector<int>& idt,
                                  std::string_view text, Unit unit, const ToolUses& uses = {});

/// Sets the table up from the program's comments; `changed` empty when nothing changed.
ToolTableChange setUpToolsFromComments(const ToolTable& table, const ToolTable& defaults,
                                       std::string_view text, Unit unit);

// ---- Tool Manager editing ----

/// Sorts the table by key, keeping the order of equal keys.
void sortTools(ToolTable& table);

/// Keys that occur more than once.
std::vector<int> duplicateKeys(const ToolTable& table);

/// "{T code} is already in the list – change the tool or offset".
std::string duplicateKeyMessage(int key);

/// Applies one Tool Manager edit of `field` (a ToolEntry field, or `tool`, `offset`, `width`,
/// `nrSel`) with the typed text; returns the table and a message ("" for none).
ToolTableChange editTool(const ToolTable& table, size_t index, std::string_view field, std::string_view value,
                         Unit unit);

/// "+ Add tool": key largest + 1, "Tool {key}", OD turn, nose radius 0.031 (0.8 mm), palette colour.
ToolTable addTool(const ToolTable& table, Unit unit);

/// Moves row `from` so it lands above (below = false) or below row `onto`.
ToolTable moveTool(const ToolTable& table, size_t from, size_t onto, bool below);

}  // namespace tvx
