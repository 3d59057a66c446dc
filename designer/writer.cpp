/*
 * Turns a designer state (stock, drawn OD and bore profiles, and an ordered operation list) into
 * lathe program lines plus a list of warnings. It also builds preview passes, user notes and
 * new-tab settings from the same state. writeProgram builds a Writer whose run() prepares and
 * expands both profiles, runs the drawing checks and writes the program head. It then walks the
 * operations in order, handing each one that is on to a method that writes a tool block: header(),
 * the moves, footer(). Rough cycles record their P/Q labels per side so a later finish can call
 * G70 on them. A roughing may absorb the next finishing of the same tool, marking it in `merged`
 * so the loop skips it.
 */
#include "designer/writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace tvx::designer {
namespace {

// Written-out passes, plunges and peck steps stop here: a tiny typed step must not make a
// program of millions of lines.
constexpr int kMaxSteps = 500;

// True for the kinds that need no drawn profile; drawingChecks uses it so a program of only holes
// and grooves does not raise DrawFirst.
bool isHoleOrGroove(OpKind k) {
  return k == OpKind::CenterDrill || k == OpKind::Drill || k == OpKind::Tap || k == OpKind::Thread ||
         k == OpKind::Groove || k == OpKind::PartOff;
}

// Uppercases and drops both parentheses, so user text put inside a parenthesised program comment
// cannot end that comment early.
std::string upperClean(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '(' && c != ')') out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Strips spaces, tabs and line breaks at both ends; empty or all-blank text gives an empty string.
std::string trimmed(const std::string& text) {
  const size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  const size_t b = text.find_last_not_of(" \t\r\n");
  // b is never before a here, because at least one non-blank character was found.
  return text.substr(a, b - a + 1);
}

// rfind starting at position 0 can only match at the very start, so this is a prefix test.
bool startsWith(const std::string& s, const char* head) { return s.rfind(head, 0) == 0; }

// Zero, negative and NaN values all take the fallback, since the comparison fails for each.
double positive(double v, double fallback) { return v > 0 ? v : fallback; }

OpKind finishKindOf(Side side) { return side == Side::Bore ? OpKind::FinishBore : OpKind::FinishOd; }

// The diameter of a side over a Z range, from its drawn points joined by straight lines: the
// values at both ends of the range and every point inside it; past the profile's Z extent the
// stock is still there, so the stock diameter counts too.
double diameterOver(const Profile& pts, double zLow, double zHigh, bool outside, double stockDia) {
  // Callers may give the range in either order.
  if (zLow > zHigh) std::swap(zLow, zHigh);
  // With fewer than two points there is no segment to read, so the stock diameter stands.
  if (pts.size() < 2) return stockDia;
  std::vector<double> found;
  double pzMin = pts[0].z, pzMax = pts[0].z;
  for (const ProfilePoint& p : pts) {
    pzMin = std::min(pzMin, p.z);
    pzMax = std::max(pzMax, p.z);
    // Every drawn point whose Z lies inside the range counts, with a small tolerance at both ends.
    if (p.z >= zLow - 1e-9 && p.z <= zHigh + 1e-9) found.push_back(p.x);
  }
  // At each end of the range, every segment spanning that Z adds its value. A point shared by two
  // segments is added twice, which leaves a max or min unchanged.
  for (double z : {zLow, zHigh}) {
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      const ProfilePoint &a = pts[i], &b = pts[i + 1];
      const double lo = std::min(a.z, b.z), hi = std::max(a.z, b.z);
      if (z < lo - 1e-9 || z > hi + 1e-9) continue;
      // A step with the same Z at both ends has no single value at that Z, so the side's extreme
      // is taken: the larger diameter outside, the smaller inside.
      if (hi - lo < 1e-9) {
        found.push_back(outside ? std::max(a.x, b.x) : std::min(a.x, b.x));
      } else {
        // Straight-line interpolation, e.g. a=(x 2, z 0), b=(x 1, z -1) at z -.5 gives 1.5.
        found.push_back(a.x + (b.x - a.x) * (z - a.z) / (b.z - a.z));
      }
    }
  }
  // A range reaching in front of or behind the drawn profile also meets uncut stock.
  if (zLow < pzMin - 1e-9 || zHigh > pzMax + 1e-9) found.push_back(stockDia);
  if (found.empty()) return stockDia;
  // Outside, the largest diameter is what a tool must clear; inside, the smallest.
  return outside ? *std::max_element(found.begin(), found.end())
                 : *std::min_element(found.begin(), found.end());
}

// One pass of the written-out roughing: its radius and the Z where it ends.
struct Pass {
  // r is a radius, not a diameter; z is where the pass stops.
  double r = 0, z = 0;
};

// The horizontal roughing passes over a flattened profile: from the stock radius in steps of
// `depth`, each ending where the profile first reaches its radius.
std::vector<Pass> roughPasses(const std::vector<XZ>& flat, Side side, double startR, double depth,
                              double faceZ, int limit) {
  std::vector<Pass> passes;
  // An empty profile or a depth that is not positive (NaN included) gives no passes.
  if (flat.empty() || !(depth > 0)) return passes;
  // The flattened points carry diameters in x, so radii are halves; minR and maxR bound the
  // profile's radius.
  double minR = flat[0].x / 2, maxR = minR;
  for (const XZ& p : flat) minR = std::min(minR, p.x / 2), maxR = std::max(maxR, p.x / 2);
  const bool bore = side == Side::Bore;
  // Pass k sits k depths in from startR, inward for the OD and outward for the bore, with at most
  // `limit` passes.
  for (int k = 1; k <= limit; ++k) {
    // E.g. OD with startR 1 and depth .1: pass 3 is at r .7.
    const double r = bore ? startR + depth * k : startR - depth * k;
    // Stops once a pass would reach the profile's smallest radius (OD) or largest (bore), since
    // from there the finished shape needs no more cutting. A NaN radius also stops.
    if (bore ? !(r < maxR - 1e-6) : !(r > minR + 1e-6)) break;
    // A point "reaches" the pass when the profile there is at or beyond the pass radius toward the
    // material left standing.
    auto reaches = [&](const XZ& p) { return bore ? p.x / 2 <= r : p.x / 2 >= r; };
    // If no point reaches the radius, the pass runs to the profile's last Z.
    double z = flat.back().z;
    for (size_t i = 0; i < flat.size(); ++i) {
      if (!reaches(flat[i])) continue;
      // If the first point already reaches, the pass ends at the first point's Z.
      if (i == 0) {
        z = flat[0].z;
      } else {
        const double r0 = flat[i - 1].x / 2, r1 = flat[i].x / 2;
        // t is how far between the previous point, which did not reach, and this one. E.g. OD r0
        // .5, r1 .8, pass r .7 gives t 2/3. The guard stops a division by zero.
        const double t = std::fabs(r1 - r0) < 1e-12 ? 1 : (r - r0) / (r1 - r0);
        z = flat[i - 1].z + (flat[i].z - flat[i - 1].z) * t;
      }
      break;
    }
    // A pass that would end at or in front of the face clearance plane would cut nothing, so it is
    // dropped.
    if (z < faceZ - 1e-6) passes.push_back({r, z});
  }
  return passes;
}

