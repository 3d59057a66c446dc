/*
 * Holds the tool table's shared rules: type names and classes, and the T key that packs tool and
 * offset into one int. It also covers the insert catalogue with outlines for drawing, standard
 * nose radii with unit conversion, the centre drill chart, drill point depth geometry, built-in
 * tool lists and Tool Manager edits. Keys are tool × 100 + offset, collapsing to the bare tool
 * number when the two are equal; toolNumber, toolOffset, toolCode and keyFor all read that form.
 * Most functions take a table by const reference and return a changed copy, often as a
 * ToolTableChange with changed keys and a message. sortTools, convertOldOffset and the apply
 * helpers change their argument in place.
 */
#include "machine/tools.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/portable_math.h"
#include "machine/text_scan.h"

namespace tvx {
namespace {

constexpr double kTan59 = 1.6643;   // half of a 118° drill point
constexpr double kTan30 = 0.57735;  // half of a 60° countersink

// Rounds to `decimals` places, so a scaled 12.70000001 stores as 12.7.
double roundTo(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

struct TypeName {
  ToolType type;
  const char* name;
};

// These names are what toolTypeName shows and what toolTypeFromName reads back. A type not listed,
// such as None, gets "".
constexpr TypeName kTypeNames[] = {
    {ToolType::ODTurn, "OD turn"},     {ToolType::Finisher, "Finisher"}, {ToolType::Facing, "Facing"},
    {ToolType::Boring, "Boring"},      {ToolType::Groove, "Groove"},     {ToolType::Thread, "Thread"},
    {ToolType::Drill, "Drill"},        {ToolType::Center, "Center"},     {ToolType::EndMill, "End mill"},
    {ToolType::BallMill, "Ball mill"},
};

}  // namespace

const char* toolTypeName(ToolType type) {
  for (const TypeName& t : kTypeNames)
    if (t.type == type) return t.name;
  return "";
}

std::optional<ToolType> toolTypeFromName(std::string_view name) {
  for (const TypeName& t : kTypeNames)
    if (name == t.name) return t.type;
  // Part-off tools of older versions are drawn and checked as facing tools.
  if (name == "Part-off") return ToolType::Facing;
  return std::nullopt;
}

bool isTurningType(ToolType type) {
  return type == ToolType::ODTurn || type == ToolType::Finisher || type == ToolType::Facing;
}

// The classes overlap: Drill and Center are both inside and drill types, while Boring is an inside
// type only.
bool isInsideType(ToolType type) {
  return type == ToolType::Boring || type == ToolType::Drill || type == ToolType::Center;
}

bool isDrillType(ToolType type) { return type == ToolType::Drill || type == ToolType::Center; }

// ---- Keys ----

int toolNumber(int key) { return key > 99 ? key / 100 : key; }

// Keys up to 99 carry no separate offset, so both parts are the key itself. 313 gives tool 3 with
// offset 13, 5 gives 5 and 5, and 100 gives 1 and 0.
int toolOffset(int key) { return key > 99 ? key % 100 : key; }

// Always four digits after T, with each part clamped to 0–99: key 313 gives "T0313" and key 5
// gives "T0505".
std::string toolCode(int key) {
  auto two = [](int v) {
    v = std::clamp(v, 0, 99);
    return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10);
  };
  return "T" + two(toolNumber(key)) + two(toolOffset(key));
}

// The inverse of toolNumber and toolOffset: keyFor(3, 13) = 313, keyFor(5, 5) = 5 and keyFor(1, 0)
// = 100.
int keyFor(int tool, int offset) { return offset == tool ? tool : tool * 100 + offset; }

// The first entry with the key wins, so with duplicate keys the later ones are never found.
// Returns null when the key is absent.
const ToolEntry* findTool(const ToolTable& table, int key) {
  for (const ToolEntry& e : table)
    if (e.n == key) return &e;
  return nullptr;
}

// Maps the number in a T word to a table key. Values up to 99 are keys as they stand. T101 and
// T100 both call tool 1. T313 stays 313 only when the table or the defaults hold a 313 entry, and
// otherwise falls back to 3.
int toolKeyOfTWord(int value, const ToolTable& table, const ToolTable& defaults) {
  if (value <= 99) return value;
  const int tool = value / 100;
  const int offset = value % 100;
  if (offset == tool || offset == 0) return tool;
  if (findTool(table, value) || findTool(defaults, value)) return value;
  return tool;
}

// A missing key gives an entry of type None named "—" with a 0.03 nose radius.
ToolEntry lookupTool(const ToolTable& table, int key) {
  if (const ToolEntry* e = findTool(table, key)) return *e;
  ToolEntry placeholder;
  placeholder.n = key;
  placeholder.name = "—";
  placeholder.type = ToolType::None;
  placeholder.nr = 0.03;
  return placeholder;
}

// For a missing entry in a metric program the nose radius becomes 0.8. Found entries are returned
// as stored.
ToolEntry lookupTool(const ToolTable& table, int key, Unit unit) {
  ToolEntry t = lookupTool(table, key);
  if (unit == Unit::Millimetre && !findTool(table, key)) t.nr = 0.8;
  return t;
}

// The lambda captures the table by value, so later changes to the caller's table are not seen.
ToolNameLookup toolNameLookup(const ToolTable& table) {
  return [table](int number) -> std::optional<std::string> {
    if (const ToolEntry* e = findTool(table, number)) return e->name;
    return std::nullopt;
  };
}

// ---- Inserts ----

const std::vector<InsertInfo>& insertTable() {
  // Built once on first call. Each row holds the code, two angles, the shape letter that
  // insertOutline reads and two descriptions.
  static const std::vector<InsertInfo> table = {
      {"CNMG", 80, 95, 'C', "80° diamond – strong, for roughing",
       "Roughing and general turning/facing. Strong corner, 4 usable corners (2 per side)."},
      {"DNMG", 55, 93, 'D', "55° diamond – profiling",
       "Profiling and finishing – reaches into tapers, radii and undercuts. 4 corners."},
      {"VNMG", 35, 93, 'V', "35° diamond – fine profiling",
       "Fine profiling of deep contours and narrow undercuts. Weakest corner – light cuts."},
      {"TNMG", 60, 93, 'T', "60° triangle",
       "General turning and facing, 6 corners (3 per side). Good economy insert."},
      {"WNMG", 80, 95, 'W', "80° trigon",
       "Turning and facing like a CNMG, but 6 corners. Very popular for roughing."},
      {"SNMG", 90, 45, 'S', "90° square – 45° chamfer holder",
       "Heavy roughing and chamfering with a 45° holder. 8 very strong corners."},
      {"CCMT", 80, 95, 'C', "80° diamond, positive",
       "Like a CNMG but positive (sharper, lower force) – small parts, boring bars. 2 corners."},
      {"DCMT", 55, 93, 'D', "55° diamond, positive",
       "Positive 55° – finishing and boring with low cutting force. 2 corners."},
      {"VCMT", 35, 93, 'V', "35° diamond, positive",
       "Positive 35° – fine finishing and profiling in bores. 2 corners."},
      {"RCMT", 0, 90, 'R', "round – full radius",
       "Button insert – profiling, contoured shapes, tough materials. Many usable spots."},
  };
  return table;
}

// Exact, case-sensitive match on the whole code, so "cnmg" or "CNMG432" find nothing.
const InsertInfo* findInsert(std::string_view code) {
  for (const InsertInfo& i : insertTable())
    if (code == i.code) return &i;
  return nullptr;
}

// Unknown codes and round inserts allow 90. Otherwise the row's two angles plus 2 are taken from
// 180 and the result floored at 0. A row with 35 and 93 gives 50; one with 80 and 95 gives 3.
double largestRampAngle(std::string_view code) {
  const InsertInfo* i = findInsert(code);
  if (!i || i->shape == 'R') return 90;
  return std::max(0.0, 180.0 - i->lead - i->angle - 2.0);
}

namespace {

// Turns p counter-clockwise about the origin.
Pt rotate(Pt p, double degrees) {
  const double a = degrees * kPi / 180;
  return {p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a)};
}

Pt onCircle(double radius, double degrees) {
  const double a = degrees * kPi / 180;
  return {radius * std::cos(a), radius * std::sin(a)};
}

// Six corners at 60° steps, alternating radius 1 for the outer corners and c for the inner ones.
std::vector<Pt> trigon(double c) {
  return {onCircle(1, 180), onCircle(c, 240), onCircle(1, 300),
          onCircle(c, 0),   onCircle(1, 60),  onCircle(c, 120)};
}

// The angle at `at` between its two edges, in 0–180 degrees.
double cornerAngle(Pt before, Pt at, Pt after) {
  const double a1 = std::atan2(before.y - at.y, before.x - at.x);
  const double a2 = std::atan2(after.y - at.y, after.x - at.x);
  double d = std::fabs(a1 - a2) * 180 / kPi;
  return d > 180 ? 360 - d : d;
}

}  // namespace

