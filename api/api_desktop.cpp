// API methods of the page's desktop rules. Records:
//   deskGpu     {renderer}                          -> {name, software: 0|1}
//   deskSteps   {where?, ua?, windows?, force?}     -> {where, steps: [html], buttons:
//   ["fix"|"winupdate"|"copy"],
//                                                       address}
//               where "desktop"|"firefox"|"edge"|"opera"|"chrome"|"safari"|"other"; without it the
//               browser family of `ua`; `windows` defaults to `ua` naming Windows; `force` absent or
//               null is an older host
//   deskFolders {app}                               -> {open: 0|1}
//   deskLog     {text}                              -> {log}
//   deskReport  {version, desktop, service, now, zone, ua, screen, tabs, renderer, software,
//                host?: {app, exe, built, portable, data, backups, count},
//                hostLog?: text, errors?: [{time, message}]}  -> {info, log}
//               the log is the host's (hostLog given) or the page's own errors
//   deskAbout   {log: [{version, date, lines}], search?} -> {latest: [version], earlier: [{title,
//                                                       versions}]} or {heading, versions}
//   deskButtons {factor?, step?: -1|0|1, uz125?, uz110?, uzb?} -> {percent, factor, markers}
//               with any marker flag given, the one-time upgrades of a stored factor run first
//   deskPicture {width, height}                     -> {width, height}
// Time stamps are local "YYYY-MM-DD HH:MM:SS", as the host writes its log.
#include <cmath>

#include "api/api.h"
#include "api/args.h"
#include "workspace/desktop.h"

