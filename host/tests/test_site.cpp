/*
 * Runs a small HTTP server on a free loopback port that answers GET for any path with the reply
 * set for that path, or 404, and records each request's path, query, User-Agent and Cache-Control.
 * A reply can be padded to a declared length, sent chunked, redirected through Location, or cut
 * off part way. The handler runs on httplib's threads, so it shares one mutex with set and
 * requests.
 */
#include "host/tests/test_site.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace tvx::host {

TestSite::TestSite() {
  server_.Get(R"(.*)", [this](const httplib::Request& req, httplib::Response& res) {
    SiteReply reply;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const size_t q = req.target.find('?');
      // The query is everything after the first '?', and empty when there is none.
      seen_.push_back({req.path, q == std::string::npos ? std::string() : req.target.substr(q + 1),
                       req.get_header_value("User-Agent"), req.get_header_value("Cache-Control")});
      auto it = replies_.find(req.path);
      if (it == replies_.end()) {
        res.status = 404;
        res.set_content("404 page not found\n", "text/plain");
        return;
      }
      // The reply is copied under the lock so it is sent without holding the mutex while set may
      // change the stored one.
      reply = it->second;
    }
    res.status = reply.status;
    if (!reply.location.empty()) res.set_header("Location", reply.location);
    // Shared so the content providers, which httplib calls after this handler returns, keep the
    // reply alive.
    const auto shared = std::make_shared<SiteReply>(std::move(reply));
    // The body is padded with 'x' up to the declared length: a body "ab" with length 5 is sent as
    // "abxxx".
    const size_t length = std::max(shared->length, shared->body.size());
    // Sends the body from `offset` in pieces; false (the connection closes) at the cut.
    const auto send = [shared, length](size_t offset, httplib::DataSink& sink) {
      // Reaching cutAt ends the sending and closes the connection before the full length arrives.
      if (offset >= shared->cutAt) return false;
      // Each piece is at most 64 KiB and never runs past the length or the cut.
      const size_t end = std::min({length, offset + 65536, shared->cutAt});
      std::string piece(end - offset, 'x');
      if (offset < shared->body.size()) {
        const size_t n = std::min(shared->body.size(), end) - offset;
        piece.replace(0, n, shared->body, offset, n);
      }
      return sink.write(piece.data(), piece.size());
    };
    if (shared->chunked) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [send, length](size_t offset, httplib::DataSink& sink) {
                                         // A chunked reply ends with done() once the length is
                                         // reached.
                                         if (offset >= length) {
                                           sink.done();
                                           return true;
                                         }
                                         return send(offset, sink);
                                       });
    } else if (length == 0) {
      // httplib asserts on an empty content provider.
      res.set_content("", "application/octet-stream");
    } else {
      res.set_content_provider(
          length, "application/octet-stream",
          [send](size_t offset, size_t, httplib::DataSink& sink) { return send(offset, sink); });
    }
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestSite::~TestSite() {
  server_.stop();
  thread_.join();
}

std::string TestSite::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

void TestSite::set(const std::string& path, SiteReply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_[path] = std::move(reply);
}

// A copy taken under the lock, so callers can read it while requests keep arriving.
std::vector<SiteRequest> TestSite::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return seen_;
}

std::vector<SiteRequest> TestSite::requestsFor(const std::string& path) const {
  std::vector<SiteRequest> out;
  for (const SiteRequest& r : requests()) {
    if (r.path == path) out.push_back(r);
  }
  return out;
}

int closedPort() {
  // A port the system just gave out and took back: nothing listens there.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The zeroed port asks the system for a free one, which getsockname reads back before the socket
  // is closed.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace tvx::host