// Holds one program's output and the state shared between blocks: the tool-block count, the next
// P/Q label pair, each side's rough-cycle labels, and which operations a roughing already
// absorbed.
struct Writer {
  const DesignerState& s;
  WriterPrefs prefs;
  bool arcRev;
  Unit unit;
  Program out;
  // All four are set again in run(); W is the stock OD plus two clearances and faceZ the stock
  // face plus one.
  double clr = .1, home = 5, W = 0, faceZ = 0;
  // Counts tool blocks; header() numbers them N1, N2, … in order written.
  int headers = 0;
  // Each rough cycle takes nextLabel and nextLabel+10 and advances by 20, giving 10/20, 30/40, and
  // so on.
  int nextLabel = 10;
  // Indexed by idx(): 0 for OD, 1 for bore; set only by roughCycle and read by finish() to write
  // G70.
  std::optional<std::pair<int, int>> labels[2];
  // The trimmed and chamfered profile per side, and below it the same expanded into line and arc
  // segments.
  Profile prepared[2];
  std::vector<ProfileSegment> segs[2];
  // One flag per operation, sized in run(); set when a roughing already wrote that finishing.
  std::vector<bool> merged;

  Writer(const DesignerState& state, const WriterPrefs& p, bool rev, Unit u)
      : s(state), prefs(p), arcRev(rev), unit(u) {}

  std::vector<std::string>& lines() { return out.lines; }
  void put(std::string line) { out.lines.push_back(std::move(line)); }
  std::string n(double v) const { return designerNumber(v, unit); }
  // A length carried as a whole number of .0001 in (.001 mm).
  std::string whole(double v) const {
    // E.g. in inches .0025 gives 25; in millimetres .05 gives 50.
    const double step = unit == Unit::Millimetre ? .001 : .0001;
    const double q = std::round(v / step);
    // A huge or NaN value writes 0 rather than overflowing the integer cast.
    return std::to_string(static_cast<long long>(std::fabs(q) < 1e15 ? q : 0));
  }
  void warn(WarningKind k) {
    // Each kind is kept once, in the order it was first raised.
    if (std::find(out.warnings.begin(), out.warnings.end(), k) == out.warnings.end())
      out.warnings.push_back(k);
  }
  static int idx(Side side) { return side == Side::Bore ? 1 : 0; }

  std::string spindle(const Operation& op) const {
    // dir 3 selects M3; any other value selects M4.
    const std::string m = op.dir == 3 ? "M3" : "M4";
    // With constant surface speed the sfm value goes out as the G96 speed; otherwise it is rounded
    // and written as G97 RPM, e.g. 1200.4 gives G97S1200M3.
    if (op.css) return "G96S" + shortestText(op.sfm) + m;
    const double rpm = std::round(op.sfm);
    return "G97S" + std::to_string(static_cast<long long>(std::fabs(rpm) < 1e15 ? rpm : 0)) + m;
  }

  // The tool block's opening lines; returns the index of its first approach line.
  size_t header(const std::string& title, const Operation& op, double x, double z) {
    // Incremented first, so the first block is N1.
    ++headers;
    std::string comment = "(" + title;
    const std::string cm = upperClean(op.cm);
    // The user's note is added only if something is left after cleanup and trimming.
    if (!trimmed(cm).empty()) comment += " - " + cm;
    comment += ")";
    // A positive per-operation limit wins, then a positive shared one, then the fixed default.
    const double mx = op.mx && *op.mx > 0 ? *op.mx : (s.ops.mx && *s.ops.mx > 0 ? *s.ops.mx : 621);
    std::string gear;
    for (char c : trimmed(s.ops.gear)) gear += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string g50 = "G50S" + shortestText(mx) + gear;
    const std::string nLabel = "N" + std::to_string(headers);
    // nown chooses whether the N number goes on the comment line or on the G50 line.
    if (prefs.nown) {
      put(nLabel + comment);
      put(g50);
    } else {
      put(comment);
      put(nLabel + g50);
    }
    // Tool numbers 0–9 get a leading zero and the number is doubled, e.g. 7 gives T0707 and 12
    // gives T1212.
    const std::string two = (op.t >= 0 && op.t < 10 ? "0" : "") + std::to_string(op.t);
    put("G0T" + two + two);
    put(spindle(op));
    // Index of the first approach line, returned so finish() can find the rapid in X to put nose
    // compensation on.
    const size_t first = lines().size();
    // Coolant is switched on with the first approach move, whichever axis comes first.
    const std::string m8 = op.cool ? "M8" : "";
    switch (prefs.app) {
      case Approach::ZFirst:
        put("G0Z" + n(z) + m8);
        put("G0X" + n(x));
        break;
      case Approach::XFirst:
        put("G0X" + n(x) + m8);
        put("G0Z" + n(z));
        break;
      case Approach::Together:
        put("G0X" + n(x) + "Z" + n(z) + m8);
        break;
    }
    return first;
  }

  void footer(const Operation& op) {
    if (op.cool) {
      // M9 joins the last rapid in Z when there is one, else it gets its own line.
      if (!lines().empty() && startsWith(lines().back(), "G0Z"))
        lines().back() += "M9";
      else
        put("M9");
    }
    put("G28U0M5");
    put("G0Z" + n(home));
    // run() turns the last M1 into M30, so only the final block loses its optional stop.
    put("M1");
  }

  int arcWord(int g) const {
    // Any value other than 2 is treated as 3; arcRev swaps them (5−2=3, 5−3=2).
    const int d = g == 2 ? 2 : 3;
    return arcRev ? 5 - d : d;
  }

  // The radius to write for an arc between two written points: at least half the written
  // chord, rounded up, so that the control takes it.
  std::string arcRadius(const ProfileSegment& sg) const {
    const int decimals = programDecimals(unit);
    const double scale = std::pow(10.0, decimals);
    auto rounded = [&](double v) { return std::round(v * scale) / scale; };
    // Endpoints are rounded to the written decimals first, and the X difference is halved because
    // X holds diameters.
    const double dz = rounded(sg.b.z) - rounded(sg.a.z), dr = (rounded(sg.b.x) - rounded(sg.a.x)) / 2;
    const double half = std::sqrt(dz * dz + dr * dr) / 2;
    double R = rounded(std::fabs(sg.R));
    // An arc radius shorter than half the chord has no arc. E.g. with 4 decimals, half .50003 is
    // raised to .5001.
    if (R < half) {
      R = std::ceil(half * scale - 1e-6) / scale;
      // Covers a ceil result that float error still leaves just under half the chord.
      if (R < half) R += 1 / scale;
    }
    return n(R);
  }

