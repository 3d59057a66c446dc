// A program template of 600 formulas over an input sheet: the first program (opening the
// workbook, parsing and evaluating every formula) and the rebuild after one input changes,
// which runs 120 ms after each keystroke in the template form and must stay far below that.
#include <benchmark/benchmark.h>

#include <string>

#include "templates/book.h"

namespace {

namespace fx = tvx::formula;

fx::Value text(const std::string& s) { return fx::textValue(s); }

// FILL IN: sizes in B1:B30, material B31 (1-3), yes/no B32, a chamfer table E30:E41 (JWELD).
// PROG: 500 lines in column A, every tenth row left empty, and 100 helper sizes in column B
// that the lines read, each from the one above it as a template's running sizes do.
const fx::BookData& templateBook() {
  static const fx::BookData data = [] {
    fx::BookData book;
    fx::SheetData input;
    input.name = "FILL IN";
    for (int row = 1; row <= 30; ++row) input.cells[{row, 2}] = fx::numberValue(1 + row * 0.3125);
    input.cells[{31, 2}] = fx::numberValue(2);
    input.cells[{32, 2}] = text("Y");
    for (int row = 30; row <= 41; ++row) input.cells[{row, 5}] = fx::numberValue(0.03 + row * 0.001);
    book.names["JWELD"] = "'FILL IN'!$E$30:$E$41";

    fx::SheetData prog;
    prog.name = "PROG";
    int formulas = 0;
    for (int helper = 1; helper <= 100; ++helper, ++formulas) {
      const std::string size = "'FILL IN'!B" + std::to_string(helper % 30 + 1);
      prog.cells[{helper, 2}] =
          text(helper == 1 ? "=ROUND(" + size + "+SUM(JWELD)/10,4)"
                           : "=ROUND(B" + std::to_string(helper - 1) + "+" + size + "/100,4)");
    }
    int row = 0;
    while (formulas < 600) {
      ++row;
      if (row % 10 == 0) continue;  // an empty spreadsheet row: one blank line
      const std::string n = std::to_string(row);
      const std::string size = "'FILL IN'!B" + std::to_string(row % 30 + 1);
      const std::string helper = "B" + std::to_string(row % 100 + 1);
      std::string f;
      switch (row % 6) {
        case 0:
          f = "=\"N" + n + " G0 X\"&FIXED(" + size + "+" + helper + ",4,TRUE)&\" Z.1\"";
          break;
        case 1:
          f = "=IF('FILL IN'!B31=3,\"G96 S\"&FIXED(MIN(1300,4966/" + size + "),0,TRUE),\"G97 S\"&TEXT(3247/" +
              size + ",\"0\"))";
          break;
        case 2:
          f = "=CHOOSE('FILL IN'!B31,\"(STEEL)\",\"(STAINLESS)\",\"(ALUMINUM)\")";
          break;
        case 3:
          f = "=IF(AND('FILL IN'!B32=\"Y\"," + size + ">2),\"M8\",\"\")";
          break;
        case 4:
          f = "=\"G1 Z-\"&TEXT(" + helper + "*2-0.0625,\"0.0000\")&\" F.01\"";
          break;
        default:
          f = "=\"G1 X\"&FIXED(ROUND(" + size + "*2-MOD(" + n +
              ",7)/16,4),4,TRUE)&\" (\"&LEFT(UPPER(\"ø chamfer\"),5)&\")\"";
          break;
      }
      prog.cells[{row, 1}] = text(f);
      ++formulas;
    }
    book.sheets.push_back(std::move(input));
    book.sheets.push_back(std::move(prog));
    return book;
  }();
  return data;
}

void FormulaFirstProgram(benchmark::State& state) {
  for (auto _ : state) {
    fx::Book book(templateBook());
    benchmark::DoNotOptimize(book.program("PROG"));
  }
}
BENCHMARK(FormulaFirstProgram)->Unit(benchmark::kMicrosecond);

void FormulaRebuildAfterInput(benchmark::State& state) {
  fx::Book book(templateBook());
  book.program("PROG");
  double size = 1.5;
  for (auto _ : state) {
    size = size == 1.5 ? 1.75 : 1.5;
    book.set("FILL IN", {4, 2}, fx::numberValue(size));
    benchmark::DoNotOptimize(book.program("PROG"));
  }
}
BENCHMARK(FormulaRebuildAfterInput)->Unit(benchmark::kMicrosecond);

}  // namespace
