/*
 * Holds the fixed tables behind operation records: each kind's stored name and add-list label,
 * each kind's field list with the member every field writes, the defaults of every kind, the
 * thread and material lists, and the id maker. Every lookup is a linear search through these
 * tables, so the first matching row wins. Field lists are built once, on first use, as
 * function-local statics and handed out as spans or pointers that stay valid for the rest of the
 * program. threadOf scales the inch-based thread rows into the program's unit, and operationTitle
 * uses it only for the thread's name.
 */
#include "designer/operations.h"

#include <algorithm>
#include <array>

namespace tvx::designer {
namespace {

// Unknown has no row, so rowOf returns null for it and the name and label lookups give "".
struct KindRow {
  OpKind k;
  const char* name;
  const char* label;
};

constexpr std::array<KindRow, 11> kKinds = {{
    {OpKind::Face, "face", "Face to Z0"},
    {OpKind::RoughOd, "rod", "Rough OD"},
    {OpKind::FinishOd, "fod", "Finish OD"},
    {OpKind::RoughBore, "rbo", "Rough – Front ID"},
    {OpKind::FinishBore, "fbo", "Finish bore"},
    {OpKind::CenterDrill, "ctr", "Center drill"},
    {OpKind::Drill, "drl", "Drill"},
    {OpKind::Tap, "tap", "Tap"},
    {OpKind::Thread, "thr", "Thread (G76)"},
    {OpKind::Groove, "grv", "Groove"},
    {OpKind::PartOff, "cut", "Part off"},
}};

// Same order as kKinds; it is returned as a span for the add list.
constexpr std::array<OpKind, 11> kKnownKinds = {OpKind::Face,      OpKind::RoughOd,    OpKind::FinishOd,
                                                OpKind::RoughBore, OpKind::FinishBore, OpKind::CenterDrill,
                                                OpKind::Drill,     OpKind::Tap,        OpKind::Thread,
                                                OpKind::Groove,    OpKind::PartOff};

const KindRow* rowOf(OpKind k) {
  for (const KindRow& r : kKinds)
    if (r.k == k) return &r;
  return nullptr;
}

// Each maker fills only the member pointer its FieldType uses and leaves the others null. A reader
// must therefore pick the member by `type`: Flag and Whole use `whole`, Optional and Loose use
// `opt`.
constexpr OpField flag(const char* name, int Operation::*m) { return {name, FieldType::Flag, m}; }
constexpr OpField whole(const char* name, int Operation::*m) { return {name, FieldType::Whole, m}; }
constexpr OpField number(const char* name, double Operation::*m) {
  return {name, FieldType::Number, nullptr, m};
}
constexpr OpField optional(const char* name, std::optional<double> Operation::*m) {
  return {name, FieldType::Optional, nullptr, nullptr, m};
}
constexpr OpField loose(const char* name, std::optional<double> Operation::*m) {
  return {name, FieldType::Loose, nullptr, nullptr, m};
}
constexpr OpField text(const char* name, std::string Operation::*m) {
  return {name, FieldType::Text, nullptr, nullptr, nullptr, m};
}

using O = Operation;

// The eight common fields always come first, then the kind's own, and operationFields returns them
// in this order.
std::vector<OpField> withCommon(std::initializer_list<OpField> own) {
  std::vector<OpField> fields = {flag("on", &O::on),     whole("t", &O::t),     number("sfm", &O::sfm),
                                 flag("css", &O::css),   whole("dir", &O::dir), flag("cool", &O::cool),
                                 optional("mx", &O::mx), text("cm", &O::cm)};
  fields.insert(fields.end(), own);
  return fields;
}

// FinishOd and FinishBore share one list.
const std::vector<OpField>& fieldsOf(OpKind k) {
  static const std::vector<OpField> face =
      withCommon({number("f", &O::f), number("doc", &O::doc), optional("ef", &O::ef)});
  static const std::vector<OpField> rod =
      withCommon({text("ty", &O::ty), number("f", &O::f), number("doc", &O::doc), number("ax", &O::ax),
                  number("az", &O::az), flag("can", &O::can), optional("po", &O::po), flag("cl", &O::cl)});
  static const std::vector<OpField> finish =
      withCommon({number("f", &O::f), optional("ef", &O::ef), flag("nc", &O::nc), optional("cb", &O::cb)});
  static const std::vector<OpField> rbo =
      withCommon({number("f", &O::f), number("doc", &O::doc), number("ax", &O::ax), number("az", &O::az),
                  flag("can", &O::can), optional("po", &O::po), flag("cl", &O::cl)});
  static const std::vector<OpField> ctr =
      withCommon({number("f", &O::f), number("dep", &O::dep), number("dw", &O::dw)});
  static const std::vector<OpField> drl =
      withCommon({number("f", &O::f), number("dd", &O::dd), number("dep", &O::dep), number("pk", &O::pk)});
  static const std::vector<OpField> tap =
      withCommon({text("th", &O::th), number("maj", &O::maj), number("p", &O::p), number("dep", &O::dep)});
  static const std::vector<OpField> thr =
      withCommon({text("side", &O::side), text("th", &O::th), number("maj", &O::maj), number("p", &O::p),
                  number("zs", &O::zs), number("ze", &O::ze), number("d1", &O::d1), number("dmin", &O::dmin),
                  optional("fa", &O::fa), optional("sp", &O::sp), optional("ang", &O::ang)});
  static const std::vector<OpField> grv =
      withCommon({text("side", &O::side), number("f", &O::f), number("w", &O::w), number("z", &O::z),
                  number("gw", &O::gw), number("xb", &O::xb), number("pk", &O::pk), number("dw", &O::dw),
                  text("ref", &O::ref)});
  static const std::vector<OpField> cut = withCommon(
      {number("f", &O::f), number("w", &O::w), number("z", &O::z), number("ch", &O::ch), loose("xe", &O::xe),
       number("slow", &O::slow), number("fs", &O::fs), number("pk", &O::pk), text("ref", &O::ref)});
  // An Unknown operation can only be switched on or off; every other name finds no field.
  static const std::vector<OpField> unknown = {flag("on", &O::on)};
  switch (k) {
    case OpKind::Face:
      return face;
    case OpKind::RoughOd:
      return rod;
    case OpKind::FinishOd:
    case OpKind::FinishBore:
      return finish;
    case OpKind::RoughBore:
      return rbo;
    case OpKind::CenterDrill:
      return ctr;
    case OpKind::Drill:
      return drl;
    case OpKind::Tap:
      return tap;
    case OpKind::Thread:
      return thr;
    case OpKind::Groove:
      return grv;
    case OpKind::PartOff:
      return cut;
    case OpKind::Unknown:
      return unknown;
  }
  // Reached only by a value outside the enumerators.
  return unknown;
}

// The do-while makes 0 give "0". Digits are put in front, most significant first: 36 gives "10"
// and 71 gives "1z".
std::string base36(unsigned long long v) {
  std::string s;
  do {
    s.insert(s.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36]);
    v /= 36;
  } while (v > 0);
  return s;
}

// Dividing by this stores metric rows in inches like the rest. M6 x 1 becomes a major of about
// .2362 and a pitch of about .03937.
constexpr double kMm = 25.4;

// Inch threads by threads per inch; metric ones by their nominal size and pitch in mm.
constexpr std::array<ThreadSize, 43> kThreads = {{
    {"#8-32 UNC", .164, 1.0 / 32},
    {"#10-24 UNC", .19, 1.0 / 24},
    {"#10-32 UNF", .19, 1.0 / 32},
    {"1/4-20 UNC", .25, 1.0 / 20},
    {"1/4-28 UNF", .25, 1.0 / 28},
    {"5/16-18 UNC", .3125, 1.0 / 18},
    {"5/16-24 UNF", .3125, 1.0 / 24},
    {"3/8-16 UNC", .375, 1.0 / 16},
    {"3/8-24 UNF", .375, 1.0 / 24},
    {"7/16-14 UNC", .4375, 1.0 / 14},
    {"7/16-20 UNF", .4375, 1.0 / 20},
    {"1/2-13 UNC", .5, 1.0 / 13},
    {"1/2-20 UNF", .5, 1.0 / 20},
    {"9/16-12 UNC", .5625, 1.0 / 12},
    {"9/16-18 UNF", .5625, 1.0 / 18},
    {"5/8-11 UNC", .625, 1.0 / 11},
    {"5/8-18 UNF", .625, 1.0 / 18},
    {"3/4-10 UNC", .75, 1.0 / 10},
    {"3/4-16 UNF", .75, 1.0 / 16},
    {"7/8-9 UNC", .875, 1.0 / 9},
    {"7/8-14 UNF", .875, 1.0 / 14},
    {"1-8 UNC", 1, 1.0 / 8},
    {"1-12 UNF", 1, 1.0 / 12},
    {"1-14 UNS", 1, 1.0 / 14},
    {"1-1/8-7 UNC", 1.125, 1.0 / 7},
    {"1-1/8-12 UNF", 1.125, 1.0 / 12},
    {"1-1/4-7 UNC", 1.25, 1.0 / 7},
    {"1-1/4-12 UNF", 1.25, 1.0 / 12},
    {"1-3/8-6 UNC", 1.375, 1.0 / 6},
    {"1-3/8-12 UNF", 1.375, 1.0 / 12},
    {"1-1/2-6 UNC", 1.5, 1.0 / 6},
    {"1-1/2-12 UNF", 1.5, 1.0 / 12},
    {"1-3/4-5 UNC", 1.75, 1.0 / 5},
    {"2-4.5 UNC", 2, 1 / 4.5},
    {"M6 x 1", 6 / kMm, 1 / kMm},
    {"M8 x 1.25", 8 / kMm, 1.25 / kMm},
    {"M10 x 1.5", 10 / kMm, 1.5 / kMm},
    {"M12 x 1.75", 12 / kMm, 1.75 / kMm},
    {"M12 x 1.25", 12 / kMm, 1.25 / kMm},
    {"M16 x 2", 16 / kMm, 2 / kMm},
    {"M20 x 2.5", 20 / kMm, 2.5 / kMm},
    {"M24 x 3", 24 / kMm, 3 / kMm},
    {"M30 x 3.5", 30 / kMm, 3.5 / kMm},
}};

constexpr std::array<Material, 15> kMaterials = {{
    {"Aluminum 6061", 300},
    {"Brass", 200},
    {"Mild steel (1018)", 150},
    {"4140 alloy steel", 110},
    {"304 stainless", 80},
    {"Cast iron", 100},
    {"Titanium", 45},
    {"Delrin / plastic", 250},
    {"Carbon fiber (CFRP)", 120},
    {"DOM steel tubing (1020/1026)", 140},
    {"Medium carbon steel (1045)", 120},
    {"316 stainless", 70},
    {"17-4 PH stainless", 60},
    {"Tool steel (A2 / D2)", 60},
    {"Aluminum 7075", 250},
}};

}  // namespace