// Halves the interval 40 times to find the inner radius that makes the outer corners 80°, the
// angle the catalogue gives the W trigon.
double trigonInnerRadius() {
  // At 0.5 the inner corners sit on the triangle's sides (60° outer corners); at 1 it is a
  // hexagon (120°), so the outer angle grows with c and halving converges.
  double lo = 0.5, hi = 1;
  for (int i = 0; i < 40; ++i) {
    const double c = (lo + hi) / 2;
    const std::vector<Pt> p = trigon(c);
    // An outer corner under 80° is too sharp, so c must grow.
    if (cornerAngle(p[5], p[0], p[1]) < 80)
      lo = c;
    else
      hi = c;
  }
  return (lo + hi) / 2;
}

// Unit-sized outlines. C, D and V are rhombi with one corner at the origin, S is the unit square
// turned 45°, and T is a triangle on the unit circle. R has no points, only the round flag. Any
// other letter gives nothing.
std::optional<InsertOutline> insertOutline(char shape) {
  InsertOutline out;
  switch (shape) {
    case 'C':
    case 'D':
    case 'V': {
      const double a = shape == 'C' ? 80 : shape == 'D' ? 55 : 35;
      const double ca = std::cos(a * kPi / 180), sa = std::sin(a * kPi / 180);
      // The long diagonal runs from (0,0) to (1 + cos a, sin a) at a/2: turn it onto X.
      for (Pt p : {Pt{0, 0}, Pt{1, 0}, Pt{1 + ca, sa}, Pt{ca, sa}}) out.pts.push_back(rotate(p, -a / 2));
      return out;
    }
    case 'T':
      out.pts = {onCircle(1, 180), onCircle(1, 300), onCircle(1, 60)};
      return out;
    case 'W':
      out.pts = trigon(trigonInnerRadius());
      return out;
    case 'S':
      for (Pt p : {Pt{0, 0}, Pt{1, 0}, Pt{1, 1}, Pt{0, 1}}) out.pts.push_back(rotate(p, -45));
      return out;
    case 'R':
      out.round = true;
      return out;
    default:
      return std::nullopt;
  }
}

