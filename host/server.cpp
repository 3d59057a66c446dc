#include "host/server.h"

#include <httplib.h>

namespace tvx::host {

std::string withDesktopFlag(const std::string& page) {
  static const std::string head = "<head>";
  const size_t at = page.find(head);
  if (at == std::string::npos) return page;
  std::string out = page;
  out.replace(at, head.size(), "<head><script>window.TORNAVIX_DESKTOP=1</script>");
  return out;
}

namespace {

void notFound(httplib::Response& res) {
  res.status = 404;
  res.set_content("404 page not found\n", "text/plain; charset=utf-8");
}

}  // namespace

void addRoutes(httplib::Server& server, PageStore& page) {
  // "/" takes every path no other route takes; only the page's own two paths are served.
  auto root = [&page](const httplib::Request& req, httplib::Response& res) {
    if (req.path != "/" && req.path != "/index.html") return notFound(res);
    res.set_header("Cache-Control", "no-store");
    res.set_content(withDesktopFlag(page.get()), "text/html; charset=utf-8");
  };
  server.Get(".*", root);
  server.Post(".*", root);
  server.Put(".*", root);
  server.Delete(".*", root);
  server.Patch(".*", root);
  server.Options(".*", root);
}

}  // namespace tvx::host
