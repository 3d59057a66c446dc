/*
 * Tests that the problem list's behaviour follows each problem's kind and not its message. A table
 * holds one row per kind, built by that kind's maker in the problems namespace, with the expected
 * category, crash flag, whether the problem is program-wide, and the fix label. The main test runs
 * every row through category, warning flag, crash risk, tool tag, fix, ignore key, a reworded copy
 * and a JSON round trip. It then requires each kind from allProblemKinds to have exactly one row.
 * Other tests cover names read back to kinds, likenessKey's folding of numbers, quotations and
 * length, and which problems isLike groups.
 */
#include "checks/problems.h"

#include <gtest/gtest.h>

#include <map>

#include "api/records_json.h"
#include "checks/check_problems.h"
#include "checks/fixes.h"
#include "engine/interp_problems.h"

namespace tvx {
namespace {

using K = ProblemKind;

// One row per kind: a problem as its maker raises it, and what the list makes of it. `fix` is
// the primary button's label, "tip" for a tip without a button, "" for no tip at all.
struct KindCase {
  Problem problem;
  // "c", "w" or "n"; the CLI reads these as critical, warning and note.
  const char* category;
  bool crash;
  // A program-wide problem is expected to carry no tool tag even though the test gives every
  // problem a tool.
  bool programWide;
  const char* fix;
};

// A problem with no kind, only a message and the warning flag; its row expects "w" because of that
// flag.
Problem unknown() {
  Problem p;
  p.msg = "A record from elsewhere";
  p.w = true;
  return p;
}

// Sample ramp data so the rampsDown maker has something to build its problem from.
RampData ramp() {
  RampData r;
  r.a = {1.0, 0, -1.0};
  r.b = {0.9, 0, -1.1};
  r.lim = 3;
  r.ins = "CNMG";
  return r;
}

// Row order does not matter, but each kind must appear exactly once; a new kind with no row fails
// the count at the end of the main test.
std::vector<KindCase> kindCases() {
  namespace p = problems;
  return {
      {unknown(), "w", false, false, ""},
      {p::moveCap(), "c", false, true, ""},
      {p::bareM98(), "w", false, false, "Open Macros"},
      {p::malformedBlock("X1..2"), "c", false, false, "tip"},
      {p::commaAngle("X1. ,A30."), "c", false, false, ""},
      {p::unsupportedWord('V', "1."), "w", false, false, "tip"},
      {p::unsupportedG(12.1), "w", false, false, "tip"},
      {p::unknownMCode(123), "n", false, false, "Open Code Library"},
      {p::moreNoDecimal(), "w", false, true, ""},
      {p::noDecimalPoint({{'X', "1", 0.0001}}, false), "w", false, false, "Add decimal points"},
      {p::incrementalMode(), "n", false, false, ""},
      {p::yOnLathe(), "w", false, false, ""},
      {p::uwOnMill(), "w", false, false, ""},
      {p::cornerTooBig(true, 0.05, 0.0325, false), "w", false, false, "Use R.030"},
      {p::cornerNotDrawn(true, 0.03, p::CornerSkip::NoNextMove), "w", false, false, ""},
      {p::arcSameEnds(), "c", false, false, "Open Radius / Chamfer"},
      {p::arcRadiusTooSmall(), "c", false, false, "Open Radius / Chamfer"},
      {p::arcWordsMissing(2, 'I', 'K'), "c", false, false, "Open Radius / Chamfer"},
      {p::arcRadiusMismatch(1, 1.1), "w", false, false, "Open Radius / Chamfer"},
      {p::m97NoP(), "w", false, false, ""},
      {p::m97LineNotFound(40), "c", false, false, ""},
      {p::nestingTooDeep(), "c", false, false, ""},
      {p::m98NoP(), "w", false, false, "Open Macros"},
      {p::subprogramNotFound(77), "c", false, false, "Find it in Macros"},
      {p::subprogramClosed(10), "n", false, false, ""},
      {p::stepLimit(), "c", false, true, ""},
      {p::notCalled(102, "the part is shorter than 2."), "n", false, false, "tip"},
      {p::uncalledSubprogram(102), "n", false, true, "tip"},
      {p::noPercentStart(), "w", false, true, "Add % at the start"},
      {p::noPercentEnd(), "w", false, true, "Add % at the end"},
      {p::noM30(), "w", false, true, "Add M30 at the end"},
      {p::cycleInsideProfile(71), "c", false, false, ""},
      {p::cycleBlocksNotFound(71, "20", "30"), "c", false, false, "tip"},
      {p::cycleProfileClosed(71, "20", "30"), "n", false, false, ""},
      {p::cycleFirstBlockMissing(71), "w", false, false, "tip"},
      {p::jawGripTooDeep(), "w", false, true, "Open Stock & Machine"},
      {p::toolChangeInStock(), "w", false, false, "Add G28 U0. above"},
      {p::cssNoTopSpeed(), "w", false, false, "Add G50 S2000 before the G96"},
      {p::feedPerRevHigh(0.2, true), "w", false, false, "tip"},
      {p::feedPerMinSlow(0.01, true), "w", false, false, "tip"},
      {p::grindRelief(10, 0.025, true, 3, "CNMG"), "n", false, false, "Open Tool Manager"},
      {p::rampsDown(40, 80, 95, ramp()), "w", false, false, "Open Tool Manager"},
      {p::feedWithoutF(), "w", false, false, "tip"},
      {p::cutWithoutTool(), "w", false, false, "tip"},
      {p::gearNeutral(), "w", false, false, "tip"},
      {p::rapidIntoStock(-0.5), "c", true, false, "Change G0 to G1"},
      {p::spindleStopped(-1.0), "c", true, false, "tip"},
      {p::chuckJaws(-2.5, -2.4), "c", true, false, "Open Stock & Machine"},
      {p::chuckBody(-3), "c", true, false, "Open Stock & Machine"},
      {p::headstock(-9), "c", true, false, "Open Stock & Machine"},
      {p::steadyRest(-5, 1, -4, -4), "c", true, false, "Add “open steady rest” stop above"},
      {p::rapidThroughStock(2, -1, {0, 2.5}), "c", true, false, "Change G0 to G1"},
      {p::centerline(), "w", false, false, "tip"},
      {p::travelLimit("X30.0000 is past Max X 25"), "c", true, false, "Open Stock & Machine"},
      {p::boringBarBody(-1, 0.5), "c", true, false, ""},
      {p::holderTooShort(true, -3, 2), "c", true, false, ""},
      {p::moreCrashes(CrashPart::ChuckJaws, 2), "c", false, false, "Open Stock & Machine"},
      {p::approachXZ(2.5, 0.1), "w", false, false, "Split into Z, then X"},
      {p::rapidsHitStock(), "n", false, true, "Turn off the part stock"},
      {p::cutsPastStock(-4, 3.5, -2.5), "n", false, true, "Fit the stock to the program"},
      {p::edgeNotBroken(1, -0.5, ""), "n", false, false, "Open Radius / Chamfer"},
      {p::moreSharpEdges(2), "n", false, false, ""},
      {p::centreDrillDepth(3, -0.2, 0.18, "1/4", 0.25, "200 lb", -0.25, Unit::Inch), "n", false, false, ""},
      {p::offCentreDrill("drill", "T0303", 0.5, Unit::Inch), "w", false, false, ""},
      {p::moreNoTool(3), "w", false, false, "tip"},
  };
}

// The primary button's label, "tip", or "".
std::string fixOf(const Problem& p, const FixContext& ctx) {
  // No fix gives "", and a fix without a primary button gives "tip".
  const std::optional<Fix> fix = fixFor(p, ctx);
  if (!fix) return "";
  return fix->primary ? fix->primary->label : "tip";
}

TEST(ProblemKinds, EveryKindSortsTagsAndFixesByItsKind) {
  // The expected ignore key uses the first of these two lines, so every made problem is expected
  // to point at that first line.
  const std::string text = "G0 X1. Z1.\nG1 Z-1. F.01";
  FixContext ctx;
  ctx.text = text;
  // This 2000 matches the S2000 in the label expected for the cssNoTopSpeed row.
  ctx.settings.mx = 2000;
  ToolEntry rougher;
  rougher.n = 1;
  rougher.name = "OD ROUGH";
  // Tool 1 is named so that tool-tagged problems read "T0101 · OD ROUGH".
  const ToolTable tools = {rougher};
  const std::vector<std::string_view> lines = splitLines(text);

  // Counts rows per kind; the loop after the table checks that each count is 1.
  std::map<ProblemKind, int> rows;
  // Taken by value, so setting tc and tn changes only this copy.
  for (KindCase c : kindCases()) {
    Problem& p = c.problem;
    const std::string name = kindInfo(p.kind).name;
    // A kind with an empty name, such as the kindless record, is traced by its message instead.
    SCOPED_TRACE(name.empty() ? p.msg : name);
    ++rows[p.kind];
    // Every problem gets the same tool, so the expected tag depends only on programWide.
    p.tc = "T0101";
    p.tn = 1;
    EXPECT_EQ(problemCategory(p), c.category);
    // Makers set w to true for warnings and notes and to false only for critical problems.
    EXPECT_EQ(p.w, std::string(c.category) != "c") << "the warning flag follows the kind";
    EXPECT_EQ(isCrashRisk(p), c.crash);
    EXPECT_EQ(problemToolTag(p, tools), c.programWide ? "" : "T0101 · OD ROUGH");
    EXPECT_EQ(fixOf(p, ctx), c.fix);
    // The ignore key stored workspaces hold: the message and the trimmed line, whatever the kind.
    EXPECT_EQ(problemKey(p, lines), p.msg + "|G0 X1. Z1.");

    // Rewording a message moves nothing: the kind alone decides.
    Problem reworded = p;
    // The same expectations must hold with a different message.
    reworded.msg = "reworded";
    EXPECT_EQ(problemCategory(reworded), c.category);
    EXPECT_EQ(isCrashRisk(reworded), c.crash);
    EXPECT_EQ(fixOf(reworded, ctx), c.fix);

    // The record the page sends back keeps the kind and the values its fix needs.
    const Problem back = nlohmann::json(p).get<Problem>();
    EXPECT_EQ(back.kind, p.kind);
    EXPECT_EQ(back.msg, p.msg);
    EXPECT_EQ(problemCategory(back), c.category);
    EXPECT_EQ(fixOf(back, ctx), c.fix);
    // Tips are compared only when the original has a fix; back's fix is assumed to exist because
    // fixOf already matched.
    if (fixFor(p, ctx)) {
      EXPECT_EQ(fixFor(back, ctx)->tip, fixFor(p, ctx)->tip);
    }
  }
  // A kind with no row reads 0 here, and a duplicate reads 2.
  for (ProblemKind kind : allProblemKinds())
    EXPECT_EQ(rows[kind], 1) << "one row for the kind " << kindInfo(kind).name;
}

TEST(ProblemKinds, NamesReadBack) {
  for (ProblemKind kind : allProblemKinds()) EXPECT_EQ(kindNamed(kindInfo(kind).name), kind);
  // Any unknown name maps to K::Unknown.
  EXPECT_EQ(kindNamed("noSuchKind"), K::Unknown);
  // A record without a kind is critical or a warning by its flag, and has no fix.
  Problem p;
  p.msg = "CRASH: from an old record";
  EXPECT_EQ(problemCategory(p), "c");
  EXPECT_FALSE(isCrashRisk(p));
}

TEST(LikenessKey, NumbersAndQuotationsDoNotCount) {
  // Different numbers in the same place give the same key: "F60" and "F.15" both fold.
  EXPECT_EQ(likenessKey("F60 is a very slow feed per minute – did you mean feed per revolution (G99)?"),
            likenessKey("F.15 is a very slow feed per minute – did you mean feed per revolution (G99)?"));
  // Text inside curly quotes is ignored.
  EXPECT_EQ(likenessKey("Use “Suggest a size” now"), likenessKey("Use “Fit” now"));
  EXPECT_NE(likenessKey("F60 is a very slow feed per minute"),
            likenessKey("F60 is a very high feed per revolution"));
  // Each number becomes "#".
  EXPECT_EQ(likenessKey("F60 is slow"), "F# is slow");
  // Only the first 60 characters count; a difference after them does not.
  const std::string head(60, 'a');
  // Two texts that differ only after the 60th character get the same key.
  EXPECT_EQ(likenessKey(head + "x"), likenessKey(head + "y"));
  // The length is counted in characters, not UTF-8 bytes: 58 letters plus two en dashes make the
  // 60.
  EXPECT_EQ(likenessKey(std::string(58, 'a') + "–––"), std::string(58, 'a') + "––");
}

TEST(LikenessKey, IgnoreAllLikeThisTakesWarningsOfTheSameKind) {
  // The same kind with different numbers is alike.
  EXPECT_TRUE(isLike(problems::feedPerMinSlow(60, true), problems::feedPerMinSlow(0.15, true)));
  EXPECT_FALSE(isLike(problems::feedPerMinSlow(60, true), problems::feedPerRevHigh(0.5, true)));
  // Critical problems are never ignored in bulk.
  EXPECT_FALSE(isLike(problems::chuckBody(-3), problems::chuckBody(-4)));
}

}  // namespace
}  // namespace tvx