// Fits the outline into a 32-unit box centred on (20, 20), flipping y so it grows downward. An
// unknown code gives only its title, with known false. The corner is the leftmost point and the
// hole sits at the average of the points. A hole is drawn only for codes whose fourth letter is G
// or T.
InsertPicture insertPicture(std::string_view code) {
  InsertPicture pic;
  const InsertInfo* info = findInsert(code);
  pic.title = std::string(code);
  if (!info) return pic;
  pic.known = true;
  pic.title += std::string(": ") + info->description;
  pic.hole = code.size() >= 4 && (code[3] == 'G' || code[3] == 'T');
  const InsertOutline outline = *insertOutline(info->shape);
  if (outline.round) {
    pic.round = true;
    pic.r = 16;
    pic.corner = {4, 20};
    return pic;
  }
  double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
  for (Pt p : outline.pts) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  // The larger of width and height maps to 32, keeping the aspect ratio.
  const double scale = 32 / std::max(x1 - x0, y1 - y0);
  const double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
  size_t left = 0;
  for (size_t i = 0; i < outline.pts.size(); ++i) {
    const Pt p = outline.pts[i];
    pic.pts.push_back({20 + (p.x - mx) * scale, 20 - (p.y - my) * scale});
    // Leftmost is judged on unscaled x, which the mapping keeps in the same order.
    if (p.x < outline.pts[left].x) left = i;
  }
  pic.corner = pic.pts[left];
  Pt mid;
  for (Pt p : pic.pts)
    mid.x += p.x / static_cast<double>(pic.pts.size()), mid.y += p.y / static_cast<double>(pic.pts.size());
  pic.holeAt = mid;
  return pic;
}

