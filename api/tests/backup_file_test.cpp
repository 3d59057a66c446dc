// The backup file's text (compared with what the browser's JSON.stringify writes) and the
// refusals a chosen file gets before anything is overwritten.
#include "api/backup_file.h"

#include <gtest/gtest.h>

namespace tvx::api {
namespace {

using workspace::BackupContents;
using workspace::BackupRefusal;
using workspace::refusalMessage;
using workspace::Storage;
using workspace::Text;

// Compares and prints as UTF-8, so a failing expectation shows readable text.
std::string utf8(const Text& t) { return workspace::toUtf8(t); }

// The part of the file around keys is the same in every case and is built in the loop.
struct TextCase {
  const char* name;
  Storage stored;
  std::string expectedKeys;  // the text of the `keys` member
};

TEST(BackupText, KeysInSyncedOrderTextsQuotedAsTheBrowserDoes) {
  const TextCase cases[] = {
      {"nothing stored", {}, "{}"},
      // The map holds them alphabetically; the file holds them in synced order.
      {"synced order, other keys left out",
       {{"gcbp_uz", u"1.1"},
        {"gcbp_pd", u"{\"od\":[]}"},
        {"didizuduri.settings.v1", u"{\"v\":4}"},
        {"gcbp_z130", u"1"}},
       R"({"didizuduri.settings.v1":"{\"v\":4}","gcbp_uz":"1.1"})"},
      {"empty text kept", {{"gcbp_tplhide", u""}}, R"({"gcbp_tplhide":""})"},
      {"escapes",
       {{"gcbp_macros", u"a\"b\\c\nd\re\tf\bg\fh\x01i\x1fj\x7f"}},
       R"({"gcbp_macros":"a\"b\\c\nd\re\tf\bg\fh\u0001i\u001fj)"
       "\x7f"
       R"("})"},
      {"non-ASCII as it is", {{"gcbp_macros", u"(⌀ 📂 Ø)"}}, "{\"gcbp_macros\":\"(⌀ 📂 Ø)\"}"},
  };
  for (const TextCase& c : cases) {
    // The envelope always comes in the order app, version, saved, keys, with version and saved
    // copied as given.
    EXPECT_EQ(utf8(backupText(c.stored, "3.55.0", "2026-03-07T14:05:09.123Z")),
              R"({"app":"Tornavix","version":"3.55.0","saved":"2026-03-07T14:05:09.123Z","keys":)" +
                  c.expectedKeys + "}")
        << c.name;
  }
}

TEST(BackupText, LoneSurrogatesAreEscapedAndPairsKept) {
  // UTF-8 cannot hold a lone surrogate: JSON.stringify writes it as an escape, and so do we.
  Text value = u"x";
  // A lone half has no UTF-8 form, so only an escape can carry it through the file.
  value.push_back(0xD83D);  // a high half alone
  value += u"y";
  value.push_back(0xDC02);  // a low half alone
  value += u"📂";
  const Text text = backupText({{"gcbp_uz", value}}, "1", "2026-01-01T00:00:00.000Z");
  // The escapes use lowercase hex, while the whole pair after them stays one raw character.
  EXPECT_NE(text.find(u"\"x\\ud83dy\\udc02📂\""), Text::npos) << utf8(text);
  // The JSON library refuses those escapes; reading gives the half characters as U+FFFD and
  // leaves escaped backslashes and whole pairs alone.
  const BackupContents back = readBackup(backupText(
      {{"gcbp_uz", value}, {"gcbp_macros", u"\\ud83d \\\\ud83d\\ude02"}}, "1", "2026-01-01T00:00:00.000Z"));
  // The gcbp_macros value is backslash text that only looks like escapes. The writer escapes its
  // backslashes, so it must come back literally.
  ASSERT_EQ(back.refusal, BackupRefusal::None);
  ASSERT_EQ(back.keys.size(), 2u);
  EXPECT_EQ(back.keys[0].second, u"\\ud83d \\\\ud83d\\ude02");
  // keys[0] holds the gcbp_macros value and keys[1] the gcbp_uz one.
  EXPECT_EQ(back.keys[1].second, u"x\xFFFDy\xFFFD📂");
  EXPECT_EQ(readBackup(u"{\"keys\":{\"gcbp_uz\":\"\\ud83d\\ude02 \\\\udc00 \\udc00\"}}").keys[0].second,
            u"😂 \\udc00 \xFFFD");
}

struct ReadCase {
  const char* name;
  Text file;
  BackupRefusal refusal;
  std::vector<std::string> keys;  // key=value in UTF-8, in order
  // The names the reader skipped: unsynced or unknown keys, and values that are not strings, null
  // included.
  std::vector<std::string> ignored;
};

TEST(ReadBackup, RefusalsBeforeAnythingIsWritten) {
  const std::string macros =
      "That is a macros backup \xE2\x80\x93 open \xF0\x9F\x93\x82 Macros and use \xE2\xAC\x86 Import";
  EXPECT_EQ(refusalMessage(BackupRefusal::NotBackup), "That is not a Tornavix backup file");
  EXPECT_EQ(refusalMessage(BackupRefusal::MacrosBackup), macros);
  // A file is a backup when it is a JSON object whose keys member is an object. An items list
  // marks a macros backup, even when keys is present but not an object.
  const ReadCase cases[] = {
      {"not JSON", u"O0001\nG0 X1.", BackupRefusal::NotBackup, {}, {}},
      {"cut off", u"{\"app\":\"Tornavix\",\"keys\":{\"gcbp_uz\":\"1", BackupRefusal::NotBackup, {}, {}},
      {"macros backup",
       u"{\"app\":\"x\",\"items\":[{\"n\":\"O9001\"}]}",
       BackupRefusal::MacrosBackup,
       {},
       {}},
      {"items that is not a list", u"{\"items\":{}}", BackupRefusal::NotBackup, {}, {}},
      {"keys not an object", u"{\"keys\":[\"gcbp_uz\"],\"items\":[]}", BackupRefusal::MacrosBackup, {}, {}},
      {"keys a text", u"{\"keys\":\"gcbp_uz\"}", BackupRefusal::NotBackup, {}, {}},
      {"a list", u"[{\"keys\":{}}]", BackupRefusal::NotBackup, {}, {}},
      {"empty file", u"", BackupRefusal::NotBackup, {}, {}},
      {"a backup: gcbp_pd, a number and an unknown key are ignored",
       u"{\"app\":\"Tornavix\",\"keys\":{\"gcbp_pd\":\"{}\",\"gcbp_uz\":1.25,\"gcbp_prefs\":\"{\\\"wrap\\\":"
       u"1}\","
       u"\"x\":\"y\",\"didizuduri.settings.v1\":\"{\\\"v\\\":4}\"}}",
       BackupRefusal::None,
       {"didizuduri.settings.v1={\"v\":4}", "gcbp_prefs={\"wrap\":1}"},
       {"gcbp_pd", "gcbp_uz", "x"}},
      {"byte-order mark, astral text, null value",
       u"\xFEFF{\"keys\":{\"gcbp_macros\":\"(📂)\",\"gcbp_defS\":null}}",
       BackupRefusal::None,
       {"gcbp_macros=(📂)"},
       {"gcbp_defS"}},
      {"empty keys", u"{\"keys\":{}}", BackupRefusal::None, {}, {}},
  };
  // Each pair is joined as key=value in UTF-8 so a mismatch shows the whole content. In the backup
  // case the expected accepted keys are not in the file's order.
  for (const ReadCase& c : cases) {
    const BackupContents got = readBackup(c.file);
    EXPECT_EQ(got.refusal, c.refusal) << c.name;
    std::vector<std::string> keys;
    for (const auto& [key, value] : got.keys) keys.push_back(key + "=" + utf8(value));
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_EQ(got.ignored, c.ignored) << c.name;
  }
}

// A round trip with an empty value, astral text and an escaped newline inside stored JSON.
TEST(ReadBackup, ReadsBackWhatWasWrittenUnitForUnit) {
  const Storage stored = {
      {"gcbp_macros", u"[{\"t\":\"(⌀ 📂)\\n\"}]"}, {"gcbp_uz", u"1.1"}, {"gcbp_tplhide", u""}};
  const BackupContents got = readBackup(backupText(stored, "3.55.0", "2026-03-07T14:05:09.123Z"));
  ASSERT_EQ(got.refusal, BackupRefusal::None);
  // Converting to Storage compares as a map, so the order readBackup returns does not matter here.
  EXPECT_EQ(Storage(got.keys.begin(), got.keys.end()), stored);
  EXPECT_TRUE(got.ignored.empty());
}

}  // namespace
}  // namespace tvx::api
