/*
 * Plans the cloud copy of the synced keys: a push hashes each stored text, cuts a long one into
 * chunks and writes the chunk documents before the main document, and a start reads main documents
 * to decide per key whether the stored text matches, is kept, is restored or is skipped. planStart
 * is called again with more documents each time it answers with ids in `need`; only a call that
 * needs nothing returns decisions. Both planners start their bookkeeping from the caller's,
 * trimmed to synced keys, and change a key's entry only when its text was pushed, matched or
 * restored.
 */
#include "workspace/cloud.h"

#include <cmath>
#include <cstdint>

namespace tvx::workspace {
namespace {

// No browser's local storage holds a value this long (120 million units); a main document
// naming more chunks is damaged, and its chunks are not asked for.
constexpr double kMaxChunks = 2000;

// The length a hash names after its last ".", when it names one.
std::optional<std::size_t> hashedLength(std::string_view hash) {
  // Refuses a hash with no dot, nothing after it, more than 12 digits or any non-digit; the
  // 12-digit cap keeps length * 10 from overflowing. Example: "abc.130000" gives 130000.
  const size_t dot = hash.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == hash.size() || hash.size() - dot - 1 > 12)
    return std::nullopt;
  std::size_t length = 0;
  for (size_t i = dot + 1; i < hash.size(); ++i) {
    if (hash[i] < '0' || hash[i] > '9') return std::nullopt;
    length = length * 10 + static_cast<std::size_t>(hash[i] - '0');
  }
  return length;
}

// Copies only the entries whose key is synced, so bookkeeping for other keys is dropped from every
// plan.
template <typename Map>
Map syncedOnly(const Map& from) {
  Map out;
  for (const std::string& key : syncedKeys())
    if (const auto it = from.find(key); it != from.end()) out.insert(*it);
  return out;
}

// What reading a key's cloud value gave.
struct Assembly {
  // Damaged is the default, so each early return in assemble reports damage.
  enum class State { Value, Need, Damaged } state = State::Damaged;
  Text value;
};

// A missing hash, a single-document value without `v`, a fractional or oversized count, or a
// present chunk with another hash or no value all give Damaged. Missing chunk ids are added to
// `need` only when no read chunk was damaged; chunks are appended only while none before them is
// missing.
Assembly assemble(const std::string& key, const CloudDoc& doc, const CloudDocs& docs,
                  std::vector<std::string>& need) {
  Assembly out;
  if (!doc.h) return out;
  const double n = doc.n.value_or(0);
  if (!(n > 1)) {
    if (!doc.v) return out;
    out.state = Assembly::State::Value;
    out.value = *doc.v;
    return out;
  }
  // Every chunk but the last holds at least kChunkUnits - 1 units (one less where a cut
  // moved off a surrogate pair), the last at least one: a count that cannot hold the hashed
  // length is damage, found before any chunk is read.
  const auto length = hashedLength(*doc.h);
  if (n != std::floor(n) || n > kMaxChunks || !length) return out;
  const auto units = static_cast<double>(*length);
  // For n = 3 the hashed length must lie in 119999..180000; 119998 or fewer cannot fill three
  // chunks.
  if (units > n * kChunkUnits || units <= (n - 1) * (kChunkUnits - 1)) return out;
  std::vector<std::string> missing;
  Text value;
  value.reserve(*length);
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    const std::string id = chunkId(key, i);
    const auto it = docs.find(id);
    if (it == docs.end()) {
      missing.push_back(id);
      continue;
    }
    const std::optional<CloudDoc>& chunk = it->second;
    // A chunk left from an earlier write carries that write's hash.
    if (!chunk || !chunk->h || *chunk->h != *doc.h || !chunk->v) return out;
    if (missing.empty()) value += *chunk->v;
  }
  if (!missing.empty()) {
    need.insert(need.end(), missing.begin(), missing.end());
    out.state = Assembly::State::Need;
    return out;
  }
  out.state = Assembly::State::Value;
  out.value = std::move(value);
  return out;
}

}  // namespace

std::string textHash(std::u16string_view text) {
  std::uint32_t h = 2166136261u;
  for (const char16_t unit : text) {
    h ^= unit;
    h *= 16777619u;
  }
  static const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string base36;
  do {
    base36.insert(base36.begin(), digits[h % 36]);
    h /= 36;
  } while (h != 0);
  return base36 + "." + std::to_string(text.size());
}

// Example: "didizuduri.settings.v1" becomes "k_didizuduri_settings_v1". Distinct keys could share
// an id only if they differed just in replaced characters.
std::string documentId(std::string_view key) {
  std::string id = "k_";
  for (const char c : key) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    id.push_back(kept ? c : '_');
  }
  return id;
}

std::string chunkId(std::string_view key, std::size_t index) {
  return documentId(key) + "_" + std::to_string(index);
}