// Reads a three-digit inch size code: IC in eighths, thickness in sixteenths and nose in
// sixty-fourths. "432" gives IC 0.5, thickness 0.1875 and nose 0.03125. A last digit of 0 leaves
// the nose unset, and any other length or a non-digit gives nothing.
std::optional<InsertSize> decodeInsertSize(std::string_view text) {
  const std::string t(trimBlanks(text));
  if (t.size() != 3 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  InsertSize size;
  size.ic = (t[0] - '0') / 8.0;
  size.th = (t[1] - '0') / 16.0;
  if (t[2] != '0') size.nr = (t[2] - '0') / 64.0;
  return size;
}

// Each list is built once. Inch values carry four decimals, so 1/32 is .0313.
const std::vector<NoseRadius>& standardNoseRadii(Unit unit) {
  static const std::vector<NoseRadius> inch = {
      {.004, ".004 – sharp (code 0 · 0.1 mm)"}, {.0078, ".007 / .008 – 1/128 (code 0.5 · 0.2 mm)"},
      {.0156, ".015 – 1/64 (code 1 · 0.4 mm)"}, {.0313, ".031 – 1/32 (code 2 · 0.8 mm)"},
      {.0469, ".047 – 3/64 (code 3 · 1.2 mm)"}, {.0625, ".063 – 1/16 (code 4 · 1.6 mm)"},
      {.0938, ".094 – 3/32 (code 6 · 2.4 mm)"},
  };
  static const std::vector<NoseRadius> metric = {
      {0.2, "0.2 mm (02)"}, {0.4, "0.4 mm (04)"}, {0.8, "0.8 mm (08)"},
      {1.2, "1.2 mm (12)"}, {1.6, "1.6 mm (16)"}, {2.4, "2.4 mm (24)"},
  };
  return unit == Unit::Inch ? inch : metric;
}

// A value within 0.0006 in or 0.01 mm counts as that size, so 0.031 in finds the 1/32 row.
std::optional<size_t> standardNoseRadiusIndex(double nr, Unit unit) {
  const double tolerance = unit == Unit::Inch ? 0.0006 : 0.01;
  const auto& radii = standardNoseRadii(unit);
  for (size_t i = 0; i < radii.size(); ++i)
    if (std::fabs(nr - radii[i].value) <= tolerance + 1e-12) return i;
  return std::nullopt;
}

// Prefers a common fraction for inch values: 0.0313 is within 0.00051 of 1/32 and prints "1/32".
// Everything else, including every metric value, is printed with the program's decimals.
std::string fractionOrNumber(double value, Unit unit) {
  static const std::pair<double, const char*> kFractions[] = {
      {1 / 64.0, "1/64"}, {1 / 32.0, "1/32"}, {3 / 64.0, "3/64"}, {1 / 16.0, "1/16"}, {1 / 8.0, "1/8"},
      {5 / 32.0, "5/32"}, {3 / 16.0, "3/16"}, {1 / 4.0, "1/4"},   {5 / 16.0, "5/16"}, {3 / 8.0, "3/8"},
      {1 / 2.0, "1/2"},   {5 / 8.0, "5/8"},   {3 / 4.0, "3/4"},   {1.0, "1"},
  };
  // Inch fractions only mean something in an inch program; stored values carry 4 decimals.
  if (unit == Unit::Inch)
    for (const auto& [v, text] : kFractions)
      if (std::fabs(value - v) < 0.00051) return text;
  NumberStyle style;
  style.decimals = programDecimals(unit);
  style.whole = WholeStyle::Bare;
  return formatNumber(value, style);
}

// Joins the parts that are set with " · ". An inch insert with IC 0.5, thickness 0.1875 and nose
// 0.0313 reads "IC 1/2 · 3/16 thick · R1/32". Sizes of zero are left out, and with nothing set the
// result is empty.
std::string insertSizeSummary(const ToolEntry& entry, Unit unit) {
  std::vector<std::string> parts;
  if (entry.ic > 0) parts.push_back("IC " + fractionOrNumber(entry.ic, unit));
  if (entry.th > 0) parts.push_back(fractionOrNumber(entry.th, unit) + " thick");
  if (entry.nr > 0) parts.push_back("R" + fractionOrNumber(entry.nr, unit));
  if (isTurningType(entry.type) && entry.hw > 0 && entry.hl > 0) parts.push_back("holder drawn on the graph");
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " · ") + p;
  return out;
}

// ---- Centre drills and drill points ----

const std::vector<CenterDrillSize>& centerDrillChart() {
  // Inch rows, one per size from #1 to #10. applyCenterDrillSize reads the body, pilot, pilot
  // length and stick-out from them.
  static const std::vector<CenterDrillSize> chart = {
      {1, .125, .0468, .0468, 1.25}, {2, .1875, .0781, .0781, 1.875}, {3, .25, .1093, .1093, 2},
      {4, .3125, .125, .125, 2.125}, {5, .4375, .1875, .1875, 2.75},  {6, .5, .2187, .2187, 3},
      {7, .625, .25, .25, 3.25},     {8, .75, .3125, .3125, 3.5},     {9, .875, .3437, .3437, 3.625},
      {10, 1, .375, .375, 3.75},
  };
  return chart;
}

// Returns null for a size not in the chart, including -1 and 0.
const CenterDrillSize* findCenterDrill(int size) {
  for (const CenterDrillSize& s : centerDrillChart())
    if (s.size == size) return &s;
  return nullptr;
}

// Rows with drill 0 are holes cut with a tool. findCenterDrill has no size 0, so
// centerHoleTipDepth gives nothing for them.
const std::vector<CenterHoleRow>& centerHoleChart() {
  static const std::vector<CenterHoleRow> chart = {
      {"1 lb", 2, "#2", "3/16", "5/64", 3 / 16.0},
      {"10 lb", 3, "#3", "1/4", "7/64", 1 / 4.0},
      {"50 lb", 4, "#4", "5/16", "1/8", 5 / 16.0},
      {"100 lb", 5, "#5", "7/16", "3/16", 7 / 16.0},
      {"500 lb", 7, "#7", "5/8", "1/4", 5 / 8.0},
      {"1,000 lb", 8, "#8", "3/4", "5/16", 3 / 4.0},
      {"1,500 lb", 9, "#9", "7/8", "11/32", 7 / 8.0},
      {"2,000 lb", 10, "#10", "1", "3/8", 1.0},
      {"2,000 lb", 0, "– (cut with a tool)", "1", "1/2", 1.0},
      {"10,000 lb", 0, "– (cut with a tool)", "1 3/8", "3/4", 1.375},
      {"20,000 lb", 0, "– (cut with a tool)", "1 3/4", "1", 1.75},
      {"30,000 lb", 0, "– (cut with a tool)", "2", "1", 2.0},
  };
  return chart;
}

