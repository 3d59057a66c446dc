// The program writer: whole programs line by line, the number rules, the warnings, the
// preview, the Settings of a new tab and the edits of the operation list.
#include "designer/writer.h"

#include <gtest/gtest.h>

#include "designer/machining.h"

namespace tvx::designer {
namespace {

// A plain profile point with neither a corner nor an arc.
ProfilePoint pt(double x, double z) { return {x, z, std::nullopt, std::nullopt}; }

// The shop's usual first part: Ø6 for two inches, then a shoulder up to the stock.
DesignerState stepped() {
  DesignerState s = defaultState();
  // Ø6 from the face to Z-2, then a shoulder out to Ø8, the stock OD the header reports.
  s.d.od = {pt(6, 0), pt(6, -2), pt(8, -2)};
  return s;
}

// Splits on each single space, not on newlines, so doubled, leading or trailing spaces give empty
// entries, and empty text gives one empty string.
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

// The program start for stepped() in inches, one entry per line, with G20 as its fifth line.
const char* kHeader =
    "% O0001(PART_DESIGNER) (STOCK_OD_8._X_12._LONG) (MADE_IN_TORNAVIX_PART_DESIGNER_-_CHECK_EVERY_NUMBER) "
    "G20";
const char* kFace =
    "N1(FACE) G50S621M42 G0T0101 G96S900M4 G0Z.16M8 G0X8.2 G1Z0.F.024 G1X-.06F.012 G0Z.1M9 G28U0M5 G0Z5. M1";
// Roughing with G71 on a contour labelled N10 to N20, then finishing with G70 on the same labels
// in the same tool block, which ends the program.
const char* kRoughFinish =
    "N2(ROUGH_O.D.) G50S621M42 G0T0202 G96S900M4 G0Z.1M8 G0X8.2 G71U.1R.02 G71P10Q20U.02W.005F.014 N10G0X6. "
    "G1Z0.F.008 G1Z-2. G1X8. N20G1X8.2 (FINISH_O.D.) G96S1100M4 G70P10Q20 G0Z.1M9 G28U0M5 G0Z5. M30 %";

// Lines written with '_' for the blanks inside a line, so a case reads as one string.
std::vector<std::string> expected(std::initializer_list<const char*> parts) {
  std::vector<std::string> lines;
  for (const char* part : parts)
    for (std::string l : split(part)) {
      // Underscores become blanks only after splitting, so they never split a line.
      std::replace(l.begin(), l.end(), '_', ' ');
      lines.push_back(l);
    }
  return lines;
}

// The defaults match the first full test: default preferences, arcs as drawn, inches.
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
    // rfind at position 0 tests for a prefix without searching the rest of the line.
    if (!in && l.rfind(from, 0) == 0) in = true;
    if (!in) continue;
    out.push_back(l);
    // The size check stops the first line from ending the slice when it also starts with `to`. If
    // `to` never follows, the slice runs to the last line; if `from` never appears, it is empty.
    if (out.size() > 1 && l.rfind(to, 0) == 0) break;
  }
  return out;
}

// The default operations write exactly the header, the facing block and the merged rough and
// finish block, with no warnings.
TEST(WriteProgram, TheSteppedShaftWithTheDefaultOperations) {
  const Program p = writeProgram(stepped(), {}, false, Unit::Inch);
  EXPECT_EQ(p.lines, expected({kHeader, kFace, kRoughFinish}));
  EXPECT_TRUE(p.warnings.empty());
}

Operation op(OpKind k) { return defaultOperation(k); }

// The state is taken by value, so the caller's state keeps its own operation list.
DesignerState only(DesignerState s, std::vector<Operation> list) {
  s.ops.list = std::move(list);
  return s;
}