  // G1/G2/G3 blocks from `from` along the segments; the first written block carries `firstF`.
  void segmentBlocks(const std::vector<ProfileSegment>& list, const std::string& firstF) {
    // The extra feed word goes on the first block actually written, not on the first segment.
    bool pendingF = !firstF.empty();
    XZ at = list.front().a;
    for (const ProfileSegment& sg : list) {
      std::string block;
      if (sg.arc) {
        block = "G" + std::to_string(arcWord(sg.g)) + "X" + n(sg.b.x) + "Z" + n(sg.b.z) + "R" + arcRadius(sg);
      } else {
        std::string words;
        // A straight segment writes only the axes that change; one that changes neither is
        // skipped.
        if (std::fabs(sg.b.x - at.x) > 1e-7) words += "X" + n(sg.b.x);
        if (std::fabs(sg.b.z - at.z) > 1e-7) words += "Z" + n(sg.b.z);
        if (!words.empty()) block = "G1" + words;
      }
      // The position moves on even for a skipped segment, so later comparisons use the true end
      // point.
      at = sg.b;
      if (block.empty()) continue;
      if (pendingF) block += firstF, pendingF = false;
      put(block);
    }
  }

  // The contour face → chuck: the lead-in, the segments, and out to the clear X.
  void forwardContour(const std::vector<ProfileSegment>& list, double clearX, double f,
                      std::optional<double> ef) {
    // An entry feed is used only when positive. E.g. ef .004 with f .008 gives the lead-in at
    // F.004, and the first contour block restores F.008.
    const bool entry = ef && *ef > 0;
    put("G0X" + n(list.front().a.x));
    put("G1Z" + n(list.front().a.z) + "F" + n(entry ? *ef : f));
    // When there is no entry feed, or it equals f, the lead-in already carries f and no extra word
    // is needed.
    segmentBlocks(list, entry && *ef != f ? "F" + n(f) : "");
    put("G1X" + n(clearX));
  }

