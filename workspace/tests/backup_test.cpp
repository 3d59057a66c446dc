// The backup file's keys, name and time, and the UTF-8 conversions of the texts.
#include "workspace/backup.h"

#include <gtest/gtest.h>

namespace tvx::workspace {
namespace {

// syncedKeys must return exactly these eight keys in this order; other gcbp_ keys, even close ones
// such as the sync marker, are not synced.
TEST(SyncedKeys, OrderAndMembership) {
  EXPECT_EQ(syncedKeys(),
            (std::vector<std::string>{"didizuduri.settings.v1", "gcbp_macros", "gcbp_defS", "gcbp_defTL",
                                      "gcbp_tplx", "gcbp_tplhide", "gcbp_uz", "gcbp_prefs"}));
  EXPECT_TRUE(isSyncedKey("gcbp_uz"));
  EXPECT_FALSE(isSyncedKey("gcbp_pd"));
  EXPECT_FALSE(isSyncedKey("gcbp__sync"));
  EXPECT_FALSE(isSyncedKey("gcbp_z130"));
}

TEST(BackupFile, NameAndTimes) {
  EXPECT_EQ(backupFileName(2026, 3, 7), "Tornavix_backup_2026-03-07.json");
  EXPECT_EQ(backupFileName(1999, 12, 31), "Tornavix_backup_1999-12-31.json");
  // 2024 is a leap year, so 29 February passes; 2026 is not.
  EXPECT_TRUE(isCalendarDate(2024, 2, 29));
  EXPECT_FALSE(isCalendarDate(2026, 2, 29));
  EXPECT_FALSE(isCalendarDate(2026, 13, 1));
  EXPECT_TRUE(isBackupTime("2026-03-07T14:05:09.123Z"));
  // Each rejected text breaks one rule: no milliseconds, a space for T, an impossible day, hour
  // 24, an offset instead of Z, or no time at all.
  for (const char* bad : {"2026-03-07T14:05:09Z", "2026-03-07 14:05:09.123Z", "2026-02-30T14:05:09.123Z",
                          "2026-03-07T24:00:00.000Z", "2026-03-07T14:05:09.123+01", "now"})
    EXPECT_FALSE(isBackupTime(bad)) << bad;
}

TEST(Utf8, ConversionsAndRefusals) {
  EXPECT_EQ(fromUtf8("O0001 (\xE2\x8C\x80 \xF0\x9F\x93\x82)"), Text(u"O0001 (⌀ 📂)"));
  EXPECT_EQ(toUtf8(u"O0001 (⌀ 📂)"), "O0001 (\xE2\x8C\x80 \xF0\x9F\x93\x82)");
  // The inputs cover a cut-off sequence, an overlong form, an encoded surrogate, a point above
  // U+10FFFF, an invalid byte and a stray continuation byte.
  for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF", "a\x80"})
    EXPECT_FALSE(fromUtf8(bad).has_value()) << bad;
  // toUtf8 writes a lone low surrogate as U+FFFD's three bytes instead of refusing the text.
  Text lone = u"a";
  lone.push_back(0xDC00);
  EXPECT_EQ(toUtf8(lone), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tvx::workspace
