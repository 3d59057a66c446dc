// The block reader and the program text: every line read, coloured and cut into pieces, the
// unit, the outline and the cycle targets of the whole text.
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/lexer.h"
#include "engine/outline.h"
#include "engine/program_text.h"
#include "engine/transforms.h"
#include "props.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const fuzz::TimeBudget budget(size);
  const auto lines = splitLines(text);

  // One Variables object is shared by every line, so assignments read on earlier lines affect how
  // later lines are read.
  Variables vars;
  for (const auto& line : lines) {
    // The last argument follows the parity of the input length, so both settings of that flag are
    // exercised.
    const BlockRead read = readBlock(line, vars, Unit::Inch, (size & 1) != 0);
    if (read.kind == BlockKind::Block)
      for (const Word& w : read.block.words)
        fuzz::check(w.letter >= 'A' && w.letter <= 'Z', "word letter", std::string(1, w.letter));

    std::string joined;
    // Joining the spans must give back exactly the line: no character may be dropped, duplicated
    // or reordered.
    for (const auto& span : tokenClasses(line)) joined += span.text;
    fuzz::check(joined == line, "coloured spans give the line back", std::string(line));
    joined.clear();
    for (const auto& piece : codeSegments(line)) joined += piece.text;
    fuzz::check(joined == line, "code pieces give the line back", std::string(line));
  }

  // These results are discarded; only crashes and the time budget are tested here.
  programUnit(text, Unit::Inch);
  switchMarkedUnit(text, Unit::Millimetre);
  const int count = static_cast<int>(lines.size());
  for (const auto& block : buildOutline(text))
    fuzz::check(block.ln >= 0 && block.ln <= block.end && block.end < count, "outline lines",
                block.label + " " + std::to_string(block.ln) + ".." + std::to_string(block.end));
  fuzz::check(lineMotionClasses(lines).size() == lines.size(), "a motion class per line");
  cycleTargetNumbers(lines);
  for (const auto& [number, line] : programNumberLines(lines))
    fuzz::check(line >= 0 && line < count, "program number line", std::to_string(number));
  // A single budget check covers the reading of every line and the whole-text passes above.
  budget.check("reading the text");
  return 0;
}
