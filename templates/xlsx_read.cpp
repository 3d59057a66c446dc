/*
 * Turns the texts of an .xlsx archive's parts into a TemplateBook. readWorkbook parses
 * xl/workbook.xml, then its relationships to map each r:id to a part path, then the shared
 * strings. It then reads each worksheet the sheets list points to through readSheet, which fills
 * in the cells and the data validations. Elements are matched by local name, without namespace
 * prefixes. A broken workbook, relationships or strings part ends the import at once; a broken
 * worksheet does not stop the other sheets from being read, but it still fails the import
 * afterwards.
 */
#include "templates/xlsx_read.h"

#include <pugixml.hpp>
#include <vector>

#include "templates/formula_refs.h"
#include "templates/text_utf8.h"

namespace tvx::templates {
namespace {

// Whitespace-only texts matter (a cell holding one blank); DOCTYPE declarations are skipped,
// so no entity a file declares is ever expanded.
constexpr unsigned kParseFlags = pugi::parse_default | pugi::parse_ws_pcdata_single;

// Element and attribute names without their namespace prefix: writers differ in prefixes.
std::string_view localName(const char* name) {
  // Example: "x:row" gives "row"; a name without a colon comes back whole.
  std::string_view n(name);
  const std::size_t colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// The first element child with that local name, or pugixml's empty node, which has no children or
// attributes, so chained lookups such as child(child(w, "a"), "b") just come back empty.
pugi::xml_node child(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_node c : node.children())
    if (c.type() == pugi::node_element && localName(c.name()) == name) return c;
  return {};
}

// Calls f for each element child with that local name, in document order.
template <typename F>
void eachChild(pugi::xml_node node, std::string_view name, F&& f) {
  for (pugi::xml_node c : node.children())
    if (c.type() == pugi::node_element && localName(c.name()) == name) f(c);
}

// The relationship id of a sheet: the attribute "id" in the relationships namespace (r:id).
std::string relationId(pugi::xml_node node) {
  // Any prefixed attribute ending in ":id" matches, whatever prefix the writer bound; a bare "id"
  // does not, since the name must be longer than three characters.
  for (pugi::xml_attribute a : node.attributes()) {
    const std::string_view name(a.name());
    if (name.size() > 3 && name.substr(name.size() - 3) == ":id") return a.value();
  }
  return {};
}

// Excel writes characters XML cannot hold as _xHHHH_.
std::string unescapeExcel(std::string text) {
  // Texts without "_x" come back unchanged, with no copy made.
  if (text.find("_x") == std::string::npos) return text;
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // i + 6 is the index of the closing underscore, so it must lie inside the text. Example:
    // "_x00E9_" gives code 0xE9, written as the bytes C3 A9.
    if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
      unsigned code = 0;
      bool hex = true;
      for (std::size_t k = i + 2; k < i + 6; ++k) {
        const char c = text[k];
        code <<= 4;
        if (c >= '0' && c <= '9')
          code |= static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
          code |= static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
          code |= static_cast<unsigned>(c - 'A' + 10);
        else
          hex = false;
      }
      // With a non-hex digit the underscore is copied as an ordinary byte, and scanning goes on
      // from the next byte.
      if (hex) {
        if (code < 0x80) {
          out += static_cast<char>(code);
        } else if (code < 0x800) {
          out += static_cast<char>(0xC0 | (code >> 6));
          out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
          // Four hex digits reach at most 0xFFFF, so three bytes cover everything above 0x7FF.
          out += static_cast<char>(0xE0 | (code >> 12));
          out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (code & 0x3F));
        }
        i += 6;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// A string item: its own text, or its rich-text runs joined (phonetic runs left out).
std::string stringItem(pugi::xml_node si) {
  // Text comes from direct t elements and from the t of each r run in document order; the _xHHHH_
  // escapes are then decoded once over the whole.
  std::string text;
  for (pugi::xml_node c : si.children()) {
    if (c.type() != pugi::node_element) continue;
    const std::string_view name = localName(c.name());
    if (name == "t")
      text += c.child_value();
    else if (name == "r")
      text += child(c, "t").child_value();
  }
  return unescapeExcel(std::move(text));
}

// A relationship target as an archive path: relative to the xl/ folder, or from the root
// when it starts with "/"; "." and ".." resolved.
std::string partPath(std::string_view target) {
  // Examples: "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", "/xl/styles.xml" gives
  // "xl/styles.xml", "../docProps/app.xml" gives "docProps/app.xml". A ".." at the root is
  // dropped, and the empty pieces that doubled slashes make are skipped.
  std::vector<std::string> parts;
  std::string path =
      target.size() && target.front() == '/' ? std::string(target.substr(1)) : "xl/" + std::string(target);
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    const std::string piece = path.substr(at, slash - at);
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!piece.empty() && piece != ".") {
      parts.push_back(piece);
    }
    at = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

struct Relation {
  std::string type;
  std::string path;
};

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A part parsed; the error names it.
bool parsePart(pugi::xml_document& doc, const std::string& text, const std::string& path,
               std::string& error) {
  // On failure the error reads, for example, "xl/workbook.xml is not readable XML (… at byte 10)".
  const pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size(), kParseFlags);
  if (r) return true;
  error = path + " is not readable XML (" + r.description() + " at byte " + std::to_string(r.offset) + ")";
  return false;
}

// The first cell of a shared-formula group, which carries the formula text, kept under its si so
// that later cells of the group can be shifted from it.
struct SharedMaster {
  CellKey cell;
  std::string formula;
};

// One worksheet's cells and data validations.
void readSheet(pugi::xml_node worksheet, const std::vector<std::string>& strings, TemplateSheet& sheet) {
  std::map<std::string, SharedMaster> masters;
  // Rows and cells may omit r; they then follow the previous one, so nextRow and nextCol count on
  // from the last number seen.
  int nextRow = 1;
  for (pugi::xml_node row : child(worksheet, "sheetData").children()) {
    if (row.type() != pugi::node_element || localName(row.name()) != "row") continue;
    const long rowNumber = row.attribute("r").as_int(nextRow);
    // A row outside 1 to kMaxRow is skipped with all its cells and does not move nextRow.
    if (rowNumber < 1 || rowNumber > formula::kMaxRow) continue;
    nextRow = static_cast<int>(rowNumber) + 1;
    int nextCol = 1;
    eachChild(row, "c", [&](pugi::xml_node c) {
      CellKey cell{static_cast<int>(rowNumber), nextCol};
      if (const char* r = c.attribute("r").value(); *r) {
        const auto at = formula::parseAddress(r);
        // A cell whose r does not parse as an address is dropped, and nextCol stays where it was.
        if (!at) return;
        cell = *at;
      }
      nextCol = cell.col + 1;
      const std::string type = c.attribute("t").value();
      const pugi::xml_node f = child(c, "f");
      if (f) {
        std::string text = f.child_value();
        const std::string kind = f.attribute("t").value();
        const std::string si = f.attribute("si").value();
        // The group's first cell holds the text and becomes the master; later cells hold none and
        // get the master's formula shifted by their row and column distance. Example: master at
        // B2, follower at B5: shifted by 3 rows and 0 columns. A follower met before its master
        // keeps empty text and falls through to its value.
        if (kind == "shared" && !si.empty()) {
          if (!text.empty()) {
            masters[si] = {cell, text};
          } else if (const auto m = masters.find(si); m != masters.end()) {
            text = formula::shiftFormula(m->second.formula, cell.row - m->second.cell.row,
                                         cell.col - m->second.cell.col);
          }
        }
        if (!text.empty()) {
          // Formulas are kept as text beginning with "="; a cached value beside the formula is not
          // read.
          sheet.cells[cell] = formula::textValue("=" + text);
          return;
        }
      }
      const pugi::xml_node v = child(c, "v");
      // Inline strings have no v element, so they are checked before the return for a missing v.
      if (type == "inlineStr") {
        sheet.cells[cell] = formula::textValue(stringItem(child(c, "is")));
        return;
      }
      if (!v) return;
      const std::string value = v.child_value();
      if (type == "s") {
        // An index outside the shared strings, or one that is not a number (read as -1), leaves
        // the cell out.
        const long index = v.text().as_int(-1);
        if (index >= 0 && static_cast<std::size_t>(index) < strings.size())
          sheet.cells[cell] = formula::textValue(strings[static_cast<std::size_t>(index)]);
      } else if (type == "b") {
        sheet.cells[cell] = formula::booleanValue(value == "1" || value == "true");
      } else if (type == "str" || type == "e" || type == "d") {
        // Formula strings, errors and dates are kept as their text; an empty one leaves no cell.
        if (!value.empty()) sheet.cells[cell] = formula::textValue(unescapeExcel(value));
      } else if (const auto number = formula::numberFromText(value)) {
        sheet.cells[cell] = formula::numberValue(*number);
      } else if (!value.empty()) {
        sheet.cells[cell] = formula::textValue(value);
      }
    });
  }
  // Validations: the sheet's own, and the newer kind kept in its extension list (lists drawn
  // from another sheet are written there).
  auto validation = [&](pugi::xml_node dv) {
    Validation out;
    out.type = dv.attribute("type").value();
    const pugi::xml_node f1 = child(dv, "formula1");
    // The extension form wraps the formula in an f element inside formula1 and may give the cells
    // as an sqref element rather than an attribute; both forms are taken.
    const pugi::xml_node inner = child(f1, "f");
    out.f1 = inner ? inner.child_value() : f1.child_value();
    out.sqref = dv.attribute("sqref").value();
    if (out.sqref.empty()) out.sqref = child(dv, "sqref").child_value();
    // A validation without cells is dropped.
    if (!out.sqref.empty()) sheet.dv.push_back(std::move(out));
  };
  eachChild(child(worksheet, "dataValidations"), "dataValidation", validation);
  eachChild(child(worksheet, "extLst"), "ext", [&](pugi::xml_node ext) {
    eachChild(child(ext, "dataValidations"), "dataValidation", validation);
  });
}

}  // namespace

// None has no message and gives the empty string.
std::string importFailureText(ImportFailure failure, const std::string& detail) {
  switch (failure) {
    case ImportFailure::NotExcel:
      return "This is not an Excel .xlsx file";
    case ImportFailure::NoSheets:
      return "No sheets found in this workbook";
    case ImportFailure::Unreadable:
      return "Could not read that file: " + detail;
    case ImportFailure::None:
      break;
  }
  return {};
}

std::string importedMessage(std::string_view fileName, std::size_t types) {
  return "Imported " + std::string(fileName) + " – " + std::to_string(types) + " program type" +
         (types == 1 ? "" : "s");
}

bool looksLikeGcode(const TemplateBook& book) {
  // Only column-A text cells on sheets other than the input sheet are tested, and the first match
  // returns.
  const int input = inputSheetIndex(book);
  for (std::size_t i = 0; i < book.sheets.size(); ++i) {
    if (static_cast<int>(i) == input) continue;
    for (const auto& [cell, content] : book.sheets[i].cells) {
      if (cell.col != 1 || content.kind != formula::ValueKind::Text) continue;
      std::string_view text = content.text;
      // For a formula such as ="G0 X"&A1, the text after the first quote is tested; a formula
      // without a quote is skipped.
      if (formula::isFormula(content)) {
        const std::size_t quote = text.find('"');
        if (quote == std::string_view::npos) continue;
        text.remove_prefix(quote + 1);
      }
      while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
      if (text.empty()) continue;
      const char c = text.front();
      if (std::string_view("%OoGgMmNnXx:(").find(c) != std::string_view::npos) return true;
    }
  }
  return false;
}

ImportResult readWorkbook(const std::map<std::string, std::string>& parts, std::string_view fileName) {
  ImportResult result;
  auto fail = [&](ImportFailure failure, std::string detail = {}) {
    result.failure = failure;
    result.detail = std::move(detail);
    return result;
  };
  // Without the workbook part, or with a root element not named workbook, the archive is not a
  // spreadsheet.
  const auto workbookPart = parts.find("xl/workbook.xml");
  if (workbookPart == parts.end()) return fail(ImportFailure::NotExcel);
  std::string error;
  pugi::xml_document workbook;
  if (!parsePart(workbook, workbookPart->second, workbookPart->first, error))
    return fail(ImportFailure::Unreadable, error);
  const pugi::xml_node root = workbook.document_element();
  if (localName(root.name()) != "workbook") return fail(ImportFailure::NotExcel);

  std::map<std::string, Relation> relations;
  // The relationships part is optional; without it no sheet can be found, and the import ends with
  // NoSheets.
  if (const auto rels = parts.find("xl/_rels/workbook.xml.rels"); rels != parts.end()) {
    pugi::xml_document doc;
    if (!parsePart(doc, rels->second, rels->first, error)) return fail(ImportFailure::Unreadable, error);
    eachChild(doc.document_element(), "Relationship", [&](pugi::xml_node r) {
      relations[r.attribute("Id").value()] = {r.attribute("Type").value(),
                                              partPath(r.attribute("Target").value())};
    });
  }

  std::vector<std::string> strings;
  std::string stringsPath = "xl/sharedStrings.xml";
  // A sharedStrings relationship replaces the usual path; with several, the last in Id order wins.
  for (const auto& [id, relation] : relations)
    if (endsWith(relation.type, "/sharedStrings")) stringsPath = relation.path;
  if (const auto shared = parts.find(stringsPath); shared != parts.end()) {
    pugi::xml_document doc;
    if (!parsePart(doc, shared->second, shared->first, error)) return fail(ImportFailure::Unreadable, error);
    eachChild(doc.document_element(), "si", [&](pugi::xml_node si) { strings.push_back(stringItem(si)); });
  }

  TemplateBook book;
  book.file = std::string(fileName);
  book.title = importTitle(fileName);
  eachChild(child(root, "definedNames"), "definedName", [&](pugi::xml_node n) {
    if (n.attribute("localSheetId")) return;  // names of one sheet do not reach the others
    const std::string name = n.attribute("name").value();
    // Keys go through upper, so of two names differing only in case, the later one is kept.
    if (!name.empty()) book.names[upper(name)] = n.child_value();
  });
  eachChild(child(root, "sheets"), "sheet", [&](pugi::xml_node s) {
    const auto relation = relations.find(relationId(s));
    if (relation == relations.end()) return;
    // Either the relationship type or a target inside a worksheets folder marks a worksheet.
    const bool worksheet = endsWith(relation->second.type, "/worksheet") ||
                           relation->second.path.find("worksheets/") != std::string::npos;
    if (!worksheet) return;  // chart sheets and the like hold no cells
    const auto part = parts.find(relation->second.path);
    // A worksheet part missing from the archive is skipped and fails nothing.
    if (part == parts.end()) return;
    pugi::xml_document doc;
    // A broken worksheet leaves error set and is skipped; the others are still read, then the
    // import fails as Unreadable with the last such error.
    if (!parsePart(doc, part->second, part->first, error)) return;
    TemplateSheet sheet;
    sheet.name = s.attribute("name").value();
    readSheet(doc.document_element(), strings, sheet);
    book.sheets.push_back(std::move(sheet));
  });
  if (!error.empty()) return fail(ImportFailure::Unreadable, error);
  if (book.sheets.empty()) return fail(ImportFailure::NoSheets);
  // gcodeLike is worked out only for a book that was read; failures keep the default true.
  result.gcodeLike = looksLikeGcode(book);
  result.book = std::move(book);
  return result;
}

}  // namespace tvx::templates
