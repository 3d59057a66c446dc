#include "host/server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "host/files.h"
#include "host/version.h"
#include "host/window.h"

namespace tvx::host {

using Json = nlohmann::json;

std::string withDesktopFlag(const std::string& page) {
  static const std::string head = "<head>";
  const size_t at = page.find(head);
  if (at == std::string::npos) return page;
  std::string out = page;
  out.replace(at, head.size(), "<head><script>window.TORNAVIX_DESKTOP=1</script>");
  return out;
}

std::vector<std::string> backupList(const std::string& backupsFolder) {
  return listMatching(backupsFolder, "Tornavix_backup_", ".json");
}

Saved saveBackup(const std::string& backupsFolder, const std::string& body, std::time_t now) {
  // Two saves at once would share the day's ".tmp" file and could store a mix of both.
  static std::mutex backupLock;
  std::lock_guard<std::mutex> hold(backupLock);
  if (!makeDirs(backupsFolder)) return {{}, "cannot create the folder " + backupsFolder};
  const std::tm day = localTime(now);
  char date[48];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  const std::string name = std::string("Tornavix_backup_") + date + ".json";
  const std::string path = joinPath(backupsFolder, name);
  // Written aside and renamed over, so a reader never sees half a backup.
  const std::string tmp = path + ".tmp";
  if (std::string err = writeFile(tmp, body); !err.empty()) {
    removePath(tmp);
    return {{}, err};
  }
  if (std::string err = renameOver(tmp, path); !err.empty()) {
    removePath(tmp);
    return {{}, err};
  }
  const auto all = backupList(backupsFolder);
  for (size_t i = 0; i + kBackupsKept < all.size(); ++i) removePath(joinPath(backupsFolder, all[i]));
  return {name, {}};
}

std::string logTail(const std::string& text, size_t count) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n')) --end;
  if (end == 0) return {};
  size_t from = end;
  for (size_t lines = 0; from > 0; --from) {
    if (text[from - 1] == '\n' && ++lines == count) break;
  }
  return text.substr(from, end - from);
}

