/*
 * Tests the host's update paths: checking and storing a newer page, looking up the newest host
 * version with its hour-long cache, and downloading and swapping the running executable. The
 * Updates fixture builds a Host whose site and page-address lists point at two local TestSite
 * instances and whose clock reads `now_`. It serves the host's routes from an in-process server,
 * so tests either go through the HTTP API with `call` or call the update functions directly. Each
 * test then checks what the sites were asked, which files are on disk and what was logged. Tests
 * that need other site behaviour build a fresh TestSite pair per case and repoint the host before
 * calling.
 */
#include "host/update.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
#include <openssl/evp.h>
#include <openssl/x509v3.h>
#endif

#include "host/app.h"
#include "host/files.h"
#include "host/server.h"
#include "host/sha256.h"
#include "host/tests/test_platform.h"
#include "host/tests/test_site.h"
#include "host/version.h"

namespace tvx::host {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// A page as the site serves it: the version marker in the head and the product's name.
std::string page(const std::string& version) {
  // Both the marker and the name are needed: the check refuses a page with only one of them, so
  // every page meant to be accepted is built here.
  return "<!doctype html><html><head><!-- const VERSION='" + version +
         "' --><title>Tornavix</title></head><body>v" + version + "</body></html>";
}

// The page the host starts with. Its marker supplies the "current" version 3.55.0 that every check
// compares against.
const std::string kBuiltin = page("3.55.0");
// The running program's bytes. Swap tests expect to find them again in the ".old" file or in an
// unchanged folder.
const std::string kOldExe =
    "\x7F"
    "ELF the running program";

// A program for this system of `size` bytes (its first bytes are the system's own mark).
std::string program(size_t size, char fill = 'n') {
  // The fill is written first and the first four bytes are then overwritten, so the size asked for
  // is kept whenever it is at least four.
  std::string bytes(size, fill);
  bytes.replace(0, 4,
                "\x7F"
                "ELF");
  return bytes;
}

// Every file and folder below a folder, by relative path, with the files' bytes.
std::map<std::string, std::string> snapshot(const std::string& folder, const std::string& skip = "") {
  // Folders map to "<folder>", so two snapshots are equal only when the tree shape and every
  // file's bytes match.
  std::map<std::string, std::string> out;
  std::error_code ec;
  // The error_code overloads let a missing folder yield an empty map instead of throwing, and the
  // loop stops at the first error.
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string rel = fs::relative(it->path(), folder).string();
    // Only the exact relative path is skipped. The tests pass the log file, which changes on every
    // failure they check.
    if (rel == skip) continue;
    std::string bytes = "<folder>";
    if (!it->is_directory()) readFile(it->path().string(), bytes);
    out[rel] = bytes;
  }
  return out;
}

// Sets or unsets an environment variable for one scope and restores the earlier state when
// destroyed; a null value unsets it. The name pointer is kept rather than copied, so it must
// outlive the Env, as string literals do.
class Env {
 public:
  Env(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv runs, because the pointer getenv returned may not
    // survive a later change to the environment.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~Env() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class Updates : public testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own data folder under the temporary dir and starts from kBuiltin as its
    // page.
    host_ = std::make_unique<Host>(platform_, dir_ / "data", false, kBuiltin, lib_);
    // Main comes first and backup second, which is the fallback order the tests rely on.
    host_->sites = {main_.base(), backup_.base()};
    host_->pageAddresses = {main_.base() + "/app/index.html", backup_.base() + "/app/index.html"};
    // Tests move time by changing `now_`. The "t=" query and the cache expiry both read it through
    // this clock.
    host_->clock = [this] { return now_; };
    useServerLimits(server_);
    addRoutes(server_, *host_);
    // The port is bound before listening, so it is known and given to the host before any request
    // arrives.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    host_->port = port_;
    // Waiting for is_running keeps the first `call` from racing the server's start.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void TearDown() override {
    // The server must be stopped before the join, because listen_after_bind returns only after
    // stop.
    server_.stop();
    thread_.join();
  }
  // A fresh client is made per call. The body is parsed without exceptions, so a non-JSON answer
  // becomes a discarded value that fails the comparison instead of throwing.
  Json call(const std::string& method, const std::string& path) {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(60, 0);
    auto res = method == "POST" ? c.Post(path, "", "text/plain") : c.Get(path);
    EXPECT_TRUE(res) << path;
    if (!res) return {};
    EXPECT_EQ(res->status, 200) << path << " " << res->body;
    return Json::parse(res->body, nullptr, false);
  }
  std::string logText() {
    std::string text;
    readFile(host_->log.path(), text);
    return text;
  }
  // A running program in a folder of its own, as the host finds itself.
  std::string installRunning() {
    // Mode 0755 on the old file lets the install test check that the new file ends up with the
    // same mode.
    const std::string bin = dir_ / "bin";
    makeDirs(bin);
    const std::string exe = joinPath(bin, "tornavix");
    writeFile(exe, kOldExe, 0755);
    platform_.exe = exe;
    return exe;
  }
  // Only the main site gets app.json; the backup answers 404 for it.
  void offerApp(const std::string& json) { main_.set("/app.json", {200, json}); }