  // The contour chuck → face for G72: each segment written to its start point.
  void reversedContour(const std::vector<ProfileSegment>& list, double f) {
    // Starts at the contour's last point and walks back to its first, as G72 needs the profile
    // from chuck toward face.
    const XZ end = list.back().b;
    put("G0Z" + n(end.z));
    put("G1X" + n(end.x) + "F" + n(f));
    XZ at = end;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      // Each segment is copied and its ends swapped; an arc run backwards turns the other way, so
      // G2 and G3 swap before arcWord.
      ProfileSegment sg = *it;
      std::swap(sg.a, sg.b);
      std::string block;
      if (sg.arc) {
        block = "G" + std::to_string(arcWord(sg.g == 2 ? 3 : 2)) + "X" + n(sg.b.x) + "Z" + n(sg.b.z) + "R" +
                arcRadius(sg);
      } else {
        std::string words;
        if (std::fabs(sg.b.x - at.x) > 1e-7) words += "X" + n(sg.b.x);
        if (std::fabs(sg.b.z - at.z) > 1e-7) words += "Z" + n(sg.b.z);
        if (!words.empty()) block = "G1" + words;
      }
      at = sg.b;
      if (!block.empty()) put(block);
    }
  }

  // Bore: two clearances inside the stock bore, never below 0; OD: the X clear of the stock.
  double clearX(Side side) const { return side == Side::Bore ? std::max(0.0, s.d.st.id - 2 * clr) : W; }

  void labelFirstAndLast(size_t first, int p, int q) {
    // Nothing was written after `first`, so there is no line to label.
    if (first >= lines().size()) return;
    // N p goes on the first contour line and N q on the last line written, the range the canned
    // cycles refer to.
    lines()[first] = "N" + std::to_string(p) + lines()[first];
    lines().back() = "N" + std::to_string(q) + lines().back();
  }

  // ---- Drawing checks ----

  void drawingChecks() {
    const std::vector<Operation>& list = s.ops.list;
    const bool holeOn =
        std::any_of(list.begin(), list.end(), [](const Operation& o) { return o.on && isHoleOrGroove(o.k); });
    // DrawFirst only when neither side has segments and no hole or groove operation is on;
    // refusesOutput keys on it.
    if (segs[0].empty() && segs[1].empty() && !holeOn) warn(WarningKind::DrawFirst);
    const Stock& st = s.d.st;
    if (!segs[0].empty()) {
      // Skipped when a cut range starts past the first point, since then the cut need not begin at
      // the face.
      if (!(s.ops.odR && s.ops.odR->first > 0) && std::fabs(segs[0].front().a.z) > 1e-6)
        warn(WarningKind::OdNotAtFace);
      for (const ProfileSegment& sg : segs[0])
        if (sg.b.x > st.od + 1e-6) warn(WarningKind::OdBiggerThanStock);
      // With a canned cycle chosen, any OD segment that shrinks in diameter is warned about.
      if (activeOperation(list, OpKind::RoughOd).can != 0)
        for (const ProfileSegment& sg : segs[0])
          if (sg.b.x < sg.a.x - 1e-6) warn(WarningKind::OdNarrows);
    }
    if (!segs[1].empty()) {
      if (!(s.ops.boR && s.ops.boR->first > 0) && std::fabs(segs[1].front().a.z) > 1e-6)
        warn(WarningKind::BoreNotAtFace);
      // A bore in solid stock raises StockSolid instead of the size check.
      if (st.id <= 0) {
        warn(WarningKind::StockSolid);
      } else {
        for (const ProfileSegment& sg : segs[1])
          if (sg.a.x < st.id - 1e-6 || sg.b.x < st.id - 1e-6) warn(WarningKind::BoreSmallerThanStock);
      }
      if (activeOperation(list, OpKind::RoughBore).can != 0)
        for (const ProfileSegment& sg : segs[1])
          if (sg.b.x > sg.a.x + 1e-6) warn(WarningKind::BoreWidens);
    }
  }

  // ---- Turning ----

  void face(const Operation& op) {
    const Stock& st = s.d.st;
    // Passes step from the stock face down by doc and are rounded to 4 decimals, stopping before
    // Z0. Z0 is then always added as the last. E.g. face .15, doc .06 gives .09, .03, 0.
    const double doc = positive(op.doc, .06);
    std::vector<double> passes;
    for (int k = 1; k < kMaxSteps; ++k) {
      const double z = roundTo(st.face - doc * k, 4);
      if (!(z > 1e-6)) break;
      passes.push_back(z);
    }
    passes.push_back(0);
    // With a stock bore the face stops two clearances inside it; solid stock is faced just past
    // centre.
    const double end = st.id > 0 ? std::max(0.0, st.id - 2 * clr) : -.06;
    // The feed into each Z pass defaults to twice the facing feed.
    const double entry = op.ef && *op.ef > 0 ? *op.ef : 2 * op.f;
    header("FACE", op, W, st.face + clr);
    for (size_t i = 0; i < passes.size(); ++i) {
      if (i > 0) {
        // Out past the stock first: the face the last pass left stands in front of the tool.
        put("G0X" + n(W));
        put("G0Z" + n(passes[i] + clr));
      }
      // Each pass feeds to its Z, faces down in X, then lifts one clearance off in Z.
      put("G1Z" + n(passes[i]) + "F" + n(entry));
      put("G1X" + n(end) + "F" + n(op.f));
      put("G0Z" + n(passes[i] + clr));
    }
    footer(op);
  }

  // The finishing operation merged into roughing `at`, if the next operation that is on is the
  // same side's finishing with the same tool.
  std::optional<size_t> mergedPartner(size_t at, Side side) const {
    const std::vector<Operation>& list = s.ops.list;
    // Only the first enabled operation after `at` is looked at. It is the partner only if it is
    // this side's finishing with the same tool number; otherwise there is none.
    for (size_t j = at + 1; j < list.size(); ++j) {
      if (!list[j].on) continue;
      if (list[j].k == finishKindOf(side) && list[j].t == list[at].t) return j;
      return std::nullopt;
    }
    return std::nullopt;
  }

  void noseCompRetract(Side side) {
    if (side == Side::Bore)
      put("G40G0X" + n(std::max(0.0, clearX(side) - .1)));
    else
      put("G40G0X" + n(clearX(side) + .1));
  }

  void roughCycle(size_t at, Side side) {
    const Operation& op = s.ops.list[at];
    const std::vector<ProfileSegment>& list = segs[idx(side)];
    // Only an OD roughing of type "face" uses G72; every other canned roughing uses G71.
    const bool faceCycle = side == Side::Od && op.ty == "face";
    const double cx = clearX(side);
    const std::optional<size_t> partner = mergedPartner(at, side);
    // The contour's feeds: the merged partner's, else the next finishing of this side, else its own.
    double f = op.f;
    std::optional<double> ef;
    const Operation* feeds = partner ? &s.ops.list[*partner] : nullptr;
    // Without a partner, any later enabled finishing of this side lends its feeds, whatever its
    // tool.
    for (size_t j = at + 1; !feeds && j < s.ops.list.size(); ++j)
      if (s.ops.list[j].on && s.ops.list[j].k == finishKindOf(side)) feeds = &s.ops.list[j];
    // The contour carries the finishing feeds for G70, while the cycle's own F word below keeps
    // the roughing feed.
    if (feeds) f = feeds->f, ef = feeds->ef;
    const int p = nextLabel, q = nextLabel + 10;
    nextLabel += 20;
    const double doc = positive(op.doc, .1);
    // The cycle's retract amount, fixed per unit.
    const std::string r = unit == Unit::Millimetre ? ".5" : ".02";
    // The X allowance is written negative for the bore, so the finish stock is left on the inside.
    const std::string u = (side == Side::Bore ? "U-" : "U") + n(std::fabs(op.ax));
    if (faceCycle) {
      header("ROUGH FACE", op, cx, faceZ);
      put("G72W" + n(doc) + "R" + r);
      put("G72P" + std::to_string(p) + "Q" + std::to_string(q) + u + "W" + n(op.az) + "F" + n(op.f));
      // Any segment moving away from the chuck is warned about, since G72 needs the profile to
      // step only toward it.
      for (const ProfileSegment& sg : list)
        if (sg.b.z > sg.a.z + 1e-6) warn(WarningKind::FaceRoughingForward);
      const size_t first = lines().size();
      reversedContour(list, f);
      labelFirstAndLast(first, p, q);
    } else {
      header(side == Side::Bore ? "ROUGH BORE" : "ROUGH O.D.", op, cx, clr);
      put("G71U" + n(doc) + "R" + r);
      put("G71P" + std::to_string(p) + "Q" + std::to_string(q) + u + "W" + n(op.az) + "F" + n(op.f));
      const size_t first = lines().size();
      forwardContour(list, cx, f, ef);
      labelFirstAndLast(first, p, q);
    }
    // Saved so a later finishing of this side can call these labels with G70.
    labels[idx(side)] = std::pair{p, q};
    // The partner's finish runs in this tool block, with nose compensation (G41 bore, G42 OD) on
    // the approach when asked. The flag makes run() skip it later.
    if (partner) {
      merged[*partner] = true;
      const Operation& fin = s.ops.list[*partner];
      put(side == Side::Bore ? "(FINISH BORE)" : "(FINISH O.D.)");
      put(spindle(fin));
      if (fin.nc) put((side == Side::Bore ? "G41G0X" : "G42G0X") + n(cx) + "Z" + n(clr + .05));
      put("G70P" + std::to_string(p) + "Q" + std::to_string(q));
      if (fin.nc) noseCompRetract(side);
    }
    put("G0Z" + n(clr));
    footer(op);
  }

  // The written-out passes, shifted by the stock allowances, and the cleanup pass.
  void roughPassesOp(const Operation& op, Side side) {
    const bool bore = side == Side::Bore;
    // The allowance is added to the diameter for the OD and taken off for the bore, so material is
    // left for finishing.
    const double sx = bore ? -op.ax : op.ax;
    std::vector<XZ> flat = flattenProfile(prepared[idx(side)]);
    for (XZ& p : flat) p.x += sx, p.z += op.az;
    const double depth = positive(op.doc, .1);
    // Pull-off defaults to .05; a negative value is raised to 0, which turns the pull-off move
    // off.
    const double po = op.po ? std::max(0.0, *op.po) : .05;
    const double startR = (bore ? s.d.st.id : s.d.st.od) / 2;
    const double cx = clearX(side);
    header(bore ? "ROUGH BORE" : "ROUGH O.D.", op, cx, faceZ);
    // E.g. OD pass r .7 ending at Z-1 with po .05: G0X1.4, G1Z-1, G1X1.5Z-.95, then rapid back to
    // faceZ.
    for (const Pass& pass : roughPasses(flat, side, startR, depth, faceZ, kMaxSteps)) {
      put("G0X" + n(2 * pass.r));
      put("G1Z" + n(pass.z) + "F" + n(op.f));
      if (po > 0)
        put("G1X" + n(2 * pass.r + (bore ? -2 * po : 2 * po)) + "Z" + n(std::min(faceZ, pass.z + po)));
      put("G0Z" + n(faceZ));
    }
    // The cleanup follows the drawn contour shifted by the same allowances, at the roughing feed.
    if (op.cl != 0) {
      std::vector<ProfileSegment> shifted = segs[idx(side)];
      for (ProfileSegment& sg : shifted) sg.a.x += sx, sg.b.x += sx, sg.a.z += op.az, sg.b.z += op.az;
      put("(CLEANUP PASS)");
      forwardContour(shifted, cx, op.f, std::nullopt);
      put("G0Z" + n(faceZ));
    }
    footer(op);
  }

  void finish(const Operation& op, Side side) {
    const double cx = clearX(side);
    const size_t first = header(side == Side::Bore ? "FINISH BORE" : "FINISH O.D.", op, cx, clr);
    // Compensation goes on the last rapid in X of the approach, searching back to the index
    // header() returned.
    if (op.nc) {
      for (size_t i = lines().size(); i-- > first;)
        if (startsWith(lines()[i], "G0X")) {
          lines()[i] = (side == Side::Bore ? "G41" : "G42") + lines()[i];
          break;
        }
    }
    // If this side had a rough cycle, finishing only calls it with G70; otherwise it writes the
    // contour itself.
    if (const auto& l = labels[idx(side)]) {
      put("G70P" + std::to_string(l->first) + "Q" + std::to_string(l->second));
      if (op.nc) noseCompRetract(side);
    } else {
      const size_t from = lines().size();
      forwardContour(segs[idx(side)], cx, op.f, op.ef);
      if (op.nc) {
        // G40 is put on the last X feed, which is the move out to the clear X at the contour's
        // end.
        for (size_t i = lines().size(); i-- > from;)
          if (startsWith(lines()[i], "G1X")) {
            lines()[i] = "G40" + lines()[i];
            break;
          }
      }
    }
    put("G0Z" + n(clr));
    footer(op);
  }

  // ---- Holes ----

  void centerDrill(const Operation& op) {
    header("CENTER DRILL", op, 0, clr);
    // Depth is always fed toward the chuck, whatever sign was entered.
    put("G1Z" + n(-std::fabs(op.dep)) + "F" + n(op.f));
    // Optional dwell at the bottom.
    if (op.dw > 0) put("G4U" + n(op.dw));
    put("G0Z" + n(clr));
    footer(op);
  }

  void drill(const Operation& op) {
    // Only for solid stock; a stock bore lets a larger drill pass.
    if (op.dd >= s.d.st.od && s.d.st.id <= 0) warn(WarningKind::DrillTooBig);
    const double depth = -std::fabs(op.dep);
    std::string title = "DRILL ";
    if (op.dd > 0) title += "DIA " + n(op.dd) + " ";
    title += "TO Z" + n(depth);
    header(title, op, 0, clr);
    if (op.pk > 0)
      put("G74Z" + n(depth) + "Q" + whole(op.pk) + "F" + n(op.f));
    else
      put("G1Z" + n(depth) + "F" + n(op.f));
    put("G0Z" + n(clr));
    footer(op);
  }

  void tap(const Operation& op) {
    const ThreadPick th = threadOf(op, unit);
    // Without a pitch no block is written, only the warning.
    if (!(th.pitch > 0)) {
      warn(WarningKind::TapNoPitch);
      return;
    }
    // Starts at least three pitches in front of the face, e.g. pitch .05 gives .15 even with .1
    // clearance.
    const double startZ = std::max(clr, 3 * th.pitch);
    header("TAP " + upperClean(th.name), op, 0, startZ);
    put("G32Z" + n(-std::fabs(op.dep)) + "F" + n(th.pitch));
    put("M5");
    // Comes back out under G32 with the spindle word opposite to the one used going in.
    put("G32Z" + n(startZ) + (op.dir == 3 ? "M4" : "M3"));
    put("M5");
    footer(op);
  }

  void thread(const Operation& op) {
    const ThreadPick th = threadOf(op, unit);
    if (!(th.major > 0) || !(th.pitch > 0)) {
      warn(WarningKind::ThreadNoSize);
      return;
    }
    const bool inside = op.side == "id";
    const double p = th.pitch, M = th.major;
    const bool mm = unit == Unit::Millimetre;
    // h is the thread depth per side, a fixed factor times the pitch that differs inside and
    // outside.
    const double h = (inside ? .54127 : .61343) * p;
    double D, finalX, approachX;
    if (inside) {
      // Inside, the last pass cuts at a diameter a little over the major, and the tool comes in
      // below the minor by two clearances.
      D = M + (mm ? .05 : .002);
      finalX = D;
      approachX = std::max(0.0, D - 2 * h - 2 * clr);
    } else {
      // Outside, e.g. inch major .5, pitch .05: h .0306715, D .4975, final X about .4362, approach
      // X .6975 with clearance .1.
      D = M - (mm ? .06 : .0025);
      finalX = D - 2 * h;
      approachX = D + 2 * clr;
    }
    // The start is at least three pitches off the face; the end Z must be past it toward the
    // chuck.
    const double startZ = std::max(op.zs, 3 * p), endZ = op.ze;
    if (!(endZ < startZ)) warn(WarningKind::ThreadEndNotPast);
    if (!inside && D > s.d.st.od + 1e-6) warn(WarningKind::ThreadTooBig);
    if (inside && s.d.st.id <= 0) warn(WarningKind::ThreadNeedsBore);
    header("THREAD " + upperClean(th.name) + (inside ? " I.D." : ""), op, approachX, startZ);
    // Clamps to 0–99 and pads to two digits; a missing or non-finite value takes the fallback.
    auto twoDigits = [](std::optional<double> v, double fallback) {
      const double x = v ? *v : fallback;
      const long long k =
          std::clamp(static_cast<long long>(std::llround(std::isfinite(x) ? x : fallback)), 0LL, 99LL);
      return (k < 10 ? "0" : "") + std::to_string(k);
    };
    // First G76 line: P from the spring passes, "00" and the angle; Q the minimum cut depth as a
    // whole count; R the finishing allowance.
    put("G76P" + twoDigits(op.sp, 1) + "00" + twoDigits(op.ang, 60) + "Q" + whole(positive(op.dmin, .002)) +
        "R" + n(op.fa.value_or(0)));
    // Second G76 line: final X, end Z, P thread height as a whole count (h .0306715 in gives 307),
    // Q first cut depth, F pitch.
    put("G76X" + n(finalX) + "Z" + n(endZ) + "P" + whole(h) + "Q" + whole(positive(op.d1, .01)) + "F" + n(p));
    footer(op);
  }

  // ---- Grooves ----

  // From `from` toward `to` in steps of `step` (at most kMaxSteps), backing out .02 after each
  // step that stops short; `out` is the direction of backing out (+1 outward on the diameter).
  void pecked(double from, double to, double step, double feed, double out) {
    const double dist = std::fabs(to - from);
    // No distance to travel: one feed move.
    if (dist <= 1e-9) {
      put("G1X" + n(to) + "F" + n(feed));
      return;
    }
    // The step is raised so no more than kMaxSteps moves are written, e.g. distance 1 with step
    // .001 becomes .002.
    step = std::max(step, dist / kMaxSteps);
    const double dirn = to < from ? -1 : 1;
    double at = from;
    while (true) {
      // The last step lands exactly on `to`, so the equality test below ends the loop. E.g. 1.0 to
      // .8 by .08 outward gives X.92, back .94, X.84, back .86, X.8.
      const double next = std::fabs(to - at) <= step + 1e-9 ? to : at + dirn * step;
      put("G1X" + n(next) + "F" + n(feed));
      if (next == to) break;
      put("G0X" + n(next + out * .02));
      at = next;
    }
  }

  void groove(const Operation& op) {
    const Stock& st = s.d.st;
    const bool inside = op.side == "id";
    // G is the groove width, never narrower than the tool width w.
    const double w = positive(op.w, .125), G = std::max(w, op.gw), wallZ = op.z, bottom = op.xb;
    double cx = W;
    // Inside, the clear X is the smallest drawn bore diameter, or the stock bore if none is drawn,
    // less .04 and not below 0.
    if (inside) {
      double smallest = st.id;
      if (!s.d.bo.empty()) {
        smallest = s.d.bo[0].x;
        for (const ProfilePoint& p : s.d.bo) smallest = std::min(smallest, p.x);
      }
      cx = std::max(0.0, smallest - .04);
    }
    // Offset taken off every plunge Z: 0 when the reference is "front", else the tool width.
    const double q = op.ref == "front" ? 0 : w;
    // Rapids in to .04 off the part's diameter across the groove's Z span, but never past the
    // clear X.
    const double rapidIn = inside ? std::max(cx, diameterOver(s.d.bo, wallZ - G, wallZ, false, st.id) - .04)
                                  : std::min(cx, diameterOver(s.d.od, wallZ - G, wallZ, true, st.od) + .04);
    if (inside ? bottom <= cx : bottom >= cx) warn(WarningKind::GrooveBottomOutside);
    if (inside && st.id <= 0) warn(WarningKind::GrooveNeedsBore);
    // Plunges are spaced at most .8 of the tool width. E.g. G .5, w .125: ceil(.375/.1) = 4 steps,
    // 5 plunges .09375 apart.
    const int steps = std::clamp(static_cast<int>(std::ceil((G - w) / (.8 * w) - 1e-9)), 0, kMaxSteps - 1);
    std::vector<double> plunges;
    // Plunges run from the wall Z toward the chuck, evenly split over the extra width.
    for (int k = 0; k <= steps; ++k) plunges.push_back(steps == 0 ? wallZ : wallZ - (G - w) * k / steps);
    header((inside ? "I.D. GROOVE " : "GROOVE ") + n(G) + " WIDE AT Z" + n(wallZ), op, cx,
           inside ? clr : wallZ - q);
    for (size_t i = 0; i < plunges.size(); ++i) {
      // Inside, the tool comes in at the clearance and moves along Z only inside the bore.
      if (i > 0 || inside) put("G0Z" + n(plunges[i] - q));
      put("G0X" + n(rapidIn));
      if (op.pk > 0)
        pecked(rapidIn, bottom, op.pk, op.f, inside ? -1 : 1);
      else
        put("G1X" + n(bottom) + "F" + n(op.f));
      if (op.dw > 0) put("G4U" + n(op.dw));
      put("G0X" + n(cx));
    }
    // With several plunges, one more pass feeds along Z at the bottom diameter from the first
    // plunge to the last.
    if (plunges.size() > 1) {
      put("G0Z" + n(plunges.front() - q));
      put("G0X" + n(rapidIn));
      put("G1X" + n(bottom) + "F" + n(op.f));
      put("G1Z" + n(plunges.back() - q));
      put("G0X" + n(cx));
    }
    put("G0Z" + n(clr));
    footer(op);
  }

  void partOff(const Operation& op) {
    const Stock& st = s.d.st;
    const double w = positive(op.w, .125), z = op.z;
    // The diameter under the cut, never more than the stock OD.
    const double d = std::min(st.od, diameterOver(s.d.od, z - w, z, true, st.od));
    // The end X defaults to .04 past centre.
    const double c = op.ch, e = op.xe.value_or(-.04), slow = op.slow;
    const double slowFeed = op.fs > 0 ? op.fs : op.f;
    // Here the offset is the tool width only when the reference is "back".
    const double q = op.ref == "back" ? w : 0;
    if (!(z < 0)) warn(WarningKind::PartOffLength);
    header("PART OFF AT Z" + n(z), op, W, z - q);
    put("G0X" + n(d + .04));
    double at = d + .04;
    // Chamfer: a plunge .02 deeper on diameter than the chamfer, back out, shift Z by c, then a
    // diagonal cut. E.g. d 2, c .05: X1.88, X2.04, Z z+.05, X2, then X1.9 at Z z.
    if (c > 0) {
      put("G1X" + n(d - 2 * c - .02) + "F" + n(op.f));
      put("G0X" + n(d + .04));
      put("G0Z" + n(z + c - q));
      put("G1X" + n(d) + "F" + n(op.f));
      put("G1X" + n(d - 2 * c) + "Z" + n(z - q));
      at = d - 2 * c;
    }
    auto feedTo = [&](double target, double feed) {
      if (op.pk > 0)
        pecked(at, target, op.pk, feed, 1);
      else
        put("G1X" + n(target) + "F" + n(feed));
      at = target;
    };
    // If the slow diameter lies between here and the end, feed down to it at the normal feed
    // first.
    if (slow > e && slow < at) feedTo(slow, op.f);
    // The rest runs at the slow feed only when a slow diameter above the end was set.
    feedTo(e, slow > e ? slowFeed : op.f);
    put("G0X" + n(W));
    put("G0Z" + n(clr));
    footer(op);
  }

  void run() {
    const Stock& st = s.d.st;
    // Clearance defaults to .1 when unset or not positive; home Z defaults to 5 only when unset or
    // zero.
    clr = s.ops.clr && *s.ops.clr > 0 ? *s.ops.clr : .1;
    home = s.ops.home && *s.ops.home != 0 ? *s.ops.home : 5;
    W = st.od + 2 * clr;
    faceZ = st.face + clr;
    for (Side side : {Side::Od, Side::Bore}) {
      // Both sides are prepared before drawingChecks and before any block, since checks and
      // roughing read segs.
      prepared[idx(side)] = preparedProfile(s, side);
      segs[idx(side)] = expandProfile(prepared[idx(side)]);
    }
    drawingChecks();

    put("%");
    const std::string name = upperClean(trimmed(st.name));
    // A blank stock name writes a fixed default title.
    put("O0001(" + (name.empty() ? std::string("PART DESIGNER") : name) + ")");
    std::string stock = "(STOCK OD " + n(st.od);
    if (st.id > 0) stock += " BORE " + n(st.id);
    stock += " X " + n(st.len) + " LONG";
    const std::string mat = upperClean(trimmed(st.mat));
    if (!mat.empty()) stock += " " + mat;
    put(stock + ")");
    put("(MADE IN TORNAVIX PART DESIGNER - CHECK EVERY NUMBER)");
    put(unit == Unit::Millimetre ? "G21" : "G20");

    const std::vector<Operation>& list = s.ops.list;
    merged.assign(list.size(), false);
    for (size_t i = 0; i < list.size(); ++i) {
      const Operation& op = list[i];
      if (!op.on || merged[i]) continue;
      switch (op.k) {
        case OpKind::Face:
          face(op);
          break;
        case OpKind::RoughOd:
        case OpKind::RoughBore: {
          const Side side = op.k == OpKind::RoughBore ? Side::Bore : Side::Od;
          // A roughing with nothing drawn on its side writes nothing.
          if (segs[idx(side)].empty()) break;
          // A canned cycle when `can` is set or the OD type is "face"; otherwise passes are
          // written out.
          if (op.can != 0 || (side == Side::Od && op.ty == "face"))
            roughCycle(i, side);
          else
            roughPassesOp(op, side);
          break;
        }
        case OpKind::FinishOd:
        case OpKind::FinishBore: {
          const Side side = op.k == OpKind::FinishBore ? Side::Bore : Side::Od;
          if (!segs[idx(side)].empty()) finish(op, side);
          break;
        }
        case OpKind::CenterDrill:
          centerDrill(op);
          break;
        case OpKind::Drill:
          drill(op);
          break;
        case OpKind::Tap:
          tap(op);
          break;
        case OpKind::Thread:
          thread(op);
          break;
        case OpKind::Groove:
          groove(op);
          break;
        case OpKind::PartOff:
          partOff(op);
          break;
        case OpKind::Unknown:
          break;
      }
    }
    if (std::none_of(list.begin(), list.end(), [](const Operation& o) { return o.on != 0; }))
      warn(WarningKind::NothingOn);
    // The closing M1 becomes M30; if the last line is anything else, M30 is added.
    if (lines().back() == "M1")
      lines().back() = "M30";
    else
      put("M30");
    put("%");
  }
};

}  // namespace

