// The Part Designer's program methods: stored operation lists read (and made from the older
// per-kind records), the edits of the list, the material pick, and the programs it writes run
// through the analysis cycle with the Settings their new tab gets.
#include <gtest/gtest.h>

#include "api/analysis_state.h"
#include "api/api.h"

namespace tvx::api {
namespace {

// Calls an API method and records a test failure, naming the method and its "err" text, when "ok"
// is false or missing. It still returns the answer, so the caller's later checks run and report
// too.
Json ok(const std::string& method, const Json& args) {
  const Json answer = call(method, args);
  EXPECT_TRUE(answer.value("ok", false)) << method << ": " << answer.value("err", std::string());
  return answer;
}

// Builds the {x, z} point used by the "od" and "bo" outlines below.
Json pt(double x, double z) { return {{"x", x}, {"z", z}}; }

// Each case must come out of designerProgram with no warnings. Its text and Settings must then
// pass "analyse" with no problem of category "c". A failure prints the case name and the whole
// program text.
TEST(DesignerProgram, WrittenProgramsPassTheAnalysisWithTheNewTabSettings) {
  // A part with a bore: roughing and finishing on both sides, an OD and an I.D. groove, an I.D.
  // thread and a final cut, each with some fields set by hand.
  const Json bored = {
      {"st", {{"od", 4}, {"id", 1}, {"len", 6}, {"face", .06}}},
      {"od", {pt(3, 0), pt(3, -1.5), pt(3.5, -1.5), pt(3.5, -3)}},
      {"bo", {pt(2, 0), pt(2, -1), pt(1.5, -1), pt(1.5, -3)}},
      {"ops",
       {{"list",
         {{{"k", "face"}},
          {{"k", "rod"}},
          {{"k", "fod"}, {"nc", 1}, {"cb", .01}},
          {{"k", "rbo"}},
          {{"k", "fbo"}, {"nc", 1}},
          {{"k", "grv"}, {"z", -.5}, {"gw", .25}, {"xb", 2.8}, {"pk", .05}},
          {{"k", "grv"}, {"side", "id"}, {"z", -.4}, {"gw", .2}, {"xb", 2.2}, {"w", .1}, {"t", 8}},
          {{"k", "thr"}, {"side", "id"}, {"th", "2-4.5 UNC"}, {"zs", .25}, {"ze", -.8}, {"t", 10}},
          {{"k", "cut"}, {"z", -3}, {"ch", .02}, {"pk", .5}}}}}}};
  // A part with no stock I.D., so the holes come from centre, drill and tap entries. It also has
  // an OD thread and a groove measured from the front.
  const Json solid = {{"st", {{"od", 2}, {"len", 5}, {"face", .05}}},
                      {"od", {pt(1, 0), pt(1, -1), pt(1.5, -1.2), pt(1.5, -2.5)}},
                      {"ops",
                       {{"list",
                         {{{"k", "face"}},
                          {{"k", "rod"}, {"can", 0}},
                          {{"k", "fod"}},
                          {{"k", "ctr"}},
                          {{"k", "drl"}, {"dd", .4}, {"dep", 1.2}},
                          {{"k", "tap"}, {"dep", .7}},
                          {{"k", "thr"}, {"th", "1-8 UNC"}, {"zs", .25}, {"ze", -.8}},
                          {{"k", "grv"}, {"z", -2}, {"gw", .25}, {"xb", 1.3}, {"ref", "front"}},
                          {{"k", "cut"}, {"z", -2.5}}}}}}};
  // A millimetre part whose roughing entry has "ty" set to "face", followed by a finish pass.
  const Json faceRough = {{"st", {{"od", 60}, {"len", 100}, {"face", 1}}},
                          {"od", {pt(20, 0), pt(20, -5), pt(40, -5), pt(40, -10), pt(60, -10)}},
                          {"ops", {{"list", {{{"k", "rod"}, {"ty", "face"}, {"doc", 1}}, {{"k", "fod"}}}}}}};
  struct Case {
    const char* what;
    Json state;
    const char* unit;
  };
  // The stepped shaft has no "ops" member at all, so its program is written from the OD outline
  // alone.
  const Case cases[] = {
      {"stepped shaft", {{"od", {pt(6, 0), pt(6, -2), pt(8, -2)}}}, "inch"},
      {"bored part with an I.D. groove and an inside thread", bored, "inch"},
      {"solid part: holes, thread, groove, part-off", solid, "inch"},
      {"front face roughing in millimetres", faceRough, "mm"},
  };
  for (const Case& c : cases) {
    const Json program = ok("designerProgram", {{"state", c.state}, {"unit", c.unit}});
    EXPECT_EQ(program["warnings"], Json::array()) << c.what;
    // A fresh AnalysisState for each case, so nothing from one case's analysis can carry into the
    // next.
    AnalysisState state;
    const Json run =
        call("analyse",
             {{"text", program["text"]}, {"settings", program["settings"]}, {"unit", c.unit}, {"out", false}},
             state);
    ASSERT_TRUE(run.value("ok", false)) << c.what;
    // Gathers every critical problem rather than stopping at the first, so one failure message
    // shows them all.
    std::string critical;
    for (const Json& p : run["er"])
      if (p.value("cat", "") == "c") critical += p.dump() + "\n";
    EXPECT_EQ(critical, "") << c.what << "\n" << program["text"].get<std::string>();
  }
}

// The stored "ops" has only per-kind records, so designerState must build the five-entry list in
// this order. That includes the bore entries, although the state draws no bore.
TEST(DesignerProgram, AStoredStateWithoutAListGetsOneFromTheOlderRecords) {
  const Json state = {
      {"od", {pt(6, 0), pt(6, -2), pt(8, -2)}},
      {"ops", {{"clr", .2}, {"fod", {{"f", .005}, {"cb", nullptr}}}, {"rod", {{"doc", ".15"}}}}}};
  const Json read = ok("designerState", {{"state", state}})["state"]["ops"];
  ASSERT_EQ(read["list"].size(), 5u);
  const char* kinds[] = {"face", "rod", "fod", "rbo", "fbo"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(read["list"][i]["k"], kinds[i]);
    // rfind with position 0 only matches at the start, so this checks that each id begins with
    // "op".
    EXPECT_EQ(read["list"][i]["id"].get<std::string>().rfind("op", 0), 0u);
  }
  // The older record held ".15" as a string; the list entry holds the number.
  EXPECT_EQ(read["list"][1]["doc"], .15);
  EXPECT_EQ(read["list"][2]["f"], .005);
  // "clr" stays at the "ops" level and is not moved into an entry.
  EXPECT_EQ(read["clr"], .2);
  EXPECT_TRUE(read.contains("fod"));  // the older record stays as it came
  // Read back, the list is the same (ids included): nothing is made twice.
  EXPECT_EQ(ok("designerState", {{"state", {{"ops", read}}}})["state"]["ops"]["list"], read["list"]);
}

// Bad field values must still give a program. "clr" is not a number, "home" is null and "mx" is an
// array, so each falls back. The face entry's text and boolean values must not stop it. The string
// entry and the unknown "laser" kind must add no moves.
TEST(DesignerProgram, BadFieldsTakeTheirFallbacksAndUnknownKindsWriteNothing) {
  const Json state = {{"od", {pt(6, 0), pt(6, -2), pt(8, -2)}},
                      {"ops",
                       {{"clr", "x"},
                        {"home", nullptr},
                        {"mx", {1, 2}},
                        {"list",
                         {{{"k", "face"}, {"doc", "abc"}, {"f", true}, {"t", "1"}, {"on", "1"}},
                          {{"k", "laser"}, {"power", 9}},
                          {{"k", "grv"}, {"w", "0"}, {"gw", nullptr}, {"pk", "1/1000000"}, {"xb", 5.9}},
                          "not an operation"}}}}};
  const Json program = ok("designerProgram", {{"state", state}});
  const std::string text = program["text"];
  EXPECT_NE(text.find("G50S621M42\nG0T0101"), std::string::npos) << text;
  EXPECT_NE(text.find("G0Z5.\n"), std::string::npos);  // home 5 when empty
  // With the largest OD of 8, the .1 fallback clearance taken on the diameter gives X8.2.
  EXPECT_NE(text.find("G0X8.2"), std::string::npos);   // clearance .1
  // The groove pecks a millionth at a time: at most 500 steps a plunge.
  size_t pecks = 0;
  // Counts every G1X move in the text. The 520 limit allows the 500 peck steps plus a margin for
  // the program's other G1X moves.
  for (size_t at = text.find("G1X"); at != std::string::npos; at = text.find("G1X", at + 1)) ++pecks;
  EXPECT_LE(pecks, 520u);
  // designerState drops the entry that is only a string. It keeps the unknown kind with its own
  // fields, adding an id and "on": 1.
  const Json kept = ok("designerState", {{"state", state}})["state"]["ops"]["list"];
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[1], (Json{{"k", "laser"}, {"id", kept[1]["id"]}, {"on", 1}, {"power", 9}}));
}

// Each step edits the state left by the step before. The list goes [grv a, face b] → add grv → add
// cut → dup 1 → del 0 → move 3 to 0, ending [cut, face, face, grv].
TEST(DesignerOpEdit, AddDuplicateDeleteMoveAndSet) {
  Json state = {
      {"ops",
       {{"list", {{{"k", "grv"}, {"id", "a"}, {"gw", .3}, {"on", 0}}, {{"k", "face"}, {"id", "b"}}}}}}};
  // Every edit gets the current state and a fixed "now", and its answer's state replaces the
  // test's copy.
  auto edit = [&state](Json args) {
    args["state"] = state;
    args["now"] = 42;
    const Json answer = ok("designerOpEdit", args);
    state = answer["state"];
    return answer;
  };
  // A new groove copies the last groove in the list, switched on, with its own id.
  EXPECT_EQ(edit({{"edit", "add"}, {"kind", "grv"}})["i"], 2);
  const Json& added = state["ops"]["list"][2];
  EXPECT_EQ(added["gw"], .3);
  EXPECT_EQ(added["on"], 1);
  EXPECT_NE(added["id"], "a");
  // A new kind starts from its defaults.
  edit({{"edit", "add"}, {"kind", "cut"}});
  EXPECT_EQ(state["ops"]["list"][3]["xe"], -.04);
  // The copy lands right after its source: index 2, ahead of the added groove.
  edit({{"edit", "dup"}, {"i", 1}});
  EXPECT_EQ(state["ops"]["list"][2]["k"], "face");
  EXPECT_EQ(edit({{"edit", "del"}, {"i", 0}})["msg"],
            "OD groove removed – ↶ isn’t needed: + Add operation brings it back");
  // Moving the cut from index 3 to the front returns done 1, while a move onto the same index
  // returns done 0.
  EXPECT_EQ(edit({{"edit", "move"}, {"from", 3}, {"to", 0}})["done"], 1);
  EXPECT_EQ(state["ops"]["list"][0]["k"], "cut");
  EXPECT_EQ(edit({{"edit", "move"}, {"from", 1}, {"to", 1}})["done"], 0);
  // Field values: fractions, null for the emptied optional fields, 0 for text that is no number.
  struct Set {
    const char* field;
    Json value;
    Json stored;
  };
  // Each pair is a text or value sent and what the entry then holds. "1/8" becomes .125. An empty
  // "mx" becomes null, but an empty "xe" becomes 0 and "--" becomes null. Text fields such as
  // "ref" and "cm" are kept as given.
  const Set sets[] = {{"w", "1/8", .125}, {"mx", "", nullptr},     {"mx", "x", 0},
                      {"z", "abc", 0},    {"xe", "", 0},           {"xe", "--", nullptr},
                      {"on", false, 0},   {"ref", "back", "back"}, {"cm", "(rev b)", "(rev b)"},
                      {"dir", "3", 3}};
  for (const Set& s : sets) {
    edit({{"edit", "set"}, {"i", 0}, {"field", s.field}, {"value", s.value}});
    EXPECT_EQ(state["ops"]["list"][0][s.field], s.stored) << s.field << " " << s.value.dump();
  }
  // Setting "doc" on the cut at index 0 is refused. So is adding an unknown kind, even though a
  // stored unknown kind is kept.
  EXPECT_FALSE(
      call("designerOpEdit", {{"state", state}, {"edit", "set"}, {"i", 0}, {"field", "doc"}, {"value", 1}})
          .value("ok", true));
  EXPECT_FALSE(
      call("designerOpEdit", {{"state", state}, {"edit", "add"}, {"kind", "laser"}}).value("ok", true));
}

TEST(DesignerProgram, TheOutputRefusesNothingToCutAndShowsTheGripAfterTheFinalToast) {
  // An empty state is refused, with one toast that asks for the outline.
  const Json empty = ok("designerProgram", {{"state", Json::object()}});
  EXPECT_TRUE(empty["refused"]);
  EXPECT_EQ(empty["toasts"][0]["text"], "Draw the OD (and bore) first – pick ╱ Line or ▭ Shape");
  EXPECT_EQ(empty["toasts"].size(), 1u);
  // A part as long as the stock leaves nothing to grip: said after the program is made.
  const Json longPart = {{"st", {{"len", 3}, {"face", .1}}}, {"od", {pt(6, 0), pt(6, -3)}}};
  // The part's Z-3 equals the stock length of 3. The second toast carries an "after" delay, so it
  // shows once the first has been seen.
  const Json made = ok("designerProgram", {{"state", longPart}, {"settings", {{"jg", 2}}}});
  ASSERT_EQ(made["toasts"].size(), 2u);
  EXPECT_EQ(made["toasts"][0]["text"], "Program made in a new tab – press ▶ Play to watch it");
  EXPECT_EQ(made["toasts"][1]["text"],
            "⚠ The part runs to Z-3. – longer than the stock leaves room to grip. Check the stock length or "
            "hold it "
            "another way.");
  EXPECT_GT(made["toasts"][1]["after"], 0);
  // A grip longer than the room is cut to it.
  const Json room =
      ok("designerProgram", {{"state", {{"od", {pt(6, 0), pt(6, -2)}}}}, {"settings", {{"jg", 20}}}});
  EXPECT_EQ(room["settings"]["jg"], 9.815);
  EXPECT_EQ(room["grip"], "Jaw grip set to 9.815 so the jaws clear the deepest cut (Z-2.)");
  EXPECT_EQ(room["settings"]["ptype"], "bar");
  EXPECT_EQ(room["settings"]["stock"], 1);
  EXPECT_EQ(room["settings"]["a"], 8);
  EXPECT_EQ(room["settings"]["fa"], .06);
}

}  // namespace
}  // namespace tvx::api
