#pragma once
// Updates from the product's web site: the newest page (served after a reload) and the
// newest host executable (started when the window closes). Nothing is installed before it
// is whole and checked, and a failed swap puts the old file back.
#include <cstddef>
#include <ctime>
#include <functional>
#include <string>

#include "host/host.h"

namespace tvx::host {

/// What the site may send at most; a longer download is refused whole.
inline constexpr size_t kPageCap = 41943040;  // 40 MiB
inline constexpr size_t kExeCap = 83886080;   // 80 MiB
inline constexpr size_t kAppJsonCap = 65536;
/// A host executable is at least this long; anything shorter is an error page or a stub.
inline constexpr size_t kExeMinimum = 1048576;
/// Seconds each kind of request may take as a whole.
inline constexpr int kPageTimeout = 30;
inline constexpr int kSiteTimeout = 20;
inline constexpr int kExeTimeout = 300;
/// How long a found host version is trusted before the site is asked again.
inline constexpr std::time_t kExeCacheSeconds = 3600;
/// Names of the files a page update leaves in the data folder.
inline constexpr const char* kNewPageName = "index.html.new";

/// A result that is either a value (page bytes, a version) or an error text.
struct Got {
  std::string value;
  std::string err;  // empty on success
  bool ok() const { return err.empty(); }
};

/// One site's "app.json": the newest host version (possibly empty) and its digest.
struct SiteAnswer {
  std::string version;
  std::string sha256;  // 64 hexadecimal digits, or empty when the site gave none
  std::string err;
};

/// What installing a new executable gave: its version and where it was put, or the error.
struct Installed {
  std::string version;
  std::string target;    // the path now holding the new program
  bool waiting = false;  // an earlier install is in place and waits for the restart
  std::string err;
};

/// True when the bytes are a Tornavix page: a version marker and the product's name.
bool isTornavixPage(std::string_view bytes);

/// The newest page at one address.
Got fetchPage(Host& host, const std::string& address);

/// The newest page from the first page address that gives a valid one; else the last error.
Got fetchLatest(Host& host);

/// Reads one site's "app.json".
SiteAnswer siteExe(Host& host, const std::string& base);

/// The newest host version on the site list, answered from the cache for an hour.
Got latestExe(Host& host);

/// Renames a file over another; returns the error text or empty (a test seam for the swap).
using RenameFn = std::function<std::string(const std::string& from, const std::string& to)>;

/// Downloads the newest host executable, checks it and swaps it in beside the running one;
/// on success records the pending app version and the path to start at the restart. A host
/// update already waiting for its restart is answered at once.
Installed installExe(Host& host, const RenameFn& rename = nullptr);

/// Stores a downloaded page as "index.html" in the data folder (written aside as
/// "index.html.new", flushed, renamed over) and serves it; returns the error text or empty.
/// A failure leaves the stored and the served page as they were.
std::string installPage(Host& host, const std::string& page);

}  // namespace tvx::host
