#include "machine/settings.h"

#include <gtest/gtest.h>

#include "api/settings_json.h"

namespace tvx {
namespace {

using Json = nlohmann::json;

TEST(Settings, DefaultsPerTypeAndUnit) {
  struct Case {
    Unit unit;
    const char* type;
    double a, b, c, id, hx, hy, hz;
  };
  const Case cases[] = {
      {Unit::Inch, "lathe", 2.5, 3.5, 1, 0, 10, 0, 5},
      {Unit::Inch, "mill", 4, 3, 1, 0, 0, 0, 5},
      {Unit::Millimetre, "lathe", 63.5, 88.9, 25.4, 0, 254, 0, 127},
      {Unit::Millimetre, "mill", 101.6, 76.2, 25.4, 0, 0, 0, 127},
  };
  for (const Case& c : cases) {
    const Settings s = defaultSettings(c.unit, c.type);
    SCOPED_TRACE(std::string(c.type) + (c.unit == Unit::Inch ? " inch" : " mm"));
    EXPECT_EQ(s.type, c.type);
    EXPECT_DOUBLE_EQ(s.a, c.a);
    EXPECT_DOUBLE_EQ(s.b, c.b);
    EXPECT_DOUBLE_EQ(s.c, c.c);
    EXPECT_DOUBLE_EQ(s.id, c.id);
    EXPECT_DOUBLE_EQ(s.hx, c.hx);
    EXPECT_DOUBLE_EQ(s.hy, c.hy);
    EXPECT_DOUBLE_EQ(s.hz, c.hz);
  }
  // The rest of a millimetre record is in millimetres too; counts and times are not lengths.
  const Settings mm = defaultSettings(Unit::Millimetre);
  EXPECT_DOUBLE_EQ(mm.z0, -3302);
  EXPECT_DOUBLE_EQ(mm.cd, 317.5);
  EXPECT_DOUBLE_EQ(mm.rr, 10007.6);
  EXPECT_DOUBLE_EQ(mm.mx, 1300);
  EXPECT_DOUBLE_EQ(mm.tc, 2);
  EXPECT_DOUBLE_EQ(mm.rsim, 60);
}

TEST(Settings, StoredRecordsReadOverTheDefaults) {
  const Json stored = Json::parse(R"({
    "a": "abc", "b": "4.25", "stock": true, "chuck": "x", "type": 5, "ptype": "spaceship",
    "stpr": "wide", "fa": 0.1, "fa2": "", "jg": null, "stp": 7, "sr": 2, "srz": [1],
    "tmem": {"mill": {"a": 6, "c": "bad"}, "lathe": 3}, "freshStock": 1, "unknownField": 1})");
  const Settings s = readSettings(stored);
  EXPECT_EQ(s.type, "lathe");
  EXPECT_DOUBLE_EQ(s.a, 2.5);   // not a number: default
  EXPECT_DOUBLE_EQ(s.b, 4.25);  // numeric text is read
  EXPECT_EQ(s.stock, 1);
  EXPECT_EQ(s.chuck, 0);
  EXPECT_EQ(s.ptype, "");
  EXPECT_FALSE(s.stpr.has_value());
  EXPECT_FALSE(s.fa2.has_value());  // empty means "same as fa"
  EXPECT_DOUBLE_EQ(s.jg, 1);
  EXPECT_EQ(s.stp, "");
  EXPECT_EQ(s.sr, 2);
  EXPECT_DOUBLE_EQ(s.srz, 5);
  ASSERT_TRUE(s.tmem.mill.has_value());
  EXPECT_EQ(s.tmem.mill->a, 6);
  EXPECT_FALSE(s.tmem.mill->c.has_value());
  EXPECT_FALSE(s.tmem.lathe.has_value());
  EXPECT_TRUE(s.freshStock);

