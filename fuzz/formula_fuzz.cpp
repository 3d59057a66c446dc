// Formula text: a sheet whose column A holds the input's lines (formulas, numbers, texts), every
// cell evaluated, and the first line also as a free expression. Evaluation ends (cycles and deep
// nesting answered as errors) and the answer is finite JSON.
#include <cstdint>
#include <string>

#include "api/api.h"
#include "engine/lexer.h"
#include "props.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto lines = splitLines(text);
  api::Json cells = api::Json::object();
  for (size_t i = 0; i < lines.size() && i < 200; ++i) {
    const std::string line(lines[i]);
    char* end = nullptr;
    const double number = std::strtod(line.c_str(), &end);
    if (!line.empty() && end == line.c_str() + line.size() && std::isfinite(number))
      cells["A" + std::to_string(i + 1)] = number;
    else
      cells["A" + std::to_string(i + 1)] = line;
  }
  const api::Json book = {{"sheets", {{{"name", "S"}, {"cells", cells}}, {{"name", "FILL IN"}}}},
                          {"names", {{"NAME", "'S'!$A$1:$A$9"}}}};
  const fuzz::TimeBudget budget(size);
  const api::Json all = api::call("formulaCells", {{"book", book}, {"inputs", api::Json::object()}});
  fuzz::checkJson(all, "formulaCells");
  const api::Json one = api::call("formulaEval", {{"book", book},
                                                  {"sheet", "S"},
                                                  {"expr", lines.empty() ? "" : std::string(lines[0])},
                                                  {"inputs", api::Json::object()}});
  fuzz::checkJson(one, "formulaEval");
  const api::Json program =
      api::call("formulaProgram", {{"book", book}, {"sheet", "S"}, {"inputs", api::Json::object()}});
  fuzz::checkJson(program, "formulaProgram");
  budget.check("evaluating the sheet");
  return 0;
}
