// The host's request handling without sockets: the raw request bytes (request line, headers,
// body) go through the server's own parsing, the checks every request passes and the routes.
// Every request gets an answer, and every answer of the API that says it is JSON parses.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "host/host.h"
#include "host/platform.h"
#include "host/server.h"
#include "httplib.h"
#include "props.h"

using namespace tvx;
using namespace tvx::host;

namespace {

// A platform that touches nothing outside its folder: no screen, no processes, no web.
class QuietPlatform : public Platform {
 public:
  explicit QuietPlatform(std::string folder) : folder_(std::move(folder)) {}
  std::string executablePath() override { return folder_ + "/Tornavix.exe"; }
  std::string defaultDataFolder() override { return folder_ + "/data"; }
  std::string documentsDir() override { return folder_; }
  void msgBox(const std::string&) override {}
  bool shiftDown() override { return false; }
  std::string findBrowser() override { return ""; }
  Started start(const std::string&, const std::vector<std::string>&) override { return {0, "not here"}; }
  void wait(const Started&) override {}
  std::string startDetached(const std::string&, const std::vector<std::string>&) override {
    return "not here";
  }
  bool windowOpen(const std::string&) override { return false; }
  bool workArea(Rect& area) override {
    area = {0, 0, 1920, 1040};
    return true;
  }
  bool onScreen(const Rect&) override { return true; }
  void openThing(const std::string&) override {}
  void openSettings(const std::string&) override {}
  HttpAnswer httpGet(const HttpRequest&) override { return {}; }

 private:
  std::string folder_;
};

// The server with its request handling opened to a stream of bytes.
class StreamServer : public httplib::Server {
 public:
  void handle(httplib::Stream& stream) {
    bool closed = false;
    process_request(stream, true, closed, nullptr);
  }
};

const LibFiles kLib = {
    {"lib/pdfjs/pdf.min.mjs.gz", "GZ-MJS"},
    {"lib/tess/eng.traineddata.gz.raw", "RAW-MODEL"},
};

struct World {
  std::string folder;
  std::unique_ptr<QuietPlatform> platform;
  std::unique_ptr<Host> host;
  std::unique_ptr<StreamServer> server;
};

World& world() {
  static World* w = [] {
    auto* made = new World;
    std::string pattern = (std::filesystem::temp_directory_path() / "tornavix-fuzz-XXXXXX").string();
    made->folder = mkdtemp(pattern.data());
    made->platform = std::make_unique<QuietPlatform>(made->folder);
    made->host = std::make_unique<Host>(*made->platform, made->folder + "/data", false,
                                        "<!doctype html><head></head><body>page</body>", kLib);
    made->host->page.set(std::string(made->host->builtinPage));
    made->server = std::make_unique<StreamServer>();
    useServerLimits(*made->server, 1);
    addRoutes(*made->server, *made->host);
    std::atexit([] { std::filesystem::remove_all(world().folder); });
    return made;
  }();
  return *w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = world();
  httplib::detail::BufferStream stream;
  stream.write(reinterpret_cast<const char*>(data), size);
  const fuzz::TimeBudget budget(size);
  w.server->handle(stream);
  budget.check("the request");

  const std::string& all = stream.get_buffer();
  const std::string answer = all.substr(size);
  if (answer.empty()) return 0;  // not a request line: the connection just closes
  fuzz::check(answer.starts_with("HTTP/1.1 "), "an answer has a status line", answer.substr(0, 80));
  const size_t headersEnd = answer.find("\r\n\r\n");
  fuzz::check(headersEnd != std::string::npos, "an answer has its headers", answer.substr(0, 200));
  const std::string head = answer.substr(0, headersEnd);
  // A Range request gets its part of the answer (206), which is no whole JSON text.
  if (answer.starts_with("HTTP/1.1 200 ") &&
      head.find("Content-Type: application/json") != std::string::npos &&
      head.find("Content-Encoding") == std::string::npos)
    fuzz::checkJsonText(answer.substr(headersEnd + 4), "the API's answer");
  return 0;
}
