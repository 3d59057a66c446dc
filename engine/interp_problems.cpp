/*
 * Builds each interpreter Problem through problemOf from its kind and a fixed message, writing the
 * caller's values into the text. Some makers also attach data: noDecimalPoint sets dec,
 * cornerTooBig sets corner, and subprogramNotFound and uncalledSubprogram set prog. The number
 * helpers fix how corner sizes, lengths and program numbers appear in those messages. The
 * unpointed-word helpers show a scaled word both as written and as read.
 */
#include "engine/interp_problems.h"

#include <algorithm>

#include "engine/interpreter.h"

namespace tvx::problems {
namespace {

using K = ProblemKind;

// The parts joined by appending (g++ 12 misreads "literal" + std::string&& as an overlapping copy).
template <typename... Parts>
std::string cat(const Parts&... parts) {
  std::string s;
  ((s += parts), ...);
  return s;
}

std::string cycleName(int code) {
  // A cycle is named by its G number, so 71 gives "G71".
  std::string name = "G";
  name += std::to_string(code);
  return name;
}

}  // namespace

std::string cornerSizeText(double size) {
  return formatNumber(size, NumberStyle{10, true, WholeStyle::Bare});
}

std::string cornerLengthText(double len) { return formatNumber(len, NumberStyle{4, true, WholeStyle::Bare}); }

std::string programNumberText(long number) {
  std::string digits = std::to_string(number);
  // Numbers shorter than four digits are zero-padded on the left, 102 giving "0102"; longer ones
  // such as 12345 are kept whole.
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return digits;
}

// The letter followed by the raw number text as written, so letter X with raw "5" gives "X5".
std::string writtenWord(const UnpointedWord& word) { return cat(std::string(1, word.letter), word.raw); }

std::string unpointedText(const UnpointedWord& word) {
  // The read value uses the same number style as cornerLengthText, so X5 in an inch program reads
  // "X5 = X0.0005".
  return cat(writtenWord(word), " = ", std::string(1, word.letter),
             formatNumber(word.value, {4, true, WholeStyle::Bare}));
}

Problem moveCap() {
  return problemOf(K::MoveCap, "Program makes more than 150,000 moves – the rest is not drawn");
}

Problem bareM98() {
  return problemOf(K::BareM98, "M98 has no program number after P – this call is skipped");
}

Problem malformedBlock(const std::string& code) {
  return problemOf(K::MalformedBlock, cat("Malformed block: ", code));
}

Problem commaAngle(const std::string& code) {
  // Same prefix as malformedBlock, with the reason appended so the user sees which word stopped
  // the read.
  return problemOf(K::CommaAngle,
                   cat("Malformed block: ", code,
                       " – the angle word ,A is not read; give the move its X and Z end point"));
}

Problem unsupportedWord(char letter, const std::string& raw) {
  // Built by appending, like cat, with the letter added as a single char.
  std::string msg = "Unsupported word ";
  msg += letter;
  msg += raw;
  msg += " – ignored";
  return problemOf(K::UnsupportedWord, std::move(msg));
}

Problem unsupportedG(double g) {
  return problemOf(K::UnsupportedG, cat("Unsupported G", wordNumber(g), " – ignored"));
}

Problem unknownMCode(double m) {
  // The M number is printed through wordNumber, and the message points the user to where the
  // code's meaning can be recorded.
  return problemOf(
      K::UnknownMCode,
      cat("M", wordNumber(m),
          " isn’t a standard code – it’s specific to your machine. Add what it does in Shop Tools → "
          "Code Library → My machine’s codes."));
}

Problem moreNoDecimal() {
  return problemOf(K::MoreNoDecimal, "More lines with no decimal point – not all listed");
}

Problem noDecimalPoint(const std::vector<UnpointedWord>& words, bool mm) {
  // list gathers each word's written and read form joined by ", ", while data.words keeps only the
  // written forms.
  std::string list;
  DecimalData data;
  data.mm = mm;
  for (const UnpointedWord& w : words) {
    if (!list.empty()) list += ", ";
    list += unpointedText(w);
    data.words.push_back(writtenWord(w));
  }
  // The first word serves as the example in the advice; with no words the example is empty.
  const std::string example = words.empty() ? std::string() : writtenWord(words.front());
  // The unit picks both the name and the step size: mm programs cite 0.001 mm steps, inch programs
  // 0.0001 in.
  Problem p =
      problemOf(K::NoDecimalPoint,
                cat("No decimal point: ", list, " (", mm ? "mm" : "inch", " programs read whole numbers in ",
                    mm ? "0.001 mm" : "0.0001 in", " steps – add a decimal point, e.g. ", example, ".)"));
  p.dec = std::move(data);
  return p;
}

Problem incrementalMode() {
  return problemOf(K::IncrementalMode,
                   "G91 incremental mode is on – these X/Y/Z values are distances from the current position, "
                   "not absolute coordinates (use G90 to return to absolute)");
}

Problem yOnLathe() { return problemOf(K::YOnLathe, "Y axis ignored in lathe mode"); }

Problem uwOnMill() { return problemOf(K::UWOnMill, "U/W incremental words need lathe mode"); }

Problem cornerTooBig(bool round, double size, double len, bool perSide) {
  Problem p =
      problemOf(K::CornerTooBig, cat("Corner ", round ? "R" : "chamfer", " ", cornerSizeText(size),
                                     " is bigger than this move (", cornerLengthText(len),
                                     perSide ? " per side" : "", ") – check that your control accepts it"));
  p.corner = CornerData{round, size, len, perSide};
  return p;
}

Problem cornerNotDrawn(bool round, double size, CornerSkip why) {
  const char* reason = "";
  // Each CornerSkip value has its reason here; reason starts empty so the message still forms for
  // any other value of why.
  switch (why) {
    case CornerSkip::NotLineFeed:
      reason = "only a straight G1 feed gets a ,C or ,R corner";
      break;
    case CornerSkip::NoNextMove:
      reason = "no move follows to turn into";
      break;
    case CornerSkip::NextArc:
      reason = "the next move is an arc, and only corners between two straight moves are drawn";
      break;
    case CornerSkip::NoTurn:
      reason = "the next move does not turn away from this one";
      break;
  }
  return problemOf(K::CornerNotDrawn,
                   cat("Corner ,", round ? "R" : "C", cornerSizeText(size), " not drawn – ", reason));
}

Problem arcSameEnds() { return problemOf(K::ArcSameEnds, "R arc with identical start/end"); }

Problem arcRadiusTooSmall() { return problemOf(K::ArcRadiusTooSmall, "Arc radius R too small for chord"); }

Problem arcWordsMissing(int mode, char a, char b) {
  return problemOf(K::ArcWordsMissing, cat("Arc (G", std::to_string(mode), ") missing ", std::string(1, a),
                                           "/", std::string(1, b), " or R"));
}

Problem arcRadiusMismatch(double start, double end) {
  return problemOf(K::ArcRadiusMismatch,
                   cat("Arc radius mismatch (start ", toFixed(start, 4), " vs end ", toFixed(end, 4), ")"));
}

Problem m97NoP() { return problemOf(K::M97NoP, "M97 needs P (the N line to call)"); }

Problem m97LineNotFound(double p) {
  return problemOf(K::M97LineNotFound, cat("M97: line N", wordNumber(p), " not found"));
}

Problem nestingTooDeep() { return problemOf(K::NestingTooDeep, "Subprogram nesting deeper than 10"); }

Problem m98NoP() { return problemOf(K::M98NoP, "M98 needs a P program number"); }

Problem subprogramNotFound(long number) {
  // This message prints the number unpadded ("O12"), unlike notCalled and uncalledSubprogram,
  // which pad it to four digits; prog keeps the number itself.
  Problem p = problemOf(K::SubprogramNotFound, cat("Subprogram O", std::to_string(number), " not found"));
  p.prog = number;
  return p;
}

Problem subprogramClosed(long number) {
  const std::string n = std::to_string(number);
  // The same number appears as the call's P word and as the O program name.
  return problemOf(K::SubprogramClosed, cat("M98 P", n, " skipped – subprogram O", n, " is closed"));
}

Problem stepLimit() { return problemOf(K::StepLimit, "Program step limit reached (possible infinite loop)"); }

Problem notCalled(long number, const std::string& reason) {
  // reason is appended as given after the padded program name.
  return problemOf(K::NotCalled, cat("O", programNumberText(number), " is not called – ", reason));
}

Problem uncalledSubprogram(long number) {
  const std::string n = programNumberText(number);
  // The padded number is used twice, so "O0102" is paired with "M98 P0102".
  Problem p = problemOf(K::UncalledSubprogram,
                        cat("O", n, " looks like a subprogram, but nothing calls it (no M98 P", n, ")"));
  p.prog = number;
  return p;
}

Problem noPercentStart() {
  return problemOf(K::NoPercentStart,
                   "Program does not start with % – the control needs a % line at the very start");
}

Problem noPercentEnd() {
  return problemOf(K::NoPercentEnd,
                   "Program does not end with % – the control needs a % line at the very end");
}

Problem noM30() { return problemOf(K::NoM30, "Program has no M30 (or M2) at the end"); }

Problem cycleInsideProfile(int code) {
  return problemOf(K::CycleInsideProfile,
                   cat(cycleName(code), " inside the profile of another cycle – skipped"));
}

Problem cycleBlocksNotFound(int code, const std::string& p, const std::string& q) {
  // Cycle 71 with p "10" and q "20" gives "G71: block N10 to N20 not found".
  return problemOf(K::CycleBlocksNotFound, cat(cycleName(code), ": block N", p, " to N", q, " not found"));
}

Problem cycleProfileClosed(int code, const std::string& p, const std::string& q) {
  return problemOf(K::CycleProfileClosed,
                   cat(cycleName(code), " skipped – profile N", p, "–N", q, " is closed"));
}

Problem cycleFirstBlockMissing(int code) {
  return problemOf(K::CycleFirstBlockMissing,
                   cat(cycleName(code), " first block (depth/retract) missing – using defaults"));
}

}  // namespace tvx::problems