// Whole tool blocks for one state and preferences: (what, state, prefs, arcRev, first line,
// last line, expected lines between and including them).
TEST(WriteProgram, ToolBlocksLineByLine) {
  Operation thread = op(OpKind::Thread);
  Operation groove = op(OpKind::Groove);
  // At .3 wide, the block plunges at Z-1.125, -1.2125 and -1.3, evenly spaced. It then plunges
  // again at -1.125 and sweeps along Z to -1.3.
  groove.gw = .3;
  Operation fodCb = op(OpKind::FinishOd);
  // A .01 break chamfers the face edge: the lead point X5.8 feeds to X5.98, which is 6 − 2 × .01
  // on the diameter, then to X6 at Z-.01.
  fodCb.cb = .01;
  Operation fodNc = op(OpKind::FinishOd);
  fodNc.nc = 1;
  // With tool 3 and nose comp, the block shows T0303, with G42 before G70 and G40 after it.
  fodNc.t = 3;
  Operation xDrill = op(OpKind::Drill);
  Operation ctr = op(OpKind::CenterDrill);
  Operation tap = op(OpKind::Tap);
  DesignerState arcs = stepped();
  arcs.d.od = {pt(6, 0), pt(6, -1), pt(7, -1.5), pt(8, -1.5)};
  // From (6, -1) to (7, -1.5) the radius rises .5 and Z falls .5, so R.5 is a quarter circle. It
  // is written as G3, or as G2 with arcRev.
  arcs.d.od[1].a = Arc{3, .5};
  DesignerState halfCircle = stepped();
  halfCircle.d.od = {pt(6, 0), pt(6, -1), pt(7, -1.5)};
  // On the radius the chord is √(.5² + .5²) ≈ .7071, and half of it is .3536, which the writer
  // puts in place of R.1.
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
  // In the X-first case the second preference field is false, and the N number moves from the
  // comment line onto the G50 line.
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
  // The case name is streamed into any failure to tell the cases apart.
  for (const Case& c : cases) {
    const std::vector<std::string> lines = linesOf(c.s, c.prefs, c.arcRev);
    EXPECT_EQ(slice(lines, c.from, c.to), c.lines) << c.what;
  }
}

TEST(WriteProgram, NumberRules) {
  Operation drill = op(OpKind::Drill);
  // A pk of .1 is written as Q1000 in ten-thousandths of an inch, and as Q100 in thousandths of a
  // millimetre.
  drill.pk = .1;
  drill.dep = 2;
  Operation thread = op(OpKind::Thread);
  // A dmin of .002 is written as Q20 in inches and Q2 in millimetres.
  thread.dmin = .002;
  Operation g97 = op(OpKind::CenterDrill);
  // Constant RPM under G97 is rounded, 1234.6 to 1235, while surface speed under G96 keeps 812.5.
  g97.sfm = 1234.6;
  Operation g96 = op(OpKind::Face);
  g96.sfm = 812.5;
  Operation negativeZero = op(OpKind::CenterDrill);
  // A depth of −0 is written as "0." with no sign.
  negativeZero.dep = -0.0;
  const std::vector<std::string> inch = linesOf(only(stepped(), {drill, thread, g97, g96}));
  auto has = [](const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has(inch, "G74Z-2.Q1000F.006"));                               // 2 → "2.", P/Q .1 → 1000
  EXPECT_TRUE(has(inch, "G76P010060Q20R.001"));                              // .002 → 20
  EXPECT_TRUE(has(inch, "G97S1235M3"));                                      // G97 rounded
  EXPECT_TRUE(has(inch, "G96S812.5M4"));                                     // G96 as entered
  EXPECT_TRUE(has(linesOf(only(stepped(), {negativeZero})), "G1Z0.F.004"));  // −0 → "0."
  // Millimetres: three decimals, P/Q in thousandths, the thread sizes × 25.4.
  DesignerState mm = only(stepped(), {drill, thread});
  mm.d.st = Stock{200, 0, 300, 1, "", ""};
  mm.d.od = {pt(150, 0), pt(150, -50), pt(200, -50)};
  const std::vector<std::string> metric = linesOf(mm, {}, false, Unit::Millimetre);
  // The header splits into five lines, so index 4 is the units line: G21 here, where inches write
  // G20.
  EXPECT_EQ(metric[4], "G21");
  EXPECT_TRUE(has(metric, "G74Z-2.Q100F.006"));
  EXPECT_TRUE(has(metric, "G76P010060Q2R.001"));
  // The drill depth and peck are written as entered, while the thread feed is the inch pitch
  // scaled: .0909 × 25.4 ≈ 2.309.
  EXPECT_TRUE(has(metric, "G76X12.982Z-.75P1416Q10F2.309")) << programText(metric);
}

