/*
 * Fetches the newest page and the newest host executable from the configured sites and installs
 * them. Pages go through fetchPage, tried address by address in fetchLatest, and are accepted only
 * when they hold a version marker and the product's name; installPage then writes them aside and
 * renames them over the stored copy. For the executable, latestExe reads each site's app.json
 * under siteLock and caches the version, digest and download address in host.exeCache. installExe
 * reuses that cache to choose and check the download, then swaps the files under installLock.
 */
#include "host/update.h"

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>

#include "host/files.h"
#include "host/http.h"
#include "host/sha256.h"
#include "host/version.h"

namespace tvx::host {
namespace {

using Json = nlohmann::json;

// Sent as the User-Agent header on every request made here.
constexpr const char* kAgent = "Tornavix";

// The first bytes of a program this system runs, and the system's name for the message:
// a download for another system would install a host that can never start again.
#if defined(_WIN32)
constexpr std::string_view kExeMark = "MZ";
constexpr const char* kSystemName = "Windows";
#elif defined(__APPLE__)
constexpr std::string_view kExeMark = "\xCF\xFA\xED\xFE";  // 64-bit Mach-O
constexpr const char* kSystemName = "macOS";
#else
constexpr std::string_view kExeMark =
    "\x7F"
    "ELF";
constexpr const char* kSystemName = "Linux";
#endif

// The address with the time appended, so no cache between the host and the site answers.
std::string stamped(const std::string& address, std::time_t now) {
  // Uses '&' when the address already has a query, so "page?a=1" at time 5 becomes "page?a=1&t=5",
  // and "page" becomes "page?t=5".
  return address + (address.find('?') == std::string::npos ? "?t=" : "&t=") + std::to_string(now);
}

std::string trimmed(const std::string& text) {
  // The cast to unsigned char keeps isspace defined for bytes above 127.
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  size_t from = 0, to = text.size();
  while (from < to && blank(text[from])) ++from;
  while (to > from && blank(text[to - 1])) --to;
  return text.substr(from, to - from);
}

bool isSha256(const std::string& text) {
  // Either case of hex digit passes here; siteExe lower-cases an accepted digest before storing
  // it.
  return text.size() == 64 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

bool isTornavixPage(std::string_view bytes) {
  // An empty version means no marker completed the pattern; the name may appear anywhere in the
  // bytes.
  return !version(bytes).empty() && bytes.find("Tornavix") != std::string_view::npos;
}

Got fetchPage(Host& host, const std::string& address) {
  const HttpRequest request{stamped(address, host.clock()),
                            {{"User-Agent", kAgent}, {"Cache-Control", "no-cache"}},
                            kPageTimeout,
                            kPageCap};
  HttpAnswer got = host.platform.httpGet(request);
  // Unreachable and stopped pass the transport's own error text through; tooLarge means the body
  // went past kPageCap.
  switch (got.outcome) {
    case HttpOutcome::unreachable:
    case HttpOutcome::stopped:
      return {{}, got.err};
    case HttpOutcome::tooLarge:
      return {{}, "the download is larger than 40 MiB"};
    case HttpOutcome::answered:
      break;
  }
  // Only status 200 is accepted; any other status returns its status line as the error.
  if (got.status != 200) return {{}, got.statusLine};
  if (!isTornavixPage(got.body)) return {{}, "the download is not a Tornavix page"};
  return {std::move(got.body), {}};
}

Got fetchLatest(Host& host) {
  // Starts as an error so an empty address list returns it; each failure then overwrites it, so
  // only the last address's error survives.
  Got last{{}, "no page address to update from"};
  for (const std::string& address : host.pageAddresses) {
    last = fetchPage(host, address);
    if (last.ok()) return last;
  }
  return last;
}

SiteAnswer siteExe(Host& host, const std::string& base) {
  const HttpRequest request{base + "/app.json?t=" + std::to_string(host.clock()),
                            {{"User-Agent", kAgent}},
                            kSiteTimeout,
                            kAppJsonCap};
  const HttpAnswer got = host.platform.httpGet(request);
  switch (got.outcome) {
    case HttpOutcome::unreachable:
    case HttpOutcome::stopped:
      return {{}, {}, got.err};
    case HttpOutcome::tooLarge:
      return {{}, {}, "app.json is larger than 64 KiB"};
    case HttpOutcome::answered:
      break;
  }
  if (got.status != 200) return {{}, {}, got.statusLine};
  // Parsing without exceptions: a malformed body gives a discarded value instead of throwing.
  const Json doc = Json::parse(got.body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return {{}, {}, "app.json is not a JSON object"};
  SiteAnswer out;
  // A missing or null app leaves the version empty, which latestExe treats as a reason to try the
  // next site; any non-text value is an error.
  if (const auto app = doc.find("app"); app != doc.end() && !app->is_null()) {
    if (!app->is_string()) return {{}, {}, "app.json: app is not text"};
    out.version = trimmed(app->get<std::string>());
  }
  // A digest that is missing, not text or not 64 hex digits is dropped silently, so nothing is
  // checked later rather than the answer failing.
  if (const auto sha = doc.find("sha256"); sha != doc.end() && sha->is_string()) {
    if (isSha256(sha->get<std::string>())) out.sha256 = lowerCase(sha->get<std::string>());
  }
  return out;
}

Got latestExe(Host& host) {
  // Held across the requests, so concurrent asks queue behind one check.
  std::lock_guard<std::mutex> lock(host.siteLock);
  const ExeCache& cache = host.exeCache;
  const std::time_t now = host.clock();
  // The cache answers only while fewer than kExeCacheSeconds have passed, and now >= checked
  // refuses a clock that went backwards. With checked at 1000, now 4599 is served from the cache
  // and 4600 asks the sites again.
  if (cache.valid && now >= cache.checked && now - cache.checked < kExeCacheSeconds)
    return {cache.version, {}};
  std::string lastErr;
  for (const std::string& base : host.sites) {
    SiteAnswer site = siteExe(host, base);
    // A site error is remembered and the next site tried; only the last error is returned when no
    // site gives a version.
    if (!site.err.empty()) {
      lastErr = site.err;
      continue;
    }
    // A site that answers without a version is skipped without recording an error.
    if (site.version.empty()) continue;
    // The cache takes the time after the request, the digest (possibly empty) and the executable's
    // address on the same site that gave the version.
    host.exeCache = {true, host.clock(), site.version, site.sha256, base + "/Tornavix.exe"};
    return {site.version, {}};
  }
  return {{}, lastErr.empty() ? "the Tornavix site didn't answer" : lastErr};
}

Installed installExe(Host& host, const RenameFn& renameFn) {
  // An empty function falls back to replaceFile, so only callers that pass their own change how
  // the swap renames.
  const RenameFn rename = renameFn ? renameFn : RenameFn(replaceFile);
  // Two swaps at once could each take the other's ".old" for the previous program.
  std::lock_guard<std::mutex> install(host.installLock);
  // Once a swap has been recorded, later calls get its version and path with waiting set, and
  // nothing is downloaded.
  if (const std::string pending = host.pendingApp.get(); !pending.empty()) {
    return {pending, host.restartExe.get(), true, {}};
  }
  const std::string found = host.platform.executablePath();
  if (found.empty()) return {{}, {}, false, "can't find the running Tornavix.exe"};
  // Links are resolved so the swap renames the real file rather than a link to it.
  const std::string target = resolveLinks(found);

  const Got latest = latestExe(host);  // a failure only leaves the version unknown
  std::string address, sha256;
  {
    // Read under siteLock because latestExe may write the cache from another thread.
    std::lock_guard<std::mutex> lock(host.siteLock);
    if (host.exeCache.valid) {
      address = host.exeCache.address;
      sha256 = host.exeCache.sha256;
    }
  }
  // A non-empty TORNAVIX_EXE_URL environment variable overrides the cached address; with neither,
  // the first site's executable address is used.
  if (const char* env = std::getenv("TORNAVIX_EXE_URL"); env && *env) {
    address = env;
  } else if (address.empty()) {
    address = host.sites.front() + "/Tornavix.exe";
  }

  HttpAnswer got = host.platform.httpGet({address, {{"User-Agent", kAgent}}, kExeTimeout, kExeCap});
  switch (got.outcome) {
    case HttpOutcome::unreachable:
      return {{}, {}, false, "could not reach the update site: " + got.err};
    case HttpOutcome::stopped:
      return {{}, {}, false, "download stopped: " + got.err};
    case HttpOutcome::tooLarge:
      return {{}, {}, false, "the download is larger than 80 MiB"};
    case HttpOutcome::answered:
      break;
  }
  if (got.status != 200) return {{}, {}, false, "the update site said " + got.statusLine};
  const std::string& bytes = got.body;
  // A body shorter than kExeMinimum or not starting with this system's executable mark is refused
  // before anything is written to disk.
  if (bytes.size() < kExeMinimum || !bytes.starts_with(kExeMark)) {
    return {{},
            {},
            false,
            std::string("that download isn't a ") + kSystemName + " program (" +
                std::to_string(bytes.size()) + " bytes)"};
  }
  // The digest is compared only when app.json supplied one.
  if (!sha256.empty() && sha256Hex(bytes) != sha256) {
    return {{}, {}, false, "the download does not match the sha256 in app.json"};
  }

  const std::string fresh = target + ".new";
  const std::string old = target + ".old";
  // Written beside the target with mode 0755, so the new file is executable where file modes
  // apply.
  if (std::string err = writeFlushed(fresh, bytes, 0755); !err.empty()) {
    return {{},
            {},
            false,
            "can't write next to Tornavix.exe (" + err + ") \xE2\x80\x93 is it in a protected folder?"};
  }
  // Clears any earlier ".old" so the running program can be renamed onto that name.
  removePath(old);
  // Windows lets a running program be renamed, not deleted.
  if (std::string err = rename(target, old); !err.empty()) {
    removePath(fresh);
    return {{}, {}, false, "can't replace Tornavix.exe: " + err};
  }
  // If the new file can't take the target's name, the old program is renamed back so the target
  // path still holds a program.
  if (std::string err = rename(fresh, target); !err.empty()) {
    rename(old, target);
    removePath(fresh);
    return {{}, {}, false, "can't put the new Tornavix.exe in place: " + err};
  }
  // Recorded only after both renames succeed, so a failed install leaves no pending restart.
  host.pendingApp.set(latest.value);
  host.restartExe.set(target);
  return {latest.value, target, false, {}};
}

std::string installPage(Host& host, const std::string& page) {
  // One update at a time, so the stored file and the served page are the same download.
  std::lock_guard<std::mutex> lock(host.pageWriteLock);
  // The folder is created first, because the aside file is written into it.
  if (!makeDirs(host.dataFolder)) return "cannot create the folder " + host.dataFolder;
  const std::string fresh = joinPath(host.dataFolder, kNewPageName);
  if (std::string err = writeFlushed(fresh, page); !err.empty()) return err;
  // The rename replaces the stored page in one step; on failure the aside copy is removed and the
  // stored page stays as it was.
  if (std::string err = replaceFile(fresh, joinPath(host.dataFolder, kStoredPageName)); !err.empty()) {
    removePath(fresh);
    return err;
  }
  // The page is served only after the stored file is in place, so the stored and the served page
  // are the same download.
  host.page.set(page);
  return {};
}

}  // namespace tvx::host
