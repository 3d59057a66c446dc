/*
 * Tests the file helpers, each in its own TempDir: writeFile must replace a file so a reader
 * running at the same time sees only a whole old or new version, leave no temporary file behind
 * and give mode 0644. readFile must fail on a folder or a missing path without throwing or
 * touching its output. moveFile must refuse an existing target, and copyThenRemove must keep the
 * original until the copy has been written.
 */
#include "host/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "host/tests/test_platform.h"

namespace tvx::host {
namespace {

// readFile leaves its output as it was on failure, so a missing file reads here as an empty
// string.
std::string contents(const std::string& path) {
  std::string text;
  readFile(path, text);
  return text;
}

TEST(WriteFile, ReadersNeverFindItEmptyOrHalfWritten) {
  TempDir dir;
  const std::string file = dir / "window.json";
  // Two versions of different lengths, each far larger than one write of the C library.
  const std::string a(300000, 'a');
  const std::string b(170000, 'b');
  ASSERT_EQ(writeFile(file, a), "");
  std::atomic<bool> done = false;
  std::thread writer([&] {
    // Odd rounds write a and even rounds write b, so the last round (i = 199) leaves a, which the
    // check after the join expects.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(writeFile(file, i % 2 ? a : b), "");
    done = true;
  });
  int reads = 0;
  int bad = 0;
  // Reads as fast as it can while the writer runs; any read that is not exactly a or b counts as
  // torn.
  while (!done) {
    std::string text;
    ASSERT_TRUE(readFile(file, text));
    ++reads;
    if (text != a && text != b) ++bad;
  }
  writer.join();
  EXPECT_EQ(bad, 0) << "of " << reads << " reads";
  EXPECT_EQ(contents(file), a);
  // After 200 replacements only window.json is listed, so no temporary file was left beside it.
  EXPECT_EQ(listMatching(dir.path(), "", ""), std::vector<std::string>{"window.json"});
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(ReadFile, AFolderIsNoFileAndNothingThrows) {
  // A folder where "index.html" should be would otherwise stop the host at start-up.
  TempDir dir;
  std::string out = "kept";
  EXPECT_FALSE(readFile(dir.path(), out));
  EXPECT_FALSE(readFile(dir / "missing", out));
  EXPECT_EQ(out, "kept");
}

TEST(WriteFile, AFailedWriteLeavesWhatWasThereAndNoTemporaryFile) {
  TempDir dir;
  makeDirs(dir / "folder");
  // listMatching still lists nothing although "folder" exists, so it skips folders here and the
  // check sees only stray files.
  EXPECT_NE(writeFile(dir / "folder", "text"), "");
  EXPECT_TRUE(isDir(dir / "folder"));
  EXPECT_NE(writeFile(joinPath(dir / "missing", "file"), "text"), "");
  EXPECT_EQ(listMatching(dir.path(), "", ""), std::vector<std::string>{});
}

TEST(MoveFile, RenamesOnOneVolumeAndNeverReplaces) {
  TempDir dir;
  writeFile(dir / "old", "old backup");
  EXPECT_EQ(moveFile(dir / "old", dir / "new"), "");
  EXPECT_EQ(contents(dir / "new"), "old backup");
  EXPECT_FALSE(exists(dir / "old"));

  writeFile(dir / "other", "other backup");
  // The target already exists, so the move fails and both files keep their contents.
  EXPECT_NE(moveFile(dir / "other", dir / "new"), "");
  EXPECT_EQ(contents(dir / "new"), "old backup");
  EXPECT_EQ(contents(dir / "other"), "other backup");
}

TEST(MoveFile, CopiesAcrossVolumesAndRemovesTheOriginalOnlyAfter) {
  TempDir dir;
  // A copy that cannot be written keeps the original.
  writeFile(dir / "old", "old backup");
  EXPECT_NE(copyThenRemove(dir / "old", joinPath(dir / "missing", "new")), "");
  EXPECT_EQ(contents(dir / "old"), "old backup");
  EXPECT_EQ(copyThenRemove(dir / "old", dir / "new"), "");
  EXPECT_EQ(contents(dir / "new"), "old backup");
  EXPECT_FALSE(exists(dir / "old"));

  // A real move between two file systems, where the machine has a second one at hand.
  struct stat tmp {
  }, shm{};
  // Without a /dev/shm on another device, no move here would cross file systems, so the rest is
  // skipped.
  if (stat(dir.path().c_str(), &tmp) != 0 || stat("/dev/shm", &shm) != 0 || tmp.st_dev == shm.st_dev) {
    GTEST_SKIP() << "no second file system";
  }
  char pattern[] = "/dev/shm/tornavix-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string from = joinPath(pattern, "Tornavix_backup_2025-01-01.json");
  writeFile(from, std::string(100000, 'x'));
  EXPECT_EQ(moveFile(from, dir / "moved"), "");
  EXPECT_EQ(contents(dir / "moved"), std::string(100000, 'x'));
  EXPECT_FALSE(exists(from));
  removePath(pattern);
}

}  // namespace
}  // namespace tvx::host
