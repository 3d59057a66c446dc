/*
 * Builds the shared Host state and the site and page-address lists it starts from, with
 * environment variables able to replace both lists. The constructor's initializers run in the
 * header's member order, so backupsFolder can use dataFolder and pageAddresses can use sites.
 * loadPage chooses between the built-in page and a stored copy by comparing their versions.
 */
#include "host/host.h"

#include <cstdlib>
#include <iterator>

#include "host/files.h"
#include "host/version.h"

namespace tvx::host {

Host::Host(Platform& platform_, std::string dataFolder_, bool portable_, std::string_view builtinPage_,
           const LibFiles& lib_)
    : platform(platform_),
      dataFolder(std::move(dataFolder_)),
      backupsFolder(joinPath(dataFolder, kBackupsName)),
      portable(portable_),
      builtinPage(builtinPage_),
      lib(lib_),
      sites(std::begin(kSites), std::end(kSites)),
      pageAddresses(pageAddressList(sites)),
      page(std::string(builtinPage_)),
      log(dataFolder),
      clock([] { return std::time(nullptr); }) {}

std::string Host::pageAddress() const {
  return std::string("http://") + kListenHost + ":" + std::to_string(port) + "/";
}

void loadPage(Host& host) {
  // The built-in page is set first, so a stored file that is missing or cannot be read leaves the
  // built-in page in place.
  host.page.set(std::string(host.builtinPage));
  std::string stored;
  if (!readFile(joinPath(host.dataFolder, kStoredPageName), stored)) return;
  // An older or equal download stays on disk but a newer built-in page wins over it.
  if (newer(version(stored), version(host.builtinPage))) host.page.set(std::move(stored));
}

std::vector<std::string> parseSiteList(std::string_view text) {
  std::vector<std::string> out;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t from = 0;
  // Using <= lets empty text, or text ending in a comma, produce a final empty piece, which is
  // then dropped; "a/, b," yields "a" and "b".
  while (from <= text.size()) {
    size_t end = text.find(',', from);
    if (end == std::string_view::npos) end = text.size();
    std::string_view base = text.substr(from, end - from);
    while (!base.empty() && blank(base.front())) base.remove_prefix(1);
    while (!base.empty() && blank(base.back())) base.remove_suffix(1);
    // Only one trailing slash is removed.
    if (base.ends_with("/")) base.remove_suffix(1);
    if (!base.empty()) out.emplace_back(base);
    from = end + 1;
  }
  return out;
}

std::vector<std::string> siteList() {
  // An empty variable, or one that yields no bases, falls back to the built-in sites.
  if (const char* env = std::getenv("TORNAVIX_SITE_URL"); env && *env) {
    if (auto sites = parseSiteList(env); !sites.empty()) return sites;
  }
  return {std::begin(kSites), std::end(kSites)};
}

std::vector<std::string> pageAddressList(const std::vector<std::string>& sites) {
  // This single address replaces every per-site address, and the sites are then not used.
  if (const char* url = std::getenv("TORNAVIX_UPDATE_URL"); url && *url) return {url};
  std::vector<std::string> out;
  for (const std::string& site : sites) out.push_back(site + kPageSuffix);
  return out;
}

}  // namespace tvx::host
