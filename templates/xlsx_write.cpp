/*
 * Builds an .xlsx file from a TemplateBook. workbookParts writes each package part as text:
 * content types, relationships, the workbook, a minimal style sheet and one worksheet per sheet.
 * storedZip packs them into an uncompressed ZIP archive with CRC-32 checksums. On the input sheet
 * the current inputs go into the cells, dropdown labels gain their choices, and list validations
 * are added for dropdown cells. Text passes through xmlText, and numbers through numberText so
 * they read back exactly.
 */
#include "templates/xlsx_write.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "templates/text_utf8.h"

namespace tvx::templates {
namespace {

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPackageRel = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// The CRC-32 table for the reflected polynomial ZIP uses, one entry per byte value.
std::array<std::uint32_t, 256> crcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

// ZIP fields are little-endian: put16(out, 0x0800) appends the bytes 00 08.
void put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// The shortest decimal text that reads back as the same number.
std::string numberText(double x) {
  char buffer[40];
  // Stops at the first precision that reads back equal: 0.5 and 0.1 stop at 1 digit, while 1.0 / 3
  // needs at least 16. Seventeen digits read back any finite double.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, x);
    if (std::strtod(buffer, nullptr) == x) break;
  }
  return buffer;
}

// Example: attr("name", "A&B") gives name="A&amp;B" with a leading space.
std::string attr(std::string_view name, std::string_view value) {
  std::string out(" ");
  out += name;
  out += "=\"";
  out += xmlText(value);
  out += '"';
  return out;
}

// " (1=STEEL 2=STAINLESS …)" is already there when the label holds "(" and a digit and "=".
bool listsChoices(std::string_view label) {
  // Example: "Material (1=STEEL)" matches at "(1="; "Size (mm)" does not.
  for (std::size_t i = 0; i + 2 < label.size(); ++i)
    if (label[i] == '(' && label[i + 1] >= '0' && label[i + 1] <= '9' && label[i + 2] == '=') return true;
  return false;
}

// The choice values are joined by commas into one quoted formula string, with inner quotes
// doubled; values 1 and 2 give "1,2" in quotes. Labels are not part of it.
std::string quotedList(const std::vector<Choice>& choices) {
  std::string list;
  for (const Choice& c : choices) {
    if (!list.empty()) list += ',';
    list += formula::toText(c.value);
  }
  std::string quoted = "\"";
  for (const char c : list) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

std::string cellXml(CellKey cell, const Value& content) {
  const std::string ref = formula::addressText(cell);
  switch (content.kind) {
    case formula::ValueKind::Number:
      // Non-finite numbers have no XML number form, so no cell is written.
      if (!std::isfinite(content.number)) return {};
      return "<c r=\"" + ref + "\"><v>" + numberText(content.number) + "</v></c>";
    case formula::ValueKind::Boolean:
      return "<c r=\"" + ref + "\" t=\"b\"><v>" + (content.boolean ? "1" : "0") + "</v></c>";
    case formula::ValueKind::Text:
      if (content.text.empty()) return {};
      // A formula loses its leading "=" and is written with no cached value.
      if (formula::isFormula(content))
        return "<c r=\"" + ref + "\"><f>" + xmlText(std::string_view(content.text).substr(1)) + "</f></c>";
      // Other text is written inline, with xml:space preserve so that leading and trailing blanks
      // survive.
      return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + xmlText(content.text) +
             "</t></is></c>";
    // Other kinds, such as blank, write no cell.
    default:
      return {};
  }
}

std::string sheetXml(const TemplateSheet& sheet, bool inputSheet, const std::vector<Validation>& extra) {
  std::string x = kHead;
  x += std::string("<worksheet xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel + "\">";
  // The input sheet gets a wide column A for labels and a column B for values; other sheets get
  // one wide column A.
  if (inputSheet)
    x += "<cols><col min=\"1\" max=\"1\" width=\"58\" customWidth=\"1\"/>"
         "<col min=\"2\" max=\"2\" width=\"14\" customWidth=\"1\"/></cols>";
  else
    x += "<cols><col min=\"1\" max=\"1\" width=\"60\" customWidth=\"1\"/></cols>";
  x += "<sheetData>";
  int row = 0;
  // A row element opens whenever the row number changes, so the cells of one row must be adjacent
  // in the map's order. A row whose cells all write nothing gets no element.
  for (const auto& [cell, content] : sheet.cells) {
    const std::string c = cellXml(cell, content);
    if (c.empty()) continue;
    if (cell.row != row) {
      if (row) x += "</row>";
      row = cell.row;
      x += "<row r=\"" + std::to_string(row) + "\">";
    }
    x += c;
  }
  if (row) x += "</row>";
  x += "</sheetData>";
  // The sheet's own validations come first, then the extra ones.
  std::vector<Validation> all = sheet.dv;
  all.insert(all.end(), extra.begin(), extra.end());
  if (!all.empty()) {
    x += "<dataValidations count=\"" + std::to_string(all.size()) + "\">";
    for (const Validation& dv : all) {
      // Only the kind, the first formula and the cells are kept; any kind but a list is
      // written as a plain rule over the same cells so the file stays valid without the
      // comparison it lacks.
      const bool list = dv.type == "list";
      x += "<dataValidation";
      if (list) x += " type=\"list\"";
      x += " allowBlank=\"1\" showErrorMessage=\"1\"" + attr("sqref", dv.sqref) + ">";
      if (list) x += "<formula1>" + xmlText(dv.f1) + "</formula1>";
      x += "</dataValidation>";
    }
    x += "</dataValidations>";
  }
  return x + "</worksheet>";
}

}  // namespace

std::uint32_t crc32(std::string_view bytes) {
  // Built once, on the first call.
  static const std::array<std::uint32_t, 256> table = crcTable();
  // Example: crc32("") is 0, since the two inversions cancel.
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char b : bytes) c = table[(c ^ static_cast<unsigned char>(b)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Entries keep the given order and are stored uncompressed, so the compressed and plain sizes are
// equal. The central directory is built alongside and appended after the last entry, followed by
// the end record that gives its size and offset.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out;
  std::string directory;
  for (const auto& [name, data] : entries) {
    const std::uint32_t crc = crc32(data);
    const auto size = static_cast<std::uint32_t>(data.size());
    // Where this entry's local header starts; the central directory records it.
    const auto offset = static_cast<std::uint32_t>(out.size());
    // Local header: version 20, UTF-8 names, stored, time 0, date 1 January 1980.
    put32(out, 0x04034B50);
    put16(out, 20);
    put16(out, 0x0800);
    put16(out, 0);
    put16(out, 0);
    put16(out, 33);
    put32(out, crc);
    put32(out, size);
    put32(out, size);
    put16(out, static_cast<unsigned>(name.size()));
    put16(out, 0);
    out += name;
    out += data;
    put32(directory, 0x02014B50);
    put16(directory, 20);
    // Version made by, then version needed to extract.
    put16(directory, 20);
    put16(directory, 0x0800);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 33);
    put32(directory, crc);
    put32(directory, size);
    put32(directory, size);
    put16(directory, static_cast<unsigned>(name.size()));
    // Extra field, comment, disk number, and internal and external attributes are all zero.
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, offset);
    directory += name;
  }
  const auto directoryAt = static_cast<std::uint32_t>(out.size());
  out += directory;
  // End of central directory: disk numbers zero, entry counts for this disk and in total, the
  // directory's size and offset, no comment.
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<unsigned>(entries.size()));
  put16(out, static_cast<unsigned>(entries.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directoryAt);
  put16(out, 0);
  return out;
}

std::string xmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Control characters other than tab, line feed and carriage return are dropped, and so is DEL;
    // XML 1.0 cannot hold the C0 ones.
    if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    if (u == 0x7F) continue;
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> workbookParts(const TemplateBook& book,
                                                               const InputValues& inputs,
                                                               const MacroLibrary& macros) {
  const int input = inputSheetIndex(book);
  const std::size_t n = book.sheets.size();
  std::vector<std::pair<std::string, std::string>> parts;

  std::string types = kHead;
  types +=
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
  // Sheet i (counted from 1) is xl/worksheets/sheet{i}.xml with relationship rId{i}, in the
  // content types, the workbook and its relationships alike; styles take rId{n+1}.
  for (std::size_t i = 1; i <= n; ++i)
    types +=
        "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i) +
        ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
  types += "</Types>";
  parts.emplace_back("[Content_Types].xml", std::move(types));

  parts.emplace_back("_rels/.rels", std::string(kHead) + "<Relationships xmlns=\"" + kPackageRel +
                                        "\"><Relationship Id=\"rId1\" Type=\"" + kRel +
                                        "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");

  std::string workbook = kHead;
  workbook += std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel + "\"><sheets>";
  for (std::size_t i = 0; i < n; ++i) {
    const std::string id = std::to_string(i + 1);
    workbook +=
        "<sheet" + attr("name", book.sheets[i].name) + " sheetId=\"" + id + "\" r:id=\"rId" + id + "\"/>";
  }
  workbook += "</sheets>";
  if (!book.names.empty()) {
    workbook += "<definedNames>";
    for (const auto& [name, target] : book.names)
      workbook += "<definedName" + attr("name", name) + ">" + xmlText(target) + "</definedName>";
    workbook += "</definedNames>";
  }
  // fullCalcOnLoad asks the spreadsheet to recompute every formula when the file opens, since no
  // cached results are written.
  workbook += "<calcPr calcId=\"191029\" fullCalcOnLoad=\"1\"/></workbook>";
  parts.emplace_back("xl/workbook.xml", std::move(workbook));

  std::string rels = std::string(kHead) + "<Relationships xmlns=\"" + kPackageRel + "\">";
  for (std::size_t i = 1; i <= n; ++i)
    rels += "<Relationship Id=\"rId" + std::to_string(i) + "\" Type=\"" + kRel +
            "/worksheet\" Target=\"worksheets/sheet" + std::to_string(i) + ".xml\"/>";
  rels += "<Relationship Id=\"rId" + std::to_string(n + 1) + "\" Type=\"" + kRel +
          "/styles\" Target=\"styles.xml\"/></Relationships>";
  parts.emplace_back("xl/_rels/workbook.xml.rels", std::move(rels));

  parts.emplace_back(
      "xl/styles.xml",
      std::string(kHead) + "<styleSheet xmlns=\"" + kMain +
          "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
          "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
          "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
          "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
          "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
          "</cellStyleXfs><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
          "borderId=\"0\" xfId=\"0\"/></cellXfs></styleSheet>");

  for (std::size_t i = 0; i < n; ++i) {
    const bool isInput = static_cast<int>(i) == input;
    // A copy, so the inputs and label changes reach only the written file.
    TemplateSheet sheet = book.sheets[i];
    std::vector<Validation> extra;
    if (isInput) {
      // Sheet names compare in lower case, so an input whose sheet name differs only in case still
      // lands here.
      const std::string lowerName = formula::lowerText(sheet.name);
      for (const CellInput& in : inputCells(inputs, macros)) {
        if (formula::lowerText(in.sheet) != lowerName) continue;
        // A blank input removes the cell; any other value replaces it.
        if (in.value.kind == formula::ValueKind::Blank)
          sheet.cells.erase(in.cell);
        else
          sheet.cells[in.cell] = in.value;
      }
      // Dropdown cells in sheet order, row by row.
      std::map<CellKey, const std::vector<Choice>*> dropdowns;
      // Addresses that do not parse and empty choice lists are skipped.
      for (const auto& [address, choices] : book.opts)
        if (const auto cell = formula::parseAddress(address); cell && !choices.empty())
          dropdowns[*cell] = &choices;
      for (const auto& [at, list] : dropdowns) {
        const std::optional<CellKey> cell = at;
        const std::vector<Choice>& choices = *list;
        const std::string address = formula::addressText(at);
        // The label is the text cell just left of the dropdown. It gains each choice's value=label
        // pair, unless it is a formula or already lists choices.
        if (cell->col > 1) {
          const auto label = sheet.cells.find({cell->row, cell->col - 1});
          if (label != sheet.cells.end() && label->second.kind == formula::ValueKind::Text &&
              !formula::isFormula(label->second) && !listsChoices(label->second.text)) {
            std::string list;
            for (const Choice& c : choices) {
              if (!list.empty()) list += ' ';
              list += formula::toText(c.value) + "=" + c.label;
            }
            label->second.text += " (" + list + ")";
          }
        }
        // A list validation is added only when validationOf finds none for the cell, so one the
        // sheet already has is kept as it is.
        if (!validationOf(sheet, *cell)) extra.push_back({"list", quotedList(choices), address});
      }
    }
    parts.emplace_back("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml",
                       sheetXml(sheet, isInput, extra));
  }
  return parts;
}

std::string writeWorkbook(const TemplateBook& book, const InputValues& inputs, const MacroLibrary& macros) {
  return storedZip(workbookParts(book, inputs, macros));
}

}  // namespace tvx::templates
