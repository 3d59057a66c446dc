// The comment notes a machinist writes for part flips and the steady rest.
#include <gtest/gtest.h>

#include "engine/comment_events.h"
#include "engine/tests/interp_fixture.h"
#include "engine/interpreter.h"

namespace tvx {
namespace {

TEST(CommentEvents, RecogniseTheWrittenForms) {
  struct Row {
    const char* line;
    bool flip;
    bool spot;
    RestEvent rest;
  };
  // Words are matched only inside parentheses and as whole words, so "FLIPPER", "FOREST" and a
  // bare FLIP do not count. "TURN ROLL" needs "AROUND". The last row shows that an unclosed
  // comment still counts and that one line can carry two events.
  const Row rows[] = {
      {"(TURN ROLL AROUND)", true, false, RestEvent::None},
      {"G0 X1. (flip part)", true, false, RestEvent::None},
      {"(TURN THE PART OVER)", true, false, RestEvent::None},
      {"(SWAP THE ENDS)", true, false, RestEvent::None},
      {"(REVERSE PART)", true, false, RestEvent::None},
      {"(FLIPPER)", false, false, RestEvent::None},
      {"(TURN ROLL)", false, false, RestEvent::None},
      {"FLIP", false, false, RestEvent::None},
      {"(TURN STEADY REST SPOT)", false, true, RestEvent::None},
      {"(STDY REST JOURNAL)", false, true, RestEvent::None},
      {"(REST DIA)", false, true, RestEvent::None},
      {"(FOREST DIA)", false, false, RestEvent::None},
      {"(CLOSE STEADY REST)", false, false, RestEvent::Close},
      {"(CLAMP THE AUTO STEADY REST)", false, false, RestEvent::Close},
      {"(STEADYREST CLOSED)", false, false, RestEvent::Close},
      {"(AUTO REST ON)", false, false, RestEvent::Close},
      {"(OPEN STEADY REST)", false, false, RestEvent::Open},
      {"(STEADY REST OFF)", false, false, RestEvent::Open},
      {"(RETRACT THE STEADYREST)", false, false, RestEvent::Open},
      {"(STEADY REST ONLY)", false, false, RestEvent::None},
      {"(CLOSE DOOR)", false, false, RestEvent::None},
      {"(FLIP) (CLOSE STEADY REST", true, false, RestEvent::Close},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(hasFlipComment(r.line), r.flip) << r.line;
    EXPECT_EQ(hasRestSpotComment(r.line), r.spot) << r.line;
    EXPECT_EQ(restComment(r.line), r.rest) << r.line;
  }
}

TEST(PartFlip, MovesAfterAFlipAreOnEndB) {
  InterpInput in = testing::latheInput();
  InterpResult r = interpretProgram("G0 X1. Z0\n(TURN ROLL AROUND)\nG0 X2.\nO0002 (FLIP)\n", in);
  // Two moves come out; the comment lines are not moves.
  ASSERT_EQ(r.out.size(), 2u);
  EXPECT_EQ(r.out[0].side, 1);
  // Only the move after the flip carries fln.
  EXPECT_FALSE(r.out[0].fln.has_value());
  EXPECT_EQ(r.out[1].side, 2);
  EXPECT_EQ(r.out[1].fln.value_or(-1), 1);

  // With autoflip 0 the flip comment is ignored, and the move stays on side 1.
  in.settings.autoflip = 0;
  r = interpretProgram("G0 X1. Z0\n(TURN ROLL AROUND)\nG0 X2.\n", in);
  EXPECT_EQ(r.out[1].side, 1);
}

TEST(SteadyRest, ClosesOnTheMiddleOfTheTurnedSpot) {
  InterpInput in = testing::latheInput();
  // sr 1 enables the rest. The spot comment marks the next turned stretch.
  in.settings.sr = 1;
  in.settings.srz = 5;
  InterpResult r = interpretProgram(
      "(STEADY REST SPOT)\nG0 X1. Z-2.\nG1 Z-4. F.01\nG0 X3.\nG0 Z1.\nG1 Z-1.\n(CLOSE STEADY REST)\nG0 X2.\n"
      "(OPEN STEADY REST)\nG0 X3.\n(CLOSE STEADY REST)\nG0 X1.\n",
      in);
  ASSERT_EQ(r.out.size(), 8u);
  EXPECT_EQ(r.out[4].rest, 0);
  EXPECT_EQ(r.out[5].rest, 1);
  // -3 is the middle of the G1 cut from Z-2 to Z-4. Z-1 from the later cut is not used.
  EXPECT_DOUBLE_EQ(r.out[5].rz, -3);
  EXPECT_EQ(r.out[6].rest, 0);
  // Opening and closing again returns to the same spot.
  EXPECT_EQ(r.out[7].rest, 1);
  EXPECT_DOUBLE_EQ(r.out[7].rz, -3);
}

TEST(SteadyRest, WithoutASpotItClosesAtItsConfiguredPlace) {
  InterpInput in = testing::latheInput();
  in.settings.sr = 1;
  in.settings.srz = 4.5;
  InterpResult r = interpretProgram("G0 X1.\n(CLOSE STEADY REST)\nG0 X3.\n", in);
  EXPECT_EQ(r.out[1].rest, 1);
  // With no spot, the configured srz of 4.5 is used as Z-4.5.
  EXPECT_DOUBLE_EQ(r.out[1].rz, -4.5);

  in.settings.sr = 0;  // not used: comments do nothing
  r = interpretProgram("G0 X1.\n(CLOSE STEADY REST)\nG0 X3.\n", in);
  EXPECT_EQ(r.out[1].rest, 0);

  in.settings.sr = 2;  // always closed, and a flip does not open it
  r = interpretProgram("G0 X1.\n(FLIP PART)\nG0 X3.\n", in);
  EXPECT_EQ(r.out[0].rest, 1);
  EXPECT_EQ(r.out[1].rest, 1);
}

TEST(SteadyRest, ASubprogramWithASpotCommentMarksTheSpot) {
  InterpInput in = testing::latheInput();
  in.settings.sr = 1;
  // The spot comment is on the subprogram's number line. Its cut runs from Z-1 to Z-3, so the rest
  // closes at the middle, Z-2.
  InterpResult r = interpretProgram(
      "O0001\nG0 X1. Z-1.\nM98 P10\n(CLOSE STEADY REST)\nG0 X3.\nM30\nO0010 (REST SPOT)\nG1 Z-3. F.01\nG0 X2.\nG0 Z1.\n"
      "M99\n",
      in);
  ASSERT_EQ(r.out.size(), 5u);
  // out[4] is the G0 X3 after the close comment.
  EXPECT_EQ(r.out[4].rest, 1);
  EXPECT_DOUBLE_EQ(r.out[4].rz, -2);
}

}  // namespace
}  // namespace tvx
