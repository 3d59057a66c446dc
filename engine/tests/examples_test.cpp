// The example programs and the corpus of real programs: read whole, the same every time,
// and no input (random bytes, a file cut anywhere) crashes or hangs the interpreter.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/interpreter.h"
#include "engine/tests/interp_fixture.h"
#include "test_corpus.h"

namespace tvx {
namespace {

// Reads in binary so the bytes reach the interpreter unchanged; a file that cannot be opened gives
// an empty string, which the tests catch with ASSERT_FALSE(text.empty()).
std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Adds every point's x and z through std::to_string (six decimals) after each move line, so
// comparing two runs catches differences finer than the four-digit moveLine format shows; problems
// follow the moves.
std::string serialise(const InterpResult& r) {
  std::string s;
  for (const Move& m : r.out) {
    s += testing::moveLine(m);
    for (const auto& p : m.pts) {
      s += ' ';
      s += std::to_string(p.x);
      s += ',';
      s += std::to_string(p.z);
    }
    s += "\n";
  }
  for (const Problem& p : r.er) s += testing::problemLine(p) + "\n";
  return s;
}

TEST(Examples, LatheProgramWithSubprograms) {
  const std::string text = readFile(std::filesystem::path(TORNAVIX_SOURCE_DIR) / "examples/lathe_shaft.nc");
  ASSERT_FALSE(text.empty());
  // Default InterpInput, not latheInput, so home and settings are the library defaults.
  InterpResult r = interpretProgram(text, InterpInput{});
  EXPECT_EQ(testing::problemLines(r), std::vector<std::string>{});
  EXPECT_EQ(r.out.size(), 72u);
  EXPECT_EQ(r.used, (std::vector<int>{1, 3, 5, 7}));
  // Each tool section ends with G28 U0 W0 at home, X10. Z5.; four threading passes from M97 L4.
  EXPECT_EQ(testing::moveLine(r.out.back()), "L39 rapid0 (1.3 0 0.3)>(5 0 5)");
  int threadPasses = 0;
  // Threading passes are counted as moves in mode 32.
  for (const Move& m : r.out) threadPasses += m.mode == 32;
  EXPECT_EQ(threadPasses, 4);
  // Interpreting the same text twice must give identical output, down to every point.
  EXPECT_EQ(serialise(r), serialise(interpretProgram(text, InterpInput{})));
}

TEST(Examples, MillProgramWithSubprograms) {
  const std::string text = readFile(std::filesystem::path(TORNAVIX_SOURCE_DIR) / "examples/mill_pocket.nc");
  InterpInput in = testing::millInput();
  in.settings.hz = 2;
  in.mcodes = {6};
  InterpResult r = interpretProgram(text, in);
  // The only expected problem is the G91 warning; any other problem fails the test.
  EXPECT_EQ(
      testing::problemLines(r),
      std::vector<std::string>{
          "L28 W: G91 incremental mode is on – these X/Y/Z values are distances from the current position, "
          "not absolute coordinates (use G90 to return to absolute)"});
  EXPECT_EQ(r.out.size(), 47u);
  int helixes = 0, holes = 0;
  for (const Move& m : r.out) {
    // Helixes and holes are told apart only by mode (3 versus 2) together with a point count of
    // exactly 241.
    helixes += m.mode == 3 && m.pts.size() == 241;
    holes += m.mode == 2 && m.pts.size() == 241;
  }
  EXPECT_EQ(helixes, 2);
  EXPECT_EQ(holes, 4);
}

// Runs one text under both machines; a crash or an endless loop fails the whole test binary.
void survive(const std::string& text) {
  InterpInput lathe;
  lathe.settings.sr = 1;
  InterpResult a = interpretProgram(text, lathe);
  // The cap is a bound on output size, so a run that loops while emitting moves still fails here.
  EXPECT_LE(a.out.size(), 150000u);
  InterpInput mill = testing::millInput();
  InterpResult b = interpretProgram(text, mill);
  EXPECT_LE(b.out.size(), 150000u);
}

TEST(Robustness, CorpusFilesWholeAndCut) {
  const auto corpus = testing::corpusDir();
  // Without a corpus directory the test is skipped rather than failed.
  if (!corpus) GTEST_SKIP() << "no corpus at " TORNAVIX_CORPUS_DIR;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(*corpus)) {
    if (!entry.is_regular_file()) continue;
    const std::string text = readFile(entry.path());
    survive(text);
    // Each file is also cut at a third, a half and five sixths; a 600-byte file gives prefixes of
    // 200, 300 and 500 bytes.
    for (size_t cut : {text.size() / 3, text.size() / 2, text.size() * 5 / 6}) survive(text.substr(0, cut));
    ++files;
  }
  // Requires at least 11 regular files, so a nearly empty corpus does not pass quietly.
  EXPECT_GT(files, 10);
}

TEST(Robustness, RandomBytesAndTokenSoup) {
  // A fixed seed makes every run draw the same soups and bytes.
  std::mt19937 rng(12345);
  const char* tokens[] = {"G0 ",         "G1 ",       "G2 ",     "G3 ",    "G4 ",
                          "G28 ",        "G50 ",      "G91 ",    "G90 ",   "G32 ",
                          "G17 ",        "G19 ",      "X1. ",    "Z-1. ",  "U.5 ",
                          "W-.2 ",       "R.1 ",      "R-.3 ",   "C.05 ",  "I.2 ",
                          "K-.1 ",       "J.3 ",      "M98 ",    "M97 ",   "M99 ",
                          "M30 ",        "P10 ",      "P20010 ", "P100 ",  "L3 ",
                          "P ",          "T0101 ",    "F30 ",    "S500 ",  "#1=2\n",
                          "X#1 ",        "\nO0010\n", "\nN100 ", "(FLIP)", "(CLOSE STEADY REST)",
                          "(REST SPOT)", "%\n",       "/",       "\n",     "\n",
                          "\n",          "V2 ",       "X1e9 ",   "R0 ",    "X99999999. "};
  // Each of the 300 rounds feeds one token soup of up to 399 tokens and 300 random bytes, each
  // under both machines.
  for (int round = 0; round < 300; ++round) {
    std::string soup;
    const int n = static_cast<int>(rng() % 400);
    for (int i = 0; i < n; ++i) soup += tokens[rng() % std::size(tokens)];
    survive(soup);
    std::string bytes;
    for (int i = 0; i < 300; ++i) bytes += static_cast<char>(rng() % 256);
    survive(bytes);
  }
}

}  // namespace
}  // namespace tvx
