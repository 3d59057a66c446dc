#include "api/api.h"

#include <gtest/gtest.h>

#include <string>

#include "api/analysis_state.h"

namespace tvx::api {
namespace {

TEST(Api, AnswersAndFailuresAreRecords) {
  struct Case {
    const char* name;
    const char* args;
    const char* answer;
  };
  const Case cases[] = {
      {"programNumber", R"({"value":-0.5,"unit":"inch"})", R"({"ok":true,"text":"-.5"})"},
      {"programNumber", R"({"value":2})", R"({"ok":true,"text":"2."})"},
      {"programNumber", R"({"value":1.23456,"unit":"mm"})", R"({"ok":true,"text":"1.235"})"},
      {"programNumber", R"({"value":"2"})", R"({"err":"'value' must be a number","ok":false})"},
      {"programNumber", R"({"value":2,"unit":"cm"})",
       R"({"err":"'unit' must be inch or mm, not cm","ok":false})"},
      {"programNumber", R"(not json)", R"({"err":"arguments are not JSON","ok":false})"},
      {"noSuchThing", "{}", R"({"err":"unknown method: noSuchThing","ok":false})"},
      {"formulaEval", R"({"book":{"sheets":[{"name":"S","cells":{"B1":6}}]},"sheet":"s","expr":"=B1/4"})",
       R"({"ok":true,"text":"1.5","type":"number","value":1.5})"},
      {"formulaProgram", R"({"book":{"sheets":[]},"sheet":"S"})",
       R"({"err":"the book has no sheet S","ok":false})"},
  };
  AnalysisState state;
  for (const Case& c : cases) EXPECT_EQ(callText(c.name, c.args, state), c.answer) << c.name << " " << c.args;
}

// The moves and line positions are written as text without a tree: the text must read back as
// the very record the tree gives, byte for byte once both are dumped alike. The program has
// arcs, a flip, coolant, a gear, crash marks, timed moves and a stray byte in a comment.
TEST(Api, WrittenAnswersReadBackAsTheirRecords) {
  const std::string text =
      "G20\nT0101 (ROUGH \xff)\nG50 S2000\nG96 S400 M3 M8 M41\nG0 X2. Z.1\nG1 Z-1. F.01\nG2 X2.5 Z-1.25 "
      "R.25\n"
      "G0 X1. Z-3.\nG4 P500\n(FLIP PART)\nG0 X3. Z.1\nG1 X-.1 F.005\nM30\n";
  const Json settings = {{"stock", 1}, {"chuck", 1}, {"crash", 1}, {"a", 2.2}, {"b", 4}};
  const Json cases[] = {
      {{"text", text}},
      {{"text", text}, {"settings", settings}},
      {{"text", text}, {"settings", settings}, {"out", false}},
  };
  for (const char* method : {"interpret", "analyse"}) {
    for (const Json& args : cases) {
      // Both paths read the same arguments: the stray byte as the page would send it.
      const std::string argsText = args.dump(-1, ' ', false, Json::error_handler_t::replace);
      AnalysisState a, b;
      const Json tree = call(method, Json::parse(argsText), a);
      ASSERT_TRUE(tree["ok"]) << tree.dump();
      const Json written = Json::parse(callText(method, argsText, b));
      EXPECT_EQ(written.dump(), tree.dump()) << method << argsText;
    }
  }
}

TEST(Api, VersionMatchesTheBuild) { EXPECT_EQ(call("version", Json::object())["version"], buildVersion()); }

TEST(Api, EachCallerOwnsItsLastAnalysis) {
  const Json run = {{"text", "G20\nT0101\nG0 X2. Z.1\nG1 Z-1. F.01\nX2.5\nM30"},
                    {"settings", {{"stock", 1}}}};
  AnalysisState mine, other;
  ASSERT_TRUE(call("interpret", run, mine)["ok"]);
  const Json readout = call("playReadout", {{"i", 2}, {"f", 0.5}}, mine);
  EXPECT_EQ(readout["count"], 3);
  EXPECT_EQ(readout["cur"], 2);
  // Another state has not seen the run, and asking it changes nothing in the first.
  EXPECT_EQ(call("playReadout", {{"i", 0}}, other)["count"], 0);
  EXPECT_EQ(call("materialAt", {{"e", 3}}, other)["err"], "'e' must be a move from 0 to 0");
  EXPECT_TRUE(call("materialAt", {{"e", 3}}, mine)["ok"]);
  // A bad position names its member.
  EXPECT_EQ(call("playReadout", {{"i", 1}, {"f", 2}}, mine)["err"], "'f' must be a fraction from 0 to 1");
  EXPECT_EQ(call("analyse", {{"text", "G0 X1."}, {"pb", {{"i", -3}}}}, mine)["err"],
            "'pb.i' must be a move index from 0");
}

// A workspace stored before problems had kinds holds its ignored problems as message|line keys;
// read back and analysed, the same problems come out ignored.
TEST(StoredWorkspace, IgnoredProblemsStayIgnored) {
  const std::string program = "%\nT0101\nG1 X5 Z-1 F.01\nM251\nM30\n%";
  const Json ignored = Json::array(
      {"No decimal point: X5 = X0.0005, Z-1 = Z-0.0001 (inch programs read whole numbers in 0.0001 in steps "
       "– "
       "add a decimal point, e.g. X5.)|G1 X5 Z-1 F.01",
       "M251 isn’t a standard code – it’s specific to your machine. Add what it does in Shop Tools → Code "
       "Library → My machine’s codes.|M251"});
  const Json stored = {
      {"v", 4},
      {"UNIT", "in"},
      {"TI", 0},
      {"tabs", Json::array({{{"name", "SHAFT"}, {"text", program}, {"UNIT", "in"}, {"IGN", ignored}}})}};
  const Json start = call("workspaceRead", {{"record", stored.dump()}});
  ASSERT_TRUE(start["ok"]) << start.dump();
  const Json tab = start["record"]["tabs"][0];
  EXPECT_EQ(tab["IGN"], ignored);

  const Json answer = call("analyse", {{"text", tab["text"]}, {"ignored", tab["IGN"]}, {"out", false}});
  ASSERT_TRUE(answer["ok"]) << answer.dump();
  std::vector<std::string> kinds;
  for (const Json& p : answer["ignored"]) kinds.push_back(p["kind"]);
  EXPECT_EQ(kinds, (std::vector<std::string>{"noDecimalPoint", "unknownMCode"}));
  for (const Json& p : answer["er"]) {
    EXPECT_NE(p["kind"], "noDecimalPoint");
    EXPECT_NE(p["kind"], "unknownMCode");
  }
}

}  // namespace
}  // namespace tvx::api
