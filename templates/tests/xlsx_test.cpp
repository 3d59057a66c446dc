// Reading the hand-written workbook, broken files, and writing: the ZIP as the spreadsheet
// programs read it, and export then import giving the workbook back.
#include <gtest/gtest.h>

#include <cstdint>

#include "templates/formula_refs.h"
#include "templates/tests/template_fixture.h"
#include "templates/xlsx_read.h"
#include "templates/xlsx_write.h"

namespace tvx::templates {
namespace {

using testing::at;
using testing::fixtureBook;
using testing::fixtureParts;
using testing::num;
using testing::txt;

// Looks up a cell by sheet name and address and returns its text through formula::toText. The two
// markers "(no sheet)" and "(empty)" keep a missing sheet apart from a missing cell, so a failing
// expectation shows which lookup missed.
std::string shown(const TemplateBook& book, const char* sheet, const char* address) {
  const TemplateSheet* s = findSheet(book, sheet);
  if (!s) return "(no sheet)";
  const auto it = s->cells.find(at(address));
  if (it == s->cells.end()) return "(empty)";
  return formula::toText(it->second);
}

// Reads the fixture's ZIP parts as one workbook. The title comes from the file name, with
// underscores turned into spaces and the extension dropped, as importTitle does below.
TEST(XlsxRead, HandWrittenWorkbook) {
  const ImportResult r = readWorkbook(fixtureParts(), "Hand_Written.xlsx");
  ASSERT_TRUE(r.book) << r.detail;
  const TemplateBook& book = *r.book;
  EXPECT_EQ(book.title, "Hand Written");
  EXPECT_EQ(book.file, "Hand_Written.xlsx");
  EXPECT_TRUE(r.gcodeLike);
  // Sheets in the workbook's order, each found through its relationship, not its part number.
  ASSERT_EQ(book.sheets.size(), 3u);
  EXPECT_EQ(book.sheets[0].name, "FILL IN");
  EXPECT_EQ(book.sheets[1].name, "PROG A");
  EXPECT_EQ(book.sheets[2].name, "Prog B");
  // Here the first sheet is the input sheet and the two that follow are the program types, in
  // workbook order.
  EXPECT_EQ(inputSheetName(book), "FILL IN");
  EXPECT_EQ(programTypes(book), (std::vector<std::string>{"PROG A", "Prog B"}));
  // Workbook-wide names only, upper-cased.
  EXPECT_EQ(book.names, (std::map<std::string, std::string>{{"JWELD", "'FILL IN'!$E$30:$E$31"}}));

  // One expected cell per row. The trailing comment on each row names the XML form that row
  // exercises.
  struct Cell {
    const char* sheet;
    const char* address;
    const char* text;
  };
  const Cell cells[] = {
      {"FILL IN", "A1", "FILL IN"},         // inline string
      {"FILL IN", "A3", "LENGTH OF PART"},  // rich-text runs joined, phonetic run left out
      {"FILL IN", "C2", "FAST & CLEAN"},    // &amp;
      {"FILL IN", "A5", "COOLANT"},         // inline string in runs
      {"FILL IN", "B10", "TRUE"},           // boolean 1
      {"FILL IN", "B11", "=B2*2"},          // a formula wins over its cached value
      {"FILL IN", "A12", " "},              // a string of one blank
      {"FILL IN", "B12", "LINE\rBREAK"},    // _x000D_
      {"FILL IN", "E31", "0.09"},           // 9E-2
      {"FILL IN", "B6", "(empty)"},         // a styled cell without a value
      {"PROG A", "A2", "O0001"},            // shared string
      {"PROG A", "A3", "=\"X\"&FIXED('FILL IN'!$B$2+'FILL IN'!B3,3)"},
      {"PROG A", "A4", "=\"X\"&FIXED('FILL IN'!$B$2+'FILL IN'!B4,3)"},  // shared: relative part moved
      {"PROG A", "A7", "=IF('FILL IN'!B6=\"Y\",\"M8 (A1 ON)\",\"\")"},  // quoted text not moved
      {"PROG A", "A10", "=\"M30\""},                                    // formula string
      {"Prog B", "A2", "=\"G0 X\"&1/0"},                                // prefixed element names
  };
  for (const Cell& c : cells)
    EXPECT_EQ(shown(book, c.sheet, c.address), c.text) << c.sheet << "!" << c.address;

  // The first validation covers B5 and the range B40:B41 in one space-separated sqref. The second
  // takes its list from a cell range rather than quoted text.
  ASSERT_EQ(book.sheets[0].dv.size(), 2u);
  EXPECT_EQ(book.sheets[0].dv[0].type, "list");
  EXPECT_EQ(book.sheets[0].dv[0].f1, "\"Y,N\"");
  EXPECT_EQ(book.sheets[0].dv[0].sqref, "B5 B40:B41");
  EXPECT_EQ(book.sheets[0].dv[1].f1, "$K$20:$K$23");
}

TEST(XlsxRead, ImportNamesAndMessages) {
  EXPECT_EQ(importKey("Hand_Written.xlsx"), "x_hand_written_xlsx");
  EXPECT_EQ(importKey("TL40 XL C'BORE (v2).XLSM"), "x_tl40_xl_c_bore_v2_xlsm");
  EXPECT_EQ(importTitle("TL40_XL_SEMI.xlsm"), "TL40 XL SEMI");
  EXPECT_EQ(importTitle("notes.xls"), "notes.xls");
  EXPECT_EQ(importedMessage("a.xlsx", 1), "Imported a.xlsx – 1 program type");
  EXPECT_EQ(importedMessage("a.xlsx", 2), "Imported a.xlsx – 2 program types");
  EXPECT_EQ(exportFileName("Counterbore (TL40 XL C'BORE)"), "Counterbore (TL40 XL C'BORE).xlsx");
  EXPECT_EQ(exportFileName("A/B\\:C*?\"<>|D"), "A-B-C-D.xlsx");
}

TEST(XlsxRead, BrokenFiles) {
  using Parts = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    // Captureless lambdas convert to this plain function pointer, so the table can stay a const
    // array.
    void (*change)(Parts&);
    ImportFailure failure;
    // An empty detail matches any message, because find("") returns 0.
    const char* detail;  ///< a part of the message, for Unreadable
  };
  const Case cases[] = {
      {"no workbook part", [](Parts& p) { p.erase("xl/workbook.xml"); }, ImportFailure::NotExcel, ""},
      {"not a workbook", [](Parts& p) { p["xl/workbook.xml"] = "<html><body/></html>"; },
       ImportFailure::NotExcel, ""},
      {"no sheets listed",
       [](Parts& p) {
         // A valid workbook element whose sheets list is empty.
         p["xl/workbook.xml"] =
             "<workbook "
             "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheets/></workbook>";
       },
       ImportFailure::NoSheets, ""},
      {"no relationships", [](Parts& p) { p.erase("xl/_rels/workbook.xml.rels"); }, ImportFailure::NoSheets,
       ""},
      {"every sheet part missing",
       [](Parts& p) {
         // Removes all three sheet parts while the workbook and its relationships still list them.
         for (const char* s :
              {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "xl/worksheets/sheet3.xml"})
           p.erase(s);
       },
       ImportFailure::NoSheets, ""},
      {"workbook cut short", [](Parts& p) { p["xl/workbook.xml"].resize(300); }, ImportFailure::Unreadable,
       "xl/workbook.xml is not readable XML"},
      {"sheet cut short", [](Parts& p) { p["xl/worksheets/sheet3.xml"].resize(400); },
       ImportFailure::Unreadable, "xl/worksheets/sheet3.xml is not readable XML"},
      {"strings cut short", [](Parts& p) { p["xl/sharedStrings.xml"].resize(200); },
       ImportFailure::Unreadable, "xl/sharedStrings.xml"},
  };
  // Each case starts from a fresh copy of the fixture, so earlier edits never leak into later
  // cases.
  for (const Case& c : cases) {
    Parts parts = fixtureParts();
    c.change(parts);
    const ImportResult r = readWorkbook(parts, "x.xlsx");
    EXPECT_FALSE(r.book) << c.name;
    EXPECT_EQ(r.failure, c.failure) << c.name;
    EXPECT_NE(importFailureText(r.failure, r.detail).find(c.detail), std::string::npos)
        << c.name << ": " << importFailureText(r.failure, r.detail);
  }
  // With an empty detail, the two fixed messages are returned as they stand.
  EXPECT_EQ(importFailureText(ImportFailure::NotExcel, ""), "This is not an Excel .xlsx file");
  EXPECT_EQ(importFailureText(ImportFailure::NoSheets, ""), "No sheets found in this workbook");
}

// The DOCTYPE goes in front of the root element, and the sheet name is replaced by a reference to
// the last declared entity. The read must still succeed and keep "&i;" as literal text.
TEST(XlsxRead, DeclaredEntitiesAreNeverExpanded) {
  // A thousand-fold entity bomb: its declarations are skipped and its reference stays text.
  std::string doctype = "<!DOCTYPE workbook [<!ENTITY a \"aaaaaaaaaa\">";
  // Indexes 1 to 8 declare entities named b through i, after the one named a.
  for (int i = 1; i < 9; ++i)
    doctype +=
        "<!ENTITY " + std::string(1, static_cast<char>('a' + i)) + " \"" + std::string(10, '&') + "\">";
  doctype += "]>";
  std::map<std::string, std::string> parts = fixtureParts();
  std::string& wb = parts["xl/workbook.xml"];
  wb.insert(wb.find("<workbook"), doctype);
  // The literal attribute name="PROG A" is 13 characters long, so exactly that attribute is
  // replaced.
  const std::size_t name = wb.find("name=\"PROG A\"");
  wb.replace(name, 13, "name=\"&i;\"");
  const ImportResult r = readWorkbook(parts, "x.xlsx");
  ASSERT_TRUE(r.book) << r.detail;
  EXPECT_EQ(r.book->sheets[1].name, "&i;");
}

// Two sheet parts are replaced with plain shopping-list content. The import still produces a book,
// but gcodeLike turns false, so such a file loads with a flag rather than failing.
TEST(XlsxRead, NotGcodeWarns) {
  std::map<std::string, std::string> parts = fixtureParts();
  for (const char* sheet : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet3.xml"})
    parts[sheet] =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row "
        "r=\"1\">"
        "<c r=\"A1\" t=\"inlineStr\"><is><t>Shopping list</t></is></c><c r=\"A2\"><f>\"eggs\"</f></c>"
        "</row></sheetData></worksheet>";
  ImportResult r = readWorkbook(parts, "x.xlsx");
  ASSERT_TRUE(r.book);
  EXPECT_FALSE(r.gcodeLike);
  // A formula's text after its opening quote counts: ="G0 X"&… looks like G-code.
  r.book->sheets[1].cells[at("A3")] = txt("=IF(A1=1,\"G0 X1.\",\"\")");
  EXPECT_TRUE(looksLikeGcode(*r.book));
}

// Reads four bytes little-endian, taking the highest byte first and shifting each one in. The
// bytes 50 4B 03 04 give 0x04034B50.
std::uint32_t read32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(k)]);
  return v;
}
// Reads two bytes little-endian: the low byte at at, the high byte at at + 1.
std::uint32_t read16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1]))
                                                 << 8;
}