  // A fixed starting time; the tests only use it and offsets from it.
  std::time_t now_ = 1767225600;
  TempDir dir_;
  TestPlatform platform_;
  LibFiles lib_;
  TestSite main_, backup_;
  std::unique_ptr<Host> host_;
  // server_ is declared after host_, so it is destroyed first, while the host given to its routes
  // is still alive.
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

TEST(SiteList, TheVariableReplacesTheBuiltInSites) {
  // Spaces are trimmed, empty entries between commas are dropped and a trailing slash is removed,
  // so the input yields two bases.
  EXPECT_EQ(parseSiteList(" http://a.example/ ,, http://127.0.0.1:8123/site/,"),
            (std::vector<std::string>{"http://a.example", "http://127.0.0.1:8123/site"}));
  const std::vector<std::string> builtin(std::begin(kSites), std::end(kSites));
  {
    // TORNAVIX_UPDATE_URL is unset first so that an outer value cannot change the page address
    // expected next.
    Env update("TORNAVIX_UPDATE_URL", nullptr);
    Env site("TORNAVIX_SITE_URL", "http://127.0.0.1:8123/");
    EXPECT_EQ(siteList(), std::vector<std::string>{"http://127.0.0.1:8123"});
    EXPECT_EQ(pageAddressList(siteList()), std::vector<std::string>{"http://127.0.0.1:8123/app/index.html"});
    // This second Env for the same variable saved the unset state. Destroying the Envs in reverse
    // order therefore unsets the variable first and then restores the outer value.
    Env page("TORNAVIX_UPDATE_URL", "http://elsewhere.example/p.html");
    EXPECT_EQ(pageAddressList(siteList()), std::vector<std::string>{"http://elsewhere.example/p.html"});
  }
  // A blank value, a value holding only separators and an unset variable all fall back to the
  // built-in kSites.
  for (const char* value : {"", " , ", static_cast<const char*>(nullptr)}) {
    Env site("TORNAVIX_SITE_URL", value);
    EXPECT_EQ(siteList(), builtin) << (value ? value : "unset");
  }
}

TEST(WebAddress, TakesAddressesApart) {
  struct Case {
    std::string address;
    bool ok, https;
    std::string host;
    int port;
    std::string target;
  };
  // Accepted: the scheme in any case, 443 with target "/" for bare https, an IPv6 host kept in
  // brackets, and a fragment dropped while a query is kept. Refused: another scheme, an empty
  // host, a port above 65535 and a missing scheme.
  const Case cases[] = {
      {"http://127.0.0.1:8123/site/app.json?t=5", true, false, "127.0.0.1", 8123, "/site/app.json?t=5"},
      {"HTTPS://tornavix.app", true, true, "tornavix.app", 443, "/"},
      {"http://[::1]:80/x#part", true, false, "[::1]", 80, "/x"},
      {"ftp://a/b", false, false, "", 0, ""},
      {"http://:80/", false, false, "", 0, ""},
      {"http://a:99999/", false, false, "", 0, ""},
      {"tornavix.app/app.json", false, false, "", 0, ""},
  };
  for (const Case& k : cases) {
    const WebAddress a = parseAddress(k.address);
    EXPECT_EQ(a.ok, k.ok) << k.address;
    if (!k.ok) continue;
    EXPECT_EQ(a.https, k.https) << k.address;
    EXPECT_EQ(a.host, k.host) << k.address;
    EXPECT_EQ(a.port, k.port) << k.address;
    EXPECT_EQ(a.target, k.target) << k.address;
  }
  // "z" replaces the last path segment of /x/y and the base's query is dropped. An absolute path
  // keeps the scheme and host and writes the default port out as :443. A scheme-relative "//b/z"
  // adds no port.
  EXPECT_EQ(resolveLocation("http://a:1/x/y?q", "z"), "http://a:1/x/z");
  EXPECT_EQ(resolveLocation("https://a/x/y", "/z"), "https://a:443/z");
  EXPECT_EQ(resolveLocation("https://a/x/y", "//b/z"), "https://b/z");
  EXPECT_EQ(resolveLocation("https://a/x/y", "http://b/z"), "http://b/z");
}

// The page check: the first page address that gives a valid page wins; otherwise the last
// address's error is the answer.
TEST_F(Updates, CheckTriesEachAddressAndComparesVersions) {
  // A connection to this base fails outright, as opposed to the error statuses the other cases
  // get.
  const std::string deadBase = "http://127.0.0.1:" + std::to_string(closedPort());
  struct Case {
    const char* name;
    std::optional<SiteReply> main;    // none: the path is not there (404)
    std::optional<SiteReply> backup;  // none: the path is not there (404)
    Json want;
    bool mainUnreachable = false;
  };
  // "3.9.9" is older than "3.55.0" because the parts compare as numbers (9 < 55), not as text.
  // "3.55" equals "3.55.0". A page cut after 20 bytes is refused and the backup's 3.56.1 wins. A
  // 302 to a relative Location is resolved on main, which serves 3.60 there.
  const Case cases[] = {
      {"main 404, backup valid",
       std::nullopt,
       SiteReply{200, page("3.56.0")},
       {{"current", "3.55.0"}, {"latest", "3.56.0"}, {"newer", true}},
       false},
      {"both fail: the backup's status line",
       SiteReply{500, "broken"},
       std::nullopt,
       {{"current", "3.55.0"}, {"err", "404 Not Found"}},
       false},
      {"a reason of the site's own",
       SiteReply{404, "gone"},
       SiteReply{503, "busy"},
       {{"current", "3.55.0"}, {"err", "503 Service Unavailable"}},
       false},
      {"marker without the name, then the name without a marker",
       SiteReply{200, "<head><!-- const VERSION='9.0' --></head>"},
       SiteReply{200, "<p>Tornavix</p>"},
       {{"current", "3.55.0"}, {"err", "the download is not a Tornavix page"}},
       false},
      {"the same version written shorter is not newer",
       SiteReply{200, page("3.55")},
       std::nullopt,
       {{"current", "3.55.0"}, {"latest", "3.55"}, {"newer", false}},
       false},
      {"an older page is not newer",
       SiteReply{200, page("3.9.9")},
       std::nullopt,
       {{"current", "3.55.0"}, {"latest", "3.9.9"}, {"newer", false}},
       false},
      {"a page cut short is not taken",
       SiteReply{200, page("3.57"), 0, 20},
       SiteReply{200, page("3.56.1")},
       {{"current", "3.55.0"}, {"latest", "3.56.1"}, {"newer", true}},
       false},
      {"main unreachable",
       std::nullopt,
       SiteReply{200, page("3.56.0")},
       {{"current", "3.55.0"}, {"latest", "3.56.0"}, {"newer", true}},
       true},
      {"a redirect is followed",
       SiteReply{302, "", 0, SIZE_MAX, false, "/app/v2.html"},
       std::nullopt,
       {{"current", "3.55.0"}, {"latest", "3.60"}, {"newer", true}},
       false},
  };
  for (const Case& k : cases) {
    // A fresh pair per case keeps replies and request logs from leaking between cases. v2.html is
    // set on every main site but only the redirect case reaches it.
    TestSite main, backup;
    if (k.main) main.set("/app/index.html", *k.main);
    if (k.backup) backup.set("/app/index.html", *k.backup);
    main.set("/app/v2.html", {200, page("3.60")});
    host_->pageAddresses = {(k.mainUnreachable ? deadBase : main.base()) + "/app/index.html",
                            backup.base() + "/app/index.html"};
    EXPECT_EQ(call("GET", "/api/check"), k.want) << k.name;
  }
  // Every check asks again, with the time against caches and the two headers.
  host_->pageAddresses = {main_.base() + "/site/app/index.html"};
  main_.set("/site/app/index.html", {200, page("3.56.0")});
  call("GET", "/api/check");
  now_ += 7;
  // Time moves between the two checks, so each request carries its own "t=" value, and POST checks
  // just as GET does.
  call("POST", "/api/check");
  const auto seen = main_.requestsFor("/site/app/index.html");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].query, "t=" + std::to_string(now_ - 7));
  EXPECT_EQ(seen[1].query, "t=" + std::to_string(now_));
  EXPECT_EQ(seen[1].userAgent, "Tornavix");
  EXPECT_EQ(seen[1].cacheControl, "no-cache");
  // The page served now has no marker: `current` is empty.
  host_->page.set("<head></head>");
  EXPECT_EQ(call("GET", "/api/check"), Json({{"current", ""}, {"latest", "3.56.0"}, {"newer", true}}));
}

