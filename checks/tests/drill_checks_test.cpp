// The drill checks on a finished move list: drills off centre and centre-drill countersinks.
#include <gtest/gtest.h>

#include "checks/checks.h"
#include "checks/tests/checks_fixture.h"

namespace tvx::testing {
namespace {

using Lines = std::vector<std::string>;

Lines lines(const std::vector<Problem>& er) {
  Lines v;
  for (const Problem& p : er) v.push_back(problemLine(p));
  return v;
}

Lines offCentre(const std::string& body, const ToolTable& tools, const Settings& s = checkSettings(),
                Unit unit = Unit::Inch) {
  const InterpResult r = runChecked(program(body), s, tools, unit);
  std::vector<Problem> er;
  checkOffCentreDrills(r.out, er, tools, unit);
  return lines(er);
}

const std::string kMissing =
    ", not on center – is a G0 X0 missing before this line? (After G28 U0 the tool is still at X home.)";

TEST(OffCentreDrills, DrillLeftAtXHomeAfterG28) {
  ToolTable tools = checkTools();
  tools.push_back(tool(414, ToolType::Drill, "1/2 DRILL"));
  Settings s = checkSettings();
  s.hx = 1;  // the reference X: G28 U0 leaves the drill at X1.
  EXPECT_EQ(offCentre("T0414\nG28 U0\nG0 Z.1\nG1 Z-.5 F.005\nG0 Z.1\n", tools, s),
            Lines{"L4 W: The drill (T0414) feeds in Z at X1.0000" + kMissing});
  EXPECT_EQ(offCentre("T0414\nG28 U0\nG0 Z.1\nX0\nG1 Z-.5 F.005\nG0 Z.1\n", tools, s), Lines{});
}

TEST(OffCentreDrills, KindFromTypeNameOrTappingPair) {
  struct Case {
    ToolEntry entry;
    std::string moves;  // from X.5 Z.1
    Lines expected;
  };
  const std::string pass = "G1 Z-.5 F.005\nG0 Z.1\n";
  const Case cases[] = {
      {tool(8, ToolType::Drill, "TAP 1/2-13"),
       pass,
       {"L5 W: The tap (T0808) feeds in Z at X0.5000" + kMissing}},
      {tool(8, ToolType::Center, "#3"),
       pass,
       {"L5 W: The center drill (T0808) feeds in Z at X0.5000" + kMissing}},
      {tool(8, ToolType::ODTurn, "SPOT DRILL"),
       pass,
       {"L5 W: The drill (T0808) feeds in Z at X0.5000" + kMissing}},
      {tool(8, ToolType::ODTurn, "CNTR"), pass, {"L5 W: The drill (T0808) feeds in Z at X0.5000" + kMissing}},
      {tool(8, ToolType::ODTurn, "DRILLED HOLE TURN"), pass, {}},
      {tool(8, ToolType::ODTurn, "OD TURN"), pass, {}},
      {tool(8, ToolType::Thread, "THREAD"),
       "G32 Z-.5 F.05\nG32 Z.1\n",
       {"L5 W: The tap (T0808) feeds in Z at X0.5000" + kMissing}},
      {tool(8, ToolType::Thread, "THREAD"), "G32 Z-.5 F.05\nG0 X1.\nZ.1\n", {}},
  };
  for (const Case& c : cases) {
    ToolTable tools = {c.entry};
    const std::string body = "T0808\nS300 M3\nG0 Z.1\nX.5\n" + c.moves;
    EXPECT_EQ(offCentre(body, tools), c.expected) << c.entry.name;
  }
}

TEST(OffCentreDrills, OncePerToolAndDiameter) {
  const std::string body =
      "T0505\nS300 M3\nG0 Z.1\nX.5\nG1 Z-.2 F.005\nG0 Z.1\nG1 Z-.4\nG0 Z.1\nX.6\nG1 Z-.4\nG0 Z.1\nX0\nG1 "
      "Z-.5\n";
  EXPECT_EQ(offCentre(body, checkTools()),
            (Lines{"L5 W: The drill (T0505) feeds in Z at X0.5000" + kMissing,
                   "L10 W: The drill (T0505) feeds in Z at X0.6000" + kMissing}));
}

TEST(OffCentreDrills, MillimetresPrintTwoDecimals) {
  ToolTable tools = checkTools();
  Settings s = checkSettings();
  s.a = 50;
  s.b = 100;
  s.hx = 250;
  s.hz = 25;
  EXPECT_EQ(
      offCentre("G21\nT0505\nS300 M3\nG0 Z2.\nX25.4\nG1 Z-10. F.005\nG0 Z2.\n", tools, s, Unit::Millimetre),
      Lines{"L6 W: The drill (T0505) feeds in Z at X25.40" + kMissing});
}

Lines centreDepth(const std::string& body, const ToolTable& tools, Unit unit = Unit::Inch,
                  const Settings& s = checkSettings()) {
  const InterpResult r = runChecked(program(body), s, tools, unit);
  std::vector<Problem> er;
  checkCentreDrillDepth(r.out, er, tools, unit);
  return lines(er);
}

TEST(CentreDrillDepth, CountersinkAgainstTheChart) {
  // #3: body .25, pilot .1093 × .1093; the chart calls for a 1/4 countersink on parts up to 10 lb.
  const ToolTable tools = checkTools();
  auto drill = [](const std::string& z) {
    return "T0707\nS1500 M3\nG0 Z.1\nX0\nG1 Z" + z + " F.003\nG0 Z.1\n";
  };
  EXPECT_EQ(centreDepth(drill("-.15"), tools),
            Lines{"L5 W: Center #3: going to Z-0.1500 makes a 0.1563 countersink (A) – the center chart "
                  "calls for 1/4″ "
                  "(0.2500) on parts up to 10 lb – that’s about Z-0.2311"});
  EXPECT_EQ(centreDepth(drill("-.22"), tools), Lines{});  // 0.2371: within .016 of the chart
  EXPECT_EQ(centreDepth(drill("-.25"), tools), Lines{});  // the full body: 0.2500
  EXPECT_EQ(centreDepth(drill("-.21"), tools),
            Lines{"L5 W: Center #3: going to Z-0.2100 makes a 0.2256 countersink (A) – the center chart "
                  "calls for 1/4″ "
                  "(0.2500) on parts up to 10 lb – that’s about Z-0.2311"});
  // Pecks are one hole, judged by the last depth.
  EXPECT_EQ(
      centreDepth("T0707\nS1500 M3\nG0 Z.1\nX0\nG1 Z-.1 F.003\nG0 Z.1\nZ-.09\nG1 Z-.2311\nG0 Z.1\n", tools),
      Lines{});
  // The same depth twice is one problem; a second depth is another.
  const std::string twice =
      "T0707\nS1500 M3\nG0 Z.1\nX0\nG1 Z-.15 F.003\nG0 Z.1\nT0101\nG0 X4.\nT0707\nG0 X0\nG1 Z-.15\nG0 Z.1\n"
      "T0101\nG0 X4.\nT0707\nG0 X0\nG1 Z-.1\nG0 Z.1\n";
  EXPECT_EQ(centreDepth(twice, tools).size(), 2u);
}

TEST(CentreDrillDepth, Millimetres) {
  ToolTable tools = checkTools();
  applyCenterDrillSize(tools[6], *findCenterDrill(3), Unit::Millimetre);
  Settings s = checkSettings();
  s.a = 50;
  s.b = 100;
  s.fa = 1;
  s.hx = 250;
  s.hz = 25;
  EXPECT_EQ(
      centreDepth("G21\nT0707\nS1500 M3\nG0 Z2.\nX0\nG1 Z-3.81 F.003\nG0 Z2.\n", tools, Unit::Millimetre, s),
      Lines{"L6 W: Center #3: going to Z-3.81 makes a 3.97 countersink (A) – the center chart calls for 1/4″ "
            "(6.35) on parts up to 10 lb – that’s about Z-5.87"});
}

TEST(CentreDrillDepth, SizesOffTheChartRowsAndCustomDrills) {
  ToolTable tools = checkTools();
  applyCenterDrillSize(tools[6], *findCenterDrill(6), Unit::Inch);
  const std::string body = "T0707\nS1500 M3\nG0 Z.1\nX0\nG1 Z-.2 F.003\nG0 Z.1\n";
  const Lines six = centreDepth(body, tools);
  ASSERT_EQ(six.size(), 1u);
  EXPECT_NE(six[0].find("the center chart calls for 1/2″ (0.5000) on parts up to ~250 lb"),
            std::string::npos);
  tools[6].csz.clear();  // custom sizes: no chart to compare with
  EXPECT_EQ(centreDepth(body, tools), Lines{});
}

}  // namespace
}  // namespace tvx::testing
