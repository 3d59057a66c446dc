// API methods of backups and the cloud copy. Texts arrive as JSON (UTF-8) and are held as
// UTF-16 inside, so hashes, lengths and chunk cuts are the browser's. Records:
//   backupBuild {storage: {key: text}, version, saved, date?: [y, m, d]} -> {text, file?}
//   backupRead  {text}                      -> {keys: {key: text}, ignored: [names]} or {refused}
//   cloudHash   {text}                      -> {h, units}
//   cloudPush   {local, sync, pushed, now}  -> {writes: [{id, key, doc}], pushed, sync}
//   cloudStart  {local, sync, pushed, docs} -> {restored, matched, kept, skipped, absent, sync,
//                                               pushed}, or only {need: [ids]} while documents
//                                               the decision needs are not in `docs` yet
// local {key: text}, sync {key: ms}, pushed {key: hash}, docs {id: {t, h, n, v} or null (read
// and missing)}; members of keys that are not synced are not looked at.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "api/api.h"
#include "api/backup_file.h"
#include "workspace/backup.h"
#include "workspace/cloud.h"

namespace tvx::api {
namespace {

namespace ws = tvx::workspace;

ws::Text text16(const Json& j, const std::string& where) {
  if (!j.is_string()) throw BadArgs(where + " must be a text");
  auto text = ws::fromUtf8(j.get_ref<const std::string&>());
  if (!text) throw BadArgs(where + " is not UTF-8");
  return std::move(*text);
}

const Json* member(const Json& args, const char* name) {
  const auto it = args.find(name);
  if (it == args.end() || it->is_null()) return nullptr;
  if (!it->is_object()) throw BadArgs(std::string("'") + name + "' must be an object");
  return &*it;
}

// The synced keys of an object of texts.
ws::Storage storageArg(const Json& args, const char* name) {
  ws::Storage out;
  const Json* all = member(args, name);
  if (!all) return out;
  for (const std::string& key : ws::syncedKeys())
    if (const auto it = all->find(key); it != all->end())
      out[key] = text16(*it, std::string("'") + name + "." + key + "'");
  return out;
}

// Times are whole milliseconds: written as integers, as the browser writes them.
Json numberJson(double value) {
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9007199254740992.0)
    return Json(static_cast<std::int64_t>(value));
  return Json(value);
}

ws::CloudState cloudStateArg(const Json& args) {
  ws::CloudState state;
  state.local = storageArg(args, "local");
  if (const Json* sync = member(args, "sync")) {
    for (const std::string& key : ws::syncedKeys()) {
      const auto it = sync->find(key);
      if (it == sync->end()) continue;
      if (!it->is_number()) throw BadArgs("'sync." + key + "' must be a number");
      state.sync[key] = it->get<double>();
    }
  }
  if (const Json* pushed = member(args, "pushed")) {
    for (const std::string& key : ws::syncedKeys()) {
      const auto it = pushed->find(key);
      if (it == pushed->end()) continue;
      if (!it->is_string()) throw BadArgs("'pushed." + key + "' must be a text");
      state.pushed[key] = it->get<std::string>();
    }
  }
  return state;
}

ws::CloudDocs cloudDocsArg(const Json& args) {
  ws::CloudDocs docs;
  const Json* all = member(args, "docs");
  if (!all) return docs;
  for (const auto& [id, doc] : all->items()) {
    if (doc.is_null()) {
      docs[id] = std::nullopt;
      continue;
    }
    if (!doc.is_object()) throw BadArgs("'docs." + id + "' must be a document or null");
    // Members of the wrong type count as absent: the document is the cloud's, not the caller's.
    ws::CloudDoc d;
    if (const auto t = doc.find("t"); t != doc.end() && t->is_number()) d.t = t->get<double>();
    if (const auto h = doc.find("h"); h != doc.end() && h->is_string()) d.h = h->get<std::string>();
    if (const auto n = doc.find("n"); n != doc.end() && n->is_number()) d.n = n->get<double>();
    if (const auto v = doc.find("v"); v != doc.end() && v->is_string())
      d.v = ws::fromUtf8(v->get_ref<const std::string&>());
    docs[id] = std::move(d);
  }
  return docs;
}

Json cloudWriteJson(const ws::CloudWrite& w) {
  Json doc = w.main ? Json{{"t", numberJson(w.t)}, {"h", w.h}, {"n", w.n}, {"v", ws::toUtf8(w.v)}}
                    : Json{{"h", w.h}, {"v", ws::toUtf8(w.v)}};
  return Json{{"id", w.id}, {"key", w.key}, {"doc", std::move(doc)}};
}

// The whole bookkeeping after the step, as the page stores it.
Json withBookkeeping(Json answer, const ws::SyncTimes& sync, const ws::PushedHashes& pushed) {
  Json times = Json::object();
  for (const auto& [key, t] : sync) times[key] = numberJson(t);
  answer["sync"] = std::move(times);
  answer["pushed"] = pushed.empty() ? Json::object() : Json(pushed);
  return answer;
}

}  // namespace