// Sizes found in the hole chart take their label from the first matching row. Sizes 1 and 6 are
// not in it and get fixed labels; any other size is just "#" and the number.
std::string centerDrillSizeLabel(int size) {
  for (const CenterHoleRow& row : centerHoleChart())
    if (row.drill == size) return "#" + std::to_string(size) + " · " + row.a + "″ (to " + row.weight + ")";
  if (size == 1) return "#1 · 1/8″ (under 1 lb)";
  if (size == 6) return "#6 · 1/2″ (to ~250 lb)";
  return "#" + std::to_string(size);
}

// Chart values are in inches. They are scaled by 25.4 for a metric program and rounded to four
// decimals, and the size is kept as text in csz.
void applyCenterDrillSize(ToolEntry& entry, const CenterDrillSize& size, Unit unit) {
  const double k = unit == Unit::Inch ? 1 : 25.4;
  entry.bd = roundTo(size.body * k, 4);
  entry.pd = roundTo(size.pilot * k, 4);
  entry.pl = roundTo(size.pilotLength * k, 4);
  entry.bl = roundTo(size.stickOut * k, 4);
  entry.csz = std::to_string(size.size);
}

namespace {

struct PointShape {
  double h, rp, lp;
};

// h is the body radius. Without a pilot diameter, the pilot radius is 0.4375 of h, and it is never
// larger than h. Without a pilot length, the length is twice the pilot radius. The length is never
// shorter than the depth at which the 118° point reaches the pilot radius.
PointShape pointShape(const ToolEntry& e) {
  PointShape s;
  s.h = e.bd / 2;
  s.rp = e.pd > 0 ? std::min(s.h, e.pd / 2) : 0.4375 * s.h;
  s.lp = e.pl > 0 ? e.pl : 2 * s.rp;
  s.lp = std::max(s.lp, s.rp / kTan59);
  return s;
}

}  // namespace

// Gives the radius cut at depth t from the tip. A plain drill is a 118° cone up to its body
// radius. A centre drill is that cone up to the pilot radius, then a straight pilot to the pilot
// length, then a 60° countersink widening to the body radius. Negative depths cut nothing.
double cutRadiusAt(const ToolEntry& entry, double t) {
  if (t < 0) return 0;
  const PointShape s = pointShape(entry);
  if (entry.type != ToolType::Center) return std::min(s.h, kTan59 * t);
  if (t <= s.rp / kTan59) return kTan59 * t;
  if (t <= s.lp) return s.rp;
  return std::min(s.h, s.rp + kTan30 * (t - s.lp));
}

// The depth at which the full body radius is reached.
double pointLength(const ToolEntry& entry) {
  const PointShape s = pointShape(entry);
  if (entry.type != ToolType::Center) return s.h / kTan59;
  return s.lp + (s.h - s.rp) / kTan30;
}

// Gives the depth for a countersink of diameter a. For the built-in #6 centre drill (bd 0.5, pd
// 0.2187, pl 0.2187), a = 0.5 gives 0.2187 + 0.14065 / 0.57735 ≈ 0.4623. Returns nothing for a ≤ 0
// or a wider than the body.
std::optional<double> depthForCountersink(const ToolEntry& entry, double a) {
  const PointShape s = pointShape(entry);
  if (a <= 0 || a / 2 > s.h) return std::nullopt;
  if (a / 2 <= s.rp) return (a / 2) / kTan59;
  return s.lp + (a / 2 - s.rp) / kTan30;
}

// Builds an inch centre drill of the row's chart size and returns how deep it must go for the
// row's aValue diameter.
std::optional<double> centerHoleTipDepth(const CenterHoleRow& row) {
  const CenterDrillSize* size = findCenterDrill(row.drill);
  if (!size) return std::nullopt;
  ToolEntry drill;
  drill.type = ToolType::Center;
  applyCenterDrillSize(drill, *size, Unit::Inch);
  return depthForCountersink(drill, row.aValue);
}

// ---- Lists ----

const std::vector<std::string>& toolPalette() {
  static const std::vector<std::string> palette = {"#2dd4bf", "#f59e0b", "#a78bfa", "#f472b6",
                                                   "#60a5fa", "#34d399", "#fb7185", "#facc15"};
  return palette;
}

// Keys wrap round the eight colours and negative keys are folded into range, so 9 and 1 share a
// colour and -1 takes the last.
std::string paletteColour(int key) { return toolPalette()[static_cast<size_t>(((key % 8) + 8) % 8)]; }

// Only unset sizes are filled, since zero, negative and NaN all fail the > 0 test, but ori is set
// to "up" every time. Drills and centre drills get 0.25 × 4 in or 6 × 100 mm; bars get 0.625 × 3
// in or 16 × 75 mm.
void applyInsideDefaults(ToolEntry& entry, Unit unit) {
  if (!isInsideType(entry.type)) return;
  const bool mm = unit == Unit::Millimetre;
  const bool bar = entry.type == ToolType::Boring;
  if (!(entry.bd > 0)) entry.bd = bar ? (mm ? 16 : 0.625) : (mm ? 6 : 0.25);
  if (!(entry.bl > 0)) entry.bl = bar ? (mm ? 75 : 3) : (mm ? 100 : 4);
  entry.ori = "up";
}

