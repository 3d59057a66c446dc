#include "host/server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

namespace tvx::host {
namespace {

TEST(DesktopFlag, GoesAfterTheFirstHeadOnly) {
  EXPECT_EQ(withDesktopFlag("<html><head><title>x</title></head><head>"),
            "<html><head><script>window.TORNAVIX_DESKTOP=1</script><title>x</title></head><head>");
  EXPECT_EQ(withDesktopFlag("<html><HEAD></html>"), "<html><HEAD></html>");
}

class RootRoute : public testing::Test {
 protected:
  void SetUp() override {
    addRoutes(server_, page_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void TearDown() override {
    server_.stop();
    thread_.join();
  }
  PageStore page_{"<!doctype html><head><!-- const VERSION='1.2.3' --></head>"};
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

TEST_F(RootRoute, ServesThePageOnlyAtItsTwoPaths) {
  httplib::Client client("127.0.0.1", port_);
  for (const char* path : {"/", "/index.html"}) {
    auto res = client.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_EQ(res->body, "<!doctype html><head><script>window.TORNAVIX_DESKTOP=1</script><!-- const VERSION='1.2.3' --></head>");
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  }
  for (const char* path : {"/index.htm", "/app", "/favicon.ico", "/lib/"}) {
    auto res = client.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
    EXPECT_EQ(res->body, "404 page not found\n") << path;
  }
  auto post = client.Post("/", "x", "text/plain");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 200);
}

}  // namespace
}  // namespace tvx::host