// Gives "" for Unknown.
const char* opKindName(OpKind k) {
  const KindRow* r = rowOf(k);
  return r ? r->name : "";
}

// An exact, case-sensitive match; empty or any other text gives Unknown.
OpKind opKindNamed(const std::string& name) {
  for (const KindRow& r : kKinds)
    if (name == r.name) return r.k;
  return OpKind::Unknown;
}

std::span<const OpKind> knownOpKinds() { return kKnownKinds; }

const char* addLabel(OpKind k) {
  const KindRow* r = rowOf(k);
  return r ? r->label : "";
}

std::span<const OpField> operationFields(OpKind k) { return fieldsOf(k); }

// Gives null when the kind does not list the name. For example, "doc" on FinishOd gives null
// because the finish list has no `doc`.
const OpField* operationField(OpKind k, const std::string& name) {
  for (const OpField& f : fieldsOf(k))
    if (name == f.name) return &f;
  return nullptr;
}

// Members a case does not set keep Operation's own defaults, for example css 1, cool 1 and ty
// "od". The drilling, tapping and threading kinds set css 0, so their sfm is an RPM. Unknown keeps
// every default apart from k.
Operation defaultOperation(OpKind k) {
  Operation op;
  op.k = k;
  switch (k) {
    case OpKind::Face:
      op.t = 1, op.sfm = 900, op.f = .012, op.doc = .06, op.dir = 4;
      break;
    case OpKind::RoughOd:
      op.t = 2, op.sfm = 900, op.f = .014, op.doc = .1, op.ax = .02, op.az = .005, op.dir = 4;
      break;
    case OpKind::FinishOd:
      op.t = 2, op.sfm = 1100, op.f = .008, op.dir = 4;
      break;
    case OpKind::RoughBore:
      op.t = 5, op.sfm = 800, op.f = .012, op.doc = .06, op.ax = .02, op.az = .005, op.dir = 3;
      break;
    case OpKind::FinishBore:
      op.t = 5, op.sfm = 1000, op.f = .006, op.dir = 3;
      break;
    case OpKind::CenterDrill:
      op.t = 4, op.css = 0, op.sfm = 1200, op.f = .004, op.dep = .25, op.dw = .5, op.dir = 3;
      break;
    case OpKind::Drill:
      op.t = 5, op.css = 0, op.sfm = 800, op.f = .006, op.dd = .5, op.dep = 1, op.pk = .1, op.dir = 3;
      break;
    case OpKind::Tap:
      op.t = 6, op.css = 0, op.sfm = 150, op.th = "1/2-13 UNC", op.dep = .75, op.dir = 3;
      break;
    case OpKind::Thread:
      op.t = 7, op.css = 0, op.sfm = 400, op.side = "od", op.th = "5/8-11 UNC", op.zs = .25, op.ze = -.75;
      op.d1 = .01, op.dmin = .002, op.fa = .001, op.sp = 1, op.ang = 60, op.dir = 4;
      break;
    case OpKind::Groove:
      op.t = 3, op.sfm = 300, op.f = .003, op.side = "od", op.w = .125, op.z = -1, op.gw = .125, op.xb = 1;
      op.pk = 0, op.dw = 0, op.ref = "back", op.dir = 4;
      break;
    case OpKind::PartOff:
      op.t = 9, op.sfm = 300, op.f = .003, op.w = .125, op.z = -2, op.xe = -.04, op.ch = 0, op.slow = .5;
      op.fs = .0015, op.pk = 0, op.ref = "front", op.dir = 4;
      break;
    case OpKind::Unknown:
      break;
  }
  return op;
}