std::string warningText(WarningKind kind) {
  switch (kind) {
    case WarningKind::DrawFirst:
      return "Draw the OD (and bore) first – pick ╱ Line or ▭ Shape";
    case WarningKind::OdNotAtFace:
      return "The OD should start at Z0 (the face)";
    case WarningKind::OdBiggerThanStock:
      return "The OD is bigger than the stock";
    case WarningKind::OdNarrows:
      return "The OD gets smaller toward the chuck somewhere – G71 roughing (type I) needs diameters that "
             "only "
             "get bigger; the program is still made, check it";
    case WarningKind::BoreNotAtFace:
      return "The bore should start at Z0 (the face)";
    case WarningKind::StockSolid:
      return "The stock is solid – drill a hole for the bore first (not in this program)";
    case WarningKind::BoreSmallerThanStock:
      return "The bore is smaller than the stock bore";
    case WarningKind::BoreWidens:
      return "The bore gets bigger toward the chuck somewhere – G71 (type I) needs it to only get smaller; "
             "check "
             "the program";
    case WarningKind::FaceRoughingForward:
      return "Front face roughing (G72) needs a profile that only steps toward the chuck – check the program";
    case WarningKind::DrillTooBig:
      return "The drill is bigger than the stock";
    case WarningKind::TapNoPitch:
      return "Pick the tap’s thread (or enter its pitch)";
    case WarningKind::ThreadNoSize:
      return "Pick the thread (or enter its major Ø and pitch)";
    case WarningKind::ThreadEndNotPast:
      return "Thread: the end Z must be past the start Z";
    case WarningKind::ThreadTooBig:
      return "Thread: the major Ø is bigger than the stock";
    case WarningKind::ThreadNeedsBore:
      return "Thread: an inside thread needs a bore";
    case WarningKind::GrooveBottomOutside:
      return "Groove: the bottom Ø is outside the part";
    case WarningKind::GrooveNeedsBore:
      return "Groove: an I.D. groove needs a bore";
    case WarningKind::PartOffLength:
      return "Part off: the part length should be a negative Z (past the face)";
    case WarningKind::NothingOn:
      return "No operations are on – add one under Machining";
  }
  // Reached only by a value outside the listed kinds.
  return "";
}