// 0xCBF43926 is the standard CRC-32 check value for "123456789", and an empty input gives 0.
TEST(XlsxWrite, StoredZipHeaders) {
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32(""), 0u);
  const std::string zip = storedZip({{"a.xml", "123456789"}, {"dir/ü.xml", ""}});
  // Local header of the first entry.
  EXPECT_EQ(read32(zip, 0), 0x04034B50u);
  // The local header is laid out as: signature at 0, version at 4, flags at 6, method at 8, time
  // at 10, date at 12, CRC at 14, sizes at 18 and 22, name length at 26, extra length at 28, and
  // the name at 30.
  EXPECT_EQ(read16(zip, 4), 20u);      // version
  // Flag bit 11 (0x0800) marks the names as UTF-8, which the second entry's name needs.
  EXPECT_EQ(read16(zip, 6), 0x0800u);  // UTF-8 names
  EXPECT_EQ(read16(zip, 8), 0u);       // stored
  EXPECT_EQ(read16(zip, 10), 0u);      // time
  // In DOS date form, 33 is (0 << 9) | (1 << 5) | 1: year 1980 + 0, month 1, day 1.
  EXPECT_EQ(read16(zip, 12), 33u);     // 1 January 1980
  EXPECT_EQ(read32(zip, 14), 0xCBF43926u);
  EXPECT_EQ(read32(zip, 18), 9u);
  EXPECT_EQ(read32(zip, 22), 9u);
  EXPECT_EQ(read16(zip, 26), 5u);
  EXPECT_EQ(zip.substr(30, 5), "a.xml");
  EXPECT_EQ(zip.substr(35, 9), "123456789");
  // The second header starts at 30 + 5 (name) + 9 (data) = 44, because no extra field is written.
  const std::size_t second = 44;
  EXPECT_EQ(read32(zip, second), 0x04034B50u);
  // End record: two entries, the directory right after the data.
  const std::size_t end = zip.size() - 22;
  EXPECT_EQ(read32(zip, end), 0x06054B50u);
  EXPECT_EQ(read16(zip, end + 8), 2u);
  EXPECT_EQ(read16(zip, end + 10), 2u);
  const std::uint32_t dirAt = read32(zip, end + 16);
  // The directory size at end + 12 must equal the span from the directory's start to the end
  // record.
  EXPECT_EQ(read32(zip, end + 12), end - dirAt);
  EXPECT_EQ(read32(zip, dirAt), 0x02014B50u);
  EXPECT_EQ(read16(zip, dirAt + 8), 0x0800u);
  EXPECT_EQ(read32(zip, dirAt + 16), 0xCBF43926u);
  EXPECT_EQ(read32(zip, dirAt + 42), 0u);  // offset of the first local header
  // A central header is 46 fixed bytes plus its name, so the second one follows the 5-byte
  // "a.xml".
  const std::size_t dir2 = dirAt + 46 + 5;
  EXPECT_EQ(read32(zip, dir2), 0x02014B50u);
  EXPECT_EQ(read32(zip, dir2 + 42), second);
  // The name length sits at offset 28 of a central header. "dir/ü.xml" is 10 bytes in UTF-8.
  EXPECT_EQ(zip.substr(dir2 + 46, read16(zip, dir2 + 28)), "dir/ü.xml");
}

