/*
 * Builds the Problem records the checks report. Each function takes the values a check measured,
 * formats them into the user's message and tags it with its ProblemKind through problemOf. Crash
 * kinds go through the local crash helper, which adds the "CRASH: " prefix. A few also copy their
 * data onto the Problem (ramp, span, part) next to the text. Numbers go through shared formatters:
 * zText and xText for positions, plain for whole values, four decimals for depths and stock
 * diameters, and unit-dependent decimals for drill lengths.
 */
#include "checks/check_problems.h"

#include <cmath>

#include "checks/checks_internal.h"

namespace tvx::problems {
namespace {

using K = ProblemKind;
using checks::cat;
using checks::plain;
using checks::xText;
using checks::zText;

// ".0500": four decimals, no leading zero.
std::string depthText(double v) {
  // toFixed(.05, 4) gives "0.0500". The prefix test at position 0 then strips the leading zero to
  // give ".0500". A negative value starts with "-0." and keeps its zero.
  std::string s = toFixed(v, 4);
  if (s.rfind("0.", 0) == 0) s.erase(0, 1);
  return s;
}

// Rounds before formatting, so 29.6° reads "30" in the grind and ramp messages.
std::string degrees(double v) { return plain(std::round(v)); }

Problem crash(ProblemKind kind, const std::string& msg) { return problemOf(kind, cat("CRASH: ", msg)); }

}  // namespace

// Both the tool's diameter and the stock span in rapidThroughStock use this one style, so the
// three diameters in that message read alike.
std::string stockDiameterText(double v) {
  return formatNumber(v, NumberStyle{4, true, WholeStyle::PointZero});
}

Problem jawGripTooDeep() {
  return problemOf(K::JawGripTooDeep,
                   "Jaw grip depth is not smaller than the stock length – nothing left to machine");
}

Problem toolChangeInStock() {
  return problemOf(K::ToolChangeInStock,
                   "Tool change with the tool inside the stock envelope – turret may collide");
}

Problem cssNoTopSpeed() {
  return problemOf(
      K::CssNoTopSpeed,
      "Constant surface speed (G96) is on with no top speed set – add G50 S… (max RPM) before G96 so "
      "the spindle can’t over-speed near the center");
}

// The suggested code depends on the machine: G98 on a lathe, G94 otherwise. feedPerMinSlow below
// picks G99 or G95 the same way.
Problem feedPerRevHigh(double feed, bool lathe) {
  return problemOf(
      K::FeedPerRevHigh,
      cat("F", wordNumber(feed), " is a very high feed per revolution – did you mean feed per minute (",
          lathe ? "G98" : "G94", ")?"));
}

Problem feedPerMinSlow(double feed, bool lathe) {
  return problemOf(
      K::FeedPerMinSlow,
      cat("F", wordNumber(feed), " is a very slow feed per minute – did you mean feed per revolution (",
          lathe ? "G99" : "G95", ")?"));
}

// A diameter dip is shown doubled: a radial dip of .025 on diameter reads ".0500".
Problem grindRelief(double angle, double dip, bool dia, double limit, const std::string& insert) {
  return problemOf(K::GrindRelief, cat("Grind relief? Dips ", degrees(angle), "° toward the chuck for only ",
                                       depthText(dia ? 2 * dip : dip), " on ", dia ? "diameter" : "radius",
                                       " – steeper than the ", degrees(limit), "° a ", insert,
                                       " likes, so the back of the insert may rub a little"));
}

Problem rampsDown(double angle, double insertAngle, double lead, const RampData& ramp) {
  Problem p = problemOf(
      K::RampsDown, cat("Ramps down ", degrees(angle), "° toward the chuck – a ", ramp.ins, " (",
                        degrees(insertAngle), "° insert in a ", degrees(lead), "° holder) can only go about ",
                        degrees(ramp.lim), "°. The back of the insert would rub or gouge – use ",
                        ramp.lim < 25 ? "a DNMG (≈30°) or VNMG (≈50°)" : "a VNMG (≈50°)", " here."));
  // The ramp data is kept on the Problem as well as written into the text, so later code can read
  // its values without parsing the message.
  p.ramp = ramp;
  return p;
}

Problem feedWithoutF() { return problemOf(K::FeedWithoutF, "Feed move with no feed rate (F)"); }

Problem cutWithoutTool() { return problemOf(K::CutWithoutTool, "Cutting with no tool selected (T word)"); }

// One gives "1 more line"; any other count takes the plural "lines".
Problem moreNoTool(int more) {
  return problemOf(K::MoreNoTool, cat("…and ", std::to_string(more), more > 1 ? " more lines" : " more line",
                                      " cut with no tool selected (T word)"));
}

Problem gearNeutral() { return problemOf(K::GearNeutral, "Cutting with the spindle gear in neutral (M40)"); }

Problem rapidIntoStock(double z) {
  return crash(K::RapidIntoStock, cat("Rapid (G0) into stock at Z", zText(z)));
}

// Without a Z the message names no position and ends after "(M5)".
Problem spindleStopped(std::optional<double> z) {
  return crash(K::SpindleStopped, z ? cat("Cutting with spindle stopped (M5) at Z", zText(*z))
                                    : std::string("Cutting with spindle stopped (M5)"));
}

Problem chuckJaws(double z, double jawFace) {
  return crash(K::ChuckJaws, cat("Tool enters the chuck jaws / gripped area at Z", zText(z),
                                 " (jaw face at Z", zText(jawFace), ")"));
}

Problem chuckBody(double z) { return crash(K::ChuckBody, cat("Tool hits chuck body at Z", zText(z))); }

Problem headstock(double z) {
  return crash(K::Headstock, cat("Tool travels past the chuck into the headstock / spindle at Z", zText(z)));
}

Problem steadyRest(double restZ, double x, double z, double clearZ) {
  return crash(K::SteadyRest,
               cat("Tool hits the steady rest (closed at Z", zText(restZ), ") at X", xText(x), " Z", zText(z),
                   " – open the rest first, or keep the tool at Z", zText(clearZ), " or closer to the face"));
}

Problem rapidThroughStock(double dia, double z, const StockSpan& span) {
  Problem p =
      crash(K::RapidThroughStock,
            cat("Rapid (G0) moves through stock at X", stockDiameterText(dia), " Z", zText(z),
                " – the tool is inside material that is still there (Ø", stockDiameterText(span.inner),
                " to Ø", stockDiameterText(span.outer), " at this Z), and G0 doesn’t cut"));
  // The stock span at this Z is stored on the Problem besides being printed.
  p.span = span;
  return p;
}

Problem centerline() { return problemOf(K::Centerline, "Tool crosses spindle centerline"); }

Problem travelLimit(const std::string& past) {
  return crash(K::TravelLimit,
               cat("Travel limit exceeded – ", past, " (change travel limits in Stock & Machine)"));
}

Problem boringBarBody(double z, double barDiameter) {
  return crash(K::BoringBarBody,
               cat("Boring bar body hits the bore wall at Z", zText(z), " – the bar (Ø", plain(barDiameter),
                   ") is too big for the hole here, or it is too close to the wall"));
}

Problem holderTooShort(bool drill, double z, double stickOut) {
  return crash(K::HolderTooShort,
               cat(drill ? "Drill" : "Boring bar", " is too short: depth Z", zText(z), " is deeper than its ",
                   plain(stickOut), " stick-out – the holder would hit the part face"));
}

// kNames is indexed by the integer value of CrashPart, so its five names must stay in the same
// order as that enum's values.
Problem moreCrashes(CrashPart part, int more) {
  static const char* const kNames[] = {"steady rest", "chuck jaws", "chuck body", "headstock",
                                       "travel limit"};
  Problem p =
      problemOf(K::MoreCrashes, cat("…and ", std::to_string(more), " more ", kNames[static_cast<int>(part)],
                                    more > 1 ? " crashes" : " crash", " on later lines"));
  p.part = part;
  return p;
}

Problem approachXZ(double x, double z) {
  return problemOf(K::ApproachXZ, cat("Approach moves X and Z together (to X", toFixed(x, 4), " Z",
                                      toFixed(z, 4), ") – come down Z first, then X on the next line"));
}

Problem rapidsHitStock() {
  return problemOf(
      K::RapidsHitStock,
      "Rapids hit the stock: G0 moves go through material that Tornavix’s stock still has. Either the moves "
      "need "
      "fixing (see each line below), or the real part is not a plain bar – e.g. turned in an earlier "
      "operation, "
      "pre-bored, or with a head welded in recessed – so set its real shape in ⚙ Stock & Machine.");
}

Problem cutsPastStock(double z, double stockLength, double jawFace) {
  return problemOf(
      K::CutsPastStock,
      cat("This program cuts to Z", zText(z), ", but the stock in Stock & Machine is only ",
          plain(stockLength), " long (jaws start at Z", zText(jawFace),
          "). If the part is longer, set the stock length – or use “Suggest a size from this program”."));
}

Problem edgeNotBroken(double x, double z, const std::string& end) {
  return problemOf(K::EdgeNotBroken,
                   cat("Edge not broken: sharp 90° outside corner at X", zText(x), " Z", zText(z), end,
                       " – we always break edges, add a chamfer or radius here (◜ Radius / Chamfer)"));
}

Problem moreSharpEdges(int more) {
  return problemOf(K::MoreSharpEdges,
                   cat("…and ", std::to_string(more),
                       " more sharp outside edges – break every 90° corner with a chamfer or radius"));
}

// Millimetre lengths get two decimals and inch lengths four, so 12.7 mm prints "12.70" and .5 inch
// prints "0.5000".
std::string drillLengthText(double v, Unit unit) { return toFixed(v, unit == Unit::Millimetre ? 2 : 4); }

Problem centreDrillDepth(int size, double depth, double made, const std::string& fraction, double chartA,
                         const std::string& weight, std::optional<double> right, Unit unit) {
  // Only chartA is scaled, by 25.4 in a millimetre program: a chart value of .1 prints as "2.54".
  // depth, made and right are printed as they come.
  const double u = unit == Unit::Millimetre ? 25.4 : 1;
  std::string msg =
      cat("Center #", std::to_string(size), ": going to Z", drillLengthText(depth, unit), " makes a ",
          drillLengthText(made, unit), " countersink (A) – the center chart calls for ", fraction, "″ (",
          drillLengthText(chartA * u, unit), ") on parts up to ", weight);
  // When a right depth is known, the message ends with the Z that would make the chart's
  // countersink.
  if (right) msg += cat(" – that’s about Z", drillLengthText(*right, unit));
  return problemOf(K::CentreDrillDepth, std::move(msg));
}

// The X position goes through drillLengthText, so it follows the same unit decimals as the
// centre-drill lengths.
Problem offCentreDrill(const std::string& kind, const std::string& tword, double dia, Unit unit) {
  return problemOf(
      K::OffCentreDrill,
      cat("The ", kind, " (", tword, ") feeds in Z at X", drillLengthText(dia, unit),
          ", not on center – is a G0 X0 missing before this line? (After G28 U0 the tool is still "
          "at X home.)"));
}

}  // namespace tvx::problems
