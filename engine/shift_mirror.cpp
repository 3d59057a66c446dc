// Shifting an axis by an amount or mirroring it about a value, with the sign and arc
// direction changes a mirror implies.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/lexer.h"
#include "engine/program_text.h"
#include "engine/transform_words.h"
#include "engine/transforms.h"

namespace tvx {
namespace {

using namespace detail;

// The amount box: a plain signed decimal number and nothing else.
bool readAmount(const std::string& typed, double* value) {
  // Trims spaces and tabs from both ends. An empty or all-blank box is refused here, before
  // text[0] is read.
  const size_t first = typed.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const std::string text = typed.substr(first, typed.find_last_not_of(" \t") - first + 1);
  size_t i = 0;
  // Only one leading sign is taken. A second sign is left over and fails the end check.
  if (text[i] == '+' || text[i] == '-') ++i;
  // Digits are counted on both sides of a single point, so "1." and ".5" pass while "." or "-"
  // alone has no digits and fails.
  int digits = 0;
  while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  }
  // Anything left after the number, such as "1e3", a second point or inner blanks, makes the box
  // invalid. strtod then reads text that has already been checked.
  if (digits == 0 || i != text.size()) return false;
  *value = std::strtod(text.c_str(), nullptr);
  // A very long run of digits can overflow to infinity. That value is refused rather than used.
  return std::isfinite(*value);
}

// The G codes of lines that shifting and mirroring leave alone: dwells, settings, homes,
// coordinate-system settings and macro calls carry values that are not positions.
bool leftAlone(const std::vector<CodeAt>& codes, bool mill) {
  static const int lathe[] = {4, 10, 28, 30, 50, 53, 65};
  static const int millCodes[] = {4, 10, 28, 30, 52, 53, 65, 92};
  // A line is left alone if any one of its G codes is in the table for the chosen machine.
  for (const CodeAt& g : codes) {
    if (mill) {
      for (int c : millCodes)
        if (g.number == c) return true;
    } else {
      for (int c : lathe)
        if (g.number == c) return true;
    }
  }
  return false;
}

// Builds one edit that replaces the text between the letter (with any gap) and the digits. A "-"
// is dropped, a "+" becomes "-", and an unsigned number gets "-" inserted. Example: "W-0.5" gives
// signAt 1 and numberAt 2, so [1,2) becomes "" and the word reads "W0.5".
Edit flipSign(const WordSpan& w) {
  const size_t numberAt = w.end - w.number.size();
  const size_t signAt = w.start + 1 + w.gapLetter.size();
  if (w.sign == '-') return {signAt, numberAt, ""};
  if (w.sign == '+') return {signAt, numberAt, "-"};
  return {numberAt, numberAt, "-"};
}

// G2 <-> G3 as written ("G02" -> "G03"): only the last digit changes.
void swapArcDirections(const std::string& code, std::vector<Edit>& edits) {
  for (const CodeAt& g : gCodes(code)) {
    if (g.number != 2 && g.number != 3) continue;
    // Walks forward over blanks and digits after the G, then back to the last digit. Example: "G
    // 02 X1" stops forward at 5, steps back to 4, and edits [3,4) to "3".
    size_t j = g.at + 1;
    while (j < code.size() && (isBlank(code[j]) || isDigit(code[j]))) ++j;
    while (j > g.at && !isDigit(code[j - 1])) --j;  // back over trailing blanks
    edits.push_back({j - 1, j, g.number == 2 ? "3" : "2"});
  }
}

}  // namespace

