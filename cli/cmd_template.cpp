// tornavix-cli template list | read | fields | run | open | edit | export: the program templates
// from the command line. BOOK is an .xlsx/.xlsm workbook (read as the window's import reads
// it), a TemplateBook .json or builtin:KEY. Exit 1 when there is nothing to open; exit 2 with
// one line on stderr for a bad argument, a file that cannot be read or is no workbook, an
// unknown program type or built-in.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "api/api_templates.h"
#include "cli/commands.h"
#include "cli/unzip.h"

namespace tvx::cli {
namespace {

using Ordered = nlohmann::ordered_json;

// Appended to the error only when template has no subcommand. It shows only each subcommand's
// required options, while the full list lives in main's table.
const char* kTemplateUsage =
    "template list | read BOOK | fields BOOK | run BOOK | open BOOK | edit BOOK --type T --lines FILE | "
    "export BOOK --out FILE.xlsx";

// What loadBook returns for any BOOK form. book is the TemplateBook record sent to each later
// template call. key is the built-in key, the .json file's stem, or the key the workbook import
// answers. message and warning are filled only by the workbook import, and file is true only on
// that route.
struct LoadedBook {
  api::Json book;
  std::string key;
  std::string message;  ///< for a file: "Imported … – n program types"
  std::string warning;
  bool file = false;
};

// Extension with its dot and with ASCII capitals lowered, so "Parts.XLSM" gives ".xlsm". Other
// bytes are unchanged, and a path without an extension gives an empty string.
std::string lowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return ext;
}

// A failed answer (ok missing or false) becomes a UsageError carrying its err text, so runTemplate
// prints that one line and exits 2.
api::Json answerOrFail(const char* method, const api::Json& request) {
  const api::Json answer = api::call(method, request);
  if (!answer.value("ok", false)) throw UsageError(answer.value("err", std::string("failed")));
  return answer;
}

// Three routes. "builtin:KEY" asks templateBuiltin for the text after the eight-character prefix.
// A JSON file is parsed and passed through templateRead. A workbook is unzipped and its parts sent
// to templateImport. readInput lets BOOK be "-" for standard input.
LoadedBook loadBook(const std::string& source) {
  LoadedBook loaded;
  if (source.rfind("builtin:", 0) == 0) {
    const std::string key = source.substr(8);
    const api::Json answer = api::call("templateBuiltin", {{"key", key}});
    if (!answer.value("ok", false)) throw UsageError("there is no built-in workbook " + key);
    loaded.book = answer.at("book");
    loaded.key = key;
    return loaded;
  }
  const std::string bytes = readInput(source);
  const std::string ext = lowerExtension(source);
  // A zip is recognised by extension, or by bytes starting with "PK" when the name is not .json.
  // So "-" fed a workbook is unzipped, while a file named .json is always parsed as JSON.
  const bool workbook = ext == ".xlsx" || ext == ".xlsm" || (ext != ".json" && bytes.rfind("PK", 0) == 0);
  if (!workbook) {
    // Parsed without exceptions; a discarded value marks text that is not JSON.
    const api::Json j = api::Json::parse(bytes, nullptr, false);
    if (j.is_discarded()) {
      // Only a .json name gets the JSON message. Any other name, such as "book.txt" or stdin text,
      // failed both routes and is reported as not an Excel file.
      if (ext == ".json") throw UsageError("BOOK " + source + " is not JSON");
      throw UsageError("This is not an Excel .xlsx file");
    }
    // The parsed file is handed to templateRead, and the book kept is the one in its answer, not
    // the raw JSON.
    const api::Json answer = answerOrFail("templateRead", {{"book", j}});
    loaded.book = answer.at("book");
    loaded.key = std::filesystem::path(source).stem().string();
    return loaded;
  }
  const std::string name = std::filesystem::path(source).filename().string();
  // Only entries whose names end in .xml or .rels are extracted and sent on; other parts of the
  // archive are left out.
  const UnzipResult zip = unzip(bytes, [](const std::string& path) {
    return path.size() > 4 &&
           (path.compare(path.size() - 4, 4, ".xml") == 0 || path.compare(path.size() - 5, 5, ".rels") == 0);
  });
  // NotZip and Damaged give different messages. Damaged adds the unzip detail after "Could not
  // read that file: ".
  if (zip.status == UnzipResult::Status::NotZip) throw UsageError("This is not an Excel .xlsx file");
  if (zip.status == UnzipResult::Status::Damaged) throw UsageError("Could not read that file: " + zip.detail);
  // Each kept entry becomes path → text in parts, the form templateImport takes along with the
  // bare file name.
  api::Json parts = api::Json::object();
  for (const auto& [path, text] : zip.entries) parts[path] = text;
  const api::Json answer = answerOrFail("templateImport", {{"file", name}, {"parts", std::move(parts)}});
  loaded.book = answer.at("book");
  loaded.key = answer.at("key");
  loaded.message = answer.value("message", "");
  loaded.warning = answer.value("warning", "");
  loaded.file = true;
  return loaded;
}

// ordered_json keeps keys in the order the branches write them. The replace handler turns invalid
// UTF-8 into replacement characters instead of throwing. The function always returns 0.
int print(const Ordered& out) {
  std::cout << out.dump(-1, ' ', false, Ordered::error_handler_t::replace) << "\n";
  return 0;
}

// Each branch either prints and returns 0, returns 1 (only open, when there is nothing to open),
// or throws UsageError for runTemplate to report.
int runTemplateCommand(const Args& given) {
  if (given.empty()) throw UsageError(std::string("template needs a subcommand: ") + kTemplateUsage);
  const std::string sub = given[0];
  Args args(given.begin() + 1, given.end());
  if (sub == "list") {
    if (!args.empty()) throw UsageError("template list takes no arguments");
    const api::Json answer = answerOrFail("templateList", api::Json::object());
    Ordered books = Ordered::array();
    // Only key, title, input and types are copied from each built-in book, in that order.
    for (const api::Json& b : answer.at("books"))
      books.push_back(Ordered{{"key", b.at("key")},
                              {"title", b.at("title")},
                              {"input", b.at("input")},
                              {"types", b.at("types")}});
    return print(Ordered{{"books", std::move(books)}});
  }
  if (sub == "read") {
    const LoadedBook loaded = loadBook(onlyPositional(args, "BOOK"));
    // The loaded book goes through templateRead again, and book, input and types are printed from
    // that answer.
    const api::Json answer = answerOrFail("templateRead", {{"book", loaded.book}});
    Ordered out = {{"key", loaded.key},
                   {"book", answer.at("book")},
                   {"input", answer.at("input")},
                   {"types", answer.at("types")}};
    // message is printed for a workbook file even when empty; warning is printed only when
    // non-empty.
    if (loaded.file) out["message"] = loaded.message;
    if (!loaded.warning.empty()) out["warning"] = loaded.warning;
    return print(out);
  }
  if (sub == "fields" || sub == "run" || sub == "open") {
    // --settings is taken out only for open. For fields and run it stays in the list, and
    // onlyPositional then rejects it as an unknown option.
    const std::string settings = sub == "open" ? takeOption(args, "--settings") : "";
    Args rest = args;
    // The options first, so that the one positional left is BOOK.
    std::string type = takeOption(rest, "--type");
    const std::string inputs = takeOption(rest, "--inputs");
    const std::string macros = takeOption(rest, "--macros");
    const LoadedBook loaded = loadBook(onlyPositional(rest, "BOOK"));
    // Only the given options are sent. Without --type the engine chooses, which the usage text
    // describes as the first program type.
    api::Json r = {{"book", loaded.book}};
    if (!type.empty()) r["type"] = type;
    if (!inputs.empty()) r["inputs"] = jsonFile(inputs, "--inputs");
    if (!macros.empty()) r["macros"] = jsonFile(macros, "--macros");
    if (!settings.empty()) r["settings"] = jsonFile(settings, "--settings");
    if (sub == "fields") {
      const api::Json a = answerOrFail("templateFields", r);
      return print(Ordered{{"input", a.at("input")}, {"type", a.at("type")}, {"fields", a.at("fields")}});
    }
    if (sub == "run") {
      const api::Json a = answerOrFail("templateRun", r);
      return print(Ordered{{"type", a.at("type")},
                           {"text", a.at("text")},
                           {"lines", a.at("lines")},
                           {"errors", a.at("errors")},
                           {"info", a.at("info")}});
    }
    const api::Json a = answerOrFail("templateOpen", r);
    // A non-zero blank means nothing to open. The message goes to stderr with exit 1, which is
    // separate from the exit 2 of usage errors.
    if (a.value("blank", 0) != 0) {
      std::cerr << "tornavix-cli: " << a.value("message", std::string("Nothing to open")) << "\n";
      return 1;
    }
    return print(Ordered{{"text", a.at("text")},
                         {"tools", a.at("tools")},
                         {"settings", a.at("settings")},
                         {"message", a.at("message")}});
  }
  // Both options are checked before BOOK is read, so a missing option is reported without touching
  // the file. The whole --lines file becomes the type's new column A text.
  if (sub == "edit") {
    const std::string type = takeOption(args, "--type");
    const std::string lines = takeOption(args, "--lines");
    if (type.empty()) throw UsageError("template edit needs --type T");
    if (lines.empty()) throw UsageError("template edit needs --lines FILE");
    const LoadedBook loaded = loadBook(onlyPositional(args, "BOOK"));
    const api::Json a = answerOrFail("templateSaveLines",
                                     {{"book", loaded.book}, {"type", type}, {"text", readInput(lines)}});
    // When the answer carries no book, the loaded book is printed unchanged.
    return print(
        Ordered{{"book", a.contains("book") ? a.at("book") : loaded.book}, {"message", a.at("message")}});
  }
  // templateExport is called directly and fills bytes with the workbook. Its BadArgs errors become
  // usage errors (exit 2).
  if (sub == "export") {
    const std::string out = takeOption(args, "--out");
    if (out.empty()) throw UsageError("template export needs --out FILE.xlsx");
    const std::string inputs = takeOption(args, "--inputs");
    const std::string macros = takeOption(args, "--macros");
    const LoadedBook loaded = loadBook(onlyPositional(args, "BOOK"));
    api::Json r = {{"book", loaded.book}};
    if (!inputs.empty()) r["inputs"] = jsonFile(inputs, "--inputs");
    if (!macros.empty()) r["macros"] = jsonFile(macros, "--macros");
    std::string bytes;
    api::Json answer;
    try {
      answer = api::templateExport(r, bytes);
    } catch (const api::BadArgs& e) {
      throw UsageError(e.what());
    }
    // Written aside and renamed, so a failed write never leaves half a file under the name.
    const std::string aside = out + ".part";
    {
      // Binary mode writes the bytes unchanged. The stream check after the write catches a failed
      // open as well as a failed write.
      std::ofstream file(aside, std::ios::binary);
      file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      if (!file) throw UsageError("cannot write " + out);
    }
    std::error_code ec;
    // The error_code form reports a failed rename instead of throwing. Removing the .part file
    // reuses ec, so a failed removal is ignored.
    std::filesystem::rename(aside, out, ec);
    if (ec) {
      std::filesystem::remove(aside, ec);
      throw UsageError("cannot write " + out);
    }
    // Reports the file name and byte count from the export answer, not the path that was written.
    return print(Ordered{{"file", answer.at("file")}, {"bytes", answer.at("bytes")}});
  }
  throw UsageError("unknown template subcommand: " + sub);
}

}  // namespace

// Template catches its own usage errors and prints just one line, without the usage text main
// would add, then exits 2. This includes errors thrown by readInput and jsonFile inside the
// subcommands.
int runTemplate(const Args& args) {
  try {
    return runTemplateCommand(args);
  } catch (const UsageError& e) {
    std::cerr << "tornavix-cli: " << e.what() << "\n";
    return 2;
  }
}

}  // namespace tvx::cli
