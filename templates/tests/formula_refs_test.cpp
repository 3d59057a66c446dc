// References found in formula texts, and formulas copied to other cells as a shared formula.
#include "templates/formula_refs.h"

#include <gtest/gtest.h>

namespace tvx::formula {
namespace {

std::string listed(const std::string& formula) {
  std::string out;
  for (const RefToken& r : findReferences(formula)) {
    if (!out.empty()) out += " ";
    out += formula.substr(r.begin, r.end - r.begin);
  }
  return out;
}

TEST(FormulaRefs, FindsReferencesOutsideTexts) {
  struct Case {
    const char* formula;
    const char* refs;
  };
  const Case cases[] = {
      {"=A1+$B$2*'FILL IN'!C3", "A1 $B$2 'FILL IN'!C3"},
      {"=\"A1 \"\"B2\"\" C3\"&D4", "D4"},  // texts with doubled quotes
      {"=SUM(FILLIN!B2:B9,Sheet.2!A1)", "FILLIN!B2:B9 Sheet.2!A1"},
      {"=LOG10(2)+JWELD+D1A+ATAN2", ""},  // calls and names are no cells
      {"='It''s'!A1&'no ref'", "'It''s'!A1"},
      {"=1E3+A1E3", ""},  // an exponent, then a name
      {"=IF(B4=3,4966,3247)", "B4"},
  };
  for (const Case& c : cases) EXPECT_EQ(listed(c.formula), c.refs) << c.formula;
  const auto refs = findReferences("='It''s'!$A1:B$2");
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].sheet, "It's");
  EXPECT_TRUE(refs[0].quoted);
  EXPECT_TRUE(refs[0].colFixed[0]);
  EXPECT_FALSE(refs[0].rowFixed[0]);
  EXPECT_TRUE(refs[0].rowFixed[1]);
}

TEST(FormulaRefs, SharedFormulaCopies) {
  struct Case {
    const char* formula;
    int rows, cols;
    const char* copied;
  };
  const Case cases[] = {
      {"\"X\"&FIXED('FILL IN'!$B$2+'FILL IN'!B3,3)", 1, 0, "\"X\"&FIXED('FILL IN'!$B$2+'FILL IN'!B4,3)"},
      {"$A1+A$1+A1", 2, 3, "$A3+D$1+D3"},
      {"SUM(B2:C3)&\"B2\"", 1, 1, "SUM(C3:D4)&\"B2\""},
      {"A2-A1", -1, 0, "A1-#REF!"},
      {"it's!A1", 1, 0, "it's!A1"},  // not a reference: left as written
  };
  for (const Case& c : cases) EXPECT_EQ(shiftFormula(c.formula, c.rows, c.cols), c.copied) << c.formula;
}

TEST(FormulaRefs, SheetNamesAsReferencesWriteThem) {
  EXPECT_EQ(sheetPrefix("FILLIN"), "FILLIN");
  EXPECT_EQ(sheetPrefix("Sheet.2"), "Sheet.2");
  EXPECT_EQ(sheetPrefix("FILL IN"), "'FILL IN'");
  EXPECT_EQ(sheetPrefix("TURN & C'BORE"), "'TURN & C''BORE'");
  EXPECT_EQ(sheetPrefix("AB12"), "'AB12'");  // would read as a cell
  EXPECT_EQ(sheetPrefix("true"), "'true'");
  EXPECT_EQ(sheetPrefix("2ND"), "'2ND'");
}

}  // namespace
}  // namespace tvx::formula
