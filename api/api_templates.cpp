// API methods of the program templates. A workbook crosses as a TemplateBook record:
//   {title, file, names: {NAME: "'FILL IN'!$K$30:$L$37"},
//    sheets: [{name, cells: {A1: content}, dv: [{type, f1, sqref}]}],
//    opts: {B7: [[1, "STEEL"], …]}, showIf: {E15: {cell: "E10", values: ["U"]}},
//    macPick: {B20: "Centers"}, tools: [ToolEntry], groups: [{head, only, cells}],
//    edited: 0|1, orig: {title, sheets}}
// The user's inputs of one workbook are its `TPV` map: {"FILL IN!B2": 6.25 (null: emptied),
// "_mac:FILL IN!B20": macro id, "_sec:{heading}[@R]": 1|0}. The macro library is
// {folders, items: [{id, f, name, code}]}.
#include "api/api_templates.h"

#include <cmath>
#include <cstdint>

#include "api/api_tools.h"
#include "api/args.h"
#include "api/settings_json.h"
#include "machine/settings.h"
#include "templates/builtin_templates.h"
#include "templates/template_edit.h"
#include "templates/xlsx_read.h"
#include "templates/xlsx_write.h"

namespace tvx::api {
namespace {

namespace tp = tvx::templates;
namespace fx = tvx::formula;

Json contentJson(const fx::Value& v) {
  switch (v.kind) {
    case fx::ValueKind::Number:
      if (!std::isfinite(v.number)) return nullptr;
      // The whole-number test compares the value with its truncation, so -3.0 passes and -3.5 does
      // not. Values at or above the bound stay doubles even when whole.
      if (v.number == std::trunc(v.number) && std::fabs(v.number) < 9007199254740992.0)
        return static_cast<std::int64_t>(v.number);
      return v.number;
    case fx::ValueKind::Text:
      return v.text;
    case fx::ValueKind::Boolean:
      return v.boolean;
    case fx::ValueKind::Error:
      return fx::errorText(v.error);
    default:
      return nullptr;
  }
}

// A value shown in a box or a record field: "" for a blank.
Json shownJson(const fx::Value& v) {
  // Blanks, non-finite numbers and unknown kinds all come back from contentJson as null, so each
  // of them is shown as "".
  Json j = contentJson(v);
  return j.is_null() ? Json("") : j;
}

// Reads one cell content back as the inverse of contentJson: null becomes a blank and any JSON
// number becomes a double. Texts and truths map to their kinds. Arrays and records throw BadArgs,
// with `where` naming the cell or rule in the message. Texts are taken literally here, with no
// typing.
fx::Value contentFrom(const Json& j, const std::string& where) {
  if (j.is_null()) return fx::blankValue();
  if (j.is_number()) return fx::numberValue(j.get<double>());
  if (j.is_string()) return fx::textValue(j.get<std::string>());
  if (j.is_boolean()) return fx::booleanValue(j.get<bool>());
  throw BadArgs(where + " must be a number, a text, a truth or null");
}

// Treats an absent key and an explicit null alike by returning nullptr, so every optional section
// read below counts a null field as "not given". The pointer stays valid only while `j` lives.
const Json* member(const Json& j, const char* name) {
  const auto it = j.find(name);
  return it == j.end() || it->is_null() ? nullptr : &*it;
}

// An absent or null member gives an empty text rather than an error. Callers that need a value,
// like a sheet name, check for the empty text afterwards.
std::string textMember(const Json& j, const char* name, const std::string& where) {
  const Json* m = member(j, name);
  if (!m) return {};
  if (!m->is_string()) throw BadArgs(where + ": '" + name + "' must be a text");
  return m->get<std::string>();
}

// True for true or for any nonzero number. Anything else gives false without an error, including a
// text like "1" and an absent member.
bool flagMember(const Json& j, const char* name) {
  const Json* m = member(j, name);
  if (!m) return false;
  if (m->is_boolean()) return m->get<bool>();
  return m->is_number() && m->get<double>() != 0;
}

// Throws on a non-list or on any element that is not a text. An empty list is accepted and gives
// an empty vector.
std::vector<std::string> textList(const Json& j, const std::string& where) {
  if (!j.is_array()) throw BadArgs(where + " must be a list of texts");
  std::vector<std::string> out;
  for (const Json& t : j) {
    if (!t.is_string()) throw BadArgs(where + " must be a list of texts");
    out.push_back(t.get<std::string>());
  }
  return out;
}

// Until a sheet's name is read, errors name it by its 1-based position, as in "sheet 2 is not a
// record". After that they use the name. `where` is used only when the whole value is not a list.
std::vector<tp::TemplateSheet> sheetsFrom(const Json& list, const std::string& where) {
  if (!list.is_array()) throw BadArgs(where + " must be a list of sheets");
  std::vector<tp::TemplateSheet> sheets;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Json& s = list[i];
    const std::string number = "sheet " + std::to_string(i + 1);
    if (!s.is_object()) throw BadArgs(number + " is not a record");
    tp::TemplateSheet sheet;
    sheet.name = textMember(s, "name", number);
    if (sheet.name.empty()) throw BadArgs(number + " has no name");
    if (const Json* cells = member(s, "cells")) {
      if (!cells->is_object())
        throw BadArgs("sheet " + sheet.name + ": 'cells' must map A1 addresses to contents");
      for (const auto& [key, content] : cells->items()) {
        // Each key must parse as an A1 address or the whole read fails. If two keys parse to the
        // same cell, the later one overwrites the earlier through the map assignment.
        const auto cell = fx::parseAddress(key);
        if (!cell) throw BadArgs("sheet " + sheet.name + ": " + key + " is not an A1 address");
        sheet.cells[*cell] = contentFrom(content, "sheet " + sheet.name + " cell " + key);
      }
    }
    if (const Json* dv = member(s, "dv")) {
      if (!dv->is_array()) throw BadArgs("sheet " + sheet.name + ": 'dv' must be a list");
      for (const Json& v : *dv) {
        if (!v.is_object()) throw BadArgs("sheet " + sheet.name + ": a validation is not a record");
        const std::string w = "sheet " + sheet.name + " validation";
        // Missing validation fields become empty texts. The three texts are given in the same
        // type, f1, sqref order that sheetsJson writes back.
        sheet.dv.push_back({textMember(v, "type", w), textMember(v, "f1", w), textMember(v, "sqref", w)});
      }
    }
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

// The inverse of sheetsFrom: blank cells go out as null, which contentFrom reads back as blank.
// `dv` is left out when a sheet has no validations, which sheetsFrom accepts because `dv` is
// optional.
Json sheetsJson(const std::vector<tp::TemplateSheet>& sheets) {
  Json list = Json::array();
  for (const tp::TemplateSheet& sheet : sheets) {
    Json cells = Json::object();
    for (const auto& [cell, content] : sheet.cells) cells[fx::addressText(cell)] = contentJson(content);
    Json s = {{"name", sheet.name}, {"cells", std::move(cells)}};
    if (!sheet.dv.empty()) {
      Json dv = Json::array();
      for (const tp::Validation& v : sheet.dv)
        dv.push_back({{"type", v.type}, {"f1", v.f1}, {"sqref", v.sqref}});
      s["dv"] = std::move(dv);
    }
    list.push_back(std::move(s));
  }
  return list;
}

// Splits the TPV map by key prefix. Keys starting "_mac:" lose the prefix, so "_mac:FILL IN!B20"
// is stored as "FILL IN!B20", and empty or non-text ids are dropped silently. Keys starting
// "_sec:" keep their whole key with a truthy flag. Every other key must contain '!' and holds a
// cell content. A null `j` gives empty inputs.
tp::InputValues inputsFrom(const Json* j) {
  tp::InputValues in;
  if (!j) return in;
  if (!j->is_object()) throw BadArgs("'inputs' must map SHEET!ADDRESS to values");
  for (const auto& [key, value] : j->items()) {
    // rfind with start position 0 can only match at the front, so this is a starts-with test. The
    // same test is used for "_sec:" below.
    if (key.rfind("_mac:", 0) == 0) {
      if (value.is_string() && !value.get<std::string>().empty())
        in.macros[key.substr(5)] = value.get<std::string>();
      continue;
    }
    if (key.rfind("_sec:", 0) == 0) {
      // Section keys keep their "_sec:" prefix, unlike macro keys, because inputsJson writes them
      // back as they are. Macro keys have the prefix added again when written.
      in.sections[key] =
          value.is_boolean() ? value.get<bool>() : value.is_number() && value.get<double>() != 0;
      continue;
    }
    if (key.find('!') == std::string::npos) throw BadArgs("input " + key + " is not SHEET!ADDRESS");
    in.cells[key] = contentFrom(value, "input " + key);
  }
  return in;
}

// Rebuilds the TPV map from the three parts, re-adding "_mac:" to macro keys and writing section
// flags as 1 or 0. Emptied cells hold blanks, so they go out as null, matching the "null: emptied"
// form the session reads.
Json inputsJson(const tp::InputValues& in) {
  Json j = Json::object();
  for (const auto& [key, value] : in.cells) j[key] = contentJson(value);
  for (const auto& [key, id] : in.macros) j["_mac:" + key] = id;
  for (const auto& [key, open] : in.sections) j[key] = open ? 1 : 0;
  return j;
}

// Reads the macro library. Folders must be texts, but items that are not records are skipped
// silently instead of failing the call. Missing id, f, name or code fields become empty texts. A
// null pointer gives an empty library.
tp::MacroLibrary macrosFrom(const Json* j) {
  tp::MacroLibrary lib;
  if (!j) return lib;
  if (!j->is_object()) throw BadArgs("'macros' must be a macro library {folders, items}");
  if (const Json* folders = member(*j, "folders"))
    lib.folders = textList(*folders, "the library's 'folders'");
  if (const Json* items = member(*j, "items")) {
    if (!items->is_array()) throw BadArgs("the library's 'items' must be a list");
    for (const Json& m : *items) {
      if (!m.is_object()) continue;
      const std::string w = "macro";
      lib.items.push_back({textMember(m, "id", w), textMember(m, "f", w), textMember(m, "name", w),
                           textMember(m, "code", w)});
    }
  }
  return lib;
}

// An absent `book` and a null one both throw, since member treats them alike.
tp::TemplateBook bookArg(const Json& args) {
  const Json* book = member(args, "book");
  if (!book) throw BadArgs("'book' must be a TemplateBook record");
  return templateBookFromJson(*book);
}

const std::vector<std::string> typesOf(const tp::TemplateBook& book) { return tp::programTypes(book); }

// The program type named by `type` (as the book spells it), or the first one when absent.
std::string typeArg(const tp::TemplateBook& book, const Json& args) {
  // With no type named, the first program type is used, and a book with none fails. A named type
  // must find a sheet, and that sheet's name must also be among the program types. So a sheet that
  // is not a program type still throws.
  const std::vector<std::string> types = typesOf(book);
  const std::string wanted = textArg(args, "type", "");
  if (wanted.empty()) {
    if (types.empty()) throw BadArgs("the workbook has no program type");
    return types.front();
  }
  if (const tp::TemplateSheet* sheet = tp::findSheet(book, wanted)) {
    for (const std::string& t : types)
      if (t == sheet->name) return t;
  }
  throw BadArgs("the workbook has no program type " + wanted);
}

// Each choice goes out as a two-element [value, label] array, the form templateBookFromJson reads
// back at the `opts` check.
Json choicesJson(const std::vector<tp::Choice>& choices) {
  Json list = Json::array();
  for (const tp::Choice& c : choices) list.push_back(Json::array({shownJson(c.value), c.label}));
  return list;
}

// Builds one of two shapes. A heading field gives its heading, column, shown flag and title, plus
// tick state, sub-text and key only when it opens a section. Any other field gives its address,
// label, cell value, validation and the view's value, control, choices and tag. Flags are written
// as 1 or 0, and the column char becomes a one-char text.
Json fieldJson(const tp::FieldView& view) {
  const tp::FormField& f = view.field;
  Json j;
  if (f.heading) {
    j = {{"head", f.head}, {"col", std::string(1, f.col)}};
    if (f.only) j["only"] = *f.only;
    j["shown"] = view.shown ? 1 : 0;
    j["section"] = view.section ? 1 : 0;
    j["title"] = view.title;
    if (view.section) {
      j["ticked"] = view.ticked ? 1 : 0;
      j["sub"] = view.sub;
      j["key"] = view.sectionKey;
    }
    return j;
  }
  j = {{"addr", f.addr},
       {"label", f.label},
       {"caption", view.caption},
       {"v", shownJson(f.v)},
       {"col", std::string(1, f.col)},
       {"note", view.field.note}};
  if (f.only) j["only"] = *f.only;
  if (f.dv) j["dv"] = {{"type", f.dv->type}, {"f1", f.dv->f1}, {"sqref", f.dv->sqref}};
  j["shown"] = view.shown ? 1 : 0;
  j["value"] = shownJson(view.value);
  j["changed"] = view.changed ? 1 : 0;
  j["control"] = view.control == tp::Control::Select ? "select" : "text";
  j["choices"] = choicesJson(view.choices);
  j["tag"] = view.tag;
  j["hint"] = view.tagHint;
  j["numeric"] = view.numeric ? 1 : 0;
  // The macro id is sent only when the tag starts with this mark. rfind at position 0 compares the
  // mark's UTF-8 bytes at the front of the tag.
  if (!view.tag.empty() && view.tag.rfind("📂", 0) == 0) j["macro"] = view.macro;
  return j;
}

// Fields keep the order session.form returns. The answer also names the session's input sheet and
// the type actually used.
Json formJson(tp::TemplateSession& session, const std::string& type) {
  Json fields = Json::array();
  for (const tp::FieldView& view : session.form(type)) fields.push_back(fieldJson(view));
  return {{"input", session.inputSheet()}, {"type", type}, {"fields", std::move(fields)}};
}

Json programJson(const tp::GeneratedProgram& p, const std::string& type) {
  return {{"type", type}, {"text", p.text}, {"lines", p.lines}, {"errors", p.errors}, {"info", p.info}};
}

// A blank result carries only its message. Any other result also carries the program text, the
// tool table, the settings and whether it was sized.
Json openJson(const tp::OpenedProgram& o) {
  if (o.blank) return {{"blank", 1}, {"message", o.message}};
  return {{"blank", 0},
          {"sized", o.sized ? 1 : 0},
          {"text", o.text},
          {"tools", toolTableJson(o.tools)},
          {"settings", settingsJson(o.settings)},
          {"message", o.message}};
}

// Only `book` is required. `inputs` and `macros` may be absent or null and then start empty.
tp::TemplateSession sessionFrom(const Json& args) {
  return tp::TemplateSession(bookArg(args), inputsFrom(member(args, "inputs")),
                             macrosFrom(member(args, "macros")));
}

// Every session method except "select" goes through here. Before a select, they throw BadArgs,
// which templateSessionCall answers with ok false.
tp::TemplateSession& openSession(TemplateState& state) {
  if (!state.session) throw BadArgs("no workbook is selected");
  return *state.session;
}

// `changed` is 1 only when the edit produced a new book. The whole new book is then sent back for
// the caller to store, and it is absent otherwise.
Json editAnswer(const tp::EditResult& r) {
  Json j = {{"message", r.message}, {"changed", r.book ? 1 : 0}};
  if (r.book) j["book"] = templateBookJson(*r.book);
  return j;
}

// Searches the built-in texts by key and parses the match each time it is called. The third
// argument makes the parse return a discarded value instead of throwing on bad JSON, and that case
// is turned into BadArgs. An unknown key gives nullopt.
std::optional<tp::TemplateBook> builtin(const std::string& key) {
  for (const tp::BuiltinText& b : tp::builtinTemplateTexts()) {
    if (b.key != key) continue;
    const Json j = Json::parse(b.json, nullptr, false);
    if (j.is_discarded()) throw BadArgs("the built-in workbook " + key + " is not JSON");
    return templateBookFromJson(j);
  }
  return std::nullopt;
}

Json summary(const std::string& key, const tp::TemplateBook& book) {
  return {{"key", key}, {"title", book.title}, {"input", tp::inputSheetName(book)}, {"types", typesOf(book)}};
}

// {user: {key: book}, hidden: [key…]} -> the list the window shows.
Json templateList(const Json& a) {
  const Json* user = member(a, "user");
  if (user && !user->is_object()) throw BadArgs("'user' must map keys to workbooks");
  std::vector<std::string> hidden;
  if (const Json* h = member(a, "hidden")) hidden = textList(*h, "'hidden'");
  auto isHidden = [&](const std::string& key) {
    for (const std::string& h : hidden)
      if (h == key) return true;
    return false;
  };
  Json books = Json::array();
  int deleted = 0;
  std::vector<std::string> builtins;
  for (const tp::BuiltinText& b : tp::builtinTemplateTexts()) {
    const std::string key(b.key);
    builtins.push_back(key);
    if (isHidden(key)) {
      ++deleted;
      continue;
    }
    Json entry;
    if (user && user->contains(key)) {
      const tp::TemplateBook book = templateBookFromJson((*user)[key]);
      entry = summary(key, book);
      entry["label"] = book.title + (book.edited ? " (edited)" : "");
      entry["edited"] = book.edited ? 1 : 0;
    } else {
      // The key comes from builtinTemplateTexts itself, so the lookup finds it here.
      const tp::TemplateBook book = *builtin(key);
      entry = summary(key, book);
      entry["label"] = book.title;
      entry["edited"] = 0;
    }
    entry["builtin"] = 1;
    books.push_back(std::move(entry));
  }
  if (user) {
    for (const auto& [key, value] : user->items()) {
      bool isBuiltin = false;
      // The check runs over all built-ins, hidden ones included, so a user copy of a hidden
      // built-in is not listed again as an imported workbook.
      for (const std::string& b : builtins) isBuiltin = isBuiltin || b == key;
      if (isBuiltin) continue;
      const tp::TemplateBook book = templateBookFromJson(value);
      Json entry = summary(key, book);
      entry["label"] = book.title + (book.edited ? " (imported, edited)" : " (imported)");
      entry["edited"] = book.edited ? 1 : 0;
      entry["builtin"] = 0;
      books.push_back(std::move(entry));
    }
  }
  Json out = {{"books", std::move(books)}, {"deleted", deleted}};
  if (deleted > 0)
    out["deletedText"] =
        std::to_string(deleted) + " built-in workbook" + (deleted > 1 ? "s" : "") + " deleted";
  // Only an empty list gets this text, for example when every built-in is hidden and nothing is
  // imported.
  if (out["books"].empty()) out["emptyText"] = "No workbooks – import an Excel template.";
  return out;
}

// {file, parts: {path: text}} -> {key, book, input, types, message, warning?}; a failure is
// ok false with its message and `failure` ("notExcel", "noSheets", "unreadable").
Json templateImport(const Json& a) {
  // Import failures come back as ok false with a `failure` kind instead of a thrown BadArgs, so
  // the caller can tell the kinds apart. Bad arguments still throw.
  const std::string file = textArg(a, "file");
  const Json* parts = member(a, "parts");
  if (!parts || !parts->is_object()) throw BadArgs("'parts' must map archive paths to texts");
  std::map<std::string, std::string> texts;
  for (const auto& [path, text] : parts->items()) {
    if (!text.is_string()) throw BadArgs("part " + path + " must be a text");
    texts[path] = text.get<std::string>();
  }
  const tp::ImportResult r = tp::readWorkbook(texts, file);
  if (!r.book) {
    // Any failure other than NotExcel and NoSheets is reported as "unreadable".
    const char* kind = r.failure == tp::ImportFailure::NotExcel   ? "notExcel"
                       : r.failure == tp::ImportFailure::NoSheets ? "noSheets"
                                                                  : "unreadable";
    return {{"ok", false}, {"err", tp::importFailureText(r.failure, r.detail)}, {"failure", kind}};
  }
  const std::string key = tp::importKey(file);
  Json out = summary(key, *r.book);
  out["book"] = templateBookJson(*r.book);
  out["message"] = tp::importedMessage(file, typesOf(*r.book).size());
  // The book is still returned when it does not look like a G-code template. Only a warning is
  // added.
  if (!r.gcodeLike)
    out["warning"] =
        "Loaded – but this workbook doesn’t look like a G-code template (programs are read from column A)";
  return out;
}

}  // namespace

// Parses a TemplateBook record. Only `sheets` must be present; every other section is optional and
// may be null.
tp::TemplateBook templateBookFromJson(const Json& j) {
  if (!j.is_object()) throw BadArgs("a workbook must be a TemplateBook record");
  tp::TemplateBook book;
  book.title = textMember(j, "title", "the workbook");
  book.file = textMember(j, "file", "the workbook");
  if (const Json* names = member(j, "names")) {
    if (!names->is_object()) throw BadArgs("the workbook's 'names' must map names to reference texts");
    for (const auto& [name, target] : names->items()) {
      if (!target.is_string()) throw BadArgs("name " + name + " must stand for a reference text");
      // Names are stored upper-cased, so names that differ only in case land on one entry, and the
      // later one overwrites the earlier.
      book.names[tp::upper(name)] = target.get<std::string>();
    }
  }
  const Json* sheets = member(j, "sheets");
  // A missing list fails here, but an empty list passes. templateExport rejects an empty list
  // later.
  if (!sheets) throw BadArgs("the workbook has no 'sheets' list");
  book.sheets = sheetsFrom(*sheets, "the workbook's 'sheets'");
  if (const Json* opts = member(j, "opts")) {
    if (!opts->is_object()) throw BadArgs("'opts' must map cells to choices");
    for (const auto& [addr, list] : opts->items()) {
      if (!list.is_array()) throw BadArgs("the choices of " + addr + " must be a list");
      std::vector<tp::Choice> choices;
      for (const Json& c : list) {
        // A choice must be exactly [value, label] with a text label. The value may be any content
        // contentFrom accepts.
        if (!c.is_array() || c.size() != 2 || !c[1].is_string())
          throw BadArgs("a choice of " + addr + " must be [value, label]");
        choices.push_back({contentFrom(c[0], "a choice of " + addr), c[1].get<std::string>()});
      }
      book.opts[addr] = std::move(choices);
    }
  }
  if (const Json* showIf = member(j, "showIf")) {
    if (!showIf->is_object()) throw BadArgs("'showIf' must map cells to rules");
    for (const auto& [addr, rule] : showIf->items()) {
      // A rule needs a text `cell`. A missing or null `values` leaves the list empty.
      if (!rule.is_object() || !rule.contains("cell") || !rule["cell"].is_string())
        throw BadArgs("the rule of " + addr + " must be {cell, values}");
      tp::ShowIf s;
      s.cell = rule["cell"].get<std::string>();
      if (const Json* values = member(rule, "values")) {
        if (!values->is_array()) throw BadArgs("the values of " + addr + "'s rule must be a list");
        for (const Json& v : *values) s.values.push_back(contentFrom(v, "a value of " + addr + "'s rule"));
      }
      book.showIf[addr] = std::move(s);
    }
  }
  if (const Json* pick = member(j, "macPick")) {
    if (!pick->is_object()) throw BadArgs("'macPick' must map cells to macro folders");
    for (const auto& [addr, folder] : pick->items()) {
      if (!folder.is_string()) throw BadArgs("the folder of " + addr + " must be a text");
      book.macPick[addr] = folder.get<std::string>();
    }
  }
  // toolTableArg reads the `tools` member of the book record itself.
  if (member(j, "tools")) book.tools = toolTableArg(j, "tools");
  if (const Json* groups = member(j, "groups")) {
    if (!groups->is_array()) throw BadArgs("'groups' must be a list");
    for (const Json& g : *groups) {
      if (!g.is_object()) throw BadArgs("a group must be a record");
      tp::FieldGroup group;
      group.head = textMember(g, "head", "a group");
      if (const Json* only = member(g, "only")) group.only = textList(*only, "a group's 'only'");
      if (const Json* cells = member(g, "cells")) group.cells = textList(*cells, "a group's 'cells'");
      book.groups.push_back(std::move(group));
    }
  }
  // `edited` accepts true or false and nonzero or zero numbers. Absent means not edited.
  book.edited = flagMember(j, "edited");
  if (const Json* orig = member(j, "orig")) {
    if (!orig->is_object()) throw BadArgs("'orig' must be {title, sheets}");
    tp::OriginalBook o;
    o.title = textMember(*orig, "title", "'orig'");
    if (const Json* s = member(*orig, "sheets")) o.sheets = sheetsFrom(*s, "'orig' sheets");
    book.orig = std::move(o);
  }
  return book;
}

// Writes every section even when it is empty, although reading treats all but `sheets` as
// optional. `orig` is written only when the book has one, and `edited` is written as 1 or 0.
Json templateBookJson(const tp::TemplateBook& book) {
  Json j = {
      {"title", book.title}, {"file", book.file}, {"names", book.names}, {"sheets", sheetsJson(book.sheets)}};
  Json opts = Json::object();
  for (const auto& [addr, choices] : book.opts) opts[addr] = choicesJson(choices);
  j["opts"] = std::move(opts);
  Json showIf = Json::object();
  for (const auto& [addr, rule] : book.showIf) {
    Json values = Json::array();
    for (const fx::Value& v : rule.values) values.push_back(contentJson(v));
    showIf[addr] = {{"cell", rule.cell}, {"values", std::move(values)}};
  }
  j["showIf"] = std::move(showIf);
  j["macPick"] = book.macPick;
  j["tools"] = toolTableJson(book.tools);
  Json groups = Json::array();
  for (const tp::FieldGroup& g : book.groups) {
    Json group = {{"head", g.head}, {"cells", g.cells}};
    if (g.only) group["only"] = *g.only;
    groups.push_back(std::move(group));
  }
  j["groups"] = std::move(groups);
  j["edited"] = book.edited ? 1 : 0;
  if (book.orig) j["orig"] = {{"title", book.orig->title}, {"sheets", sheetsJson(book.orig->sheets)}};
  return j;
}

// The workbook file goes out through `bytes`, and the answer carries only its export name and
// size. A book with no sheets is rejected before anything is written.
Json templateExport(const Json& args, std::string& bytes) {
  const tp::TemplateBook book = bookArg(args);
  if (book.sheets.empty()) throw BadArgs("the workbook has no sheets");
  bytes = tp::writeWorkbook(book, inputsFrom(member(args, "inputs")), macrosFrom(member(args, "macros")));
  return {{"file", tp::exportFileName(book.title)}, {"bytes", bytes.size()}};
}

// Serves the stateful template calls on `state`. "select" must come first and replaces any earlier
// session. Every other method works on that session. Bad arguments, JSON type errors and unknown
// methods come back as ok false instead of escaping, and an unknown method leaves the session
// untouched.
Json templateSessionCall(TemplateState& state, const std::string& method, const Json& a) {
  try {
    Json answer;
    if (method == "select") {
      state.session.emplace(sessionFrom(a));
      answer = {{"input", state.session->inputSheet()}, {"types", state.session->types()}};
    } else if (method == "set") {
      tp::TemplateSession& s = openSession(state);
      const Json* value = member(a, "value");
      // An absent or null value empties the cell. A text is passed to tp::typedValue as typed-in
      // input, while numbers and truths go through contentFrom as they are.
      const fx::Value content = !value               ? fx::blankValue()
                                : value->is_string() ? tp::typedValue(value->get<std::string>())
                                                     : contentFrom(*value, "'value'");
      const bool changed = s.setInput(textArg(a, "addr"), content);
      answer = {{"changed", changed ? 1 : 0}, {"inputs", inputsJson(s.inputs())}};
    } else if (method == "pick") {
      tp::TemplateSession& s = openSession(state);
      // The id may be omitted, and pickMacro then gets an empty id.
      s.pickMacro(textArg(a, "addr"), textArg(a, "id", ""));
      answer = {{"inputs", inputsJson(s.inputs())}};
    } else if (method == "section") {
      tp::TemplateSession& s = openSession(state);
      // `on` is read with flagMember, so an absent flag switches the section off.
      s.setSection(textArg(a, "key"), flagMember(a, "on"));
      answer = {{"inputs", inputsJson(s.inputs())}};
    } else if (method == "clear") {
      tp::TemplateSession& s = openSession(state);
      s.clearSizes(typeArg(s.book(), a));
      answer = {{"inputs", inputsJson(s.inputs())},
                {"message", "Sizes cleared – type in the sizes for the new part"}};
    } else if (method == "form") {
      tp::TemplateSession& s = openSession(state);
      answer = formJson(s, typeArg(s.book(), a));
    } else if (method == "program") {
      tp::TemplateSession& s = openSession(state);
      const std::string type = typeArg(s.book(), a);
      answer = programJson(s.program(type), type);
    } else if (method == "open") {
      tp::TemplateSession& s = openSession(state);
      // Settings sent with the call are read in inches unless they say otherwise.
      answer = openJson(s.open(typeArg(s.book(), a), settingsArg(a, Unit::Inch)));
    } else if (method == "preview") {
      tp::TemplateSession& s = openSession(state);
      const std::string type = typeArg(s.book(), a);
      answer = programJson(s.previewLines(type, textArg(a, "text")), type);
    } else {
      return {{"ok", false}, {"err", "unknown template method: " + method}};
    }
    // Added after the branch, so only answers that reach this point get ok true.
    answer["ok"] = true;
    return answer;
  } catch (const BadArgs& e) {
    return {{"ok", false}, {"err", e.what()}};
  } catch (const Json::exception& e) {
    return {{"ok", false}, {"err", std::string("bad arguments for ") + method + ": " + e.what()}};
  }
}

// Registers the stateless template methods. Each call builds its book or session afresh from its
// arguments, unlike templateSessionCall, which keeps one between calls.
void addTemplateMethods(Registry& m) {
  m["templateList"] = templateList;
  // {key} -> {book}: a built-in workbook.
  m["templateBuiltin"] = [](const Json& a) {
    const std::string key = textArg(a, "key");
    const auto book = builtin(key);
    if (!book) throw BadArgs("there is no built-in workbook " + key);
    Json out = summary(key, *book);
    out["book"] = templateBookJson(*book);
    return out;
  };
  m["templateImport"] = templateImport;
  // {book} -> {key?, title, input, types, book}: a stored or hand-written workbook read back.
  m["templateRead"] = [](const Json& a) {
    const tp::TemplateBook book = bookArg(a);
    Json out = summary(textArg(a, "key", ""), book);
    out["book"] = templateBookJson(book);
    return out;
  };
  // {book, type?, inputs?, macros?} -> {input, type, fields}.
  m["templateFields"] = [](const Json& a) {
    // The session lives only for this call, so inputs set here do not carry over to later calls.
    tp::TemplateSession s = sessionFrom(a);
    return formJson(s, typeArg(s.book(), a));
  };
  // {book, type?, inputs?, macros?} -> {type, text, lines, errors, info}.
  m["templateRun"] = [](const Json& a) {
    tp::TemplateSession s = sessionFrom(a);
    const std::string type = typeArg(s.book(), a);
    return programJson(s.program(type), type);
  };
  // {book, type?, inputs?, macros?, settings?} -> {blank, text, tools, settings, message}.
  m["templateOpen"] = [](const Json& a) {
    tp::TemplateSession s = sessionFrom(a);
    return openJson(s.open(typeArg(s.book(), a), settingsArg(a, Unit::Inch)));
  };
  // {book, type} -> {text}: the type's column A for the edit box.
  m["templateEditText"] = [](const Json& a) {
    const tp::TemplateBook book = bookArg(a);
    // The type is checked by typeArg before the edit text is read, so an unknown type throws.
    return Json{{"text", tp::editText(book, typeArg(book, a))}};
  };
  // {book, type, text} -> {changed, book?, message}: "💾 Save template".
  m["templateSaveLines"] = [](const Json& a) {
    const tp::TemplateBook book = bookArg(a);
    return editAnswer(tp::saveLines(book, typeArg(book, a), textArg(a, "text")));
  };
  // {book, type, name} -> {changed, book?, message}.
  m["templateRenameType"] = [](const Json& a) {
    const tp::TemplateBook book = bookArg(a);
    return editAnswer(tp::renameType(book, typeArg(book, a), textArg(a, "name")));
  };
  // {book, type} -> {changed, book?, message}.
  m["templateDeleteType"] = [](const Json& a) {
    const tp::TemplateBook book = bookArg(a);
    return editAnswer(tp::deleteType(book, typeArg(book, a)));
  };
  // {book, title} -> {changed, book?, message}.
  m["templateRenameBook"] = [](const Json& a) {
    // The title is required by textArg, so an absent title throws instead of clearing it.
    return editAnswer(tp::renameBook(bookArg(a), textArg(a, "title")));
  };
  // {book} -> {changed, book, message}: an imported workbook back at its original.
  m["templateOriginal"] = [](const Json& a) { return editAnswer(tp::originalBook(bookArg(a))); };
  // {book} -> {file}: the name an export of the workbook gets.
  m["templateExportName"] = [](const Json& a) {
    return Json{{"file", tp::exportFileName(bookArg(a).title)}};
  };
}

}  // namespace tvx::api
