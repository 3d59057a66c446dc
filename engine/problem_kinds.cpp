/*
 * Answers every question about a problem kind from one constant table, with one row per
 * ProblemKind giving its record name, severity, crash flag and whole-program flag. The enum value
 * is the row index. The static_asserts tie the rows to declaration order and to the kind count at
 * compile time, so a row added out of order fails the build. kindInfo indexes the table directly,
 * allProblemKinds lists the kind column, kindNamed searches the name column, and problemOf sets a
 * new Problem's warning flag from its kind's severity.
 */
#include "engine/problem_kinds.h"

#include <array>

namespace tvx {
namespace {

using K = ProblemKind;
using S = Severity;

// Named true values keep the two trailing flag columns readable; rows write plain false where a
// flag is off.
constexpr bool kCrash = true, kWide = true;

// One row per kind, in declaration order (checked below).
constexpr ProblemKindInfo kKinds[] = {
    {K::Unknown, "", S::Warning, false, false},
    {K::MoveCap, "moveCap", S::Critical, false, kWide},
    {K::BareM98, "bareM98", S::Warning, false, false},
    {K::MalformedBlock, "malformedBlock", S::Critical, false, false},
    {K::CommaAngle, "commaAngle", S::Critical, false, false},
    {K::UnsupportedWord, "unsupportedWord", S::Warning, false, false},
    {K::UnsupportedG, "unsupportedG", S::Warning, false, false},
    {K::UnknownMCode, "unknownMCode", S::Note, false, false},
    {K::MoreNoDecimal, "moreNoDecimal", S::Warning, false, kWide},
    {K::NoDecimalPoint, "noDecimalPoint", S::Warning, false, false},
    {K::IncrementalMode, "incrementalMode", S::Note, false, false},
    {K::YOnLathe, "yOnLathe", S::Warning, false, false},
    {K::UWOnMill, "uwOnMill", S::Warning, false, false},
    {K::CornerTooBig, "cornerTooBig", S::Warning, false, false},
    {K::CornerNotDrawn, "cornerNotDrawn", S::Warning, false, false},
    {K::ArcSameEnds, "arcSameEnds", S::Critical, false, false},
    {K::ArcRadiusTooSmall, "arcRadiusTooSmall", S::Critical, false, false},
    {K::ArcWordsMissing, "arcWordsMissing", S::Critical, false, false},
    {K::ArcRadiusMismatch, "arcRadiusMismatch", S::Warning, false, false},
    {K::M97NoP, "m97NoP", S::Warning, false, false},
    {K::M97LineNotFound, "m97LineNotFound", S::Critical, false, false},
    {K::NestingTooDeep, "nestingTooDeep", S::Critical, false, false},
    {K::M98NoP, "m98NoP", S::Warning, false, false},
    {K::SubprogramNotFound, "subprogramNotFound", S::Critical, false, false},
    {K::SubprogramClosed, "subprogramClosed", S::Note, false, false},
    {K::StepLimit, "stepLimit", S::Critical, false, kWide},
    {K::NotCalled, "notCalled", S::Note, false, false},
    {K::UncalledSubprogram, "uncalledSubprogram", S::Note, false, kWide},
    {K::NoPercentStart, "noPercentStart", S::Warning, false, kWide},
    {K::NoPercentEnd, "noPercentEnd", S::Warning, false, kWide},
    {K::NoM30, "noM30", S::Warning, false, kWide},
    {K::CycleInsideProfile, "cycleInsideProfile", S::Critical, false, false},
    {K::CycleBlocksNotFound, "cycleBlocksNotFound", S::Critical, false, false},
    {K::CycleProfileClosed, "cycleProfileClosed", S::Note, false, false},
    {K::CycleFirstBlockMissing, "cycleFirstBlockMissing", S::Warning, false, false},
    {K::JawGripTooDeep, "jawGripTooDeep", S::Warning, false, kWide},
    {K::ToolChangeInStock, "toolChangeInStock", S::Warning, false, false},
    {K::CssNoTopSpeed, "cssNoTopSpeed", S::Warning, false, false},
    {K::FeedPerRevHigh, "feedPerRevHigh", S::Warning, false, false},
    {K::FeedPerMinSlow, "feedPerMinSlow", S::Warning, false, false},
    {K::GrindRelief, "grindRelief", S::Note, false, false},
    {K::RampsDown, "rampsDown", S::Warning, false, false},
    {K::FeedWithoutF, "feedWithoutF", S::Warning, false, false},
    {K::CutWithoutTool, "cutWithoutTool", S::Warning, false, false},
    {K::GearNeutral, "gearNeutral", S::Warning, false, false},
    {K::RapidIntoStock, "rapidIntoStock", S::Critical, kCrash, false},
    {K::SpindleStopped, "spindleStopped", S::Critical, kCrash, false},
    {K::ChuckJaws, "chuckJaws", S::Critical, kCrash, false},
    {K::ChuckBody, "chuckBody", S::Critical, kCrash, false},
    {K::Headstock, "headstock", S::Critical, kCrash, false},
    {K::SteadyRest, "steadyRest", S::Critical, kCrash, false},
    {K::RapidThroughStock, "rapidThroughStock", S::Critical, kCrash, false},
    {K::Centerline, "centerline", S::Warning, false, false},
    {K::TravelLimit, "travelLimit", S::Critical, kCrash, false},
    {K::BoringBarBody, "boringBarBody", S::Critical, kCrash, false},
    {K::HolderTooShort, "holderTooShort", S::Critical, kCrash, false},
    {K::MoreCrashes, "moreCrashes", S::Critical, false, false},
    {K::ApproachXZ, "approachXZ", S::Warning, false, false},
    {K::RapidsHitStock, "rapidsHitStock", S::Note, false, kWide},
    {K::CutsPastStock, "cutsPastStock", S::Note, false, kWide},
    {K::EdgeNotBroken, "edgeNotBroken", S::Note, false, false},
    {K::MoreSharpEdges, "moreSharpEdges", S::Note, false, false},
    {K::CentreDrillDepth, "centreDrillDepth", S::Note, false, false},
    {K::OffCentreDrill, "offCentreDrill", S::Warning, false, false},
    {K::MoreNoTool, "moreNoTool", S::Warning, false, false},
};

// Evaluated at compile time: row i must hold the kind whose numeric value is i, so kindInfo can
// index by value.
constexpr bool inOrder() {
  for (size_t i = 0; i < std::size(kKinds); ++i)
    if (static_cast<size_t>(kKinds[i].kind) != i) return false;
  return true;
}
static_assert(inOrder(), "one row per ProblemKind, in declaration order");
// Together with inOrder, this shows there are exactly MoreNoTool + 1 rows. It covers every kind
// only while MoreNoTool stays the last enumerator.
static_assert(static_cast<size_t>(K::MoreNoTool) + 1 == std::size(kKinds), "a row for every kind");

}  // namespace

const ProblemKindInfo& kindInfo(ProblemKind kind) {
  const size_t i = static_cast<size_t>(kind);
  // A value outside the table, such as an integer cast to ProblemKind, falls back to the Unknown
  // row: a Warning with no flags.
  return i < std::size(kKinds) ? kKinds[i] : kKinds[0];
}

const std::vector<ProblemKind>& allProblemKinds() {
  // Built once, on the first call, from the table's kind column. Every later call returns the same
  // vector.
  static const std::vector<ProblemKind> kinds = [] {
    std::vector<ProblemKind> all;
    for (const ProblemKindInfo& k : kKinds) all.push_back(k.kind);
    return all;
  }();
  return kinds;
}

ProblemKind kindNamed(std::string_view name) {
  // The Unknown row's name is empty too, so an empty name maps to Unknown here without a scan.
  if (name.empty()) return K::Unknown;
  for (const ProblemKindInfo& k : kKinds)
    if (name == k.name) return k.kind;
  return K::Unknown;
}

Problem problemOf(ProblemKind kind, std::string msg) {
  Problem p;
  p.kind = kind;
  p.msg = std::move(msg);
  // Warning and Note kinds get w = true and Critical kinds get false: CornerTooBig sets the flag,
  // ArcSameEnds does not.
  p.w = kindInfo(kind).severity != Severity::Critical;
  return p;
}

}  // namespace tvx
