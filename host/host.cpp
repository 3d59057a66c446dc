#include "host/host.h"

#include <cstdlib>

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
      page(std::string(builtinPage_)),
      log(dataFolder) {}

std::string Host::pageAddress() const {
  return std::string("http://") + kListenHost + ":" + std::to_string(port) + "/";
}

void loadPage(Host& host) {
  host.page.set(std::string(host.builtinPage));
  std::string stored;
  if (!readFile(joinPath(host.dataFolder, kStoredPageName), stored)) return;
  // An older or equal download stays on disk but a newer built-in page wins over it.
  if (newer(version(stored), version(host.builtinPage))) host.page.set(std::move(stored));
}

std::vector<std::string> pageAddressList() {
  if (const char* url = std::getenv("TORNAVIX_UPDATE_URL"); url && *url) return {url};
  std::vector<std::string> out;
  for (const char* site : kSites) out.push_back(std::string(site) + kPageSuffix);
  return out;
}

}  // namespace tvx::host
