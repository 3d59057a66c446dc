/*
 * Exercises the fix layer that offers a remedy for each raised problem: fixFor returns a Fix whose
 * primary and secondary buttons carry a label, a window key in open and an arg, plus a tip text;
 * runFix applies the primary button to the context's text and reports whether it changed, the new
 * text and a message; previewChange compares old and new text line by line. The edit tests run the
 * whole analysis before and after a fix, so a fix that stops matching its problem, leaves it
 * raised or brings in a new critical problem fails here.
 */
#include "checks/fixes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "checks/analysis.h"
#include "checks/check_problems.h"
#include "checks/problems.h"
#include "engine/interp_problems.h"

namespace tvx {
namespace {

namespace p = problems;

// A problem as its maker raises it, on a line.
Problem at(int ln, Problem problem) {
  problem.ln = ln;
  return problem;
}

// The active problems of one run of the analysis cycle, with the part stock and the chuck on so
// that the stock checks have something to find.
std::vector<Problem> problemsOf(const std::string& text, Unit unit = Unit::Inch) {
  // One full analysis run over the text, with the settings defaults for the given unit and the
  // default tool list.
  AnalysisInput in;
  in.text = text;
  in.marked = unit;
  in.settings = defaultSettings(unit);
  // Stock and chuck are switched on, because problems such as the tool change or rapid inside the
  // stock are only found with them on.
  in.settings.stock = 1;
  in.settings.chuck = 1;
  in.defaults = defaultToolList({});
  return analyse(in).er;
}

// A prefix test on the message, so a shortened head matches the problem whatever numbers follow; a
// head longer than the message never matches.
bool raises(const std::vector<Problem>& problems, const std::string& head) {
  return std::any_of(problems.begin(), problems.end(),
                     [&](const Problem& p) { return p.msg.compare(0, head.size(), head) == 0; });
}

// The context only views the text: callers keep it alive (literals, or strings that outlive the call).
FixContext contextFor(std::string_view text, Unit unit = Unit::Inch) {
  // FixContext.text is a string_view, so the text must outlive the context; EditCase programs live
  // in the vector for the whole loop.
  FixContext ctx;
  ctx.text = text;
  ctx.unit = unit;
  ctx.settings = defaultSettings(unit);
  return ctx;
}

// A fix case: the smallest program raising the problem, the problem (its exact message), the
// button's label, the fixed text and the fix's message.
struct EditCase {
  // Shown by SCOPED_TRACE, so a failing case can be told apart from the others in the loop.
  const char* name;
  std::string program;
  Problem problem;
  const char* label;
  std::string fixed;
  const char* msg;
  bool mustRaise;  // the analysis must report it (the interpreter's own problems); the others are
                   // checked for being gone whenever the analysis does report them
};

std::vector<EditCase> editCases() {
  // Case notes: a negative R keeps its sign (R-.05 becomes R-.030), and words inside a comment are
  // never edited. Inserted lines are written without spaces (G28U0., G50S1300). The G50 goes above
  // the G96 line even though the problem sits two lines lower. With no % line, M30 is appended on
  // a new line after the last text.
  return {
      {"corner radius", "%\nG97 S500 M3 G1 X1. Z0 F.01\nG1 Z-.0325 R.05\nM30\n%",
       at(2, p::cornerTooBig(true, 0.05, 0.0325, false)), "Use R.030",
       "%\nG97 S500 M3 G1 X1. Z0 F.01\nG1 Z-.0325 R.030\nM30\n%", "Line 3 changed – ↶ Undo to put it back",
       true},
      {"corner radius keeps its sign", "%\nG97 S500 M3 G1 X1. Z0 F.01\nG1 Z-.0325 R-.05 (R.05)\nM30\n%",
       at(2, p::cornerTooBig(true, 0.05, 0.0325, false)), "Use R.030",
       "%\nG97 S500 M3 G1 X1. Z0 F.01\nG1 Z-.0325 R-.030 (R.05)\nM30\n%",
       "Line 3 changed – ↶ Undo to put it back", true},
      {"chamfer written with K", "%\nG97 S500 M3 G1 X1. Z-1. F.01\nG1 X1.04 K.05\nM30\n%",
       at(2, p::cornerTooBig(false, 0.05, 0.02, true)), "Use C.020",
       "%\nG97 S500 M3 G1 X1. Z-1. F.01\nG1 X1.04 K.020\nM30\n%", "Line 3 changed – ↶ Undo to put it back",
       true},
      {"decimal points", "%\nN10 G1 X5 Z-1 F.01 (X5)\nM30\n%",
       at(1, p::noDecimalPoint({{'X', "5", 0.0005}, {'Z', "-1", -0.0001}}, false)), "Add decimal points",
       "%\nN10 G1 X5. Z-1. F.01 (X5)\nM30\n%", "2 decimal points added – ↶ Undo to put them back", true},
      {"decimal point after a plus sign", "%\nG1 X+5 F.01\nM30\n%",
       at(1, p::noDecimalPoint({{'X', "+5", 0.0005}}, false)), "Add decimal points",
       "%\nG1 X+5. F.01\nM30\n%", "1 decimal point added – ↶ Undo to put them back", true},
      {"tool change in the stock", "%\nT0101\nG0 X1. Z.1\nT0202\nM30\n%", at(3, p::toolChangeInStock()),
       "Add G28 U0. above", "%\nT0101\nG0 X1. Z.1\nG28U0.\nT0202\nM30\n%",
       "G28 U0. added above line 4 – ↶ Undo to take it out", false},
      {"G50 S above the G96 line, not the problem line",
       "%\nT0101\nG96 S500 M3\nG0 X1. Z.1\nG1 Z-1. F.01\nM30\n%", at(4, p::cssNoTopSpeed()),
       "Add G50 S1300 before the G96", "%\nT0101\nG50S1300\nG96 S500 M3\nG0 X1. Z.1\nG1 Z-1. F.01\nM30\n%",
       "G50 S1300 added above the G96 – ↶ Undo to take it out", false},
      {"percent at the start", "\nG0 X1.\nM30\n%", at(1, p::noPercentStart()), "Add % at the start",
       "\n%\nG0 X1.\nM30\n%", "% added at the start – ↶ Undo to take it out", true},
      {"percent at the end", "%\nG0 X1.\nM30\n\n", at(2, p::noPercentEnd()), "Add % at the end",
       "%\nG0 X1.\nM30\n%\n\n", "% added at the end – ↶ Undo to take it out", true},
      {"M30 before the closing percent", "%\nG0 X1.\n%", at(2, p::noM30()), "Add M30 at the end",
       "%\nG0 X1.\nM30\n%", "M30 added – ↶ Undo to take it out", true},
      {"M30 without a percent line", "G0 X1.", at(0, p::noM30()), "Add M30 at the end", "G0 X1.\nM30",
       "M30 added – ↶ Undo to take it out", false},
      {"steady rest stop", "%\nT0101\nG0 X1. Z.1\nG1 Z-6. F.01\nM30\n%", at(3, p::steadyRest(-5, 1, -4, -4)),
       "Add “open steady rest” stop above",
       "%\nT0101\nG0 X1. Z.1\nM0\n(OPEN STEADY REST)\nG1 Z-6. F.01\nM30\n%",
       "Stop to open the steady rest added above line 4 – ↶ Undo to take it out", false},
      {"rapid through stock becomes a feed", "%\nT0101\nG97 S500 M3\nG00 X2. Z-1. (G0)\nM30\n%",
       at(3, p::rapidThroughStock(2, -1, {0, 2.5})), "Change G0 to G1",
       "%\nT0101\nG97 S500 M3\nG1 X2. Z-1. (G0)\nM30\n%",
       "G0 changed to G1 on line 4 – check the feed, ↶ Undo to put it back", false},
      {"approach split", "%\nT0101\nG0 X2.5 Z.1\nG1 Z-1. F.01\nM30\n%", at(2, p::approachXZ(2.5, 0.1)),
       "Split into Z, then X", "%\nT0101\nG0 Z.1\nX2.5\nG1 Z-1. F.01\nM30\n%",
       "Line 3 now moves Z first, then X on the next line – ↶ Undo to put it back", false},
      {"approach split with the X word last and a comment", "%\nT0101\nG0 Z.1 X 2.5 (APPROACH X1)\nM30\n%",
       at(2, p::approachXZ(2.5, 0.1)), "Split into Z, then X", "%\nT0101\nG0 Z.1 (APPROACH X1)\nX2.5\nM30\n%",
       "Line 3 now moves Z first, then X on the next line – ↶ Undo to put it back", false},
  };
}

// For every edit case: the label, the absence of a window to open, the fixed text and the message
// must match exactly, and the fixed program is analysed again.
TEST(Fixes, EachEditGivesTheFixedProgram) {
  for (const EditCase& c : editCases()) {
    SCOPED_TRACE(c.name);
    const std::vector<Problem> before = problemsOf(c.program);
    // The first 24 characters of the message stand for the problem, so it is still recognised
    // after the fix even if the numbers in its message would differ.
    const std::string head = c.problem.msg.substr(0, 24);
    // Cases whose problem the analysis does not report are still edited, but the check that it is
    // gone only runs when it was raised before.
    const bool raised = raises(before, head);
    if (c.mustRaise) {
      // Problems the interpreter raises itself must show up with their full message, not just the
      // head.
      EXPECT_TRUE(raises(before, c.problem.msg)) << "the program should raise the problem";
    }
    const FixContext ctx = contextFor(c.program);
    const std::optional<Fix> fix = fixFor(c.problem, ctx);
    ASSERT_TRUE(fix && fix->primary);
    EXPECT_EQ(fix->primary->label, c.label);
    // An empty open key means the primary button edits the text rather than opening a window.
    EXPECT_EQ(fix->primary->open, "");
    const FixOutcome out = runFix(c.problem, FixButton::Primary, ctx);
    ASSERT_TRUE(out.changed) << out.msg;
    EXPECT_EQ(out.text, c.fixed);
    EXPECT_EQ(out.msg, c.msg);
    // The fix must not break the program: no new critical problem, and the problem is gone.
    const std::vector<Problem> after = problemsOf(out.text);
    // Any critical problem (w false) after the fix must already have been raised before it; a new
    // one means the edit broke the program.
    for (const Problem& p : after)
      if (!p.w) {
        EXPECT_TRUE(raises(before, p.msg)) << "new critical problem: " << p.msg;
      }
    if (raised) {
      EXPECT_FALSE(raises(after, head)) << "still raised after the fix";
    }
  }
}

// When the line no longer matches what the problem describes, runFix leaves the text as it is and
// says why in its message.
TEST(Fixes, EditsThatNoLongerFitSaySoAndChangeNothing) {
  struct Case {
    const char* name;
    std::string program;
    Problem problem;
    const char* msg;
  } cases[] = {
      {"corner word gone", "G1 Z-.0325", at(0, p::cornerTooBig(true, 0.05, 0.0325, false)),
       "Could not find the R word on that line"},
      {"corner word only in a comment", "G1 Z-.0325 (R.05)",
       at(0, p::cornerTooBig(true, 0.05, 0.0325, false)), "Could not find the R word on that line"},
      {"chamfer word gone", "G1 X1.04", at(0, p::cornerTooBig(false, 0.05, 0.02, true)),
       "Could not find the C word on that line"},
      {"decimal points already there", "G1 X5. Z-1. N5",
       at(0, p::noDecimalPoint({{'X', "5", 0.0005}}, false)), "Nothing to change on that line"},
      {"line past the end", "G1 X5", at(4, p::noDecimalPoint({{'X', "5", 0.0005}}, false)),
       "Nothing to change on that line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FixOutcome out = runFix(c.problem, FixButton::Primary, contextFor(c.program));
    EXPECT_FALSE(out.changed);
    EXPECT_EQ(out.msg, c.msg);
  }
}

// Only X and Z, the letters listed in the problem, get points; N5, G1 and F1 stay, as does Y5,
// whose value is listed but under a different letter, and the comment.
TEST(Fixes, DecimalPointsOnlyOnTheListedWords) {
  // N and G numbers, a listed value under another letter and the comment stay as they are.
  const std::string program = "N5 G1 X5 Z-1 Y5 F1 (X5 Z-1)";
  const Problem dp = p::noDecimalPoint({{'X', "5", 0.0005}, {'Z', "-1", -0.0001}}, false);
  const FixOutcome out = runFix(dp, FixButton::Primary, contextFor(program));
  EXPECT_EQ(out.text, "N5 G1 X5. Z-1. Y5 F1 (X5 Z-1)");
}

// The G0-to-G1 button is only offered when the code of the line holds a plain G0: a G0 in a
// comment, G01 or G00.5 leave only the secondary button, which opens the stock window.
TEST(Fixes, ChangeG0OnlyWhenTheLineHoldsG0) {
  const Problem rapid = p::rapidThroughStock(2, -1, {0, 2.5});
  for (const char* line : {"X2. Z-1. (G0)", "G01 X2. Z-1.", "G00.5 X2."}) {
    const std::optional<Fix> fix = fixFor(rapid, contextFor(line));
    ASSERT_TRUE(fix);
    EXPECT_FALSE(fix->primary) << line;
    ASSERT_TRUE(fix->secondary);
    EXPECT_EQ(fix->secondary->label, "Open Stock & Machine");
    EXPECT_EQ(fix->secondary->open, "stock");
  }
  // The split needs both words in the code, not in a comment.
  const Problem approach = p::approachXZ(2.5, 0.1);
  // U1. is not an X word, and X1. inside a comment does not count, so no split is offered in
  // either case.
  EXPECT_FALSE(fixFor(approach, contextFor("G0 U1. Z.1"))->primary);
  EXPECT_FALSE(fixFor(approach, contextFor("G0 Z.1 (X1.)"))->primary);
}

std::string tipOf(const Problem& problem, const FixContext& ctx) {
  const std::optional<Fix> fix = fixFor(problem, ctx);
  return fix ? fix->tip : "<none>";
}

// The tips put the context's values into the text: 2999.6 for mx shows as G50 S3000, the corner
// moves of 0.0325 and 0.003 give R.030 and R.005, the jaw face at Z-2.4 gives a stop before
// Z-2.350, and subprogram 102 is called as P0102 while 77 is named as O77.
TEST(Fixes, TipsFillInTheirValues) {
  FixContext ctx = contextFor("G1 X5");
  ctx.settings.mx = 2999.6;
  ctx.settings.stock = 1;
  ctx.settings.fa = 0.1;
  ctx.settings.b = 3.5;
  ctx.settings.jg = 1;
  ToolEntry bar;
  bar.n = 3;
  bar.type = ToolType::Boring;
  ctx.tools = {bar};
  struct Case {
    Problem problem;
    std::string tip;
  } cases[] = {
      {at(0, p::cornerTooBig(true, 0.05, 0.0325, false)),
       "The radius doesn’t fit in a 0.0325 move. Make it R.030 (or smaller) – or start the move further out "
       "so "
       "there is room for 0.05."},
      {p::cornerTooBig(true, 0.05, 0.003, false),
       "The radius doesn’t fit in a 0.003 move. Make it R.005 (or smaller) – or start the move further out "
       "so "
       "there is room for 0.05."},
      {p::noDecimalPoint({{'Z', "-1", -0.001}}, true),
       "Without a decimal point Z-1 means thousandths of a mm. If you meant whole mm, add the point (Z-1.)."},
      {p::noDecimalPoint({}, false),
       "Without a decimal point X5 means ten-thousandths of an inch. If you meant whole inches, add the "
       "point (X5.)."},
      {p::cssNoTopSpeed(),
       "Add G50 S3000 (your machine’s top RPM from Stock & Machine) before the G96 line so the spindle can’t "
       "over-speed near the center."},
      {p::chuckJaws(-2.5, -2.4),
       "Stop the cut before Z-2.350 (the jaw face is at Z-2.400). If the part really is longer, or the jaws "
       "grip "
       "less, change the stock length or jaw grip in Stock & Machine."},
      {p::uncalledSubprogram(102),
       "Call it with M98 P0102 where it should run – or delete it if it isn’t used. (In a library file of "
       "subprograms this is normal.)"},
      {p::subprogramNotFound(77),
       "There is no O77 in this program. Add it at the end (📂 Macros can copy a saved one in), or fix the P "
       "number."},
      {p::cycleBlocksNotFound(71, "20", "30"),
       "Check that the P and Q numbers match N numbers on the profile lines. ✎ Format → Renumber keeps them "
       "in step."},
      {p::arcWordsMissing(2, 'I', 'K'),
       "Check the arc end point and R – R must be at least half the distance between the start and end. ◜ "
       "Radius / "
       "Chamfer can work it out for you."},
      {p::feedPerMinSlow(0.001, true), "If this is a feed per rev, put G99 before it."},
      {p::unsupportedG(12.1), "Check this line for a typo (a letter without a number, or a doubled letter)."},
      {p::yOnLathe(), "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(tipOf(c.problem, ctx), c.tip) << c.problem.msg;
}

// Tool 3 is a boring bar in the context, so its advice keeps inside the bore diameter (0.75, the
// first of the pair); tool 1 is not in the list and gets the outside advice with the O.D. (2.5).
TEST(Fixes, RapidAdviceDependsOnTheTool) {
  FixContext ctx = contextFor("G0 X1. Z-1.");
  ToolEntry bar;
  bar.n = 3;
  bar.type = ToolType::Boring;
  ctx.tools = {bar};
  Problem rapid = p::rapidThroughStock(1, -1, {0.75, 2.5});
  rapid.tn = 3;
  const std::string boring = tipOf(rapid, ctx);
  EXPECT_NE(
      boring.find("• The material really is there → stay inside Ø0.75 (the bore) while moving Z, then feed "
                  "out in X with G1 – or make this line a G1 cutting move with a feed.\n"),
      std::string::npos)
      << boring;
  rapid.tn = 1;
  EXPECT_NE(tipOf(rapid, ctx).find("→ move X out past Ø2.5 (the O.D.) first, then move Z – or"),
            std::string::npos);
  // The mill's check names no material, so the advice is the general one.
  Problem mill = p::rapidIntoStock(-0.5);
  mill.tn = 3;
  EXPECT_NE(tipOf(mill, ctx).find("→ move X clear of the part first, then move Z – or"), std::string::npos);
  EXPECT_EQ(tipOf(mill, ctx).substr(0, 5), "Why: ");
}

// The move drops 0.1 in radius (X 1.0 to 0.9) over 0.1 of Z, from Z-1.0 to Z-1.1.
TEST(Fixes, RampTipGivesTheWordButNeverEdits) {
  RampData r;
  r.a = {1.0, 0, -1.0};
  r.b = {0.9, 0, -1.1};
  r.lim = 3;
  r.ins = "CNMG";
  Problem ramp = p::rampsDown(40, 80, 95, r);
  // 0.1 of radius at 2.75° needs 2.0819 of Z, rounded up to .0005: 2.082.
  const std::string withW = tipOf(ramp, contextFor("G1 U-.2 W-.1"));
  EXPECT_EQ(
      withW,
      "To stay under 3° for the CNMG this move would need W-2.082 – but that moves where it ends by 1.982, "
      "which can cut into the next face or shoulder, so it isn’t changed for you. If the move is a relief or "
      "chamfer the print calls for, keep it and ignore this, or use a sharper insert for this tool (DNMG / "
      "VNMG) in the Tool Manager.");
  // With an absolute Z the start at Z-1.0 is used: -1.0 - 2.082 = Z-3.082.
  EXPECT_NE(tipOf(ramp, contextFor("G1 X1.8 Z-1.1")).find("would need Z-3.082 –"), std::string::npos);
  const std::optional<Fix> fix = fixFor(ramp, contextFor("G1 U-.2 W-.1"));
  // The primary button only opens the Tool Manager; runFix never changes the ramp move, since a
  // longer move can cut into the next face.
  ASSERT_TRUE(fix && fix->primary);
  EXPECT_EQ(fix->primary->open, "tools");
  EXPECT_FALSE(runFix(ramp, FixButton::Primary, contextFor("G1 U-.2 W-.1")).changed);
  // Inside a cycle, or with no Z word, only the general advice.
  EXPECT_EQ(tipOf(ramp, contextFor("G71 U.1 W-.1")),
            "Make the move shallower – keep it under the angle shown. Or use a sharper insert for this tool "
            "(DNMG / "
            "VNMG) in the Tool Manager.");
  // An arc gets its own advice at the start of the tip, and with no insert name the tip speaks of
  // the insert only rubbing.
  ramp.ramp->arc = true;
  EXPECT_EQ(tipOf(ramp, contextFor("G2 U-.2 W-.1 R.1")).find("This is an arc (G2/G3) – changing its W or Z"),
            0u);
  ramp.ramp->ins = "";
  EXPECT_NE(tipOf(ramp, contextFor("G2 X1.")).find("the insert only rubs"), std::string::npos);
}

// Each of these problems only offers a window: the button names it, open gives the window's key,
// arg passes a value (the missing subprogram's number 77), and runFix never changes the text.
TEST(Fixes, WindowActionsNameTheirWindow) {
  const FixContext ctx = contextFor("M98 P");
  struct Case {
    Problem problem;
    const char* label;
    const char* open;
    const char* arg;
  } cases[] = {
      {p::bareM98(), "Open Macros", "macros", ""},
      {p::subprogramNotFound(77), "Find it in Macros", "macros", "77"},
      {p::grindRelief(10, 0.025, true, 3, "CNMG"), "Open Tool Manager", "tools", ""},
      {p::rapidsHitStock(), "Turn off the part stock", "stockOff", ""},
      {p::edgeNotBroken(1, -0.5, ""), "Open Radius / Chamfer", "radius", ""},
      {p::cutsPastStock(-4, 3.5, -2.5), "Fit the stock to the program", "fitStock", ""},
      {p::unknownMCode(123), "Open Code Library", "codes", ""},
      {p::travelLimit("X30.0000 is past Max X 25"), "Open Stock & Machine", "stock", ""},
  };
  for (const Case& c : cases) {
    const std::optional<Fix> fix = fixFor(c.problem, ctx);
    ASSERT_TRUE(fix && fix->primary) << c.problem.msg;
    EXPECT_EQ(fix->primary->label, c.label);
    EXPECT_EQ(fix->primary->open, c.open);
    EXPECT_EQ(fix->primary->arg, c.arg);
    EXPECT_FALSE(runFix(c.problem, FixButton::Primary, ctx).changed);
  }
}

TEST(FixPreview, ShowsThreeLinesAroundTheChange) {
  const std::string old = "%\nO1\nT1\nG0 X2.5 Z.1\nG1 Z-1.\nG0 X3.\nG28 U0.\nM30\n%";
  const std::string split = "%\nO1\nT1\nG0 Z.1\nX2.5\nG1 Z-1.\nG0 X3.\nG28 U0.\nM30\n%";
  const FixPreview pv = previewChange(old, split);
  EXPECT_FALSE(pv.same);
  // first is zero-based: index 3 is the fourth line, the first one that differs.
  EXPECT_EQ(pv.first, 3);
  EXPECT_EQ(pv.summary, "2 lines changed");
  ASSERT_EQ(pv.before.size(), 7u);
  EXPECT_EQ(pv.before.front().n, 1);
  EXPECT_EQ(pv.before[3].text, "G0 X2.5 Z.1");
  // Only the changed span is marked; the G1 Z-1. line after it is unchanged context.
  EXPECT_TRUE(pv.before[3].changed);
  EXPECT_FALSE(pv.before[4].changed);
  EXPECT_EQ(pv.before.back().n, 7);
  ASSERT_EQ(pv.after.size(), 8u);
  EXPECT_TRUE(pv.after[3].changed && pv.after[4].changed);
  EXPECT_EQ(pv.after.back().n, 8);

  // The summary names added or removed lines when only the line count differs.
  EXPECT_EQ(previewChange("A\nB", "A\nX\nB").summary, "1 line added");
  EXPECT_EQ(previewChange("A\nX\nY\nB", "A\nB").summary, "2 lines removed");
  // The new text is upper-cased before it is compared and applied.
  const FixPreview lower = previewChange("G0 X1.", "g0 x1.");
  // Once upper-cased, the new text matches the old, so nothing counts as changed, and the
  // upper-cased text is what is returned.
  EXPECT_TRUE(lower.same);
  EXPECT_EQ(lower.text, "G0 X1.");
}

}  // namespace
}  // namespace tvx
