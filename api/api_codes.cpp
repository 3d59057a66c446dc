// API methods of the code dictionary: the library, the help line, the Code Library dialog
// and the user's own M codes. Every method takes the user's codes as `mine`
// ({"24": "Chip conveyor on"}) and, where a row depends on it, `machine` ("lathe" or "mill").
#include <cctype>
#include <sstream>

#include "api/api.h"
#include "api/args.h"
#include "engine/codes.h"

namespace tvx::api {
namespace {

MachineKind machineArg(const Json& args) {
  const std::string machine = textArg(args, "machine", "lathe");
  if (machine == "lathe") return MachineKind::Lathe;
  if (machine == "mill") return MachineKind::Mill;
  throw BadArgs("'machine' must be lathe or mill, not " + machine);
}

// The user's own codes, read as every method reads them (api/args.h).
UserCodes mineArg(const Json& args) { return userCodesArg(args, "mine"); }

Json entryJson(const CodeEntry& e) {
  Json blocks = Json::array();
  for (const CodeBlock& block : e.b) {
    Json fields = Json::array();
    for (const CodeField& f : block) fields.push_back({{"l", f.l}, {"d", f.d}});
    blocks.push_back(std::move(fields));
  }
  return {{"key", entryKey(e)},     {"id", e.id},     {"name", e.name}, {"type", e.type},
          {"b", std::move(blocks)}, {"note", e.note}, {"p", e.p},       {"mine", e.mine ? 1 : 0}};
}

Json entriesJson(const std::vector<const CodeEntry*>& entries) {
  Json out = Json::array();
  for (const CodeEntry* e : entries) out.push_back(entryJson(*e));
  return out;
}

const CodeEntry* entryByKey(const std::vector<CodeEntry>& list, const std::string& key) {
  for (const CodeEntry& e : list)
    if (entryKey(e) == key) return &e;
  throw BadArgs("no code " + key + " in the list");
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  if (!text.empty() && text.back() == '\n') lines.emplace_back();
  if (text.empty()) lines.emplace_back();
  return lines;
}

int lineArg(const Json& args) {
  const double line = numberArg(args, "line");
  if (line != static_cast<int>(line)) throw BadArgs("'line' must be a whole number");
  return static_cast<int>(line);
}

}  // namespace

void addCodeMethods(Registry& m) {
  // {mine} -> {list}: the working list.
  m["codeList"] = [](const Json& a) {
    const auto list = codeList(mineArg(a));
    Json out = Json::array();
    for (const CodeEntry& e : list) out.push_back(entryJson(e));
    return Json{{"list", std::move(out)}};
  };
  // {code, machine, mine} -> {entry}: the entry of a code for the machine, null when unknown.
  m["codeEntry"] = [](const Json& a) {
    const auto list = codeList(mineArg(a));
    const CodeEntry* e = codeEntry(list, textArg(a, "code"), machineArg(a));
    return Json{{"entry", e ? entryJson(*e) : Json()}};
  };
  // {query, mine} -> {list}: the rows that match the Code Library's search text.
  m["codeSearch"] = [](const Json& a) {
    const auto list = codeList(mineArg(a));
    return Json{{"list", entriesJson(searchCodes(list, textArg(a, "query", "")))}};
  };
  // {mine} -> {codes}: the M numbers the interpreter does not flag.
  m["knownMCodes"] = [](const Json& a) {
    const std::set<int> known = knownMCodes(mineArg(a));
    return Json{{"codes", Json(std::vector<int>(known.begin(), known.end()))}};
  };
  // {line} -> {codes}: the G and M codes of one line ("G1", "M8").
  m["lineCodes"] = [](const Json& a) { return Json{{"codes", lineCodes(textArg(a, "line"))}}; };
  // {key, values: [[text per field] per block], semi, mine} -> {lines}: what the form builds;
  // with semi, every line gets the end-of-block ";" that the editor would add.
  m["codeBuild"] = [](const Json& a) {
    const auto list = codeList(mineArg(a));
    const CodeEntry* e = entryByKey(list, textArg(a, "key"));
    std::vector<std::vector<std::string>> values;
    if (auto it = a.find("values"); it != a.end() && !it->is_null()) {
      if (!it->is_array()) throw BadArgs("'values' must be a list of blocks");
      for (const Json& block : *it) {
        if (!block.is_array()) throw BadArgs("'values' must hold one list of texts per block");
        std::vector<std::string> texts;
        for (const Json& v : block)
          texts.push_back(v.is_string() ? v.get<std::string>() : v.is_null() ? "" : v.dump());
        values.push_back(std::move(texts));
      }
    }
    std::vector<std::string> lines = buildLines(*e, values);
    const auto semi = a.find("semi");
    if (semi != a.end() && (*semi == true || *semi == 1)) {
      for (std::string& line : lines) line += ";";
    }
    return Json{{"lines", lines}};
  };
  // {line, machine, mine} -> the help line: {main, block, blocks, fields, others}.
  m["codeHelpLine"] = [](const Json& a) {
    const auto list = codeList(mineArg(a));
    const CodeHelp help = codeHelpLine(list, textArg(a, "line"), machineArg(a));
    if (!help.main) return Json{{"main", Json()}};
    Json fields = Json::array();
    for (const HelpField& f : help.fields)
      fields.push_back({{"l", f.l}, {"d", f.d}, {"shown", f.shown}, {"has", f.has ? 1 : 0}});
    return Json{{"main", entryJson(*help.main)},
                {"block", help.block + 1},
                {"blocks", help.main->b.size()},
                {"fields", std::move(fields)},
                {"others", entriesJson(help.others)}};
  };
  // {line, letter} -> {line, caret}: the line with the letter added at the end of its code.
  m["codeInsertField"] = [](const Json& a) {
    const std::string letter = textArg(a, "letter");
    if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0])))
      throw BadArgs("'letter' must be one address letter");
    const FieldInsert r = insertFieldLetter(textArg(a, "line"), letter[0]);
    return Json{{"line", r.line}, {"caret", r.caret}};
  };
  // {text, line, machine, mine} -> {items: [{label, code, known}]}: the editor menu's help entries.
  m["codeHelpMenu"] = [](const Json& a) {
    const auto list = codeList(mineArg(a));
    Json items = Json::array();
    for (const HelpMenuItem& item :
         codeHelpMenu(list, splitLines(textArg(a, "text")), lineArg(a), machineArg(a)))
      items.push_back(
          {{"label", item.label}, {"code", item.code}, {"known", item.known ? 1 : 0}, {"key", item.key}});
    return Json{{"items", std::move(items)}};
  };
  // {number, text} -> {n, text, message}, or ok false with what to fix: the "Add / update" check.
  m["myCodeCheck"] = [](const Json& a) {
    const MyCodeInput in = readMyCode(textArg(a, "number", ""), textArg(a, "text", ""));
    if (!in.ok) return Json{{"ok", false}, {"err", in.message}};
    return Json{{"n", in.n}, {"text", in.text}, {"message", in.message}};
  };
}

}  // namespace tvx::api