void addBackupMethods(Registry& m) {
  m["backupBuild"] = [](const Json& a) {
    const std::string version = textArg(a, "version");
    if (version.empty()) throw BadArgs("'version' must not be empty");
    const std::string saved = textArg(a, "saved");
    if (!ws::isBackupTime(saved)) throw BadArgs("'saved' must be a UTC time like 2026-03-07T14:05:09.123Z");
    if (a.contains("storage") && !a["storage"].is_object()) throw BadArgs("'storage' must be an object");
    Json answer{{"text", ws::toUtf8(tvx::api::backupText(storageArg(a, "storage"), version, saved))}};
    if (const auto date = a.find("date"); date != a.end() && !date->is_null()) {
      const bool numbers =
          date->is_array() && date->size() == 3 &&
          std::all_of(date->begin(), date->end(), [](const Json& x) { return x.is_number_integer(); });
      if (!numbers || !ws::isCalendarDate((*date)[0], (*date)[1], (*date)[2]))
        throw BadArgs("'date' must be [year, month, day] of a calendar day");
      answer["file"] = ws::backupFileName((*date)[0], (*date)[1], (*date)[2]);
    }
    return answer;
  };
  m["backupRead"] = [](const Json& a) {
    const ws::BackupContents got = tvx::api::readBackup(text16(a.value("text", Json()), "'text'"));
    if (got.refusal != ws::BackupRefusal::None) return Json{{"refused", ws::refusalMessage(got.refusal)}};
    Json keys = Json::object();
    for (const auto& [key, value] : got.keys) keys[key] = ws::toUtf8(value);
    return Json{{"keys", std::move(keys)}, {"ignored", got.ignored}};
  };
  m["cloudHash"] = [](const Json& a) {
    const ws::Text text = text16(a.value("text", Json()), "'text'");
    return Json{{"h", ws::textHash(text)}, {"units", text.size()}};
  };
  m["cloudPush"] = [](const Json& a) {
    const double now = numberArg(a, "now");
    if (!std::isfinite(now)) throw BadArgs("'now' must be a number");
    const ws::PushPlan plan = ws::planPush(cloudStateArg(a), now);
    Json writes = Json::array();
    for (const ws::CloudWrite& w : plan.writes) writes.push_back(cloudWriteJson(w));
    return withBookkeeping(Json{{"writes", std::move(writes)}}, plan.sync, plan.pushed);
  };
  m["cloudStart"] = [](const Json& a) {
    const ws::StartPlan plan = ws::planStart(cloudStateArg(a), cloudDocsArg(a));
    if (!plan.need.empty()) return Json{{"need", plan.need}};
    Json answer{{"restored", Json::object()},
                {"matched", Json::array()},
                {"kept", Json::array()},
                {"skipped", Json::array()},
                {"absent", Json::array()}};
    for (const ws::KeyStart& k : plan.keys) {
      if (k.outcome == ws::StartOutcome::Restored)
        answer["restored"][k.key] = ws::toUtf8(k.value);
      else
        answer[ws::outcomeName(k.outcome)].push_back(k.key);
    }
    return withBookkeeping(std::move(answer), plan.sync, plan.pushed);
  };
}

}  // namespace tvx::api