TEST_F(Updates, APageLongerThan40MiBIsRefusedWholeAndExactly40MiBIsTaken) {
  const std::string address = main_.base() + "/p.html";
  struct Case {
    SiteReply reply;
    std::string err;
  };
  // The length pads the body with 'x' to kPageCap or kPageCap+1 bytes. Exactly the cap is taken.
  // One byte more is refused whether or not a Content-Length announces it, as the chunked case
  // shows. A body cut at 3000 of a declared 5000 bytes reports both counts.
  const Case cases[] = {
      {{200, page("4.0"), kPageCap}, ""},
      {{200, page("4.0"), kPageCap + 1}, "the download is larger than 40 MiB"},
      {{200, page("4.0"), kPageCap + 1, SIZE_MAX, true}, "the download is larger than 40 MiB"},
      {{200, page("4.0"), 5000, 3000}, "the connection broke off after 3000 of 5000 bytes"},
  };
  for (const Case& k : cases) {
    main_.set("/p.html", k.reply);
    const Got got = fetchPage(*host_, address);
    EXPECT_EQ(got.err, k.err) << k.reply.length;
    if (k.err.empty()) {
      EXPECT_EQ(got.value.size(), kPageCap);
    }
  }
}

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
// An https site whose certificate no authority signed: the download is refused, never
// taken over an unchecked connection.
TEST_F(Updates, HttpsRefusesACertificateNobodyVouchesFor) {
  // A self-signed P-256 certificate is built at run time so that nothing but its lack of a trusted
  // signer can cause the refusal.
  EVP_PKEY* key = EVP_EC_gen("P-256");
  ASSERT_NE(key, nullptr);
  X509* cert = X509_new();
  // Version value 2 selects an X.509 v3 certificate, which the subject-alternative-name extension
  // requires.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from an hour ago until an hour ahead, so the date check cannot be what refuses it.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                             -1, -1, 0);
  // Issuer and subject are the same name, so the certificate vouches only for itself.
  X509_set_issuer_name(cert, name);
  // Made for this very address, so only the missing trust can refuse it.
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* alt = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
  X509_add_ext(cert, alt, -1);
  // X509_add_ext keeps its own copy, so the extension is freed here.
  X509_EXTENSION_free(alt);
  ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);
  {
    // The server lives in an inner scope so it is stopped and destroyed before the certificate and
    // key it was given are freed.
    httplib::SSLServer server(cert, key);
    server.Get("/app/index.html", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(page("9.9"), "text/html");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string address = "https://127.0.0.1:" + std::to_string(port) + "/app/index.html";
    const Got got = fetchPage(*host_, address);
    // The error names the full requested address, including the "t=" query taken from the fixed
    // clock.
    EXPECT_EQ(got.err,
              "the site's certificate could not be verified: " + address + "?t=" + std::to_string(now_));
    server.stop();
    serving.join();
  }
  X509_free(cert);
  EVP_PKEY_free(key);
}
#endif

