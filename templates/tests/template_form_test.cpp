// The form: which cells are inputs and which labels are headings, and how each shows for a
// program type (sections, choices, tags, rules that show a field).
#include "templates/template_form.h"

#include <gtest/gtest.h>

#include "templates/formula_refs.h"
#include "templates/template_session.h"
#include "templates/tests/template_fixture.h"

namespace tvx::templates {
namespace {

using testing::fixtureBook;
using testing::num;
using testing::program;
using testing::sheet;
using testing::txt;

// One entry as "field B2 A" or "head RECESS D".
std::string entry(const FormField& f) {
  if (f.heading) return "head " + f.head + " " + f.col;
  return "field " + f.addr + " " + f.col + " " + f.label;
}

std::vector<std::string> entries(const TemplateBook& book) {
  std::vector<std::string> out;
  for (const FormField& f : templateFields(book)) out.push_back(entry(f));
  return out;
}

const FieldView& viewOf(const std::vector<FieldView>& form, const std::string& key) {
  for (const FieldView& v : form)
    if ((v.field.heading ? v.field.head : v.field.addr) == key) return v;
  throw std::runtime_error("no entry " + key);
}

std::string choices(const FieldView& v) {
  std::string out;
  for (const Choice& c : v.choices) {
    if (!out.empty()) out += '|';
    out += formula::toText(c.value) + "=" + c.label;
  }
  return out;
}

TEST(TemplateFields, HandWrittenWorkbook) {
  EXPECT_EQ(entries(fixtureBook()), (std::vector<std::string>{
                                        "head FILL IN A",
                                        "field B2 A DIAMETER",        // has a value
                                        "field B3 A LENGTH OF PART",  // has a value
                                        "field B4 A MATERIAL (1=STEEL 2=STAINLESS 3=ALUMINUM)",
                                        "field B5 A COOLANT",          // validated
                                        "field B6 A IF COUNTERBORED",  // begins with IF
                                        "field B8 A USED LATER",       // another sheet reads it
                                        "head IF HEAD IS RECESSED A",  // NOTES is neither
                                        "field B10 A HAS TOOL",        // DOUBLE holds a formula
                                        "head RECESS D",
                                        "field E3 D FINISH DIA OF RECESS",
                                        "head IF DEEP D",  // empty, unread: a heading
                                        "field E5 D SHAPE",
                                    }));
  const std::vector<FormField> fields = templateFields(fixtureBook());
  EXPECT_EQ(fields[1].note, "FAST & CLEAN");
  ASSERT_TRUE(fields[4].dv);
  EXPECT_EQ(fields[4].dv->f1, "\"Y,N\"");
  EXPECT_EQ(fields[1].v.number, 6.25);
  EXPECT_EQ(fields[4].v.kind, formula::ValueKind::Blank);
}

TEST(TemplateFields, LabelRule) {
  // A column-A label beginning with the word IF is an input unless it reads IF HEAD; in columns
  // D and G an empty, unvalidated, unread value cell makes a heading, IF or not.
  TemplateSheet input = sheet("DATA", {{"A1", txt("IF CHAMFERED")},
                                       {"A2", txt("IF HEAD CHAMFERED")},
                                       {"A3", txt("IFFY SIZE")},
                                       {"A4", txt("RECESS SIZES")},
                                       {"A5", txt("NOTES")},
                                       {"A6", txt("  ")},
                                       {"A7", num(12)},
                                       {"D1", txt("IF DEEP")},
                                       {"D2", txt("IF WIDE")},
                                       {"D3", txt("IF LONG")},
                                       {"D4", txt("COLOUR")},
                                       {"E4", txt("=1+1")},
                                       {"G1", txt("IF READ")}});
  input.dv.push_back({"list", "\"Y,N\"", "E2"});
  TemplateBook book;
  book.sheets = {input, program("P", {"%", "=DATA!E3&DATA!H1", "%"})};
  EXPECT_EQ(entries(book), (std::vector<std::string>{
                               "field B1 A IF CHAMFERED",
                               "head IF HEAD CHAMFERED A",
                               "head RECESS SIZES A",
                               "head IF DEEP D",
                               "field E2 D IF WIDE",  // validated
                               "field E3 D IF LONG",  // read by a formula
                               "field H1 G IF READ",
                           }));
}

TEST(TemplateFields, FormulasOnTheInputSheetReadItsCells) {
  TemplateBook book;
  book.sheets = {sheet("FILL", {{"A1", txt("SIZE")}, {"A2", txt("HALF")}, {"B2", txt("=B1/2")}}),
                 program("P", {"%"})};
  EXPECT_EQ(entries(book), (std::vector<std::string>{"field B1 A SIZE"}));
  // The same reference on a program sheet without a sheet name reads that sheet, not the input.
  book.sheets[0].cells.erase(testing::at("B2"));
  book.sheets[1].cells[testing::at("A2")] = txt("=B1");
  EXPECT_TRUE(entries(book).empty());
}

TEST(TemplateForm, SectionsChoicesAndTags) {
  TemplateBook book = fixtureBook();
  TemplateSession session(book, {}, {});
  const std::vector<FieldView> form = session.form("PROG A");
  const FieldView& recess = viewOf(form, "RECESS");
  EXPECT_TRUE(recess.section);
  EXPECT_EQ(recess.title, "Head is recessed");
  EXPECT_FALSE(recess.ticked);
  EXPECT_EQ(recess.sub, "tick to fill in");
  EXPECT_EQ(recess.sectionKey, "_sec:RECESS");
  EXPECT_FALSE(viewOf(form, "E3").shown);  // an unticked section hides its fields
  EXPECT_EQ(viewOf(form, "IF DEEP").title, "DEEP");
  EXPECT_FALSE(viewOf(form, "IF HEAD IS RECESSED").section);  // column A: a plain heading
  EXPECT_EQ(choices(viewOf(form, "B4")), "1=1 – STEEL|2=2 – STAINLESS|3=3 – ALUMINUM");
  EXPECT_EQ(choices(viewOf(form, "B5")), "Y=Y|N=N");
  EXPECT_EQ(choices(viewOf(form, "E5")), "=None|A=A|B=B");  // range, empty first, duplicate gone
  EXPECT_EQ(viewOf(form, "B2").control, Control::Text);
  EXPECT_TRUE(viewOf(form, "B2").numeric);
  EXPECT_EQ(viewOf(form, "B3").tag, "→ Stock & Machine");
  EXPECT_EQ(viewOf(form, "B3").tagHint, "Opening the program sets this in Stock & Machine");
  EXPECT_EQ(viewOf(form, "B2").tag, "");

  // A program type of a recessed head opens the section; the user's tick wins.
  book.sheets[2].name = "PROG RECESSED";
  TemplateSession recessed(book, {}, {});
  EXPECT_TRUE(viewOf(recessed.form("PROG RECESSED"), "RECESS").ticked);
  EXPECT_TRUE(viewOf(recessed.form("PROG RECESSED"), "E3").shown);
  EXPECT_EQ(viewOf(recessed.form("PROG RECESSED"), "RECESS").sectionKey, "_sec:RECESS@R");
  recessed.setSection("_sec:RECESS@R", false);
  EXPECT_FALSE(viewOf(recessed.form("PROG RECESSED"), "E3").shown);
  EXPECT_FALSE(viewOf(recessed.form("PROG A"), "E3").shown);
  recessed.setSection("_sec:RECESS", true);
  EXPECT_TRUE(viewOf(recessed.form("PROG A"), "E3").shown);
}

TEST(TemplateForm, TypedValuesShowIfAndGroups) {
  TemplateBook book;
  book.sheets = {sheet("INPUT", {{"A1", txt("END \"C\" OR \"R\"")},
                                 {"B1", txt("R")},
                                 {"A2", txt("ANGLE   30 OR 45")},
                                 {"B2", num(45)},
                                 {"A3", txt("SIZE")},
                                 {"B3", num(2)}}),
                 program("ONE", {"%"}), program("TWO", {"%"})};
  book.showIf["B2"] = {"B1", {txt("C")}};
  TemplateSession session(book, {}, {});
  auto form = session.form("ONE");
  EXPECT_EQ(choices(viewOf(form, "B1")), "C=C|R=R");
  EXPECT_EQ(choices(viewOf(form, "B2")), "30=30|45=45");
  EXPECT_EQ(viewOf(form, "B2").caption, "ANGLE  30 OR 45");
  EXPECT_FALSE(viewOf(form, "B2").shown);
  EXPECT_TRUE(session.setInput("B1", txt("c")));  // any case
  EXPECT_TRUE(viewOf(session.form("ONE"), "B2").shown);
  EXPECT_TRUE(viewOf(session.form("ONE"), "B1").changed);
  // A typed value equal to the stored one is not a change; a text number picks its choice.
  EXPECT_FALSE(session.setInput("B3", num(2)));
  EXPECT_FALSE(viewOf(session.form("ONE"), "B3").changed);
  session.setInput("B2", typedValue(" 30 "));
  EXPECT_EQ(viewOf(session.form("ONE"), "B2").value.number, 30);
  session.setInput("B3", typedValue(""));
  EXPECT_EQ(viewOf(session.form("ONE"), "B3").value.kind, formula::ValueKind::Blank);
  EXPECT_TRUE(viewOf(session.form("ONE"), "B3").changed);

  // Groups: headings and cells with the program types they apply to.
  book.groups = {{"MAIN", std::nullopt, {"B1", "B3"}}, {"", std::vector<std::string>{"two"}, {"B2"}}};
  TemplateSession grouped(book, {}, {});
  EXPECT_EQ(entries(book), (std::vector<std::string>{"head MAIN A", "field B1 A END \"C\" OR \"R\"",
                                                     "field B3 A SIZE", "field B2 A ANGLE   30 OR 45"}));
  EXPECT_FALSE(viewOf(grouped.form("ONE"), "B2").shown);
  grouped.setInput("B1", txt("C"));
  EXPECT_TRUE(viewOf(grouped.form("TWO"), "B2").shown);
}

TEST(TemplateForm, LabelChoices) {
  struct Case {
    const char* label;
    const char* choices;
  };
  const Case cases[] = {
      {"DIRECTION \"CW\" OR \"CCW\"", "CW=CW|CCW=CCW"},
      {"ANGLE 30 OR 45", "30=30|45=45"},
      {"ANGLE (30 OR 45)", "30=30|45=45"},
      {"TAPER .5 OR 1.25?", ".5=.5|1.25=1.25"},
      {"END S=SQUARE R=RADIUS", "S=S – SQUARE|R=R – RADIUS"},
      {"MATERIAL (1=STEEL, 2=STAINLESS, 3=ALUM)", "1=1 – STEEL|2=2 – STAINLESS|3=3 – ALUM"},
      {"SIZE = 5", ""},   // one pair is no list
      {"M30 OR 45", ""},  // M30 is a word, not a number
      {"LENGTH", ""},
      {"\"ONLY ONE\"", ""},
  };
  for (const Case& c : cases) {
    std::string got;
    for (const Choice& ch : labelChoices(c.label)) {
      if (!got.empty()) got += '|';
      got += formula::toText(ch.value) + "=" + ch.label;
    }
    // Numbers are shown as the engine writes them.
    std::string expected = c.choices;
    if (std::string(c.label).rfind("TAPER", 0) == 0) expected = "0.5=.5|1.25=1.25";
    EXPECT_EQ(got, expected) << c.label;
  }
}

TEST(TemplateForm, MacroPicks) {
  TemplateBook book;
  book.sheets = {sheet("FILLIN", {{"A1", txt("CENTER END A")}, {"A2", txt("CENTER END B")}}),
                 program("P", {"%", "=\"M98 P\"&FILLIN!B1", "%"})};
  book.groups = {{"", std::nullopt, {"B1", "B2"}}};
  book.macPick = {{"B1", "Centers"}, {"B2", "Drills"}};
  MacroLibrary macros;
  macros.items = {{"m1", "CENTER", "0112 – CENTER DRILLING #9", ":0112 (CENTER DRILL #9)\nM99"},
                  {"m2", "center", "NOTE", "(NO NUMBER)\nM99"},
                  {"m3", "Turning", "0202 – TURN", "O0202\nM99"}};
  TemplateSession session(book, {}, macros);
  const auto form = session.form("P");
  const FieldView& a = viewOf(form, "B1");
  EXPECT_EQ(a.control, Control::Select);
  EXPECT_EQ(choices(a), "=– none –|m1=0112 – CENTER DRILLING #9");  // "Center" for "Centers"
  EXPECT_EQ(a.tag, "📂 Centers");
  EXPECT_EQ(a.tagHint, "From 📂 Macros → Centers – the subprogram is added to the end of the program");
  EXPECT_EQ(viewOf(form, "B2").field.note,
            "No macros with a program number in this folder yet – add them in 📂 Macros");
  session.pickMacro("B1", "m1");
  EXPECT_EQ(viewOf(session.form("P"), "B1").macro, "m1");
  EXPECT_EQ(session.program("P").text.substr(0, 12), "%\nM98 P0112\n");
  session.pickMacro("B1", "");
  EXPECT_EQ(session.program("P").text, "%\nM98 P\n%");
}

}  // namespace
}  // namespace tvx::templates
