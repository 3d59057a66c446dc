// Shop programs as a control reads them: comma corners, one-block G71/G72 with D, modal box
// cycles repeated with only the changed word, and built-in lengths in the program's unit.
// Each case lists the moves of some lines by kind and end point in program coordinates
// (X as the program writes it), so the expectations can be worked out from the program by hand:
// "L3: f X1.1 Z0, f X1.2 Z-0.05" is line 3 feeding to X1.1 Z0, then to X1.2 Z-.05. Rapids are
// r, feeds f, arcs a2 or a3.
#include <gtest/gtest.h>

#include "engine/interpret.h"
#include "engine/tests/interp_fixture.h"

namespace tvx {
namespace {

using testing::latheInput;
using testing::num;
using testing::program;
using Lines = std::vector<std::string>;

std::string endPoint(const Move& m) {
  std::string s;
  if (m.type == MoveType::Rapid)
    s += 'r';
  else if (m.mode == 2 || m.mode == 3)
    s += m.mode == 2 ? "a2" : "a3";
  else
    s += 'f';
  s += " X";
  s += num(m.tgt.x);
  s += " Z";
  s += num(m.tgt.z);
  return s;
}

// "L3: f X1.1 Z0, f X1.2 Z-0.05 / L4: …": the moves of the given lines.
std::string trace(const InterpResult& r, const std::vector<int>& lines) {
  std::string s;
  for (int line : lines) {
    if (!s.empty()) s += " / ";
    s += 'L';
    s += std::to_string(line);
    s += ':';
    bool first = true;
    for (const Move& m : r.out) {
      if (m.ln != line) continue;
      s += first ? " " : ", ";
      s += endPoint(m);
      first = false;
    }
  }
  return s;
}

struct ShopCase {
  const char* name;
  Unit unit;
  std::string body;  // line 1 is the first body line
  std::vector<int> lines;
  std::string moves;
  Lines problems;
};

void PrintTo(const ShopCase& c, std::ostream* os) { *os << c.name; }

class ShopForms : public ::testing::TestWithParam<ShopCase> {};

TEST_P(ShopForms, CutThePathTheControlCuts) {
  const ShopCase& c = GetParam();
  InterpInput in = latheInput();
  in.unit = c.unit;
  const InterpResult r = interpretProgram(program(c.body), in);
  EXPECT_EQ(trace(r, c.lines), c.moves);
  EXPECT_EQ(testing::problemLines(r), c.problems);
}

constexpr Unit kIn = Unit::Inch;
constexpr Unit kMm = Unit::Millimetre;

const ShopCase kCommaCorners[] = {
    {"ChamferTurnsTheWayTheNextMoveGoes",
     kIn,
     "G0 X.9 Z.1\nG1 Z0. F.005\nX1.2,C.05\nZ-1.\n",
     {3},
     "L3: f X1.1 Z0, f X1.2 Z-0.05",
     {}},
    {"RoundThenMoreWords",
     kIn,
     "G0 X1.2 Z.1\nG1 Z-1. ,R.03 F.005\nX1.8\n",
     {2, 3},
     "L2: f X1.2 Z-0.97, a2 X1.26 Z-1 / L3: f X1.8 Z-1",
     {}},
    {"ChamferAndRoundOnOneProfile",
     kIn,
     "G0 X.9 Z.1\nG1 Z0. F.005\nX1.2 ,C.05\nZ-1. ,R.03\nX1.8\n",
     {3, 4, 5},
     "L3: f X1.1 Z0, f X1.2 Z-0.05 / L4: f X1.2 Z-0.97, a2 X1.26 Z-1 / L5: f X1.8 Z-1",
     {}},
    {"RoundOnAStepDownTurnsInward",
     kIn,
     "G0 X1. Z.1\nG1 Z-.5 ,R.05 F.005\nX.6\n",
     {2},
     "L2: f X1 Z-0.45, a3 X0.9 Z-0.5",
     {}},
    {"ChamferBiggerThanItsMoveWarnsAndIsCut",
     kIn,
     "G0 X.9 Z.1\nG1 Z0. F.005\nX1.2 ,C.2\nZ-1.\n",
     {3},
     "L3: f X0.8 Z0, f X1.2 Z-0.2",
     {"L3 W: Corner chamfer 0.2 is bigger than this move (0.15 per side) – check that your control accepts "
      "it"}},
    // 45° taper after the turn: the round is tangent to both, r·tan(22.5°) = 0.0414 from the corner.
    {"RoundOntoATaper",
     kIn,
     "G0 X1.2 Z.1\nG1 Z-1. ,R.1 F.005\nX1.6 Z-1.2\n",
     {2, 3},
     "L2: f X1.2 Z-0.9586, a2 X1.2586 Z-1.0293 / L3: f X1.6 Z-1.2",
     {}},
    // W-1. counts from the corner as programmed (X1.2 Z0), not from the chamfer's end.
    {"IncrementalMoveAfterACornerCountsFromTheCorner",
     kIn,
     "G0 X.9 Z.1\nG1 Z0. F.005\nU.3 ,C.05\nW-1.\n",
     {3, 4},
     "L3: f X1.1 Z0, f X1.2 Z-0.05 / L4: f X1.2 Z-1",
     {}},
    {"MillimetreChamfer",
     kMm,
     "G21\nG0 X20. Z2.\nG1 Z0. F.1\nX30. ,C1.\nZ-20.\n",
     {4},
     "L4: f X28 Z0, f X30 Z-1",
     {}},
    {"NothingToTurnIntoIsSaid",
     kIn,
     "G0 X1. Z.1\nG1 Z-1. ,R.03 F.005\n",
     {2},
     "L2: f X1 Z-1",
     {"L2 W: Corner ,R0.03 not drawn – no move follows to turn into"}},
    {"ArcAfterIsSaid",
     kIn,
     "G0 X1. Z.1\nG1 Z-1. ,C.03 F.005\nG2 X1.4 Z-1.2 R.2\n",
     {2},
     "L2: f X1 Z-1",
     {"L2 W: Corner ,C0.03 not drawn – the next move is an arc, and only corners between two straight moves "
      "are "
      "drawn"}},
    {"AngleWordIsNamed",
     kIn,
     "G0 X1. Z.1\nG1 X2. ,A30. F.005\n",
     {2},
     "L2:",
     {"L2 E: Malformed block: G1 X2. ,A30. F.005 – the angle word ,A is not read; give the move its X and Z "
      "end "
      "point"}},
};
INSTANTIATE_TEST_SUITE_P(Comma, ShopForms, ::testing::ValuesIn(kCommaCorners),
                         [](const auto& info) { return std::string(info.param.name); });

// Profiles: G71 turns radius 0.3 to Z-.5 (plus allowances), G72 faces to Z-.2 down to X1.
const std::string kTurnProfile = "N10 G0 X.6\nN20 G1 Z-.5\n";
const std::string kTurnProfileMm = "N10 G0 X40.\nN20 G1 Z-20.\n";

const ShopCase kOneBlockRoughing[] = {
    // Levels .45 and the allowance profile .31 (radius), pulled off 45° by the default .03.
    {"G71InchDecimalD",
     kIn,
     "G0 X1.2 Z.1\nG71 P10 Q20 U.02 W.01 D.15 F.01\n" + kTurnProfile,
     {2},
     "L2: r X0.9 Z0.1, f X0.9 Z-0.49, f X0.96 Z-0.46, r X0.96 Z0.1, "
     "r X0.62 Z0.1, f X0.62 Z-0.49, f X0.68 Z-0.46, r X0.68 Z0.1, "
     "r X0.62 Z0.1, f X0.62 Z0.11, f X0.62 Z-0.49, r X1.2 Z-0.49, r X1.2 Z0.1",
     {}},
    {"G71InchLeastIncrementD",
     kIn,
     "G0 X1.2 Z.1\nG71 P10 Q20 U.02 W.01 D1500 F.01\n" + kTurnProfile,
     {2},
     "L2: r X0.9 Z0.1, f X0.9 Z-0.49, f X0.96 Z-0.46, r X0.96 Z0.1, "
     "r X0.62 Z0.1, f X0.62 Z-0.49, f X0.68 Z-0.46, r X0.68 Z0.1, "
     "r X0.62 Z0.1, f X0.62 Z0.11, f X0.62 Z-0.49, r X1.2 Z-0.49, r X1.2 Z0.1",
     {}},
    // D on the cycle block is the depth; the earlier first block still gives the retract .01.
    {"G71DOverFirstBlockDepth",
     kIn,
     "G0 X1.2 Z.1\nG71 U.05 R.01\nG71 P10 Q20 U.02 W.01 D.15 F.01\n" + kTurnProfile,
     {3},
     "L3: r X0.9 Z0.1, f X0.9 Z-0.49, f X0.92 Z-0.48, r X0.92 Z0.1, "
     "r X0.62 Z0.1, f X0.62 Z-0.49, f X0.64 Z-0.48, r X0.64 Z0.1, "
     "r X0.62 Z0.1, f X0.62 Z0.11, f X0.62 Z-0.49, r X1.2 Z-0.49, r X1.2 Z0.1",
     {}},
    // D2000 is 2 mm per side: levels 23 and 21, then the allowance profile 20.2; retract .75.
    {"G71MillimetreLeastIncrementD",
     kMm,
     "G21\nG0 X50. Z2.\nG71 P10 Q20 U.4 W.1 D2000 F.25\n" + kTurnProfileMm,
     {3},
     "L3: r X46 Z2, f X46 Z-19.9, f X47.5 Z-19.15, r X47.5 Z2, "
     "r X42 Z2, f X42 Z-19.9, f X43.5 Z-19.15, r X43.5 Z2, "
     "r X40.4 Z2, f X40.4 Z-19.9, f X41.9 Z-19.15, r X41.9 Z2, "
     "r X40.4 Z2, f X40.4 Z2.1, f X40.4 Z-19.9, r X50 Z-19.9, r X50 Z2",
     {}},
    // No D and no first block: the millimetre defaults 2.5 deep and .75 back, with the warning.
    {"G71MillimetreWithoutDUsesMillimetreDefaults",
     kMm,
     "G21\nG0 X50. Z2.\nG71 P10 Q20 U.4 W.1 F.25\n" + kTurnProfileMm,
     {3},
     "L3: r X45 Z2, f X45 Z-19.9, f X46.5 Z-19.15, r X46.5 Z2, "
     "r X40.4 Z2, f X40.4 Z-19.9, f X41.9 Z-19.15, r X41.9 Z2, "
     "r X40.4 Z2, f X40.4 Z2.1, f X40.4 Z-19.9, r X50 Z-19.9, r X50 Z2",
     {"L3 W: G71 first block (depth/retract) missing – using defaults"}},
    // Levels Z-.05 and the profile's Z-.2, each faced to X1.
    {"G72InchDecimalD",
     kIn,
     "G0 X2.2 Z.1\nG72 P10 Q20 D.15 F.01\nN10 G0 Z-.2\nN20 G1 X1.\n",
     {2},
     "L2: r X2.2 Z-0.05, f X1 Z-0.05, f X1.06 Z-0.02, r X2.2 Z-0.02, "
     "r X2.2 Z-0.2, f X1 Z-0.2, f X1.06 Z-0.17, r X2.2 Z-0.17, "
     "r X2.2 Z-0.2, f X1 Z-0.2, r X1 Z0.1, r X2.2 Z0.1",
     {}},
    // D3000 is 3 mm: levels Z-1, Z-4 and the profile's Z-5.
    {"G72MillimetreLeastIncrementD",
     kMm,
     "G21\nG0 X60. Z2.\nG72 P10 Q20 D3000 F.2\nN10 G0 Z-5.\nN20 G1 X20.\n",
     {3},
     "L3: r X60 Z-1, f X20 Z-1, f X21.5 Z-0.25, r X60 Z-0.25, "
     "r X60 Z-4, f X20 Z-4, f X21.5 Z-3.25, r X60 Z-3.25, "
     "r X60 Z-5, f X20 Z-5, f X21.5 Z-4.25, r X60 Z-4.25, "
     "r X60 Z-5, f X20 Z-5, r X20 Z2, r X60 Z2",
     {}},
};
INSTANTIATE_TEST_SUITE_P(OneBlock, ShopForms, ::testing::ValuesIn(kOneBlockRoughing),
                         [](const auto& info) { return std::string(info.param.name); });

const ShopCase kBoxRepeats[] = {
    {"G94OnlyZFacesToTheKeptX",
     kIn,
     "G0 X2.2 Z.1\nG94 X-.05 Z.05 F.008\nZ0.\n",
     {3},
     "L3: r X2.2 Z0, f X-0.05 Z0, f X-0.05 Z0.1, r X2.2 Z0.1",
     {}},
    {"G90OnlyZTurnsAtTheKeptX",
     kIn,
     "G0 X2. Z.1\nG90 X1.8 Z-.5 F.01\nZ-1.\n",
     {3},
     "L3: r X1.8 Z0.1, f X1.8 Z-1, f X2 Z-1, r X2 Z0.1",
     {}},
    {"G90OnlyXTurnsToTheKeptZ",
     kIn,
     "G0 X2. Z.1\nG90 X1.8 Z-1. F.01\nX1.6\n",
     {3},
     "L3: r X1.6 Z0.1, f X1.6 Z-1, f X2 Z-1, r X2 Z0.1",
     {}},
    {"G92OnlyXThreadsToTheKeptZ",
     kIn,
     "G0 X1.1 Z.2\nG92 X.96 Z-1. F.0625\nX.94\n",
     {3},
     "L3: r X0.94 Z0.2, f X0.94 Z-1, f X1.1 Z-1, r X1.1 Z0.2",
     {}},
    {"G90TaperRepeatsWithItsCycle",
     kIn,
     "G0 X2. Z.1\nG90 X1.8 Z-1. R-.1 F.01\nX1.6\n",
     {3},
     "L3: r X1.4 Z0.1, f X1.6 Z-1, f X2 Z-1, r X2 Z0.1",
     {}},
    {"TaperDoesNotLeakIntoALaterCycle",
     kIn,
     "G0 X2.2 Z.1\nG94 X.5 Z-.1 R-.05 F.01\nG0 X2. Z.1\nG90 X1.8 Z-1.\n",
     {4},
     "L4: r X1.8 Z0.1, f X1.8 Z-1, f X2 Z-1, r X2 Z0.1",
     {}},
    {"AnotherCycleCodeStartsAfresh",
     kIn,
     "G0 X2. Z.1\nG90 X1.8 Z-1. R-.1 F.01\nG94 X1. Z-.1\nG90 X1.6 Z-.5\n",
     {3, 4},
     "L3: r X2 Z-0.1, f X1 Z-0.1, f X1 Z0.1, r X2 Z0.1 / L4: r X1.6 Z0.1, f X1.6 Z-0.5, f X2 Z-0.5, r X2 "
     "Z0.1",
     {}},
    // After G0 the cycle is over: a new G90 without Z ends where it starts, with no taper.
    {"G0EndsTheKeptWords",
     kIn,
     "G0 X2. Z.1\nG90 X1.8 Z-1. R-.1 F.01\nG0 X2.\nG90 X1.6\n",
     {4},
     "L4: r X1.6 Z0.1, f X2 Z0.1",
     {}},
};
INSTANTIATE_TEST_SUITE_P(Box, ShopForms, ::testing::ValuesIn(kBoxRepeats),
                         [](const auto& info) { return std::string(info.param.name); });

// A block with only F runs no pass; the next repeat cuts at the new feed, and so does a repeat
// that changes X and F together.
TEST(ShopForms, BoxCycleRepeatTakesANewFeed) {
  const InterpResult r =
      interpretProgram(program("G0 X2. Z.1\nG90 X1.8 Z-1. F.01\nF.005\nX1.6\nX1.4 F.004\n"), latheInput());
  EXPECT_EQ(trace(r, {3, 4, 5}),
            "L3: / L4: r X1.6 Z0.1, f X1.6 Z-1, f X2 Z-1, r X2 Z0.1 / "
            "L5: r X1.4 Z0.1, f X1.4 Z-1, f X2 Z-1, r X2 Z0.1");
  for (const Move& m : r.out) {
    if (m.feeds() && (m.ln == 4 || m.ln == 5)) {
      EXPECT_EQ(m.feed, m.ln == 4 ? 0.005 : 0.004) << endPoint(m);
    }
  }
}

// Built-in lengths follow the program unit: a millimetre program never gets an inch number.
TEST(ShopForms, MillimetreThreadHeightDefault) {
  InterpInput in = latheInput();
  in.unit = Unit::Millimetre;
  // No P: height 1.25 mm; first cut Q500 = 0.5 mm, so the first pass is 0.75 mm above the root
  // (1.5 on diameter) and the seventh (0.5·√7 > 1.25) reaches it.
  const InterpResult r = interpretProgram(program("G21\nG0 X22. Z2.\nG76 X20. Z-10. Q500 F1.5\n"), in);
  std::vector<std::string> passes;
  for (const Move& m : r.out)
    if (m.ln == 3 && m.feeds()) passes.push_back(num(m.tgt.x));
  EXPECT_EQ(passes, (Lines{"21.5", "21.0858", "20.7679", "20.5", "20.2639", "20.0505", "20"}));
}

TEST(ShopForms, MillimetreArcEndTolerance) {
  InterpInput in = latheInput();
  in.unit = Unit::Millimetre;
  // Radius 5 from the centre K-5.: an end 0.1 off the circle is within 0.125 mm, 0.2 is not.
  InterpResult r = interpretProgram(program("G21\nG0 X0. Z0.\nG1 F.1\nG2 X10.2 Z-5. K-5.\n"), in);
  EXPECT_EQ(testing::problemLines(r), Lines{});
  r = interpretProgram(program("G21\nG0 X0. Z0.\nG1 F.1\nG2 X10.4 Z-5. K-5.\n"), in);
  EXPECT_EQ(testing::problemLines(r), Lines{"L4 W: Arc radius mismatch (start 5.0000 vs end 5.2000)"});
}

}  // namespace
}  // namespace tvx
