/*
 * Checks the Stock & Machine dialog logic: which boxes each machine type and part kind shows, how
 * the part kind is read from a stored record, and how openForm fills the boxes. It also covers
 * what switching type remembers, how applyForm validates and copies a form, and the master
 * workholding switch. Each case builds Settings from defaultSettings or from JSON through
 * readSettings, opens a form, and compares its boxes or what applyForm returns.
 */
#include "machine/dialog.h"

#include <gtest/gtest.h>

#include "api/settings_json.h"

namespace tvx {
namespace {

using Json = nlohmann::json;

// An empty list joins to "", which the cases use to mean no boxes or no errors.
std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : " ") + s;
  return out;
}

TEST(Dialog, RowsFollowMachineTypeAndPartKind) {
  struct Case {
    const char* type;
    const char* kind;
    const char* shown;
  };
  // Expected strings list boxes in screen order. Only the hole and heads kinds show id, and only
  // heads adds rcd and rcz. Journals add stpr, and a mill shows its own rows whatever kind it is
  // given.
  const Case cases[] = {
      {"lathe", "bar", "a b fa fa2 jg jl jh cd hx hz srz srw srh xm z0 z1 rr mx tc"},
      {"lathe", "hole", "a b id fa fa2 jg jl jh cd hx hz srz srw srh xm z0 z1 rr mx tc"},
      {"lathe", "heads", "a b id rcd rcz fa fa2 jg jl jh cd hx hz srz srw srh xm z0 z1 rr mx tc"},
      {"lathe", "journals", "a b stpr fa fa2 jg jl jh cd hx hz srz srw srh xm z0 z1 rr mx tc"},
      {"mill", "heads", "a b c hx hy hz xm z0 z1 rr mx tc"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(joined(shownBoxes(c.type, c.kind)), c.shown) << c.type << " " << c.kind;
}

TEST(Dialog, PartKindIsDerivedFromTheRecord) {
  struct Case {
    const char* stored;
    const char* kind;
  };
  // The cases fix the precedence. A journal list beats a recess and a bore, and a recess alone
  // gives heads. Otherwise the stored ptype decides, except that a bar with a bore reads as hole.
  // An empty record reads as hole.
  const Case cases[] = {
      {R"({"stp":"1x2","rcd":1,"id":1})", "journals"},
      {R"({"rcd":1})", "heads"},
      {R"({"id":1,"ptype":"heads"})", "heads"},
      {R"({"id":1,"ptype":"bar"})", "hole"},
      {R"({"ptype":"journals"})", "journals"},
      {R"({"ptype":"bar"})", "bar"},
      {R"({})", "hole"},
  };
  for (const Case& c : cases) EXPECT_EQ(partKind(readSettings(Json::parse(c.stored))), c.kind) << c.stored;
}

TEST(Dialog, OpeningFillsEveryBox) {
  // Only rce is given here, so stpe, fa2 and stpr show their fallbacks.
  const DialogForm f = openForm(readSettings(Json::parse(R"({"fa":0.1,"sr":0,"rce":1})")));
  EXPECT_EQ(f.boxes.at("stpr"), "0.25");  // shown while stpr is absent
  EXPECT_EQ(f.boxes.at("fa2"), "0.1");    // End B shows fa while fa2 is not set
  EXPECT_EQ(f.boxes.at("z0"), "-130");
  EXPECT_EQ(f.boxes.at("a"), "2.5");
  EXPECT_EQ(f.sr, 0);
  EXPECT_EQ(f.rce, 1);
  EXPECT_EQ(f.stpe, 2);
  // Every box in dialogBoxes gets filled, including the ones this type hides.
  EXPECT_EQ(f.boxes.size(), dialogBoxes().size());
}

TEST(Dialog, SwitchingTypeRemembersEachTypesSizes) {
  DialogForm f = openForm(defaultSettings(Unit::Millimetre));
  f.boxes["a"] = "80", f.boxes["b"] = "120", f.boxes["hx"] = "300";
  // First switch to a mill: its millimetre defaults.
  DialogForm m = switchType(f, "mill", Unit::Millimetre);
  EXPECT_EQ(m.type, "mill");
  EXPECT_EQ(m.boxes["a"], "101.6");
  EXPECT_EQ(m.boxes["b"], "76.2");
  EXPECT_EQ(m.boxes["c"], "25.4");
  EXPECT_EQ(m.boxes["hx"], "0");
  EXPECT_EQ(m.boxes["hz"], "127");
  ASSERT_TRUE(m.tmem.lathe.has_value());
  EXPECT_EQ(m.tmem.lathe->a, 80);
  m.boxes["a"] = "50", m.boxes["c"] = "";  // an empty box is not remembered
  // Back to the lathe: its remembered sizes; then the mill's come back too.
  const DialogForm l = switchType(m, "lathe", Unit::Millimetre);
  EXPECT_EQ(l.boxes.at("a"), "80");
  EXPECT_EQ(l.boxes.at("b"), "120");
  EXPECT_EQ(l.boxes.at("hx"), "300");
  // c was left empty on the mill, so it comes back with the mill's default height rather than a
  // blank.
  const DialogForm m2 = switchType(l, "mill", Unit::Millimetre);
  EXPECT_EQ(m2.boxes.at("a"), "50");
  EXPECT_EQ(m2.boxes.at("c"), "25.4");
}

// In each validation case, the form starts from the inch defaults of the type, then gets a kind, a
// chuck switch and box edits. The failing boxes and messages are expected in that order.
struct RuleCase {
  const char* name;
  const char* type;
  const char* kind;
  int chuck;
  std::vector<std::pair<const char*, const char*>> edits;
  const char* fields;  // failing boxes in screen order
  std::vector<const char*> messages;
};

TEST(Dialog, ApplyRefusesEveryBrokenRule) {
  const char* fill = "Please fill in every box with a number.";
  const char* shift = "Workshift must be 0 or more and shorter than the stock.";
  const char* z = "Max Z must be larger than Min Z.";
  // The table pins down several rules. Hidden boxes are never checked. Hexadecimal text is
  // refused, while " 3 " and "1e1" pass. A zero OD also fails the bore check, and a zero length
  // flags both workshifts. The grip is checked against the length only with the chuck on, but a
  // negative grip always fails. Equal Min and Max Z flag both boxes, and a mill skips every lathe
  // rule.
  const RuleCase cases[] = {
      {"empty shown box", "lathe", "hole", 0, {{"a", ""}, {"tc", "abc"}}, "a tc", {fill}},
      {"hexadecimal is not a number", "lathe", "hole", 0, {{"rr", "0x10"}}, "rr", {fill}},
      {"empty hidden boxes are skipped", "lathe", "bar", 0, {{"id", ""}, {"c", ""}, {"hy", "?"}}, "", {}},
      {"lathe OD",
       "lathe",
       "hole",
       0,
       {{"a", "0"}},
       "a id",
       {"Stock diameter must be more than 0.", "The bore (ID) must be smaller than the stock diameter."}},
      {"lathe OD, solid bar", "lathe", "bar", 0, {{"a", "-2"}}, "a", {"Stock diameter must be more than 0."}},
      {"mill width", "mill", "hole", 0, {{"a", "-1"}}, "a", {"Stock width must be more than 0."}},
      {"mill depth", "mill", "hole", 0, {{"b", "0"}}, "b", {"Stock depth must be more than 0."}},
      {"lathe length",
       "lathe",
       "bar",
       0,
       {{"b", "0"}},
       "b fa fa2",
       {"Stock length must be more than 0.", shift}},
      {"bore as big as the bar",
       "lathe",
       "hole",
       0,
       {{"id", "2.5"}},
       "id",
       {"The bore (ID) must be smaller than the stock diameter."}},
      {"negative bore",
       "lathe",
       "heads",
       0,
       {{"id", "-0.1"}},
       "id",
       {"The bore (ID) must be smaller than the stock diameter."}},
      {"recess as big as the bar",
       "lathe",
       "heads",
       0,
       {{"rcd", "2.5"}},
       "rcd",
       {"The recess must be smaller than the stock diameter (0 = no recess)."}},
      {"recess deeper than the stock",
       "lathe",
       "heads",
       0,
       {{"rcz", "3.5"}},
       "rcz",
       {"The recess depth must be 0 or more and shorter than the stock."}},
      {"workshifts", "lathe", "hole", 0, {{"fa", "3.5"}, {"fa2", "-0.1"}}, "fa fa2", {shift}},
      {"grip past the stock with the chuck on",
       "lathe",
       "hole",
       1,
       {{"jg", "3.5"}},
       "jg",
       {"The jaw grip must be smaller than the stock length."}},
      {"grip past the stock with the chuck off", "lathe", "hole", 0, {{"jg", "3.5"}}, "", {}},
      {"negative grip",
       "lathe",
       "hole",
       0,
       {{"jg", "-1"}},
       "jg",
       {"The jaw grip must be smaller than the stock length."}},
      {"jaws",
       "lathe",
       "hole",
       0,
       {{"jl", "-1"}, {"jh", "-0.5"}},
       "jl jh",
       {"Jaw length can’t be negative.", "Jaw height can’t be negative."}},
      {"chuck", "lathe", "hole", 0, {{"cd", "0"}}, "cd", {"Chuck diameter must be more than 0."}},
      {"mill height", "mill", "hole", 0, {{"c", "0"}}, "c", {"Stock height must be more than 0."}},
      {"lathe-only rules skip a mill", "mill", "hole", 1, {{"cd", "0"}, {"jg", "-1"}}, "", {}},
      {"Z travel", "lathe", "hole", 0, {{"z0", "5"}, {"z1", "5"}}, "z0 z1", {z}},
      {"machine constants",
       "mill",
       "hole",
       0,
       {{"xm", "0"}, {"rr", "-5"}, {"mx", "0"}, {"tc", "-1"}},
       "xm rr mx tc",
       {"Max X must be more than 0.", "Rapid rate must be more than 0.",
        "Max spindle speed must be more than 0.", "Tool change time can’t be negative."}},
      {"zero tool change time is fine",
       "lathe",
       "hole",
       0,
       {{"tc", "0"}, {"a", " 3 "}, {"b", "1e1"}},
       "",
       {}},
  };
  for (const RuleCase& c : cases) {
    Settings s = defaultSettings(Unit::Inch, c.type);
    DialogForm f = openForm(s);
    f.kind = c.kind;
    f.chuck = c.chuck;
    for (const auto& [field, text] : c.edits) f.boxes[field] = text;
    const ApplyResult r = applyForm(s, f);
    std::vector<std::string> fields, messages(c.messages.begin(), c.messages.end());
    for (const BoxError& e : r.errors) fields.push_back(e.field);
    EXPECT_EQ(joined(fields), c.fields) << c.name;
    EXPECT_EQ(r.messages, messages) << c.name;
    // ok must be true exactly when no box failed.
    EXPECT_EQ(r.ok, r.errors.empty()) << c.name;
    if (!r.ok) {
      // Comparing the JSON of both Settings confirms that a refused Apply hands back the settings
      // untouched.
      EXPECT_EQ(settingsJson(r.settings), settingsJson(s)) << c.name << ": a refused Apply changes nothing";
    }
  }
}

TEST(Dialog, ApplyCopiesTheFormIntoSettings) {
  Settings s = defaultSettings();
  // Fields are set here so that the Apply can show each one being cleared, replaced or widened.
  s.freshStock = true, s.b = 20, s.z0 = -130, s.id = 1, s.rcd = 1.5, s.srOn = 1;
  DialogForm f = openForm(s);
  f.boxes["b"] = "140";
  f.kind = "journals";
  // The blanks and newline around the list are expected to be stripped (see n.stp below).
  f.stp = "  1.165x2.75, 1.528x4 \n";
  f.sr = 2, f.stock = 1, f.chuck = 1, f.arcRev = 1, f.rce = 7, f.stpe = 1;
  ApplyResult r = applyForm(s, f);
  ASSERT_TRUE(r.ok);
  const Settings& n = r.settings;
  EXPECT_FALSE(n.freshStock);
  EXPECT_DOUBLE_EQ(n.b, 140);
  EXPECT_DOUBLE_EQ(n.z0, -142);
  // Raising b from 20 to 140 pushes Min Z from −130 to −142, and the note reports it.
  EXPECT_EQ(r.note, "Min Z travel widened to -142 to fit the longer stock");
  EXPECT_EQ(n.ptype, "journals");
  EXPECT_EQ(n.stp, "1.165x2.75, 1.528x4");
  EXPECT_DOUBLE_EQ(n.id, 0);   // journals: solid
  EXPECT_DOUBLE_EQ(n.rcd, 0);  // not heads: no recess
  EXPECT_EQ(n.sr, 2);
  EXPECT_EQ(n.srOn, 2);
  EXPECT_EQ(n.stock, 1);
  EXPECT_EQ(n.chuck, 1);
  EXPECT_EQ(n.arcRev, 1);
  // An rce of 7 comes back as 2.
  EXPECT_EQ(n.rce, 2);
  EXPECT_EQ(n.stpe, 1);
  ASSERT_TRUE(n.fa2.has_value());

  // A tube keeps its bore and drops the journals and the recess; the rest switched off keeps srOn.
  f.kind = "hole", f.sr = 0, f.boxes["id"] = "1";
  r = applyForm(r.settings, f);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.settings.stp, "");
  EXPECT_DOUBLE_EQ(r.settings.id, 1);
  EXPECT_DOUBLE_EQ(r.settings.rcd, 0);
  EXPECT_EQ(r.settings.sr, 0);
  EXPECT_EQ(r.settings.srOn, 2);
  EXPECT_EQ(r.note, "");  // the length did not change

  // A mill has neither bore nor recess.
  f.type = "mill";
  r = applyForm(r.settings, f);
  ASSERT_TRUE(r.ok);
  EXPECT_DOUBLE_EQ(r.settings.id, 0);
  EXPECT_EQ(r.settings.type, "mill");
}

TEST(Dialog, MasterWorkholdingSwitch) {
  // Takes stock, chuck and rest: all set reads on, all zero reads off, and anything else reads
  // mixed.
  EXPECT_EQ(workholdingState(1, 1, 2), "on");
  EXPECT_EQ(workholdingState(0, 0, 0), "off");
  EXPECT_EQ(workholdingState(1, 0, 0), "mixed");
  EXPECT_EQ(workholdingState(0, 1, 1), "mixed");
  Settings s = defaultSettings();
  s.sr = 2;
  const Settings off = setWorkholding(s, false);
  EXPECT_EQ(off.stock + off.chuck + off.sr, 0);
  // srOn keeps the rest's mode while everything is off, which is how turning the switch back on
  // restores sr = 2.
  EXPECT_EQ(off.srOn, 2);
  const Settings on = setWorkholding(off, true);
  EXPECT_EQ(on.stock, 1);
  EXPECT_EQ(on.chuck, 1);
  EXPECT_EQ(on.sr, 2);  // the rest comes back as it was
}

}  // namespace
}  // namespace tvx
