// API methods of the spreadsheet formula engine. Each takes the workbook data as `book`
// ({"sheets":[{"name","cells":{"A1":content}}],"names":{"NAME":"'SHEET'!$E$30:$E$41"}}) and the
// user's inputs as `inputs` ({"FILL IN!B4": 2, "FILL IN!B9": null}: sheet and address split at
// the last "!", null empties the cell). A value is {type, value, text}: `text` as the
// spreadsheet shows it, `value` the number, text, truth or error code (null for a blank and
// for a number that is not finite).
#include <cmath>
#include <cstdint>
#include <string>

#include "api/api.h"
#include "templates/book.h"

namespace tvx::api {
namespace {

namespace fx = tvx::formula;

// A range listed value by value; beyond this the answer would not fit a page's memory.
constexpr std::uint64_t kMaxListedCells = 1000000;

fx::Value contentOf(const Json& j, const std::string& where) {
  if (j.is_number()) return fx::numberValue(j.get<double>());
  if (j.is_string()) return fx::textValue(j.get<std::string>());
  if (j.is_boolean()) return fx::booleanValue(j.get<bool>());
  throw BadArgs(where + " must be a number, a text or a boolean");
}

fx::BookData bookData(const Json& args) {
  const auto book = args.find("book");
  if (book == args.end() || !book->is_object()) throw BadArgs("'book' must be a workbook record");
  const auto sheets = book->find("sheets");
  if (sheets == book->end() || !sheets->is_array()) throw BadArgs("the book has no 'sheets' list");
  fx::BookData data;
  for (std::size_t i = 0; i < sheets->size(); ++i) {
    const Json& sheet = (*sheets)[i];
    const std::string number = "sheet " + std::to_string(i + 1);
    if (!sheet.is_object()) throw BadArgs(number + " is not a record");
    const auto name = sheet.find("name");
    if (name == sheet.end() || !name->is_string()) throw BadArgs(number + " has no name");
    fx::SheetData s;
    s.name = name->get<std::string>();
    const auto cells = sheet.find("cells");
    if (cells != sheet.end() && !cells->is_null()) {
      if (!cells->is_object())
        throw BadArgs("sheet " + s.name + ": 'cells' must map A1 addresses to contents");
      for (const auto& [key, content] : cells->items()) {
        const auto cell = fx::parseAddress(key);
        if (!cell) throw BadArgs("sheet " + s.name + ": " + key + " is not an A1 address");
        s.cells[*cell] = contentOf(content, "sheet " + s.name + " cell " + key);
      }
    }
    data.sheets.push_back(std::move(s));
  }
  const auto names = book->find("names");
  if (names != book->end() && !names->is_null()) {
    if (!names->is_object()) throw BadArgs("the book's 'names' must map names to reference texts");
    for (const auto& [name, target] : names->items()) {
      if (!target.is_string()) throw BadArgs("name " + name + " must stand for a reference text");
      data.names[name] = target.get<std::string>();
    }
  }
  return data;
}

fx::Book openBook(const Json& args) {
  fx::Book book(bookData(args));
  const auto inputs = args.find("inputs");
  if (inputs == args.end() || inputs->is_null()) return book;
  if (!inputs->is_object()) throw BadArgs("'inputs' must map SHEET!ADDRESS to values");
  for (const auto& [key, value] : inputs->items()) {
    const std::size_t bang = key.rfind('!');
    if (bang == std::string::npos) throw BadArgs("input " + key + " is not SHEET!ADDRESS");
    const std::string sheet = key.substr(0, bang);
    const std::string address = key.substr(bang + 1);
    const auto cell = fx::parseAddress(address);
    if (!cell) throw BadArgs("input " + key + ": " + address + " is not an A1 address");
    const fx::Value content = value.is_null() ? fx::blankValue() : contentOf(value, "input " + key);
    if (!book.set(sheet, *cell, content)) throw BadArgs("input " + key + ": the book has no sheet " + sheet);
  }
  return book;
}

std::string sheetArg(const fx::Book& book, const Json& args) {
  const std::string sheet = textArg(args, "sheet");
  if (auto name = book.sheetName(sheet)) return *name;
  throw BadArgs("the book has no sheet " + sheet);
}

Json numberJson(double x) {
  if (!std::isfinite(x)) return nullptr;
  if (x == std::trunc(x) && std::fabs(x) < 9007199254740992.0) return static_cast<std::int64_t>(x);
  return x;
}

Json valueJson(const fx::Value& v) {
  if (v.kind == fx::ValueKind::Range) {
    if (v.range->size() > kMaxListedCells)
      throw BadArgs("the range has " + std::to_string(v.range->size()) + " cells; at most " +
                    std::to_string(kMaxListedCells) + " are listed");
    Json values = Json::array();
    for (const fx::Value& cell : v.range->values()) values.push_back(valueJson(cell));
    return {{"type", "range"}, {"values", std::move(values)}};
  }
  Json out;
  switch (v.kind) {
    case fx::ValueKind::Number:
      out = {{"type", "number"}, {"value", numberJson(v.number)}};
      break;
    case fx::ValueKind::Text:
      out = {{"type", "text"}, {"value", v.text}};
      break;
    case fx::ValueKind::Boolean:
      out = {{"type", "boolean"}, {"value", v.boolean}};
      break;
    case fx::ValueKind::Error:
      out = {{"type", "error"}, {"value", fx::errorText(v.error)}};
      break;
    default:
      out = {{"type", "blank"}, {"value", nullptr}};
      break;
  }
  out["text"] = fx::toText(v);
  return out;
}

}  // namespace

void addFormulaMethods(Registry& m) {
  // {book, inputs} -> {sheets: [{name, cells: {A1: value}}]}: every cell with stored content
  // or an input, evaluated sheet by sheet, row by row, left to right.
  m["formulaCells"] = [](const Json& a) {
    fx::Book book = openBook(a);
    Json sheets = Json::array();
    for (const std::string& name : book.sheets()) {
      Json cells = Json::object();
      for (const fx::CellKey cell : book.filledCells(name))
        cells[fx::addressText(cell)] = valueJson(book.get(name, cell));
      sheets.push_back({{"name", name}, {"cells", std::move(cells)}});
    }
    return Json{{"sheets", std::move(sheets)}};
  };
  // {book, sheet, expr, inputs} -> value: an expression, with or without "=", as if it stood
  // on the sheet; a reference to several cells gives {type: "range", values}.
  m["formulaEval"] = [](const Json& a) {
    fx::Book book = openBook(a);
    const std::string sheet = sheetArg(book, a);
    return valueJson(book.evalExpr(textArg(a, "expr"), sheet));
  };
  // {book, sheet, inputs} -> {sheet, text}: the sheet's column A as program text.
  m["formulaProgram"] = [](const Json& a) {
    fx::Book book = openBook(a);
    const std::string sheet = sheetArg(book, a);
    return Json{{"sheet", sheet}, {"text", book.program(sheet).value_or("")}};
  };
}

}  // namespace tvx::api