namespace {

// Fields not passed in keep ToolEntry's own defaults.
ToolEntry entry(int n, const char* name, ToolType type, const char* ins, double nr, const char* col) {
  ToolEntry e;
  e.n = n;
  e.name = name;
  e.type = type;
  e.ins = ins;
  e.nr = nr;
  e.col = col;
  return e;
}

}  // namespace

ToolTable firstStartTools() { return {entry(1, "OD Turning", ToolType::ODTurn, "", 0.031, "#f59e0b")}; }

// The built-in inch list, where 313 is tool 3 with offset 13. The indices below follow list order:
// 4 is the centre drill, 5 the drill and 6 the tap.
ToolTable builtInShopTools() {
  ToolTable list = {
      entry(1, "ROUGHER", ToolType::ODTurn, "CNMG", .0313, "#2dd4bf"),
      entry(2, "FINISHER", ToolType::Finisher, "DNMG", .0156, "#a78bfa"),
      entry(3, ".047 GROOVER", ToolType::Groove, "", .0235, "#f472b6"),
      entry(313, "THREADER", ToolType::Thread, "", .008, "#60a5fa"),
      entry(4, "#6 CENTER DRILL", ToolType::Center, "", 0, "#f59e0b"),
      entry(414, "#1 DRILL", ToolType::Drill, "", 0, "#34d399"),
      entry(5, "1/4-20 FORM TAP", ToolType::Drill, "", 0, "#fb7185"),
  };
  ToolEntry& center = list[4];
  center.csz = "6", center.bd = .5, center.pd = .2187, center.pl = .2187, center.bl = 3;
  list[5].bd = .228, list[5].bl = 3;
  list[6].bd = .25, list[6].bl = 3;
  return list;
}

ToolTable templateTools() {
  ToolTable list = {
      entry(1, "ROUGHER CNMG / KING TOOL", ToolType::ODTurn, "CNMG", .0313, "#2dd4bf"),
      entry(2, "FINISHER DNMG", ToolType::Finisher, "DNMG", .0156, "#a78bfa"),
      entry(5, "BORING BAR CNMG", ToolType::Boring, "CNMG", .0313, "#fb7185"),
  };
  // Index 2 is the boring bar, left with diameter 0 and a length of 3.
  list[2].ori = "up", list[2].bd = 0, list[2].bl = 3;
  return list;
}

// An empty saved list means the built-in one.
ToolTable defaultToolList(const ToolTable& saved) { return saved.empty() ? builtInShopTools() : saved; }

// Each entry votes: a nose radius over 0.15 counts as mm, otherwise inch. On a tie, body diameters
// decide, with over 2.5 counting as mm. A list still tied, or empty, gives Inch. The built-in
// list's radii (.0313, .0156, .0235, .008) vote inch four to none.
Unit likelyToolUnit(const ToolTable& list) {
  int mm = 0, inch = 0;
  for (const ToolEntry& e : list)
    if (e.nr > 0) (e.nr > 0.15 ? mm : inch) += 1;
  if (mm == inch)
    for (const ToolEntry& e : list)
      if (e.bd > 0) (e.bd > 2.5 ? mm : inch) += 1;
  return mm > inch ? Unit::Millimetre : Unit::Inch;
}

// Standard insert sizes map to their named partner, and other values are scaled and rounded to
// four decimals. 0.031 in is within 0.0006 of .0313 and becomes 0.8 mm; 0.05 in has no partner and
// becomes 1.27 mm.
double standardLengthIn(double value, Unit from, Unit to) {
  if (from == to) return value;
  // Inserts come in the same sizes under both names (a 1/32 nose is the 0.8 mm one).
  static const std::pair<double, double> kPairs[] = {{.004, 0.1},  {.0078, 0.2}, {.0156, 0.4}, {.0313, 0.8},
                                                     {.0469, 1.2}, {.0625, 1.6}, {.0938, 2.4}};
  const bool toMm = to == Unit::Millimetre;
  for (const auto& [inch, mm] : kPairs) {
    const double have = toMm ? inch : mm;
    if (std::fabs(value - have) <= (toMm ? 0.0006 : 0.01) + 1e-12) return toMm ? mm : inch;
  }
  return roundTo(value * (toMm ? 25.4 : 1 / 25.4), 4);
}