// Each warning alone, from the smallest state that shows it.
TEST(WriteProgram, WarningsOneAtATime) {
  // Builds stepped() with the given OD and operation list, so each case changes only what its
  // warning needs.
  auto with = [](std::initializer_list<ProfilePoint> od, std::vector<Operation> list) {
    DesignerState s = only(stepped(), std::move(list));
    s.d.od = od;
    return s;
  };
  // `face` is a rough O.D. operation given the face type, not a Face operation.
  Operation rod = op(OpKind::RoughOd), face = op(OpKind::RoughOd), drill = op(OpKind::Drill),
            tap = op(OpKind::Tap), thread = op(OpKind::Thread), threadIn = op(OpKind::Thread),
            grv = op(OpKind::Groove), grvIn = op(OpKind::Groove), cut = op(OpKind::PartOff),
            off = op(OpKind::Face), threadBig = op(OpKind::Thread);
  face.ty = "face";
  // With an empty OD, this oversized drill reports only DrillTooBig, where a Face operation alone
  // reports DrawFirst.
  drill.dd = 8;
  tap.th = "custom";
  thread.th = "custom";
  thread.maj = 1;
  threadIn.side = "id";
  // An I.D. thread ending at Z1, ahead of the face, on a part with no bore, raises two warnings in
  // that order.
  threadIn.ze = 1;
  grv.xb = 9;
  grvIn.side = "id";
  grvIn.xb = .5;
  cut.z = 0;
  // Switching the only operation off warns just as an empty list does.
  off.on = 0;
  threadBig.th = "M30 x 3.5";
  // A bore on the default stock raises StockSolid. Each copy below sets an inner diameter and
  // changes one more thing to raise a single bore warning.
  DesignerState solidBore = only(stepped(), {op(OpKind::Face)});
  solidBore.d.bo = {pt(2, 0), pt(2, -1)};
  DesignerState smallBore = solidBore;
  // An inner diameter of 3 is wider than the Ø2 bore.
  smallBore.d.st.id = 3;
  DesignerState widening = solidBore;
  widening.d.st.id = 1;
  // The bore steps out from Ø2 to Ø3 further in.
  widening.d.bo = {pt(2, 0), pt(2, -1), pt(3, -1), pt(3, -2)};
  DesignerState lateStart = solidBore;
  lateStart.d.st.id = 1;
  // The bore begins at Z-.5, not at the face.
  lateStart.d.bo = {pt(2, -.5), pt(2, -1)};
  DesignerState rangeStart = with({pt(6, .5), pt(6, 0), pt(6, -2)}, {op(OpKind::Face)});
  // The OD starts .5 ahead of the face, but a cut range from point 1 leaves that point out, so no
  // warning is expected.
  rangeStart.ops.odR = CutRange{1, std::nullopt};
  struct Case {
    DesignerState s;
    std::vector<WarningKind> warnings;
  };
  const Case cases[] = {
      {with({}, {op(OpKind::Face)}), {WarningKind::DrawFirst}},
      {with({}, {drill}), {WarningKind::DrillTooBig}},
      {with({pt(6, -.1), pt(6, -2)}, {op(OpKind::Face)}), {WarningKind::OdNotAtFace}},
      {rangeStart, {}},
      {with({pt(6, 0), pt(9, 0)}, {op(OpKind::Face)}), {WarningKind::OdBiggerThanStock}},
      {with({pt(6, 0), pt(6, -1), pt(5, -1)}, {rod}), {WarningKind::OdNarrows}},
      {with({pt(6, 0), pt(6, -1), pt(5, -1)}, {op(OpKind::Face)}), {WarningKind::OdNarrows}},
      {solidBore, {WarningKind::StockSolid}},
      {smallBore, {WarningKind::BoreSmallerThanStock}},
      {widening, {WarningKind::BoreWidens}},
      {lateStart, {WarningKind::BoreNotAtFace}},
      {with({pt(6, 0), pt(6, -1), pt(7, -.5)}, {face}), {WarningKind::FaceRoughingForward}},
      {with({pt(6, 0), pt(6, -2)}, {tap}), {WarningKind::TapNoPitch}},
      {with({pt(6, 0), pt(6, -2)}, {thread}), {WarningKind::ThreadNoSize}},
      {with({pt(6, 0), pt(6, -2)}, {threadIn}),
       {WarningKind::ThreadEndNotPast, WarningKind::ThreadNeedsBore}},
      {with({pt(6, 0), pt(6, -2)}, {grv}), {WarningKind::GrooveBottomOutside}},
      {with({pt(6, 0), pt(6, -2)}, {grvIn}), {WarningKind::GrooveNeedsBore}},
      {with({pt(6, 0), pt(6, -2)}, {cut}), {WarningKind::PartOffLength}},
      {with({pt(6, 0), pt(6, -2)}, {off}), {WarningKind::NothingOn}},
      {with({pt(6, 0), pt(6, -2)}, {}), {WarningKind::NothingOn}},
  };
  // The cases carry no names, so the failure message gives their index.
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(writeProgram(cases[i].s, {}, false, Unit::Inch).warnings, cases[i].warnings) << "case " << i;
  }
  // In millimetres an M30 thread fits; in inches the same name on an 8 inch bar does as well,
  // but not on a Ø1 bar.
  DesignerState thin = with({pt(1, 0), pt(1, -2)}, {threadBig});
  // On Ø1 stock in inches, the same M30 name no longer fits.
  thin.d.st.od = 1;
  EXPECT_EQ(writeProgram(thin, {}, false, Unit::Inch).warnings, std::vector{WarningKind::ThreadTooBig});
}

