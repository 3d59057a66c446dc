#pragma once
// The Settings record: the machine, the raw stock, the workholding and the view switches of
// one program tab. Every drawing, cut and check is made against it. Its stored JSON form is
// read and written at the API edge (api/settings_json.h).
#include <optional>
#include <span>
#include <string>

#include "engine/numfmt.h"

namespace tvx {

/// The last stock size and home values of one machine type, kept while the other type is used.
struct TypeMemory {
  std::optional<double> a, b, c, id, hx, hy, hz;  ///< absent = not remembered
};

/// Remembered values per machine type (`tmem`): `lathe` holds a, b, id, hx, hy, hz; `mill` a, b, c, hx, hy,
/// hz.
struct TypeMemories {
  std::optional<TypeMemory> lathe, mill;  ///< absent = nothing remembered for that type
};

/// The machine, stock, workholding and view-switch record. Lengths are in the program's unit.
struct Settings {
  std::string type = "lathe";  ///< "lathe" (round bar, X/Z) or "mill" (rectangular block, X/Y/Z)
  double a = 2.5;              ///< lathe stock diameter (OD); mill stock width (X)
  double b = 3.5;              ///< lathe stock length from the Z0 face, workshift included; mill depth (Y)
  double c = 1;                ///< mill stock height (Z, top = 0)
  double id = 0;               ///< lathe bore diameter; 0 = solid
  std::string ptype;           ///< part kind: "bar", "hole", "heads", "journals"; empty = absent
  double rcd = 0;              ///< diameter of the recess in front of a head; 0 = flush
  double rcz = 0;              ///< recess depth from the Z0 face to the head
  int rce = 2;                 ///< recess on: 2 both ends, 1 End A only
  std::string stp;             ///< journals: "diameter x length" items from Z0, e.g. "1.165x2.75, 1.528x4"
  int stpe = 2;                ///< journals on: 2 both ends, 1 End A only
  std::optional<double> stpr;  ///< blend radius from the longest journal into the body; absent = 0.25
  double fa = 0;               ///< workshift of End A: raw stock past Z0, faced off
  std::optional<double> fa2;   ///< workshift of End B; absent = the same as `fa`
  int stock = 0;               ///< 1 = use a part stock; 0 = draw the tool path only
  int chuck = 0;               ///< 1 = show the chuck and jaws and check them for crashes
  double jg = 1;               ///< grip length: how much of the part is inside the jaws
  double jl = 2;               ///< jaw length along Z
  double jh = 2;               ///< jaw height above the stock
  double cd = 12.5;            ///< chuck body diameter
  int sr = 0;                  ///< steady rest: 1 when the program says, 2 always closed, 0 not used
  int srOn = 1;                ///< the last non-zero `sr`, used when the rest is switched back on
  double srz = 5;              ///< distance from the Z0 face to the rest centre
  double srw = 2;              ///< rest width along Z
  double srh = 3;              ///< rest height above the part
  double hx = 10;              ///< home X (a diameter on a lathe in diameter mode)
  double hy = 0;               ///< home Y (mill only)
  double hz = 5;               ///< home Z
  int arcRev = 0;              ///< 1 = G2/G3 directions reversed (lathe)
  int crash = 1;               ///< 1 = check for crashes
  double xm = 25;              ///< max X travel (diameter)
  double z0 = -130;            ///< min Z travel
  double z1 = 25;              ///< max Z travel
  double rr = 394;             ///< rapid traverse rate, length per minute
  double mx = 1300;            ///< max spindle speed, RPM
  double tc = 2;               ///< tool change time, seconds
  int dia = 1;                 ///< X words are diameters
  int edge = 1;                ///< warn about edges not broken
  int autoflip = 1;            ///< flip the part on "turn roll around" comments
  int bdel = 0;                ///< block delete on
  double rsim = 60;            ///< G0 speed in playback, in/min; 0 = the real rapid rate
  int flip = 1;                ///< drawing direction: 1 = +Z to the right
  TypeMemories tmem;           ///< per-type memory of the stock size and home fields
  bool freshStock = false;     ///< transient: size the stock from the program at the first cut
  std::optional<Unit> unit;    ///< the unit the lengths are in (`unit`); absent = not known
};

/// One number field of the record: its name, its member, and whether it is a length (× 25.4
/// in a millimetre record).
struct SettingsNumberField {
  const char* name;
  double Settings::*field;
  bool length;
};

/// One flag field of the record: its name and its member.
struct SettingsFlagField {
  const char* name;
  int Settings::*field;
};

/// The record's number fields, in their stored order.
std::span<const SettingsNumberField> settingsNumberFields();

/// The record's flag fields, in their stored order.
std::span<const SettingsFlagField> settingsFlagFields();

/// The fields one machine type remembers: "a", "b", "c", "id", "hx", "hy", "hz".
std::span<const char* const> typeMemoryFields();

/// The member of TypeMemory for a field name: "a", "b", "c", "id", "hx", "hy" or "hz".
std::optional<double> TypeMemory::*typeMemoryField(const std::string& name);

/// True for a lathe record (anything but "mill" counts as a lathe, as the drawing does).
bool isLathe(const Settings& s);

/// The unit's length in inches: 1 for inch, 25.4 for millimetre.
double unitScale(Unit unit);

/// The size and home fields one machine type remembers, defaulted for a first start
/// (lathe a 2.5, b 3.5, id 0, hx 10, hy 0, hz 5; mill a 4, b 3, c 1, hx 0, hy 0, hz 5), × 25.4 in mm.
TypeMemory typeDefaults(const std::string& type, Unit unit);

/// The record of a first start: the table's defaults with the per-type values of `type`;
/// in millimetres every length is × 25.4, rounded to 3 decimals.
Settings defaultSettings(Unit unit = Unit::Inch, const std::string& type = "lathe");

/// The record after the program was converted between inch and millimetre: a, b, c, id, hx,
/// hy, hz, jg, jl, jh, cd, xm, z0, z1 and rr × 25.4 (or ÷ 25.4), rounded to 4 decimals.
Settings convertSettingsUnit(Settings s, Unit to);

/// The machine constants that tell which unit a record without a `unit` was written in: each
/// present one votes (rapid rate above 2,000, Max X above 100 or a chuck above 60 say
/// millimetres); nullopt when none is present or the votes tie.
struct UnitClues {
  std::optional<double> rr, xm, cd;  ///< as stored; absent = not in the record
};

/// The unit the clues point to, if any.
std::optional<Unit> likelySettingsUnit(const UnitClues& clues);

/// A Settings record brought to a program in the other unit: every length (stock, recess,
/// journals, workshifts, jaws, chuck, rest, home, travel, rapid rate, the remembered sizes) ×
/// 25.4 or ÷ 25.4, rounded to 4 decimals; `message` says so ("Settings converted to
/// millimetres"). A record already in that unit, or of unknown unit, only gets the unit set.
struct SettingsForUnit {
  Settings settings;
  std::string message;  ///< "" when nothing was converted
};

/// The record in the program's unit.
SettingsForUnit settingsForUnit(Settings s, Unit programUnit);

/// The workshift of side 1 (End A) or 2 (End B): 0 unless a lathe with the part stock on.
double workshift(const Settings& s, int side);

/// Min Z travel widened for the stock: −ceil(b + 2) when −z0 < b + `slack` (0 after the
/// dialog and on loading, 2 when the stock is fitted to a program), else z0 unchanged.
double widenedMinZ(const Settings& s, double slack);

}  // namespace tvx
