#include "templates/book.h"

#include <gtest/gtest.h>

#include "templates/tests/book_fixture.h"

namespace tvx::formula {
namespace {

using testing::at;
using testing::num;
using testing::txt;

Book oneSheet(const char* name, testing::Cells cells) {
  BookData data;
  data.sheets.push_back(testing::sheet(name, cells));
  return Book(std::move(data));
}

// Column `col` rows 1..length: a number in row 1, then each row one more than the row above.
Book chain(int length) {
  BookData data;
  SheetData s;
  s.name = "S";
  s.cells[{1, 1}] = num(1);
  for (int row = 2; row <= length; ++row)
    s.cells[{row, 1}] = textValue("=A" + std::to_string(row - 1) + "+1");
  data.sheets.push_back(std::move(s));
  return Book(std::move(data));
}

TEST(BookCircular, LoopsAnswerCirc) {
  Book book = oneSheet("S", {{"A1", txt("=A1")},
                             {"B1", txt("=C1+1")},
                             {"C1", txt("=B1+1")},
                             {"D1", txt("=SUM(D1:D3)")},
                             {"D2", num(5)},
                             {"E1", txt("=IFERROR(E1,\"caught\")")},
                             {"F1", txt("=B1&\"X\"")}});
  EXPECT_EQ(book.text("S", at("A1")), "#CIRC!");
  EXPECT_EQ(book.text("S", at("B1")), "#CIRC!");
  EXPECT_EQ(book.text("S", at("C1")), "#CIRC!");
  EXPECT_EQ(book.text("S", at("D1")), "#CIRC!");  // a range holding its own cell
  EXPECT_EQ(book.text("S", at("E1")), "caught");
  EXPECT_EQ(book.text("S", at("F1")), "#CIRC!");
}

TEST(BookCircular, NestingBoundIsTwoHundredFormulas) {
  // A1 is a number, so a chain of n rows holds n - 1 formulas in evaluation at once.
  Book fine = chain(150);
  EXPECT_EQ(fine.text("S", {150, 1}), "150");
  Book edge = chain(201);
  EXPECT_EQ(edge.text("S", {201, 1}), "201");
  Book beyond = chain(202);
  EXPECT_EQ(beyond.text("S", {202, 1}), "#CIRC!");
}

TEST(BookCircular, ThousandsOfCellsNeedNoCallStack) {
  Book fromTop = chain(5000);
  EXPECT_EQ(fromTop.text("S", {5000, 1}), "#CIRC!");
  EXPECT_EQ(fromTop.text("S", {2, 1}), "2");  // rows the bound never reached are evaluated
  // Evaluated row by row, as the program is, every step is shallow.
  Book inOrder = chain(5000);
  for (int row = 1; row <= 5000; ++row) inOrder.get("S", {row, 1});
  EXPECT_EQ(inOrder.text("S", {5000, 1}), "5000");
  // A range over the whole chain is one more way in.
  Book viaRange = chain(5000);
  EXPECT_EQ(viaRange.text("S", {5000, 1}), "#CIRC!");
  EXPECT_EQ(viaRange.evalExpr("=SUM(A4000:A4100)", "S").kind, ValueKind::Error);
}

TEST(BookEvaluation, LazyArgumentsAreNotEvaluated) {
  // B2..B201 is a chain of 200 formulas: fine on its own, one too deep below another formula.
  BookData data;
  SheetData s;
  s.name = "S";
  s.cells[at("A1")] = txt("=IF(TRUE,\"ok\",B201)");
  s.cells[at("A2")] = txt("=IFERROR(\"ok\",B201)");
  s.cells[at("A3")] = txt("=CHOOSE(1,\"ok\",B201)");
  s.cells[at("A4")] = txt("=OR(TRUE,B201)");
  s.cells[at("B1")] = num(0);
  for (int row = 2; row <= 201; ++row) s.cells[{row, 2}] = textValue("=B" + std::to_string(row - 1) + "+1");
  data.sheets.push_back(std::move(s));
  Book book(std::move(data));
  for (const char* cell : {"A1", "A2", "A3"}) EXPECT_EQ(book.text("S", at(cell)), "ok") << cell;
  EXPECT_EQ(book.text("S", at("A4")), "TRUE");
  // Had B201 been evaluated below A1, its deepest cell would now hold #CIRC!.
  EXPECT_EQ(book.text("S", at("B201")), "200");
}

TEST(BookProgram, ColumnAAsLines) {
  Book book = oneSheet("PROG", {{"A1", txt("%")}, {"A3", txt("O0001")}});
  EXPECT_EQ(book.program("PROG"), "%\n\nO0001");

  Book lines = oneSheet("P", {{"A2", txt("=\"\"")},  // leading: no blank line
                              {"A4", txt("%")},
                              {"A5", txt("=IF(B1=1,\"G20\",\"\")")},  // "" leaves no line
                              {"A6", txt("G0 X1.   ")},               // trailing blanks cut
                              {"A9", txt("=\"G1 Z\"&FIXED(-B2,4)")},  // two missing rows: one line
                              {"B2", num(0.25)},
                              {"A10", txt("=1/0")},  // a broken formula shows in its line
                              {"A11", txt("   ")},
                              {"A13", txt("=B5")},  // blank: no line; trailing blank lines dropped
                              {"C20", txt("not column A")}});
  EXPECT_EQ(lines.program("P"), "%\nG0 X1.\n\nG1 Z-0.2500\n#DIV/0!");
  EXPECT_EQ(lines.program("p"), lines.program("P"));
  EXPECT_FALSE(lines.program("NOPE"));
  EXPECT_EQ(oneSheet("E", {{"B1", num(1)}}).program("E"), "");
}

TEST(BookInputs, SetAndResetRebuildWithoutParsingAgain) {
  BookData data;
  data.sheets.push_back(testing::sheet("FILL IN", {{"B4", num(2)}, {"B7", txt("N")}}));
  data.sheets.push_back(testing::sheet(
      "PROG", {{"A1", txt("%")},
               {"A2", txt("=\"X\"&FIXED('FILL IN'!B4*2,3)")},
               {"A3", txt("=IF('FILL IN'!B7=\"Y\",\"M8\",\"\")")},
               {"A4", txt("=\"X\"&FIXED('FILL IN'!B4*2,3)")},  // the same text as A2: parsed once
               {"A5", txt("%")}}));
  Book book(std::move(data));
  EXPECT_EQ(book.program("PROG"), "%\nX4.000\nX4.000\n%");
  const std::size_t parsed = book.parsedTexts();
  EXPECT_EQ(parsed, 2u);

  EXPECT_TRUE(book.set("fill in", at("B4"), num(1.5)));
  EXPECT_TRUE(book.set("FILL IN", at("B7"), txt("y")));
  EXPECT_EQ(book.program("PROG"), "%\nX3.000\nM8\nX3.000\n%");
  EXPECT_EQ(book.parsedTexts(), parsed);
  EXPECT_EQ(book.raw("FILL IN", at("B4"))->number, 2);  // raw is the stored content

  EXPECT_TRUE(book.set("FILL IN", at("B4"), blankValue()));  // an emptied box
  EXPECT_EQ(book.text("PROG", at("A2")), "X0.000");
  EXPECT_TRUE(book.set("FILL IN", at("C9"), num(3)));  // a cell without stored content
  EXPECT_EQ(book.evalExpr("'FILL IN'!C9", "PROG").number, 3);
  EXPECT_FALSE(book.set("NOPE", at("A1"), num(1)));

  book.reset();
  EXPECT_EQ(book.program("PROG"), "%\nX4.000\nX4.000\n%");
  EXPECT_EQ(book.get("FILL IN", at("C9")).kind, ValueKind::Blank);
  EXPECT_EQ(book.filledCells("FILL IN").size(), 2u);
}

TEST(BookQueries, SheetsCellsAndExpressions) {
  Book book(testing::fixtureData());
  EXPECT_EQ(book.sheets(), (std::vector<std::string>{"S", "FILL IN", "It's", "Sheet.2"}));
  EXPECT_EQ(book.sheetName("fill in"), "FILL IN");
  EXPECT_EQ(book.cells("S").size(), 15u);
  EXPECT_TRUE(book.cells("NOPE").empty());
  EXPECT_EQ(book.raw("S", at("E1"))->text, "=1/0");
  EXPECT_FALSE(book.raw("S", at("A7")));
  EXPECT_EQ(book.get("S", at("E1")).error, ErrorCode::Div0);
  EXPECT_EQ(book.get("NOPE", at("A1")).error, ErrorCode::Ref);
  EXPECT_EQ(book.get("S", at("A7")).kind, ValueKind::Blank);

  EXPECT_EQ(book.evalExpr("B1*2", "S").number, 12);  // with or without "="
  EXPECT_EQ(book.evalExpr("=B1*2", "s").number, 12);
  EXPECT_EQ(book.evalExpr("=B1*2", "NOPE").error, ErrorCode::Ref);
  EXPECT_EQ(book.evalExpr("", "S").error, ErrorCode::Value);
  EXPECT_EQ(book.evalExpr("=", "S").error, ErrorCode::Value);
  EXPECT_EQ(book.evalExpr("=A1", "Sheet.2").number, 7);  // unqualified: the given sheet

  const Value range = book.evalExpr("=C5:C1", "S");
  ASSERT_EQ(range.kind, ValueKind::Range);
  const std::vector<Value> values = range.range->values();
  ASSERT_EQ(values.size(), 5u);
  EXPECT_EQ(toText(values[1]), "2");
  EXPECT_EQ(values[3].kind, ValueKind::Blank);
  EXPECT_EQ(toText(range), "1");

  // A rectangle far larger than its content costs only the content.
  const Value huge = book.evalExpr("=SUM(A1:ZZZ1000000000)", "S");
  EXPECT_EQ(toText(huge), "#DIV/0!");
  EXPECT_EQ(toText(book.evalExpr("=SUM(Z1:ZZZ1000000000)", "S")), "6");
}

}  // namespace
}  // namespace tvx::formula