TEST(WriteProgram, SeveralWarningsInTheirOrder) {
  Operation cut = op(OpKind::PartOff), grv = op(OpKind::Groove), rbo = op(OpKind::RoughBore);
  cut.z = 1;
  grv.xb = 9;
  // The OD and bore both have faults, plus a part-off at Z1 and an oversized groove. OD warnings
  // come first, then stock and bore, then operation warnings in list order; the rough bore adds
  // none.
  DesignerState s = only(stepped(), {cut, rbo, grv});
  s.d.od = {pt(6, -.5), pt(9, -1), pt(7, -2)};
  s.d.bo = {pt(2, 0), pt(3, -1)};
  const std::vector<WarningKind> expectedOrder = {
      WarningKind::OdNotAtFace,        WarningKind::OdBiggerThanStock, WarningKind::OdNarrows,
      WarningKind::StockSolid,         WarningKind::BoreWidens,        WarningKind::PartOffLength,
      WarningKind::GrooveBottomOutside};
  const Program p = writeProgram(s, {}, false, Unit::Inch);
  EXPECT_EQ(p.warnings, expectedOrder);
  // The notes open with the OD range line and end with the last warning, marked ⚠.
  const std::vector<NoteLine> notes = machiningNotes(s, p);
  EXPECT_EQ(notes[0].text, "OD: the whole profile is cut");
  EXPECT_EQ(notes.back().text, "⚠ Groove: the bottom Ø is outside the part");
}

