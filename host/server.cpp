#include "host/server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>

#include "host/files.h"
#include "host/update.h"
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
  if (!makeDirs(backupsFolder)) return {{}, "cannot create the folder " + backupsFolder};
  const std::tm day = localTime(now);
  char date[48];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  const std::string name = std::string("Tornavix_backup_") + date + ".json";
  // Written aside and renamed over, so a reader never sees half a backup and two saves at
  // once leave one of them whole.
  if (std::string err = writeFile(joinPath(backupsFolder, name), body); !err.empty()) return {{}, err};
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

// The body length a request declares; 0 when it declares none.
uint64_t declaredLength(const httplib::Request& req) {
  return std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10);
}

// A request carries a body when it declares a length or sends one in chunks.
bool hasBody(const httplib::Request& req) {
  return req.has_header("Transfer-Encoding") ||
         (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0");
}

// One request as a route sees it. The body is read on demand through a cap: the route
// never holds more than it may read.
struct Call {
  const httplib::Request& req;
  const httplib::ContentReader* reader;  // null when the request has no body
  // Keeps at most `cap` bytes of the body; `over` tells whether there was more. Past the
  // cap the body is read on and dropped, up to the largest body any route takes, so the
  // answer still reaches a client that sends a little too much.
  bool readBody(size_t cap, std::string& body, bool& over) const {
    body.clear();
    over = false;
    if (!reader) return true;
    size_t seen = 0;
    const bool whole = (*reader)([&](const char* data, size_t n) {
      const size_t room = cap - body.size();
      body.append(data, std::min(room, n));
      if (n > room) over = true;
      seen += n;
      return seen <= kMaxBody;
    });
    // A declared length over the server's limit is skipped before it reaches the route.
    if (declaredLength(req) > cap) over = true;
    return whole;
  }
};

using RouteFn = std::function<void(const Call&, httplib::Response&)>;

struct Route {
  std::string path;  // a trailing "/" matches every path below it
  bool postOnly;
  bool takesBody;  // only these routes read a request body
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

void pathTooLong(httplib::Response& res) {
  res.status = 414;
  res.set_content("414 request path too long\n", "text/plain; charset=utf-8");
}

void noBodyTaken(httplib::Response& res) {
  res.status = 413;
  res.set_content("413 this address takes no request body\n", "text/plain; charset=utf-8");
}

void bodyNotText(httplib::Response& res) {
  res.status = 415;
  res.set_content("415 the body must be plain text\n", "text/plain; charset=utf-8");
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
  // In registration order; "/" takes what no route takes (servePage).
  std::vector<Route> routes;
  routes.push_back({"/api/check", false, false, [&host](const Call&, httplib::Response& res) {
                      const std::string current = version(host.page.get());
                      const Got latest = fetchLatest(host);
                      if (!latest.ok()) return answer(res, {{"current", current}, {"err", latest.err}});
                      const std::string v = version(latest.value);
                      answer(res, {{"current", current}, {"latest", v}, {"newer", newer(v, current)}});
                    }});
  routes.push_back({"/api/update", true, false, [&host](const Call&, httplib::Response& res) {
                      const Got page = fetchLatest(host);
                      if (!page.ok()) {
                        host.log.logf("update failed: %v", Err{page.err});
                        return failed(res, page.err);
                      }
                      // Whatever the site offers is installed; the next start keeps the newer page.
                      if (std::string err = installPage(host, page.value); !err.empty())
                        return failed(res, err);
                      const std::string v = version(page.value);
                      host.log.logf("updated the page to v%s", v);
                      answer(res, {{"ok", true}, {"version", v}});
                    }});
  routes.push_back({"/lib/", false, false, [&host](const Call& call, httplib::Response& res) {
                      serveLib(host.lib, call.req.path, res);
                    }});
  routes.push_back({"/api/win", true, true, [&host](const Call& call, httplib::Response& res) {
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
  routes.push_back({"/api/gpu", true, false, [&host](const Call&, httplib::Response& res) {
                      makeDirs(host.dataFolder);
                      writeFile(joinPath(host.dataFolder, kGpuFile), "{\"force\":true}");
                      host.windowRestart.store(1);
                      host.log.logf("graphics acceleration: forced on, restarting the window");
                      answer(res, {{"ok", true}});
                    }});
  routes.push_back({"/api/exeinstall", true, false, [&host](const Call&, httplib::Response& res) {
                      const Installed got = installExe(host);
                      if (!got.err.empty()) {
                        host.log.logf("app update failed: %v", Err{got.err});
                        return failed(res, got.err);
                      }
                      if (!got.waiting) {
                        host.log.logf(
                            "downloaded Tornavix.exe (app %s) \xE2\x80\x93 it starts when this window closes",
                            got.version);
                      }
                      host.appRestart.store(1);
                      answer(res, {{"ok", true}, {"version", got.version}});
                    }});
  routes.push_back({"/api/apprestart", true, false, [&host](const Call&, httplib::Response& res) {
                      const std::string pending = host.pendingApp.get();
                      if (pending.empty()) return failed(res, "no new app waiting");
                      host.appRestart.store(1);
                      answer(res, {{"ok", true}, {"version", pending}});
                    }});
  routes.push_back({"/api/info", false, false, [&host](const Call&, httplib::Response& res) {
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
  routes.push_back({"/api/backup", true, true, [&host](const Call& call, httplib::Response& res) {
                      std::string body;
                      bool over = false;
                      const bool read = call.readBody(kBackupBodyCap, body, over);
                      // A longer body would be stored cut off, so it is refused whole.
                      if (over) return failed(res, "the backup is larger than 64 MiB and was not saved");
                      if (!read || body.find("\"app\":\"Tornavix\"") == std::string::npos) {
                        return failed(res, "not a Tornavix backup");
                      }
                      const Saved saved = saveBackup(host.backupsFolder, body, std::time(nullptr));
                      if (!saved.err.empty()) {
                        host.log.logf("backup failed: %v", Err{saved.err});
                        return failed(res, saved.err);
                      }
                      answer(res, {{"ok", true}, {"file", saved.file}});
                    }});
  routes.push_back({"/api/open", true, false, [&host](const Call& call, httplib::Response& res) {
                      const std::string what = call.req.get_param_value("what");
                      if (what == "exe") {
                        host.platform.openThing(host.sites.front() + "/");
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
  routes.push_back({"/api/log", false, true, [&host](const Call& call, httplib::Response& res) {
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
  routes.push_back({"/api/exe", false, false, [&host](const Call&, httplib::Response& res) {
                      const Got latest = latestExe(host);
                      if (!latest.ok()) return answer(res, {{"exe", kAppVersion}, {"err", latest.err}});
                      answer(res, {{"exe", kAppVersion},
                                   {"latest", latest.value},
                                   {"newer", !latest.value.empty() && newer(latest.value, kAppVersion)}});
                    }});
  return routes;
}

bool isAllowedHost(const std::string& value, int port) {
  const std::string p = ":" + std::to_string(port);
  return value == "127.0.0.1" + p || value == "localhost" + p;
}

// The API may only be used by the page itself: another web site open in the user's
// browser, or one that rebinds its own name to 127.0.0.1, is refused.
bool fromThePage(const httplib::Request& req, int port) {
  if (!isAllowedHost(req.get_header_value("Host"), port)) return false;
  if (!req.has_header("Origin")) return true;
  const std::string origin = req.get_header_value("Origin");
  return origin.starts_with("http://") && isAllowedHost(origin.substr(7), port);
}

const Route* findRoute(const std::vector<Route>& routes, const std::string& path) {
  for (const Route& route : routes) {
    const bool match = route.path.ends_with("/") ? path.starts_with(route.path) : path == route.path;
    if (match) return &route;
  }
  return nullptr;
}

// "/" takes every path no other route takes; only the page's own two paths are served.
void servePage(Host& host, const std::string& path, httplib::Response& res) {
  if (path != "/" && path != "/index.html") return notFound(res);
  res.set_header("Cache-Control", "no-store");
  // Only the page's own address may show it in a frame: a framed copy on another site
  // would make API calls that pass the origin check.
  res.set_header("Content-Security-Policy", "frame-ancestors 'self'");
  res.set_header("X-Frame-Options", "SAMEORIGIN");
  res.set_content(withDesktopFlag(host.page.get()), "text/html; charset=utf-8");
}

}  // namespace

void useServerLimits(httplib::Server& server, size_t threads) {
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // One request per connection: no worker waits on an idle connection, and a body left
  // unread is never taken for the next request.
  server.set_keep_alive_max_count(1);
  // How long a connection may keep silent, before its request and within it.
  server.set_keep_alive_timeout(kReadTimeoutSeconds);
  server.set_read_timeout(kReadTimeoutSeconds, 0);
  server.set_payload_max_length(kMaxBody);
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
  using Outcome = httplib::Server::HandlerResponse;
  auto routes = std::make_shared<const std::vector<Route>>(routeTable(host));
  // Every request is answered here, before the library's routing, which matches the path
  // against regular expressions with a matcher that recurses once per character. Only a
  // body for a route that takes one goes on, to that route's body handler below.
  server.set_pre_routing_handler([routes, &host](const httplib::Request& req, httplib::Response& res) {
    const std::string& path = req.path;  // percent-decoded
    if (path.size() > kPathCap) {
      pathTooLong(res);
      return Outcome::Handled;
    }
    if (path.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      notFound(res);
      return Outcome::Handled;
    }
    if (path.starts_with("/api/") && !fromThePage(req, host.port)) {
      failed(res, "refused: only the Tornavix page may use the host's API");
      res.status = 403;
      return Outcome::Handled;
    }
    const Route* route = findRoute(*routes, path);
    if (route && route->postOnly && req.method != "POST") {
      postOnly(res);
      return Outcome::Handled;
    }
    if (hasBody(req)) {
      // Refused unread: the connection closes after the answer, so the body goes with it.
      if (!route || !route->takesBody || req.method != "POST") {
        noBodyTaken(res);
        return Outcome::Handled;
      }
      // The library would parse form parts itself, again with regular expressions.
      if (req.is_multipart_form_data()) {
        bodyNotText(res);
        return Outcome::Handled;
      }
      return Outcome::Unhandled;
    }
    if (route) {
      route->fn(Call{req, nullptr}, res);
    } else {
      servePage(host, path, res);
    }
    return Outcome::Handled;
  });
  for (const Route& route : *routes) {
    if (!route.takesBody) continue;
    // The route's own path as the pattern: plain letters and slashes, so matching it is a
    // comparison that stops at the first difference, whatever the request's path.
    server.Post(route.path, [fn = route.fn](const httplib::Request& req, httplib::Response& res,
                                            const httplib::ContentReader& reader) {
      fn(Call{req, &reader}, res);
    });
  }
}

}  // namespace tvx::host
