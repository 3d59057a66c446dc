// Editing a program type's lines, renaming and deleting program types: every reference keeps
// pointing at the same cell after its row or sheet moved.
#include "templates/template_edit.h"

#include <gtest/gtest.h>

#include "templates/formula_refs.h"
#include "templates/template_session.h"
#include "templates/tests/template_fixture.h"

namespace tvx::templates {
namespace {

using testing::at;
using testing::num;
using testing::program;
using testing::sheet;
using testing::txt;

std::string cellText(const TemplateBook& book, const char* sheetName, const char* address) {
  const TemplateSheet* s = findSheet(book, sheetName);
  const auto it = s->cells.find(at(address));
  return it == s->cells.end() ? "(empty)" : formula::toText(it->second);
}

// PROG's column A reads helper cells of column B on its own rows; OTHER reads PROG's rows.
TemplateBook rowsBook() {
  TemplateBook book;
  TemplateSheet prog =
      program("PROG", {"%", "O0001", "=\"G0 X\"&B3&\" (B3)\"", "=\"Z\"&$B$4", "", "M30", "%"});
  prog.cells[at("B3")] = num(1.5);
  prog.cells[at("B4")] = num(-2);
  prog.cells[at("C6")] = txt("=B3+B4");
  prog.cells[at("B9")] = num(99);  // below the lines: moves by the change in their count
  prog.dv.push_back({"list", "\"1,2\"", "B4 B6:B7"});
  book.sheets = {sheet("FILL IN", {{"A1", txt("SIZE")}, {"B1", num(1)}}), prog,
                 sheet("OTHER", {{"A1", txt("=PROG!B4*2")},
                                 {"A2", txt("=SUM('prog'!$B$3:B4)")},
                                 {"A3", txt("=\"PROG!B4\"&PROG!B9")},
                                 {"A4", txt("=B4")}})};
  book.names["NAME1"] = "PROG!$B$4";
  return book;
}

TEST(TemplateEdit, EditText) {
  EXPECT_EQ(editText(rowsBook(), "prog"), "%\nO0001\n=\"G0 X\"&B3&\" (B3)\"\n=\"Z\"&$B$4\n\nM30\n%");
  TemplateBook book;
  book.sheets = {sheet("DATA", {}),
                 sheet("P", {{"A2", num(12.5)}, {"A3", formula::booleanValue(true)}, {"A5", txt("")}})};
  EXPECT_EQ(editText(book, "P"), "\n12.5\nTRUE");
}

TEST(TemplateEdit, SaveWithAnInsertedLineMovesEveryReference) {
  const TemplateBook before = rowsBook();
  // A line inserted after O0001, the blank row dropped, the last two kept.
  const EditResult r =
      saveLines(before, "PROG", "%\nO0001\nG20   \n=\"G0 X\"&B3&\" (B3)\"\n=\"Z\"&$B$4\nM30\n%\n\n\n");
  ASSERT_TRUE(r.book);
  EXPECT_EQ(r.message, "Template saved – “PROG” now uses your lines");
  const TemplateBook& after = *r.book;
  EXPECT_TRUE(after.edited);
  ASSERT_TRUE(after.orig);
  EXPECT_EQ(after.orig->sheets[1].cells.size(), before.sheets[1].cells.size());

  struct Cell {
    const char* sheet;
    const char* address;
    const char* text;
  };
  const Cell cells[] = {
      {"PROG", "A3", "G20"},                     // taken as typed, trailing blanks dropped
      {"PROG", "A4", "=\"G0 X\"&B4&\" (B3)\""},  // matched: its reference follows, quoted text not
      {"PROG", "B4", "1.5"},                     // the cells move with their rows
      {"PROG", "A5", "=\"Z\"&$B$5"},
      {"PROG", "B5", "-2"},
      {"PROG", "A6", "M30"},
      {"PROG", "C6", "=B4+B5"},       // row 5, the blank line, was taken out…
      {"PROG", "B9", "99"},           // …so the rows below it stay
      {"OTHER", "A1", "=PROG!B5*2"},  // other sheets naming it, bare or quoted
      {"OTHER", "A2", "=SUM('prog'!$B$4:B5)"},
      {"OTHER", "A3", "=\"PROG!B4\"&PROG!B9"},
      {"OTHER", "A4", "=B4"},  // its own B4, not PROG's
  };
  for (const Cell& c : cells)
    EXPECT_EQ(cellText(after, c.sheet, c.address), c.text) << c.sheet << "!" << c.address;
  EXPECT_EQ(after.names.at("NAME1"), "PROG!$B$5");
  EXPECT_EQ(findSheet(after, "PROG")->dv[0].sqref, "B5 B6:B7");

  // The program reads as typed, and OTHER computes from the same values as before.
  TemplateSession was(before, {}, {});
  TemplateSession now(after, {}, {});
  EXPECT_EQ(now.program("PROG").text, "%\nO0001\nG20\nG0 X1.5 (B3)\nZ-2\nM30\n%");
  formula::Book oldBook(formulaData(before));
  formula::Book newBook(formulaData(after));
  for (const char* a : {"A1", "A2", "A3"})
    EXPECT_EQ(newBook.text("OTHER", at(a)), oldBook.text("OTHER", at(a))) << a;
}

TEST(TemplateEdit, ChangedAndDeletedLines) {
  const TemplateBook before = rowsBook();
  // Line 3 changed (paired with its old row, taken as typed), line 4 deleted.
  const EditResult r = saveLines(before, "PROG", "%\nO0001\nG0 X1.\n\nM30\n%");
  ASSERT_TRUE(r.book);
  const TemplateBook& after = *r.book;
  EXPECT_EQ(cellText(after, "PROG", "A3"), "G0 X1.");
  EXPECT_EQ(cellText(after, "PROG", "B3"), "1.5");      // paired: its row's cells stay with it
  EXPECT_EQ(cellText(after, "PROG", "B4"), "(empty)");  // old row 4 went, with its cells
  EXPECT_EQ(cellText(after, "OTHER", "A1"), "=#REF!*2");
  EXPECT_EQ(cellText(after, "OTHER", "A2"), "=SUM('prog'!$B$3:B3)");  // a range keeps what is left
  EXPECT_EQ(cellText(after, "PROG", "C5"), "=B3+#REF!");
  EXPECT_EQ(cellText(after, "PROG", "B8"), "99");
  EXPECT_EQ(after.names.at("NAME1"), "#REF!");
}

TEST(TemplateEdit, MatchLines) {
  std::vector<bool> matched;
  const RowMap map = matchLines({"A", "B", "C", "D"}, {"A", "X", "C", "D", "E"}, &matched);
  EXPECT_EQ(map.to, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(matched, (std::vector<bool>{true, false, true, true, false}));
  EXPECT_EQ(map(10), 11);
  // Two lines swapped: one of them is matched, nothing is paired across the match.
  const RowMap swapped = matchLines({"A", "B", "C", "D"}, {"D", "A"});
  int kept = 0;
  for (int row = 1; row <= 4; ++row) kept += swapped.to[static_cast<std::size_t>(row)] > 0;
  EXPECT_EQ(kept, 1);
}

TEST(TemplateEdit, RenameProgramType) {
  TemplateBook book = rowsBook();
  book.sheets.push_back(program("TURN & C'BORE", {"%"}));
  book.sheets[2].cells[at("A5")] = txt("='TURN & C''BORE'!A1&PROG!A1");
  book.groups = {{"", std::vector<std::string>{"prog", "OTHER"}, {"B1"}}};
  struct Refused {
    const char* name;
    const char* message;
  };
  const char* tooLong = "A SHEET NAME THAT HAS 32 LETTERS";
  const Refused refused[] = {
      {"other", "There is already a sheet called “other”"},
      {"Fill In", "There is already a sheet called “Fill In”"},
      {tooLong, "A sheet name can have at most 31 characters, none of : \\ / ? * [ ] and no ' at either end"},
      {"A:B", "A sheet name can have at most 31 characters, none of : \\ / ? * [ ] and no ' at either end"},
      {"[X]", "A sheet name can have at most 31 characters, none of : \\ / ? * [ ] and no ' at either end"},
      {"'X", "A sheet name can have at most 31 characters, none of : \\ / ? * [ ] and no ' at either end"},
  };
  for (const Refused& r : refused) {
    const EditResult e = renameType(book, "PROG", r.name);
    EXPECT_FALSE(e.book) << r.name;
    EXPECT_EQ(e.message, r.message) << r.name;
  }
  EXPECT_FALSE(renameType(book, "PROG", "  ").book);
  EXPECT_EQ(renameType(book, "PROG", "PROG").message, "");

  // Thirty-one characters with a quote inside are fine; every formula naming it follows.
  const EditResult e = renameType(book, "prog", "SEMI 1 STEP O'HARE ØØØØØØØØØØØØ");
  ASSERT_TRUE(e.book) << e.message;
  EXPECT_EQ(e.message, "Program type renamed");
  EXPECT_EQ(cellText(*e.book, "OTHER", "A1"), "='SEMI 1 STEP O''HARE ØØØØØØØØØØØØ'!B4*2");
  EXPECT_EQ(cellText(*e.book, "OTHER", "A5"), "='TURN & C''BORE'!A1&'SEMI 1 STEP O''HARE ØØØØØØØØØØØØ'!A1");
  EXPECT_EQ(e.book->names.at("NAME1"), "'SEMI 1 STEP O''HARE ØØØØØØØØØØØØ'!$B$4");
  EXPECT_EQ((*e.book->groups[0].only)[0], "SEMI 1 STEP O'HARE ØØØØØØØØØØØØ");
  TemplateSession session(*e.book, {}, {});
  formula::Book renamed(formulaData(*e.book));
  EXPECT_EQ(renamed.text("OTHER", at("A1")), "-4");

  const EditResult plain = renameType(book, "TURN & C'BORE", "FACING");
  ASSERT_TRUE(plain.book);
  EXPECT_EQ(cellText(*plain.book, "OTHER", "A5"), "=FACING!A1&PROG!A1");

  // A name that would make a program type the input sheet is refused.
  TemplateBook noInput;
  noInput.sheets = {program("SIZES", {}), program("P1", {"%"}), program("P2", {"%"})};
  EXPECT_EQ(renameType(noInput, "P2", "INPUTS 2").message,
            "That name would make it the input sheet – leave out FILL, INPUT and DATA");
}

TEST(TemplateEdit, DeleteRenameAndOriginal) {
  TemplateBook book = rowsBook();
  EditResult r = deleteType(book, "OTHER");
  ASSERT_TRUE(r.book);
  EXPECT_EQ(r.message, "Program type deleted");
  EXPECT_EQ(programTypes(*r.book), (std::vector<std::string>{"PROG"}));
  EXPECT_EQ(deleteType(*r.book, "PROG").message,
            "This is the only program type – delete the whole workbook instead");
  EXPECT_FALSE(deleteType(*r.book, "PROG").book);

  r = renameBook(*r.book, "  Rolls  ");
  ASSERT_TRUE(r.book);
  EXPECT_EQ(r.book->title, "Rolls");
  EXPECT_EQ(r.message, "Workbook renamed");
  EXPECT_FALSE(renameBook(*r.book, "Rolls").book);
  // The original is what it was before the first change, not before the last.
  ASSERT_TRUE(r.book->orig);
  EXPECT_EQ(r.book->orig->sheets.size(), 3u);
  r = originalBook(*r.book);
  EXPECT_EQ(r.book->title, "");
  EXPECT_EQ(r.book->sheets.size(), 3u);
  EXPECT_FALSE(r.book->edited);
  EXPECT_FALSE(r.book->orig);
  EXPECT_EQ(r.message, "Template back to the original");
}

}  // namespace
}  // namespace tvx::templates
