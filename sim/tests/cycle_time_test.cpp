/*
 * Checks the cycle-time estimate and the playback timings against sums worked by hand.
 * estimateCycleTime writes each move's t0 and t1 into the vector it is given and returns the
 * totals, and later calls such as elapsedAt, blockTime and playbackDuration read those stamps.
 * Each test builds the moves it needs, either from specs or by interpreting a program, and then
 * reads the totals, the stamps or the derived times.
 */
#include "sim/cycle_time.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/interpret.h"
#include "engine/portable_math.h"

namespace tvx {
namespace {

// A single straight move in the XZ plane. By default feed is per revolution (fpr) and constant
// surface speed (css) is off, and a smax or xt of 0 leaves those unset.
struct MoveSpec {
  const char* type;
  int mode;
  double r0, z0, r1, z1;  // path-space start and end (radius, Z)
  double feed = 0, speed = 0;
  bool fpr = true, css = false;
  double smax = 0, xt = 0;
};

// Both points are placed at Y 0. The length comes from pathLength, so it always matches the two
// points.
Move makeMove(const MoveSpec& s) {
  Move m;
  m.type = std::string(s.type) == "feed" ? MoveType::Feed : MoveType::Rapid;
  m.mode = s.mode;
  m.pts = {{s.r0, 0, s.z0}, {s.r1, 0, s.z1}};
  m.len = pathLength(m.pts);
  m.feed = s.feed;
  m.speed = s.speed;
  m.fpr = s.fpr;
  m.css = s.css;
  m.smax = s.smax;
  m.xt = s.xt;
  return m;
}

// skip is the number of moves the estimate must report as untimed. It is 1 when the feed or
// spindle speed is zero.
struct TimeCase {
  const char* name;
  MoveSpec move;
  Unit unit;
  double mx;       // Settings max spindle speed
  double seconds;  // by hand
  int skip;
};

TEST(CycleTime, OneMoveTimedByHand) {
  // Each expected time is feed distance divided by inches or millimetres per minute, times 60. For
  // example, F.01 at S500 gives 5 in/min, so 1 in takes 12 s.
  const TimeCase cases[] = {
      {"10 in rapid at 394 in/min", {"rapid", 0, 1, 0, 1, -10}, Unit::Inch, 1300, 10.0 / 394 * 60, 0},
      {"10 in at F10 in/min", {"feed", 1, 1, 0, 1, -10, 10, 500, false}, Unit::Inch, 1300, 60, 0},
      {"1 in at F.01 in/rev, S500 RPM", {"feed", 1, 1, 0, 1, -1, 0.01, 500}, Unit::Inch, 1300, 12, 0},
      {"S above the top speed runs at the top speed",
       {"feed", 1, 1, 0, 1, -1, 0.01, 2600},
       Unit::Inch,
       1300,
       1.0 / (0.01 * 1300) * 60,
       0},
      // G96 S500 on Ø1: 12 × 500 ÷ π = 1,910 RPM, capped by G50 S1000.
      {"G96 with G50 S1000",
       {"feed", 1, 0.5, 0, 0.5, -1, 0.01, 500, true, true, 1000},
       Unit::Inch,
       1300,
       6,
       0},
      {"G96 without G50: the machine's top speed",
       {"feed", 1, 0.5, 0, 0.5, -1, 0.01, 500, true, true},
       Unit::Inch,
       1300,
       1.0 / (0.01 * 1300) * 60,
       0},
      {"G96 with G50 above the machine",
       {"feed", 1, 0.5, 0, 0.5, -1, 0.01, 500, true, true, 1000},
       Unit::Inch,
       800,
       7.5,
       0},
      // Facing Ø1 → Ø.5 at G96 S100: every piece below the cap; 6 pieces of 1/24 in on a 2.5 in bar,
      // time = π·Σ(D·step)/(F·12·S)·60 with Σ(D·step) = 2 × .375 × .25.
      {"G96 facing, the speed rising inwards",
       {"feed", 1, 0.5, 0, 0.25, 0, 0.01, 100, true, true},
       Unit::Inch,
       1300,
       kPi * 0.1875 * 60 / (0.01 * 12 * 100),
       0},
      // Millimetre program: F is mm/rev or mm/min, K = 1000.
      {"mm: 25.4 mm at F.254 mm/rev, S500",
       {"feed", 1, 10, 0, 10, -25.4, 0.254, 500},
       Unit::Millimetre,
       1300,
       12,
       0},
      {"mm: G96 S200 m/min on Ø50",
       {"feed", 1, 25, 0, 25, -25.4, 0.254, 200, true, true},
       Unit::Millimetre,
       1300,
       25.4 / (0.254 * (1000 * 200 / (kPi * 50))) * 60,
       0},
      {"mm: 102 mm at F.25 mm/rev, S1000",
       {"feed", 1, 25, 2, 25, -100, 0.25, 1000},
       Unit::Millimetre,
       1300,
       102.0 / 250 * 60,
       0},
      {"mm: 10 mm at F100. mm/min",
       {"feed", 1, 25, -100, 25, -110, 100, 1000, false},
       Unit::Millimetre,
       1300,
       6,
       0},
      {"mm: a thread's lead is in millimetres",
       {"feed", 32, 10, 0, 10, -30, 1.5, 500},
       Unit::Millimetre,
       1300,
       2.4,
       0},
      {"mm: 2540 mm rapid", {"rapid", 0, 0, 0, 0, -2540, 0, 0}, Unit::Millimetre, 1300, 2540.0 / 394 * 60, 0},
      {"F0 is not timed", {"feed", 1, 1, 0, 1, -1, 0, 500}, Unit::Inch, 1300, 0, 1},
      {"G99 with S0 is not timed", {"feed", 1, 1, 0, 1, -1, 0.01, 0}, Unit::Inch, 1300, 0, 1},
  };
  for (const TimeCase& c : cases) {
    Settings s;
    s.mx = c.mx;
    std::vector<Move> moves{makeMove(c.move)};
    // The second argument is the time added after the last move. Passing 0 means total should
    // equal the one move's own time.
    const CycleTotals t = estimateCycleTime(moves, 0, s, c.unit);
    EXPECT_NEAR(t.total, c.seconds, 1e-9) << c.name;
    EXPECT_EQ(t.skip, c.skip) << c.name;
    // The stamps t0 and t1 bracket the move's timed span. They must agree with the total because
    // there is no tool change or dwell.
    EXPECT_NEAR(*moves[0].t1 - *moves[0].t0, c.seconds, 1e-9) << c.name;
    const bool rapid = std::string(c.move.type) == "rapid";
    EXPECT_NEAR(rapid ? t.rap : t.cut, c.seconds, 1e-9) << c.name;
  }
}

TEST(CycleTime, ToolChangesDwellsAndTheTrailingExtraRunTheClock) {
  Settings s;
  s.rr = 300;
  // rr 300 in/min makes the 5 in rapid last 1 s. The rapid's xt of 2 s runs before it, so its t0
  // is 2.
  std::vector<Move> moves{
      makeMove({"rapid", 0, 1, 1, 1, -4, 0, 0, true, false, 0, 2}),     // 5 in after a 2 s tool change: 1 s
      makeMove({"feed", 1, 1, -4, 1, -5, 10, 0, false}),                // 1 in at F10: 6 s
      makeMove({"feed", 1, 1, -5, 1, -6, 0, 0, false, false, 0, 1.5}),  // a dwell, then F0: untimed
  };
  const CycleTotals t = estimateCycleTime(moves, 3, s, Unit::Inch);
  EXPECT_DOUBLE_EQ(*moves[0].t0, 2);
  EXPECT_DOUBLE_EQ(*moves[0].t1, 3);
  EXPECT_DOUBLE_EQ(*moves[1].t0, 3);
  EXPECT_DOUBLE_EQ(*moves[1].t1, 9);
  // The 1.5 s dwell is added before move 2. Its F0 leaves it zero length in time, so t0 = t1 = 9 +
  // 1.5.
  EXPECT_DOUBLE_EQ(*moves[2].t0, 10.5);
  EXPECT_DOUBLE_EQ(*moves[2].t1, 10.5);
  // 10.5 plus the trailing 3 s gives 13.5. The extra time ex is 2 + 1.5 + 3 = 6.5, and it rounds
  // to 0:07 in the tip.
  EXPECT_DOUBLE_EQ(t.total, 13.5);
  EXPECT_DOUBLE_EQ(t.cut, 6);
  EXPECT_DOUBLE_EQ(t.rap, 1);
  EXPECT_DOUBLE_EQ(t.ex, 6.5);
  EXPECT_EQ(t.skip, 1);
  EXPECT_EQ(cycleTip(t, s),
            "Estimated cycle time 0:14\n"
            "Cutting 0:06 · Rapids 0:01 · Dwell/tool change 0:07\n"
            "1 feed move(s) had no feed or spindle speed and were not timed\n"
            "Rapid 300/min · max 1300 RPM · tool change 2s (Stock & Machine settings)");
}

// An rr of 0 falls back to 394 and a NaN mx falls back to 1300. A rapid rate of 0.2 comes out as
// 1.
TEST(CycleTime, UnsetMachineConstantsFallBack) {
  Settings s;
  s.rr = 0;
  s.mx = std::nan("");
  EXPECT_DOUBLE_EQ(rapidRate(s), 394);
  EXPECT_DOUBLE_EQ(topSpindleSpeed(s), 1300);
  s.rr = 0.2;
  EXPECT_DOUBLE_EQ(rapidRate(s), 1);
}

TEST(CycleTime, ARealProgramMatchesItsHandCalculation) {
  // Face, two turning passes at G96 S400 under G50 S2000 with a Ø2 bar, groove at fixed RPM.
  const char* program =
      "%\nO1000\nG20 G18 G40\nG50 S2000\nT0101\nG96 S400 M3\nG0 X2.1 Z0\nG99 G1 X-.05 F.008\n"
      "G0 Z.1\nX1.8\nG1 Z-2. F.012\nG0 X2.1\nZ.1\nX1.6\nG1 Z-1.5\nG0 X2.1 Z5.\nT0202\nG97 S600\n"
      "G0 X2.1 Z-1.\nG1 X1.4 F.003\nG4 P1.5\nG0 X2.1\nZ5.\nM30\n%\n";
  InterpInput in;
  in.toolKeys = {1, 2};
  InterpResult r = interpretProgram(program, in);
  Settings s;
  // r.xt carries the time after the last move that the interpreter collected.
  const CycleTotals t = estimateCycleTime(r.out, r.xt, s, Unit::Inch);
  // Under G96, RPM = 12·S ÷ (π·D), so k ÷ D gives the spindle speed at diameter D.
  const double k = 12 * 400 / kPi;  // RPM × diameter under G96
  // Turning at Ø1.8: min(k ÷ 1.8, 1300) = 848.8 RPM; at Ø1.6: 954.9 RPM.
  const double turn = 2.1 / (0.012 * (k / 1.8)) * 60 + 1.6 / (0.012 * (k / 1.6)) * 60;
  // Facing from Ø2.1 to the centre: the speed hits the 1300 cap below Ø(k ÷ 1300) = 1.175.
  const double capD = k / 1300;
  // Above capD, the time integrates π·D·dr ÷ (F·12·S), giving π·(2.1² − capD²)/4 ÷ (F·12·S). Below
  // capD, the spindle runs at 1300 RPM, and the remaining radius capD/2 plus the 0.025 past centre
  // to X-.05 takes that length ÷ (F·1300).
  const double face =
      (kPi * ((2.1 * 2.1 - capD * capD) / 4) / (0.008 * 12 * 400) + (capD / 2 + 0.025) / (0.008 * 1300)) * 60;
  // The groove plunges from Ø2.1 to Ø1.4, which is 0.35 in of radius.
  const double groove = 0.35 / (0.003 * 600) * 60;
  const double main = turn + face + groove + 1.5 + 2 * 2;  // the dwell and two tool changes
  // Rapids are left out, and the 1 s tolerance covers the rounding in the hand sums.
  EXPECT_NEAR(t.total - t.rap, main, 1.0);
  EXPECT_EQ(t.skip, 0);
  EXPECT_GT(t.rap, 0);
}

TEST(FormatTime, MinutesAndSecondsOrHours) {
  const std::pair<double, const char*> cases[] = {
      {0, "0:00"},       {59.4, "0:59"},      {59.6, "1:00"}, {605, "10:05"},         {3599.6, "1:00:00"},
      {3725, "1:02:05"}, {36000, "10:00:00"}, {-5, "0:00"},   {std::nan(""), "0:00"},
  };
  // Times round to the nearest second before the format is chosen, so 3599.6 becomes 1:00:00.
  // Negative and NaN times show 0:00.
  for (auto [s, text] : cases) EXPECT_EQ(formatTime(s), text) << s;
}

TEST(PlaybackTimes, ElapsedTimeAndBlockTimeReadTheTimedMoves) {
  std::vector<Move> moves(3);
  const double t[3][2] = {{2, 4}, {4, 10}, {11, 12}};
  for (int i = 0; i < 3; ++i) {
    moves[i].t0 = t[i][0];
    moves[i].t1 = t[i][1];
    moves[i].ln = 5 + i;
  }
  moves[0].xt = 2;
  moves[2].xt = 1;
  // Move 0 starts at t0 = 2 after its tool change, yet position (0, 0) reads 0. At the end (i = 3)
  // the reading is the given total of 15.
  EXPECT_DOUBLE_EQ(elapsedAt({}, 0, 0, 9), 0);
  EXPECT_DOUBLE_EQ(elapsedAt(moves, 0, 0, 15), 0);
  EXPECT_DOUBLE_EQ(elapsedAt(moves, 0, 0.5, 15), 3);
  EXPECT_DOUBLE_EQ(elapsedAt(moves, 1, 0, 15), 4);
  // Within a move, elapsed time runs linearly from t0 to t1: 4 + 0.25 × (10 − 4) = 5.5.
  EXPECT_DOUBLE_EQ(elapsedAt(moves, 1, 0.25, 15), 5.5);
  EXPECT_DOUBLE_EQ(elapsedAt(moves, 3, 0, 15), 15);
  EXPECT_DOUBLE_EQ(blockTime(moves, 5, 6), 2 + 2 + 6);
  EXPECT_DOUBLE_EQ(blockTime(moves, 7, 20), 2);
  EXPECT_DOUBLE_EQ(blockTime(moves, 0, 4), 0);
}

TEST(PlaybackTimes, RapidsPlayAtTheG0PlaybackSpeed) {
  Settings s;  // rsim 60, rr 394
  std::vector<Move> moves{makeMove({"rapid", 0, 1, 0, 1, -30}),
                          makeMove({"feed", 1, 1, 0, 1, -10, 10, 0, false}),
                          makeMove({"feed", 1, 1, 0, 1, -10, 0, 0, false})};
  // Called only for its side effect of stamping t0 and t1, which the duration of move 1 uses.
  estimateCycleTime(moves, 0, s, Unit::Inch);
  // 30 in of rapid takes 30 s to watch although the cycle time counts 4.6 s.
  EXPECT_DOUBLE_EQ(playbackDuration(moves[0], s, Unit::Inch), 30);
  // A timed feed plays at its cycle time: 10 in at F10 takes 60 s.
  EXPECT_DOUBLE_EQ(playbackDuration(moves[1], s, Unit::Inch), 60);
  // An untimed move still plays at the rapid rate.
  EXPECT_DOUBLE_EQ(playbackDuration(moves[2], s, Unit::Inch), 10.0 / 394 * 60);
  s.rsim = 0;
  // An rsim of 0 plays rapids at the machine rate, 394 in/min.
  EXPECT_DOUBLE_EQ(playbackDuration(moves[0], s, Unit::Inch), 30.0 / 394 * 60);
  s.rsim = 120;
  s.rr = 100;  // never slower than... never faster than the machine's own rapid
  // The watched rate is the smaller of rsim and rr: 120 against 100 gives 30 ÷ 100 × 60 = 18 s.
  EXPECT_DOUBLE_EQ(playbackDuration(makeMove({"rapid", 0, 1, 0, 1, -30}), s, Unit::Inch), 18);
  s.rr = 10000;
  s.rsim = 60;  // 60 in/min is 1524 mm/min in a metric program
  // In a metric program rsim is scaled by 25.4, so 1524 mm plays in 60 s.
  EXPECT_DOUBLE_EQ(playbackDuration(makeMove({"rapid", 0, 1, 0, 1, -1524}), s, Unit::Millimetre), 60);
  Move zero = makeMove({"feed", 1, 1, 0, 1, 0, 10, 0, false});
  // A zero-length move still gets a floor of 0.0001 s.
  EXPECT_DOUBLE_EQ(playbackDuration(zero, s, Unit::Inch), 0.0001);
}

}  // namespace
}  // namespace tvx