// Groove entries hold half their width in nr, so the width is converted and halved again. For
// example .0235 in gives a width of .047, which has no partner, so it becomes 1.1938 mm and nr
// becomes 0.5969.
ToolEntry toolInUnit(ToolEntry e, Unit from, Unit to) {
  if (from == to) return e;
  const double k = to == Unit::Millimetre ? 25.4 : 1 / 25.4;
  if (e.type == ToolType::Groove)
    e.nr = standardLengthIn(2 * e.nr, from, to) / 2;
  else
    e.nr = standardLengthIn(e.nr, from, to);
  // All other lengths are scaled plainly, without snapping to standard sizes.
  for (double* v : {&e.ic, &e.th, &e.hw, &e.hl, &e.bd, &e.bl, &e.pd, &e.pl}) *v = roundTo(*v * k, 4);
  return e;
}

// Does nothing unless offSet is set. Otherwise it rebuilds the key from the tool number and an
// offset given as a separate number: entry 3 with offset 13 becomes 313, and with offset 3 it
// stays 3. Offsets are rounded and clamped to 0–99, and non-finite ones count as 0.
void convertOldOffset(ToolEntry& entry, double off, bool offSet) {
  if (!offSet) return;
  const int offset = std::isfinite(off) ? static_cast<int>(std::clamp(std::round(off), 0.0, 99.0)) : 0;
  entry.n = keyFor(toolNumber(entry.n), offset);
}

ToolTable withoutAutoMarks(const ToolTable& table) {
  ToolTable out = table;
  for (ToolEntry& e : out) e.auto_ = 0;
  return out;
}

std::string savedDefaultMessage(size_t count) {
  return "⭐ Saved " + std::to_string(count) + " tool" + (count == 1 ? "" : "s") +
         " as your default – new programs use them by T number";
}

// ---- Tool Manager editing ----

void sortTools(ToolTable& table) {
  // The sort is stable, so entries sharing a key keep their order.
  std::stable_sort(table.begin(), table.end(),
                   [](const ToolEntry& a, const ToolEntry& b) { return a.n < b.n; });
}

// Returns each key held by more than one entry, once, in ascending order.
std::vector<int> duplicateKeys(const ToolTable& table) {
  std::map<int, int> counts;
  for (const ToolEntry& e : table) ++counts[e.n];
  std::vector<int> out;
  for (const auto& [key, count] : counts)
    if (count > 1) out.push_back(key);
  return out;
}

std::string duplicateKeyMessage(int key) {
  return toolCode(key) + " is already in the list – change the tool or offset";
}

