#pragma once
// The process-wide state of the host, shared by start-up, the server and the window loop.
#include <atomic>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/log.h"
#include "host/platform.h"

namespace tvx::host {

/// The listen address and port of the product; a test seam may choose another port.
inline constexpr const char* kListenHost = "127.0.0.1";
inline constexpr int kListenPort = 47321;
/// The product's web sites, main then backup (no trailing slash); TORNAVIX_SITE_URL replaces them.
inline constexpr const char* kSites[] = {"https://tornavix.app", "https://tornavix-app.pages.dev"};
/// What a site base gets to address its page.
inline constexpr const char* kPageSuffix = "/app/index.html";
/// Caption of every message box.
inline constexpr const char* kCaption = "Tornavix";
/// Names inside the data folder.
inline constexpr const char* kPortableFolder = "TornavixData";
inline constexpr const char* kBackupsName = "Backups";
inline constexpr const char* kProfileName = "window";
inline constexpr const char* kStoredPageName = "index.html";
inline constexpr const char* kWindowFile = "window.json";
inline constexpr const char* kGpuFile = "gpu.json";

/// Library files built into the executable, by stored name ("lib/tess/worker.min.js.gz").
using LibFiles = std::map<std::string, std::string_view, std::less<>>;

/// The page being served, read and replaced only under the page lock.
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

/// Text that is read and replaced as one atomic value; empty until set.
class AtomicText {
 public:
  std::string get() const {
    auto p = value_.load();
    return p ? *p : std::string();
  }
  void set(std::string text) { value_.store(std::make_shared<const std::string>(std::move(text))); }

 private:
  std::atomic<std::shared_ptr<const std::string>> value_;
};

/// The newest host version a site offered and where its executable is; guarded by the site
/// lock and valid for an hour after the check that found it.
struct ExeCache {
  bool valid = false;
  std::time_t checked = 0;
  std::string version;
  std::string sha256;   // the digest "app.json" gave with the version; empty when none
  std::string address;  // base + "/Tornavix.exe"
};

/// Everything the host's tasks share; the folders are fixed before any task starts.
struct Host {
  Host(Platform& platform, std::string dataFolder, bool portable, std::string_view builtinPage,
       const LibFiles& lib);

  Platform& platform;
  const std::string dataFolder;
  const std::string backupsFolder;
  const bool portable;
  const std::string_view builtinPage;
  const LibFiles& lib;
  std::vector<std::string> sites;          // the site list, main first
  std::vector<std::string> pageAddresses;  // where a newer page is looked for
  int port = kListenPort;                  // the product always uses 47321
  PageStore page;
  std::atomic<int32_t> appRestart{0};
  std::atomic<int32_t> windowRestart{0};
  AtomicText pendingApp;
  AtomicText restartExe;  // the path a host update wrote the new executable to
  Log log;
  std::function<std::time_t()> clock;  // test seam: the updates' notion of now
  std::mutex siteLock;                 // guards exeCache
  ExeCache exeCache;
  std::mutex pageWriteLock;  // one page update writes "index.html" at a time
  std::mutex installLock;    // one executable swap at a time

  /// The page address opened in the window.
  std::string pageAddress() const;
};

/// Sets the current page: the built-in one, or the stored "index.html" when that is newer.
void loadPage(Host& host);

/// The site list: the bases in TORNAVIX_SITE_URL (comma-separated) when it names any, else
/// the built-in sites.
std::vector<std::string> siteList();

/// The bases of a comma-separated list, blanks around them and a trailing "/" dropped.
std::vector<std::string> parseSiteList(std::string_view text);

/// The page addresses of the sites, or the single value of TORNAVIX_UPDATE_URL.
std::vector<std::string> pageAddressList(const std::vector<std::string>& sites);

}  // namespace tvx::host
