// A whole shop program through the checks: set up right it raises nothing; with the stock set
// too short, a rapid moved into the part and the finisher's chamfer removed, it raises exactly
// the problems those three mistakes make.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "checks/checks.h"
#include "checks/tests/checks_fixture.h"

namespace tvx::testing {
namespace {

using Lines = std::vector<std::string>;

std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(TORNAVIX_SOURCE_DIR) + "/checks/tests/data/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void replaceLine(std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from + "\n");
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

Settings shaftSettings() {
  Settings s = checkSettings();
  s.edge = 1;
  return s;
}

ToolTable shaftTools() {
  return {tool(1, ToolType::ODTurn, "ROUGH TURN CNMG 432", "CNMG", 0.0313),
          tool(2, ToolType::Finisher, "FINISH DNMG 431", "DNMG", 0.0156)};
}

Lines allProblems(const InterpResult& r, const ToolTable& tools) {
  std::vector<Problem> er = r.er;
  checkCentreDrillDepth(r.out, er, tools, Unit::Inch);
  checkOffCentreDrills(r.out, er, tools, Unit::Inch);
  Lines v;
  for (const Problem& p : er) v.push_back(problemLine(p));
  return v;
}

TEST(CheckedShaft, SetUpRightRaisesNothing) {
  const std::string text = readFixture("checked_shaft.nc");
  ASSERT_FALSE(text.empty());
  const InterpResult r = runChecked(text, shaftSettings(), shaftTools());
  EXPECT_EQ(allProblems(r, shaftTools()), Lines{});
  EXPECT_EQ(crashMoves(r), std::vector<int>{});
}

TEST(CheckedShaft, ThreeMistakesRaiseTheirProblems) {
  std::string text = readFixture("checked_shaft.nc");
  replaceLine(text, "N130 G0 Z.1", "N130 G0 X1.7 Z.1");  // the retract cuts back across the part
  replaceLine(text, "N230 X1.5 Z-.05", "N230 X1.5");     // no chamfer on the face corner
  Settings s = shaftSettings();
  s.b = 1.5;  // jaws now start at Z-.45
  const InterpResult r = runChecked(text, s, shaftTools());
  const std::string jaws = "E: CRASH: Tool enters the chuck jaws / gripped area at Z";
  EXPECT_EQ(
      allProblems(r, shaftTools()),
      (Lines{
          // The jaws now start at Z-.45: the first rough pass, its face-up and its retract are in them.
          "L14 " + jaws + "-0.487 (jaw face at Z-0.450)",
          "L15 " + jaws + "-0.995 (jaw face at Z-0.450)",
          "L16 " + jaws + "-0.995 (jaw face at Z-0.450)",
          // The retract cuts back across the Ø1.8 just turned.
          "L16 E: CRASH: Rapid (G0) moves through stock at X1.7857 Z-0.135 – the tool is inside material "
          "that "
          "is still there (Ø0.0 to Ø1.8 at this Z), and G0 doesn’t cut",
          // Seven more moves in the jaws: the second pass, the retract, the finish down the OD.
          "L18 E: …and 7 more chuck jaws crashes on later lines",
          "L0 W: Rapids hit the stock: G0 moves go through material that Tornavix’s stock still has. Either "
          "the "
          "moves need fixing (see each line below), or the real part is not a plain bar – e.g. turned in an "
          "earlier operation, pre-bored, or with a head welded in recessed – so set its real shape in ⚙ "
          "Stock & "
          "Machine.",
          "L0 W: This program cuts to Z-1.100, but the stock in Stock & Machine is only 1.5 long (jaws start "
          "at "
          "Z-0.450). If the part is longer, set the stock length – or use “Suggest a size from this "
          "program”.",
          // The finisher faces up to Ø1.5 at Z0 and turns away without a chamfer.
          "L26 W: Edge not broken: sharp 90° outside corner at X1.500 Z0.000 – we always break edges, add a "
          "chamfer or radius here (◜ Radius / Chamfer)",
      }));
  EXPECT_EQ(crashMoves(r).size(), 10u);  // the ten moves in the jaws, the bad retract among them
}

}  // namespace
}  // namespace tvx::testing