TEST_F(Updates, UpdateStoresExactlyTheDownloadAndServesItWithTheDesktopFlag) {
  // Bytes that are not text, to see they arrive untouched.
  std::string offered = page("3.56.0") + std::string("\0\r\n\xFF", 4);
  main_.set("/app/index.html", {200, offered});
  // The explicit length of 4 keeps the embedded NUL, so the stored file is compared byte for byte
  // against text with NUL, CR, LF and 0xFF in it.
  EXPECT_EQ(call("POST", "/api/update"), Json({{"ok", true}, {"version", "3.56.0"}}));
  std::string stored;
  ASSERT_TRUE(readFile(joinPath(host_->dataFolder, "index.html"), stored));
  EXPECT_EQ(stored, offered);
  // The download goes to a temporary name first, and no file by that name may be left behind after
  // success.
  EXPECT_FALSE(exists(joinPath(host_->dataFolder, kNewPageName)));
  httplib::Client c("127.0.0.1", port_);
  // The served form differs from the stored file: the root adds the desktop flag, while the file
  // keeps the exact download.
  EXPECT_EQ(c.Get("/")->body, withDesktopFlag(offered));
  EXPECT_NE(logText().find("  updated the page to v3.56.0\r\n"), std::string::npos);
  EXPECT_EQ(call("GET", "/api/info")["page"], "3.56.0");
  // The next start serves the stored page.
  Host next(platform_, host_->dataFolder, false, kBuiltin, lib_);
  loadPage(next);
  EXPECT_EQ(next.page.get(), offered);
  EXPECT_EQ(c.Get("/api/update")->status, 405);
}

