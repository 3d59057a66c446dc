#pragma once
// A stand-in for the product's web site on 127.0.0.1: each test sets what a path answers
// (a status, a body, a body cut short of its length, a body sent in chunks) and reads back
// every request the site saw.
#include <httplib.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tvx::host {

/// What the site answers for one path.
struct SiteReply {
  SiteReply(int status_ = 200, std::string body_ = {}, size_t length_ = 0, size_t cutAt_ = SIZE_MAX,
            bool chunked_ = false, std::string location_ = {})
      : status(status_),
        body(std::move(body_)),
        length(length_),
        cutAt(cutAt_),
        chunked(chunked_),
        location(std::move(location_)) {}
  int status;
  std::string body;      // the bytes, or their beginning when `length` is larger
  size_t length;         // the whole length, padded with 'x' past `body`; 0: the body's own
  size_t cutAt;          // the connection closes after this many bytes of the body
  bool chunked;          // sent in chunks, without a Content-Length
  std::string location;  // a Location header, for redirects
};

/// One request as the site received it.
struct SiteRequest {
  std::string path;   // without the query
  std::string query;  // after "?", empty when none
  std::string userAgent;
  std::string cacheControl;
};

class TestSite {
 public:
  TestSite();
  ~TestSite();
  TestSite(const TestSite&) = delete;
  TestSite& operator=(const TestSite&) = delete;

  /// "http://127.0.0.1:PORT", no trailing slash.
  std::string base() const;
  /// What `path` answers from now on; paths never set answer 404.
  void set(const std::string& path, SiteReply reply);
  /// The requests seen so far, oldest first.
  std::vector<SiteRequest> requests() const;
  /// The requests seen for one path.
  std::vector<SiteRequest> requestsFor(const std::string& path) const;

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, SiteReply> replies_;
  std::vector<SiteRequest> seen_;
};

/// A port on 127.0.0.1 where nothing listens.
int closedPort();

}  // namespace tvx::host
