/*
 * Checks the problem-report helpers. problemCategory sorts a Problem into "c", "n" or "w" by its
 * warning flag and its message text. isCrashRisk picks out crash messages, problemToolTag labels a
 * problem with its tool unless the message covers the whole program, and likenessKey reduces a
 * message to a key for comparing. Problems come from two local factories that differ only in the w
 * flag, so each case shows how the flag and the text together choose the result.
 */
#include "machine/problems.h"

#include <gtest/gtest.h>

namespace tvx {
namespace {

// Builds a Problem with the w flag set; every other field keeps its default.
Problem warning(std::string msg) {
  Problem p;
  p.msg = std::move(msg);
  p.w = true;
  return p;
}

// Leaves w at its default, which the "c" cases below show counts as critical.
Problem critical(std::string msg) {
  Problem p;
  p.msg = std::move(msg);
  return p;
}

// The same sharp-edge text gives "c" without the warning flag and "n" with it, so the text alone
// never makes a note. The near misses at the end check that text that only resembles a note
// pattern stays "w".
TEST(ProblemCategory, MessagesSortIntoTheirGroups) {
  struct Case {
    Problem problem;
    const char* category;
  } cases[] = {
      {critical("CRASH: Tool enters the chuck jaws / gripped area at Z-2.100 (jaw face at Z-2.000)"), "c"},
      {critical("Malformed block: X1..2"), "c"},
      {critical("Subprogram O1234 not found"), "c"},
      {critical("Too many moves – stopped after 200000"), "c"},
      // The note texts: only with the warning flag.
      {critical("Edge not broken: sharp 90° outside corner at X1.000 Z-.500"), "c"},
      {warning("Grind relief? Dips 10° toward the chuck for only .0500 on diameter – steeper than the 3° a "
               "CNMG likes, so the back of the insert may rub a little"),
       "n"},
      {warning("O0102 looks like a subprogram, but nothing calls it (no M98 P0102)"), "n"},
      {warning("O0102 is not called – the part is shorter than 2."), "n"},
      {warning("G91 incremental mode is on – these X/Y/Z values are distances"), "n"},
      {warning("M123 isn’t a standard code – it’s specific to your machine."), "n"},
      {warning("Edge not broken: sharp 90° outside corner at X1.000 Z-.500 – we always break edges"), "n"},
      {warning("…and 3 more sharp outside edges – break every 90° corner with a chamfer or radius"), "n"},
      {warning("M98 P10 skipped – subprogram O10 is closed"), "n"},
      {warning("Rapids hit the stock: G0 moves go through material"), "n"},
      {warning("This program cuts to Z-4.000, but the stock in Stock & Machine is only 3.5 long"), "n"},
      {warning("Center #3: going to Z-.2000 makes a .1800 countersink (A)"), "n"},
      // Near misses stay warnings.
      {warning("Center #: going to Z-.2"), "w"},
      {warning("Ramps down 40° toward the chuck – a CNMG (80° insert in a 95° holder) can only go about 3°."),
       "w"},
      {warning("OX is not called – x"), "w"},
      {warning("Approach moves X and Z together (to X1.0000 Z.1000) – come down Z first, then X on the next "
               "line"),
       "w"},
      {warning("No decimal point: X5 = X0.0005 (inch programs read whole numbers in 0.0001 in steps)"), "w"},
      {warning("Constant surface speed (G96) is on with no top speed set"), "w"},
      {warning("Tool change with the tool inside the stock envelope – turret may collide"), "w"},
  };
  // Streams the message on failure so the failing case is named.
  for (const Case& c : cases) EXPECT_EQ(problemCategory(c.problem), c.category) << c.problem.msg;
}

// A crash risk needs both the critical flag and the "CRASH:" start: a warning with that start is
// not one, and neither is a critical message without it.
TEST(ProblemCategory, CrashRisksAreCriticalAndBeginWithCrash) {
  EXPECT_TRUE(isCrashRisk(critical("CRASH: Tool hits chuck body at Z-5.000")));
  EXPECT_FALSE(isCrashRisk(critical("Too many moves – stopped")));
  EXPECT_FALSE(isCrashRisk(warning("CRASH: flagged as a warning")));
}

// The tag joins tc with the name of the table entry whose n equals tn. With tn 2, which is not in
// the table, only tc is shown.
TEST(ProblemToolTag, NamesTheToolUnlessTheMessageIsProgramWide) {
  ToolEntry rougher;
  rougher.n = 1;
  rougher.name = "OD ROUGH";
  const ToolTable tools = {rougher};
  Problem p = warning("Feed move with no feed rate (F)");
  p.tc = "T0101";
  p.tn = 1;
  EXPECT_EQ(problemToolTag(p, tools), "T0101 · OD ROUGH");
  p.tn = 2;
  p.tc = "T0202";
  EXPECT_EQ(problemToolTag(p, tools), "T0202");
  // Each program-wide text gives an empty tag even though tc and tn still name a tool in the
  // table. Several are only the opening words of fuller messages used elsewhere, and those
  // openings alone are enough here.
  for (const char* wide :
       {"Program has no M30 (or M2) at the end", "Rapids hit the stock: …", "This program cuts to Z-4.000",
        "O0102 looks like a subprogram, but nothing calls it",
        "Jaw grip depth is not smaller than the stock length",
        "More lines with no decimal point – not all listed"}) {
    p.msg = wide;
    EXPECT_EQ(problemToolTag(p, tools), "") << wide;
  }
  p.msg = "Feed move with no feed rate (F)";
  // With tn 0 a tool-specific message still gets an empty tag, so a tag needs a tool number.
  p.tn = 0;
  EXPECT_EQ(problemToolTag(p, tools), "");
}

// A number becomes "#": F60 and F.15 give the same key, so a leading decimal point goes with the
// number. Text inside curly quotes is ignored, while a change of words still gives a different
// key.
TEST(LikenessKey, NumbersAndQuotationsDoNotCount) {
  EXPECT_EQ(likenessKey("F60 is a very slow feed per minute – did you mean feed per revolution (G99)?"),
            likenessKey("F.15 is a very slow feed per minute – did you mean feed per revolution (G99)?"));
  EXPECT_EQ(likenessKey("Use “Suggest a size” now"), likenessKey("Use “Fit” now"));
  EXPECT_NE(likenessKey("F60 is a very slow feed per minute"),
            likenessKey("F60 is a very high feed per revolution"));
  EXPECT_EQ(likenessKey("F60 is slow"), "F# is slow");
  // Only the first 60 characters count; a difference after them does not.
  const std::string head(60, 'a');
  EXPECT_EQ(likenessKey(head + "x"), likenessKey(head + "y"));
  // The cut counts characters, not bytes. 58 letters followed by three multi-byte dashes keep
  // exactly two dashes, which fills the 60 without splitting a dash.
  EXPECT_EQ(likenessKey(std::string(58, 'a') + "–––"), std::string(58, 'a') + "––");
}

}  // namespace
}  // namespace tvx
