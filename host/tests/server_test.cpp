/*
 * Tests the local HTTP host. Page flag insertion and log tails are checked as plain functions,
 * then the routes through a real httplib server that the Routes fixture starts on a loopback port
 * for each test. The fixture uses a TestPlatform that records what would be opened and a data
 * folder inside a temporary folder. Most requests go through httplib's client, while raw requests
 * written byte for byte on a Socket reach the server's limits on target length, bodies and
 * encoding. Some tests read the process's peak memory and thread count from /proc to show that
 * refused bodies are not buffered and that idle connections add no threads.
 */
#include "host/server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "host/files.h"
#include "host/tests/test_platform.h"
#include "host/window.h"

namespace tvx::host {
namespace {

using Json = nlohmann::json;

// The script goes right after the first lowercase `<head>` only; the second check shows that an
// uppercase `<HEAD>` is not matched, so that page passes through unchanged.
TEST(DesktopFlag, GoesAfterTheFirstHeadOnly) {
  EXPECT_EQ(withDesktopFlag("<html><head><title>x</title></head><head>"),
            "<html><head><script>window.TORNAVIX_DESKTOP=1</script><title>x</title></head><head>");
  EXPECT_EQ(withDesktopFlag("<html><HEAD></html>"), "<html><HEAD></html>");
}

TEST(LogTail, KeepsTheLastLinesWithTheirCarriageReturns) {
  EXPECT_EQ(logTail("", 80), "");
  // Trailing empty lines are dropped and the kept lines are joined by "\r\n" with none at the end;
  // with a limit of 2, the lines a, b, c keep "b\r\nc".
  EXPECT_EQ(logTail("a\r\nb\r\n\r\n", 80), "a\r\nb");
  EXPECT_EQ(logTail("a\r\nb\r\nc\r\n", 2), "b\r\nc");
}

// A connection to the test server on loopback.
class Socket {
 public:
  explicit Socket(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Socket() { close(fd_); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  bool connected() const { return connected_; }
  // Sends all bytes; false once the server has closed the connection.
  bool send(const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
      // MSG_NOSIGNAL makes a write to a socket the server has closed return an error instead of
      // raising SIGPIPE, which would end the test process.
      const ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }
  // Everything the server sends until it closes the connection.
  std::string receiveAll() {
    std::string out;
    char buf[65536];
    // Reads until recv returns 0 at the server's close, or fails, so this blocks until the server
    // closes the connection.
    for (ssize_t n; (n = recv(fd_, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// The status code of a raw answer; 0 when none arrived.
int statusOf(const std::string& answer) {
  // The prefix is 9 characters long, so atoi starts at the code: "HTTP/1.1 414 ..." gives 414, and
  // any other start, including an empty answer, gives 0.
  return answer.starts_with("HTTP/1.1 ") ? std::atoi(answer.c_str() + 9) : 0;
}

// The process's peak resident memory in KiB since the last `resetPeakMemory`, or -1 where
// the system does not tell.
long peakMemoryKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // VmHWM is given in kB; atol skips the spaces after the 6-character label and stops at the
    // unit.
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// Writing to clear_refs resets the peak that peakMemoryKiB reads, so a later reading covers only
// what grew after this call.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The process's thread count from /proc/self/status, or -1 when that line is missing.
int threadCount() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Threads:")) return std::atoi(line.c_str() + 8);
  }
  return -1;
}

// Stored library files keyed by stored name. The library test shows how they are served: a ".gz"
// suffix is dropped from the served path and the file is sent with gzip encoding. A ".gz.raw" file
// is served under its ".gz" name without encoding, and LICENSE.md is not served.
const LibFiles kLib = {
    {"lib/pdfjs/pdf.min.mjs.gz", "GZ-MJS"},
    {"lib/tess/worker.min.js.gz", "GZ-JS"},
    {"lib/tess/eng.traineddata.gz.raw", "RAW-MODEL"},
    {"lib/tess/LICENSE.md", "Apache"},
    {"lib/secret.gz", "SECRET"},
};

// Starts a real server with every route on a free loopback port before each test and stops it
// after. Members are destroyed in reverse order, so the thread, server and host go before the
// platform and the temporary folder.
class Routes : public testing::Test {
 protected:
  void SetUp() override {
    // The data folder lies inside the fresh temporary folder, so each test starts with no data
    // files; the built-in page's VERSION comment is what /api/info reports as "built".
    host_ = std::make_unique<Host>(platform_, dir_ / "data", false,
                                   "<!doctype html><head><!-- const VERSION='3.55.0' --></head>", kLib);
    host_->page.set(std::string(host_->builtinPage));
    // Limits are set before routes are added and before binding, so every request the tests send
    // meets them.
    useServerLimits(server_);
    addRoutes(server_, *host_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    // The host learns its own port; the Host test expects requests naming another port, or none,
    // to be refused.
    host_->port = port_;
    // Listening runs on its own thread; the loop below waits until it is running so the tests and
    // TearDown's stop meet a live server.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void TearDown() override {
    server_.stop();
    thread_.join();
  }
  httplib::Client client() { return httplib::Client("127.0.0.1", port_); }
  // Checks what every JSON answer shares (status 200, JSON type, no caching, a body ending in
  // "}\n"), then parses it; a failed request records a failure and returns an empty value.
  Json json(const httplib::Result& res) {
    EXPECT_TRUE(res);
    if (!res) return {};
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
    EXPECT_TRUE(res->body.ends_with("}\n")) << res->body;
    return Json::parse(res->body);
  }
  Json post(const std::string& path, const std::string& body) {
    auto c = client();
    return json(c.Post(path, body, "text/plain"));
  }
  // A request sent byte for byte, with this server's Host; the whole raw answer.
  std::string raw(const std::string& method, const std::string& target, const std::string& headers = "",
                  const std::string& body = "") {
    // The Host header carries this server's own port so the API's host check lets it through; each
    // extra header must end in "\r\n", and the blank line before the body is added here.
    Socket s(port_);
    EXPECT_TRUE(s.connected());
    s.send(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n" +
           headers + "\r\n" + body);
    return s.receiveAll();
  }
  std::string data(const std::string& name) {
    std::string text;
    // The text stays empty when the file cannot be read, which the tests use to mean "nothing
    // written".
    readFile(joinPath(host_->dataFolder, name), text);
    return text;
  }

  TempDir dir_;
  TestPlatform platform_;
  std::unique_ptr<Host> host_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

TEST_F(Routes, ServeThePageOnlyAtItsTwoPaths) {
  auto c = client();
  // The page gets the desktop flag after its head at both paths; near misses such as "/index.htm"
  // get the plain 404, and a POST to "/" is served too.
  for (const char* path : {"/", "/index.html"}) {
    auto res = c.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_EQ(res->body,
              "<!doctype html><head><script>window.TORNAVIX_DESKTOP=1</script><!-- const VERSION='3.55.0' "
              "--></head>");
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    // Only the page's own address may frame it.
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"), "frame-ancestors 'self'");
    EXPECT_EQ(res->get_header_value("X-Frame-Options"), "SAMEORIGIN");
  }
  for (const char* path :
       {"/index.htm", "/app", "/favicon.ico", "/api/nothing", "/api/check/x", "/api/exe/"}) {
    auto res = c.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
    EXPECT_EQ(res->body, "404 page not found\n") << path;
  }
  auto posted = c.Post("/", "", "text/plain");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 200);
  // A page set at run time is served on the next request, unchanged when it has no <head>.
  host_->page.set("<html>no head</html>");
  EXPECT_EQ(c.Get("/")->body, "<html>no head</html>");
}

TEST_F(Routes, ChangingRoutesAnswerOtherMethodsWith405) {
  auto c = client();
  // Each route that changes something refuses GET, PUT and DELETE with 405 and does not act, so no
  // GPU file appears.
  for (const char* path : {"/api/win", "/api/gpu", "/api/backup", "/api/open", "/api/update",
                           "/api/exeinstall", "/api/apprestart"}) {
    for (const auto& res : {c.Get(path), c.Put(path, "x", "text/plain"), c.Delete(path)}) {
      ASSERT_TRUE(res) << path;
      EXPECT_EQ(res->status, 405) << path;
      EXPECT_EQ(res->body, "POST only\n") << path;
    }
  }
  EXPECT_FALSE(exists(joinPath(host_->dataFolder, kGpuFile)));
}

TEST_F(Routes, LibraryFilesAreSentAsStored) {
  struct Case {
    const char* path;
    int status;
    const char* body;
    const char* type;
    const char* encoding;
  };
  // A ".gz" file is served without the suffix and marked gzip, whatever its folder; "..", a bare
  // folder and the stored ".gz" name itself all give 404.
  const Case cases[] = {
      {"/lib/pdfjs/pdf.min.mjs", 200, "GZ-MJS", "text/javascript; charset=utf-8", "gzip"},
      {"/lib/tess/worker.min.js", 200, "GZ-JS", "text/javascript; charset=utf-8", "gzip"},
      {"/lib/tess/eng.traineddata.gz", 200, "RAW-MODEL", "application/octet-stream", ""},
      {"/lib/secret", 200, "SECRET", "application/octet-stream", "gzip"},
      {"/lib/tess/LICENSE.md", 404, "404 page not found\n", nullptr, nullptr},
      {"/lib/", 404, "404 page not found\n", nullptr, nullptr},
      {"/lib/tess/../pdfjs/pdf.min.mjs", 404, "404 page not found\n", nullptr, nullptr},
      {"/lib/tess/worker.min.js.gz", 404, "404 page not found\n", nullptr, nullptr},
  };
  auto c = client();
  // The stored bytes must arrive untouched, not unpacked on the way.
  c.set_decompress(false);
  for (const Case& k : cases) {
    httplib::Request req;
    auto res = c.Get(k.path, httplib::Headers{{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(res) << k.path;
    EXPECT_EQ(res->status, k.status) << k.path;
    EXPECT_EQ(res->body, k.body) << k.path;
    if (!k.type) continue;
    EXPECT_EQ(res->get_header_value("Content-Type"), k.type) << k.path;
    EXPECT_EQ(res->get_header_value("Content-Encoding"), k.encoding) << k.path;
    // Library files may be cached for a day (86400 seconds), unlike the page and the API answers,
    // which are no-store.
    EXPECT_EQ(res->get_header_value("Cache-Control"), "max-age=86400") << k.path;
  }
}

TEST_F(Routes, WindowPlacementIsSavedOnlyWhenUsable) {
  struct Case {
    std::string body;
    std::string saved;  // empty: nothing written
  };
  // A placement is saved only with whole-number X, Y, W, H, W at least 400, H at least 300, and
  // Max boolean if present. Lowercase keys are accepted, Max defaults to false and other keys are
  // dropped. W 399, H 299, X 0.5, Max 1, cut-off JSON and a body padded with 5000 spaces are all
  // refused.
  const Case cases[] = {
      {R"({"X":-5,"Y":10,"W":400,"H":300,"Max":true,"extra":1})",
       R"({"X":-5,"Y":10,"W":400,"H":300,"Max":true})"},
      {R"({"x":1,"y":2,"w":1200,"h":800})", R"({"X":1,"Y":2,"W":1200,"H":800,"Max":false})"},
      {R"({"X":0,"Y":0,"W":399,"H":300})", ""},
      {R"({"X":0,"Y":0,"W":400,"H":299})", ""},
      {R"({"X":0.5,"Y":0,"W":800,"H":600})", ""},
      {R"({"X":0,"Y":0,"W":800,"H":600,"Max":1})", ""},
      {R"({"X":0,"Y":0,"W":800)", ""},
      {R"({"X":0,"Y":0,"W":800,"H":600,"pad":")" + std::string(5000, ' ') + "\"}", ""},
  };
  for (const Case& k : cases) {
    removePath(joinPath(host_->dataFolder, kWindowFile));
    // The route answers ok even when it saves nothing, so only the file shows the outcome.
    EXPECT_EQ(post("/api/win", k.body), Json({{"ok", true}})) << k.body;
    EXPECT_EQ(data(kWindowFile), k.saved) << k.body;
  }
}

TEST_F(Routes, BackupsKeepOneFilePerDayAndTheNewest30) {
  // An empty body, a misspelled app and even `{"app": "Tornavix"}` with a space after the colon
  // are all refused with the same error.
  for (const char* body : {"{}", R"({"app": "Tornavix"})", R"({"app":"Tornavi"})", ""}) {
    EXPECT_EQ(post("/api/backup", body), Json({{"ok", false}, {"err", "not a Tornavix backup"}})) << body;
  }
  // Thirty older days, then two backups today: one file for today, the oldest day gone.
  makeDirs(host_->backupsFolder);
  for (int day = 1; day <= 30; ++day) {
    char name[64];
    std::snprintf(name, sizeof name, "Tornavix_backup_2000-01-%02d.json", day);
    writeFile(joinPath(host_->backupsFolder, name), "old");
  }
  // A .json file without the backup name must be neither counted nor deleted.
  writeFile(joinPath(host_->backupsFolder, "notes.json"), "not a backup");
  const Json first = post("/api/backup", R"({"app":"Tornavix","n":1})");
  ASSERT_EQ(first["ok"], true) << first;
  const Json second = post("/api/backup", R"({"app":"Tornavix","n":2})");
  // A second backup on the same day reuses the first one's file name and replaces its content.
  EXPECT_EQ(second["file"], first["file"]);
  const auto list = backupList(host_->backupsFolder);
  // The 30 dated files plus today's make 31, so the oldest, 2000-01-01, is deleted; the list then
  // starts at 01-02 and ends with today's.
  ASSERT_EQ(list.size(), 30u);
  EXPECT_EQ(list.front(), "Tornavix_backup_2000-01-02.json");
  EXPECT_EQ(list.back(), first["file"]);
  std::string saved;
  readFile(joinPath(host_->backupsFolder, list.back()), saved);
  EXPECT_EQ(saved, R"({"app":"Tornavix","n":2})");
  EXPECT_TRUE(exists(joinPath(host_->backupsFolder, "notes.json")));
  // Writing leaves no temporary file behind.
  EXPECT_TRUE(listMatching(host_->backupsFolder, "", ".tmp").empty());
  auto c = client();
  const Json info = json(c.Get("/api/info"));
  EXPECT_EQ(info["count"], 30);
  EXPECT_EQ(info["last"], first["file"]);
}

TEST_F(Routes, AFailedBackupIsReportedAndLogged) {
  // A plain file where the backups folder should be: nothing can be written.
  makeDirs(host_->dataFolder);
  // A plain file at the backups folder's path makes creating that folder fail.
  writeFile(host_->backupsFolder, "in the way");
  const Json res = post("/api/backup", R"({"app":"Tornavix"})");
  EXPECT_EQ(res["ok"], false);
  EXPECT_FALSE(res["err"].get<std::string>().empty());
  // The failure is also written to the log file in the data folder.
  EXPECT_NE(data(kLogName).find("  backup failed: "), std::string::npos);
}

TEST_F(Routes, LogLinesArePostedAndReadBack) {
  auto c = client();
  // Before anything is logged, the log reads back empty but still with its text type and no
  // caching.
  auto empty = c.Get("/api/log");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->status, 200);
  EXPECT_EQ(empty->body, "");
  EXPECT_EQ(empty->get_header_value("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(empty->get_header_value("Cache-Control"), "no-store");

  EXPECT_EQ(post("/api/log", "  \n line 1 \r\n "), Json({{"ok", true}}));
  for (int i = 2; i <= 79; ++i) post("/api/log", "line " + std::to_string(i));
  std::string all = c.Get("/api/log")->body;
  // 79 lines joined by "\r\n" with no trailing break give 78 newlines.
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 78);
  EXPECT_NE(all.find("  [page] line 1\r\n"), std::string::npos);
  EXPECT_TRUE(all.ends_with("  [page] line 79")) << all.substr(all.size() - 40);
  for (int i = 80; i <= 85; ++i) post("/api/log", "line " + std::to_string(i));
  all = c.Get("/api/log")->body;
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 79);
  EXPECT_NE(all.find("  [page] line 6\r\n"), std::string::npos);
  EXPECT_EQ(all.find("  [page] line 5\r\n"), std::string::npos);

  // Only the first 8,192 bytes of a posted line are read; the log then cuts it to 2,000.
  post("/api/log", std::string(9000, 'x') + "TAIL");
  const std::string last = logTail(data(kLogName), 1);
  // TAIL starts at byte 9000, past the 8,192 bytes read, so it never reaches the log.
  EXPECT_EQ(last.find("TAIL"), std::string::npos);
  EXPECT_TRUE(last.ends_with(std::string(1993, 'x') + "\xE2\x80\xA6"));
}

TEST_F(Routes, OpenActsOnKnownThingsOnly) {
  // Known and unknown names alike get ok; the list of opened things below shows that "nothing" and
  // the empty name open nothing.
  for (const char* what : {"exe", "log", "data", "backups", "winupdate", "nothing", ""}) {
    EXPECT_EQ(post(std::string("/api/open?what=") + what, ""), Json({{"ok", true}})) << what;
  }
  // With sites set, "exe" opens the first of them with "/" added, in place of the built-in first
  // site.
  host_->sites = {"http://127.0.0.1:8123/site", "http://backup.example"};
  EXPECT_EQ(post("/api/open?what=exe", ""), Json({{"ok", true}}));
  // One entry per known name, in the order posted, then the second "exe"; "winupdate" goes through
  // openSettings, hence the "settings " prefix.
  const std::vector<std::string> want = {std::string(kSites[0]) + "/",
                                         joinPath(host_->dataFolder, kLogName),
                                         host_->dataFolder,
                                         host_->backupsFolder,
                                         "settings ms-settings:windowsupdate-optionalupdates",
                                         "http://127.0.0.1:8123/site/"};
  EXPECT_EQ(platform_.opened, want);
  // Opening the backups folder creates it first.
  EXPECT_TRUE(isDir(host_->backupsFolder));
}

TEST_F(Routes, GpuForcesAccelerationAndRestartsTheWindow) {
  auto c = client();
  EXPECT_EQ(json(c.Get("/api/info"))["gpuForce"], false);
  // The POST writes the force flag, asks the window to restart once and logs this; /api/info then
  // reports the flag as set.
  EXPECT_EQ(post("/api/gpu", ""), Json({{"ok", true}}));
  EXPECT_EQ(data(kGpuFile), "{\"force\":true}");
  EXPECT_EQ(host_->windowRestart.load(), 1);
  EXPECT_NE(data(kLogName).find("  graphics acceleration: forced on, restarting the window\r\n"),
            std::string::npos);
  EXPECT_EQ(json(c.Get("/api/info"))["gpuForce"], true);
}

TEST_F(Routes, InfoReportsTheHost) {
  // The page's VERSION is read even from a page cut off right after it, while "built" stays the
  // built-in page's 3.55.0.
  host_->page.set("<head>const VERSION='3.56'");
  auto c = client();
  const Json info = json(c.Get("/api/info"));
  EXPECT_EQ(info, Json({{"exe", "1.8"},
                        {"app", "1.8"},
                        {"page", "3.56"},
                        {"built", "3.55.0"},
                        {"portable", false},
                        {"gpuForce", false},
                        {"selfUpdate", true},
                        {"pendingApp", nullptr},
                        {"data", host_->dataFolder},
                        {"backups", host_->backupsFolder},
                        {"count", 0},
                        {"last", ""}}));
  // Once an update is pending, /api/info reports it, and it answers POST as well as GET.
  host_->pendingApp.set("1.9");
  EXPECT_EQ(json(c.Post("/api/info", "", "text/plain"))["pendingApp"], "1.9");
}

TEST_F(Routes, TheApiAnswersOnlyThePageItself) {
  const std::string own = "127.0.0.1:" + std::to_string(port_);
  struct Case {
    std::string host;
    std::string origin;  // empty: no Origin header
    int status;
  };
  const Case cases[] = {
      {own, "", 200},
      {"localhost:" + std::to_string(port_), "", 200},
      {own, "http://" + own, 200},
      {"evil.example:" + std::to_string(port_), "", 403},
      {"127.0.0.1", "", 403},
      {own, "http://evil.example", 403},
      {own, "null", 403},
      {own, "https://" + own, 403},
  };
  for (const Case& k : cases) {
    httplib::Headers headers = {{"Host", k.host}};
    if (!k.origin.empty()) headers.emplace("Origin", k.origin);
    for (const char* path : {"/api/info", "/api/log"}) {
      auto c = client();
      auto res = c.Get(path, headers);
      ASSERT_TRUE(res) << k.host << " " << k.origin;
      EXPECT_EQ(res->status, k.status) << path << " " << k.host << " " << k.origin;
      if (k.status == 403) {
        // A refused API request gets a JSON body with ok false, not the plain-text 404.
        EXPECT_EQ(Json::parse(res->body)["ok"], false);
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
      }
    }
    auto c = client();
    auto gpu = c.Post("/api/gpu", headers, "", "text/plain");
    ASSERT_TRUE(gpu);
    // The GPU route acts only when the request passes; the file is removed again so each case
    // starts without it.
    EXPECT_EQ(exists(joinPath(host_->dataFolder, kGpuFile)), k.status == 200) << k.host << " " << k.origin;
    removePath(joinPath(host_->dataFolder, kGpuFile));
  }
  // The page itself is served whoever asks.
  auto c = client();
  auto page = c.Get("/", httplib::Headers{{"Host", "evil.example"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

TEST_F(Routes, LongAndBrokenPathsAreAnsweredBeforeRouting) {
  struct Case {
    std::string method;
    std::string target;
    int status;
  };
  const std::string a(10240, 'a');
  // A target of 2048 bytes ("/" plus 2047) is still routed and gets 404; from 2049 bytes on it is
  // 414, under /api/ too. An encoded line feed, carriage return or NUL in the path makes even a
  // real route 404.
  const Case cases[] = {
      {"GET", "/" + a.substr(0, 2047), 404},  // 2 KiB: routed, and no route has it
      {"GET", "/" + a.substr(0, 2048), 414},
      {"GET", "/" + a.substr(0, 4000), 414},
      {"GET", "/" + a.substr(0, 8000), 414},
      {"GET", "/" + a, 414},  // over the library's own limit for the request line
      {"GET", "/api/" + a.substr(0, 5000), 414},
      {"GET", "/index.html%0A", 404},
      {"GET", "/%0D", 404},
      {"GET", "/index.html%00", 404},
      {"GET", "/lib/tess/worker.min.js%0Ax", 404},
      {"GET", "/api/info%0A", 404},
      {"POST", "/api/log%0D", 404},
      {"POST", "/api/backup%00", 404},
  };
  const std::string body = R"({"app":"Tornavix"})";
  const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
  for (const Case& k : cases) {
    const bool post = k.method == "POST";
    // Sent raw so that over-long and encoded targets reach the server as written; the POSTs carry
    // a valid backup body, so only the path can stop them.
    const std::string answer = raw(k.method, k.target, post ? length : "", post ? body : "");
    EXPECT_EQ(statusOf(answer), k.status)
        << k.method << " " << k.target.substr(0, 40) << " (" << k.target.size() << " bytes)";
  }
  // None of the refused POSTs reached its route, since there is no backup folder and no log file;
  // the server still serves afterwards.
  EXPECT_FALSE(exists(host_->backupsFolder));
  EXPECT_FALSE(exists(joinPath(host_->dataFolder, kLogName)));
  EXPECT_EQ(statusOf(raw("GET", "/")), 200);
}

TEST_F(Routes, BodiesAreReadOnlyByRoutesThatTakeOne) {
  struct Case {
    std::string head;  // request line and headers after Host
    int status;
  };
  // A declared 100 MB body gets 413 on routes that take none, and on a chunked PUT under /api. A
  // path with an encoded line feed is still 404 first, and a multipart body for backup gets 415.
  const Case cases[] = {
      {"POST /api/info HTTP/1.1\r\nContent-Length: 100000000\r\n", 413},
      {"POST / HTTP/1.1\r\nContent-Length: 100000000\r\n", 413},
      {"POST /api/gpu HTTP/1.1\r\nContent-Length: 100000000\r\n", 413},
      {"POST /api/open?what=data HTTP/1.1\r\nContent-Length: 100000000\r\n", 413},
      {"GET /api/log HTTP/1.1\r\nContent-Length: 100000000\r\n", 413},
      {"POST /nothing%0Ahere HTTP/1.1\r\nContent-Length: 100000000\r\n", 404},
      {"POST /nothing%0Ahere HTTP/1.1\r\nTransfer-Encoding: chunked\r\n", 404},
      {"PUT /api/x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n", 413},
      {"POST /api/backup HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=x\r\n"
       "Content-Length: 100000000\r\n",
       415},
  };
  const std::string chunk(1 << 16, 'p');
  for (const Case& k : cases) {
    // Host goes right after the request line, and the case's own headers follow it.
    const std::string head = k.head.substr(0, k.head.find("\r\n") + 2) +
                             "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n" +
                             k.head.substr(k.head.find("\r\n") + 2) + "\r\n";
    const bool chunked = k.head.find("chunked") != std::string::npos;
    // The peak is reset before each case, so the check below measures only memory grown while this
    // body was offered.
    resetPeakMemory();
    const long before = peakMemoryKiB();
    Socket s(port_);
    ASSERT_TRUE(s.connected());
    // 100 MB after the headers; the server answers at once and closes, which ends the sending.
    bool open = s.send(head + (chunked ? "5F5E100\r\n" : ""));
    // Sending stops at the first failed send, which comes once the server has closed.
    for (size_t sent = 0; open && sent < 100000000; sent += chunk.size()) open = s.send(chunk);
    const std::string answer = s.receiveAll();
    // The answer can be cut off by the close while the client still sends; when it arrives
    // it has the status.
    if (!answer.empty()) {
      EXPECT_EQ(statusOf(answer), k.status) << k.head;
    }
    // Where /proc gives no peak, the check is skipped; otherwise the peak must grow by less than
    // 16 MiB (16 × 1024 KiB), far below the 100 MB offered, so the body was not buffered.
    if (before > 0) {
      EXPECT_LT(peakMemoryKiB() - before, 16 * 1024) << k.head;
    }
  }
  // No refused request acted: no GPU file, no window restart, nothing opened and no backup folder.
  EXPECT_FALSE(exists(joinPath(host_->dataFolder, kGpuFile)));
  EXPECT_EQ(host_->windowRestart.load(), 0);
  EXPECT_TRUE(platform_.opened.empty());
  EXPECT_FALSE(exists(host_->backupsFolder));
  // A body where a route takes one is still read, and an empty one where none does is fine.
  EXPECT_EQ(post("/api/log", "still here"), Json({{"ok", true}}));
  EXPECT_EQ(post("/api/gpu", ""), Json({{"ok", true}}));
}

TEST_F(Routes, WindowJsonIsWholeForEveryReaderDuringConcurrentPosts) {
  const std::string file = joinPath(host_->dataFolder, kWindowFile);
  std::vector<std::string> posted;
  // Sixty usable placements: W = 400 + 97·i² and H = 300 + i stay at or above the minimums, for
  // example W 1273 and H 303 at i = 3, while X runs from -30000 upward.
  for (int i = 0; i < 60; ++i) {
    // Lengths differ, so a torn file would show.
    posted.push_back(placementJson({i * 1000 - 30000, i, 400 + i * i * 97, 300 + i, i % 2 == 0}));
  }
  const auto isPosted = [&posted](const std::string& text) {
    return std::find(posted.begin(), posted.end(), text) != posted.end();
  };
  std::atomic<bool> done = false;
  int reads = 0;
  std::vector<std::string> bad;
  // Reads the file in a loop while the posts run; failed reads are skipped, and any text that is
  // not exactly one posted placement counts as torn.
  std::thread reader([&] {
    while (!done) {
      std::string text;
      if (!readFile(file, text)) continue;
      ++reads;
      if (!isPosted(text)) bad.push_back(text);
    }
  });
  std::vector<std::thread> posters;
  for (const std::string& body : posted) {
    // One thread per placement, all posting at once; the body is captured by value because the
    // loop's reference does not outlive the iteration.
    posters.emplace_back([this, body] { EXPECT_EQ(post("/api/win", body), Json({{"ok", true}})); });
  }
  for (auto& t : posters) t.join();
  // done is set only after every post has been answered, so the reader covers the whole run.
  done = true;
  reader.join();
  EXPECT_TRUE(bad.empty()) << bad.size() << " of " << reads << " reads saw \"" << bad.front() << "\"";
  std::string last;
  ASSERT_TRUE(readFile(file, last));
  EXPECT_TRUE(isPosted(last)) << last;
  EXPECT_FALSE(Json::parse(last, nullptr, false).is_discarded()) << last;
  // No temporary file is left beside it.
  EXPECT_EQ(listMatching(host_->dataFolder, "", ""), std::vector<std::string>{kWindowFile});
}

TEST_F(Routes, SilentConnectionsWaitForTheFixedPoolOfWorkers) {
  ASSERT_EQ(statusOf(raw("GET", "/api/info")), 200);  // the pool is up
  // Counted after a first answer, so the worker threads already exist.
  const int before = threadCount();
  {
    std::vector<std::unique_ptr<Socket>> silent;
    for (int i = 0; i < 200; ++i) {
      silent.push_back(std::make_unique<Socket>(port_));
      ASSERT_TRUE(silent.back()->connected());
      // Each connection sends a request line and Host but never the blank line ending the headers,
      // so no request is ever complete.
      silent.back()->send("GET / HTTP/1.1\r\nHost: x\r\n");  // never finished
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // 200 waiting connections add no threads, so the server's worker count stays fixed.
    EXPECT_EQ(threadCount(), before);
  }
  // Once they are gone, the workers serve again.
  EXPECT_EQ(statusOf(raw("GET", "/api/info")), 200);
}

}  // namespace
}  // namespace tvx::host
