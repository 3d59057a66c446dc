#pragma once
// A small workbook for the formula tables: each case puts its formula into a cell of sheet S
// and reads the text the cell shows, as a template line would.
#include <initializer_list>
#include <string>
#include <utility>

#include "templates/book.h"

namespace tvx::formula::testing {

/// The cell of an A1 address written in a test.
inline CellKey at(const char* address) { return *parseAddress(address); }

/// Content as a workbook stores it.
inline Value num(double x) { return numberValue(x); }
inline Value txt(const char* s) { return textValue(s); }

/// Cells of one sheet: {"A1", content}.
using Cells = std::initializer_list<std::pair<const char*, Value>>;

inline SheetData sheet(const char* name, Cells cells) {
  SheetData s;
  s.name = name;
  for (const auto& [address, content] : cells) s.cells[at(address)] = content;
  return s;
}

/// Sheet S: B1 6, B4 2; C1:C5 1, "2", TRUE, (blank), 4; D1:D5 "abc", " 2.5 ", "TRUE", "", "Ø12";
/// E1 =1/0; Z1:AB1 1, 2, 3. Sheet FILL IN: B2 "AB", B4 2, E30:E32 0.06, 0.09, "x". Sheet
/// It's: A1 "quote". Sheet Sheet.2: A1 7. Names JWELD (FILL IN E30:E32), SIZE (FILL IN B4),
/// D1A (S!B1) and BROKEN (not a reference).
inline BookData fixtureData() {
  BookData data;
  data.sheets.push_back(sheet("S", {{"B1", num(6)},
                                    {"B4", num(2)},
                                    {"C1", num(1)},
                                    {"C2", txt("2")},
                                    {"C3", booleanValue(true)},
                                    {"C5", num(4)},
                                    {"D1", txt("abc")},
                                    {"D2", txt(" 2.5 ")},
                                    {"D3", txt("TRUE")},
                                    {"D4", txt("")},
                                    {"D5", txt("Ø12")},
                                    {"E1", txt("=1/0")},
                                    {"Z1", num(1)},
                                    {"AA1", num(2)},
                                    {"AB1", num(3)}}));
  data.sheets.push_back(
      sheet("FILL IN",
            {{"B2", txt("AB")}, {"B4", num(2)}, {"E30", num(0.06)}, {"E31", num(0.09)}, {"E32", txt("x")}}));
  data.sheets.push_back(sheet("It's", {{"A1", txt("quote")}}));
  data.sheets.push_back(sheet("Sheet.2", {{"A1", num(7)}}));
  data.names = {
      {"JWELD", "'FILL IN'!$E$30:$E$32"}, {"size", "'FILL IN'!B4"}, {"D1A", "S!B1"}, {"BROKEN", "A1+B1"}};
  return data;
}

/// What a cell of sheet S holding the formula shows.
inline std::string shown(const std::string& formula) {
  BookData data = fixtureData();
  data.sheets[0].cells[at("H100")] = textValue(formula);
  Book book(std::move(data));
  return book.text("S", at("H100"));
}

/// One row of a table: a formula and the text its cell shows.
struct Shown {
  const char* formula;
  const char* text;
};

/// Checks every row; a failure names its formula.
inline void expectShown(std::initializer_list<Shown> rows) {
  for (const Shown& row : rows) EXPECT_EQ(shown(row.formula), row.text) << row.formula;
}

}  // namespace tvx::formula::testing
