/*
 * Turns a Settings record into the dialog's form and back. The kBoxes table fixes each number
 * box's name, its Settings member and its place on screen, and every function here walks it in
 * that order. openForm fills every box as text, and switchType swaps the size and home boxes
 * through the form's per-type memory. applyForm parses the text and checks only the boxes the
 * chosen type and kind show, then returns either errors sorted into screen order or a copy of the
 * record with the form written in.
 */
#include "machine/dialog.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace tvx {
namespace {

// Ties a box name to its double member of Settings. Code that walks the table tests the name first
// for stpr and fa2 and reaches their optional members directly.
struct BoxField {
  const char* name;
  double Settings::*field;  // null for fa2 and stpr, which are optional fields
};

// Screen order: stock, jaws and home on the left; rest, travel and cycle-time constants on the right.
const BoxField kBoxes[] = {
    {"a", &Settings::a},     {"b", &Settings::b},     {"c", &Settings::c},     {"id", &Settings::id},
    {"rcd", &Settings::rcd}, {"rcz", &Settings::rcz}, {"stpr", nullptr},       {"fa", &Settings::fa},
    {"fa2", nullptr},        {"jg", &Settings::jg},   {"jl", &Settings::jl},   {"jh", &Settings::jh},
    {"cd", &Settings::cd},   {"hx", &Settings::hx},   {"hy", &Settings::hy},   {"hz", &Settings::hz},
    {"srz", &Settings::srz}, {"srw", &Settings::srw}, {"srh", &Settings::srh}, {"xm", &Settings::xm},
    {"z0", &Settings::z0},   {"z1", &Settings::z1},   {"rr", &Settings::rr},   {"mx", &Settings::mx},
    {"tc", &Settings::tc},
};

// The boxes switchType saves and restores for each machine type: a lathe keeps the bore (id) and a
// mill keeps the height (c).
const char* const kLatheMemory[] = {"a", "b", "id", "hx", "hy", "hz"};
const char* const kMillMemory[] = {"a", "b", "c", "hx", "hy", "hz"};

// A box holds a number when its whole text (blanks round it allowed) is a finite number.
std::optional<double> boxNumber(const std::map<std::string, std::string>& boxes, const std::string& name) {
  // A missing box, or one holding only blanks, reads as no number. Example: " 2.5 " gives 2.5,
  // "1e3" gives 1000, and "2.5x" leaves end on the x and is refused.
  auto it = boxes.find(name);
  if (it == boxes.end()) return std::nullopt;
  const std::string& t = it->second;
  size_t from = t.find_first_not_of(" \t");
  if (from == std::string::npos) return std::nullopt;
  const char* start = t.c_str() + from;
  char* end = nullptr;
  const double v = std::strtod(start, &end);
  if (end == start) return std::nullopt;
  while (*end == ' ' || *end == '\t') ++end;
  // strtod also reads hexadecimal, "inf" and "nan"; a box wants a plain decimal number.
  for (const char* c = start; c < end; ++c)
    if (!(std::isdigit(static_cast<unsigned char>(*c)) || *c == '.' || *c == '-' || *c == '+' || *c == 'e' ||
          *c == 'E' || *c == ' ' || *c == '\t'))
      return std::nullopt;
  // Text left after the number and its trailing blanks refuses the box, and so does an overflowing
  // value such as 1e999.
  if (*end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

const std::vector<std::string>& dialogBoxes() {
  // Built once from kBoxes, so its order is the screen order that applyForm sorts errors by.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const BoxField& b : kBoxes) n.push_back(b.name);
    return n;
  }();
  return names;
}

std::vector<std::string> shownBoxes(const std::string& type, const std::string& kind) {
  std::vector<std::string> out;
  const bool mill = type == "mill";
  for (const BoxField& b : kBoxes) {
    const std::string n = b.name;
    bool shown = true;
    // Each box is shown unless a rule below hides it, and any type other than "mill" counts as a
    // lathe. Example: a lathe bar shows 19 boxes, every one except c, id, rcd, rcz, stpr and hy.
    if (n == "c" || n == "hy")
      shown = mill;
    else if (n == "id")
      shown = !mill && (kind == "hole" || kind == "heads");
    else if (n == "rcd" || n == "rcz")
      shown = !mill && kind == "heads";
    else if (n == "stpr")
      shown = !mill && kind == "journals";
    else if (n == "fa" || n == "fa2" || n == "jg" || n == "jl" || n == "jh" || n == "cd" || n == "srz" ||
             n == "srw" || n == "srh")
      shown = !mill;
    if (shown) out.push_back(n);
  }
  return out;
}

std::string partKind(const Settings& s) {
  // The checks run in priority order, so a journal list wins over a recess and a recess wins over
  // a bore. Example: ptype "bar" with id 0.5 comes out as "hole", and with rcd 1 it comes out as
  // "heads".
  if (!s.stp.empty()) return "journals";
  if (s.rcd > 0) return "heads";
  if (s.id > 0) return s.ptype == "heads" ? "heads" : "hole";
  if (s.ptype == "heads" || s.ptype == "journals" || s.ptype == "bar") return s.ptype;
  return "hole";
}

std::string boxText(double value) { return formatNumber(value, NumberStyle{10, true, WholeStyle::Bare}); }

DialogForm openForm(const Settings& s) {
  DialogForm f;
  f.type = isLathe(s) ? "lathe" : "mill";
  f.kind = partKind(s);
  for (const BoxField& b : kBoxes) {
    const std::string n = b.name;
    double v = 0;
    // An unset stpr shows 0.25 and an unset fa2 shows End A's workshift, so both boxes always hold
    // a number.
    if (n == "stpr")
      v = s.stpr.value_or(0.25);
    else if (n == "fa2")
      v = s.fa2.value_or(s.fa);
    else
      v = s.*b.field;
    f.boxes[n] = boxText(std::isfinite(v) ? v : 0);
  }
  f.stp = s.stp;
  f.crash = s.crash ? 1 : 0;
  f.stock = s.stock ? 1 : 0;
  f.chuck = s.chuck ? 1 : 0;
  f.sr = (s.sr == 0 || s.sr == 1 || s.sr == 2) ? s.sr : 1;
  f.arcRev = s.arcRev ? 1 : 0;
  f.rce = s.rce == 1 ? 1 : 2;
  f.stpe = s.stpe == 1 ? 1 : 2;
  f.tmem = s.tmem;
  return f;
}

DialogForm switchType(const DialogForm& form, const std::string& newType, Unit unit) {
  DialogForm f = form;
  // Both types are normalised. When the type does not change, only the type field is rewritten.
  const std::string oldType = form.type == "mill" ? "mill" : "lathe";
  const std::string type = newType == "mill" ? "mill" : "lathe";
  f.type = type;
  if (type == oldType) return f;
  // oldMemory refers into the copy f, so the saved values land in the returned form's tmem. A box
  // that does not parse keeps whatever was remembered for it before.
  std::optional<TypeMemory>& oldMemory = oldType == "mill" ? f.tmem.mill : f.tmem.lathe;
  TypeMemory kept = oldMemory.value_or(TypeMemory{});
  for (const char* n : oldType == "mill" ? kMillMemory : kLatheMemory)
    if (auto v = boxNumber(form.boxes, n)) kept.*typeMemoryField(n) = *v;
  oldMemory = kept;
  // The new type's defaults are overlaid with its remembered values, and only fields that hold a
  // value are written into the boxes.
  TypeMemory fill = typeDefaults(type, unit);
  if (const auto& m = type == "mill" ? f.tmem.mill : f.tmem.lathe) {
    for (const char* n : type == "mill" ? kMillMemory : kLatheMemory)
      if (auto v = (*m).*typeMemoryField(n)) fill.*typeMemoryField(n) = *v;
  }
  for (const char* n : type == "mill" ? kMillMemory : kLatheMemory)
    if (auto v = fill.*typeMemoryField(n)) f.boxes[n] = boxText(*v);
  return f;
}

ApplyResult applyForm(const Settings& s, const DialogForm& form) {
  ApplyResult r;
  r.settings = s;
  const bool lathe = form.type != "mill";
  const std::vector<std::string> shown = shownBoxes(lathe ? "lathe" : "mill", form.kind);
  auto isShown = [&](const std::string& n) {
    return std::find(shown.begin(), shown.end(), n) != shown.end();
  };

  std::map<std::string, std::optional<double>> v;
  // Every box is parsed, shown or not. Only shown boxes are required, and each empty or
  // non-numeric shown box gets the fill-in message.
  for (const BoxField& b : kBoxes) v[b.name] = boxNumber(form.boxes, b.name);
  for (const BoxField& b : kBoxes)
    if (isShown(b.name) && !v[b.name])
      r.errors.push_back({b.name, "Please fill in every box with a number."});

  // Rules check the shown boxes that hold numbers; a hidden box is dropped or unused by the
  // chosen kind, so a red mark the user cannot see would only block Apply.
  auto num = [&](const char* n) -> std::optional<double> { return isShown(n) ? v[n] : std::nullopt; };
  auto fail = [&](const char* n, const char* message) { r.errors.push_back({n, message}); };
  // A rule compares against another box only when that box holds a number, so a bad stock size
  // does not also fail the bore or recess checks.
  const auto a = num("a"), b = num("b");
  if (a && !(*a > 0))
    fail("a", lathe ? "Stock diameter must be more than 0." : "Stock width must be more than 0.");
  if (b && !(*b > 0))
    fail("b", lathe ? "Stock length must be more than 0." : "Stock depth must be more than 0.");
  if (lathe) {
    if (auto id = num("id"); id && (*id < 0 || (a && *id >= *a)))
      fail("id", "The bore (ID) must be smaller than the stock diameter.");
    if (auto rcd = num("rcd"); rcd && (*rcd < 0 || (a && *rcd >= *a)))
      fail("rcd", "The recess must be smaller than the stock diameter (0 = no recess).");
    if (auto rcz = num("rcz"); rcz && (*rcz < 0 || (b && *rcz >= *b)))
      fail("rcz", "The recess depth must be 0 or more and shorter than the stock.");
    for (const char* n : {"fa", "fa2"})
      if (auto w = num(n); w && (*w < 0 || (b && *w >= *b)))
        fail(n, "Workshift must be 0 or more and shorter than the stock.");
    if (auto jg = num("jg"); jg && (*jg < 0 || (form.chuck && b && *jg >= *b)))
      fail("jg", "The jaw grip must be smaller than the stock length.");
    if (auto jl = num("jl"); jl && *jl < 0) fail("jl", "Jaw length can’t be negative.");
    if (auto jh = num("jh"); jh && *jh < 0) fail("jh", "Jaw height can’t be negative.");
    if (auto cd = num("cd"); cd && !(*cd > 0)) fail("cd", "Chuck diameter must be more than 0.");
  } else {
    if (auto c = num("c"); c && !(*c > 0)) fail("c", "Stock height must be more than 0.");
  }
  // One bad pair marks both travel boxes, and the shared message appears only once after
  // de-duplication.
  if (auto z0 = num("z0"), z1 = num("z1"); z0 && z1 && !(*z0 < *z1)) {
    fail("z0", "Max Z must be larger than Min Z.");
    fail("z1", "Max Z must be larger than Min Z.");
  }
  if (auto xm = num("xm"); xm && !(*xm > 0)) fail("xm", "Max X must be more than 0.");
  if (auto rr = num("rr"); rr && !(*rr > 0)) fail("rr", "Rapid rate must be more than 0.");
  if (auto mx = num("mx"); mx && !(*mx > 0)) fail("mx", "Max spindle speed must be more than 0.");
  if (auto tc = num("tc"); tc && *tc < 0) fail("tc", "Tool change time can’t be negative.");

  // stable_sort keeps errors of the same box in the order they were raised, and messages keep the
  // first occurrence of each text. Example: a and b both blank give two marks but one message
  // line.
  if (!r.errors.empty()) {
    const std::vector<std::string>& order = dialogBoxes();
    auto rank = [&](const std::string& n) {
      return std::find(order.begin(), order.end(), n) - order.begin();
    };
    std::stable_sort(r.errors.begin(), r.errors.end(),
                     [&](const BoxError& p, const BoxError& q) { return rank(p.field) < rank(q.field); });
    for (const BoxError& e : r.errors)
      if (std::find(r.messages.begin(), r.messages.end(), e.message) == r.messages.end())
        r.messages.push_back(e.message);
    return r;
  }

  // Every box that parsed is copied, hidden ones included. The kind rules below then clear the
  // bore and the recess diameter where the kind does not use them.
  Settings n = s;
  n.freshStock = false;
  for (const BoxField& bx : kBoxes) {
    const auto value = v[bx.name];
    if (!value) continue;
    const std::string name = bx.name;
    if (name == "stpr")
      n.stpr = *value;
    else if (name == "fa2")
      n.fa2 = *value;
    else
      n.*bx.field = *value;
  }
  n.type = lathe ? "lathe" : "mill";
  n.crash = form.crash ? 1 : 0;
  n.stock = form.stock ? 1 : 0;
  n.chuck = form.chuck ? 1 : 0;
  // Unlike openForm, an unknown rest mode here means off. srOn keeps the last on-mode for
  // setWorkholding.
  n.sr = (form.sr == 1 || form.sr == 2) ? form.sr : 0;
  if (n.sr != 0) n.srOn = n.sr;
  n.arcRev = form.arcRev ? 1 : 0;
  n.rce = form.rce == 1 ? 1 : 2;
  n.tmem = form.tmem;

  const std::string kind =
      (form.kind == "bar" || form.kind == "heads" || form.kind == "journals") ? form.kind : "hole";
  n.ptype = kind;
  if (kind == "bar" || kind == "journals") n.id = 0;
  if (kind != "heads") n.rcd = 0;
  if (kind == "journals") {
    // The journal list is trimmed of blanks and line breaks at both ends, and an all-blank list
    // becomes empty.
    const size_t from = form.stp.find_first_not_of(" \t\r\n");
    n.stp = from == std::string::npos
                ? ""
                : form.stp.substr(from, form.stp.find_last_not_of(" \t\r\n") - from + 1);
  } else {
    n.stp.clear();
  }
  n.stpe = form.stpe == 1 ? 1 : 2;
  if (!lathe) n.id = 0, n.rcd = 0;

  // Only a lathe whose stock length changed moves Min Z. Example: b 140 with z0 -130 gives 130 <
  // 140, so z0 becomes -ceil(142) = -142 and the note reports it.
  if (lathe && n.b != s.b) {
    const double z0 = widenedMinZ(n, 0);
    if (z0 != n.z0) {
      n.z0 = z0;
      r.note = "Min Z travel widened to " + boxText(z0) + " to fit the longer stock";
    }
  }
  r.ok = true;
  r.settings = n;
  return r;
}

std::string workholdingState(int stock, int chuck, int sr) {
  // Counts the non-zero switches. Example: stock 1, chuck 0, sr 2 counts 2, which is "mixed".
  const int on = (stock ? 1 : 0) + (chuck ? 1 : 0) + (sr ? 1 : 0);
  return on == 3 ? "on" : on == 0 ? "off" : "mixed";
}

Settings setWorkholding(Settings s, bool on) {
  s.stock = on ? 1 : 0;
  s.chuck = on ? 1 : 0;
  // Turning on restores the saved rest mode, falling back to 1, and turning off first saves a live
  // mode into srOn. Example: sr 2 switched off gives srOn 2 and sr 0, and switched on again gives
  // sr 2.
  if (on) {
    s.sr = (s.srOn == 1 || s.srOn == 2) ? s.srOn : 1;
  } else {
    if (s.sr == 1 || s.sr == 2) s.srOn = s.sr;
    s.sr = 0;
  }
  s.freshStock = false;
  return s;
}

}  // namespace tvx
