// The page's face of backups and the cloud copy. JS strings cross as std::u16string, which
// embind copies unit for unit, so a hash, a length or a chunk cut here is the one of the
// string the page holds, astral characters included; a 5 MB value is copied, never turned
// into JSON. Each function takes the arguments record of the JSON method of the same name
// (api/api_backup.cpp) as a JS object and answers its record as a JS object, with `ok` and,
// on failure, `err`:
//
//   syncedKeys()   -> [key]  the local-storage keys backups and the cloud copy cover, in order
//   backupBuild({storage, version, saved, date})  -> {ok, text, file}
//   backupRead({text})                           -> {ok, keys, ignored} or {ok, refused}
//   cloudHash({text})                            -> {ok, h, units}
//   cloudPush({local, sync, pushed, now})        -> {ok, writes: [{id, key, doc}], pushed, sync}
//   cloudStart({local, sync, pushed, docs})      -> {ok, restored, matched, kept, skipped,
//                                                    absent, sync, pushed} or {ok, need}
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "api/api.h"
#include "api/backup_file.h"
#include "workspace/backup.h"
#include "workspace/cloud.h"

namespace {

using emscripten::val;
using tvx::api::BadArgs;
namespace ws = tvx::workspace;

bool isRecord(const val& v) { return !v.isNull() && v.typeOf().as<std::string>() == "object"; }

// A member that must be a record when given; undefined and null read as absent.
val recordMember(const val& args, const char* name) {
  val m = args[name];
  if (m.isUndefined() || m.isNull()) return val::undefined();
  if (!isRecord(m)) throw BadArgs(std::string("'") + name + "' must be an object");
  return m;
}

ws::Text textOf(const val& v, const std::string& where) {
  if (!v.isString()) throw BadArgs(where + " must be a text");
  return v.as<std::u16string>();
}

std::string asciiOf(const val& v, const std::string& where) {
  if (!v.isString()) throw BadArgs(where + " must be a text");
  return v.as<std::string>();
}

ws::Storage storageOf(const val& args, const char* name) {
  ws::Storage out;
  const val all = recordMember(args, name);
  if (all.isUndefined()) return out;
  for (const std::string& key : ws::syncedKeys()) {
    const val v = all[key];
    if (!v.isUndefined()) out[key] = textOf(v, std::string("'") + name + "." + key + "'");
  }
  return out;
}

ws::CloudState stateOf(const val& args) {
  if (!isRecord(args)) throw BadArgs("the arguments must be an object");
  ws::CloudState state;
  state.local = storageOf(args, "local");
  const val sync = recordMember(args, "sync");
  const val pushed = recordMember(args, "pushed");
  for (const std::string& key : ws::syncedKeys()) {
    if (!sync.isUndefined() && !sync[key].isUndefined()) {
      if (!sync[key].isNumber()) throw BadArgs("'sync." + key + "' must be a number");
      state.sync[key] = sync[key].as<double>();
    }
    if (!pushed.isUndefined() && !pushed[key].isUndefined())
      state.pushed[key] = asciiOf(pushed[key], "'pushed." + key + "'");
  }
  return state;
}

ws::CloudDocs docsOf(const val& args) {
  ws::CloudDocs docs;
  const val all = recordMember(args, "docs");
  if (all.isUndefined()) return docs;
  const val ids = val::global("Object").call<val>("keys", all);
  const int count = ids["length"].as<int>();
  for (int i = 0; i < count; ++i) {
    const std::string id = ids[i].as<std::string>();
    const val d = all[id];
    if (d.isNull()) {
      docs[id] = std::nullopt;
      continue;
    }
    if (!isRecord(d)) throw BadArgs("'docs." + id + "' must be a document or null");
    // Members of the wrong type count as absent: the document is the cloud's, not the caller's.
    ws::CloudDoc doc;
    if (d["t"].isNumber()) doc.t = d["t"].as<double>();
    if (d["h"].isString()) doc.h = d["h"].as<std::string>();
    if (d["n"].isNumber()) doc.n = d["n"].as<double>();
    if (d["v"].isString()) doc.v = d["v"].as<std::u16string>();
    docs[id] = std::move(doc);
  }
  return docs;
}

// A text as a JS string, unit for unit. embind's own conversion decodes through TextDecoder,
// which makes a lone surrogate U+FFFD; such a text is built from its units instead.
val jsText(const ws::Text& text) {
  bool lone = false;
  for (size_t i = 0; i < text.size() && !lone; ++i) {
    if (ws::isHighSurrogate(text[i]) && i + 1 < text.size() && ws::isLowSurrogate(text[i + 1]))
      ++i;
    else
      lone = ws::isHighSurrogate(text[i]) || ws::isLowSurrogate(text[i]);
  }
  if (!lone) return val(text);
  const val fromCharCode = val::global("String")["fromCharCode"];
  val out = val("");
  constexpr size_t kPart = 8192;  // arguments per call, well under every engine's limit
  for (size_t at = 0; at < text.size(); at += kPart) {
    const size_t n = std::min(kPart, text.size() - at);
    const val units =
        val(emscripten::typed_memory_view(n, reinterpret_cast<const std::uint16_t*>(text.data() + at)));
    out = out.call<val>("concat", fromCharCode.call<val>("apply", val::null(), units));
  }
  return out;
}

val list(const std::vector<std::string>& items) {
  val out = val::array();
  for (const std::string& s : items) out.call<void>("push", s);
  return out;
}

val answer() {
  val out = val::object();
  out.set("ok", true);
  return out;
}

val failure(const std::string& message) {
  val out = val::object();
  out.set("ok", false);
  out.set("err", message);
  return out;
}

void setBookkeeping(val& out, const ws::SyncTimes& sync, const ws::PushedHashes& pushed) {
  val times = val::object();
  for (const auto& [key, t] : sync) times.set(key, t);
  val hashes = val::object();
  for (const auto& [key, h] : pushed) hashes.set(key, h);
  out.set("sync", times);
  out.set("pushed", hashes);
}

template <typename Fn>
val guarded(Fn fn) {
  try {
    return fn();
  } catch (const BadArgs& e) {
    return failure(e.what());
  }
}

val syncedKeys() { return list(ws::syncedKeys()); }

val backupBuild(val args) {
  return guarded([&] {
    if (!isRecord(args)) throw BadArgs("the arguments must be an object");
    const std::string version = asciiOf(args["version"], "'version'");
    if (version.empty()) throw BadArgs("'version' must not be empty");
    const std::string saved = asciiOf(args["saved"], "'saved'");
    if (!ws::isBackupTime(saved)) throw BadArgs("'saved' must be a UTC time like 2026-03-07T14:05:09.123Z");
    val out = answer();
    out.set("text", jsText(tvx::api::backupText(storageOf(args, "storage"), version, saved)));
    const val date = args["date"];
    if (!date.isUndefined() && !date.isNull()) {
      int ymd[3] = {0, 0, 0};
      const bool array = val::global("Array").call<bool>("isArray", date) && date["length"].as<int>() == 3;
      for (int i = 0; array && i < 3; ++i) {
        const double part = date[i].isNumber() ? date[i].as<double>() : 0.5;
        ymd[i] = part == std::floor(part) && std::fabs(part) < 1e6 ? static_cast<int>(part) : 0;
      }
      if (!array || !ws::isCalendarDate(ymd[0], ymd[1], ymd[2]))
        throw BadArgs("'date' must be [year, month, day] of a calendar day");
      out.set("file", ws::backupFileName(ymd[0], ymd[1], ymd[2]));
    }
    return out;
  });
}

val backupRead(val args) {
  return guarded([&] {
    if (!isRecord(args)) throw BadArgs("the arguments must be an object");
    const ws::BackupContents got = tvx::api::readBackup(textOf(args["text"], "'text'"));
    val out = answer();
    if (got.refusal != ws::BackupRefusal::None) {
      out.set("refused", ws::refusalMessage(got.refusal));
      return out;
    }
    val keys = val::object();
    for (const auto& [key, value] : got.keys) keys.set(key, jsText(value));
    out.set("keys", keys);
    out.set("ignored", list(got.ignored));
    return out;
  });
}

val cloudHash(val args) {
  return guarded([&] {
    if (!isRecord(args)) throw BadArgs("the arguments must be an object");
    const ws::Text text = textOf(args["text"], "'text'");
    val out = answer();
    out.set("h", ws::textHash(text));
    out.set("units", static_cast<double>(text.size()));
    return out;
  });
}

val cloudPush(val args) {
  return guarded([&] {
    const ws::CloudState state = stateOf(args);
    const val now = args["now"];
    if (!now.isNumber() || !std::isfinite(now.as<double>())) throw BadArgs("'now' must be a number");
    const ws::PushPlan plan = ws::planPush(state, now.as<double>());
    val writes = val::array();
    for (const ws::CloudWrite& w : plan.writes) {
      val doc = val::object();
      if (w.main) doc.set("t", w.t);
      doc.set("h", w.h);
      if (w.main) doc.set("n", static_cast<double>(w.n));
      doc.set("v", jsText(w.v));
      val write = val::object();
      write.set("id", w.id);
      write.set("key", w.key);
      write.set("doc", doc);
      writes.call<void>("push", write);
    }
    val out = answer();
    out.set("writes", writes);
    setBookkeeping(out, plan.sync, plan.pushed);
    return out;
  });
}

val cloudStart(val args) {
  return guarded([&] {
    const ws::StartPlan plan = ws::planStart(stateOf(args), docsOf(args));
    val out = answer();
    if (!plan.need.empty()) {
      out.set("need", list(plan.need));
      return out;
    }
    val restored = val::object();
    std::vector<std::string> lists[5];
    for (const ws::KeyStart& k : plan.keys) {
      if (k.outcome == ws::StartOutcome::Restored)
        restored.set(k.key, jsText(k.value));
      else
        lists[static_cast<int>(k.outcome)].push_back(k.key);
    }
    out.set("restored", restored);
    for (const ws::StartOutcome o : {ws::StartOutcome::Matched, ws::StartOutcome::Kept,
                                     ws::StartOutcome::Skipped, ws::StartOutcome::Absent})
      out.set(ws::outcomeName(o), list(lists[static_cast<int>(o)]));
    setBookkeeping(out, plan.sync, plan.pushed);
    return out;
  });
}

}  // namespace

EMSCRIPTEN_BINDINGS(tornavix_backup) {
  emscripten::function("syncedKeys", &syncedKeys);
  emscripten::function("backupBuild", &backupBuild);
  emscripten::function("backupRead", &backupRead);
  emscripten::function("cloudHash", &cloudHash);
  emscripten::function("cloudPush", &cloudPush);
  emscripten::function("cloudStart", &cloudStart);
}