TEST(WriteProgram, FinishingMergedOrSeparateAndTheLabels) {
  Operation rod = op(OpKind::RoughOd), fod = op(OpKind::FinishOd), face = op(OpKind::Face),
            rbo = op(OpKind::RoughBore), fbo = op(OpKind::FinishBore);
  DesignerState bored = stepped();
  bored.d.st.id = 1;
  bored.d.bo = {pt(2, 0), pt(2, -1)};
  auto count = [](const std::vector<std::string>& lines, const std::string& head) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.rfind(head, 0) == 0; });
  };
  // With another tool between them the finishing gets its own block and reuses the labels.
  const std::vector<std::string> between = linesOf(only(stepped(), {rod, face, fod}));
  EXPECT_EQ(slice(between, "N3(", "G0Z.1M9"),
            expected({"N3(FINISH_O.D.) G50S621M42 G0T0202 G96S1100M4 G0Z.1M8 G0X8.2 G70P10Q20 G0Z.1M9"}));
  // A second cycle in the program takes N30 and N40; its merged partner reuses them.
  const std::vector<std::string> two = linesOf(only(bored, {rod, fod, rbo, fbo}));
  EXPECT_EQ(count(two, "N30G0X2."), 1);
  EXPECT_EQ(count(two, "N40G1X.8"), 1);
  EXPECT_EQ(count(two, "G70P30Q40"), 1);
  EXPECT_EQ(count(two, "G71P30Q40U-.02W.005F.012"), 1);
  EXPECT_EQ(count(two, "G1Z0.F.006"), 1);               // the bore contour takes its partner's feed
  // Merged finishing operations have no block of their own, so four operations write no N3 or N4.
  EXPECT_EQ(count(two, "N3(") + count(two, "N4("), 0);  // merged partners have no block of their own
  // Finishing alone writes the contour itself, nose comp on and off around it.
  fod.nc = 1;
  // Alone, with nose comp and an ef of .02, finishing feeds the first move at F.02 and the rest at
  // F.008, between G42 and G40.
  fod.ef = .02;
  EXPECT_EQ(slice(linesOf(only(stepped(), {fod})), "N1(", "M30"),
            expected({"N1(FINISH_O.D.) G50S621M42 G0T0202 G96S1100M4 G0Z.1M8 G42G0X8.2 G0X6. G1Z0.F.02 "
                      "G1Z-2.F.008 G1X8. G40G1X8.2 G0Z.1M9 G28U0M5 G0Z5. M30"}));
}

TEST(WriteProgram, FacingPassesRoughingPassesAndTheFrontFace) {
  Operation face = op(OpKind::Face);
  face.doc = .05;
  DesignerState tube = only(stepped(), {face});
  // With .12 of face stock and .05 steps, the passes run at Z.07, .02 and 0. Each pass retracts .1
  // above its own Z (G0Z.17, G0Z.12) and faces only to X1.8, inside the Ø2 bore.
  tube.d.st.face = .12;
  tube.d.st.id = 2;
  // Each later pass goes out past the stock before it steps down to its Z.
  EXPECT_EQ(
      slice(linesOf(tube), "G0X8.2", "G0Z.1M9"),
      expected({"G0X8.2 G1Z.07F.024 G1X1.8F.012 G0Z.17 G0X8.2 G0Z.12 G1Z.02F.024 G1X1.8F.012 G0Z.12 G0X8.2 "
                "G0Z.1 G1Z0.F.024 G1X1.8F.012 G0Z.1M9"}));
  DesignerState flush = only(stepped(), {op(OpKind::Face)});
  // With no face stock, a single pass at Z0 runs past centre to X-.06.
  flush.d.st.face = 0;
  EXPECT_EQ(slice(linesOf(flush), "G0Z.1M8", "G0Z.1M9"),
            expected({"G0Z.1M8 G0X8.2 G1Z0.F.024 G1X-.06F.012 G0Z.1M9"}));
  // A step of a millionth: at most 500 passes.
  face.doc = 1e-6;
  tube.ops.list = {face};
  const std::vector<std::string> many = linesOf(tube);
  EXPECT_LE(many.size(), 500u * 6 + 30);
  // Written-out passes with a pull-off and the cleanup pass; the front face cycle reversed.
  Operation passes = op(OpKind::RoughOd);
  // A can of 0 writes roughing as moves. The .5 cut takes Ø8 to X7 and stops at Z-1.995, leaving
  // .005. It pulls off .1 in X and .05 in Z, then the cleanup pass runs at X6.02 along the
  // contour.
  passes.can = 0;
  passes.doc = .5;
  EXPECT_EQ(slice(linesOf(only(stepped(), {passes})), "G0X8.2", "G0Z.16M9"),
            expected({"G0X8.2 G0X7. G1Z-1.995F.014 G1X7.1Z-1.945 G0Z.16 (CLEANUP_PASS) G0X6.02 G1Z.005F.014 "
                      "G1Z-1.995 G1X8.02 G1X8.2 G0Z.16M9"}));
  Operation g72 = op(OpKind::RoughOd);
  // The face type switches to G72, and the contour from N10 to N20 runs from the back (Z-2, X8) up
  // to the face at Z0.
  g72.ty = "face";
  EXPECT_EQ(slice(linesOf(only(stepped(), {g72})), "N1(", "N20"),
            expected({"N1(ROUGH_FACE) G50S621M42 G0T0202 G96S900M4 G0Z.16M8 G0X8.2 G72W.1R.02 "
                      "G72P10Q20U.02W.005F.014 N10G0Z-2. G1X8.F.014 G1X6. N20G1Z0."}));
}