namespace tvx::api {
namespace {

namespace ws = tvx::workspace;

const char* whereName(ws::GpuWhere w) {
  switch (w) {
    case ws::GpuWhere::Desktop:
      return "desktop";
    case ws::GpuWhere::Firefox:
      return "firefox";
    case ws::GpuWhere::Edge:
      return "edge";
    case ws::GpuWhere::Opera:
      return "opera";
    case ws::GpuWhere::Chrome:
      return "chrome";
    case ws::GpuWhere::Safari:
      return "safari";
    case ws::GpuWhere::Other:
      return "other";
  }
  return "other";
}

const char* buttonName(ws::GpuButton b) {
  switch (b) {
    case ws::GpuButton::Fix:
      return "fix";
    case ws::GpuButton::WinUpdate:
      return "winupdate";
    case ws::GpuButton::Copy:
      return "copy";
  }
  return "";
}

ws::GpuWhere whereArg(const std::string& text) {
  for (const ws::GpuWhere w :
       {ws::GpuWhere::Desktop, ws::GpuWhere::Firefox, ws::GpuWhere::Edge, ws::GpuWhere::Opera,
        ws::GpuWhere::Chrome, ws::GpuWhere::Safari, ws::GpuWhere::Other})
    if (text == whereName(w)) return w;
  throw BadArgs("'where' must be desktop, firefox, edge, opera, chrome, safari or other");
}

std::optional<bool> optionalFlag(const Json& args, const char* name) {
  const auto it = args.find(name);
  if (it == args.end() || it->is_null()) return std::nullopt;
  return flagArg(args, name, false);
}

ws::ChangeVersion versionArg(const Json& j, size_t i) {
  const std::string at = "'log[" + std::to_string(i) + "]";
  if (!j.is_object()) throw BadArgs(at + "' must be an object");
  ws::ChangeVersion v;
  const auto text = [&](const char* name) -> std::string {
    const auto it = j.find(name);
    if (it == j.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    throw BadArgs(at + "." + name + "' must be a text");
  };
  v.version = text("version");
  v.date = text("date");
  if (const auto lines = j.find("lines"); lines != j.end() && !lines->is_null()) {
    if (!lines->is_array()) throw BadArgs(at + ".lines' must be a list of texts");
    for (const Json& line : *lines) {
      if (!line.is_string()) throw BadArgs(at + ".lines' must be a list of texts");
      v.lines.push_back(line.get<std::string>());
    }
  }
  return v;
}

Json versionJson(const ws::ChangeVersion& v) {
  return Json{{"version", v.version}, {"date", v.date}, {"lines", v.lines}};
}

std::vector<ws::ChangeVersion> changeLogArg(const Json& args) {
  const auto it = args.find("log");
  if (it == args.end() || !it->is_array()) throw BadArgs("'log' must be a list of versions");
  std::vector<ws::ChangeVersion> log;
  for (size_t i = 0; i < it->size(); ++i) log.push_back(versionArg((*it)[i], i));
  return log;
}

std::vector<ws::ErrorEntry> errorsArg(const Json& args) {
  std::vector<ws::ErrorEntry> out;
  const auto it = args.find("errors");
  if (it == args.end() || it->is_null()) return out;
  if (!it->is_array()) throw BadArgs("'errors' must be a list");
  for (const Json& e : *it) {
    if (!e.is_object()) throw BadArgs("'errors' must hold {time, message} records");
    out.push_back({textArg(e, "time", ""), textArg(e, "message", "")});
  }
  return out;
}

ws::HostFacts hostArg(const Json& h) {
  if (!h.is_object()) throw BadArgs("'host' must be an object");
  ws::HostFacts f;
  // The host's own answer: members of another type read as absent rather than refusing the report.
  const auto text = [&](const char* name) {
    const auto it = h.find(name);
    return it != h.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  f.app = text("app");
  f.exe = text("exe");
  f.built = text("built");
  f.data = text("data");
  f.backups = text("backups");
  if (const auto p = h.find("portable"); p != h.end() && (p->is_boolean() || p->is_number()))
    f.portable = p->is_boolean() ? p->get<bool>() : p->get<double>() != 0;
  if (const auto c = h.find("count"); c != h.end() && c->is_number()) f.count = c->get<long long>();
  return f;
}

int wholePixels(const Json& args, const char* name) {
  const double v = numberArg(args, name);
  if (!(v >= 0 && v <= 1e6)) throw BadArgs(std::string("'") + name + "' must be a size from 0 to 1000000");
  return static_cast<int>(std::lround(v));
}

}  // namespace

void addDesktopMethods(Registry& m) {
  m["deskGpu"] = [](const Json& a) {
    const std::string renderer = textArg(a, "renderer");
    return Json{{"name", ws::shortGraphicsName(renderer)},
                {"software", ws::isSoftwareRenderer(renderer) ? 1 : 0}};
  };
  m["deskSteps"] = [](const Json& a) {
    const std::string ua = textArg(a, "ua", "");
    const std::string where = textArg(a, "where", "");
    const ws::GpuWhere w = where.empty() ? ws::browserFamily(ua) : whereArg(where);
    const bool windows = flagArg(a, "windows", ua.find("Windows") != std::string::npos);
    const ws::GraphicsHelp help = ws::graphicsHelp(w, windows, optionalFlag(a, "force"));
    Json buttons = Json::array();
    for (const ws::GpuButton b : help.buttons) buttons.push_back(buttonName(b));
    return Json{
        {"where", whereName(w)}, {"steps", help.steps}, {"buttons", buttons}, {"address", help.address}};
  };
  m["deskFolders"] = [](const Json& a) {
    return Json{{"open", ws::opensFolders(textArg(a, "app", "")) ? 1 : 0}};
  };
  m["deskLog"] = [](const Json& a) { return Json{{"log", ws::reportLog(textArg(a, "text", ""))}}; };
  m["deskReport"] = [](const Json& a) {
    ws::ReportFacts f;
    f.version = textArg(a, "version", "");
    f.desktop = flagArg(a, "desktop", false);
    f.service = textArg(a, "service", "");
    f.now = textArg(a, "now", "");
    f.zone = textArg(a, "zone", "");
    f.userAgent = textArg(a, "ua", "");
    f.screen = textArg(a, "screen", "");
    f.tabs = static_cast<int>(numberArg(a, "tabs", 0));
    f.renderer = textArg(a, "renderer", "");
    f.software = flagArg(a, "software", false);
    if (const auto h = a.find("host"); h != a.end() && !h->is_null()) f.host = hostArg(*h);
    const auto hostLog = a.find("hostLog");
    const bool fromHost = hostLog != a.end() && !hostLog->is_null();
    return Json{{"info", ws::reportInfo(f)},
                {"log", fromHost ? ws::reportLog(textArg(a, "hostLog")) : ws::reportErrors(errorsArg(a))}};
  };
  m["deskAbout"] = [](const Json& a) {
    const std::vector<ws::ChangeVersion> log = changeLogArg(a);
    const std::string search = textArg(a, "search", "");
    if (search.find_first_not_of(" \t\r\n") != std::string::npos) {
      const ws::ChangeSearch found = ws::searchChanges(log, search);
      Json versions = Json::array();
      for (const ws::ChangeVersion& v : found.versions) versions.push_back(versionJson(v));
      return Json{{"heading", found.heading}, {"versions", versions}};
    }
    const ws::ChangeView view = ws::changeView(log);
    Json latest = Json::array();
    for (const ws::ChangeVersion& v : view.latest) latest.push_back(versionJson(v));
    Json earlier = Json::array();
    for (const ws::ChangeGroup& g : view.earlier) {
      Json versions = Json::array();
      for (const ws::ChangeVersion& v : g.versions) versions.push_back(versionJson(v));
      earlier.push_back(Json{{"title", g.title}, {"versions", versions}});
    }
    return Json{{"latest", latest}, {"earlier", earlier}};
  };
  m["deskButtons"] = [](const Json& a) {
    std::optional<double> factor;
    if (const auto f = a.find("factor"); f != a.end() && f->is_number() && std::isfinite(f->get<double>()))
      factor = f->get<double>();
    Json markers = Json::array();
    if (a.contains("uz125") || a.contains("uz110") || a.contains("uzb")) {
      const ws::ButtonUpgrade up = ws::upgradeButtonFactor(
          factor, flagArg(a, "uz125", false), flagArg(a, "uz110", false), flagArg(a, "uzb", false));
      factor = up.factor;
      markers = up.markers;
    }
    const double step = numberArg(a, "step", 0);
    int percent = factor ? ws::buttonPercent(*factor) : 100;
    if (step != 0) {
      percent = ws::nextButtonSize(percent, step > 0 ? 1 : -1);
      factor = ws::buttonFactor(percent);
    }
    // A factor between steps (never snapped yet) is used as it is; absent is the default step.
    return Json{
        {"percent", percent}, {"factor", factor ? *factor : ws::buttonFactor(100)}, {"markers", markers}};
  };
  m["deskPicture"] = [](const Json& a) {
    const ws::PictureSize s = ws::fitPicture(wholePixels(a, "width"), wholePixels(a, "height"));
    return Json{{"width", s.width}, {"height", s.height}};
  };
}

}  // namespace tvx::api
