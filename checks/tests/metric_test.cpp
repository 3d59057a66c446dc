// Millimetre programs against their inch twins: the same part written in G21 and in G20 takes
// the same time, raises the same problems and leaves the same material (× 25.4). And the
// metric cases of the checks: feeds, default tools, rapids leaving a cut, Settings written
// in the other unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "checks/analysis.h"
#include "engine/problem_kinds.h"
#include "engine/transforms.h"
#include "sim/material.h"

namespace tvx {
namespace {

// A Ø2.5 × 6 bar on the chuck with every check on, in inches.
Settings inchBar() {
  Settings s = defaultSettings(Unit::Inch);
  s.a = 2.5;
  s.b = 6;
  s.jg = 1;
  s.stock = 1;
  s.chuck = 1;
  s.crash = 1;
  s.edge = 1;
  return s;
}

AnalysisInput input(const std::string& text, const Settings& settings) {
  AnalysisInput in;
  in.text = text;
  in.settings = settings;
  in.defaults = builtInShopTools();
  return in;
}

// One pass of 102 mm at F0.25 mm/rev and 1000 RPM, pulled off in X at the end of the cut.
constexpr const char* kPass =
    "%\nO0001 (ONE PASS)\nG21 G40 G99\nG28 U0. W0.\nT0101\nG97 S1000 M3\nG0 Z2. M8\nX50.\n"
    "G1 Z-100. F0.25\nG0 X55.\nZ2.\nG28 U0. W0.\nM30\n%\n";

// Face past the centre, rough with G71 and finish with G70: a chamfered shoulder at Z-25, a
// sharp one at Z-50.
constexpr const char* kShaft =
    "%\nO0002 (SHAFT)\nG21 G40 G99\nG28 U0. W0.\nT0101 (ROUGHER CNMG 120408)\nG50 S2500\nG96 S150 M3\n"
    "G0 X66. Z.5 M8\nG1 X-1.6 F.2\nG0 Z2.\nX66.\nG71 U2. R1.\nG71 P100 Q200 U.4 W.1 F.25\n"
    "N100 G0 X20.\nG1 Z0. F.1\nX25. Z-2.5\nZ-25.\nX38.\nX40. Z-26.\nZ-50.\nX50.\nZ-75.\nN200 X66.\n"
    "G70 P100 Q200\nG0 X100. Z50. M9\nG28 U0. W0.\nM30\n%\n";

// A thread by G92 passes, lead 1.5.
constexpr const char* kThread =
    "%\nO0003 (THREAD)\nG21 G40 G99\nG28 U0. W0.\nT0101\nG97 S800 M3\nG0 X51. Z2.\nG1 X48. F.2\n"
    "Z-40.\nG0 X51.\nZ2.\nT0707 (OD THREAD)\nG97 S600 M3\nG0 X52. Z6.\nG92 X47.4 Z-30. F1.5\nX46.9\n"
    "X46.5\nX46.2\nX46.16\nG0 X100. Z50.\nG28 U0. W0.\nM30\n%\n";

// A centre drill and a drill on the axis, then a feed per minute.
constexpr const char* kDrill =
    "%\nO0004 (DRILL)\nG21 G40 G99\nG28 U0. W0.\nT0404\nG97 S1200 M3\nG0 X0. Z2.\nG1 Z-6. F.08\n"
    "G0 Z2.\nT0414\nG97 S900 M3\nG0 X0. Z2.\nG1 Z-30. F.12\nG0 Z2.\nT0101\nG98 G97 S800 M3\n"
    "G0 X60. Z2.\nG1 Z-8. F100.\nG0 X66.\nG28 U0. W0.\nM30\n%\n";

struct Twin {
  const char* name;
  const char* mm;
};

const Twin kTwins[] = {{"pass", kPass}, {"shaft", kShaft}, {"thread", kThread}, {"drill", kDrill}};

struct TwinRun {
  AnalysisResult result;
  StockProfile profile;
};

TwinRun runOf(const std::string& text, const Settings& settings) {
  TwinRun run{analyse(input(text, settings)), {}};
  MaterialCache cache;
  const int n = static_cast<int>(run.result.out.size());
  run.profile =
      cache.at(run.result.out, n, 0, run.result.settings, run.result.tools, run.result.unit).profile;
  return run;
}

// A problem as its line and kind: the twins differ only in how their numbers print.
std::vector<std::string> kinds(const std::vector<Problem>& problems) {
  std::vector<std::string> v;
  for (const Problem& p : problems) v.push_back(std::to_string(p.ln + 1) + " " + kindInfo(p.kind).name);
  return v;
}

// The outside radius at a distance from End A's raw face, nearest sample.
double odAt(const StockProfile& p, double q) {
  const int k = std::clamp(static_cast<int>(std::lround(q / p.samples.spacing)), 0, p.samples.count);
  return p.od[static_cast<size_t>(k)] > p.id[static_cast<size_t>(k)] ? p.od[static_cast<size_t>(k)] : 0;
}

class MetricTwins : public ::testing::TestWithParam<Twin> {};

TEST_P(MetricTwins, TimeProblemsAndMaterialMatchTheInchTwin) {
  const std::string mmText = GetParam().mm;
  const UnitConversion inch = convertUnits(mmText, Unit::Millimetre, Unit::Inch);
  ASSERT_TRUE(inch.result.changed);
  const Settings inchSettings = inchBar();
  const TwinRun in = runOf(inch.result.text, inchSettings);
  const TwinRun mm = runOf(mmText, settingsForUnit(inchSettings, Unit::Millimetre).settings);
  ASSERT_EQ(in.result.unit, Unit::Inch);
  ASSERT_EQ(mm.result.unit, Unit::Millimetre);

  EXPECT_NEAR(mm.result.cycle.cut, in.result.cycle.cut, 1.0);
  EXPECT_NEAR(mm.result.cycle.total, in.result.cycle.total, 1.0);
  EXPECT_EQ(mm.result.cycle.skip, 0);
  EXPECT_EQ(kinds(mm.result.er), kinds(in.result.er));
  // The default tools arrive in each program's unit.
  ASSERT_EQ(mm.result.tools.size(), in.result.tools.size());
  for (size_t i = 0; i < mm.result.tools.size(); ++i)
    EXPECT_NEAR(mm.result.tools[i].nr, 25.4 * in.result.tools[i].nr, 0.02) << mm.result.tools[i].name;

  // The same material, × 25.4: the millimetre value lies among the inch samples around it
  // (a shoulder falls between samples differently in the two).
  const StockProfile& a = in.profile;
  const StockProfile& b = mm.profile;
  ASSERT_NEAR(b.samples.count * b.samples.spacing, 25.4 * a.samples.count * a.samples.spacing, 1e-6);
  int differ = 0;
  for (int i = 0; i <= 500; ++i) {
    const double q = a.samples.count * a.samples.spacing * i / 500;
    const double want = odAt(b, 25.4 * q) / 25.4;
    double lo = want, hi = want;
    for (double d = -2; d <= 2; d += 0.5) {
      const double v = odAt(a, q + d * b.samples.spacing / 25.4);
      lo = std::min(lo, v), hi = std::max(hi, v);
    }
    if (want < lo - 0.0005 || want > hi + 0.0005) {
      ++differ;
      ADD_FAILURE() << GetParam().name << " at " << q << " in: inch " << odAt(a, q) << ", mm " << want * 25.4;
    }
    if (differ > 5) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, MetricTwins, ::testing::ValuesIn(kTwins),
                         [](const ::testing::TestParamInfo<Twin>& info) {
                           return std::string(info.param.name);
                         });

TEST(MetricProgram, OnePassTakesTheMachinesTime) {
  Settings s = settingsForUnit(inchBar(), Unit::Millimetre).settings;
  const AnalysisResult r = analyse(input(kPass, s));
  // 102 mm at 0.25 mm/rev × 1000 RPM: 102 ÷ 250 min.
  EXPECT_NEAR(r.cycle.cut, 102.0 / 250 * 60, 0.05);
  // F0.25 mm/rev is an everyday feed, and the pull-off from the end of the cut goes through no stock.
  EXPECT_EQ(kinds(r.er), std::vector<std::string>{}) << (r.er.empty() ? "" : r.er[0].msg);
}

TEST(MetricProgram, FeedSanityUsesMillimetreLimits) {
  const Settings s = settingsForUnit(inchBar(), Unit::Millimetre).settings;
  struct Case {
    const char* feed;
    bool perRev;
    const char* warning;  // "" for none
  };
  const Case cases[] = {
      {"F.1", true, ""},
      {"F.25", true, ""},
      {"F5.", true, "F5 is a very high feed per revolution – did you mean feed per minute (G98)?"},
      {"F100.", false, ""},
      {"F3.", false, "F3 is a very slow feed per minute – did you mean feed per revolution (G99)?"},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("G21 ") + (c.perRev ? "G99" : "G98") +
                             "\nT0101\nG97 S1000 M3\nG0 X50. Z2.\nG1 Z-10. " + c.feed + "\nG0 X66.\nM30\n";
    const AnalysisResult r = analyse(input(text, s));
    std::string found;
    for (const Problem& p : r.er)
      if (p.kind == ProblemKind::FeedPerRevHigh || p.kind == ProblemKind::FeedPerMinSlow) found = p.msg;
    EXPECT_EQ(found, c.warning) << c.feed;
  }
}

TEST(MetricProgram, DefaultToolsArriveInMillimetres) {
  const Settings s = settingsForUnit(inchBar(), Unit::Millimetre).settings;
  const std::string text =
      "G21 G99\nT0101\nG0 X50. Z2.\nT0202\nG0 X50. Z2.\nT0303\nG0 X50. Z2.\nT0414\nG0 X0. Z2.\n"
      "T0606 (ROUGHER CNMG 120404)\nG0 X50. Z2.\nT0808 (FINISH DNMG 150608)\nG0 X50. Z2.\nM30\n";
  const AnalysisResult r = analyse(input(text, s));
  auto nose = [&r](int n) { return findTool(r.tools, n) ? findTool(r.tools, n)->nr : -1; };
  EXPECT_DOUBLE_EQ(nose(1), 0.8);  // .0313 in
  EXPECT_DOUBLE_EQ(nose(2), 0.4);  // .0156 in
  EXPECT_DOUBLE_EQ(nose(3), 0.6);  // a .047 wide groover is a 1.2 mm one
  ASSERT_TRUE(findTool(r.tools, 414));
  EXPECT_DOUBLE_EQ(findTool(r.tools, 414)->bd, 5.7912);
  EXPECT_DOUBLE_EQ(nose(6), 0.4);  // ISO: the last two digits in tenths of a millimetre
  EXPECT_DOUBLE_EQ(nose(8), 0.8);
  EXPECT_EQ(findTool(r.tools, 8)->ins, "DNMG");
  EXPECT_DOUBLE_EQ(lookupTool(r.tools, 99, Unit::Millimetre).nr, 0.8);

  // The same ISO code in an inch program is the inch insert of that size.
  const AnalysisResult inch =
      analyse(input("G20\nT0606 (ROUGHER CNMG 120404)\nG0 X2. Z.1\nM30\n", inchBar()));
  ASSERT_TRUE(findTool(inch.tools, 6));
  EXPECT_DOUBLE_EQ(findTool(inch.tools, 6)->nr, 0.0156);
}

TEST(MetricProgram, SavedDefaultToolsComeInTheProgramsUnit) {
  // A shop's saved list, written from its millimetre programs: a 0.4 nose, a 3 mm groover, a
  // Ø10 drill.
  auto entry = [](int n, const char* name, ToolType type, double nr, double bd) {
    ToolEntry e;
    e.n = n;
    e.name = name;
    e.type = type;
    e.nr = nr;
    e.bd = bd;
    return e;
  };
  const ToolTable saved = {entry(1, "MY FINISHER", ToolType::Finisher, 0.4, 0),
                           entry(2, "MY GROOVER", ToolType::Groove, 1.5, 0),
                           entry(3, "MY DRILL", ToolType::Drill, 0, 10)};
  struct Case {
    const char* units;
    double nose, halfWidth, drill;
  };
  for (const Case& c : {Case{"G21", 0.4, 1.5, 10}, Case{"G20", 0.0156, 0.059, 0.3937}}) {
    AnalysisInput in = input(
        std::string(c.units) + "\nT0101\nG0 X2. Z1.\nT0202\nG0 X2. Z1.\nT0303\nG0 X0. Z1.\nM30\n", inchBar());
    in.defaults = saved;
    const AnalysisResult r = analyse(in);
    ASSERT_EQ(r.tools.size(), 3u) << c.units;
    EXPECT_NEAR(r.tools[0].nr, c.nose, 1e-9) << c.units;
    EXPECT_NEAR(r.tools[1].nr, c.halfWidth, 1e-4) << c.units;
    EXPECT_NEAR(r.tools[2].bd, c.drill, 1e-4) << c.units;
  }
}

TEST(MetricProgram, SettingsOfTheOtherUnitAreConvertedOnce) {
  Settings inch = inchBar();
  inch.xm = 25;
  const AnalysisResult r = analyse(input(kPass, inch));
  EXPECT_EQ(r.settingsMessage, "Settings converted to millimetres");
  EXPECT_EQ(r.settings.unit, Unit::Millimetre);
  EXPECT_DOUBLE_EQ(r.settings.a, 63.5);
  EXPECT_DOUBLE_EQ(r.settings.xm, 635);
  EXPECT_DOUBLE_EQ(r.settings.rr, 10007.6);
  for (const Problem& p : r.er) EXPECT_NE(p.kind, ProblemKind::TravelLimit) << p.msg;

  // Given back, the record is in the program's unit: nothing more is said.
  const AnalysisResult again = analyse(input(kPass, r.settings));
  EXPECT_EQ(again.settingsMessage, "");
  EXPECT_DOUBLE_EQ(again.settings.a, 63.5);

  // A record of unknown unit is taken as written.
  Settings unknown = inchBar();
  unknown.unit.reset();
  EXPECT_EQ(analyse(input(kPass, unknown)).settingsMessage, "");
}

}  // namespace
}  // namespace tvx