TEST(WriteProgram, GroovesAndPartOffStartOutsideTheStock) {
  // A part-off at the profile's last Z: the bar beyond it is still full size.
  Operation cut = op(OpKind::PartOff);
  // The part-off approaches at X8.04 and plunges to X.5, then goes past centre to X-.04 at half
  // the feed.
  EXPECT_EQ(slice(linesOf(only(stepped(), {cut})), "G0Z-2.M8", "G0Z.1M9"),
            expected({"G0Z-2.M8 G0X8.2 G0X8.04 G1X.5F.003 G1X-.04F.0015 G0X8.2 G0Z.1M9"}));
  // A groove past the drawn profile likewise.
  Operation grv = op(OpKind::Groove);
  grv.z = -1.95;
  // This groove starts at X8.04, like the part-off, where the Z-1 groove started at X6.04.
  grv.xb = 5;
  EXPECT_EQ(slice(linesOf(only(stepped(), {grv})), "G0X8.2", "G1X5."),
            expected({"G0X8.2 G0X8.04 G1X5.F.003"}));
  // An I.D. groove comes in at the clearance and moves along Z only inside the bore.
  Operation in = op(OpKind::Groove);
  in.side = "id";
  in.z = -.5;
  in.xb = 2.5;
  // The I.D. groove comes in at X1.96, .04 under the Ø2 bore, and only then moves to Z-.5. With
  // Together, X and Z share the approach line.
  in.ref = "front";
  DesignerState bored = only(stepped(), {in});
  bored.d.st.id = 1;
  bored.d.bo = {pt(2, 0), pt(2, -1)};
  for (Approach app : {Approach::ZFirst, Approach::Together}) {
    EXPECT_EQ(slice(linesOf(bored, {app, true}), "G96S300M4", "G0Z.1M9"),
              expected({app == Approach::ZFirst ? "G96S300M4 G0Z.1M8 G0X1.96" : "G96S300M4 G0X1.96Z.1M8",
                        "G0Z-.5 G0X1.96 G1X2.5F.003 G0X1.96 G0Z.1M9"}));
  }
  // A groove of a thousand tool widths: at most 500 plunges.
  grv.gw = 1000;
  // Width 1000 with a .001 tool would need about a million plunges; the bound allows 500 plunges
  // of five lines each.
  grv.w = .001;
  EXPECT_LE(linesOf(only(stepped(), {grv})).size(), 500u * 5 + 40);
}