TEST_F(Updates, EveryRefusedUpdateLeavesTheStoredAndServedPageAsTheyWere) {
  struct Case {
    const char* name;
    SiteReply reply;
    std::string obstacle;  // a folder put in the way of this file
    std::string err;       // empty: any error text
    bool logged;
  };
  // The last two cases expect no "update failed" line with their error; the first four do. Their
  // error text is left open and only required to be non-empty.
  const Case cases[] = {
      {"not there", {404, "no"}, "", "404 Not Found", true},
      {"not a page", {200, "<html>Tornavix</html>"}, "", "the download is not a Tornavix page", true},
      {"cut short",
       {200, page("3.57"), 4096, 100},
       "",
       "the connection broke off after 100 of 4096 bytes",
       true},
      {"over 40 MiB", {200, page("3.57"), kPageCap + 1}, "", "the download is larger than 40 MiB", true},
      {"index.html.new cannot be written", {200, page("3.57")}, kNewPageName, "", false},
      {"index.html cannot be replaced", {200, page("3.57")}, kStoredPageName, "", false},
  };
  for (const Case& k : cases) {
    // Each case has its own data folder, named after the case, so leftovers from one case cannot
    // affect the next.
    const std::string data = (dir_ / k.name);
    Host host(platform_, data, false, kBuiltin, lib_);
    host.pageAddresses = {main_.base() + "/app/index.html"};
    makeDirs(data);
    writeFile(joinPath(data, "index.html"), page("3.56.5"));
    // A folder with an entry inside takes the file's place, so writing or renaming onto that name
    // fails.
    if (!k.obstacle.empty()) {
      std::error_code ec;
      fs::remove(joinPath(data, k.obstacle), ec);
      makeDirs(joinPath(joinPath(data, k.obstacle), "inside"));
    }
    loadPage(host);
    const std::string served = host.page.get();
    // The log is left out because a failure appends to it; every other file and folder must be
    // unchanged.
    const auto before = snapshot(data, kLogName);
    main_.set("/app/index.html", k.reply);

    // A per-case server is needed because this Host is not the fixture's; its bound port is stored
    // on the host.
    httplib::Server server;
    addRoutes(server, host);
    host.port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    httplib::Client c("127.0.0.1", host.port);
    const Json got = Json::parse(c.Post("/api/update", "", "text/plain")->body);
    server.stop();
    serving.join();

    EXPECT_EQ(got["ok"], false) << k.name;
    if (!k.err.empty()) {
      EXPECT_EQ(got["err"], k.err) << k.name;
    }
    EXPECT_FALSE(got["err"].get<std::string>().empty()) << k.name;
    EXPECT_EQ(host.page.get(), served) << k.name;
    EXPECT_EQ(snapshot(data, kLogName), before) << k.name;
    std::string log;
    readFile(host.log.path(), log);
    EXPECT_EQ(log.find("  update failed: " + got["err"].get<std::string>() + "\r\n") != std::string::npos,
              k.logged)
        << k.name << ": " << log;
  }
}