// A 130000-unit value gives [0,60000), [60000,120000), [120000,130000); if unit 59999 starts a
// pair, the first ends at 59999 and the rest shift by one. The final piece is never cut back,
// since `end < size` fails there.
std::vector<std::pair<std::size_t, std::size_t>> chunkSpans(std::u16string_view value) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::size_t start = 0;
  while (start < value.size()) {
    std::size_t end = std::min(start + kChunkUnits, value.size());
    if (end < value.size() && isHighSurrogate(value[end - 1]) && isLowSurrogate(value[end])) --end;
    spans.emplace_back(start, end);
    start = end;
  }
  return spans;
}

PushPlan planPush(const CloudState& state, double now) {
  PushPlan plan;
  plan.sync = syncedOnly(state.sync);
  plan.pushed = syncedOnly(state.pushed);
  for (const std::string& key : syncedKeys()) {
    const auto stored = state.local.find(key);
    if (stored == state.local.end()) continue;
    const Text& value = stored->second;
    const std::string h = textHash(value);
    // Only an exact match with the last pushed or matched hash skips a key; the sync time alone
    // never does.
    if (const auto p = state.pushed.find(key); p != state.pushed.end() && p->second == h) continue;
    const auto spans = chunkSpans(value);
    const std::size_t n = spans.size();
    // Chunks first: a reader that sees the main document finds its chunks already there.
    if (n > 1) {
      for (std::size_t i = 0; i < n; ++i) {
        CloudWrite chunk{key, chunkId(key, i), false, 0, h, 0, {}};
        chunk.v = value.substr(spans[i].first, spans[i].second - spans[i].first);
        plan.writes.push_back(std::move(chunk));
      }
    }
    // An empty value has no spans, so its main document carries n = 0 and an empty `v`; n = 1
    // carries the whole value inline.
    plan.writes.push_back(CloudWrite{key, documentId(key), true, now, h, n, n <= 1 ? value : Text()});
    plan.pushed[key] = h;
    plan.sync[key] = now;
  }
  return plan;
}

StartPlan planStart(const CloudState& state, const CloudDocs& docs) {
  StartPlan plan;
  plan.sync = syncedOnly(state.sync);
  plan.pushed = syncedOnly(state.pushed);
  std::vector<std::string> needMain;
  std::vector<std::string> needChunks;
  for (const std::string& key : syncedKeys()) {
    KeyStart decision{key, StartOutcome::Absent, {}};
    const auto read = docs.find(documentId(key));
    // An unread main document is asked for and the key gets no decision in this call.
    if (read == docs.end()) {
      needMain.push_back(documentId(key));
      continue;
    }
    const std::optional<CloudDoc>& doc = read->second;
    if (!doc || !doc->t) {
      plan.keys.push_back(std::move(decision));
      continue;
    }
    const double t = *doc->t;
    const auto stored = state.local.find(key);
    const bool has = stored != state.local.end();
    if (has && doc->h && textHash(stored->second) == *doc->h) {
      decision.outcome = StartOutcome::Matched;
      plan.pushed[key] = *doc->h;
      plan.sync[key] = t;
      plan.keys.push_back(std::move(decision));
      continue;
    }
    const auto synced = state.sync.find(key);
    // Kept when the stored bookkeeping time is not older than the cloud's, even though the texts
    // differ.
    if (has && synced != state.sync.end() && !(synced->second < t)) {
      decision.outcome = StartOutcome::Kept;
      plan.keys.push_back(std::move(decision));
      continue;
    }
    Assembly cloud = assemble(key, *doc, docs, needChunks);
    // A key waiting for chunks gets no decision now; its ids already sit in `needChunks`.
    if (cloud.state == Assembly::State::Need) continue;
    if (cloud.state == Assembly::State::Value && textHash(cloud.value) == *doc->h) {
      decision.outcome = StartOutcome::Restored;
      decision.value = std::move(cloud.value);
      plan.pushed[key] = *doc->h;
      plan.sync[key] = t;
    } else {
      decision.outcome = StartOutcome::Skipped;
    }
    plan.keys.push_back(std::move(decision));
  }
  plan.need = std::move(needMain);
  plan.need.insert(plan.need.end(), needChunks.begin(), needChunks.end());
  // Any need discards every decision and restores the input bookkeeping, so a partial answer is
  // never acted on. Main ids come before chunk ids in `need`.
  if (!plan.need.empty()) {
    plan.keys.clear();
    plan.sync = syncedOnly(state.sync);
    plan.pushed = syncedOnly(state.pushed);
  }
  return plan;
}

const char* outcomeName(StartOutcome outcome) {
  switch (outcome) {
    case StartOutcome::Absent:
      return "absent";
    case StartOutcome::Matched:
      return "matched";
    case StartOutcome::Restored:
      return "restored";
    case StartOutcome::Kept:
      return "kept";
    case StartOutcome::Skipped:
      return "skipped";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

}  // namespace tvx::workspace
