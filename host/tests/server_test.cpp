#include "host/server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "host/files.h"
#include "host/tests/test_platform.h"

namespace tvx::host {
namespace {

using Json = nlohmann::json;

TEST(DesktopFlag, GoesAfterTheFirstHeadOnly) {
  EXPECT_EQ(withDesktopFlag("<html><head><title>x</title></head><head>"),
            "<html><head><script>window.TORNAVIX_DESKTOP=1</script><title>x</title></head><head>");
  EXPECT_EQ(withDesktopFlag("<html><HEAD></html>"), "<html><HEAD></html>");
}

TEST(LogTail, KeepsTheLastLinesWithTheirCarriageReturns) {
  EXPECT_EQ(logTail("", 80), "");
  EXPECT_EQ(logTail("a\r\nb\r\n\r\n", 80), "a\r\nb");
  EXPECT_EQ(logTail("a\r\nb\r\nc\r\n", 2), "b\r\nc");
}

const LibFiles kLib = {
    {"lib/pdfjs/pdf.min.mjs.gz", "GZ-MJS"},
    {"lib/tess/worker.min.js.gz", "GZ-JS"},
    {"lib/tess/eng.traineddata.gz.raw", "RAW-MODEL"},
    {"lib/tess/LICENSE.md", "Apache"},
    {"lib/secret.gz", "SECRET"},
};

class Routes : public testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<Host>(platform_, dir_ / "data", false,
                                   "<!doctype html><head><!-- const VERSION='3.55.0' --></head>", kLib);
    host_->page.set(std::string(host_->builtinPage));
    useTaskPerConnection(server_);
    addRoutes(server_, *host_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    host_->port = port_;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void TearDown() override {
    server_.stop();
    thread_.join();
  }
  httplib::Client client() { return httplib::Client("127.0.0.1", port_); }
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
  std::string data(const std::string& name) {
    std::string text;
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
  for (const char* path : {"/", "/index.html"}) {
    auto res = c.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_EQ(res->body,
              "<!doctype html><head><script>window.TORNAVIX_DESKTOP=1</script><!-- const VERSION='3.55.0' "
              "--></head>");
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  }
  for (const char* path : {"/index.htm", "/app", "/favicon.ico", "/api/nothing", "/api/check", "/api/exe"}) {
    auto res = c.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
    EXPECT_EQ(res->body, "404 page not found\n") << path;
  }
  auto posted = c.Post("/", "x", "text/plain");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 200);
  host_->page.set("<html>no head</html>");
  EXPECT_EQ(c.Get("/")->body, "<html>no head</html>");
}

TEST_F(Routes, ChangingRoutesAnswerOtherMethodsWith405) {
  auto c = client();
  for (const char* path : {"/api/win", "/api/gpu", "/api/backup", "/api/open"}) {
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
    EXPECT_EQ(res->get_header_value("Cache-Control"), "max-age=86400") << k.path;
  }
}

TEST_F(Routes, WindowPlacementIsSavedOnlyWhenUsable) {
  struct Case {
    std::string body;
    std::string saved;  // empty: nothing written
  };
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
    EXPECT_EQ(post("/api/win", k.body), Json({{"ok", true}})) << k.body;
    EXPECT_EQ(data(kWindowFile), k.saved) << k.body;
  }
}

TEST_F(Routes, BackupsKeepOneFilePerDayAndTheNewest30) {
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
  writeFile(joinPath(host_->backupsFolder, "notes.json"), "not a backup");
  const Json first = post("/api/backup", R"({"app":"Tornavix","n":1})");
  ASSERT_EQ(first["ok"], true) << first;
  const Json second = post("/api/backup", R"({"app":"Tornavix","n":2})");
  EXPECT_EQ(second["file"], first["file"]);
  const auto list = backupList(host_->backupsFolder);
  ASSERT_EQ(list.size(), 30u);
  EXPECT_EQ(list.front(), "Tornavix_backup_2000-01-02.json");
  EXPECT_EQ(list.back(), first["file"]);
  std::string saved;
  readFile(joinPath(host_->backupsFolder, list.back()), saved);
  EXPECT_EQ(saved, R"({"app":"Tornavix","n":2})");
  EXPECT_TRUE(exists(joinPath(host_->backupsFolder, "notes.json")));
  EXPECT_TRUE(listMatching(host_->backupsFolder, "", ".tmp").empty());
  auto c = client();
  const Json info = json(c.Get("/api/info"));
  EXPECT_EQ(info["count"], 30);
  EXPECT_EQ(info["last"], first["file"]);
}

TEST_F(Routes, AFailedBackupIsReportedAndLogged) {
  // A plain file where the backups folder should be: nothing can be written.
  makeDirs(host_->dataFolder);
  writeFile(host_->backupsFolder, "in the way");
  const Json res = post("/api/backup", R"({"app":"Tornavix"})");
  EXPECT_EQ(res["ok"], false);
  EXPECT_FALSE(res["err"].get<std::string>().empty());
  EXPECT_NE(data(kLogName).find("  backup failed: "), std::string::npos);
}

TEST_F(Routes, LogLinesArePostedAndReadBack) {
  auto c = client();
  auto empty = c.Get("/api/log");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->status, 200);
  EXPECT_EQ(empty->body, "");
  EXPECT_EQ(empty->get_header_value("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(empty->get_header_value("Cache-Control"), "no-store");

  EXPECT_EQ(post("/api/log", "  \n line 1 \r\n "), Json({{"ok", true}}));
  for (int i = 2; i <= 79; ++i) post("/api/log", "line " + std::to_string(i));
  std::string all = c.Get("/api/log")->body;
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
  EXPECT_EQ(last.find("TAIL"), std::string::npos);
  EXPECT_TRUE(last.ends_with(std::string(1993, 'x') + "\xE2\x80\xA6"));
}

TEST_F(Routes, OpenActsOnKnownThingsOnly) {
  for (const char* what : {"exe", "log", "data", "backups", "winupdate", "nothing", ""}) {
    EXPECT_EQ(post(std::string("/api/open?what=") + what, ""), Json({{"ok", true}})) << what;
  }
  const std::vector<std::string> want = {std::string(kSites[0]) + "/", joinPath(host_->dataFolder, kLogName),
                                         host_->dataFolder, host_->backupsFolder,
                                         "settings ms-settings:windowsupdate-optionalupdates"};
  EXPECT_EQ(platform_.opened, want);
  EXPECT_TRUE(isDir(host_->backupsFolder));
}

TEST_F(Routes, GpuForcesAccelerationAndRestartsTheWindow) {
  auto c = client();
  EXPECT_EQ(json(c.Get("/api/info"))["gpuForce"], false);
  EXPECT_EQ(post("/api/gpu", ""), Json({{"ok", true}}));
  EXPECT_EQ(data(kGpuFile), "{\"force\":true}");
  EXPECT_EQ(host_->windowRestart.load(), 1);
  EXPECT_NE(data(kLogName).find("  graphics acceleration: forced on, restarting the window\r\n"),
            std::string::npos);
  EXPECT_EQ(json(c.Get("/api/info"))["gpuForce"], true);
}

TEST_F(Routes, InfoReportsTheHost) {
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
        EXPECT_EQ(Json::parse(res->body)["ok"], false);
        EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
      }
    }
    auto c = client();
    auto gpu = c.Post("/api/gpu", headers, "", "text/plain");
    ASSERT_TRUE(gpu);
    EXPECT_EQ(exists(joinPath(host_->dataFolder, kGpuFile)), k.status == 200) << k.host << " " << k.origin;
    removePath(joinPath(host_->dataFolder, kGpuFile));
  }
  // The page itself is served whoever asks.
  auto c = client();
  auto page = c.Get("/", httplib::Headers{{"Host", "evil.example"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

}  // namespace
}  // namespace tvx::host
