// The program writer: whole programs line by line, the number rules, the warnings, the
// preview, the Settings of a new tab and the edits of the operation list.
#include "designer/writer.h"

#include <gtest/gtest.h>

#include "designer/machining.h"

namespace tvx::designer {
namespace {

ProfilePoint pt(double x, double z) { return {x, z, std::nullopt, std::nullopt}; }

// The shop's usual first part: Ø6 for two inches, then a shoulder up to the stock.
DesignerState stepped() {
  DesignerState s = defaultState();
  s.d.od = {pt(6, 0), pt(6, -2), pt(8, -2)};
  return s;
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at <= text.size()) {
    const size_t end = text.find(' ', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

const char* kHeader =
    "% O0001(PART_DESIGNER) (STOCK_OD_8._X_12._LONG) (MADE_IN_TORNAVIX_PART_DESIGNER_-_CHECK_EVERY_NUMBER) "
    "G20";
const char* kFace =
    "N1(FACE) G50S621M42 G0T0101 G96S900M4 G0Z.16M8 G0X8.2 G1Z0.F.024 G1X-.06F.012 G0Z.1M9 G28U0M5 G0Z5. M1";
const char* kRoughFinish =
    "N2(ROUGH_O.D.) G50S621M42 G0T0202 G96S900M4 G0Z.1M8 G0X8.2 G71U.1R.02 G71P10Q20U.02W.005F.014 N10G0X6. "
    "G1Z0.F.008 G1Z-2. G1X8. N20G1X8.2 (FINISH_O.D.) G96S1100M4 G70P10Q20 G0Z.1M9 G28U0M5 G0Z5. M30 %";

// Lines written with '_' for the blanks inside a line, so a case reads as one string.
std::vector<std::string> expected(std::initializer_list<const char*> parts) {
  std::vector<std::string> lines;
  for (const char* part : parts)
    for (std::string l : split(part)) {
      std::replace(l.begin(), l.end(), '_', ' ');
      lines.push_back(l);
    }
  return lines;
}

std::vector<std::string> linesOf(const DesignerState& s, WriterPrefs prefs = {}, bool arcRev = false,
                                 Unit unit = Unit::Inch) {
  return writeProgram(s, prefs, arcRev, unit).lines;
}

// The lines from the first that starts with `from` up to the first after it that starts with `to`.
std::vector<std::string> slice(const std::vector<std::string>& lines, const std::string& from,
                               const std::string& to) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& l : lines) {
    if (!in && l.rfind(from, 0) == 0) in = true;
    if (!in) continue;
    out.push_back(l);
    if (out.size() > 1 && l.rfind(to, 0) == 0) break;
  }
  return out;
}

TEST(WriteProgram, TheSteppedShaftWithTheDefaultOperations) {
  const Program p = writeProgram(stepped(), {}, false, Unit::Inch);
  EXPECT_EQ(p.lines, expected({kHeader, kFace, kRoughFinish}));
  EXPECT_TRUE(p.warnings.empty());
}

Operation op(OpKind k) { return defaultOperation(k); }

DesignerState only(DesignerState s, std::vector<Operation> list) {
  s.ops.list = std::move(list);
  return s;
}

// Whole tool blocks for one state and preferences: (what, state, prefs, arcRev, first line,
// last line, expected lines between and including them).
TEST(WriteProgram, ToolBlocksLineByLine) {
  Operation thread = op(OpKind::Thread);
  Operation groove = op(OpKind::Groove);
  groove.gw = .3;
  Operation fodCb = op(OpKind::FinishOd);
  fodCb.cb = .01;
  Operation fodNc = op(OpKind::FinishOd);
  fodNc.nc = 1;
  fodNc.t = 3;
  Operation xDrill = op(OpKind::Drill);
  Operation ctr = op(OpKind::CenterDrill);
  Operation tap = op(OpKind::Tap);
  DesignerState arcs = stepped();
  arcs.d.od = {pt(6, 0), pt(6, -1), pt(7, -1.5), pt(8, -1.5)};
  arcs.d.od[1].a = Arc{3, .5};
  DesignerState halfCircle = stepped();
  halfCircle.d.od = {pt(6, 0), pt(6, -1), pt(7, -1.5)};
  halfCircle.d.od[1].a = Arc{2, .1};  // too small for its chord: the writer must not write R.1
  struct Case {
    const char* what;
    DesignerState s;
    WriterPrefs prefs;
    bool arcRev;
    const char* from;
    const char* to;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"thread 5/8-11 outside",
       only(stepped(), {thread}),
       {},
       false,
       "N1",
       "M30",
       expected({"N1(THREAD_5/8-11_UNC) G50S621M42 G0T0707 G97S400M4 G0Z.2727M8 G0X.8225 G76P010060Q20R.001 "
                 "G76X.511Z-.75P558Q100F.0909 M9 G28U0M5 G0Z5. M30"})},
      {"groove .3 wide, three plunges and a sweep",
       only(stepped(), {groove}),
       {},
       false,
       "N1",
       "M30",
       expected(
           {"N1(GROOVE_.3_WIDE_AT_Z-1.) G50S621M42 G0T0303 G96S300M4 G0Z-1.125M8 G0X8.2 G0X6.04 G1X1.F.003 "
            "G0X8.2 G0Z-1.2125 G0X6.04 G1X1.F.003 G0X8.2 G0Z-1.3 G0X6.04 G1X1.F.003 G0X8.2 G0Z-1.125 "
            "G0X6.04 G1X1.F.003 G1Z-1.3 G0X8.2 G0Z.1M9 G28U0M5 G0Z5. M30"})},
      {"corner break: lead point and the face chamfer, the inside corner sharp",
       only(stepped(), {op(OpKind::RoughOd), fodCb}),
       {},
       false,
       "N10",
       "N20",
       expected({"N10G0X5.8 G1Z0.F.008 G1X5.98 G1X6.Z-.01 G1Z-2. G1X8. N20G1X8.2"})},
      {"X and Z together",
       only(stepped(), {ctr}),
       {Approach::Together, true},
       false,
       "N1",
       "M30",
       expected({"N1(CENTER_DRILL) G50S621M42 G0T0404 G97S1200M3 G0X0.Z.1M8 G1Z-.25F.004 G4U.5 G0Z.1M9 "
                 "G28U0M5 G0Z5. M30"})},
      {"X first, N number leading the G50 line",
       only(stepped(), {xDrill}),
       {Approach::XFirst, false},
       false,
       "(DRILL",
       "M30",
       expected({"(DRILL_DIA_.5_TO_Z-1.) N1G50S621M42 G0T0505 G97S800M3 G0X0.M8 G0Z.1 G74Z-1.Q1000F.006 "
                 "G0Z.1M9 G28U0M5 G0Z5. M30"})},
      {"tap: out with the reverse spindle, start three pitches out",
       only(stepped(), {tap}),
       {},
       false,
       "N1",
       "M30",
       expected({"N1(TAP_1/2-13_UNC) G50S621M42 G0T0606 G97S150M3 G0Z.2308M8 G0X0. G32Z-.75F.0769 M5 "
                 "G32Z.2308M4 M5 M9 G28U0M5 G0Z5. M30"})},
      {"finishing with its own tool after G71, nose comp",
       only(stepped(), {op(OpKind::RoughOd), fodNc}),
       {},
       false,
       "N2(",
       "M30",
       expected({"N2(FINISH_O.D.) G50S621M42 G0T0303 G96S1100M4 G0Z.1M8 G42G0X8.2 G70P10Q20 G40G0X8.3 "
                 "G0Z.1M9 G28U0M5 G0Z5. M30"})},
      {"an arc as drawn",
       only(arcs, {op(OpKind::FinishOd)}),
       {},
       false,
       "G1Z0.",
       "G1X8.2",
       expected({"G1Z0.F.008 G1Z-1. G3X7.Z-1.5R.5 G1X8. G1X8.2"})},
      {"an arc with arcRev",
       only(arcs, {op(OpKind::FinishOd)}),
       {},
       true,
       "G1Z0.",
       "G1X8.2",
       expected({"G1Z0.F.008 G1Z-1. G2X7.Z-1.5R.5 G1X8. G1X8.2"})},
      {"an arc too small for its chord is written with the radius used",
       only(halfCircle, {op(OpKind::FinishOd)}),
       {},
       false,
       "G1Z-1.",
       "G1X8.2",
       expected({"G1Z-1. G2X7.Z-1.5R.3536 G1X8.2"})},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = linesOf(c.s, c.prefs, c.arcRev);
    EXPECT_EQ(slice(lines, c.from, c.to), c.lines) << c.what;
  }
}

}  // namespace
}  // namespace tvx::designer