namespace {

class TaskPerConnection : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      ++active_;
    }
    std::thread([this, fn = std::move(fn)] {
      fn();
      std::lock_guard<std::mutex> hold(mutex_);
      if (--active_ == 0) idle_.notify_all();
    }).detach();
  }
  void shutdown() override {
    std::unique_lock<std::mutex> hold(mutex_);
    idle_.wait(hold, [this] { return active_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  size_t active_ = 0;
};

// One request as a route sees it. The body is read on demand through a cap: the route
// never holds more than it may read, and the rest is read past so the answer still arrives.
struct Call {
  const httplib::Request& req;
  const httplib::ContentReader* reader;  // null when the request has no body
  mutable bool drained = false;          // the whole body was read
  // Keeps at most `cap` bytes of the body; `over` tells whether there was more.
  bool readBody(size_t cap, std::string& body, bool& over) const {
    body.clear();
    over = false;
    if (!reader) {
      drained = true;
      body = req.body.substr(0, cap);
      over = req.body.size() > cap;
      return true;
    }
    drained = (*reader)([&](const char* data, size_t n) {
      const size_t room = cap - body.size();
      body.append(data, std::min(room, n));
      if (n > room) over = true;
      return true;
    });
    return drained;
  }
};

using RouteFn = std::function<void(const Call&, httplib::Response&)>;

struct Route {
  std::string path;  // a trailing "/" matches every path below it
  bool postOnly;
  RouteFn fn;
};

void notFound(httplib::Response& res) {
  res.status = 404;
  res.set_content("404 page not found\n", "text/plain; charset=utf-8");
}

void postOnly(httplib::Response& res) {
  res.status = 405;
  res.set_content("POST only\n", "text/plain; charset=utf-8");
}

void answer(httplib::Response& res, const Json& object) {
  res.status = 200;
  res.set_header("Cache-Control", "no-store");
  // Members come out sorted by name; text that is not UTF-8 is replaced, never thrown.
  res.set_content(object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n", "application/json");
}

void failed(httplib::Response& res, const std::string& err) { answer(res, {{"ok", false}, {"err", err}}); }

// Case-insensitive member lookup, as the placement report's names are matched.
const Json* member(const Json& object, const std::string& name) {
  const Json* found = nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string& key = it.key();
    if (key == name) return &it.value();
    if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      found = &it.value();
    }
  }
  return found;
}

// Decodes a placement report; members absent or null stay 0 / false.
bool decodePlacement(const std::string& body, WinPos& pos) {
  const Json doc = Json::parse(body, nullptr, false);
  if (doc.is_discarded()) return false;
  if (doc.is_null()) return true;
  if (!doc.is_object()) return false;
  const std::pair<const char*, int*> ints[] = {{"X", &pos.X}, {"Y", &pos.Y}, {"W", &pos.W}, {"H", &pos.H}};
  for (const auto& [name, field] : ints) {
    const Json* v = member(doc, name);
    if (!v || v->is_null()) continue;
    if (!v->is_number_integer()) return false;
    const auto n = v->get<long long>();
    if (n < INT32_MIN || n > INT32_MAX) return false;
    *field = static_cast<int>(n);
  }
  if (const Json* v = member(doc, "Max"); v && !v->is_null()) {
    if (!v->is_boolean()) return false;
    pos.Max = v->get<bool>();
  }
  return true;
}

void serveLib(const LibFiles& lib, const std::string& requestPath, httplib::Response& res) {
  std::string path = requestPath;
  if (!path.empty() && path[0] == '/') path.erase(0, 1);
  if (path.find("..") != std::string::npos) return notFound(res);
  const bool script =
      (path.size() > 2 && path.ends_with(".js")) || (path.size() > 3 && path.ends_with(".mjs"));
  const char* type = script ? "text/javascript; charset=utf-8" : "application/octet-stream";
  // Stored compressed: the browser unpacks, the host never does.
  if (auto gz = lib.find(path + ".gz"); gz != lib.end()) {
    res.set_header("Cache-Control", "max-age=86400");
    res.set_header("Content-Encoding", "gzip");
    res.set_content(std::string(gz->second), type);
    return;
  }
  if (auto raw = lib.find(path + ".raw"); raw != lib.end()) {
    res.set_header("Cache-Control", "max-age=86400");
    res.set_content(std::string(raw->second), type);
    return;
  }
  notFound(res);
}

std::vector<Route> routeTable(Host& host) {
  // In registration order. The update routes (/api/check, /api/update, /api/exeinstall,
  // /api/apprestart, /api/exe) have their places here once the updater exists.
  std::vector<Route> routes;
  routes.push_back({"/lib/", false, [&host](const Call& call, httplib::Response& res) {
                      serveLib(host.lib, call.req.path, res);
                    }});
  routes.push_back({"/api/win", true, [&host](const Call& call, httplib::Response& res) {
                      std::string body;
                      bool over = false;
                      WinPos pos;
                      if (call.readBody(kWinBodyCap, body, over) && decodePlacement(body, pos) &&
                          pos.W > 399 && pos.H > 299) {
                        makeDirs(host.dataFolder);
                        writeFile(joinPath(host.dataFolder, kWindowFile), placementJson(pos));
                      }
                      answer(res, {{"ok", true}});
                    }});
  routes.push_back({"/api/gpu", true, [&host](const Call&, httplib::Response& res) {
                      makeDirs(host.dataFolder);
                      writeFile(joinPath(host.dataFolder, kGpuFile), "{\"force\":true}");
                      host.windowRestart.store(1);
                      host.log.logf("graphics acceleration: forced on, restarting the window");
                      answer(res, {{"ok", true}});
                    }});
  routes.push_back({"/api/info", false, [&host](const Call&, httplib::Response& res) {
                      const std::string current = version(host.page.get());
                      const auto backups = backupList(host.backupsFolder);
                      const std::string pending = host.pendingApp.get();
                      answer(res, {{"exe", kAppVersion},
                                   {"app", kAppVersion},
                                   {"page", current},
                                   {"built", version(host.builtinPage)},
                                   {"portable", host.portable},
                                   {"gpuForce", gpuForced(host.dataFolder)},
                                   {"selfUpdate", true},
                                   {"pendingApp", pending.empty() ? Json() : Json(pending)},
                                   {"data", host.dataFolder},
                                   {"backups", host.backupsFolder},
                                   {"count", backups.size()},
                                   {"last", backups.empty() ? std::string() : backups.back()}});
                    }});
  routes.push_back({"/api/backup", true, [&host](const Call& call, httplib::Response& res) {
                      std::string body;
                      bool over = false;
                      if (!call.readBody(kBackupBodyCap, body, over))
                        return failed(res, "not a Tornavix backup");
                      // A longer body would be stored cut off, so it is refused whole.
                      if (over) return failed(res, "the backup is larger than 64 MiB and was not saved");
                      if (body.find("\"app\":\"Tornavix\"") == std::string::npos) {
                        return failed(res, "not a Tornavix backup");
                      }
                      const Saved saved = saveBackup(host.backupsFolder, body, std::time(nullptr));
                      if (!saved.err.empty()) {
                        host.log.logf("backup failed: %v", Err{saved.err});
                        return failed(res, saved.err);
                      }
                      answer(res, {{"ok", true}, {"file", saved.file}});
                    }});
  routes.push_back({"/api/open", true, [&host](const Call& call, httplib::Response& res) {
                      const std::string what = call.req.get_param_value("what");
                      if (what == "exe") {
                        host.platform.openThing(std::string(kSites[0]) + "/");
                      } else if (what == "log") {
                        host.platform.openThing(host.log.path());
                      } else if (what == "data" || what == "backups") {
                        const std::string& folder = what == "data" ? host.dataFolder : host.backupsFolder;
                        makeDirs(folder);
                        host.platform.openThing(folder);
                      } else if (what == "winupdate") {
                        host.platform.openSettings("ms-settings:windowsupdate-optionalupdates");
                      }
                      answer(res, {{"ok", true}});
                    }});
  routes.push_back({"/api/log", false, [&host](const Call& call, httplib::Response& res) {
                      if (call.req.method == "POST") {
                        std::string body;
                        bool over = false;
                        call.readBody(kLogBodyCap, body, over);
                        const auto blank = [](char c) {
                          return std::isspace(static_cast<unsigned char>(c)) != 0;
                        };
                        const auto first = std::find_if_not(body.begin(), body.end(), blank);
                        const auto last = std::find_if_not(body.rbegin(), body.rend(), blank).base();
                        host.log.logf("[page] %s", first < last ? std::string(first, last) : std::string());
                        return answer(res, {{"ok", true}});
                      }
                      std::string text;
                      readFile(host.log.path(), text);  // no lock: a missing file reads as empty
                      res.set_header("Cache-Control", "no-store");
                      res.set_content(logTail(text, kLogTailLines), "text/plain; charset=utf-8");
                    }});
  return routes;
}

bool isAllowedHost(const std::string& value, int port) {
  const std::string p = ":" + std::to_string(port);
  return value == "127.0.0.1" + p || value == "localhost" + p;
}

}  // namespace

