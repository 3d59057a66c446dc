// Transforms checked against the interpreter: what the control would do with the program.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/interpret.h"
#include "engine/tests/interp_fixture.h"
#include "engine/transforms.h"

namespace tvx {
namespace {

// Interprets the text as a lathe or mill program with a fixed home (lathe X10, mill X0, Z0 on
// both), so two texts can be compared move for move and G28 returns land in the same place before
// and after a transform.
InterpResult run(const std::string& text, bool mill) {
  InterpInput input;
  input.settings.type = mill ? "mill" : "lathe";
  input.settings.hx = mill ? 0 : 10;
  input.settings.hz = 0;  // home on Z0, so a mirror about Z0 keeps it in place
  return interpretProgram(text, input);
}

// Sets only the fields these tests vary; first and last keep ShiftMirrorRequest's own defaults.
ShiftMirrorRequest request(bool mirror, char axis, const std::string& amount, bool mill) {
  ShiftMirrorRequest r;
  r.mirror = mirror;
  r.axis = axis;
  r.amount = amount;
  r.mill = mill;
  return r;
}

// Random programs the interpreter runs without surprises: lines, arcs with R or centres,
// incremental moves, corners, a home return and a G91 stretch on the mill.
std::string number(std::mt19937& rng, int low, int high) {
  // Draws v from [low, high] and writes it in one of four forms. With v = -1234, style 0 gives
  // "-12340", a ten-thousandths count that reads as -1.234 in inch. Style 1 gives "-1.234". Style
  // 2 gives the same, or "-.234" with no leading zero for v = -234. Style 3 gives "-1.2", one
  // decimal cut rather than rounded.
  std::uniform_int_distribution<int> d(low, high), style(0, 3);
  const int v = d(rng);
  const std::string sign = v < 0 ? "-" : "";
  const int a = std::abs(v);
  // 1000 + a % 1000 always has four digits, so dropping the first leaves the last three digits of
  // a with leading zeros: a = 1005 gives "005".
  const std::string frac = std::to_string(1000 + a % 1000).substr(1);
  switch (style(rng)) {
    case 0:
      return sign + std::to_string(a * 10);  // increments
    case 1:
      return sign + std::to_string(a / 1000) + "." + frac;  // three decimals
    case 2:
      return a < 1000 ? sign + "." + frac : sign + std::to_string(a / 1000) + "." + frac;
    default:
      return sign + std::to_string(a / 1000) + "." + frac.substr(0, 1);
  }
}

// Starts from a header that sets the machine up (mill: absolute, XY plane, tool change; lathe:
// inch, tool, a start point), then adds 30 random blocks. Kinds 6 and 7 both fall to the rapid
// move. Every absolute lathe X word lies between 0.2 and 3.0, so diameters stay on the positive
// side of the centre.
std::string randomProgram(std::mt19937& rng, bool mill) {
  std::uniform_int_distribution<int> kind(0, 7);
  std::string text = mill ? "G90 G17\nT1 M6\nG0 X0 Y0 Z1.\n" : "G20\nT0101\nG0 X2. Z.1\n";
  for (int i = 0; i < 30; ++i) {
    auto n = [&](int lo, int hi) { return number(rng, lo, hi); };
    if (mill) {
      switch (kind(rng)) {
        case 0:
          text += "G1 X" + n(-3000, 3000) + " Y" + n(-3000, 3000) + " F10.\n";
          break;
        case 1:
          text += "G2 X" + n(-3000, 3000) + " Y" + n(-3000, 3000) + " R5.\n";
          break;
        case 2:
          text += "G3 X" + n(-3000, 3000) + " Y" + n(-3000, 3000) + " R5.\n";
          break;
        case 3:
          text += "G1 Z" + n(-1000, 1000) + "\n";
          break;
        case 4:
          text += "G91 G1 X" + n(-500, 500) + " Y" + n(-500, 500) + "\nG90\n";
          break;
        case 5:
          text += "G28 Z0\n";
          break;
        default:
          text += "G0 X" + n(-3000, 3000) + " Y" + n(-3000, 3000) + " Z" + n(0, 1000) + "\n";
          break;
      }
    } else {
      switch (kind(rng)) {
        case 0:
          text += "G1 X" + n(200, 3000) + " Z" + n(-3000, 100) + " F.01\n";
          break;
        case 1:
          text += "G2 X" + n(200, 3000) + " Z" + n(-3000, 100) + " R5.\n";
          break;
        case 2:
          text += "G03 X" + n(200, 3000) + " Z" + n(-3000, 100) + " R5.\n";
          break;
        case 3:
          text += "G1 W" + n(-500, 500) + " U" + n(-200, 200) + "\n";
          break;
        case 4:
          // A C chamfer on the X move, followed by a Z move for it to corner into.
          text += "G1 X" + n(200, 3000) + " C" + n(10, 50) + "\nG1 Z" + n(-3000, 0) + "\n";
          break;
        case 5:
          text += "G28 U0 W0\n";
          break;
        default:
          text += "G0 X" + n(200, 3000) + " Z" + n(-3000, 100) + "\n";
          break;
      }
    }
  }
  return text + "M30\n";
}

// Shifting by an amount and then by its textual negation, or mirroring twice about the same value,
// must give exactly the moves of the untouched program.
TEST(TransformMoves, ShiftBackAndMirrorTwiceRunTheSameMoves) {
  std::mt19937 rng(2026);
  for (int round = 0; round < 120; ++round) {
    const bool mill = round % 2 == 1;
    const std::string program = randomProgram(rng, mill);
    // Lathe rounds are even, so round % 4 == 0 picks 'X' on every other lathe round and 'Z' on the
    // rest.
    const char axis = mill ? "XYZ"[round % 3] : "ZX"[round % 4 == 0];
    const std::string amount = number(rng, -2000, 2000);
    // A zero amount is refused, so the shift below would report no change.
    if (std::strtod(amount.c_str(), nullptr) == 0) continue;
    // Negation is done on the text: "-1.2" becomes "1.2" and ".5" becomes "-.5".
    const std::string negated = amount[0] == '-' ? amount.substr(1) : "-" + amount;
    const auto want = testing::moveLines(run(program, mill));
    // More than ten moves keeps a round from passing on an almost empty program.
    ASSERT_GT(want.size(), 10u);

    const TransformResult there = shiftMirror(program, request(false, axis, amount, mill));
    ASSERT_TRUE(there.changed) << program;
    const TransformResult back = shiftMirror(there.text, request(false, axis, negated, mill));
    EXPECT_EQ(testing::moveLines(run(back.text, mill)), want) << "shift " << axis << " by " << amount << "\n"
                                                              << program;

    if (!mill && axis == 'X') continue;  // refused on a lathe
    const TransformResult once = shiftMirror(program, request(true, axis, amount, mill));
    const TransformResult twice = shiftMirror(once.text, request(true, axis, amount, mill));
    EXPECT_EQ(testing::moveLines(run(twice.text, mill)), want)
        << "mirror " << axis << " about " << amount << "\n"
        << program;
  }
}

// One mirror about Z0 on the lathe: every point of every move, arcs included, lands on -Z.
TEST(TransformMoves, MirrorZOnTheLatheMirrorsEveryPoint) {
  // Home is at Z0 (see run), so even G28 returns map onto themselves; each move must keep its
  // point count, so arcs are traced with as many points as before.
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    const std::string program = randomProgram(rng, false);
    const InterpResult before = run(program, false);
    const TransformResult mirrored = shiftMirror(program, request(true, 'Z', "0", false));
    ASSERT_TRUE(mirrored.changed);
    const InterpResult after = run(mirrored.text, false);
    ASSERT_EQ(after.out.size(), before.out.size()) << program;
    for (size_t m = 0; m < before.out.size(); ++m) {
      const Move& a = before.out[m];
      const Move& b = after.out[m];
      ASSERT_EQ(a.pts.size(), b.pts.size()) << "move " << m << "\n" << program << "\n" << mirrored.text;
      for (size_t p = 0; p < a.pts.size(); ++p) {
        EXPECT_NEAR(b.pts[p].x, a.pts[p].x, 1e-9) << "move " << m << " point " << p << "\n" << mirrored.text;
        EXPECT_NEAR(b.pts[p].z, -a.pts[p].z, 1e-9) << "move " << m << " point " << p << "\n" << mirrored.text;
      }
    }
  }
}

}  // namespace
}  // namespace tvx