TEST(Material, TwoPicksScaleFromTheFirstKnownMildSteelSpeed) {
  DesignerState s = stepped();
  s.ops.list.push_back(op(OpKind::Drill));  // CSS off: its RPM stays
  // The titanium factor is 270 / 900 = .3, so 60 becomes 18, which is below the floor and is held
  // at 50.
  s.ops.list[0].sfm = 60;                   // below the floor once scaled
  EXPECT_EQ(
      pickMaterial(s, "Titanium"),
      "Titanium: SFPM set to 270 rough, 330 finish (scaled from your mild-steel speeds) – change any of them "
      "under Machining");
  EXPECT_EQ(s.d.st.mat, "Titanium");
  // The first pick records each operation's mild-steel figure as base: 900 for roughing.
  EXPECT_EQ(s.ops.list[1].base, 900);
  EXPECT_EQ(s.ops.list[0].sfm, 50);
  EXPECT_EQ(s.ops.list.back().sfm, 800);
  EXPECT_EQ(pickMaterial(s, "Aluminum 6061"),
            "Aluminum 6061: SFPM set to 1800 rough, 2200 finish (scaled from your "
            "mild-steel speeds) – change any of them under Machining");
  EXPECT_EQ(s.ops.list[1].base, 900);
  // Aluminum scales from the base and not from the shown 50: 60 × 2 = 120, since 1800 / 900 = 2.
  EXPECT_EQ(s.ops.list[0].sfm, 120);
  EXPECT_EQ(s.ops.list.back().sfm, 800);
  // An unknown material gives no message and leaves the stock's material unchanged.
  EXPECT_EQ(pickMaterial(s, "Unobtainium"), std::nullopt);
  EXPECT_EQ(s.d.st.mat, "Aluminum 6061");
  // An operation added after a pick (no base yet) is taken back to mild steel by the current figure.
  s.ops.list.push_back(op(OpKind::Face));
  s.ops.list.back().sfm = 1800;
  pickMaterial(s, "Mild steel (1018)");
  // With no base yet, the new 1800 is taken back by the aluminum ratio: 1800 / 2 = 900.
  EXPECT_EQ(s.ops.list.back().base, 900);
}

TEST(Preview, PassesFollowTheCutDepth) {
  DesignerState s = stepped();
  s.ops.list[1].doc = .5;
  Preview p = roughingPreview(s);
  // A .5 cut gives one roughing pass at Ø7, from Z.16 to -2.
  ASSERT_EQ(p.od.size(), 1u);
  EXPECT_DOUBLE_EQ(p.od[0].x0, 7);
  EXPECT_DOUBLE_EQ(p.od[0].z0, .16);
  EXPECT_DOUBLE_EQ(p.od[0].z1, -2);
  s.ops.list[1].ty = "face";
  s.ops.list[1].doc = .5;
  p = roughingPreview(s);
  // The face type turns the passes crosswise, from X8.2 in to X6, .5 apart in Z.
  ASSERT_EQ(p.od.size(), 4u);  // Z -.44, -.94, -1.44, -1.94
  EXPECT_DOUBLE_EQ(p.od[0].x0, 8.2);
  EXPECT_DOUBLE_EQ(p.od[0].x1, 6);
  EXPECT_TRUE(p.bo.empty());
  s.ops.list[1].doc = 1e-7;
  s.d.st.face = 0;
  // A depth of 1e-7 is capped at 400 preview passes.
  EXPECT_EQ(roughingPreview(s).od.size(), 400u);
}

TEST(TileNote, PitchAndSizes) {
  // The tap drill is the 1/2 major less one pitch: .5 − .0769 = .4231.
  EXPECT_EQ(
      tileNote(op(OpKind::Tap), Unit::Inch),
      "Pitch .0769 · tap drill about Ø.4231 · written as G32 in, M5, G32 out with M4 (like a Collis floating "
      "tapper)");
  Operation in = op(OpKind::Thread);
  in.side = "id";
  // Outside, the minor is the major less two thread heights: .6225 − 2 × .0558 = .5109, shown as
  // .511.
  EXPECT_EQ(tileNote(op(OpKind::Thread), Unit::Inch),
            "Pitch .0909 · thread height .0558 · major Ø.6225 → minor Ø.511");
  EXPECT_EQ(tileNote(in, Unit::Inch), "Pitch .0909 · thread height .0492 · minor Ø.5266 → major Ø.627");
}

}  // namespace
}  // namespace tvx::designer
