// The pause before a crash move while playing: once per crash move, until Restart or a pause
// at another crash move; never backwards, never with the crash checks off.
#include <gtest/gtest.h>

#include "sim/playback.h"

namespace tvx {
namespace {

// Six straight one-second moves; moves 2 and 4 raised crashes.
std::vector<Move> sixMoves() {
  std::vector<Move> moves;
  for (int k = 0; k < 6; ++k) {
    Move m;
    m.type = MoveType::Feed;
    m.mode = 1;
    m.ln = k + 1;
    m.pts = {{1, 0, -0.1 * k}, {1, 0, -0.1 * (k + 1)}};
    m.len = 0.1;
    moves.push_back(m);
  }
  moves[2].crash = true;
  moves[4].crash = true;
  return moves;
}

// Plays forwards until the player stops by itself (a crash pause or the end).
PlaybackFrame playOn(PlaybackPosition pos, const std::vector<Move>& moves, bool checks = true) {
  const std::vector<double> seconds(moves.size(), 1.0);
  pos.play = true;
  pos.rev = false;
  PlaybackFrame frame{pos, ""};
  for (int guard = 0; frame.pos.play && guard < 1000; ++guard)
    frame = advancePlayback(frame.pos, 0.1, 1, moves, seconds, checks);
  return frame;
}

// Stepping back one move, as the player's step button does: the remembered crash stays.
PlaybackPosition stepBack(PlaybackPosition pos) {
  pos.i = std::max(0, pos.f > 0 ? pos.i : pos.i - 1);
  pos.f = 0;
  pos.play = false;
  return pos;
}

TEST(CrashPause, StopsBeforeEachCrashMoveOnceUntilRestartOrAnotherCrash) {
  const std::vector<Move> moves = sixMoves();
  PlaybackFrame fr = playOn({}, moves);
  EXPECT_EQ(fr.pos.i, 2);
  EXPECT_EQ(fr.pos.f, 0);
  EXPECT_EQ(fr.message, "Paused – the next move is a crash risk (see Problems)");
  // Play continues past it and stops at the next crash move.
  fr = playOn(fr.pos, moves);
  EXPECT_EQ(fr.pos.i, 4);
  // Back before the first crash move: it no longer stops there, only at the other one again.
  PlaybackPosition back = stepBack(stepBack(stepBack(fr.pos)));
  EXPECT_EQ(back.i, 1);
  EXPECT_EQ(playOn(back, moves).pos.i, 2) << "the pause at move 4 makes move 2 stop the player again";
  // After pausing at 2 and stepping back, playing runs through 2.
  fr = playOn(stepBack(playOn(back, moves).pos), moves);
  EXPECT_EQ(fr.pos.i, 4);
  // Restart forgets the remembered crash move.
  fr = playOn(PlaybackPosition{}, moves);
  EXPECT_EQ(fr.pos.i, 2);
}

TEST(CrashPause, NeverBackwardsNorWithTheChecksOff) {
  const std::vector<Move> moves = sixMoves();
  EXPECT_EQ(playOn({}, moves, false).pos.i, 6);
  PlaybackPosition end;
  end.i = 6;
  end.rev = true;
  end.play = true;
  const std::vector<double> seconds(moves.size(), 1.0);
  PlaybackFrame fr{end, ""};
  for (int guard = 0; fr.pos.play && guard < 1000; ++guard)
    fr = advancePlayback(fr.pos, 0.1, 1, moves, seconds, true);
  EXPECT_EQ(fr.pos.i, 0);
  EXPECT_EQ(fr.message, "");
}

}  // namespace
}  // namespace tvx
