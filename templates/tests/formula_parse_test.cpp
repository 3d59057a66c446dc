#include "templates/formula_parse.h"

#include <gtest/gtest.h>

#include "templates/tests/book_fixture.h"

namespace tvx::formula {
namespace {

using testing::expectShown;

TEST(FormulaGrammar, BindingOrderAndAssociativity) {
  expectShown({
      {"=1+2*3", "7"},       {"=(1+2)*3", "9"},       {"=10-4-3", "3"},
      {"=100/10/5", "2"},    {"=2*3^2", "18"},        {"=2^3^2", "64"},  // left to right: (2^3)^2
      {"=-2^2", "4"},                                                    // the sign binds tighter than ^
      {"=2^-1", "0.5"},      {"=-2^-2", "0.25"},      {"=2^-2^2", "0.0625"},
      {"=--3", "3"},         {"=+-+3", "-3"},         {"=1--1", "2"},
      {"=1-+-1", "2"},       {"=1&2+3", "15"},         // & is looser than +
      {"=1+2&3", "33"},      {"=1&2=\"12\"", "TRUE"},  // = is loosest
      {"=1&2=12", "FALSE"},                            // a text is never equal to a number
      {"=1<2=TRUE", "TRUE"}, {"=3>2>1", "TRUE"},       // (3>2)>1: a boolean ranks above every number
      {"=50%", "0.5"},       {"=50%%", "0.005"},      {"=-50%", "-0.5"},
      {"=2^200%", "4"},  // % binds tighter than ^
      {"=10%^2", "0.01"},    {"=(1+2)%", "0.03"},     {"= 1 +  2 ", "3"},
  });
}

TEST(FormulaGrammar, TokensNumbersTextsAndNames) {
  expectShown({
      {"=.5", "0.5"},
      {"=1.", "1"},
      {"=1.5E3", "1500"},
      {"=2e-3", "0.002"},
      {"=\"say \"\"hi\"\"\"", "say \"hi\""},
      {"=\"\"", ""},
      {"=true", "TRUE"},
      {"=sum(1;2;3)", "6"},       // ; separates arguments too
      {"=LOG10(100)", "#NAME?"},  // a call, not cell LOG10
      {"=LOG10", ""},             // cell LOG10, empty
      {"=IF(TRUE,,1)", ""},       // a left-out argument is blank
      {"=CONCATENATE(\"a\",,\"b\")", "ab"},
      {"=ROUND(2.5,)", "3"},
      {"=PI()", "3.14159265358979"},
      {"=D1A", "6"},  // a name that starts like a cell
      {"=d1a*2", "12"},
  });
}

TEST(FormulaGrammar, BadTextRaisesTheRightError) {
  expectShown({
      {"=1+", "#VALUE!"},
      {"=(1+2", "#VALUE!"},
      {"=1+2)", "#VALUE!"},
      {"=1 2", "#VALUE!"},
      {"=()", "#VALUE!"},
      {"=1;2", "#VALUE!"},  // an argument separator outside a call
      {"=*2", "#VALUE!"},
      {"=SUM(1,2", "#VALUE!"},
      {"=1 @ 2", "#NAME?"},  // no token starts with @
      {"=\"open", "#NAME?"},
      {"=2A", "#NAME?"},  // a number directly followed by a letter
      {"= ", "#VALUE!"},
      {"=(1+)@", "#NAME?"},  // tokens are read before the grammar
  });
}

TEST(FormulaGrammar, References) {
  expectShown({
      {"=$B$1+B$1+$B1", "18"},
      {"=b1", "6"},
      {"='FILL IN'!B2&\"X\"", "ABX"},
      {"='fill in'!$B$4", "2"},  // sheet names match without case
      {"=S!B1", "6"},
      {"='It''s'!A1", "quote"},
      {"=Sheet.2!A1", "7"},
      {"=NOPE!A1", "#REF!"},
      {"=SUM(C3:C1)", "1"},  // corners in either order; text "2" and TRUE are skipped
      {"=SUM(Z1:AB1)", "6"},
      {"=SUM(AB1:Z1)", "6"},
      {"=SUM(Y1:AA1)", "3"},
      {"=AA1*10", "20"},
      {"=SUM(B1:AB1)", "#DIV/0!"},  // E1 on the way holds an error
  });
}

TEST(FormulaGrammar, DeepFormulasNeedNoCallStack) {
  const int depth = 20000;
  const std::string nested = "=" + std::string(depth, '(') + "1" + std::string(depth, ')');
  EXPECT_EQ(testing::shown(nested), "1");
  std::string chain = "=1";
  for (int i = 1; i < depth; ++i) chain += "+1";
  EXPECT_EQ(testing::shown(chain), "20000");
  EXPECT_EQ(testing::shown("=" + std::string(depth + 1, '-') + "1"), "-1");
  std::string calls = "=";
  for (int i = 0; i < depth; ++i) calls += "ABS(";
  calls += "-2" + std::string(depth, ')');
  EXPECT_EQ(testing::shown(calls), "2");
}

TEST(FormulaParse, TreeForPart52) {
  // Template forms find the cells a formula refers to by walking its parsed form.
  const Formula f = parse("=IF('FILL IN'!$B$4=3,A1:b2,-SIZE%)");
  ASSERT_FALSE(f.error);
  const Node& root = f.nodes[f.root];
  ASSERT_EQ(root.kind, NodeKind::Call);
  EXPECT_EQ(root.func, Func::If);
  ASSERT_EQ(root.kidCount, 3u);
  const Node& test = f.kid(root, 0);
  EXPECT_EQ(test.op, Op::Eq);
  const Node& input = f.kid(test, 0);
  ASSERT_EQ(input.kind, NodeKind::Ref);
  EXPECT_TRUE(f.ref(input).hasSheet);
  EXPECT_EQ(f.ref(input).sheet, "FILL IN");
  EXPECT_EQ(f.ref(input).first, (CellKey{4, 2}));
  const Node& range = f.kid(root, 1);
  EXPECT_TRUE(f.ref(range).isRange);
  EXPECT_EQ(f.ref(range).second, (CellKey{2, 2}));
  const Node& neg = f.kid(root, 2);
  EXPECT_EQ(neg.op, Op::Neg);
  const Node& percent = f.kid(neg, 0);
  EXPECT_EQ(percent.op, Op::Percent);
  EXPECT_EQ(f.kid(percent, 0).kind, NodeKind::Name);
  EXPECT_EQ(f.text(f.kid(percent, 0)), "SIZE");

  EXPECT_EQ(parse("=1+").error, ErrorCode::Value);
  EXPECT_EQ(parse("=1#").error, ErrorCode::Name);
  EXPECT_FALSE(parse("B4*2").error);  // the "=" is optional
}

TEST(FormulaParse, ReferenceTexts) {
  const auto jweld = parseReference("'FILL IN'!$E$30:$E$41");
  ASSERT_TRUE(jweld);
  EXPECT_EQ(jweld->sheet, "FILL IN");
  EXPECT_EQ(jweld->first, (CellKey{30, 5}));
  EXPECT_EQ(jweld->second, (CellKey{41, 5}));
  EXPECT_TRUE(jweld->isRange);
  const auto bare = parseReference("Data!b7");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->sheet, "Data");
  EXPECT_FALSE(bare->isRange);
  EXPECT_TRUE(parseReference("$AB$12"));
  for (const char* bad : {"A1+B1", "'FILL IN'!", "A0", "ABCD1", "'open!A1", "A1:", ""})
    EXPECT_FALSE(parseReference(bad)) << bad;
}

}  // namespace
}  // namespace tvx::formula
