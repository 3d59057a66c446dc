#pragma once
// The machining operations of the Part Designer: the numbered tiles of "⚙ Machining" as plain
// records, their defaults and titles, the thread and material lists, the program settings
// under the list, and the edits of the list (add, duplicate, delete, move, set a field, pick
// a material). Reading and writing them as JSON happens at the API edge.
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/numfmt.h"

namespace tvx::designer {

/// What a tile does: face, rough and finish the OD, rough and finish the bore, center drill,
/// drill, tap, thread, groove, part off; Unknown for a kind this build does not know.
enum class OpKind {
  Face,
  RoughOd,
  FinishOd,
  RoughBore,
  FinishBore,
  CenterDrill,
  Drill,
  Tap,
  Thread,
  Groove,
  PartOff,
  Unknown
};

/// The stored kind: "face", "rod", "fod", "rbo", "fbo", "ctr", "drl", "tap", "thr", "grv", "cut".
const char* opKindName(OpKind k);

/// The kind of a stored name; Unknown for any other text.
OpKind opKindNamed(const std::string& name);

/// The eleven known kinds in the order of the "+ Add operation" list.
std::span<const OpKind> knownOpKinds();

/// The kind's label in the "+ Add operation" list ("Face to Z0", "Rough OD" …).
const char* addLabel(OpKind k);

/// One tile. Which members mean something depends on the kind (see `operationFields`); the
/// others keep their defaults and are not stored.
struct Operation {
  OpKind k = OpKind::Face;
  std::string kindText;        ///< the stored kind when it is Unknown, kept as it came
  std::string id;              ///< "op", a time in base 36 and a counter
  int on = 1;                  ///< 1 on, 0 skipped
  int t = 1;                   ///< tool number
  double sfm = 900;            ///< SFPM with CSS on, RPM with CSS off
  int css = 1;                 ///< 0 = fixed RPM (G97), else constant surface speed (G96)
  int dir = 4;                 ///< spindle: 3 clockwise, 4 counter-clockwise
  int cool = 1;                ///< 0 = no coolant, else flood
  std::optional<double> mx;    ///< this tool's Max RPM; none = the program's
  std::string cm;              ///< comment for the program header
  std::optional<double> base;  ///< the mild-steel SFPM, once a material was picked

  double f = 0;              ///< feed (contour feed when finishing)
  double doc = 0;            ///< cut depth
  std::optional<double> ef;  ///< entry feed; none = the rule's default
  std::string ty = "od";     ///< rough OD: "od" turn (G71) or "face" front face (G72)
  double ax = 0, az = 0;     ///< roughing stock left on the diameter and on Z
  int can = 1;               ///< roughing: 0 = passes written out
  std::optional<double> po;  ///< Max Pull Off of written-out passes; none = .05
  int cl = 1;                ///< written-out passes: 0 = no cleanup pass
  int nc = 0;                ///< finishing: 1 = nose radius compensation
  std::optional<double> cb;  ///< finishing: corner break size

  double dep = 0;  ///< depth from Z0 (center drill tip, drill point, tap)
  double dw = 0;   ///< dwell, seconds
  double dd = 0;   ///< drill diameter (comment only)
  double pk = 0;   ///< peck (drill: along Z; groove and part off: on the diameter)

  std::string th;             ///< thread name, or "custom"
  double maj = 0, p = 0;      ///< custom major diameter and pitch
  std::string side = "od";    ///< thread and groove: "od" or "id"
  double zs = 0, ze = 0;      ///< thread start and end Z
  double d1 = 0, dmin = 0;    ///< thread first cut depth and smallest cut
  std::optional<double> fa;   ///< thread finish allowance; none = 0
  std::optional<double> sp;   ///< thread spring passes; none = 1
  std::optional<double> ang;  ///< thread tool angle; none = 60

  double w = 0;              ///< groove tool width, part-off blade width
  double z = 0;              ///< groove face-side wall Z, part length Z
  double gw = 0, xb = 0;     ///< groove width and bottom diameter
  std::string ref = "back";  ///< the touched-off corner: "back" chuck side, "front" face side
  double ch = 0;             ///< part off: 45° chamfer on the back face edge
  std::optional<double> xe;  ///< part off: end diameter; none (not a number) = -.04
  double slow = 0, fs = 0;   ///< part off: slow-down diameter and slow feed

  /// Members this build does not know, as name and JSON text, kept as they came.
  std::vector<std::pair<std::string, std::string>> other;

  bool operator==(const Operation&) const = default;
};

/// How a field stores what is typed into it.
enum class FieldType {
  Flag,      ///< a check box: 1 or 0
  Whole,     ///< a choice stored as its number (`t`, `dir`)
  Number,    ///< the typed number (a fraction of whole numbers allowed), 0 when it does not read
  Optional,  ///< the same, but empty when emptied (`mx`, `ef`, `cb`, `po`; `fa`, `sp`, `ang` when absent)
  Loose,     ///< a number whose absence (not a number) has its own meaning (`xe`)
  Text,      ///< the text itself (`ty`, `cm`, `th`, `side`, `ref`)
};

/// One stored field of an operation and its member.
struct OpField {
  const char* name;
  FieldType type;
  int Operation::*whole = nullptr;                  ///< Flag, Whole
  double Operation::*num = nullptr;                 ///< Number
  std::optional<double> Operation::*opt = nullptr;  ///< Optional, Loose
  std::string Operation::*text = nullptr;           ///< Text
};

/// The fields a kind stores besides `k`, `id` and `base`: the common ones (on, t, sfm, css,
/// dir, cool, mx, cm), then its own. Unknown kinds store only `on`.
std::span<const OpField> operationFields(OpKind k);

/// The field of a kind by name, or none.
const OpField* operationField(OpKind k, const std::string& name);

/// A new operation of a kind with its defaults (no id); an Unknown one has only `on`.
Operation defaultOperation(OpKind k);

/// The list a state without one starts from: face, rough OD, finish OD, rough bore, finish bore.
std::vector<Operation> defaultOperationList();

/// Gives every operation without an id one: "op", `stamp` (a time) in base 36 and a running
/// counter, skipping ids the list already holds.
void assignIds(std::vector<Operation>& list, long long stamp);

/// The first operation of the kind that is on; when none is, the kind's defaults switched off.
Operation activeOperation(const std::vector<Operation>& list, OpKind k);

/// The tile's title: "Face to Z0", "Rough OD (G71)", "Tap – 1/2-13 UNC", "OD groove" …
std::string operationTitle(const Operation& op);

/// "T" and the tool number with two digits, twice: T0202.
std::string toolLabel(int t);

// ---- Threads and materials ----

/// One row of the thread list: major diameter and pitch in inches.
struct ThreadSize {
  const char* name;
  double major;
  double pitch;
};

/// The 43 threads the Tap and Thread tiles offer, in their list order.
std::span<const ThreadSize> threadList();

/// A thread by its name; none for "custom" and names not in the list.
std::optional<ThreadSize> findThread(const std::string& name);

/// The thread an operation cuts, in the program's unit: the list's (× 25.4 in millimetres) or
/// the typed custom sizes; `name` is "CUSTOM" for the latter.
struct ThreadPick {
  std::string name;
  double major = 0;
  double pitch = 0;
};
ThreadPick threadOf(const Operation& op, Unit unit);

/// One material: its name and cutting-speed figure (mild steel, 150, is the reference).
struct Material {
  const char* name;
  double figure;
};

/// The materials of the "Material" list, in their list order.
std::span<const Material> materialList();

/// A material by its name; none when it is not in the list.
std::optional<Material> findMaterial(const std::string& name);

}  // namespace tvx::designer
