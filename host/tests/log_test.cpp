/*
 * Tests Log and the version helpers. Each message becomes one timestamped CRLF line, with line
 * feeds turned into " | " and a cap of 2000 bytes. The file is trimmed to its newer half only once
 * it passes kLogTrimAt, and eight concurrent writers must never mix text within one line. newer()
 * and version() are checked against fixed sample inputs.
 */
#include "host/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "host/files.h"
#include "host/tests/test_platform.h"
#include "host/version.h"

namespace tvx::host {
namespace {

std::string readAll(const std::string& path) {
  std::string text;
  readFile(path, text);
  return text;
}

TEST(Log, WritesOneStampedCrlfLinePerMessage) {
  TempDir dir;
  Log log(joinPath(dir / "new", "data"));  // the folder is made on demand
  log.logf("moved %d backups from %s to %s", 3, "a", std::string("b"));
  log.logf("could not open the window: %v", Err{"no such file"});
  // Only the line feed is replaced, so the carriage return before it stays, giving "lines\r |
  // here".
  log.logf("two\nlines\r\nhere");
  const std::string text = readAll(log.path());
  const std::regex lines(
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  moved 3 backups from a to b\r\n"
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  could not open the window: no such file\r\n"
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  two \\| lines\r \\| here\r\n");
  EXPECT_TRUE(std::regex_match(text, lines)) << text;
}

TEST(Log, CapsAMessageAt2000Bytes) {
  EXPECT_EQ(logLineText(std::string(2000, 'a')), std::string(2000, 'a'));
  EXPECT_EQ(logLineText(std::string(2001, 'a')), std::string(2000, 'a') + "\xE2\x80\xA6");
  // The cap counts the " | " that replaced line feeds.
  EXPECT_EQ(logLineText(std::string(1998, 'a') + "\nb"), std::string(1998, 'a') + " |\xE2\x80\xA6");
}

TEST(Log, TrimsToTheNewerHalfAtALineBoundaryOnlyAbove1MiB) {
  TempDir dir;
  Log log(dir.path());
  // Lines of 100 bytes; the file's first line is marked so the cut is visible.
  std::string line(98, 'x');
  line += "\r\n";
  std::string big = "FIRST" + std::string(95, 'y') + "\r\n";
  while (big.size() + line.size() <= static_cast<size_t>(kLogTrimAt)) big += line;
  big += std::string(kLogTrimAt - big.size() - 2, 'z') + "\r\n";
  ASSERT_EQ(big.size(), static_cast<size_t>(kLogTrimAt));

  writeFile(log.path(), big);
  // At exactly the limit nothing is trimmed: FIRST stays and the file only grows.
  log.logf("exactly 1 MiB before");
  std::string after = readAll(log.path());
  EXPECT_TRUE(after.starts_with("FIRST"));
  EXPECT_GT(after.size(), big.size());

  writeFile(log.path(), big + "!");
  log.logf("one byte more");
  after = readAll(log.path());
  const size_t half = (big.size() + 1) / 2;
  // Cut at the first line feed after the middle, then the new line.
  const size_t lf = big.find('\n', half);
  EXPECT_EQ(after.substr(0, big.size() + 1 - lf - 1), (big + "!").substr(lf + 1));
  EXPECT_TRUE(after.ends_with("  one byte more\r\n"));
  EXPECT_LT(after.size(), big.size() / 2 + 200);
}

TEST(Log, ManyWritersNeverTearALine) {
  TempDir dir;
  Log log(dir.path());
  std::vector<std::thread> writers;
  // Eight writers of 200 lines give the 1600 lines counted below, each line holding 200 copies of
  // its writer's letter.
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([&log, t] {
      for (int i = 0; i < 200; ++i) log.logf("writer %d line %d %s", t, i, std::string(200, 'a' + t));
    });
  }
  for (auto& w : writers) w.join();
  const std::string text = readAll(log.path());
  const std::regex line(
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  writer (\\d) line \\d+ ([a-h])\\2{199}\r");
  size_t count = 0;
  for (size_t from = 0; from < text.size();) {
    const size_t lf = text.find('\n', from);
    ASSERT_NE(lf, std::string::npos);
    const std::string one = text.substr(from, lf - from);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(one, m, line)) << one;
    // The letter must match the writer number, so no line carries text from two writers.
    EXPECT_EQ(m[2].str()[0], 'a' + std::stoi(m[1].str()));
    ++count;
    from = lf + 1;
  }
  EXPECT_EQ(count, 1600u);
}

TEST(Version, ComparesPartByPart) {
  struct Case {
    const char* a;
    const char* b;
    bool newer;
  };
  // Parts compare as numbers (6 < 55), a missing part acts as 0, and a part such as "x" ranks no
  // higher than 0.
  const Case cases[] = {
      {"3.55", "3.55.0", false}, {"3.55.0", "3.55", false}, {"3.55.1", "3.55", true}, {"3.6", "3.55", false},
      {"3.55", "3.6", true},     {"4", "3.99.99", true},    {"1.x", "1.0", false},    {"1.x.1", "1.0", true},
      {"", "0", false},          {"1.9", "", true},         {"2.0", "2", false},
  };
  for (const Case& k : cases) EXPECT_EQ(newer(k.a, k.b), k.newer) << k.a << " vs " << k.b;
}

TEST(Version, ReadsTheFirstCompleteMarker) {
  EXPECT_EQ(version("<head><!-- const VERSION='3.55.0' --></head>const VERSION='9'"), "3.55.0");
  // An empty value and "3.x" are passed over, and a value in double quotes is not taken as a
  // marker.
  EXPECT_EQ(version("const VERSION='' const VERSION='3.x' const VERSION='1.2'"), "1.2");
  EXPECT_EQ(version("const VERSION=\"1.2\""), "");
  EXPECT_EQ(version(""), "");
}

}  // namespace
}  // namespace tvx::host