Profile preparedProfile(const DesignerState& s, Side side) {
  Profile pts = profileOf(s.d, side);
  // A cut range trims the profile to points first..last, clamped to the profile; it applies only
  // with more than two points and when at least two remain.
  const std::optional<CutRange>& range = side == Side::Bore ? s.ops.boR : s.ops.odR;
  if (range && pts.size() > 2) {
    const int last = static_cast<int>(pts.size()) - 1;
    const int first = std::clamp(range->first, 0, last);
    const int end = std::clamp(range->last.value_or(last), 0, last);
    if (end - first + 1 >= 2) {
      pts = Profile(pts.begin() + first, pts.begin() + end + 1);
      // The cut's end points lose their corner, and the last its `a`, so nothing is added past the
      // range.
      pts.front().c.reset();
      pts.back().c.reset();
      pts.back().a.reset();
    }
  }
  const Operation fin = activeOperation(s.ops.list, finishKindOf(side));
  // The chamfer size comes from this side's active finishing; 0 or unset adds none.
  const double cb = fin.cb.value_or(0);
  if (cb > 0 && pts.size() >= 2) {
    const bool bore = side == Side::Bore;
    const ProfilePoint& p0 = pts[0];
    // A profile that starts at Z0 and runs straight along Z gets a lead point .2 in diameter off
    // the material at Z0, so the first real point becomes a corner that can take a chamfer. E.g.
    // OD x 2 gives lead x 1.8.
    if (std::fabs(p0.z) <= 1e-9 && !p0.c && !p0.a && std::fabs(pts[1].x - p0.x) <= 1e-9) {
      ProfilePoint lead{bore ? p0.x + .2 : std::max(0.0, p0.x - .2), 0, std::nullopt, std::nullopt};
      pts.insert(pts.begin(), lead);
    }
    // Only interior points without their own corner or `a`, whose previous point has no `a`, are
    // looked at.
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
      ProfilePoint& p = pts[i];
      if (p.c || p.a || pts[i - 1].a) continue;
      const double inZ = p.z - pts[i - 1].z, inR = (p.x - pts[i - 1].x) / 2;
      const double outZ = pts[i + 1].z - p.z, outR = (pts[i + 1].x - p.x) / 2;
      // Cross product of the incoming and outgoing directions in Z and radius. For the OD, a face
      // edge (in +.1 radius, out −1 Z) gives +.1 and is chamfered; a shoulder's inner corner gives
      // −.1 and is not.
      const double cross = inZ * outR - inR * outZ;
      if (bore ? cross < -1e-9 : cross > 1e-9) p.c = Corner{'C', cb, 45.0};
    }
  }
  return pts;
}

