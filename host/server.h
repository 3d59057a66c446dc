#pragma once
// The loopback HTTP server: the page and the host's JSON API.
#include <mutex>
#include <string>

namespace httplib {
class Server;
}

namespace tvx::host {

/// The listen address and port of the product; tests may listen elsewhere.
inline constexpr const char* kListenHost = "127.0.0.1";
inline constexpr int kListenPort = 47321;

/// The page being served, replaced only under its lock.
class PageStore {
 public:
  explicit PageStore(std::string page) : page_(std::move(page)) {}
  std::string get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return page_;
  }
  void set(std::string page) {
    std::lock_guard<std::mutex> lock(mutex_);
    page_ = std::move(page);
  }

 private:
  mutable std::mutex mutex_;
  std::string page_;
};

/// The page as served to the desktop window: the desktop flag goes right after the first
/// "<head>"; a page without one is sent unchanged.
std::string withDesktopFlag(const std::string& page);

/// Registers the routes on a server.
void addRoutes(httplib::Server& server, PageStore& page);

}  // namespace tvx::host
