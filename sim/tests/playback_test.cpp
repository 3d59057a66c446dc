/*
 * Tests the playback helpers against a fixed four-move program: speed-step lookup and its text,
 * advancePlayback stepping a position through per-move durations forward and backward and pausing
 * before crash moves, tool-position interpolation, jumping to a source line, re-placing a position
 * after a new analysis, slider conversion and the readout boxes. Positions are a move index i plus
 * a fraction f of that move, and i equal to the move count means the end.
 */
#include "sim/playback.h"

#include <gtest/gtest.h>

namespace tvx {
namespace {

// Only "feed" makes a Feed move and only "rapid" gets mode 0; tgt is the last point with X
// doubled, so it holds a diameter while pts hold radii.
Move move(const char* type, int ln, std::vector<Point> pts, int side = 1) {
  Move m;
  m.type = std::string(type) == "feed" ? MoveType::Feed : MoveType::Rapid;
  m.mode = std::string(type) == "rapid" ? 0 : 1;
  m.ln = ln;
  m.side = side;
  m.pts = std::move(pts);
  m.len = pathLength(m.pts);
  m.tgt = {m.pts.back().x * 2, 0, m.pts.back().z};
  return m;
}

std::vector<Move> fourMoves() {
  return {move("rapid", 2, {{5, 0, 5}, {1, 0, 0.1}}), move("feed", 3, {{1, 0, 0.1}, {1, 0, -1}}),
          move("feed", 4, {{1, 0, -1}, {1.2, 0, -1}}), move("rapid", 6, {{1.2, 0, -1}, {5, 0, 5}})};
}

TEST(SpeedSteps, NearestStepByRatioAndTheShownText) {
  EXPECT_EQ(speedSteps().size(), 22u);
  EXPECT_DOUBLE_EQ(speedSteps()[kStartSpeedStep], 4);
  EXPECT_EQ(nearestSpeedStep(4), 8);
  EXPECT_EQ(nearestSpeedStep(3.6), 8);  // 4/3.6 = 1.11 beats 3.6/3 = 1.2
  EXPECT_EQ(nearestSpeedStep(0.3), 1);  // .25
  EXPECT_EQ(nearestSpeedStep(1000), 21);
  // A speed of zero has no ratio to any step, so it maps to the start step.
  EXPECT_EQ(nearestSpeedStep(0), kStartSpeedStep);
  // The text drops a leading zero and shows whole numbers without decimals.
  EXPECT_EQ(speedText(0.5), ".5\xC3\x97");
  EXPECT_EQ(speedText(0.25), ".25\xC3\x97");
  EXPECT_EQ(speedText(1.5), "1.5\xC3\x97");
  EXPECT_EQ(speedText(4), "4\xC3\x97");
}

TEST(AdvancePlayback, RunsForwardOverTheDurationsAndPausesAtTheEnd) {
  const std::vector<Move> moves = fourMoves();
  const std::vector<double> dur = {1, 2, 0.5, 1};
  PlaybackPosition pos;
  pos.play = true;
  // One frame is at most 0.1 s of wall time: at 4× that is 0.4 s of program time.
  PlaybackFrame fr = advancePlayback(pos, 0.5, 4, moves, dur, true);
  EXPECT_EQ(fr.pos.i, 0);
  EXPECT_NEAR(fr.pos.f, 0.4, 1e-12);
  fr = advancePlayback(fr.pos, 0.1, 20, moves, dur, true);  // 2 s: rest of move 0, half of move 1
  EXPECT_EQ(fr.pos.i, 1);
  EXPECT_NEAR(fr.pos.f, 0.7, 1e-12);
  EXPECT_TRUE(fr.pos.play);
  // 5 s of program time is more than the 0.6 + 0.5 + 1 = 2.1 s left, so the position stops at the
  // end (i equal to the move count, f 0) and pauses without a message.
  fr = advancePlayback(fr.pos, 0.1, 50, moves, dur, true);
  EXPECT_EQ(fr.pos.i, 4);
  EXPECT_EQ(fr.pos.f, 0);
  EXPECT_FALSE(fr.pos.play);
  EXPECT_EQ(fr.message, "");
}

TEST(AdvancePlayback, PausesOnceBeforeACrashMove) {
  std::vector<Move> moves = fourMoves();
  moves[2].crash = true;
  const std::vector<double> dur = {1, 1, 1, 1};
  PlaybackPosition pos;
  pos.play = true;
  // 5 s would reach the end, but the position halts at the start of the crash move 2 and records
  // that index in cs.
  PlaybackFrame fr = advancePlayback(pos, 0.1, 50, moves, dur, true);
  EXPECT_EQ(fr.pos.i, 2);
  EXPECT_EQ(fr.pos.f, 0);
  EXPECT_EQ(fr.pos.cs, 2);
  EXPECT_FALSE(fr.pos.play);
  EXPECT_EQ(fr.message, "Paused \xE2\x80\x93 the next move is a crash risk (see Problems)");
  // Play again: runs through it.
  fr.pos.play = true;
  // Because cs already names move 2, the same move does not pause a second time.
  fr = advancePlayback(fr.pos, 0.1, 50, moves, dur, true);
  EXPECT_EQ(fr.pos.i, 4);
  EXPECT_EQ(fr.message, "");
  // With crash checks off, or backwards, nothing stops.
  pos = PlaybackPosition{};
  pos.play = true;
  EXPECT_EQ(advancePlayback(pos, 0.1, 50, moves, dur, false).pos.i, 4);
  pos.i = 4;
  pos.rev = true;
  // Running backwards from the end uses up all 4 s and pauses at the start, with no stop at the
  // crash move.
  fr = advancePlayback(pos, 0.1, 50, moves, dur, true);
  EXPECT_EQ(fr.pos.i, 0);
  EXPECT_FALSE(fr.pos.play);
}

TEST(AdvancePlayback, RunsBackwardsIntoThePreviousMove) {
  const std::vector<Move> moves = fourMoves();
  const std::vector<double> dur = {1, 2, 0.5, 1};
  PlaybackPosition pos;
  pos.i = 2;
  pos.f = 0;
  pos.rev = true;
  pos.play = true;
  // Move 1 lasts 2 s, so going 0.5 s back from its end leaves f = 1 − 0.5 ÷ 2 = 0.75.
  PlaybackFrame fr = advancePlayback(pos, 0.1, 5, moves, dur, true);  // 0.5 s back into move 1
  EXPECT_EQ(fr.pos.i, 1);
  EXPECT_NEAR(fr.pos.f, 0.75, 1e-12);
  EXPECT_TRUE(fr.pos.play);
}

TEST(ToolPosition, HomeStartMiddleAndEnd) {
  const std::vector<Move> moves = fourMoves();
  const Point home{5, 0, 5};
  EXPECT_EQ(toolPositionAt({}, 0, 0, home), home);
  EXPECT_EQ(toolPositionAt(moves, 0, 0, home), (Point{5, 0, 5}));
  EXPECT_EQ(toolPositionAt(moves, 2, 0, home), (Point{1, 0, -1}));
  // Half of move 1 by length: Z goes from 0.1 to −1, 1.1 long, so the midpoint is 0.1 − 0.55 =
  // −0.45.
  const Point mid = toolPositionAt(moves, 1, 0.5, home);
  EXPECT_NEAR(mid.z, -0.45, 1e-12);
  // Past the last move the tool sits at the last move's final point.
  EXPECT_EQ(toolPositionAt(moves, 4, 0, home), (Point{5, 0, 5}));
}

TEST(LineJump, MoveThenLineThenFirstReachThenLaterLine) {
  const std::vector<Move> moves = fourMoves();  // lines 2, 3, 4, 6
  // lnpos maps a line number to the move index the interpreter first reached it at, and −1 where
  // it was never reached.
  std::vector<int> lnpos(10, -1);
  lnpos[5] = 3;
  EXPECT_EQ(lineJumpIndex(moves, lnpos, 3, 0), 1);  // a clicked move
  EXPECT_EQ(lineJumpIndex(moves, lnpos, 3), 2);     // after the line's last move
  EXPECT_EQ(lineJumpIndex(moves, lnpos, 5), 3);     // where the interpreter first reached it
  EXPECT_EQ(lineJumpIndex(moves, lnpos, 0), 0);     // the first later line's move
  EXPECT_EQ(lineJumpIndex(moves, lnpos, 8), 4);     // nothing later: the end
}

TEST(PositionAfterAnalysis, EndStaysAtTheEndOtherwiseClamped) {
  std::vector<Move> moves = fourMoves();
  PlaybackPosition pos;
  pos.i = 7;
  EXPECT_EQ(positionAfterAnalysis(pos, 7, moves).i, 4);
  pos.i = 2;
  pos.f = 0.5;
  EXPECT_EQ(positionAfterAnalysis(pos, 7, moves).i, 2);
  EXPECT_EQ(positionAfterAnalysis(pos, 7, moves).f, 0.5);
  pos.i = 6;
  // A position of 6 is not the old end of 9, so it is clamped to the new count 4 with its fraction
  // cleared.
  EXPECT_EQ(positionAfterAnalysis(pos, 9, moves).i, 4);
  EXPECT_EQ(positionAfterAnalysis(pos, 9, moves).f, 0);
  // A program that had no moves and flips the part starts at 0, on End A.
  moves[3].side = 2;
  pos = PlaybackPosition{};
  EXPECT_EQ(positionAfterAnalysis(pos, 0, moves).i, 0);
  moves[3].side = 1;
  // With no flip, position 0 equals the old count of 0, so it counts as the end and moves to the
  // new end, 4.
  EXPECT_EQ(positionAfterAnalysis(pos, 0, moves).i, 4);
}

TEST(PositionFromSlider, WholePartIsTheMoveTheRestTheFraction) {
  PlaybackPosition pos = positionFromSlider({}, 2.25, 4);
  EXPECT_EQ(pos.i, 2);
  EXPECT_DOUBLE_EQ(pos.f, 0.25);
  // A slider at the move count gives the end with no fraction.
  pos = positionFromSlider({}, 4, 4);
  EXPECT_EQ(pos.i, 4);
  EXPECT_EQ(pos.f, 0);
}

// Joins each box as label=value, with sub in brackets and tone in angle brackets when set, one per
// line, so a whole readout compares as one string.
std::string serialise(const std::vector<ReadoutBox>& boxes) {
  std::string out;
  for (const ReadoutBox& b : boxes)
    out += b.label + "=" + b.value + (b.sub.empty() ? "" : " [" + b.sub + "]") +
           (b.tone.empty() ? "" : " <" + b.tone + ">") + "\n";
  return out;
}

TEST(Readout, ShowsTheCurrentMoveAndTheToolPosition) {
  std::vector<Move> moves = fourMoves();
  for (Move& m : moves) {
    m.tool = "T0101";
    m.tn = 1;
    m.feed = 0.012;
    m.speed = 400;
    m.css = true;
    m.smax = 2000;
    m.spin = Spindle::Clockwise;
    m.gear = "M41";
    m.cool = Coolant::On;
  }
  moves[3].side = 2;
  moves[3].fln = 4;
  moves[3].tail = "in";
  std::vector<Move> timed = moves;
  Settings s;
  // estimateCycleTime fills t0 and t1 on the copy; the readout's total here is 1:40.
  estimateCycleTime(timed, 0, s, Unit::Inch);
  ToolTable tools(1);
  tools[0].n = 1;
  tools[0].name = "ROUGHER";
  ReadoutContext ctx{&s, &tools, Unit::Inch, 12, 100};
  PlaybackPosition pos;
  // Halfway through the first feed: radius 1 shows as diameter 2.0000, Z as −0.45 and the time
  // halfway between the move's t0 and t1.
  pos.i = 1;
  pos.f = 0.5;
  EXPECT_EQ(serialise(playbackReadout(timed, pos, ctx)),
            "Line=4 [of 12]\n"
            "Motion=G1 cut\n"
            "Mode=G90 absolute\n"
            "X (diameter)=2.0000 in\n"
            "Z=-0.4500 in\n"
            "Next target=X2.0000 Z-1.0000\n"
            "Tool=T0101 [ROUGHER]\n"
            "Feed=0.012 in/rev\n"
            "Spindle=400 SFM (CSS) M3 M41 \xC2\xB7 max 2000\n"
            "Part end=End A\n"
            "Coolant=on\n"
            "Time=" +
                formatTime(*timed[1].t0 + 0.5 * (*timed[1].t1 - *timed[1].t0)) + " [of 1:40]\n");
  // At the end the readout shows the last move: a rapid, End B with the tailstock and no next
  // target.
  pos.i = 4;
  pos.f = 0;
  const std::string end = serialise(playbackReadout(timed, pos, ctx));
  EXPECT_NE(end.find("Motion=G0 rapid <rapid>\n"), std::string::npos) << end;
  EXPECT_NE(end.find("Part end=End B [flipped at line 5] <accent>\n"), std::string::npos) << end;
  EXPECT_NE(end.find("Coolant=on \xC2\xB7 tailstock in\n"), std::string::npos) << end;
  EXPECT_NE(end.find("Next target=\xE2\x80\x93\n"), std::string::npos) << end;
  EXPECT_NE(end.find("Time=1:40 [of 1:40]\n"), std::string::npos) << end;
  // At the start, the line shows a placeholder and X is the home radius 5 doubled.
  pos.i = 0;
  const std::string start = serialise(playbackReadout(timed, pos, ctx));
  EXPECT_NE(start.find("Line=\xE2\x80\x93 [of 12]\n"), std::string::npos) << start;
  EXPECT_NE(start.find("X (diameter)=10.0000 in\n"), std::string::npos) << start;
}

}  // namespace
}  // namespace tvx