Program writeProgram(const DesignerState& s, const WriterPrefs& prefs, bool arcRev, Unit unit) {
  Writer w(s, prefs, arcRev, unit);
  // All lines and warnings are built by run(); the result is moved out of the writer.
  w.run();
  return std::move(w.out);
}

bool refusesOutput(const Program& p) {
  // Only DrawFirst refuses output; every other warning still lets the program be made.
  return std::find(p.warnings.begin(), p.warnings.end(), WarningKind::DrawFirst) != p.warnings.end();
}

// ---- Preview ----

Preview roughingPreview(const DesignerState& s) {
  Preview out;
  const Stock& st = s.d.st;
  // Uses the same clearance default as the writer, so preview and program passes share faceZ.
  const double clr = s.ops.clr && *s.ops.clr > 0 ? *s.ops.clr : .1;
  const double faceZ = st.face + clr;
  const Operation rod = activeOperation(s.ops.list, OpKind::RoughOd);
  if (rod.on && s.d.od.size() > 1) {
    // Unlike the written passes, the preview applies no stock allowances.
    const std::vector<XZ> flat = flattenProfile(preparedProfile(s, Side::Od));
    const double depth = positive(rod.doc, .1);
    if (rod.ty == "face" && !flat.empty()) {
      double zLow = flat[0].z;
      for (const XZ& p : flat) zLow = std::min(zLow, p.z);
      const double top = st.od / 2 + clr;
      // Face roughing preview: horizontal cuts at Z planes one depth apart from the stock face, at
      // most 400, until the profile's deepest Z.
      for (int k = 1; k <= 400; ++k) {
        const double z = st.face - depth * k;
        if (!(z > zLow + 1e-6)) break;
        std::optional<double> largest;
        for (size_t i = 0; i + 1 < flat.size(); ++i) {
          const XZ &a = flat[i], &b = flat[i + 1];
          if (z < std::min(a.z, b.z) - 1e-12 || z > std::max(a.z, b.z) + 1e-12) continue;
          // Radius at this Z on each spanning segment; a step with equal Z takes its larger end.
          const double r = std::fabs(b.z - a.z) < 1e-12 ? std::max(a.x, b.x) / 2
                                                        : (a.x + (b.x - a.x) * (z - a.z) / (b.z - a.z)) / 2;
          largest = largest ? std::max(*largest, r) : r;
        }
        // Each line runs from one clearance above the stock down to the profile's largest radius
        // at that Z, given as diameters, and only where the profile is below that top.
        if (largest && *largest < top) out.od.push_back({2 * top, z, 2 * *largest, z});
      }
    } else {
      // Turning preview: each pass is drawn from faceZ to where it stops, at its diameter.
      for (const Pass& p : roughPasses(flat, Side::Od, st.od / 2, depth, faceZ, 400))
        out.od.push_back({2 * p.r, faceZ, 2 * p.r, p.z});
    }
  }
  const Operation rbo = activeOperation(s.ops.list, OpKind::RoughBore);
  // The bore preview needs a stock bore and at least two drawn bore points.
  if (rbo.on && st.id > 0 && s.d.bo.size() > 1) {
    const std::vector<XZ> flat = flattenProfile(preparedProfile(s, Side::Bore));
    for (const Pass& p : roughPasses(flat, Side::Bore, st.id / 2, positive(rbo.doc, .1), faceZ, 400))
      out.bo.push_back({2 * p.r, faceZ, 2 * p.r, p.z});
  }
  return out;
}

