// API methods of the Part Designer: its records read as the page stores them ("gcbp_pd" and
// a tab's `PD`) and written back, the geometry (expanded and flattened profiles, Geometry
// Expert rows, snapping and hit tests), batches of edits, and the methods of an editing
// context that its owner holds.
#include "api/api_designer.h"

#include <cctype>
#include <chrono>
#include <cmath>

#include "api/settings_json.h"
#include "designer/elements.h"
#include "designer/geometry.h"
#include "designer/machining.h"
#include "designer/writer.h"
#include "machine/settings.h"
#include "view/view.h"

namespace tvx::api {
namespace {

namespace pd = tvx::designer;

// An empty optional is written as JSON null, so the key stays in the record; readers treat null
// the same as a missing member.
Json optJson(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

// A cut range is written as [first, last], with last null when the range has no end. For example,
// first 2 with no last becomes [2, null], and no range at all becomes null.
Json rangeJson(const std::optional<pd::CutRange>& r) {
  if (!r) return nullptr;
  return Json::array({r->first, r->last ? Json(*r->last) : Json(nullptr)});
}

// ---- Reading stored records: a field that does not read keeps its default ----

std::optional<double> numberOf(const Json& j) {
  // Only finite numbers count, so NaN or infinity stored in a record reads as missing. Text goes
  // through pd::typedNumber. Booleans, null, arrays and objects never give a number.
  if (j.is_number()) {
    const double v = j.get<double>();
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
  }
  if (j.is_string()) return pd::typedNumber(j.get_ref<const std::string&>());
  return std::nullopt;
}

// Gives no value when the record is not an object, when the member is absent, or when it does not
// read as a number. Callers then keep their default through value_or or an if.
std::optional<double> member(const Json& j, const char* name) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(name);
  return it == j.end() ? std::nullopt : numberOf(*it);
}

// Only a string member counts here. A number stored under the name gives no text; it is not turned
// into its digits.
std::optional<std::string> textMember(const Json& j, const char* name) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(name);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A position is exactly two entries, each read by numberOf, so a text entry counts only if the
// typed-number rule reads it. Three entries, one entry or an unreadable entry all give no
// position.
std::optional<pd::XZ> positionOf(const Json& j) {
  if (!j.is_array() || j.size() != 2) return std::nullopt;
  const std::optional<double> x = numberOf(j[0]), z = numberOf(j[1]);
  if (!x || !z) return std::nullopt;
  return pd::XZ{*x, *z};
}

// A point needs both x and z. Without either, no point comes back, and readProfile drops it.
std::optional<pd::ProfilePoint> readPoint(const Json& j) {
  const std::optional<double> x = member(j, "x"), z = member(j, "z");
  if (!x || !z) return std::nullopt;
  pd::ProfilePoint p{*x, *z, std::nullopt, std::nullopt};
  // Only a corner tagged "C" or "R" is kept. Its value defaults to 0 when missing.
  if (auto c = j.find("c"); c != j.end() && c->is_object()) {
    const std::string t = textMember(*c, "t").value_or("");
    if (t == "C" || t == "R") p.c = pd::Corner{t[0], member(*c, "v").value_or(0), member(*c, "ang")};
    // An R corner drops any stored angle, so only a C corner ever carries `ang`.
    if (p.c && t == "R") p.c->ang.reset();
  }
  // Only a stored g of exactly 2 keeps 2. A missing g, 3, 2.5 or anything else becomes 3, and a
  // missing R becomes 0.
  if (auto a = j.find("a"); a != j.end() && a->is_object()) {
    const double g = member(*a, "g").value_or(3);
    p.a = pd::Arc{g == 2 ? 2 : 3, member(*a, "R").value_or(0)};
  }
  return p;
}

// Anything but an array gives an empty profile. Unreadable points are skipped, so the points after
// one shift down by one index.
pd::Profile readProfile(const Json& j) {
  pd::Profile pts;
  if (!j.is_array()) return pts;
  for (const Json& p : j)
    if (auto q = readPoint(p)) pts.push_back(*q);
  return pts;
}

// Maps the stored helper tags to kinds; any other tag, including an empty one, is no kind, and
// readHelper then drops the item.
std::optional<pd::HelperKind> helperKindOf(const std::string& t) {
  if (t == "pt") return pd::HelperKind::Point;
  if (t == "ln") return pd::HelperKind::Line;
  if (t == "ci") return pd::HelperKind::Circle;
  if (t == "xl") return pd::HelperKind::ConstructionLine;
  return std::nullopt;
}

// A helper needs a known kind and a readable position `a`. A line also needs `b`, or the whole
// item is dropped. A circle's r and a construction line's ang default to 0. The kind check comes
// first, so a record that is not an object returns before `j.value` is reached.
std::optional<pd::HelperItem> readHelper(const Json& j) {
  const std::optional<pd::HelperKind> t = helperKindOf(textMember(j, "t").value_or(""));
  if (!t) return std::nullopt;
  const std::optional<pd::XZ> a = positionOf(j.value("a", Json()));
  if (!a) return std::nullopt;
  pd::HelperItem h;
  h.t = *t;
  h.a = *a;
  if (*t == pd::HelperKind::Line) {
    const std::optional<pd::XZ> b = positionOf(j.value("b", Json()));
    if (!b) return std::nullopt;
    h.b = *b;
  }
  if (*t == pd::HelperKind::Circle) h.r = member(j, "r").value_or(0);
  if (*t == pd::HelperKind::ConstructionLine) h.ang = member(j, "ang").value_or(0);
  return h;
}

// L rows read both point pairs and an angle. C and F rows read v. An A row returns early with its
// radius and centre and no angle. Any other tag, or a missing one, gives no row.
std::optional<pd::GeoElement> readRow(const Json& j) {
  const std::string t = textMember(j, "t").value_or("");
  pd::GeoElement e;
  if (t == "L") {
    e.t = pd::GeoKind::Line;
    e.lpz = member(j, "lpz");
    e.lpx = member(j, "lpx");
    e.epz = member(j, "epz");
    e.epx = member(j, "epx");
  } else if (t == "C" || t == "F") {
    e.t = t == "C" ? pd::GeoKind::Chamfer : pd::GeoKind::Fillet;
    e.v = member(j, "v");
  } else if (t == "A") {
    e.t = pd::GeoKind::Circle;
    // The direction is clockwise only for the exact text "cw"; "CW", a missing dir or any other
    // value reads as counter-clockwise.
    e.cw = textMember(j, "dir").value_or("") == "cw";
    e.r = member(j, "r");
    e.cpz = member(j, "cpz");
    e.cpx = member(j, "cpx");
    return e;
  } else {
    return std::nullopt;
  }
  // Fillets have no angle, and circles have already returned, so only L and C rows read `ang`.
  if (t != "F") e.ang = member(j, "ang");
  return e;
}

// Unreadable rows are skipped without notice here. designerProfile and the "rows" operation throw
// on them instead.
std::vector<pd::GeoElement> readRows(const Json& j) {
  std::vector<pd::GeoElement> rows;
  if (!j.is_array()) return rows;
  for (const Json& r : j)
    if (auto e = readRow(r)) rows.push_back(*e);
  return rows;
}

// Both ends must be whole numbers from 0 to 1e9; the bound keeps the int casts in range. A second
// entry of null means no last index. Any bad entry rejects the whole range. For example, [3, 7.5]
// gives no range and [3, null] gives {3, none}.
std::optional<pd::CutRange> readRange(const Json& j) {
  if (!j.is_array() || j.size() != 2) return std::nullopt;
  const std::optional<double> first = numberOf(j[0]);
  if (!first || *first < 0 || *first != std::floor(*first) || *first > 1e9) return std::nullopt;
  pd::CutRange r{static_cast<int>(*first), std::nullopt};
  if (!j[1].is_null()) {
    const std::optional<double> last = numberOf(j[1]);
    if (!last || *last < 0 || *last != std::floor(*last) || *last > 1e9) return std::nullopt;
    r.last = static_cast<int>(*last);
  }
  return r;
}

// ---- The operation list ----

// Milliseconds since the epoch: the time in a new operation's id.
long long nowStamp() {
  using namespace std::chrono;
  // Uses the system clock, so two calls in the same millisecond give the same stamp.
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A number field as stored: a number, or text read by the tile's rule (0 when no number).
double storedNumber(const Json& v) {
  // Used where the stored field has no empty state, so unreadable text, null or a boolean all
  // become 0.
  if (auto n = numberOf(v)) return *n;
  return 0;
}

// The fields of an operation present in `j` over what `op` holds. Wrong types fall back as a
// tile would store them: a number field 0, an optional one empty.
void readOperationFields(const Json& j, pd::Operation& op) {
  // Walks the field table of the operation's kind. Each entry names a field type and the member
  // pointer it writes. Members missing from `j` keep the value `op` already had, which is how
  // defaults or older records survive.
  for (const pd::OpField& f : pd::operationFields(op.k)) {
    auto it = j.find(f.name);
    if (it == j.end()) continue;
    const Json& v = *it;
    switch (f.type) {
      case pd::FieldType::Flag:
        // A flag takes a JSON boolean as is. Otherwise any non-zero reading is 1; for example, "2"
        // gives 1 and "" gives 0.
        if (v.is_boolean())
          op.*(f.whole) = v.get<bool>() ? 1 : 0;
        else
          op.*(f.whole) = storedNumber(v) != 0 ? 1 : 0;
        break;
      case pd::FieldType::Whole: {
        const double n = storedNumber(v);
        // Rounds to nearest, with halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
        // Magnitudes of 1e9 or more become 0 so the int cast stays in range.
        op.*(f.whole) = std::fabs(n) < 1e9 ? static_cast<int>(std::lround(n)) : 0;
        break;
      }
      case pd::FieldType::Number:
        op.*(f.num) = storedNumber(v);
        break;
      case pd::FieldType::Optional:
        op.*(f.opt) = numberOf(v);
        break;
      case pd::FieldType::Loose:
        // Blank or tab-and-space-only text, including "", is stored as 0 rather than as empty.
        // null, or text that does not read, stays empty.
        if (v.is_string() && v.get_ref<const std::string&>().find_first_not_of(" \t") == std::string::npos)
          op.*(f.opt) = 0.0;
        else
          op.*(f.opt) = numberOf(v);
        break;
      case pd::FieldType::Text:
        // A non-string value leaves the text field as it was rather than clearing it.
        if (v.is_string()) op.*(f.text) = v.get<std::string>();
        break;
    }
  }
}

// These are the members readOperation already handles. Any other member of a stored operation is
// kept aside so that writing the operation gives it back.
bool isOperationMember(pd::OpKind k, const std::string& name) {
  return name == "k" || name == "id" || name == "base" || pd::operationField(k, name) != nullptr;
}

// A non-object gives no operation, and the list reader skips it. An unknown kind still yields an
// operation from the Unknown defaults, with its tag kept in kindText.
std::optional<pd::Operation> readOperation(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  const std::string kind = textMember(j, "k").value_or("");
  const pd::OpKind k = pd::opKindNamed(kind);
  pd::Operation op = pd::defaultOperation(k);
  if (k == pd::OpKind::Unknown) op.kindText = kind;
  readOperationFields(j, op);
  // A string id is kept as is; a numeric id is kept as its JSON text, so 17 becomes "17". Any
  // other type leaves the default id.
  if (auto id = j.find("id"); id != j.end()) {
    if (id->is_string())
      op.id = id->get<std::string>();
    else if (id->is_number())
      op.id = id->dump();
  }
  op.base = member(j, "base");
  // Unhandled members are stored as their dumped JSON text, in record order.
  for (const auto& [name, value] : j.items())
    if (!isOperationMember(k, name)) op.other.emplace_back(name, value.dump());
  return op;
}

// Every field of the kind is written, so fields absent from the record that was read come back
// with their default values. Unknown kinds write back their original tag text.
Json operationJson(const pd::Operation& op) {
  Json j = Json::object();
  j["k"] = op.k == pd::OpKind::Unknown ? op.kindText : std::string(pd::opKindName(op.k));
  j["id"] = op.id;
  for (const pd::OpField& f : pd::operationFields(op.k)) {
    switch (f.type) {
      case pd::FieldType::Flag:
      case pd::FieldType::Whole:
        j[f.name] = op.*(f.whole);
        break;
      case pd::FieldType::Number:
        j[f.name] = op.*(f.num);
        break;
      case pd::FieldType::Optional:
      case pd::FieldType::Loose:
        j[f.name] = optJson(op.*(f.opt));
        break;
      case pd::FieldType::Text:
        j[f.name] = op.*(f.text);
        break;
    }
  }
  // An empty base is omitted rather than written as null.
  if (op.base) j["base"] = *op.base;
  // The kept members are parsed back from the text readOperation dumped, which restores their
  // original JSON values. They cannot collide with the fields written above, because
  // isOperationMember excluded those names.
  for (const auto& [name, text] : op.other) j[name] = Json::parse(text, nullptr, false);
  return j;
}

// The `ops` members over the defaults; without `list`, the list is made from the five turning
// kinds' defaults overlaid by the older per-kind records.
void readOps(const Json& ops, pd::Ops& out) {
  // Each member of `ops` replaces the matching default. A range or number that does not read
  // replaces the default with empty, and a non-string gear becomes "".
  if (!ops.is_object()) return;
  bool listGiven = false;
  for (const auto& [name, value] : ops.items()) {
    if (name == "odR" || name == "boR") {
      (name == "odR" ? out.odR : out.boR) = readRange(value);
    } else if (name == "mx" || name == "clr" || name == "home") {
      (name == "mx" ? out.mx : name == "clr" ? out.clr : out.home) = numberOf(value);
    } else if (name == "gear") {
      out.gear = value.is_string() ? value.get<std::string>() : "";
    } else if (name == "list" && value.is_array()) {
      listGiven = true;
      out.list.clear();
      for (const Json& o : value)
        if (auto op = readOperation(o)) out.list.push_back(std::move(*op));
    } else {
      // Unknown members are kept as dumped text. One already kept under the same name is replaced,
      // so each name appears once.
      std::string text = value.dump();
      bool replaced = false;
      for (auto& [known, old] : out.other)
        if (known == name) old = text, replaced = true;
      if (!replaced) out.other.emplace_back(name, std::move(text));
    }
  }
  // With no `list`, the five turning kinds start from their defaults and are overlaid by any
  // object stored under the kind's name. Their id is taken only when it is text. Those per-kind
  // records were also kept as unknown members above, so opsJson writes them back beside the new
  // list.
  if (!listGiven) {
    out.list.clear();
    for (pd::OpKind k : {pd::OpKind::Face, pd::OpKind::RoughOd, pd::OpKind::FinishOd, pd::OpKind::RoughBore,
                         pd::OpKind::FinishBore}) {
      pd::Operation op = pd::defaultOperation(k);
      if (auto old = ops.find(pd::opKindName(k)); old != ops.end() && old->is_object()) {
        readOperationFields(*old, op);
        if (auto id = textMember(*old, "id")) op.id = *id;
        op.base = member(*old, "base");
      }
      out.list.push_back(std::move(op));
    }
  }
  // Every list read here, whether given or built, goes through pd::assignIds with the current
  // millisecond stamp.
  pd::assignIds(out.list, nowStamp());
}

// Kept members are written first and the known ones after, so a known key wins over a kept entry
// with the same name. For example, a stored `list` that was not an array is replaced by the real
// list.
Json opsJson(const pd::Ops& o) {
  Json ops = Json::object();
  for (const auto& [name, text] : o.other) ops[name] = Json::parse(text, nullptr, false);
  ops["mx"] = optJson(o.mx);
  ops["gear"] = o.gear;
  ops["clr"] = optJson(o.clr);
  ops["home"] = optJson(o.home);
  Json list = Json::array();
  for (const pd::Operation& op : o.list) list.push_back(operationJson(op));
  ops["list"] = list;
  // Cut ranges are written only when set, whereas mx, clr and home are always written, as null
  // when empty.
  if (o.odR) ops["odR"] = rangeJson(o.odR);
  if (o.boR) ops["boR"] = rangeJson(o.boR);
  return ops;
}

// Each stock field is changed only when its member reads. A wrong type leaves the current value
// instead of clearing it.
void readStock(const Json& j, pd::Stock& st) {
  if (!j.is_object()) return;
  if (auto v = member(j, "od")) st.od = *v;
  if (auto v = member(j, "id")) st.id = *v;
  if (auto v = member(j, "len")) st.len = *v;
  if (auto v = member(j, "face")) st.face = *v;
  if (auto v = textMember(j, "name")) st.name = *v;
  if (auto v = textMember(j, "mat")) st.mat = *v;
}

// Workgroup entries that are not objects are skipped. Missing ids, counts, part and stock become
// 0, and the numbers are truncated toward zero by the casts.
std::optional<pd::VncImport> readVnc(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  pd::VncImport v;
  v.file = textMember(j, "file").value_or("");
  if (auto w = j.find("wgs"); w != j.end() && w->is_array()) {
    for (const Json& g : *w) {
      if (!g.is_object()) continue;
      v.wgs.push_back({static_cast<long long>(member(g, "id").value_or(0)),
                       textMember(g, "name").value_or(""),
                       static_cast<long long>(member(g, "n").value_or(0))});
    }
  }
  v.part = static_cast<long long>(member(j, "part").value_or(0));
  v.stock = static_cast<long long>(member(j, "stock").value_or(0));
  return v;
}

// The Geometry Expert cache of one side: its rows (`ger`) and the text of the points they made (`gerP`).
std::optional<pd::GeoCache> readCache(const Json& ger, const Json& gerP, const char* side) {
  // A side has a cache only when `ger` holds an array for it. The made points come from `gerP`,
  // which stores them as JSON text. Text that does not parse leaves the made profile at its
  // default while the rows are still kept.
  if (!ger.is_object() || !ger.contains(side) || !ger[side].is_array()) return std::nullopt;
  pd::GeoCache c;
  c.rows = readRows(ger[side]);
  if (gerP.is_object() && gerP.contains(side) && gerP[side].is_string()) {
    const Json made = Json::parse(gerP[side].get<std::string>(), nullptr, false);
    if (!made.is_discarded()) c.made = readProfile(made);
  }
  return c;
}

// The drawing fields present in a record; absent ones keep what `d` holds.
void readDrawing(const Json& j, pd::Drawing& d) {
  // Only members present in the record change the drawing. A present `od` or `bo` that is not an
  // array becomes an empty profile, while a `geo` that is not an array is ignored.
  if (auto it = j.find("st"); it != j.end()) readStock(*it, d.st);
  if (auto it = j.find("od"); it != j.end()) d.od = readProfile(*it);
  if (auto it = j.find("bo"); it != j.end()) d.bo = readProfile(*it);
  if (auto it = j.find("geo"); it != j.end() && it->is_array()) {
    d.geo.clear();
    for (const Json& h : *it)
      if (auto item = readHelper(h)) d.geo.push_back(*item);
  }
  // Any `act` text other than "bo" selects the OD side.
  if (auto act = textMember(j, "act")) d.act = *act == "bo" ? pd::Side::Bore : pd::Side::Od;
  if (auto it = j.find("vnc"); it != j.end()) d.vnc = readVnc(*it);
  const Json ger = j.value("ger", Json()), gerP = j.value("gerP", Json());
  // When `ger` is present, both sides are read again, and a side missing from it loses its cache.
  // When `ger` is absent, the caches in `d` are left untouched.
  if (j.contains("ger")) {
    d.ger.od = readCache(ger, gerP, "od");
    d.ger.bo = readCache(ger, gerP, "bo");
  }
}

// A stored "gcbp_pd" (or a state given to a method): every field over its default, `st` field
// by field, `ops` merged one level deep into the default `ops`.
pd::DesignerState readState(const Json& j) {
  // Starts from pd::defaultState, so a record that is not an object, or an empty one, gives the
  // defaults. snap must be at least 0, and cs and tr must be above 0, or the default stays.
  pd::DesignerState s = pd::defaultState();
  if (!j.is_object()) return s;
  readDrawing(j, s.d);
  if (auto v = textMember(j, "tool")) s.tool = *v;
  if (auto v = member(j, "snap"); v && *v >= 0) s.snap = *v;
  if (auto v = member(j, "cs"); v && *v > 0) s.cs = *v;
  if (auto v = member(j, "ca")) s.ca = *v;
  if (auto it = j.find("show"); it != j.end()) {
    // A boolean is handled first. numberOf never reads a boolean, so the next line does not undo
    // it, while numbers and typed text become 1 when non-zero.
    if (it->is_boolean()) s.show = it->get<bool>() ? 1 : 0;
    if (auto v = numberOf(*it)) s.show = *v != 0 ? 1 : 0;
  }
  // Only the two known view names are taken; any other text leaves the default view.
  if (auto v = textMember(j, "view"); v && (*v == "pts" || *v == "ge")) s.view = *v;
  if (auto v = member(j, "xla")) s.xla = *v;
  if (auto v = member(j, "tr"); v && *v > 0) s.tr = *v;
  if (auto v = member(j, "_tab")) s.tab = static_cast<long long>(*v);
  if (auto ops = j.find("ops"); ops != j.end() && ops->is_object()) readOps(*ops, s.ops);
  return s;
}

// Reads the drawing over the snapshot's defaults. The cut ranges come from the nested `R` record,
// and a range that does not read is left empty.
std::optional<pd::DrawingSnapshot> readSnapshot(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  pd::DrawingSnapshot snap;
  readDrawing(j, snap.d);
  if (auto r = j.find("R"); r != j.end() && r->is_object()) {
    snap.odR = readRange(r->value("odR", Json()));
    snap.boR = readRange(r->value("boR", Json()));
  }
  return snap;
}

// ---- Writing ----

Json xzJson(const pd::XZ& p) { return Json::array({p.x, p.z}); }

// The corner tag is written as a one-letter string, its angle only when set, and `a` only for arc
// points. This mirrors what readPoint accepts.
Json pointJson(const pd::ProfilePoint& p) {
  Json j{{"x", p.x}, {"z", p.z}};
  if (p.c) {
    j["c"] = {{"t", std::string(1, p.c->t)}, {"v", p.c->v}};
    if (p.c->ang) j["c"]["ang"] = *p.c->ang;
  }
  if (p.a) j["a"] = {{"g", p.a->g}, {"R", p.a->R}};
  return j;
}

Json profileJson(const pd::Profile& pts) {
  Json out = Json::array();
  for (const pd::ProfilePoint& p : pts) out.push_back(pointJson(p));
  return out;
}

// Writes only the members readHelper needs for each kind, so a line's `b` is absent on every other
// kind.
Json helperJson(const pd::HelperItem& h) {
  Json j{{"t", pd::helperKindName(h.t)}, {"a", xzJson(h.a)}};
  if (h.t == pd::HelperKind::Line) j["b"] = xzJson(h.b);
  if (h.t == pd::HelperKind::Circle) j["r"] = h.r;
  if (h.t == pd::HelperKind::ConstructionLine) j["ang"] = h.ang;
  return j;
}

// Mirrors readRow: F rows carry no angle, A rows carry no angle and write "ccw" whenever they are
// not clockwise, and empty values are written as null.
Json rowJson(const pd::GeoElement& e) {
  switch (e.t) {
    case pd::GeoKind::Line:
      return {{"t", "L"},
              {"ang", optJson(e.ang)},
              {"lpz", optJson(e.lpz)},
              {"lpx", optJson(e.lpx)},
              {"epz", optJson(e.epz)},
              {"epx", optJson(e.epx)}};
    case pd::GeoKind::Chamfer:
      return {{"t", "C"}, {"v", optJson(e.v)}, {"ang", optJson(e.ang)}};
    case pd::GeoKind::Fillet:
      return {{"t", "F"}, {"v", optJson(e.v)}};
    case pd::GeoKind::Circle:
      return {{"t", "A"},
              {"dir", e.cw ? "cw" : "ccw"},
              {"r", optJson(e.r)},
              {"cpz", optJson(e.cpz)},
              {"cpx", optJson(e.cpx)}};
  }
  // Reached only when the row kind holds a value outside the listed cases.
  return nullptr;
}

Json rowsJson(const std::vector<pd::GeoElement>& rows) {
  Json out = Json::array();
  for (const pd::GeoElement& e : rows) out.push_back(rowJson(e));
  return out;
}

// Writes every drawing member whether or not it differs from the defaults. A missing VNC import
// becomes null, and `ger` and `gerP` are always objects that hold only the sides with a cache.
Json drawingJson(const pd::Drawing& d) {
  Json j;
  j["st"] = {{"od", d.st.od},     {"id", d.st.id},     {"len", d.st.len},
             {"face", d.st.face}, {"name", d.st.name}, {"mat", d.st.mat}};
  j["od"] = profileJson(d.od);
  j["bo"] = profileJson(d.bo);
  j["geo"] = Json::array();
  for (const pd::HelperItem& h : d.geo) j["geo"].push_back(helperJson(h));
  j["act"] = pd::sideName(d.act);
  if (d.vnc) {
    Json wgs = Json::array();
    for (const pd::Workgroup& w : d.vnc->wgs) wgs.push_back({{"id", w.id}, {"name", w.name}, {"n", w.n}});
    j["vnc"] = {{"file", d.vnc->file}, {"wgs", wgs}, {"part", d.vnc->part}, {"stock", d.vnc->stock}};
  } else {
    j["vnc"] = nullptr;
  }
  j["ger"] = Json::object();
  j["gerP"] = Json::object();
  for (const auto& [side, cache] : {std::pair{"od", &d.ger.od}, std::pair{"bo", &d.ger.bo}}) {
    if (!*cache) continue;
    j["ger"][side] = rowsJson((*cache)->rows);
    // The made points are stored as a JSON string rather than a nested array, matching the text
    // readCache parses.
    j["gerP"][side] = profileJson((*cache)->made).dump();
  }
  return j;
}

// The drawing members sit at the top level beside the editor options, the same flat layout
// readState reads. `_tab` is written only when a tab is set.
Json stateJson(const pd::DesignerState& s) {
  Json j = drawingJson(s.d);
  j["tool"] = s.tool;
  j["snap"] = s.snap;
  j["cs"] = s.cs;
  j["ca"] = s.ca;
  j["show"] = s.show;
  j["ops"] = opsJson(s.ops);
  j["view"] = s.view;
  j["xla"] = s.xla;
  j["tr"] = s.tr;
  if (s.tab) j["_tab"] = *s.tab;
  return j;
}

// A snapshot is its drawing plus the `R` record of both cut ranges; no snapshot gives null.
Json snapshotJson(const std::optional<pd::DrawingSnapshot>& snap) {
  if (!snap) return nullptr;
  Json j = drawingJson(snap->d);
  j["R"] = {{"odR", rangeJson(snap->odR)}, {"boR", rangeJson(snap->boR)}};
  return j;
}

// Line segments carry only their ends. Arcs also carry g and R, plus a centre computed in ZR and
// converted back to XZ, which is null when pd::arcCenter finds none.
Json segmentsJson(const std::vector<pd::ProfileSegment>& segs) {
  Json out = Json::array();
  for (const pd::ProfileSegment& s : segs) {
    if (!s.arc) {
      out.push_back({{"t", "L"}, {"a", xzJson(s.a)}, {"b", xzJson(s.b)}});
      continue;
    }
    const std::optional<pd::ArcCentre> c = pd::arcCenter(pd::toZR(s.a), pd::toZR(s.b), s.R, s.g);
    out.push_back({{"t", "A"},
                   {"a", xzJson(s.a)},
                   {"b", xzJson(s.b)},
                   {"g", s.g},
                   {"R", s.R},
                   {"c", c ? xzJson(pd::toXZ(c->c)) : Json(nullptr)}});
  }
  return out;
}

// Helper hits have no side. Move hits are written as "seg", the same tag hitArg reads back to
// HitKind::Move.
Json hitJson(const std::optional<pd::Hit>& h) {
  if (!h) return nullptr;
  if (h->k == pd::HitKind::Helper) return {{"k", "geo"}, {"i", h->i}};
  return {{"k", h->k == pd::HitKind::Point ? "pt" : "seg"}, {"p", pd::sideName(h->p)}, {"i", h->i}};
}

// ---- Arguments ----

const Json& recordArg(const Json& args, const char* name) {
  // A missing argument gives a static null value, so callers can test is_null or is_object without
  // checking for presence, and the reference they get stays valid.
  static const Json none;
  auto it = args.find(name);
  return it == args.end() ? none : *it;
}

// The fallback is turned into its own text first, so an absent argument passes the check with the
// fallback side.
pd::Side sideArg(const Json& args, const char* name, pd::Side fallback) {
  const std::string side = textArg(args, name, fallback == pd::Side::Bore ? "bo" : "od");
  if (side == "od") return pd::Side::Od;
  if (side == "bo") return pd::Side::Bore;
  throw BadArgs(std::string("'") + name + "' must be od or bo, not " + side);
}

int indexArg(const Json& args, const char* name) {
  const double v = numberArg(args, name);
  if (v < 0 || v != std::floor(v) || v > 1e9)
    throw BadArgs(std::string("'") + name + "' must be a point index");
  return static_cast<int>(v);
}

pd::XZ positionArg(const Json& args, const char* name) {
  const std::optional<pd::XZ> p = positionOf(recordArg(args, name));
  if (!p) throw BadArgs(std::string("'") + name + "' must be a position [diameter, z]");
  return *p;
}

// A null or absent hit gives no hit, and the edit receives nullopt. Helper hits read no side;
// point and segment hits default to OD.
std::optional<pd::Hit> hitArg(const Json& args, const char* name) {
  const Json& h = recordArg(args, name);
  if (h.is_null()) return std::nullopt;
  const std::string k = textArg(h, "k");
  pd::Hit hit;
  if (k == "pt")
    hit.k = pd::HitKind::Point;
  else if (k == "seg")
    hit.k = pd::HitKind::Move;
  else if (k == "geo")
    hit.k = pd::HitKind::Helper;
  else
    throw BadArgs(std::string("'") + name + "' must be a hit record (k pt, seg or geo)");
  if (hit.k != pd::HitKind::Helper) hit.p = sideArg(h, "p", pd::Side::Od);
  hit.i = indexArg(h, "i");
  return hit;
}

// Absent or null gives no value. Text goes through pd::typedNumber, so unreadable text also gives
// no value instead of throwing. Any other type must pass numberArg.
std::optional<double> numberOr(const Json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return pd::typedNumber(it->get<std::string>());
  return numberArg(args, name);
}

// A text field as typed; a number stands for its own text.
std::string typedArg(const Json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return "";
  if (it->is_number()) return pd::shortestText(it->get<double>());
  return textArg(args, name);
}

// A missing or null flag is false. Anything that is neither boolean nor null must pass numberArg,
// and is true when non-zero.
bool flagArg(const Json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return false;
  if (it->is_boolean()) return it->get<bool>();
  return numberArg(args, name) != 0;
}

pd::CanvasView canvasArg(const Json& args) {
  const Json& v = recordArg(args, "view");
  // The negated tests reject NaN as well as zero and negative values. dpr defaults to 1 when
  // absent.
  if (!v.is_object()) throw BadArgs("'view' must be a record {s, ox, oy, w, h, dpr}");
  pd::CanvasView c;
  c.s = numberArg(v, "s");
  c.ox = numberArg(v, "ox");
  c.oy = numberArg(v, "oy");
  c.w = numberArg(v, "w");
  c.h = numberArg(v, "h");
  c.dpr = v.contains("dpr") ? numberArg(v, "dpr") : 1;
  if (!(c.s > 0) || !(c.w > 0) || !(c.h > 0) || !(c.dpr > 0))
    throw BadArgs("'view' needs a positive scale, size and pixel ratio");
  return c;
}

// The machine settings an edit reads or writes: the given record over the unit's defaults.
Settings settingsArg(const Json& args, Unit unit) {
  const Json& s = recordArg(args, "settings");
  // An absent or null record gives the unit's defaults.
  if (s.is_null()) return defaultSettings(unit);
  if (!s.is_object()) throw BadArgs("'settings' must be a record");
  return readSettings(s, unit);
}

pd::MachineStock machineStock(const Settings& s) { return {s.a, s.id, s.b, s.fa}; }

// ---- Operations ----

struct OpRun {
  // Every operation in one run edits this same context, so later operations see earlier results.
  pd::EditContext& ctx;
  Unit unit;
  // A copy that the "toStock" operation writes; settingsChanged tells the caller to send it back.
  Settings settings;
  bool settingsChanged = false;
};

// Dispatches on `op`. Each branch reads and checks its arguments before calling ctx.apply, so a
// BadArgs from a bad argument is thrown before any edit begins. The edit lambdas capture those
// locals by reference and run within the branch.
pd::Outcome runOp(OpRun& run, const Json& op) {
  if (!op.is_object()) throw BadArgs("an operation must be a record with 'op'");
  const std::string name = textArg(op, "op");
  pd::EditContext& ctx = run.ctx;
  auto apply = [&ctx](auto edit) { return ctx.apply(edit); };
  if (name == "add") {
    const pd::XZ at = positionArg(op, "at");
    return apply([&](pd::DesignerState& s) { return pd::addPoint(s, at); });
  }
  if (name == "move") {
    const pd::Side p = sideArg(op, "p", pd::Side::Od);
    const int i = indexArg(op, "i");
    const pd::XZ to = positionArg(op, "to");
    return apply([&](pd::DesignerState& s) { return pd::movePoint(s, p, i, to); });
  }
  if (name == "set") {
    const pd::Side p = sideArg(op, "p", pd::Side::Od);
    const int i = indexArg(op, "i");
    pd::PointFields f;
    f.x = numberOr(op, "x");
    f.z = numberOr(op, "z");
    // An absent or null `c` leaves the corner unset. "C" or "R" passes that letter, and empty text
    // passes '\0'.
    if (op.contains("c") && !op["c"].is_null()) {
      const std::string c = textArg(op, "c");
      if (c != "C" && c != "R" && !c.empty()) throw BadArgs("'c' must be C, R or empty");
      f.c = c.empty() ? '\0' : c[0];
    }
    f.v = numberOr(op, "v");
    f.ang = numberOr(op, "ang");
    // An arc code must be 0, 2 or 3. A g given as text that does not read counts as not given.
    if (auto g = numberOr(op, "g")) {
      if (*g != 0 && *g != 2 && *g != 3) throw BadArgs("'g' must be 0, 2 or 3");
      f.g = static_cast<int>(*g);
    }
    f.R = numberOr(op, "R");
    return apply([&](pd::DesignerState& s) { return pd::setPoint(s, p, i, f); });
  }
  if (name == "delete") {
    const std::optional<pd::Hit> hit = hitArg(op, "hit");
    return apply([&](pd::DesignerState& s) { return pd::deleteAt(s, hit); });
  }
  if (name == "arc" || name == "corner") {
    const std::optional<pd::Hit> hit = hitArg(op, "hit");
    if (name == "arc") return apply([&](pd::DesignerState& s) { return pd::cycleArc(s, hit); });
    return apply([&](pd::DesignerState& s) { return pd::cycleCorner(s, hit); });
  }
  if (name == "type") {
    const std::string text = typedArg(op, "text");
    return apply([&](pd::DesignerState& s) { return pd::typePoint(s, text); });
  }
  if (name == "box") {
    const pd::XZ a = positionArg(op, "a"), b = positionArg(op, "b");
    return apply([&](pd::DesignerState& s) { return pd::applyShapeBox(s, a, b); });
  }
  if (name == "helper") {
    const Json& item = recordArg(op, "item");
    const std::optional<pd::HelperItem> h = readHelper(item);
    if (!h) throw BadArgs("'item' must be a helper {t: pt|ln|ci|xl, a: [x, z], …}");
    // readHelper fills a missing angle with 0, so this records whether `ang` was actually given;
    // addHelper can then tell an explicit 0 from no angle.
    const bool hasAngle = item.contains("ang") && !item["ang"].is_null();
    return apply([&](pd::DesignerState& s) { return pd::addHelper(s, *h, hasAngle); });
  }
  if (name == "tangent") {
    const std::optional<pd::Hit> l1 = hitArg(op, "l1"), l2 = hitArg(op, "l2");
    const pd::XZ at = positionArg(op, "at");
    return apply([&](pd::DesignerState& s) { return pd::placeTangent(s, l1, l2, at); });
  }
  if (name == "split") {
    const std::optional<pd::Hit> hit = hitArg(op, "hit");
    const pd::XZ at = positionArg(op, "at");
    return apply([&](pd::DesignerState& s) { return pd::splitMove(s, hit, at); });
  }
  if (name == "join") {
    const pd::Side p = sideArg(op, "p", pd::Side::Od);
    const int i = indexArg(op, "i");
    return apply([&](pd::DesignerState& s) { return pd::joinAt(s, p, i); });
  }
  if (name == "start" || name == "end" || name == "whole") {
    const pd::Side p = sideArg(op, "p", pd::Side::Od);
    // A whole-profile mark ignores `i` and always passes index 0.
    const int i = name == "whole" ? 0 : indexArg(op, "i");
    const pd::CutMark mark = name == "start" ? pd::CutMark::Start
                             : name == "end" ? pd::CutMark::End
                                             : pd::CutMark::Whole;
    return apply([&](pd::DesignerState& s) { return pd::markCut(s, mark, p, i); });
  }
  if (name == "rows") {
    const pd::Side p = sideArg(op, "p", pd::Side::Od);
    const Json& list = recordArg(op, "rows");
    if (!list.is_array()) throw BadArgs("'rows' must be a list of Geometry Expert rows");
    std::vector<pd::GeoElement> rows;
    for (const Json& r : list) {
      const std::optional<pd::GeoElement> e = readRow(r);
      if (!e) throw BadArgs("a row must have t L, C, F or A");
      rows.push_back(*e);
    }
    return apply([&](pd::DesignerState& s) { return pd::setRows(s, p, rows); });
  }
  if (name == "dc") {
    const std::string field = textArg(op, "field");
    pd::StockField f;
    if (field == "zmin")
      f = pd::StockField::ZMin;
    else if (field == "zmax")
      f = pd::StockField::ZMax;
    else if (field == "xd")
      f = pd::StockField::Xd;
    else if (field == "id")
      f = pd::StockField::Id;
    else
      throw BadArgs("'field' must be zmin, zmax, xd or id, not " + field);
    const std::string text = typedArg(op, "text");
    return apply([&](pd::DesignerState& s) { return pd::setStockField(s, f, text); });
  }
  if (name == "zmax") {
    const std::string raw = typedArg(op, "raw"), fin = typedArg(op, "fin");
    const bool tube = flagArg(op, "tube");
    return apply([&](pd::DesignerState& s) { return pd::zMaxFromPrint(s, raw, fin, tube); });
  }
  if (name == "fromStock") {
    const pd::MachineStock m = machineStock(run.settings);
    return apply([&](pd::DesignerState& s) { return pd::stockFromMachine(s, m); });
  }
  // Bypasses ctx.apply. It reads the current state and writes four settings into the run's copy,
  // and it marks the settings changed whatever the outcome reports.
  if (name == "toStock") {
    pd::StockToMachine out;
    const pd::Outcome r = pd::stockToMachine(ctx.state(), out);
    run.settings.a = out.a;
    run.settings.id = out.id;
    run.settings.b = out.b;
    run.settings.ptype = out.ptype;
    run.settingsChanged = true;
    return r;
  }
  if (name == "open") {
    const pd::MachineStock m = machineStock(run.settings);
    const bool lathe = isLathe(run.settings);
    return apply([&](pd::DesignerState& s) { return pd::openDesigner(s, m, lathe); });
  }
  if (name == "clear") return apply([](pd::DesignerState& s) { return pd::clearProfile(s); });
  if (name == "opt") {
    pd::Options o;
    if (op.contains("act") && !op["act"].is_null()) o.act = sideArg(op, "act", pd::Side::Od);
    if (op.contains("tool") && !op["tool"].is_null()) o.tool = textArg(op, "tool");
    if (op.contains("view") && !op["view"].is_null()) o.view = textArg(op, "view");
    o.snap = numberOr(op, "snap");
    o.cs = numberOr(op, "cs");
    o.ca = numberOr(op, "ca");
    o.xla = numberOr(op, "xla");
    o.tr = numberOr(op, "tr");
    return apply([&](pd::DesignerState& s) { return pd::setOptions(s, o); });
  }
  if (name == "show") return apply([](pd::DesignerState& s) { return pd::toggleShow(s); });
  // The tab id is optional, and the snapshot is read from the `pd` record when it is an object.
  // switchTab is called directly rather than through apply.
  if (name == "tab") {
    std::optional<long long> id;
    if (op.contains("id") && !op["id"].is_null()) id = static_cast<long long>(numberArg(op, "id"));
    return ctx.switchTab(id, readSnapshot(recordArg(op, "pd")));
  }
  if (name == "undo") return ctx.undo();
  if (name == "redo") return ctx.redo();
  throw BadArgs("unknown operation: " + name);
}

// The history length and the current position in it.
Json undoJson(const pd::EditContext& ctx) { return {{"n", ctx.historySize()}, {"at", ctx.historyIndex()}}; }

// The snapshot is derived from the current state each time, so it always matches the state sent
// with it.
Json stateAnswer(const pd::EditContext& ctx) {
  return {{"state", stateJson(ctx.state())},
          {"snapshot", snapshotJson(pd::snapshot(ctx.state()))},
          {"undo", undoJson(ctx)}};
}

// ---- The simulator-graph overlay ----

ViewState graphViewArg(const Json& args) {
  // Members read through `member`, so typed text is accepted. Only the scale and size are checked,
  // while yaw, pitch and the pan offsets may take any value.
  const Json& v = recordArg(args, "view");
  if (!v.is_object()) throw BadArgs("'view' must be a record {yaw, pitch, s, px, py, w, h}");
  ViewState s;
  auto num = [&v](const char* name, double fallback) { return member(v, name).value_or(fallback); };
  s.yaw = num("yaw", 0);
  s.pitch = num("pitch", 0);
  s.s = num("s", 50);
  s.px = num("px", 0);
  s.py = num("py", 0);
  s.width = num("w", 800);
  s.height = num("h", 600);
  if (!(s.s > 0) || !(s.width > 0) || !(s.height > 0))
    throw BadArgs("'view' needs a positive size and scale");
  return s;
}

// Both profiles flattened, in screen pixels, on both sides of the centre line.
Json overlayJson(const pd::DesignerState& s, const ViewState& view, const Settings& settings) {
  // Hidden profiles, or settings that are not a lathe's, give no paths and no label. flip is -1
  // only when settings say -1, and 1 otherwise.
  Json answer{{"show", s.show}, {"paths", Json::array()}, {"label", nullptr}};
  if (!s.show || !isLathe(settings)) return answer;
  const int flip = settings.flip == -1 ? -1 : 1;
  for (pd::Side side : {pd::Side::Od, pd::Side::Bore}) {
    // A side with fewer than two flattened points draws nothing. Each other side gives two paths,
    // mirrored about the centre line by the sign. Points are stored as diameters and halved to
    // radii, and each path is a flat list x0, y0, x1, y1, and so on.
    const std::vector<pd::XZ> flat = pd::flattenProfile(pd::profileOf(s.d, side));
    if (flat.size() < 2) continue;
    for (double sign : {1.0, -1.0}) {
      Json path = Json::array();
      for (const pd::XZ& p : flat) {
        const ScreenPt q = project(view, latheViewPoint(sign * p.x / 2, p.z, flip));
        path.push_back(q.x);
        path.push_back(q.y);
      }
      answer["paths"].push_back(std::move(path));
    }
  }
  // The label sits at the first OD point, or at the first bore point when the OD is empty, and
  // only when some path was drawn.
  const pd::Profile& first = s.d.od.empty() ? s.d.bo : s.d.od;
  if (!first.empty() && !answer["paths"].empty()) {
    const ScreenPt q = project(view, latheViewPoint(first[0].x / 2, first[0].z, flip));
    answer["label"] = Json::array({q.x, q.y});
  }
  return answer;
}

// ---- The program writer ----

pd::WriterPrefs prefsArg(const Json& a) {
  // No prefs record gives the default WriterPrefs. app "xz" selects X first, "xz1" selects
  // together, and any other text, including a missing one, selects Z first.
  pd::WriterPrefs prefs;
  const Json& p = recordArg(a, "prefs");
  if (!p.is_object()) return prefs;
  const std::string app = textMember(p, "app").value_or("zx");
  prefs.app = app == "xz"    ? pd::Approach::XFirst
              : app == "xz1" ? pd::Approach::Together
                             : pd::Approach::ZFirst;
  // nown takes a boolean as is, or a number or typed text as non-zero. An unreadable value leaves
  // the default.
  if (auto it = p.find("nown"); it != p.end()) {
    if (it->is_boolean())
      prefs.nown = it->get<bool>();
    else if (auto v = numberOf(*it))
      prefs.nown = *v != 0;
  }
  return prefs;
}

Json linesJson(const std::vector<std::string>& lines) { return Json(lines); }

Json warningsJson(const pd::Program& p) {
  Json out = Json::array();
  for (pd::WarningKind k : p.warnings) out.push_back(pd::warningText(k));
  return out;
}

Json passesJson(const std::vector<pd::PreviewPass>& passes) {
  Json out = Json::array();
  for (const pd::PreviewPass& p : passes) out.push_back(Json::array({p.x0, p.z0, p.x1, p.z1}));
  return out;
}

// Everything the machining panel and its three buttons need after a change: the program, the
// warnings, the notes, the tile notes, and what "⊕ Make program in a new tab" sets and says
// (the toasts in the order they show: the jaw-grip message after the final one).
Json programAnswer(const pd::DesignerState& s, const pd::WriterPrefs& prefs, const Settings& settings,
                   Unit unit) {
  // The program, the new-tab settings and the refusal check are each computed once, and everything
  // below reads from them.
  const pd::Program p = pd::writeProgram(s, prefs, settings.arcRev != 0, unit);
  const pd::NewTab tab = pd::newTabSettings(s, settings);
  const bool refused = pd::refusesOutput(p);
  Json notes = Json::array();
  for (const pd::NoteLine& n : pd::machiningNotes(s, p))
    notes.push_back({{"text", n.text}, {"whole", n.whole ? Json(pd::sideName(*n.whole)) : Json(nullptr)}});
  Json tiles = Json::array();
  for (const pd::Operation& op : s.ops.list)
    tiles.push_back(
        {{"title", pd::operationTitle(op)}, {"tool", pd::toolLabel(op.t)}, {"note", pd::tileNote(op, unit)}});
  const std::string grip = pd::gripText(tab.grip, unit);
  Json toasts = Json::array();
  // A refused program gives only the draw-first toast. Otherwise the made toast comes first, then
  // a grip toast after 1200 ms: shown for 8000 ms when the grip is too long, or 6000 ms when it is
  // set.
  if (refused) {
    toasts.push_back({{"text", pd::warningText(pd::WarningKind::DrawFirst)}, {"ms", 4000}, {"after", 0}});
  } else {
    toasts.push_back({{"text", pd::madeText(!p.warnings.empty())}, {"ms", 4000}, {"after", 0}});
    if (tab.grip.kind == pd::GripNote::TooLong)
      toasts.push_back({{"text", grip}, {"ms", 8000}, {"after", 1200}});
    if (tab.grip.kind == pd::GripNote::Set) toasts.push_back({{"text", grip}, {"ms", 6000}, {"after", 1200}});
  }
  // An empty or whitespace-only stock name gives the tab the name "Part Designer".
  const bool unnamed = s.d.st.name.find_first_not_of(" \t") == std::string::npos;
  const std::string name = unnamed ? "Part Designer" : s.d.st.name;
  return Json{{"lines", linesJson(p.lines)},
              {"text", pd::programText(p.lines)},
              {"insert", linesJson(pd::insertLines(p.lines))},
              {"warnings", warningsJson(p)},
              {"refused", refused},
              {"notes", notes},
              {"tiles", tiles},
              {"tab", name},
              {"settings", settingsJson(tab.settings)},
              {"grip", grip.empty() ? Json(nullptr) : Json(grip)},
              {"toasts", toasts}};
}

// Unlike indexArg, only an actual JSON number passes here, not text. It must be whole and from 0
// up to, but not including, 1e9.
int indexOf(const Json& a, const char* name) {
  const Json& v = recordArg(a, name);
  if (!v.is_number()) throw BadArgs(std::string("'") + name + "' must be an operation's index");
  const double i = v.get<double>();
  if (!(i >= 0 && i < 1e9) || i != std::floor(i))
    throw BadArgs(std::string("'") + name + "' must be an operation's index");
  return static_cast<int>(i);
}

// One edit of the operation list; the answer's `done` says whether anything changed.
Json opEdit(pd::DesignerState& s, const Json& a) {
  const std::string edit = textMember(a, "edit").value_or("");
  // A numeric `now` replaces the clock for new operation ids, and a fraction is truncated. For
  // example, 1700.9 gives 1700.
  const long long stamp = a.contains("now") && a["now"].is_number() ? a["now"].get<long long>() : nowStamp();
  Json answer{{"done", 0}, {"msg", ""}, {"i", nullptr}};
  if (edit == "add") {
    const pd::OpKind k = pd::opKindNamed(textMember(a, "kind").value_or(""));
    if (k == pd::OpKind::Unknown)
      throw BadArgs("'kind' must be one of face, rod, fod, rbo, fbo, ctr, drl, tap, thr, grv, cut");
    const int i = pd::addOperation(s, k, stamp);
    answer["done"] = 1;
    answer["i"] = i;
  } else if (edit == "dup") {
    const int i = indexOf(a, "i");
    // The copy is reported at i + 1, the index it is expected to take.
    if (pd::duplicateOperation(s, i, stamp)) answer["done"] = 1, answer["i"] = i + 1;
  } else if (edit == "del") {
    // Done only when the delete returns a message, and that message is passed on.
    if (auto msg = pd::deleteOperation(s, indexOf(a, "i"))) answer["done"] = 1, answer["msg"] = *msg;
  } else if (edit == "move") {
    const int to = indexOf(a, "to");
    // The answer reports the destination index, where the moved operation now sits.
    if (pd::moveOperation(s, indexOf(a, "from"), to)) answer["done"] = 1, answer["i"] = to;
  } else if (edit == "set") {
    const int i = indexOf(a, "i");
    const std::string field = textMember(a, "field").value_or("");
    std::optional<std::string> text;
    const Json& v = recordArg(a, "value");
    // The value is turned into field text: a string as is, true as "1" and false as "0", a number
    // as its shortest text, null as no text, and arrays or objects as "".
    if (v.is_string())
      text = v.get<std::string>();
    else if (v.is_boolean())
      text = v.get<bool>() ? "1" : "0";
    else if (v.is_number())
      text = pd::shortestText(v.get<double>());
    else if (!v.is_null())
      text = "";
    // A field the kind lacks throws. Any other fault leaves `done` at 0 without an error.
    const pd::FieldFault f = pd::setOperationField(s, i, field, text);
    if (f == pd::FieldFault::NoField) throw BadArgs("this operation has no field '" + field + "'");
    if (f == pd::FieldFault::None) answer["done"] = 1, answer["i"] = i;
  } else if (edit == "program") {
    const Json& set = recordArg(a, "set");
    if (!set.is_object()) throw BadArgs("'set' must be a record of mx, gear, clr, home");
    pd::Ops& ops = s.ops;
    for (const auto& [name, value] : set.items()) {
      if (name == "gear") {
        std::string g = value.is_string() ? value.get<std::string>() : "";
        // Gear text is upper-cased byte by byte, so "h" is stored as "H".
        for (char& c : g) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ops.gear = g;
      } else if (name == "mx" || name == "clr" || name == "home") {
        // Numbers and readable text set the value. Non-empty text that does not read is stored as
        // 0, while "" or null clears it; for example, "abc" gives 0 and "" gives empty.
        std::optional<double> v = numberOf(value);
        if (!v && value.is_string() && !value.get_ref<const std::string&>().empty()) v = 0;
        (name == "mx" ? ops.mx : name == "clr" ? ops.clr : ops.home) = v;
      } else {
        throw BadArgs("'set' takes mx, gear, clr and home, not " + name);
      }
    }
    // The program edit always reports done, even for an empty `set`.
    answer["done"] = 1;
  } else {
    throw BadArgs("'edit' must be add, dup, del, move, set or program");
  }
  return answer;
}

// ---- Methods of an editing context ----

using ContextMethod = Json (*)(DesignerContext&, const Json&);

// The stored record may be JSON text or an object. Text that does not parse, or that is not an
// object, starts the context with no stored state. `tab` is required.
Json contextStart(DesignerContext& c, const Json& a) {
  std::optional<pd::DesignerState> stored;
  const Json& record = recordArg(a, "record");
  if (record.is_string()) {
    const Json j = Json::parse(record.get<std::string>(), nullptr, false);
    if (!j.is_discarded() && j.is_object()) stored = readState(j);  // a record that does not read is ignored
  } else if (record.is_object()) {
    stored = readState(record);
  }
  const double tab = numberArg(a, "tab");
  const bool attached = c.edit.start(stored, static_cast<long long>(tab), readSnapshot(recordArg(a, "pd")));
  Json answer = stateAnswer(c.edit);
  answer["attached"] = attached;
  return answer;
}

// Each call builds a fresh run from this call's unit and settings. The settings come back only
// when a "toStock" operation ran.
Json contextOp(DesignerContext& c, const Json& a) {
  const Unit unit = unitArg(a);
  OpRun run{c.edit, unit, settingsArg(a, unit)};
  const pd::Outcome r = runOp(run, a);
  Json answer = stateAnswer(c.edit);
  answer["done"] = r.done ? 1 : 0;
  answer["msg"] = pd::messageText(r.msg, unit);
  answer["settings"] = run.settingsChanged ? settingsJson(run.settings) : Json(nullptr);
  answer["note"] = pd::stockNote(c.edit.state().d.st, unit);
  return answer;
}

// Reads the context without changing it, and adds the stock and units notes for the given unit.
Json contextGet(DesignerContext& c, const Json& a) {
  const Unit unit = unitArg(a);
  Json answer = stateAnswer(c.edit);
  answer["note"] = pd::stockNote(c.edit.state().d.st, unit);
  answer["units"] = pd::unitsNote(unit);
  return answer;
}

// Unlike the designerProgram call, settings here default to the unit's defaults when none are
// given.
Json contextOverlay(DesignerContext& c, const Json& a) {
  const Unit unit = unitArg(a);
  return overlayJson(c.edit.state(), graphViewArg(a), settingsArg(a, unit));
}

// The method table is built once and shared by every call.
const std::map<std::string, ContextMethod>& contextMethods() {
  static const std::map<std::string, ContextMethod> methods = {
      {"start", contextStart}, {"op", contextOp}, {"get", contextGet}, {"overlay", contextOverlay}};
  return methods;
}

// The failure shape every designer call returns, with ok false and the message in `err`.
Json failure(const std::string& message) { return Json{{"ok", false}, {"err", message}}; }

}  // namespace

// An unknown name fails before any arguments are read, and null arguments become an empty object.
// Every successful answer gets ok true, replacing any `ok` key already in it. Only BadArgs and
// JSON exceptions are turned into failures; other exceptions leave the call.
Json designerCall(DesignerContext& ctx, const std::string& name, const Json& args) {
  auto it = contextMethods().find(name);
  if (it == contextMethods().end()) return failure("unknown designer method: " + name);
  try {
    Json answer = it->second(ctx, args.is_null() ? Json::object() : args);
    answer["ok"] = true;
    return answer;
  } catch (const BadArgs& e) {
    return failure(e.what());
  } catch (const Json::exception& e) {
    return failure("bad arguments for designer " + name + ": " + e.what());
  }
}

// Empty text counts as "{}". The answer is dumped with the replace handler, so invalid UTF-8 in
// any string is replaced instead of making the dump throw.
std::string designerCallText(DesignerContext& ctx, const std::string& name, const std::string& argsJson) {
  const Json args = Json::parse(argsJson.empty() ? std::string("{}") : argsJson, nullptr, false);
  if (args.is_discarded()) return failure("arguments are not JSON").dump();
  return designerCall(ctx, name, args).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// These methods hold no context: each one reads the state fresh from its arguments and returns any
// changed state whole.
void addDesignerMethods(Registry& m) {
  // {state, prefs?, settings?, unit?} -> {lines, text, insert, warnings, refused, notes, tiles,
  // tab, settings, grip, toasts}: the program and what the machining panel shows with it.
  m["designerProgram"] = [](const Json& a) {
    const Unit unit = unitArg(a);
    // The state, the prefs and the settings are each read over their defaults, so a call with only
    // a unit still writes a program.
    return programAnswer(readState(recordArg(a, "state")), prefsArg(a), settingsArg(a, unit), unit);
  };
  // {state, name} -> {state, msg}: a material picked for the stock, the speeds rescaled.
  m["designerMaterial"] = [](const Json& a) {
    pd::DesignerState s = readState(recordArg(a, "state"));
    const std::string name = textMember(a, "name").value_or("");
    // pickMaterial changes the state and returns a message only for a listed material. Any other
    // name throws, so no state is returned for it.
    const std::optional<std::string> msg = pd::pickMaterial(s, name);
    if (!msg) throw BadArgs("not a material in the list: " + name);
    return Json{{"state", stateJson(s)}, {"msg", *msg}};
  };
  // {state} -> {od: [[x0, z0, x1, z1] …], bo}: the roughing passes the canvas draws (diameters).
  m["designerPreview"] = [](const Json& a) {
    const pd::Preview p = pd::roughingPreview(readState(recordArg(a, "state")));
    return Json{{"od", passesJson(p.od)}, {"bo", passesJson(p.bo)}};
  };
  // {state, edit: add|dup|del|move|set|program, kind?, i?, from?, to?, field?, value?, set?, now?}
  // -> {state, done, msg, i}: one edit of the operation list or the program settings.
  m["designerOpEdit"] = [](const Json& a) {
    // The edit works on this copy, and the copy is returned, so the caller must store the returned
    // state.
    pd::DesignerState s = readState(recordArg(a, "state"));
    Json answer = opEdit(s, a);
    answer["state"] = stateJson(s);
    return answer;
  };
  // {state} -> {state}: a stored state read over the defaults.
  m["designerState"] = [](const Json& a) {
    return Json{{"state", stateJson(readState(recordArg(a, "state")))}};
  };
  // {text, unit?} -> {value, text}: a typed number and its designer number text.
  m["designerNumber"] = [](const Json& a) {
    // A number given here is turned into text first and read back, so 2 and "2" take the same
    // path.
    const std::optional<double> v = pd::typedNumber(typedArg(a, "text"));
    if (!v) return Json{{"value", nullptr}, {"text", ""}};
    return Json{{"value", *v}, {"text", pd::designerNumber(*v, unitArg(a))}};
  };
  // {state, side?} -> {segs, flat}: the profile with its corners built, and flattened.
  m["designerExpand"] = [](const Json& a) {
    const pd::DesignerState s = readState(recordArg(a, "state"));
    // Without a side argument, the drawing's active side is used.
    const pd::Profile& pts = pd::profileOf(s.d, sideArg(a, "side", s.d.act));
    Json flat = Json::array();
    for (const pd::XZ& p : pd::flattenProfile(pts)) flat.push_back(xzJson(p));
    return Json{{"segs", segmentsJson(pd::expandProfile(pts))}, {"flat", flat}};
  };
  // {state, side?} -> {rows}: the Geometry Expert rows the table shows (the cached rows while
  // the points are the ones they made).
  m["designerElements"] = [](const Json& a) {
    const pd::DesignerState s = readState(recordArg(a, "state"));
    const pd::Side side = sideArg(a, "side", s.d.act);
    const pd::Profile& pts = pd::profileOf(s.d, side);
    const std::optional<pd::GeoCache>& cache = side == pd::Side::Bore ? s.d.ger.bo : s.d.ger.od;
    // The cached rows are shown only while the current points equal the points those rows made.
    // After any point edit, the rows are rebuilt from the points.
    if (cache && cache->made == pts) return Json{{"rows", rowsJson(cache->rows)}};
    return Json{{"rows", rowsJson(pd::profileToElements(pts, side))}};
  };
  // {rows, side} -> {pts, bad, msg, note}: the points the rows make.
  m["designerProfile"] = [](const Json& a) {
    const Json& list = recordArg(a, "rows");
    if (!list.is_array()) throw BadArgs("'rows' must be a list of Geometry Expert rows");
    std::vector<pd::GeoElement> rows;
    for (const Json& r : list) {
      const std::optional<pd::GeoElement> e = readRow(r);
      // Rows are counted from 1, so a failure at the third entry reports row 3.
      if (!e) throw BadArgs("row " + std::to_string(rows.size() + 1) + " must have t L, C, F or A");
      rows.push_back(*e);
    }
    // Here the side defaults to OD, since no state is given.
    const pd::RowsProfile made = pd::elementsToProfile(rows, sideArg(a, "side", pd::Side::Od));
    Json msg = Json::array();
    for (pd::RowFault f : made.faults) msg.push_back(pd::rowFaultText(f));
    return Json{
        {"pts", profileJson(made.pts)}, {"bad", made.bad}, {"msg", msg}, {"note", pd::rowsNote(made)}};
  };
  // {state, view, at: [px, py], ref?: [x, z]} -> {snap, hit}.
  m["designerPick"] = [](const Json& a) {
    const pd::DesignerState s = readState(recordArg(a, "state"));
    const pd::CanvasView view = canvasArg(a);
    const Json& at = recordArg(a, "at");
    // The pixel pair is read like a position, so typed text is accepted, and its two entries are
    // used as the pixel's x and y.
    const std::optional<pd::XZ> px = positionOf(at);
    if (!px) throw BadArgs("'at' must be canvas pixels [x, y]");
    std::optional<pd::XZ> ref;
    // The reference point is optional; when given, it must be a valid position.
    if (!recordArg(a, "ref").is_null()) ref = positionArg(a, "ref");
    const pd::Pixel pixel{px->x, px->z};
    const pd::Snap snap = pd::snapPoint(s, view, pixel, ref);
    return Json{{"snap", {{"x", snap.x}, {"z", snap.z}, {"how", pd::snapHowName(snap.how)}}},
                {"hit", hitJson(pd::hitTest(s, view, pixel))}};
  };
  // {state, ops, settings?, unit?} -> {state, log, undo, snapshot, settings}: the operations
  // run as the open designer runs them, the history starting at the given state.
  m["designerEdit"] = [](const Json& a) {
    const Unit unit = unitArg(a);
    // The history starts at the given state, so undo can go no further back than it.
    DesignerContext ctx{pd::EditContext(readState(recordArg(a, "state")))};
    OpRun run{ctx.edit, unit, settingsArg(a, unit)};
    const Json& ops = recordArg(a, "ops");
    if (!ops.is_array()) throw BadArgs("'ops' must be a list of operations");
    Json log = Json::array();
    for (const Json& op : ops) {
      const std::string name =
          op.is_object() && op.contains("op") && op["op"].is_string() ? op["op"].get<std::string>() : "";
      // Only BadArgs is caught per operation. A JSON exception from one operation ends the whole
      // call and discards its log.
      try {
        const pd::Outcome r = runOp(run, op);
        log.push_back({{"op", name}, {"done", r.done ? 1 : 0}, {"msg", pd::messageText(r.msg, unit)}});
      } catch (const BadArgs& e) {
        // A wrong operation is refused like a click on nothing; the rest still run.
        log.push_back({{"op", name}, {"done", 0}, {"msg", e.what()}});
      }
    }
    // The settings come back only when some "toStock" operation ran; otherwise they are null.
    return Json{{"state", stateJson(ctx.edit.state())},
                {"log", log},
                {"undo", undoJson(ctx.edit)},
                {"snapshot", snapshotJson(pd::snapshot(ctx.edit.state()))},
                {"settings", run.settingsChanged ? settingsJson(run.settings) : Json(nullptr)}};
  };
}

}  // namespace tvx::api
