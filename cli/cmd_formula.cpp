// tornavix-cli formula cells | eval | program: a template workbook evaluated from the command
// line. Formula errors are values (exit 0); a bad argument or file is one line on stderr and
// exit 2.
#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "templates/formula_value.h"

namespace tvx::cli {
namespace {

using Ordered = nlohmann::ordered_json;

const char* kFormulaUsage =
    "formula cells BOOK.json [--inputs IN.json] | formula eval BOOK.json --sheet NAME --expr EXPR "
    "[--inputs IN.json] | formula program BOOK.json --sheet NAME [--inputs IN.json]";

// A value record with its fields in reading order: type, value, text.
Ordered orderedValue(const api::Json& v) {
  Ordered out;
  out["type"] = v.at("type");
  if (v.contains("values")) {
    out["values"] = Ordered::array();
    for (const api::Json& cell : v.at("values")) out["values"].push_back(orderedValue(cell));
    return out;
  }
  out["value"] = v.at("value");
  out["text"] = v.at("text");
  return out;
}

// The cells of a sheet row by row, left to right, as they were evaluated.
Ordered orderedCells(const api::Json& cells) {
  std::vector<std::pair<formula::CellKey, std::string>> order;
  for (const auto& [address, value] : cells.items())
    if (const auto cell = formula::parseAddress(address)) order.emplace_back(*cell, address);
  std::sort(order.begin(), order.end());
  Ordered out = Ordered::object();
  for (const auto& [cell, address] : order) out[address] = orderedValue(cells.at(address));
  return out;
}

int print(const Ordered& out) {
  std::cout << out.dump(-1, ' ', false, Ordered::error_handler_t::replace) << "\n";
  return 0;
}

int runFormulaCommand(const Args& given) {
  if (given.empty()) throw UsageError(std::string("formula needs a subcommand: ") + kFormulaUsage);
  const std::string sub = given[0];
  if (sub != "cells" && sub != "eval" && sub != "program")
    throw UsageError("unknown formula subcommand: " + sub);
  Args args(given.begin() + 1, given.end());
  const std::string inputsPath = takeOption(args, "--inputs");
  std::string sheet;
  std::string expr;
  if (sub != "cells") {
    sheet = takeOption(args, "--sheet");
    if (sheet.empty()) throw UsageError("formula " + sub + " needs --sheet NAME");
  }
  if (sub == "eval") {
    expr = takeOption(args, "--expr");
    if (expr.empty()) throw UsageError("formula eval needs --expr EXPR");
  }
  const std::string bookPath = onlyPositional(args, "BOOK.json");
  if (bookPath == "-" && inputsPath == "-") throw UsageError("BOOK.json and --inputs cannot both be -");
  api::Json request = {{"book", jsonFile(bookPath, "BOOK.json")}};
  if (!inputsPath.empty()) request["inputs"] = jsonFile(inputsPath, "--inputs");
  if (!sheet.empty()) request["sheet"] = sheet;
  if (!expr.empty()) request["expr"] = expr;
  const char* method = sub == "cells" ? "formulaCells" : sub == "eval" ? "formulaEval" : "formulaProgram";
  const api::Json answer = api::call(method, request);
  // Everything the engine refuses here is the book, the inputs or an argument: a usage error.
  if (!answer.value("ok", false)) throw UsageError(answer.value("err", std::string("failed")));
  if (sub == "eval") return print(orderedValue(answer));
  if (sub == "program") return print(Ordered{{"sheet", answer.at("sheet")}, {"text", answer.at("text")}});
  Ordered sheets = Ordered::array();
  for (const api::Json& s : answer.at("sheets"))
    sheets.push_back(Ordered{{"name", s.at("name")}, {"cells", orderedCells(s.at("cells"))}});
  return print(Ordered{{"sheets", std::move(sheets)}});
}

}  // namespace

int runFormula(const Args& args) {
  // One line on stderr, without the general usage text, so scripts can show it as it is.
  try {
    return runFormulaCommand(args);
  } catch (const UsageError& e) {
    std::cerr << "tornavix-cli: " << e.what() << "\n";
    return 2;
  }
}

}  // namespace tvx::cli
