#pragma once
// The problems of the machine checks: one maker per kind, each the one place its message is
// written. A maker gives the kind, the message, the warning flag and the values a fix needs;
// the check adds the line, the point and the tool.
#include <optional>
#include <string>

#include "engine/numfmt.h"
#include "engine/problem_kinds.h"

namespace tvx::problems {

Problem jawGripTooDeep();
Problem toolChangeInStock();
Problem cssNoTopSpeed();
/// `lathe` picks the code named in the advice (G98 or G94, G99 or G95).
Problem feedPerRevHigh(double feed, bool lathe);
Problem feedPerMinSlow(double feed, bool lathe);
/// A short dip of `angle` degrees, `dip` deep (a diameter when `dia`), steeper than the insert's `limit`.
Problem grindRelief(double angle, double dip, bool dia, double limit, const std::string& insert);
/// A ramp of `angle` degrees; the insert's shape angle and holder lead; the segment data.
Problem rampsDown(double angle, double insertAngle, double lead, const RampData& ramp);
Problem feedWithoutF();
Problem cutWithoutTool();
/// The lines after the first that cut with no tool: `more` of them.
Problem moreNoTool(int more);
Problem gearNeutral();
Problem rapidIntoStock(double z);
/// The mill's check names no Z; the lathe's does.
Problem spindleStopped(std::optional<double> z);
Problem chuckJaws(double z, double jawFace);
Problem chuckBody(double z);
Problem headstock(double z);
/// The rest closed at `restZ`; the tool at program X `x`, Z `z`; clear at or in front of `clearZ`.
Problem steadyRest(double restZ, double x, double z, double clearZ);
/// A rapid at diameter `dia`, Z `z` through material from Ø`span.inner` to Ø`span.outer`.
Problem rapidThroughStock(double dia, double z, const StockSpan& span);
Problem centerline();
/// `past`: the limits passed, as "X1.0000 is past Max X 10" items joined by ", ".
Problem travelLimit(const std::string& past);
Problem boringBarBody(double z, double barDiameter);
Problem holderTooShort(bool drill, double z, double stickOut);
Problem moreCrashes(CrashPart part, int more);
Problem approachXZ(double x, double z);
Problem rapidsHitStock();
Problem cutsPastStock(double z, double stockLength, double jawFace);
/// `end` is " (End A)", " (End B)" or "" when the part is never flipped.
Problem edgeNotBroken(double x, double z, const std::string& end);
Problem moreSharpEdges(int more);

/// A centre drill `size` going to Z `depth` makes a countersink `made` wide where the chart calls
/// for `chartA` (inches, written as `fraction`″) on parts up to `weight`; `right` is the Z that
/// would make it, when one does.
Problem centreDrillDepth(int size, double depth, double made, const std::string& fraction, double chartA,
                         const std::string& weight, std::optional<double> right, Unit unit);
/// A `kind` ("drill", "center drill", "tap") called by `tword` feeding in Z at diameter `dia`.
Problem offCentreDrill(const std::string& kind, const std::string& tword, double dia, Unit unit);

/// Lengths in the drill messages: four decimals, two in millimetres.
std::string drillLengthText(double v, Unit unit);

/// A Ø in a stock message: up to four decimals, one kept after the point ("1.0").
std::string stockDiameterText(double v);

}  // namespace tvx::problems