  // A mill record takes the mill defaults for what it leaves out.
  const Settings m = readSettings(Json{{"type", "mill"}}, Unit::Millimetre);
  EXPECT_DOUBLE_EQ(m.a, 101.6);
  EXPECT_DOUBLE_EQ(m.hx, 0);
  // Not an object at all: the defaults.
  EXPECT_DOUBLE_EQ(readSettings(Json::array()).a, 2.5);
}

TEST(Settings, JsonRoundTripKeepsEveryField) {
  Settings s = defaultSettings(Unit::Inch, "mill");
  s.ptype = "heads", s.stp = "1x2", s.stpr = 0.125, s.fa2 = 0.05, s.freshStock = true, s.rce = 1;
  s.tmem.lathe = TypeMemory{2, 3, std::nullopt, 0.5, 9, 0, 4};
  const Json j = settingsJson(s);
  EXPECT_EQ(settingsJson(readSettings(j)), j);
  // Fields that are absent by default stay absent.
  const Json d = settingsJson(defaultSettings());
  for (const char* name : {"ptype", "stpr", "fa2", "tmem", "freshStock"})
    EXPECT_FALSE(d.contains(name)) << name;
}

TEST(Settings, UnitConversionScalesTheMachineLengths) {
  const Settings mm = convertSettingsUnit(defaultSettings(), Unit::Millimetre);
  EXPECT_DOUBLE_EQ(mm.a, 63.5);
  EXPECT_DOUBLE_EQ(mm.z0, -3302);
  EXPECT_DOUBLE_EQ(mm.rr, 10007.6);
  EXPECT_DOUBLE_EQ(mm.srz, 5);  // the rest is not in the converted list
  EXPECT_DOUBLE_EQ(mm.rsim, 60);
  EXPECT_EQ(mm.unit, Unit::Millimetre);
  const Settings back = convertSettingsUnit(mm, Unit::Inch);
  EXPECT_EQ(settingsJson(back), settingsJson(defaultSettings()));
  Settings odd = defaultSettings();
  odd.a = 1.23456;
  EXPECT_DOUBLE_EQ(convertSettingsUnit(odd, Unit::Millimetre).a, 31.3578);
}

TEST(Settings, ARecordFollowsTheProgramsUnit) {
  Settings inch = readSettings(Json::parse(
      R"({"a":2,"b":10,"fa":0.05,"fa2":0.1,"srz":4,"stp":"1.165x2.75, 1.5x4","stpr":0.25,"jg":1,"xm":25,"rr":394,
          "tmem":{"mill":{"a":4,"c":1}},"mx":1300,"tc":2,"rsim":60,"unit":"in"})"));
  const SettingsForUnit mm = settingsForUnit(inch, Unit::Millimetre);
  EXPECT_EQ(mm.message, "Settings converted to millimetres");
  const Settings& s = mm.settings;
  EXPECT_EQ(s.unit, Unit::Millimetre);
  // Every length: stock, workshifts, rest, journals and their blend, jaws, travel, rapids, memory.
  for (auto [got, want] : std::initializer_list<std::pair<double, double>>{{s.a, 50.8},
                                                                           {s.b, 254},
                                                                           {s.fa, 1.27},
                                                                           {*s.fa2, 2.54},
                                                                           {s.srz, 101.6},
                                                                           {*s.stpr, 6.35},
                                                                           {s.jg, 25.4},
                                                                           {s.xm, 635},
                                                                           {s.rr, 10007.6},
                                                                           {*s.tmem.mill->a, 101.6},
                                                                           {*s.tmem.mill->c, 25.4}})
    EXPECT_DOUBLE_EQ(got, want);
  EXPECT_EQ(s.stp, "29.591x69.85, 38.1x101.6");
  // Speeds, times and the playback rate are not lengths.
  EXPECT_DOUBLE_EQ(s.mx, 1300);
  EXPECT_DOUBLE_EQ(s.tc, 2);
  EXPECT_DOUBLE_EQ(s.rsim, 60);

  const SettingsForUnit back = settingsForUnit(s, Unit::Inch);
  EXPECT_EQ(back.message, "Settings converted to inches");
  EXPECT_EQ(settingsJson(back.settings), settingsJson(inch));
  // Already in the program's unit, or of no known unit: nothing changes but the unit is set.
  EXPECT_EQ(settingsForUnit(inch, Unit::Inch).message, "");
  Settings unknown = inch;
  unknown.unit.reset();
  const SettingsForUnit taken = settingsForUnit(unknown, Unit::Millimetre);
  EXPECT_EQ(taken.message, "");
  EXPECT_DOUBLE_EQ(taken.settings.a, 2);
  EXPECT_EQ(taken.settings.unit, Unit::Millimetre);
}

TEST(Settings, ARecordWithoutAUnitIsReadByItsMachineSizes) {
  struct Case {
    const char* stored;
    Unit unit;  // with the inch fallback
  };
  const Case cases[] = {
      {R"({"unit":"mm","rr":394})", Unit::Millimetre},  // the field decides
      {R"({"rr":394,"xm":25,"cd":12.5})", Unit::Inch},  // the inch defaults
      {R"({"rr":10007.6,"xm":635,"cd":317.5})", Unit::Millimetre},
      {R"({"rr":12000,"xm":20})", Unit::Inch},  // one each: the fallback
      {R"({"rr":24000,"xm":400,"cd":10})", Unit::Millimetre},
      {R"({"stock":1,"a":63.5})", Unit::Inch},  // nothing to tell by
  };
  for (const Case& c : cases) {
    const Json j = Json::parse(c.stored);
    EXPECT_EQ(settingsUnitOf(j, Unit::Inch), c.unit) << c.stored;
    // The fields it leaves out take the defaults of that unit.
    const Settings s = readSettings(j, Unit::Inch);
    EXPECT_EQ(s.unit, c.unit) << c.stored;
    if (!j.contains("b")) {
      EXPECT_DOUBLE_EQ(s.b, c.unit == Unit::Millimetre ? 88.9 : 3.5) << c.stored;
    }
  }
  EXPECT_EQ(settingsUnitOf(Json::parse("{}"), Unit::Millimetre), Unit::Millimetre);
}

TEST(Settings, WorkshiftOfASide) {
  struct Case {
    const char* stored;
    double side1, side2;
  };
  const Case cases[] = {
      {R"({"stock":0,"fa":0.3})", 0, 0},               // stock off: no raw stock past Z0
      {R"({"stock":1,"fa":0.1})", 0.1, 0.1},           // fa2 absent: End B uses fa
      {R"({"stock":1,"fa":0.1,"fa2":""})", 0.1, 0.1},  // empty is absent
      {R"({"stock":1,"fa":0.1,"fa2":0})", 0.1, 0},     // End B faced flush
      {R"({"stock":1,"fa":0.1,"fa2":0.2})", 0.1, 0.2},
      {R"({"stock":1,"fa":-0.4,"fa2":"abc"})", 0, 0},  // never below 0; not a number counts as 0
      {R"({"stock":1,"fa":0.1,"type":"mill"})", 0, 0},
  };
  for (const Case& c : cases) {
    const Settings s = readSettings(Json::parse(c.stored));
    EXPECT_DOUBLE_EQ(workshift(s, 1), c.side1) << c.stored;
    EXPECT_DOUBLE_EQ(workshift(s, 2), c.side2) << c.stored;
  }
}

TEST(Settings, LoadingUpgradesOldRecordsAndWidensMinZ) {
  const Json old = Json::parse(R"({"mx":4000,"hz":-5,"flip":-1,"b":140,"z0":-130})");
  const Settings v1 = loadSettings(old, Unit::Inch, 1);
  EXPECT_EQ(v1.flip, 1);
  EXPECT_DOUBLE_EQ(v1.mx, 1300);
  EXPECT_DOUBLE_EQ(v1.hz, 5);
  EXPECT_DOUBLE_EQ(v1.z0, -142);
  const Settings v3 = loadSettings(old, Unit::Inch, 3);
  EXPECT_DOUBLE_EQ(v3.mx, 4000);
  EXPECT_DOUBLE_EQ(v3.hz, -5);
  // A mill keeps its Z travel and its home.
  const Settings mill = loadSettings(Json::parse(R"({"type":"mill","hz":-5,"b":140})"), Unit::Inch, 1);
  EXPECT_DOUBLE_EQ(mill.hz, -5);
  EXPECT_DOUBLE_EQ(mill.z0, -130);
}

TEST(Settings, NewTabStartsFromTheSavedDefault) {
  Settings cur = defaultSettings();
  cur.a = 5, cur.b = 9, cur.id = 1, cur.fa = 0.2, cur.stp = "1x2", cur.rcd = 3, cur.ptype = "journals",
  cur.stock = 1;
  // Without a saved default a lathe gets the standard bar.
  const Settings plain = newTabSettings(cur, nullptr, Unit::Millimetre, false);
  EXPECT_DOUBLE_EQ(plain.a, 63.5);
  EXPECT_DOUBLE_EQ(plain.b, 89);
  EXPECT_DOUBLE_EQ(plain.id, 0);
  EXPECT_EQ(plain.stp, "");
  EXPECT_DOUBLE_EQ(plain.rcd, 0);
  EXPECT_EQ(plain.ptype, "");
  EXPECT_EQ(plain.stock, 1);
  EXPECT_FALSE(plain.freshStock);
  // With one, its fields win; an empty lathe tab starts with the stock off and fresh.
  const Json def = Json::parse(R"({"a":4,"b":6,"fa":0.05,"stp":"2x3","chuck":1})");
  const Settings fresh = newTabSettings(cur, &def, Unit::Inch, true);
  EXPECT_DOUBLE_EQ(fresh.a, 4);
  EXPECT_DOUBLE_EQ(fresh.id, 1);
  EXPECT_EQ(fresh.chuck, 1);
  EXPECT_EQ(fresh.stp, "");
  EXPECT_EQ(fresh.stock, 0);
  EXPECT_TRUE(fresh.freshStock);
  ASSERT_TRUE(fresh.fa2.has_value());
  EXPECT_DOUBLE_EQ(*fresh.fa2, 0.05);
}

}  // namespace
}  // namespace tvx
