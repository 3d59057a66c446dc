#include "engine/outline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/lexer.h"
#include "engine/program_text.h"
#include "test_corpus.h"

namespace tvx {
namespace {

// "KEY ln-end note" per block, one per line.
std::string serialise(const std::vector<OutlineBlock>& blocks) {
  std::string out;
  for (const OutlineBlock& b : blocks) {
    out += b.key + " " + std::to_string(b.ln) + "-" + std::to_string(b.end);
    if (!b.note.empty()) out += " (" + b.note + ")";
    out += "\n";
  }
  return out;
}

TEST(Outline, ProgramsToolsAndProfiles) {
  const char* text =
      "%\n"                              // 0
      "O0100 (MAIN PART)\n"              // 1
      "T0101\n"                          // 2
      "G71 U.1 R.05\n"                   // 3
      "G71 P100 Q200 U.02 W.005 F.01\n"  // 4
      "N100 G0 X1.\n"                    // 5
      "G1 Z-1.\n"                        // 6
      "N200 X2.\n"                       // 7
      "T0100\n"                          // 8  ends T0101, starts nothing
      "G0 X5.\n"                         // 9
      "T0303 G70 P100 Q200\n"            // 10 G70 finishes a profile, it makes none
      "G71P300Q400\n"                    // 11 packed: not seen
      "N300\n"                           // 12
      "N400\n"                           // 13
      "M30\n"                            // 14
      "(SUB) O100\n"                     // 15 a second O100, comment in front
      "T0101\n"                          // 16 a second T0101
      "M99\n"                            // 17
      ":0200\n"                          // 18
      "(FINISH PASS)\n"                  // 19 note from the next line
      "G0T0202\n"                        // 20 packed T: not a tool line
      "T00\n";                           // 21
  EXPECT_EQ(serialise(buildOutline(text)),
            "OO100#1 1-14 (MAIN PART)\n"
            "TT0101#1 2-7\n"
            "NN100–N200 profile#1 5-7\n"
            "TT0303#1 10-14\n"
            "OO100#2 15-17 (SUB)\n"
            "TT0101#2 16-17\n"
            "OO200#1 18-22 (FINISH PASS)\n");  // the last line is the empty one after the final line feed
}

TEST(Outline, ProfileNeedsBothEndsAfterTheCycle) {
  const char* text =
      "N100 X1.\n"            // before the cycle: not its start
      "G73 P100 Q200 U.02\n"  // no N100 after it: no block, and the pair is done
      "N200\n"
      "G73 P100 Q200\n"
      "N100\n"
      "G72 P5 Q6\n"
      "N5\n"  // N6 missing
      "/N7\n"
      "G72 P7 Q7\n"  // a block-delete line is no target
      "G71 P8 Q8\n"
      "N8 G1 X1.\n";  // P and Q on one line
  EXPECT_EQ(serialise(buildOutline(text)), "NN8–N8 profile#1 10-10\n");
}

TEST(Outline, EmptyAndJunkGiveNoBlocks) {
  EXPECT_TRUE(buildOutline("").empty());
  EXPECT_TRUE(buildOutline(std::string("\x01\xff\x00T", 4)).empty());
  EXPECT_EQ(serialise(buildOutline("T1\nT12\nT123")), "TT1#1 0-0\nTT12#1 1-1\nTT123#1 2-2\n");
}

TEST(Outline, ClosedKeysGiveLineRanges) {
  const std::vector<OutlineBlock> blocks = buildOutline("O1\nT0101\nX1.\nO2\nM99");
  EXPECT_EQ(closedLineRanges(blocks, {"TT0101#1", "OO2#1", "OO9#1"}),
            (std::vector<std::pair<int, int>>{{1, 2}, {3, 4}}));
}

TEST(ToolWordMeaning, ReadsToolAndOffsetAndTheTable) {
  const std::map<int, std::string> table = {{1, "OD ROUGH"}, {3, "FACE"}, {414, "FINISH"}, {5, ""}};
  const ToolNameLookup lookup = [&](int n) -> std::optional<std::string> {
    auto it = table.find(n);
    if (it == table.end()) return std::nullopt;
    return it->second;
  };
  const std::pair<const char*, const char*> cases[] = {
      {"0101", "OD ROUGH"},
      {"0414", "tool 4, offset 14 · FINISH"},
      {"0313", "tool 3, offset 13 · FACE"},  // no entry 313: the tool's own entry
      {"0505", "tool 5, offset 5"},          // an entry without a name
      {"0515", "tool 5, offset 15"},         // entry 515 missing, entry 5 has no name
      {"0100", "tool 1, offset 0 – cancels the offset"},
      {"0", "tool 0, offset 0 – cancels the offset"},
      {"3", "FACE"},  // two digits or fewer: tool and offset alike
      {"12", "tool 12, offset 12"},
      {"0707", "tool 7, offset 7"},
  };
  for (const auto& [digits, want] : cases) EXPECT_EQ(toolWordMeaning(digits, lookup), want) << digits;
  EXPECT_EQ(toolWordMeaning("0101", ToolNameLookup{}), "tool 1, offset 1");
}

TEST(BlockTimes, SumsMovesOnTheBlockLinesOnceTimed) {
  const std::vector<OutlineBlock> blocks = buildOutline("O1\nT0101\nG71 P3 Q4\nN3\nN4\nT0202\nX1.\nO2\nX1.");
  auto timedMove = [](int ln, double t0, double t1, double xt) {
    Move m;
    m.ln = ln;
    m.t0 = t0;
    m.t1 = t1;
    m.xt = xt;
    return m;
  };
  std::vector<Move> moves = {timedMove(3, 0, 2, 5), timedMove(4, 2, 3, 0), timedMove(6, 3, 10, 1),
                             timedMove(8, 10, 70, 0), timedMove(3, 70, 72, 0)};
  const std::vector<std::optional<double>> times = blockTimes(blocks, moves, std::nullopt);
  // O1, T0101, N3–N4, T0202, O2
  const std::vector<std::optional<double>> want = {72.0, 10.0, std::nullopt, 8.0, 60.0};
  EXPECT_EQ(times, want);
  EXPECT_EQ(blockTimes(blocks, moves, 99.0)[0], 99.0);
  for (Move& m : moves) m.t0.reset(), m.t1.reset();
  EXPECT_EQ(blockTimes(blocks, moves, 99.0), std::vector<std::optional<double>>(5));
}

TEST(BlockTimes, Format) {
  const std::pair<double, const char*> cases[] = {{245, "4:05"},  {3845, "1:04:05"}, {0.4, "0:00"},
                                                  {59.5, "1:00"}, {-3, "0:00"},      {36000, "10:00:00"}};
  for (const auto& [s, want] : cases) EXPECT_EQ(formatDuration(s), want) << s;
}

// Every reader over every line of a text: the spans cover each line exactly, and the
// outline keeps its shape (blocks in order, inside the text, keys unique).
void readEverything(const std::string& text, const std::string& name) {
  const std::vector<std::string_view> lines = splitLines(text);
  Variables vars;
  for (std::string_view line : lines) {
    const BlockRead read = readBlock(line, vars, Unit::Millimetre, false);
    if (read.kind == BlockKind::Malformed) {
      EXPECT_FALSE(read.code.empty()) << name;
    }
    std::string joined;
    for (const TokenSpan& span : tokenClasses(line)) joined += span.text;
    EXPECT_EQ(joined, line) << name;
  }
  EXPECT_EQ(lineMotionClasses(lines).size(), lines.size());
  cycleTargetNumbers(lines);
  const std::vector<OutlineBlock> blocks = buildOutline(text);
  std::set<std::string> keys;
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_LE(blocks[i].ln, blocks[i].end) << name << " " << blocks[i].key;
    EXPECT_LT(blocks[i].end, static_cast<int>(lines.size()));
    if (i > 0) {
      EXPECT_LE(blocks[i - 1].ln, blocks[i].ln);
    }
    EXPECT_TRUE(keys.insert(blocks[i].key).second) << blocks[i].key;
  }
}

TEST(Junk, ProgramCharactersInAnyOrderReadSoundly) {
  // Characters that mean something to the readers, shuffled by a fixed generator.
  const std::string alphabet = "GXZTNOPQ0123456789.-+ ()/;:#=%\n\r\t\x80\xff";
  std::uint32_t seed = 12345;
  std::string text;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    text += alphabet[(seed >> 16) % alphabet.size()];
  }
  readEverything(text, "junk");
}

// Real programs from other controls.
TEST(Corpus, EveryProgramReadsAndOutlinesSoundly) {
  const auto corpus = testing::corpusDir();
  if (!corpus) GTEST_SKIP() << "no corpus at " TORNAVIX_CORPUS_DIR;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(*corpus)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".ngc" && ext != ".gcode" && ext != ".nc")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    readEverything(text, entry.path().string());
    ++files;
  }
  EXPECT_GT(files, 10);
}

}  // namespace
}  // namespace tvx