namespace {

// Reads a typed number the way a number box does: a leading number, else nothing.
std::optional<double> typedNumber(std::string_view text) {
  // Reads an optional sign, digits and one fractional part, ignoring whatever follows. "12 mm"
  // gives 12, ".5" gives 0.5 and "1e3" gives 1, while "", "-" and "." give nothing.
  const std::string t(trimBlanks(text));
  size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  const double v = std::strtod(t.substr(0, i).c_str(), nullptr);
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// Returns a pointer to the entry's number for a plain size field name, and null for any other
// name.
double* numberField(ToolEntry& e, std::string_view field) {
  if (field == "nr") return &e.nr;
  if (field == "bd") return &e.bd;
  if (field == "bl") return &e.bl;
  if (field == "pd") return &e.pd;
  if (field == "pl") return &e.pl;
  if (field == "ic") return &e.ic;
  if (field == "th") return &e.th;
  if (field == "hw") return &e.hw;
  if (field == "hl") return &e.hl;
  return nullptr;
}

// Accepts only "#" followed by six hex digits in either case.
bool isColour(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// Type rule of the Tool Manager: the new type's own sizes where the entry lacks them.
void applyTypeChange(ToolEntry& e, ToolType type, Unit unit) {
  e.type = type;
  const bool mm = unit == Unit::Millimetre;
  // Grooving, threading and drill types drop any insert. A groove without a positive nr gets
  // 0.0625 in or 1.5 mm.
  if (type == ToolType::Groove || type == ToolType::Thread || isDrillType(type)) e.ins.clear();
  if (type == ToolType::Groove && !(e.nr > 0)) e.nr = mm ? 1.5 : 0.0625;
  // A centre drill without a pilot takes the chart size found in its name. It uses #6 when no size
  // is found or the found one is not in the chart.
  if (type == ToolType::Center && !(e.pd > 0)) {
    const CenterDrillSize* chart = findCenterDrill(centerDrillSizeInName(e.name).value_or(6));
    if (!chart) chart = findCenterDrill(6);
    applyCenterDrillSize(e, *chart, unit);
  }
  applyInsideDefaults(e, unit);
}

}  // namespace

// Applies one edit to a copy of the table. A bad value or an out-of-range index returns the copy
// unchanged with no changed keys. An accepted edit clears auto_ and reports the key the entry had
// before. An unknown field changes nothing.
ToolTableChange editTool(const ToolTable& table, size_t index, std::string_view field, std::string_view value,
                         Unit unit) {
  ToolTableChange out{table, {}, ""};
  if (index >= out.tools.size()) return out;
  ToolEntry& e = out.tools[index];
  const int before = e.n;
  bool changed = true;
  if (field == "tool" || field == "offset") {
    const std::optional<double> v = typedNumber(value);
    if (!v || *v < 0) return out;
    // Negative values are refused and larger ones are capped at 99.
    const int typed = static_cast<int>(std::min(99.0, std::round(*v)));
    int tool = toolNumber(e.n), offset = toolOffset(e.n);
    if (field == "tool") {
      // When the offset matched the tool, it follows the new tool: key 5 given tool 7 becomes 7,
      // while 313 given tool 4 becomes 413. Typing offset 2 on key 5 gives 502.
      if (offset == tool) offset = typed;
      tool = typed;
    } else {
      offset = typed;
    }
    e.n = keyFor(tool, offset);
    // A clash only sets the message. The edit still goes through, leaving a duplicate key.
    for (size_t i = 0; i < out.tools.size(); ++i)
      if (i != index && out.tools[i].n == e.n) out.message = duplicateKeyMessage(e.n);
  } else if (field == "name") {
    e.name = std::string(value);
  } else if (field == "type") {
    const std::optional<ToolType> type = toolTypeFromName(value);
    if (!type) return out;
    applyTypeChange(e, *type, unit);
  } else if (field == "ins") {
    // An empty code clears the insert; any other code must be in the catalogue.
    if (!value.empty() && !findInsert(value)) return out;
    e.ins = std::string(value);
  } else if (field == "nrSel") {
    // "other" only marks the radius as typed by hand, and nr keeps its value.
    if (value == "other") {
      e.nro = 1;
    } else {
      const std::optional<double> v = typedNumber(value);
      const auto& radii = standardNoseRadii(unit);
      // The value is an index into the unit's standard list, not a radius.
      if (!v || *v < 0 || *v >= static_cast<double>(radii.size())) return out;
      e.nr = radii[static_cast<size_t>(*v)].value;
      e.nro = 0;
    }
  } else if (field == "width") {
    const double w = std::max(0.0, typedNumber(value).value_or(0));
    // The width is stored halved in nr, rounded to five decimals, and the insert is dropped.
    e.nr = roundTo(w / 2, 5);
    e.ins.clear();
  } else if (field == "isz") {
    e.isz = std::string(value);
    // Only inch programs decode the three-digit code; the text is stored either way.
    if (unit == Unit::Inch) {
      if (const std::optional<InsertSize> size = decodeInsertSize(value)) {
        e.ic = size->ic;
        e.th = size->th;
        if (size->nr) e.nr = *size->nr;
      }
    }
  } else if (double* number = numberField(e, field)) {
    *number = std::max(0.0, typedNumber(value).value_or(0));
    // Typing a centre drill's own sizes clears csz, so it no longer names a chart size.
    if (e.type == ToolType::Center && (field == "bd" || field == "pd" || field == "pl")) e.csz.clear();
  } else if (field == "csz") {
    if (value.empty()) {
      e.csz.clear();
    } else {
      const std::optional<double> v = typedNumber(value);
      // The typed number is truncated to a chart size, and a size not in the chart is refused.
      const CenterDrillSize* size = v ? findCenterDrill(static_cast<int>(*v)) : nullptr;
      if (!size) return out;
      applyCenterDrillSize(e, *size, unit);
    }
  } else if (field == "col") {
    if (!isColour(value)) return out;
    e.col = std::string(value);
  } else if (field == "ori") {
    if (value != "up" && value != "down") return out;
    e.ori = std::string(value);
  } else {
    changed = false;
  }
  if (changed) {
    // An entry the user has edited is theirs: the program no longer re-types it.
    e.auto_ = 0;
    out.changed.push_back(before);
  }
  return out;
}

ToolTable addTool(const ToolTable& table, Unit unit) {
  ToolTable out = table;
  int largest = 0;
  for (const ToolEntry& e : table) largest = std::max(largest, e.n);
  // The new key is one past the largest: an empty table gives 1, and one holding 313 gives 314.
  const int key = largest + 1;
  out.push_back(entry(key, "", ToolType::ODTurn, "", unit == Unit::Inch ? 0.031 : 0.8, ""));
  out.back().name = "Tool " + std::to_string(key);
  out.back().col = paletteColour(key);
  return out;
}

// Moves the entry at `from` above or below the entry at `onto`. Both indices refer to the list
// before the move. Removing the entry first shifts later places down by one, so moving the first
// of A, B, C, D below C gives B, C, A, D.
ToolTable moveTool(const ToolTable& table, size_t from, size_t onto, bool below) {
  if (from >= table.size() || onto >= table.size()) return table;
  ToolTable out = table;
  ToolEntry moved = out[from];
  out.erase(out.begin() + static_cast<long>(from));
  size_t at = onto + (below ? 1 : 0);
  if (from < at) --at;
  out.insert(out.begin() + static_cast<long>(at), moved);
  return out;
}

}  // namespace tvx
