// Every program transform of the Format menu. A transform changes the text completely or
// not at all; the ones that keep the program's meaning keep every word's value; a shift
// followed by the opposite shift, a mirror done twice and a unit conversion converted back
// give the words their old values (to the written precision); doing a spacing or semicolon
// transform twice changes nothing the second time.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/lexer.h"
#include "engine/program_text.h"
#include "engine/transforms.h"
#include "props.h"

using namespace tvx;

namespace {

// Every line's words as the control reads them (letters and values); other lines are empty.
std::vector<std::vector<Word>> wordsOf(const std::string& text, Unit unit) {
  std::vector<std::vector<Word>> all;
  Variables vars;
  for (const auto& line : splitLines(text)) {
    const BlockRead read = readBlock(line, vars, unit, false);
    all.push_back(read.kind == BlockKind::Block ? read.block.words : std::vector<Word>{});
  }
  return all;
}

// The words of both texts agree line by line, values within `tolerance` (plus a relative part
// for huge numbers).
void sameWords(const std::string& before, const std::string& after, Unit unit, double tolerance,
               const std::string& what) {
  const auto a = wordsOf(before, unit);
  const auto b = wordsOf(after, unit);
  fuzz::check(a.size() == b.size(), what,
              "line count " + std::to_string(a.size()) + " -> " + std::to_string(b.size()));
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string line = "line " + std::to_string(i + 1) + ": ";
    fuzz::check(a[i].size() == b[i].size(), what, line + "word count differs");
    for (size_t k = 0; k < a[i].size(); ++k) {
      const Word& x = a[i][k];
      const Word& y = b[i][k];
      fuzz::check(x.letter == y.letter, what, line + x.letter + x.raw + " became " + y.letter + y.raw);
      const bool bothInfinite = std::isinf(x.value) && x.value == y.value;
      const bool close = std::fabs(x.value - y.value) <= tolerance + 1e-9 * std::fabs(x.value);
      fuzz::check(bothInfinite || close, what, line + x.letter + x.raw + " became " + y.letter + y.raw);
    }
  }
}

// A transform that did nothing gives the old text back.
void unchangedIsOld(const TransformResult& r, const std::string& text, const char* name) {
  fuzz::check(r.changed || r.text == text, "nothing or everything", name);
}

void twiceIsOnce(TransformResult (*transform)(const std::string&), const std::string& text,
                 const char* name) {
  const TransformResult once = transform(text);
  unchangedIsOld(once, text, name);
  const TransformResult twice = transform(once.text);
  fuzz::check(!twice.changed || twice.text == once.text, "twice is once", name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int which = in.ConsumeIntegralInRange(0, 7);
  const Unit marked = in.ConsumeBool() ? Unit::Millimetre : Unit::Inch;
  const double amount = in.ConsumeIntegralInRange(-200000, 200000) / 1000.0;
  const double places = in.ConsumeIntegralInRange(-2, 9);
  const char axis = in.PickValueInArray({'X', 'Y', 'Z'});
  const bool mill = in.ConsumeBool();
  const std::string text = in.ConsumeRemainingBytesAsString();
  const Unit unit = programUnit(text, marked).unit;
  // What the text's numbers are written to: 4 decimals in inches, 3 in millimetres.
  const double step = unit == Unit::Inch ? 1e-4 : 1e-3;
  const fuzz::TimeBudget budget(text.size());

  switch (which) {
    case 0: {
      const TransformResult r = addSpaces(text);
      unchangedIsOld(r, text, "addSpaces");
      sameWords(text, r.text, unit, 0, "addSpaces keeps the words");
      twiceIsOnce(addSpaces, text, "addSpaces");
      break;
    }
    case 1: {
      const TransformResult r = removeSpaces(text);
      unchangedIsOld(r, text, "removeSpaces");
      sameWords(text, r.text, unit, 0, "removeSpaces keeps the words");
      twiceIsOnce(removeSpaces, text, "removeSpaces");
      break;
    }
    case 2: {
      const TransformResult r = addSemicolons(text);
      unchangedIsOld(r, text, "addSemicolons");
      sameWords(text, r.text, unit, 0, "addSemicolons keeps the words");
      twiceIsOnce(addSemicolons, text, "addSemicolons");
      break;
    }
    case 3: {
      const TransformResult r = trimZeros(text, amount > 0);
      unchangedIsOld(r, text, "trimZeros");
      sameWords(text, r.text, unit, 0, "trimZeros keeps the words");
      break;
    }
    case 4: {
      const TransformResult r = setDecimalPlaces(text, places, marked);
      unchangedIsOld(r, text, "setDecimalPlaces");
      break;
    }
    case 5: {
      const RenumberMode mode = amount > 0   ? RenumberMode::Every
                                : amount < 0 ? RenumberMode::Existing
                                             : RenumberMode::Remove;
      const double start = std::fabs(places) * 10;
      const TransformResult r = renumberBlocks(text, mode, start, 5);
      unchangedIsOld(r, text, "renumberBlocks");
      fuzz::check(splitLines(r.text).size() == splitLines(text).size(), "renumbering keeps the lines");
      if (r.changed && mode == RenumberMode::Every) {
        const TransformResult again = renumberBlocks(r.text, mode, start, 5);
        fuzz::check(!again.changed || again.text == r.text, "twice is once", "renumberBlocks");
      }
      break;
    }
    case 6: {
      ShiftMirrorRequest there;
      there.mirror = amount < 0 && static_cast<int>(places) % 2 == 0;
      there.axis = axis;
      there.mill = mill;
      there.marked = marked;
      there.amount = toFixed(std::fabs(amount), 3);
      if (!there.mirror && amount < 0) there.amount = "-" + there.amount;
      const TransformResult r = shiftMirror(text, there);
      unchangedIsOld(r, text, "shiftMirror");
      if (!r.changed) break;
      ShiftMirrorRequest back = there;
      if (!there.mirror) back.amount = toFixed(-amount, 3);
      const TransformResult b = shiftMirror(r.text, back);
      fuzz::check(b.changed, "shift and shift back", "the way back changed nothing: " + b.message);
      // Each way may round to the written decimals.
      sameWords(text, b.text, unit, 2.01 * step, there.mirror ? "mirror twice" : "shift and shift back");
      break;
    }
    case 7: {
      const Unit target = unit == Unit::Inch ? Unit::Millimetre : Unit::Inch;
      const UnitConversion there = convertUnits(text, marked, target);
      unchangedIsOld(there.result, text, "convertUnits");
      fuzz::check(std::isfinite(there.factor), "finite factor");
      if (!there.result.changed) break;
      const UnitConversion back = convertUnits(there.result.text, there.unit, unit);
      fuzz::check(back.result.changed, "convert and convert back", back.result.message);
      // Rounded to the other unit's decimals on the way there and to this unit's on the way back.
      const double there_step = target == Unit::Inch ? 1e-4 * 25.4 : 1e-3 / 25.4;
      sameWords(text, back.result.text, unit, step + there_step + 1e-12, "convert and convert back");
      break;
    }
    default:
      break;
  }
  budget.check("the transform");
  return 0;
}