// Every refusal returns the text unchanged, with keepDialog still set and a message.
TransformResult shiftMirror(const std::string& text, const ShiftMirrorRequest& req) {
  TransformResult r;
  r.text = text;
  r.keepDialog = true;
  double amount = 0;
  // A shift by zero changes nothing, so it is refused. A mirror about zero is a real mirror and is
  // allowed.
  if (!readAmount(req.amount, &amount) || (!req.mirror && amount == 0)) {
    r.message = "Type an amount";
    return r;
  }
  const char axis = upper(req.axis);
  if (axis != 'X' && axis != 'Z' && (axis != 'Y' || !req.mill)) {
    r.message = req.mill ? "Choose the axis X, Y or Z" : "Choose the axis Z or X";
    return r;
  }
  if (req.mirror && !req.mill && axis == 'X') {
    r.message = "Mirroring X on a lathe would put the tool past center – mirror Z instead";
    return r;
  }
  const Unit unit = programUnit(text, req.marked).unit;
  // Makes a one-letter, null-terminated letter set for findWords.
  const char axisLetter[] = {axis, 0};
  // U or W is used only on lathes, because flipIncremental requires !req.mill.
  const char incremental = axis == 'X' ? 'U' : 'W';
  const char centre = axis == 'X' ? 'I' : axis == 'Y' ? 'J' : 'K';
  // On a mill, mirroring X or Y reverses arcs. On a lathe only a Z mirror does, since an X mirror
  // was refused above.
  const bool swapArcs = req.mirror && (req.mill ? axis != 'Z' : axis == 'Z');

  ProgramLines lines = splitLines(text);
  // G90 and G91 are tracked on every line, including lines outside the range, so a G91 before the
  // range still applies inside it.
  bool absolute = true;
  long changedLines = 0;
  for (size_t i = 0; i < lines.lines.size(); ++i) {
    std::string& line = lines.lines[i];
    const std::string code = codePart(line);
    const std::vector<CodeAt> codes = gCodes(code);
    for (const CodeAt& g : codes) {
      if (g.number == 90) absolute = true;
      if (g.number == 91) absolute = false;
    }
    const long at = static_cast<long>(i);
    // A negative first means the whole program. Otherwise first..last is inclusive.
    if (req.first >= 0 && (at < req.first || at > req.last)) continue;
    if (isSkippedLine(line) || leftAlone(codes, req.mill) || (req.mill && !absolute)) continue;

    const bool cycle = hasGCodeIn(code, 70, 73);
    // The lathe's incremental word is flipped unless the line is a 70–73 cycle without a P word.
    const bool flipIncremental = req.mirror && !req.mill && (!cycle || hasWord(code, 'P'));
    const bool flipCentre = req.mirror && !cycle;
    bool flipCorners = false;
    // On a lathe Z mirror, R and C are sign-flipped only on a line that moves in X or U alone,
    // with no Z or W. Arcs, 70–79 cycles, G90 and G92 lines are excluded.
    if (req.mirror && !req.mill && axis == 'Z') {
      bool arcOrCycle = false;
      for (const CodeAt& g : codes)
        arcOrCycle = arcOrCycle || g.number == 2 || g.number == 3 || (g.number >= 70 && g.number <= 79) ||
                     g.number == 90 || g.number == 92;
      const bool onlyX =
          (hasWord(code, 'X') || hasWord(code, 'U')) && !hasWord(code, 'Z') && !hasWord(code, 'W');
      flipCorners = !arcOrCycle && onlyX;
    }

    std::string out;
    for (const LinePiece& piece : codeSegments(line)) {
      // Pieces that are not code, such as comments, are copied unchanged.
      if (!piece.code) {
        out += piece.text;
        continue;
      }
      const std::string& c = piece.text;
      std::vector<Edit> edits;
      for (const WordSpan& w : findWords(c, axisLetter)) {
        const double value = wordValue(w, unit);
        // A mirror gives 2a − v; a shift gives v + a. Example: mirroring Z-3. about -1 gives -2 +
        // 3 = 1, and shifting X1. by .5 gives 1.5.
        const double moved = req.mirror ? 2 * amount - value : value + amount;
        std::string old = w.sign ? std::string(1, w.sign) + w.number : w.number;
        // The letter and any gap are kept as written, and formatLike styles the new number like
        // the old one.
        const std::string word = std::string(1, c[w.start]) + w.gapLetter + formatLike(moved, old, unit);
        // An edit is only recorded when the text differs, so a value that formats the same does
        // not count as a change.
        if (word != c.substr(w.start, w.end - w.start)) edits.push_back({w.start, w.end, word});
      }
      if (req.mirror) {
        std::string flips;
        if (flipIncremental) flips += incremental;
        if (flipCentre) flips += centre;
        if (flipCorners) flips += "RC";
        // A zero has no side: W0 stays W0 rather than becoming W-0.
        for (const WordSpan& w : findWords(c, flips))
          if (std::strtod(w.number.c_str(), nullptr) != 0) edits.push_back(flipSign(w));
        if (swapArcs) swapArcDirections(c, edits);
      }
      // Edits from the axis, sign and arc passes are put into text order before they are applied.
      std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
      out += applyEdits(c, edits);
    }
    // Only lines whose text actually changed are counted.
    if (out != line) {
      line = std::move(out);
      ++changedLines;
    }
  }
  if (changedLines == 0) {
    r.message = std::string("No ") + axis + " values to change in that range";
    return r;
  }
  r.changed = true;
  // The dialog closes only when something changed.
  r.keepDialog = false;
  r.text = joinLines(lines);
  r.message = std::to_string(changedLines) + " line" + plural(changedLines) +
              " changed – press ↶ Undo if it's not what you wanted";
  return r;
}

}  // namespace tvx
