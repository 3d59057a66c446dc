/*
 * Tests reading a stored workspace record, building one for storage, and the rules for program
 * file names, opened files and example setups. readWorkspace gets the record text, the set of
 * one-time upgrade markers already done, and the default machine Settings. It returns the record
 * together with the status, the screen to start on, the markers it ran and any changed default
 * machine. The tests trace these values for old, new, broken and partly readable records.
 */
#include "api/workspace.h"

#include <gtest/gtest.h>

namespace tvx {
namespace {

using Json = nlohmann::json;

// Passing every marker as done skips all one-time upgrades, leaving only what depends on the
// record's version.
const std::set<std::string> kAllMarkers(upgradeMarkers().begin(), upgradeMarkers().end());

// Dumps the record to text as storage holds it, with no markers and no default machine unless
// given.
WorkspaceStart read(const Json& record, const std::set<std::string>& markers = {},
                    const Json& defS = Json()) {
  return readWorkspace(record.dump(), markers, defS);
}

TEST(WorkspaceRead, OldRecordsAreUpgradedOnce) {
  // A version 1 record of an inch lathe with every old value an upgrade touches.
  const Json old = {
      {"v", 1},
      {"UNIT", "in"},
      {"FS", 13},
      {"spd", 12},
      {"SFP", {{"d", 2}}},
      {"O", {{"gs", "mp"}}},
      {"S",
       {{"mx", 4000},
        {"hz", -5},
        {"z0", -80},
        {"xm", 20},
        {"z1", 20},
        {"jl", 1.25},
        {"bdel", 1},
        {"chuck", 1},
        {"sr", 2},
        {"b", 3}}},
      {"tabs",
       Json::array({{{"name", "A"}, {"text", "G0X1."}, {"UNIT", "in"}, {"S", {{"z0", -80}, {"sr", 1}}}},
                    {{"name", "B"}, {"UNIT", "mm"}, {"S", {{"z0", -80}, {"xm", 20}, {"b", 50}}}}})},
      {"TI", 7}};
  // FS goes 13 → 18 → 17 because the two font markers run in order. The "mp" schemes become
  // "cimco", and "SFP" is dropped because version 1 is below 3. Inch z0 -80 becomes -130, and xm
  // and z1 go 20 → 25. sr 2 moves to srOn, and "rsim" is added as 60.
  const WorkspaceStart w = read(old, {}, Json{{"z0", -80}, {"xm", 20}});
  ASSERT_EQ(w.status, "ok");
  const Json& r = w.record;
  EXPECT_EQ(r["v"], 4);
  EXPECT_EQ(r["FS"], 17);           // 13 → 18 → 17
  EXPECT_EQ(r["spd"], 8);           // slider 12 → 8
  EXPECT_FALSE(r.contains("SFP"));  // below version 3
  EXPECT_EQ(r["O"]["gs"], "cimco");
  EXPECT_EQ(r["O"]["es"], "cimco");
  const Json& s = r["S"];
  // "mx" and "hz" change even with every marker set (checked again below), so they come from the
  // Settings load for version 1, not from the markers.
  EXPECT_EQ(s["mx"], 1300);
  EXPECT_EQ(s["hz"], 5);
  EXPECT_EQ(s["z0"], -130);
  EXPECT_EQ(s["xm"], 25);
  EXPECT_EQ(s["z1"], 25);
  EXPECT_EQ(s["jl"], 2);
  EXPECT_EQ(s["bdel"], 0);
  EXPECT_EQ(s["chuck"], 0);
  EXPECT_EQ(s["sr"], 0);
  EXPECT_EQ(s["srOn"], 2);
  EXPECT_EQ(s["rsim"], 60);
  ASSERT_EQ(r["tabs"].size(), 2u);
  EXPECT_EQ(r["TI"], 1);  // clamped into range
  EXPECT_EQ(r["tabs"][0]["S"]["z0"], -130);
  EXPECT_EQ(r["tabs"][0]["S"]["srOn"], 1);
  // Millimetre tabs keep their travel; the Z travel still widens to hold a 50 mm bar.
  EXPECT_EQ(r["tabs"][1]["S"]["xm"], 20);
  EXPECT_EQ(r["tabs"][1]["S"]["z0"], -80);
  // The default machine is upgraded with the record's inch unit and returned because it changed.
  EXPECT_EQ(w.defaultMachine["z0"], -130);
  EXPECT_EQ(w.defaultMachine["xm"], 25);
  EXPECT_EQ(w.done, upgradeMarkers());
  EXPECT_EQ(w.start, "tabs");

  // With every marker set, nothing but the version rules applies.
  const WorkspaceStart again = read(old, kAllMarkers, Json{{"z0", -80}});
  EXPECT_TRUE(again.done.empty());
  EXPECT_EQ(again.record["FS"], 13);
  EXPECT_EQ(again.record["S"]["xm"], 20);
  EXPECT_EQ(again.record["S"]["chuck"], 1);
  EXPECT_EQ(again.record["S"]["mx"], 1300);
  // No marker ran, so the default machine did not change and none is returned.
  EXPECT_TRUE(again.defaultMachine.is_null());
}

TEST(WorkspaceRead, SpeedFromTheRecord) {
  struct Case {
    Json record;
    Json speed;
  } cases[] = {
      {{{"v", 4}, {"spdX", 3.5}, {"spd", 2}}, 3.5},
      {{{"v", 4}, {"spd", 3}}, 2},
      {{{"v", 4}, {"spd", 10}}, 50},      // 500 capped
      {{{"v", 3}, {"spd", 3}}, nullptr},  // older slider positions mean something else
  };
  for (const Case& c : cases) {
    const WorkspaceStart w = read(c.record, kAllMarkers);
    EXPECT_EQ(w.record.value("speed", Json()), c.speed) << c.record.dump();
  }
}

TEST(WorkspaceRead, StartAndBrokenRecords) {
  struct Case {
    std::string text;
    std::string status, start;
  } cases[] = {
      {"", "none", "first"},
      {"{\"v\":4}", "ok", "basics"},
      {"{\"v\":4,\"text\":\"g0 x1.\"}", "ok", "text"},
      {"{\"v\":4,\"tabs\":[]}", "ok", "basics"},
      {"{not json", "broken", "first"},
      {"[1,2]", "broken", "first"},
      {"\"hello\"", "broken", "first"},
      {"{\"v\":4,\"tabs\":\"x\"}", "partial", "basics"},
      {"{\"v\":4,\"tabs\":[3,{\"name\":\"K\",\"TL\":{}}]}", "partial", "tabs"},
  };
  for (const Case& c : cases) {
    const WorkspaceStart w = readWorkspace(c.text, {}, Json());
    EXPECT_EQ(w.status, c.status) << c.text;
    EXPECT_EQ(w.start, c.start) << c.text;
    EXPECT_EQ(w.message.empty(), c.status == "ok" || c.status == "none") << c.text;
  }
  // A foreign tab entry is dropped; the readable one keeps its name.
  const WorkspaceStart w = readWorkspace("{\"v\":4,\"tabs\":[3,{\"name\":\"K\",\"TL\":{}}]}", {}, Json());
  ASSERT_EQ(w.record["tabs"].size(), 1u);
  EXPECT_EQ(w.record["tabs"][0]["name"], "K");
  EXPECT_EQ(w.record["tabs"][0]["TL"], Json::array());
  // Text that starts the "text" screen is upper-cased.
  EXPECT_EQ(readWorkspace("{\"text\":\"g0 x1.\"}", {}, Json()).record["text"], "G0 X1.");
  // The migration of 3.15 only touches records that existed.
  EXPECT_EQ(readWorkspace("", {}, Json()).record["S"]["rsim"], 60);
}

TEST(WorkspaceBuild, StoredFieldsAndTextLimit) {
  // A text of exactly kStoredTextLimit characters is emptied, and one character fewer is kept. Tab
  // keys outside the stored set ("id", "HS") are dropped, and a null "PD" is not stored.
  const std::string big(kStoredTextLimit, 'X');
  const Json live = {
      {"S", {{"a", 1}}},
      {"text", big},
      {"tabs",
       Json::array(
           {{{"name", "A"}, {"text", big}, {"saved", "G0"}, {"id", 3}, {"HS", {1}}, {"PD", nullptr}},
            {{"name", "B"}, {"text", std::string(kStoredTextLimit - 1, 'Y')}, {"PD", {{"od", {1}}}}}})}};
  const Json r = buildWorkspace(live);
  EXPECT_EQ(r["v"], 4);
  EXPECT_EQ(r["text"], "");
  EXPECT_EQ(r["tabs"][0], (Json{{"name", "A"}, {"text", ""}, {"saved", "G0"}}));
  EXPECT_EQ(r["tabs"][1]["text"].get<std::string>().size(), kStoredTextLimit - 1);
  EXPECT_TRUE(r["tabs"][1].contains("PD"));
  // Stand-ins for the texts: kept as they are below the limit, emptied at it.
  const Json small = {{"len", 12}, {"textRef", 0}};
  const Json large = {{"len", kStoredTextLimit}, {"textRef", 1}};
  const Json s =
      buildWorkspace({{"text", small}, {"tabs", Json::array({{{"text", small}, {"saved", large}}})}});
  EXPECT_EQ(s["text"], small);
  EXPECT_EQ(s["tabs"][0]["text"], small);
  EXPECT_EQ(s["tabs"][0]["saved"], "");
}

TEST(WorkspaceFiles, SaveFileName) {
  struct Case {
    std::string box, text, name;
  } cases[] = {
      {"PART:A/B", "", "PART-A-B.txt"},
      {"shaft.nc", "", "shaft.nc"},
      {"  a**b  ", "", "a-b.txt"},
      {"roll.backup1", "", "roll.backup1.txt"},  // six characters are no extension
      {"x.tap", "", "x.tap"},
      {"", "O12\nG0X1.\n", "O0012.txt"},
      {"", "%\n(HEAD)\n O12345 (SHAFT)\n", "O12345.txt"},
      {"", "(OD TURN)\nG0X1.\n", "gcode.txt"},
      {"   ", "", "gcode.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(saveFileName(c.box, c.text), c.name) << c.box;
  // The copy number goes before the extension.
  EXPECT_EQ(copyFileName("shaft.nc", 2), "shaft (2).nc");
  EXPECT_EQ(copyFileName("shaft", 199), "shaft (199)");
}

TEST(WorkspaceFiles, OpenedFileChecks) {
  // 20,000,000 bytes is allowed, and one byte more is refused.
  EXPECT_EQ(fileSizeRefusal(20000000), "");
  EXPECT_EQ(fileSizeRefusal(20000001), "That file is too big (over 20 MB)");
  struct Case {
    std::string raw, text;
    bool refused;
  } cases[] = {
      {"g0 x1.\r\ng1 z-1.\rm30\n", "G0 X1.\nG1 Z-1.\nM30\n", false},
      {"g0\tx1.\f\v\n", "G0\tX1.\f\v\n", false},
      {std::string("g0\0x1", 5), "", true},
      {"g0\x1bx1", "", true},
      {std::string(4000, 'a') + "\x01", std::string(4000, 'A') + "\x01", false},  // past the checked head
      {"(ÄÖ) \x02", "", true},                                // characters, not bytes, are counted
      {"\xEF\xBB\xBF%\r\ng0 x1.\r\n", "%\nG0 X1.\n", false},  // a Windows editor's byte-order mark
  };
  for (const Case& c : cases) {
    const OpenedText t = openedFileText(c.raw);
    EXPECT_EQ(!t.refusal.empty(), c.refused) << c.raw;
    if (!c.refused) {
      EXPECT_EQ(t.text, c.text);
    }
  }
}

TEST(WorkspaceExamples, Setups) {
  // Only the bore setup has an I.D. and a boring bar. The groove setup has no tools, and an
  // unknown key gives null.
  const Json bore = exampleSetup("bore");
  EXPECT_EQ(bore["S"]["id"], 0.75);
  ASSERT_EQ(bore["tools"].size(), 2u);
  EXPECT_EQ(bore["tools"][1]["ori"], "up");
  EXPECT_EQ(exampleSetup("roll")["S"]["fa2"], 0.125);
  EXPECT_EQ(exampleSetup("mill")["S"]["type"], "mill");
  EXPECT_TRUE(exampleSetup("groove")["tools"].empty());
  EXPECT_TRUE(exampleSetup("nothing").is_null());
}

}  // namespace
}  // namespace tvx
