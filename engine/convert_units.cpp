// Converting a program between inches and millimetres.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/program_text.h"
#include "engine/transform_words.h"
#include "engine/transforms.h"

namespace tvx {

using namespace detail;

const std::vector<std::string> kSettingsLengthFields = {"a",  "b",  "c",  "id", "hx", "hy", "hz", "jg",
                                                        "jl", "jh", "cd", "xm", "z0", "z1", "rr"};

const std::vector<std::string> kToolLengthFields = {"nr", "bd", "bl"};

double scaleLength(double value, double factor) {
  return std::strtod(toFixed(value * factor, 4).c_str(), nullptr);
}

std::string unitRestoredMessage(Unit target) {
  return std::string("Back to ") + unitWord(target) + " – original values restored exactly";
}

UnitConversion convertUnits(const std::string& text, Unit marked, Unit target) {
  UnitConversion conv;
  TransformResult& r = conv.result;
  r.text = text;
  const ProgramUnit from = programUnit(text, marked);
  conv.unit = from.unit;
  if (from.unit == target) {
    r.message = std::string("Already in ") + unitWord(target) + " – nothing converted";
    if (!from.set)
      r.message += " (no G20/G21 found – click the unit tag to change what the program is marked as)";
    return conv;
  }
  const bool toMm = target == Unit::Millimetre;
  conv.factor = toMm ? 25.4 : 1 / 25.4;
  const int decimals = programDecimals(target);
  ProgramLines lines = splitLines(text);
  // Under G96 the S word is a surface speed: feet per minute in inches, metres per minute in
  // millimetres. G50 S is a top spindle speed, in revolutions whatever the unit.
  bool css = false;
  for (std::string& line : lines.lines) {
    std::string code;
    for (const LinePiece& piece : codeSegments(line))
      if (piece.code) code += piece.text;
    if (hasGCode(code, 96)) css = true;
    if (hasGCode(code, 97)) css = false;
    const bool surfaceSpeed = css && !hasGCode(code, 50);
    std::string out;
    for (const LinePiece& piece : codeSegments(line)) {
      if (!piece.code) {
        out += piece.text;
        continue;
      }
      const std::string& c = piece.text;
      std::vector<Edit> edits;
      for (const WordSpan& w : findWords(c, "XYZUWIJKRF")) {
        // F is a length per revolution, per minute or a thread lead in the program's unit, so
        // it converts too, with the decimals a lead needs. An F without a point is read by the
        // feed mode (thousandths per revolution), which a text transform cannot see: left as is.
        const bool feed = w.letter == 'F';
        if (feed && !w.point) continue;
        const double value = feed ? std::strtod(w.number.c_str(), nullptr) * (w.sign == '-' ? -1 : 1)
                                  : wordValue(w, from.unit);
        std::string number = toFixed(value * conv.factor, feed ? (toMm ? 4 : 6) : decimals);
        while (number.back() == '0') number.pop_back();
        if (number.back() == '.') number += '0';
        edits.push_back({w.start, w.end, std::string(1, c[w.start]) + w.gapLetter + number});
        ++conv.values;
      }
      if (surfaceSpeed)
        for (const WordSpan& w : findWords(c, "S")) {
          const double speed = std::strtod(w.number.c_str(), nullptr) * (toMm ? 0.3048 : 1 / 0.3048);
          std::string number = toFixed(std::round(speed), 0);
          if (w.point) number += '.';
          edits.push_back({w.start, w.end, std::string(1, c[w.start]) + w.gapLetter + number});
          ++conv.values;
        }
      // G20 <-> G21, as the unit reader finds them.
      for (size_t i = 0; i + 2 < c.size(); ++i) {
        if (upper(c[i]) != 'G' || (i > 0 && isLetter(c[i - 1]))) continue;
        if (c[i + 1] != '2' || c[i + 2] != (toMm ? '0' : '1')) continue;
        if (i + 3 < c.size() && isDigit(c[i + 3])) continue;
        edits.push_back({i + 2, i + 3, toMm ? "1" : "0"});
      }
      std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
      out += applyEdits(c, edits);
    }
    line = std::move(out);
  }
  r.changed = true;
  r.text = joinLines(lines);
  conv.unit = target;
  r.message = "Converted " + std::to_string(conv.values) + " values to " + (toMm ? "mm" : "inches") +
              " (stock, jaws, home and tools scaled; P/Q/D words untouched)";
  return conv;
}

}  // namespace tvx