// &, <, > and " are escaped, and the apostrophe is kept. Control characters other than tab, line
// feed and carriage return are dropped, and so is 0x7F.
TEST(XlsxWrite, TextsAreEscapedAndStripped) {
  EXPECT_EQ(xmlText("A&B <C> \"D\" 'E'"), "A&amp;B &lt;C&gt; &quot;D&quot; 'E'");
  EXPECT_EQ(xmlText(std::string("a\x01"
                                "b\tc\nd\re\x1f"
                                "f\x7f")),
            "ab\tc\nd\ref");
}

// The round trip must give back every cell, name and sheet. The only differences allowed are the
// ones listed below: typed inputs, labels that gain their choices, and normalized line breaks.
TEST(XlsxWrite, ExportThenImportGivesTheWorkbookBack) {
  TemplateBook book = fixtureBook();
  // Awkward texts in every place the file writes one.
  book.sheets[2].name = "R&D <\"Prog\"> B";
  book.sheets[1].cells[at("A12")] = txt("=\"<&>\"&'R&D <\"Prog\"> B'!A1");
  book.sheets[1].cells[at("B1")] = txt(std::string("bell\x07 & tab\t").c_str());
  book.names["R&D"] = "'FILL IN'!$B$2";
  book.opts["B4"] = {{num(1), "STEEL"}, {num(2), "STAINLESS"}};
  book.opts["B7"] = {{txt("Y"), "YES"}, {txt("N"), "NO"}};
  book.sheets[0].cells[at("A7")] = txt("COOLANT ON");
  InputValues inputs;
  inputs.cells["FILL IN!B2"] = num(7.5);
  inputs.cells["FILL IN!B3"] = formula::blankValue();

  // The parts come as ordered name/data pairs. The expected list shows that no sharedStrings part
  // is written.
  const auto parts = workbookParts(book, inputs, {});
  std::vector<std::string> names;
  for (const auto& [name, data] : parts) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                             "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                                             "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml",
                                             "xl/worksheets/sheet3.xml"}));
  const std::string& workbook = parts[2].second;
  // fullCalcOnLoad asks the spreadsheet program to recalculate every formula when it opens the
  // file.
  EXPECT_NE(workbook.find("<calcPr calcId=\"191029\" fullCalcOnLoad=\"1\"/>"), std::string::npos);
  EXPECT_NE(parts[5].second.find("<col min=\"1\" max=\"1\" width=\"58\" customWidth=\"1\"/>"),
            std::string::npos);
  EXPECT_NE(parts[6].second.find("<col min=\"1\" max=\"1\" width=\"60\" customWidth=\"1\"/>"),
            std::string::npos);

  // readWorkbook takes a map, so the ordered pairs are copied into one keyed by part name.
  std::map<std::string, std::string> read(parts.begin(), parts.end());
  const ImportResult back = readWorkbook(read, "Hand_Written.xlsx");
  ASSERT_TRUE(back.book) << back.detail;
  ASSERT_EQ(back.book->sheets.size(), book.sheets.size());
  EXPECT_EQ(back.book->names, book.names);
  for (std::size_t i = 0; i < book.sheets.size(); ++i) {
    const TemplateSheet& was = book.sheets[i];
    const TemplateSheet& now = back.book->sheets[i];
    EXPECT_EQ(now.name, was.name);
    std::map<CellKey, Value> expected = was.cells;
    // On the input sheet, typed inputs replace stored values, and a blank input removes the cell.
    // A label whose cell has choices gets them appended as "(Y=YES N=NO)", unless it already lists
    // them, as A4 does.
    if (i == 0) {
      expected[at("B2")] = num(7.5);  // the typed values
      expected.erase(at("B3"));
      expected[at("A4")] = txt("MATERIAL (1=STEEL 2=STAINLESS 3=ALUMINUM)");  // already lists its choices
      expected[at("A7")] = txt("COOLANT ON (Y=YES N=NO)");
      expected[at("B12")] = txt("LINE\nBREAK");  // XML reads a carriage return as a line feed
    }
    // The bell character is stripped on export, and the tab survives.
    if (i == 1) expected[at("B1")] = txt("bell & tab\t");
    // Matching the cell counts makes sure the import added no cells that the loop below would
    // miss.
    ASSERT_EQ(now.cells.size(), expected.size()) << now.name;
    for (const auto& [cell, content] : expected) {
      const auto it = now.cells.find(cell);
      ASSERT_NE(it, now.cells.end()) << now.name << "!" << formula::addressText(cell);
      // The kinds are compared as well as the text, so a number and a string that print alike
      // still differ.
      EXPECT_EQ(it->second.kind, content.kind) << now.name << "!" << formula::addressText(cell);
      EXPECT_EQ(formula::toText(it->second), formula::toText(content))
          << now.name << "!" << formula::addressText(cell);
    }
  }
  // The sheet's own validations, then one list per dropdown cell that had none.
  const std::vector<Validation>& dv = back.book->sheets[0].dv;
  // There are four validations: the sheet's own two, then one list built from opts for each of B4
  // ("1,2") and B7 ("Y,N").
  ASSERT_EQ(dv.size(), 4u);
  EXPECT_EQ(dv[0].sqref, "B5 B40:B41");
  EXPECT_EQ(dv[1].f1, "$K$20:$K$23");
  EXPECT_EQ(dv[2].f1, "\"1,2\"");
  EXPECT_EQ(dv[2].sqref, "B4");
  EXPECT_EQ(dv[3].f1, "\"Y,N\"");
}

}  // namespace
}  // namespace tvx::templates