TEST_F(Updates, TheNewestHostVersionIsTrimmedAndCachedForAnHour) {
  // The version's spaces and newline are trimmed and extra keys are ignored.
  offerApp(R"({"app":"  1.9 \n","other":[1,2]})");
  EXPECT_EQ(latestExe(*host_).value, "1.9");
  auto seen = main_.requestsFor("/app.json");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].query, "t=" + std::to_string(now_));
  EXPECT_EQ(seen[0].userAgent, "Tornavix");
  // The cache records the download address on the site that answered, so the later download goes
  // to the same base.
  EXPECT_EQ(host_->exeCache.address, main_.base() + "/Tornavix.exe");

  // The site changes, but for the next hour the cache answers without asking.
  offerApp(R"({"app":"2.0"})");
  // One second short of kExeCacheSeconds, the cache still answers 1.9 and the site is not asked.
  now_ += kExeCacheSeconds - 1;
  EXPECT_EQ(call("GET", "/api/exe"), Json({{"exe", "1.8"}, {"latest", "1.9"}, {"newer", true}}));
  EXPECT_EQ(main_.requestsFor("/app.json").size(), 1u);
  // At exactly kExeCacheSeconds the entry has expired, so the site is asked again and 2.0 appears.
  now_ += 1;
  EXPECT_EQ(call("GET", "/api/exe"), Json({{"exe", "1.8"}, {"latest", "2.0"}, {"newer", true}}));
  EXPECT_EQ(main_.requestsFor("/app.json").size(), 2u);
  now_ += kExeCacheSeconds;
  offerApp(R"({"app":"1.8"})");
  EXPECT_EQ(call("GET", "/api/exe"), Json({{"exe", "1.8"}, {"latest", "1.8"}, {"newer", false}}));
}

TEST_F(Updates, AFailedHostCheckLeavesTheCacheEmptySoTheNextAsksAgain) {
  struct Case {
    const char* name;
    std::optional<SiteReply> main, backup;
    std::string err;
  };
  // Empty versions on both sites give a generic error. Otherwise the last error wins, and a blank
  // version on the backup does not hide main's 404. An array is not an object, a number is not
  // text, and kAppJsonCap+1 bytes is over the limit.
  const Case cases[] = {
      {"every version empty", SiteReply{200, R"({"app":""})"}, SiteReply{200, R"({"sha256":null})"},
       "the Tornavix site didn't answer"},
      {"both fail: the last one's error", SiteReply{500, ""}, std::nullopt, "404 Not Found"},
      {"an empty version does not hide an error", std::nullopt, SiteReply{200, R"({"app":" "})"},
       "404 Not Found"},
      {"not JSON", SiteReply{200, "<html>"}, SiteReply{200, "[1]"}, "app.json is not a JSON object"},
      {"app is not text", std::nullopt, SiteReply{200, R"({"app":1.9})"}, "app.json: app is not text"},
      {"over 64 KiB", std::nullopt, SiteReply{200, R"({"app":"1.9"})", kAppJsonCap + 1},
       "app.json is larger than 64 KiB"},
  };
  for (const Case& k : cases) {
    TestSite main, backup;
    if (k.main) main.set("/app.json", *k.main);
    if (k.backup) backup.set("/app.json", *k.backup);
    host_->sites = {main.base(), backup.base()};
    // Failures are not cached: both sites are asked on each round, so their request counts equal
    // the round.
    for (int round = 1; round <= 2; ++round) {
      EXPECT_EQ(call("GET", "/api/exe"), Json({{"exe", "1.8"}, {"err", k.err}})) << k.name;
      EXPECT_FALSE(host_->exeCache.valid) << k.name;
      EXPECT_EQ(main.requestsFor("/app.json").size(), size_t(round)) << k.name;
      EXPECT_EQ(backup.requestsFor("/app.json").size(), size_t(round)) << k.name;
    }
  }
}

