// A chosen backup file: any text is read or refused, never half-read; what was read, written
// back as a backup, reads again as the same keys and texts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "api/backup_file.h"
#include "props.h"
#include "workspace/text16.h"

using namespace tvx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool units = in.ConsumeBool();
  const std::string bytes = in.ConsumeRemainingBytesAsString();
  workspace::Text text;
  if (units) {
    // Any UTF-16 units, lone surrogates included: what a browser's file reader may give.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  } else if (auto t = workspace::fromUtf8(bytes)) {
    text = *t;
  } else {
    return 0;
  }
  const fuzz::TimeBudget budget(bytes.size());
  const workspace::BackupContents read = api::readBackup(text);
  if (read.refusal != workspace::BackupRefusal::None) {
    fuzz::check(read.keys.empty(), "a refused file gives nothing");
  } else {
    workspace::Storage stored(read.keys.begin(), read.keys.end());
    fuzz::check(stored.size() == read.keys.size(), "each key once");
    const workspace::Text again = api::backupText(stored, "1.0.0", "2026-01-01T00:00:00.000Z");
    const workspace::BackupContents back = api::readBackup(again);
    fuzz::check(back.refusal == workspace::BackupRefusal::None, "a written backup reads back");
    fuzz::check(back.keys == read.keys, "a written backup keeps its keys and texts");
  }
  budget.check("reading the backup");
  return 0;
}