// The operations come without ids; defaultState gives them ones.
std::vector<Operation> defaultOperationList() {
  return {defaultOperation(OpKind::Face), defaultOperation(OpKind::RoughOd),
          defaultOperation(OpKind::FinishOd), defaultOperation(OpKind::RoughBore),
          defaultOperation(OpKind::FinishBore)};
}

void assignIds(std::vector<Operation>& list, long long stamp) {
  // Negative stamps use their magnitude. Stamp 1000 is 27·36 + 28 in base 36, so the head is
  // "oprs".
  const std::string head = "op" + base36(static_cast<unsigned long long>(stamp < 0 ? -stamp : stamp));
  unsigned long long counter = 0;
  auto taken = [&list](const std::string& id) {
    return std::any_of(list.begin(), list.end(), [&id](const Operation& o) { return o.id == id; });
  };
  for (Operation& op : list) {
    if (!op.id.empty()) continue;
    std::string id;
    // The counter runs on across the whole list. Because the head and counter are joined with no
    // separator, different stamp and counter pairs can spell the same id, and the taken check
    // skips any id already in the list. Operations that have an id keep it.
    do id = head + base36(++counter);
    while (taken(id));
    op.id = id;
  }
}

// Gives a copy of the first matching operation in list order. The fallback is switched off, so
// callers can tell that no operation of the kind was on.
Operation activeOperation(const std::vector<Operation>& list, OpKind k) {
  for (const Operation& op : list)
    if (op.k == k && op.on) return op;
  Operation stand = defaultOperation(k);
  stand.on = 0;
  return stand;
}