TEST_F(Updates, EveryRefusedExecutableLeavesTheRunningOneInPlace) {
  const std::string exe = installRunning();
  // The messages below show kExeMinimum + 10 = 1048586, so kExeMinimum is 1048576 and `good` is
  // 2097152 bytes.
  const std::string good = program(2 * kExeMinimum);
  struct Case {
    const char* name;
    SiteReply reply;
    std::string app;  // "app.json" on the main site
    std::string err;
  };
  // The 921600-byte program is below the minimum size. The 2097152-byte file lacks the system's
  // mark. A digest of `good` plus one byte can never match `good`.
  const Case cases[] = {
      {"900 KiB",
       {200, program(921600)},
       R"({"app":"1.9"})",
       "that download isn't a Linux program (921600 bytes)"},
      {"the other system's program",
       {200, "MZ" + std::string(2097150, 'w')},
       R"({"app":"1.9"})",
       "that download isn't a Linux program (2097152 bytes)"},
      {"cut short",
       {200, good, 0, kExeMinimum + 10},
       R"({"app":"1.9"})",
       "download stopped: the connection broke off after 1048586 of 2097152 bytes"},
      {"over 80 MiB", {200, good, kExeCap + 1}, R"({"app":"1.9"})", "the download is larger than 80 MiB"},
      {"over 80 MiB in chunks",
       {200, good, kExeCap + 1, SIZE_MAX, true},
       R"({"app":"1.9"})",
       "the download is larger than 80 MiB"},
      {"not the digest app.json gives",
       {200, good},
       R"({"app":"1.9","sha256":")" + sha256Hex(good + "x") + "\"}",
       "the download does not match the sha256 in app.json"},
      {"not there", {404, "no"}, R"({"app":"1.9"})", "the update site said 404 Not Found"},
  };
  const auto before = snapshot(dir_ / "bin");
  for (const Case& k : cases) {
    // The cache is cleared so each case's app.json is read; otherwise the first case's answer
    // would be reused for the hour.
    host_->exeCache = {};
    offerApp(k.app);
    main_.set("/Tornavix.exe", k.reply);
    const Installed got = installExe(*host_);
    EXPECT_EQ(got.err, k.err) << k.name;
    EXPECT_EQ(snapshot(dir_ / "bin"), before) << k.name;
    EXPECT_EQ(host_->pendingApp.get(), "") << k.name;
  }
  // A closed port makes the connection itself fail. Only the start of the message is fixed because
  // it contains the port.
  Env url("TORNAVIX_EXE_URL", ("http://127.0.0.1:" + std::to_string(closedPort()) + "/Tornavix.exe").c_str());
  const Installed unreachable = installExe(*host_);
  EXPECT_TRUE(
      unreachable.err.starts_with("could not reach the update site: could not connect: http://127.0.0.1:"))
      << unreachable.err;
  EXPECT_EQ(snapshot(dir_ / "bin"), before);
}

TEST_F(Updates, AFailedSwapPutsTheRunningExecutableBack) {
  const std::string exe = installRunning();
  offerApp(R"({"app":"1.9"})");
  main_.set("/Tornavix.exe", {200, program(2 * kExeMinimum)});
  const auto before = snapshot(dir_ / "bin");
  // The rename that fails: the first (running → ".old") or the second (".new" → running).
  for (int failing : {1, 2}) {
    int calls = 0;
    // Each rename goes through this counter, so exactly the first or the second one fails and the
    // rest use the real renameOver.
    const Installed got = installExe(*host_, [&](const std::string& from, const std::string& to) {
      return ++calls == failing ? std::string("injected") : renameOver(from, to);
    });
    EXPECT_EQ(got.err, failing == 1 ? "can't replace Tornavix.exe: injected"
                                    : "can't put the new Tornavix.exe in place: injected");
    // Either failure leaves the folder as before: after the second, the running file is back from
    // ".old".
    EXPECT_EQ(snapshot(dir_ / "bin"), before) << failing;
  }
  // ".new" cannot be written: a folder is in the way.
  makeDirs(joinPath(exe + ".new", "inside"));
  const auto blocked = snapshot(dir_ / "bin");
  const Installed got = installExe(*host_);
  EXPECT_TRUE(got.err.starts_with("can't write next to Tornavix.exe (cannot write " + exe + ".new: "));
  EXPECT_TRUE(got.err.ends_with(") \xE2\x80\x93 is it in a protected folder?")) << got.err;
  EXPECT_EQ(snapshot(dir_ / "bin"), blocked);
  EXPECT_EQ(host_->pendingApp.get(), "");
}

