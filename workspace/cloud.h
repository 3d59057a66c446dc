#pragma once
// The cloud copy of the synced keys in the user's account storage of the chat service's
// artifact runtime: each key is one main document (time, hash, chunk count, value) and, for a
// long value, chunk documents written before it. These rules decide what a push writes and
// what a start restores; the page only moves documents between the runtime and local storage.
//
// Documents of one key (id from documentId):
//
//   id          {t, h, n, v}   t  time of the write, ms since 1970
//                              h  textHash of the value
//                              n  number of chunks; 0 or 1: v is the value, else v is empty
//   id_0 .. id_(n-1)  {h, v}   only when n > 1: the same h, and the value's units in order
//
// A value is restored only when the text assembled from what was read hashes to h, so a
// damaged or half-written copy is never written into local storage.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "workspace/backup.h"
#include "workspace/text16.h"

namespace tvx::workspace {

/// UTF-16 units per chunk document.
inline constexpr std::size_t kChunkUnits = 60000;

/// The hash of a text: FNV-1a over its UTF-16 units (32 bits), in base 36, then "." and the
/// number of units.
std::string textHash(std::u16string_view text);

/// The main document's id of a key: "k_" + the key with each character other than a letter,
/// digit or "_" made "_".
std::string documentId(std::string_view key);

/// The id of chunk `index` of a key.
std::string chunkId(std::string_view key, std::size_t index);

/// Where a value is cut into chunks: [start, end) per chunk, none for an empty value. A cut
/// that would part a surrogate pair falls one unit earlier, so every chunk is whole text that
/// a store keeping UTF-8 holds unchanged.
std::vector<std::pair<std::size_t, std::size_t>> chunkSpans(std::u16string_view value);

/// The sync bookkeeping: per synced key, the time of the cloud document it last matched, or
/// of the last push or restore.
using SyncTimes = std::map<std::string, double>;

/// The hash last pushed or matched per synced key.
using PushedHashes = std::map<std::string, std::string>;

/// What the page knows between pushes.
struct CloudState {
  Storage local;        ///< the stored texts (a key absent: nothing stored)
  SyncTimes sync;       ///< the bookkeeping as stored
  PushedHashes pushed;  ///< hashes last pushed or matched while the page runs
};

/// A document as read back. A member of the wrong type counts as absent.
struct CloudDoc {
  std::optional<double> t;
  std::optional<std::string> h;
  std::optional<double> n;
  std::optional<Text> v;
};

/// Documents read so far by id: absent means not read yet, nullopt read and missing.
using CloudDocs = std::map<std::string, std::optional<CloudDoc>>;

/// One document to write.
struct CloudWrite {
  std::string key;    ///< the synced key it belongs to
  std::string id;     ///< document id
  bool main = false;  ///< the main document (with t and n), else a chunk
  double t = 0;
  std::string h;
  std::size_t n = 0;
  Text v;
};

/// A push: the writes in order (per key its chunks, then its main document) and the
/// bookkeeping once they are all written.
struct PushPlan {
  std::vector<CloudWrite> writes;
  SyncTimes sync;
  PushedHashes pushed;
};

/// Plans a push at time `now`: every synced key with a stored text whose hash differs from
/// the one last pushed or matched.
PushPlan planPush(const CloudState& state, double now);

/// What start decided for one key.
enum class StartOutcome {
  Absent,    ///< no cloud document, or one without a time
  Matched,   ///< the stored text is the cloud's
  Restored,  ///< the cloud's text replaces a missing or older stored one
  Kept,      ///< the stored text is newer; the next push sends it
  Skipped,   ///< the cloud copy is damaged or incomplete: nothing is written
};

/// One key's decision; `value` is the text to store for Restored.
struct KeyStart {
  std::string key;
  StartOutcome outcome = StartOutcome::Absent;
  Text value;
};

/// The start decision, or the documents it still needs read.
struct StartPlan {
  std::vector<std::string> need;  ///< ids to read first; when not empty nothing else is decided
  std::vector<KeyStart> keys;     ///< per synced key, in synced order
  SyncTimes sync;                 ///< the bookkeeping after the restore
  PushedHashes pushed;
};

/// Decides per synced key at start from the documents read so far. Main documents come first;
/// chunks are asked for only for a key whose value is to be restored.
StartPlan planStart(const CloudState& state, const CloudDocs& docs);

/// The name of an outcome as the answers list it: "absent", "matched", "restored", "kept", "skipped".
const char* outcomeName(StartOutcome outcome);

}  // namespace tvx::workspace
