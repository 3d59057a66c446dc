// Generating the program (with picked macros and the info line) and opening it as a new
// program with its tools and Settings.
#include <gtest/gtest.h>

#include "templates/template_session.h"
#include "templates/tests/template_fixture.h"

namespace tvx::templates {
namespace {

using testing::fixtureBook;
using testing::num;
using testing::program;
using testing::sheet;
using testing::txt;

TEST(TemplateProgram, HandWrittenWorkbookWithAndWithoutInputs) {
  TemplateSession plain(fixtureBook(), {}, {});
  const GeneratedProgram a = plain.program("PROG A");
  // The missing row 8 is one blank line; the formulas that give "" leave none.
  EXPECT_EQ(a.text, "%\nO0001\nX10.250\nX7.250\n(USED )\n\n0.15\nM30\n%");
  EXPECT_EQ(a.lines, 8);
  EXPECT_EQ(a.errors, 0);
  EXPECT_EQ(a.info, "8 lines");

  InputValues inputs;
  inputs.cells["FILL IN!B2"] = num(1);
  inputs.cells["FILL IN!B5"] = txt("Y");
  inputs.cells["FILL IN!B8"] = txt("ABC");
  TemplateSession typed(fixtureBook(), inputs, {});
  EXPECT_EQ(typed.program("PROG A").text, "%\nO0001\nX5.000\nX2.000\n(USED ABC)\nM8 (A1 ON)\n\n0.15\nM30\n%");
  // A keystroke changes one input and the next program follows it.
  typed.setInput("B3", num(0.5));
  EXPECT_EQ(typed.program("PROG A").text.substr(0, 20), "%\nO0001\nX1.500\nX2.00");

  // Errors show in their lines and in the count; the sheet-scoped name is not the workbook's.
  const GeneratedProgram b = plain.program("prog b");
  EXPECT_EQ(b.text, "%\n#DIV/0!\n#NAME?\n%");
  EXPECT_EQ(b.errors, 2);
  EXPECT_EQ(b.info, "4 lines · ⚠ 2 formula errors (check the inputs)");
  EXPECT_EQ(infoLine(3, 1), "3 lines · ⚠ 1 formula error (check the inputs)");
  EXPECT_EQ(plain.program("NO SUCH").text, "(Could not build this program: there is no sheet NO SUCH)");
}

TEST(TemplateProgram, MacroAppends) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"%\nO0001\nM30\n%", "%\nO0001\nM30\n\n:0112\nM99\n\n:0113\nM99\n%"},
      {"O0001\nM30", "O0001\nM30\n\n:0112\nM99\n\n:0113\nM99"},
      {"O0001\nM30\n\n%\n", "O0001\nM30\n\n:0112\nM99\n\n:0113\nM99\n%"},
      {"%", ":0112\nM99\n\n:0113\nM99\n%"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(appendMacros(c.text, {"  :0112\nM99\n\n", ":0113\nM99"}), c.expected) << c.text;
  EXPECT_EQ(appendMacros("O1\nM30", {}), "O1\nM30");

  EXPECT_TRUE(hasProgramNumber("%\n:0112 (X)\nM99", 112));
  EXPECT_TRUE(hasProgramNumber("  O112", 112));
  EXPECT_TRUE(hasProgramNumber(":O0112", 112));
  EXPECT_FALSE(hasProgramNumber("O01125", 112));
  EXPECT_FALSE(hasProgramNumber("M98 P0112", 112));
  EXPECT_FALSE(hasProgramNumber("(O0112)", 112));
}

TemplateBook centersBook() {
  TemplateBook book;
  book.sheets = {
      sheet("FILLIN", {{"A1", txt("CENTER END A")}, {"A2", txt("CENTER END B")}}),
      program("SEMI 1 STEP", {"%", "O3001", "=\"M98 P\"&FILLIN!B1", "=\"M98 P\"&FILLIN!B2", "M30", "%"}),
      program("SEMI 2 STEP", {"%", "O3001", "M30", "%"})};
  book.groups = {{"", std::nullopt, {"B1"}}, {"", std::vector<std::string>{"SEMI 1 STEP"}, {"B2"}}};
  book.macPick = {{"B1", "Centers"}, {"B2", "Centers"}};
  return book;
}

MacroLibrary centerMacros() {
  MacroLibrary macros;
  macros.folders = {"Centers"};
  macros.items = {{"c9", "Centers", "0112 – CENTER DRILLING #9", ":0112 (CENTER DRILLING #9)\nG0 Z1.\nM99"},
                  {"c9f", "Centers", "0113 – CENTER DRILLING #9 FINAL", "O0113 (FINAL)\nM99\n"}};
  return macros;
}

TEST(TemplateProgram, MacroPickedTwiceIsAppendedOnce) {
  InputValues inputs;
  inputs.macros["FILLIN!B1"] = "c9";
  inputs.macros["FILLIN!B2"] = "c9";
  TemplateSession session(centersBook(), inputs, centerMacros());
  EXPECT_EQ(session.program("SEMI 1 STEP").text,
            "%\nO3001\nM98 P0112\nM98 P0112\nM30\n\n:0112 (CENTER DRILLING #9)\nG0 Z1.\nM99\n%");
  // Two macros in field order; a field that does not apply to the type adds nothing.
  session.pickMacro("B2", "c9f");
  EXPECT_EQ(session.program("SEMI 1 STEP").text,
            "%\nO3001\nM98 P0112\nM98 P0113\nM30\n\n:0112 (CENTER DRILLING #9)\nG0 Z1.\nM99\n\nO0113 "
            "(FINAL)\nM99\n%");
  EXPECT_EQ(session.program("SEMI 2 STEP").text,
            "%\nO3001\nM30\n\n:0112 (CENTER DRILLING #9)\nG0 Z1.\nM99\n%");
  // A program that has the number already keeps its own.
  TemplateBook own = centersBook();
  own.sheets[2].cells[testing::at("A5")] = txt("O112 (OWN CENTER)");
  TemplateSession withOwn(own, inputs, centerMacros());
  EXPECT_EQ(withOwn.program("SEMI 2 STEP").text, "%\nO3001\nM30\n%\nO112 (OWN CENTER)");
}

// A workbook with the inputs Stock & Machine reads, in the words the shop's sheets use.
TemplateBook rollBook() {
  TemplateBook book;
  book.sheets = {sheet("FILL IN", {{"A1", txt("DIAMETER OF ROLL")},
                                   {"B1", num(5)},
                                   {"A2", txt("LENGTH OF PART")},
                                   {"B2", num(0)},
                                   {"A3", txt("WORKSHIFT")},
                                   {"B3", num(0.06)},
                                   {"A4", txt("DIAMETER OF FIRST JOURNAL")},
                                   {"B4", num(3)},
                                   {"A5", txt("LENGTH OF FIRST JOURNAL")},
                                   {"B5", num(4)},
                                   {"A6", txt("DIAMETER OF SECOND  JRNL")},
                                   {"B6", num(3.5)},
                                   {"A7", txt("LENGTH OF SECOND JRNL")},
                                   {"B7", num(2)},
                                   {"A8", txt("NOT ROUGHED")},
                                   {"B8", num(0)},
                                   {"A9", txt("STOCK I.D.")},
                                   {"B9", num(0)},
                                   {"A10", txt("LENGTH OF JAWS")},
                                   {"B10", num(1.25)},
                                   {"A11", txt("CENTER OF AUTO REST")},
                                   {"B11", num(7)},
                                   {"A12", txt("ROUGH DIA OF RECESS")},
                                   {"B12", num(4.2)},
                                   {"A13", txt("FINISH DIA OF RECESS")},
                                   {"B13", num(4.5)},
                                   {"A14", txt("FINISH DEPTH OF RECESS")},
                                   {"B14", num(0.5)}}),
                 program("JOURNALS", {"%", "O1", "T0101", "T0303", "M30", "%"}),
                 program("HEAD RECESSED", {"%", "O2", "T101", "T0505", "T20", "M30", "%"})};
  return book;
}

OpenedProgram openWith(std::initializer_list<std::pair<const char*, Value>> typed, const char* type,
                       const TemplateBook& book = rollBook()) {
  InputValues inputs;
  for (const auto& [addr, value] : typed) inputs.cells[std::string("FILL IN!") + addr] = value;
  TemplateSession session(book, inputs, {});
  return session.open(type, defaultSettings());
}

TEST(TemplateOpen, JournalsThenLengthOfPart) {
  // Two journals, not roughed: each at its diameter + .15 on both ends, and the stock at least
  // twice the longest + 8 long.
  OpenedProgram o = openWith({}, "JOURNALS");
  EXPECT_EQ(o.settings.stp, "3.15x4, 3.65x2");
  EXPECT_EQ(o.settings.stpe, 2);
  EXPECT_EQ(o.settings.b, 16);
  EXPECT_EQ(o.settings.fa, 0.06);
  EXPECT_EQ(o.settings.fa2, 0.06);
  EXPECT_EQ(o.settings.srz, 7);
  EXPECT_EQ(o.settings.jg, 1.25);
  EXPECT_EQ(o.settings.stock, 1);
  EXPECT_EQ(o.settings.a, 5);
  EXPECT_EQ(o.settings.rcd, 0);  // not a recessed program type
  EXPECT_EQ(o.message,
            "Program built from “JOURNALS” – stock Ø5 × 16 · journals 3.15x4, 3.65x2 – give it a name in the "
            "Program name box, then press ▶ Play");
  // A length of part comes after and sets the length with the workshift in it.
  o = openWith({{"B2", num(20)}, {"B3", num(0.125)}}, "JOURNALS");
  EXPECT_EQ(o.settings.b, 20.125);
  // Not roughed: that diameter with the longest journal.
  o = openWith({{"B8", num(3.2)}}, "JOURNALS");
  EXPECT_EQ(o.settings.stp, "3.2x4");
  // A journal needs both sizes.
  o = openWith({{"B4", formula::blankValue()}, {"B6", num(0)}}, "JOURNALS");
  EXPECT_EQ(o.settings.stp, "");
  EXPECT_EQ(o.settings.b, 3.5);
}

TEST(TemplateOpen, StockHomeAndTravel) {
  OpenedProgram o = openWith({{"B1", num(12)}, {"B2", num(200)}, {"B9", num(14)}}, "JOURNALS");
  EXPECT_EQ(o.settings.hx, 14);    // below the diameter + 1: raised to the diameter + 2
  EXPECT_EQ(o.settings.z0, -203);  // 200.06 + 2 rounded up
  EXPECT_EQ(o.settings.id, 0);     // a bore wider than the stock is none
  o = openWith({{"B1", num(8.4)}, {"B9", num(2.5)}}, "JOURNALS");
  EXPECT_EQ(o.settings.hx, 10);  // far enough out already
  EXPECT_EQ(o.settings.id, 2.5);
  EXPECT_EQ(o.settings.z0, -130);
  EXPECT_NE(o.message.find("stock Ø8.4 × ID 2.5 × 16 ·"), std::string::npos) << o.message;
  // No stock diameter: the stock is left as it was.
  o = openWith({{"B1", num(0)}}, "JOURNALS");
  EXPECT_EQ(o.settings.stock, 0);
  EXPECT_EQ(o.settings.a, 2.5);
}

TEST(TemplateOpen, Recess) {
  struct Case {
    double rough, finish, depth, bore;
    double rcd, rcz;  ///< 0, 0: no recess
  };
  const Case cases[] = {
      {4.2, 4.5, 0.5, 0, 4.2, 0.43},      // the rough diameter, between the bore and the finish
      {4.6, 4.5, 0.5, 0, 4.48, 0.43},     // above the finish: finish − .02
      {2.0005, 4.5, 0.5, 2, 4.48, 0.43},  // not clear of the bore
      {4.2, 4.5, 0.07, 0, 0, 0},          // finish depth − .07 is no depth: no recess
      {4.2, 0, 0.5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const OpenedProgram o =
        openWith({{"B12", num(c.rough)}, {"B13", num(c.finish)}, {"B14", num(c.depth)}, {"B9", num(c.bore)}},
                 "HEAD RECESSED");
    EXPECT_EQ(o.settings.rcd, c.rcd) << c.rough << " " << c.depth;
    EXPECT_EQ(o.settings.rcz, c.rcz) << c.rough << " " << c.depth;
    if (c.rcd > 0) {
      EXPECT_EQ(o.settings.rce, 2);
      EXPECT_NE(o.message.find("· recess Ø" + shortNumber(c.rcd) + " × 0.43 deep at both ends –"),
                std::string::npos)
          << o.message;
    }
  }
}

TEST(TemplateOpen, OnlyTheCalledTools) {
  // The template default list (T1, T2, T5) filtered by the T words; T20 is tool 2 with offset 0,
  // not T2 with its own offset.
  OpenedProgram o = openWith({}, "HEAD RECESSED");
  ASSERT_EQ(o.tools.size(), 2u);
  EXPECT_EQ(o.tools[0].n, 1);
  EXPECT_EQ(o.tools[1].n, 5);
  // The workbook's own list.
  TemplateBook book = rollBook();
  book.tools = templateTools();
  book.tools[1].n = 3;
  o = openWith({}, "JOURNALS", book);
  ASSERT_EQ(o.tools.size(), 2u);
  EXPECT_EQ(o.tools[1].n, 3);

  struct Case {
    const char* text;
    int key;
    bool calls;
  };
  const Case cases[] = {{"T0101", 1, true},   {"T101", 1, true},    {"T11 M6", 1, true}, {"T011", 1, true},
                        {"T0110", 1, false},  {"T01012", 1, false}, {"(T1)", 1, false},  {"T1212", 12, true},
                        {"T0313", 313, true}, {"T0303", 313, false}};
  for (const Case& c : cases) EXPECT_EQ(callsTool(c.text, c.key), c.calls) << c.text << " " << c.key;
}

TEST(TemplateOpen, BlankProgramOpensNothing) {
  TemplateBook book = rollBook();
  book.sheets[1] = program("JOURNALS", {"=\"\"", "", "  "});
  TemplateSession session(book, {}, {});
  const OpenedProgram o = session.open("JOURNALS", defaultSettings());
  EXPECT_TRUE(o.blank);
  EXPECT_EQ(o.message, "Nothing to open");
}

TEST(TemplateOpen, UpperCaseText) {
  TemplateBook book = rollBook();
  book.sheets[1] = program("JOURNALS", {"%", "o1 (roll ø5)", "%"});
  TemplateSession session(book, {}, {});
  EXPECT_EQ(session.open("JOURNALS", defaultSettings()).text, "%\nO1 (ROLL Ø5)\n%");
}

}  // namespace
}  // namespace tvx::templates