std::string operationTitle(const Operation& op) {
  switch (op.k) {
    case OpKind::Face:
      return "Face to Z0";
    case OpKind::RoughOd:
      // A "face" type wins over `can`; otherwise `can` 0 means written-out passes.
      if (op.ty == "face") return "Rough – Front Face (G72)";
      return op.can ? "Rough OD (G71)" : "Rough OD (passes)";
    case OpKind::FinishOd:
      return "Finish OD (G70)";
    case OpKind::RoughBore:
      return op.can ? "Rough – Front ID (G71)" : "Rough – Front ID (passes)";
    case OpKind::FinishBore:
      return "Finish bore (G70)";
    case OpKind::CenterDrill:
      return "Center drill";
    case OpKind::Drill:
      return "Drill";
    case OpKind::Tap:
      // The inch unit does not matter here; only the name is used, which is "CUSTOM" for a thread
      // not in the list.
      return "Tap – " + threadOf(op, Unit::Inch).name;
    case OpKind::Thread:
      return "Thread (G76) – " + threadOf(op, Unit::Inch).name;
    case OpKind::Groove:
      // Any side other than "id" is titled as an OD groove.
      return op.side == "id" ? "ID groove" : "OD groove";
    case OpKind::PartOff:
      return "Part off";
    case OpKind::Unknown:
      return "Unknown operation " + op.kindText;
  }
  return "";
}

std::string toolLabel(int t) {
  std::string two = std::to_string(t);
  // Tool 2 gives "T0202", and 12 gives "T1212". Three digits are not cut down, so 123 gives
  // "T123123".
  if (two.size() < 2) two.insert(two.begin(), '0');
  return "T" + two + two;
}

std::span<const ThreadSize> threadList() { return kThreads; }

// An exact, case-sensitive name match; "custom" is not in the list, so it gives none.
std::optional<ThreadSize> findThread(const std::string& name) {
  for (const ThreadSize& t : kThreads)
    if (name == t.name) return t;
  return std::nullopt;
}

ThreadPick threadOf(const Operation& op, Unit unit) {
  if (const std::optional<ThreadSize> t = findThread(op.th)) {
    // In millimetres "1/2-13 UNC" becomes a major of 12.7 and a pitch of 25.4/13, about 1.954.
    const double scale = unit == Unit::Millimetre ? kMm : 1;
    return {t->name, t->major * scale, t->pitch * scale};
  }
  // Custom sizes are given as the operation stores them, with no scaling.
  return {"CUSTOM", op.maj, op.p};
}

std::span<const Material> materialList() { return kMaterials; }

// An exact, case-sensitive match on the list's names.
std::optional<Material> findMaterial(const std::string& name) {
  for (const Material& m : kMaterials)
    if (name == m.name) return m;
  return std::nullopt;
}

}  // namespace tvx::designer