TEST_F(Updates, InstallSwapsTheExecutableAndASecondCallDownloadsNothing) {
  const std::string exe = installRunning();
  // The host found itself through a link: the file it links to is replaced.
  const std::string link = dir_ / "tornavix-link";
  // The host finds itself through a link. The install must replace the file the link points to and
  // leave the link as a link.
  fs::create_symlink(exe, link);
  platform_.exe = link;
  const std::string fresh = program(2 * kExeMinimum + 3, 'N');
  std::string digest = sha256Hex(fresh);
  // The digest is upper-cased to show that the comparison with app.json ignores case.
  for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  offerApp(R"({"app":"1.9","sha256":")" + digest + "\"}");
  main_.set("/Tornavix.exe", {200, fresh});

  httplib::Client c("127.0.0.1", port_);
  for (const char* path : {"/api/apprestart", "/api/exeinstall"}) {
    auto res = c.Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 405) << path;
    EXPECT_EQ(res->body, "POST only\n") << path;
  }
  // Before any install, no app is waiting, so a restart is refused.
  EXPECT_EQ(call("POST", "/api/apprestart"), Json({{"ok", false}, {"err", "no new app waiting"}}));
  EXPECT_EQ(call("POST", "/api/exeinstall"), Json({{"ok", true}, {"version", "1.9"}}));
  std::string now;
  readFile(exe, now);
  EXPECT_EQ(now, fresh);
  std::string old;
  readFile(exe + ".old", old);
  EXPECT_EQ(old, kOldExe);
  EXPECT_FALSE(exists(exe + ".new"));
  EXPECT_EQ(fs::status(exe).permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(host_->restartExe.get(), exe);
  EXPECT_EQ(host_->appRestart.load(), 1);
  EXPECT_EQ(call("GET", "/api/info")["pendingApp"], "1.9");
  const auto downloads = main_.requestsFor("/Tornavix.exe");
  ASSERT_EQ(downloads.size(), 1u);
  // Unlike the page and app.json, the executable is requested with no "t=" query.
  EXPECT_EQ(downloads[0].query, "");
  EXPECT_EQ(downloads[0].userAgent, "Tornavix");
  const std::string line =
      "  downloaded Tornavix.exe (app 1.9) \xE2\x80\x93 it starts when this window closes\r\n";
  EXPECT_NE(logText().find(line), std::string::npos);

  // The new program waits for its restart: nothing more is downloaded.
  host_->appRestart = 0;
  EXPECT_EQ(call("POST", "/api/exeinstall"), Json({{"ok", true}, {"version", "1.9"}}));
  EXPECT_EQ(main_.requestsFor("/Tornavix.exe").size(), 1u);
  EXPECT_EQ(main_.requestsFor("/app.json").size(), 1u);
  EXPECT_EQ(host_->appRestart.load(), 1);
  host_->appRestart = 0;
  EXPECT_EQ(call("POST", "/api/apprestart"), Json({{"ok", true}, {"version", "1.9"}}));
  EXPECT_EQ(host_->appRestart.load(), 1);
}

TEST_F(Updates, TheExeUrlVariableWinsOverTheSiteList) {
  const std::string exe = installRunning();
  offerApp(R"({"app":"2.1"})");
  // A program of exactly kExeMinimum bytes is accepted.
  main_.set("/Tornavix.exe", {200, program(kExeMinimum, 'm')});
  backup_.set("/builds/other.exe", {200, program(kExeMinimum, 'o')});
  Env url("TORNAVIX_EXE_URL", (backup_.base() + "/builds/other.exe").c_str());
  const Installed got = installExe(*host_);
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.version, "2.1");
  std::string now;
  readFile(exe, now);
  EXPECT_EQ(now, program(kExeMinimum, 'o'));
  // The variable's address is used alone; the version still comes from main's app.json.
  EXPECT_TRUE(main_.requestsFor("/Tornavix.exe").empty());
}

TEST_F(Updates, AFailedInstallIsLoggedAndTheSiteFallsBackToTheFirstBase) {
  // No site offers app.json, so there is no version, yet the download still goes to main, the
  // first base.
  installRunning();
  // No host version anywhere: the download still comes from the first base.
  EXPECT_EQ(call("POST", "/api/exeinstall"),
            Json({{"ok", false}, {"err", "the update site said 404 Not Found"}}));
  EXPECT_EQ(main_.requestsFor("/Tornavix.exe").size(), 1u);
  EXPECT_NE(logText().find("  app update failed: the update site said 404 Not Found\r\n"), std::string::npos);
  EXPECT_EQ(host_->appRestart.load(), 0);
}

}  // namespace
}  // namespace tvx::host