// ---- Output ----

std::string programText(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Lines are joined with newlines and no newline is added after the last.
    if (i) text += '\n';
    text += lines[i];
  }
  return text;
}

std::vector<std::string> insertLines(const std::vector<std::string>& lines) {
  std::vector<std::string> kept;
  for (const std::string& l : lines) {
    // The percent signs, M30 and program-number lines (O or o then a digit) are dropped so the
    // rest can go into another program.
    if (l == "%" || l == "M30") continue;
    if (l.size() > 1 && (l[0] == 'O' || l[0] == 'o') && std::isdigit(static_cast<unsigned char>(l[1])))
      continue;
    kept.push_back(l);
  }
  return kept;
}

std::string gripText(const GripNote& g, Unit unit) {
  switch (g.kind) {
    case GripNote::TooLong:
      return "⚠ The part runs to Z" + designerNumber(g.zmin, unit) +
             " – longer than the stock leaves room to grip. Check the stock length or hold it another way.";
    case GripNote::Set:
      return "Jaw grip set to " + designerNumber(g.room, unit) + " so the jaws clear the deepest cut (Z" +
             designerNumber(g.zmin, unit) + ")";
    // No note gives empty text.
    case GripNote::None:
      break;
  }
  return "";
}

NewTab newTabSettings(const DesignerState& s, Settings settings) {
  const Stock& st = s.d.st;
  settings.a = st.od;
  settings.id = st.id;
  settings.b = st.len;
  settings.fa = st.face;
  settings.stp.clear();
  settings.rcd = 0;
  settings.ptype = st.id > 0 ? "hole" : "bar";
  settings.stock = 1;
  settings.freshStock = false;
  GripNote grip;
  double zmin = 0;
  // zmin is the deepest Z over both profiles, never above 0.
  for (const Profile* pts : {&s.d.od, &s.d.bo})
    for (const ProfilePoint& p : *pts) zmin = std::min(zmin, p.z);
  grip.zmin = zmin;
  // Room left to grip: length less face, deepest cut and .125, rounded to 4 decimals. E.g. length
  // 3, face .05, zmin −2 gives .825.
  grip.room = roundTo(settings.b - settings.fa - std::fabs(zmin) - .125, 4);
  if (grip.room <= 0) {
    grip.kind = GripNote::TooLong;
  } else if (!(settings.jg > 0) || settings.jg > grip.room) {
    settings.jg = grip.room;
    grip.kind = GripNote::Set;
  }
  return {settings, grip};
}

std::string madeText(bool warnings) {
  return std::string("Program made in a new tab – press ▶ Play to watch it") +
         (warnings ? " (see the ⚠ notes in Part Designer)" : "");
}

std::string insertedText() { return "Program inserted – press ▶ Play to watch it"; }

std::vector<NoteLine> machiningNotes(const DesignerState& s, const Program& p) {
  std::vector<NoteLine> notes;
  for (Side side : {Side::Od, Side::Bore}) {
    const Profile& pts = profileOf(s.d, side);
    const std::optional<CutRange>& range = side == Side::Bore ? s.ops.boR : s.ops.odR;
    const std::string name = side == Side::Bore ? "Bore" : "OD";
    if (range) {
      // A range with no last point runs to the end; numbers are shown from 1, so first 0 and last
      // 3 read "point 1 to 4".
      const int last = range->last.value_or(static_cast<int>(pts.size()) - 1);
      notes.push_back(
          {name + ": cut from point " + std::to_string(range->first + 1) + " to " + std::to_string(last + 1),
           side});
    } else if (!pts.empty()) {
      // A whole-profile note is tied to no side; only range notes carry their side.
      notes.push_back({name + ": the whole profile is cut", std::nullopt});
    }
  }
  // The hint is added only when at least one side has a note.
  if (!notes.empty())
    notes.push_back({"Right-click a point on the drawing to start or end the cut there.", std::nullopt});
  for (WarningKind k : p.warnings) notes.push_back({"⚠ " + warningText(k), std::nullopt});
  // The ready line appears only when the program raised no warning.
  if (p.warnings.empty()) notes.push_back({"✓ Ready to make the program", std::nullopt});
  return notes;
}

std::string tileNote(const Operation& op, Unit unit) {
  auto n = [unit](double v) { return designerNumber(v, unit); };
  const ThreadPick th = threadOf(op, unit);
  if (op.k == OpKind::Tap) {
    if (!(th.pitch > 0)) return "";
    // The tap drill shown is the major less one pitch.
    return "Pitch " + n(th.pitch) + " · tap drill about Ø" + n(th.major - th.pitch) +
           " · written as G32 in, M5, G32 out with M" + (op.dir == 3 ? "4" : "3") +
           " (like a Collis floating tapper)";
  }
  if (op.k == OpKind::Thread) {
    if (!(th.pitch > 0) || !(th.major > 0)) return "";
    const bool inside = op.side == "id", mm = unit == Unit::Millimetre;
    // Uses the same height and diameters as thread(). Inside shows minor then major; outside shows
    // major then minor.
    const double h = (inside ? .54127 : .61343) * th.pitch;
    if (inside) {
      const double D = th.major + (mm ? .05 : .002);
      return "Pitch " + n(th.pitch) + " · thread height " + n(h) + " · minor Ø" + n(th.major - 2 * h) +
             " → major Ø" + n(D);
    }
    const double D = th.major - (mm ? .06 : .0025);
    return "Pitch " + n(th.pitch) + " · thread height " + n(h) + " · major Ø" + n(D) + " → minor Ø" +
           n(D - 2 * h);
  }
  return "";
}

}  // namespace tvx::designer