void useTaskPerConnection(httplib::Server& server) {
  server.new_task_queue = [] { return new TaskPerConnection; };
}

void useExclusivePort(httplib::Server& server) {
  // httplib's default lets a second process share the port on Linux (SO_REUSEPORT).
  server.set_socket_options([](auto sock) {
    int yes = 1;
#ifdef _WIN32
    setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
  });
}

void addRoutes(httplib::Server& server, Host& host) {
  // The API may only be used by the page itself: another web site open in the user's
  // browser, or one that rebinds its own name to 127.0.0.1, is refused.
  server.set_pre_routing_handler([&host](const httplib::Request& req, httplib::Response& res) {
    if (!req.path.starts_with("/api/")) return httplib::Server::HandlerResponse::Unhandled;
    const bool hostOk = isAllowedHost(req.get_header_value("Host"), host.port);
    bool originOk = true;
    if (req.has_header("Origin")) {
      const std::string origin = req.get_header_value("Origin");
      originOk = origin.starts_with("http://") && isAllowedHost(origin.substr(7), host.port);
    }
    if (hostOk && originOk) return httplib::Server::HandlerResponse::Unhandled;
    failed(res, "refused: only the Tornavix page may use the host's API");
    res.status = 403;
    res.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
  });

  auto routes = std::make_shared<std::vector<Route>>(routeTable(host));
  auto dispatch = [routes, &host](const Call& call, httplib::Response& res) {
    const std::string& path = call.req.path;
    for (const Route& route : *routes) {
      const bool match = route.path.ends_with("/") ? path.starts_with(route.path) : path == route.path;
      if (!match) continue;
      if (route.postOnly && call.req.method != "POST") return postOnly(res);
      return route.fn(call, res);
    }
    // "/" takes every path no other route takes; only the page's own two paths are served.
    if (path != "/" && path != "/index.html") return notFound(res);
    res.set_header("Cache-Control", "no-store");
    res.set_content(withDesktopFlag(host.page.get()), "text/html; charset=utf-8");
  };
  auto plain = [dispatch](const httplib::Request& req, httplib::Response& res) {
    dispatch(Call{req, nullptr}, res);
  };
  auto withBody = [dispatch](const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& reader) {
    const Call call{req, &reader};
    dispatch(call, res);
    // A body left unread would be taken for the next request on this connection.
    if (!call.drained) res.set_header("Connection", "close");
  };
  server.Get(".*", plain);
  server.Post(".*", plain);
  server.Put(".*", plain);
  server.Delete(".*", plain);
  server.Patch(".*", plain);
  server.Options(".*", plain);
  server.Post(".*", withBody);
  server.Put(".*", withBody);
  server.Delete(".*", withBody);
  server.Patch(".*", withBody);
}

}  // namespace tvx::host
