// The updates' GET through cpp-httplib, on POSIX systems. https needs a build with OpenSSL;
// its certificates are always checked, and an https address never falls back to http.
#include <httplib.h>

#include <chrono>

#include "host/http.h"

namespace tvx::host {
namespace {

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
constexpr bool kHttps = true;
#else
constexpr bool kHttps = false;
#endif

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string reasonOf(httplib::Error error) {
  switch (error) {
    case httplib::Error::Connection:
      return "could not connect";
    case httplib::Error::ConnectionTimeout:
      return "no connection within the time allowed";
    case httplib::Error::Read:
      return "the connection broke off";
    case httplib::Error::Write:
      return "the request could not be sent";
    case httplib::Error::SSLConnection:
      return "no secure connection could be made";
    case httplib::Error::SSLLoadingCerts:
      return "the system's certificates could not be loaded";
    case httplib::Error::SSLServerVerification:
      return "the site's certificate could not be verified";
    default:
      return "the request failed (" + httplib::to_string(error) + ")";
  }
}

}  // namespace

HttpAnswer httplibGet(const HttpRequest& request) {
  using Clock = std::chrono::steady_clock;
  // One deadline covers the whole chain of redirects and the body; each connection also gets the
  // full timeout for connecting, reading and writing.
  const auto deadline = Clock::now() + std::chrono::seconds(request.timeoutSeconds);
  HttpAnswer out;
  std::string address = request.address;
  // A new client is made for each hop because a redirect can lead to another host or port.
  for (int hop = 0;; ++hop) {
    const WebAddress at = parseAddress(address);
    if (!at.ok) {
      out.err = "not a web address: " + address;
      return out;
    }
    // Returns with the default outcome, unreachable.
    if (at.https && !kHttps) {
      out.err = "this build cannot use https: " + address;
      return out;
    }
    httplib::Client client(std::string(at.https ? "https://" : "http://") + at.host + ":" +
                           std::to_string(at.port));
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    client.enable_server_certificate_verification(true);
#endif
    client.set_follow_location(false);  // followed below, never from https down to http
    client.set_keep_alive(false);
    client.set_connection_timeout(request.timeoutSeconds, 0);
    client.set_read_timeout(request.timeoutSeconds, 0);
    client.set_write_timeout(request.timeoutSeconds, 0);
    httplib::Headers headers(request.headers.begin(), request.headers.end());

    bool headed = false;  // the status and headers arrived
    bool over = false;
    bool late = false;
    int status = 0;
    std::string reason, location;
    uint64_t declared = 0;
    bool hasLength = false;
    std::string body;
    auto res = client.Get(
        at.target, headers,
        [&](const httplib::Response& r) {
          headed = true;
          status = r.status;
          reason = r.reason;
          if (status != 200) {
            location = r.get_header_value("Location");
            return false;  // the body of any other answer is not wanted
          }
          if (r.has_header("Content-Length")) {
            hasLength = true;
            // strtoull reads a non-numeric length as 0, so any body that follows then fails the
            // length comparison below and is reported as stopped.
            declared = std::strtoull(r.get_header_value("Content-Length").c_str(), nullptr, 10);
            // Refused before a byte of it is read.
            if (declared > request.cap) {
              over = true;
              return false;
            }
            // declared is already at most the cap here, so the reservation is bounded by it.
            body.reserve(declared);
          }
          return true;
        },
        [&](const char* data, size_t n) {
          // The deadline is checked only as chunks arrive; a connection that stalls is ended by
          // the read timeout instead.
          if (Clock::now() > deadline) {
            late = true;
            return false;
          }
          // The body never exceeds the cap, so the subtraction cannot wrap; with a cap of 100 and
          // 90 bytes held, a 20-byte chunk is refused, and with the default cap of 0 any non-empty
          // body is refused.
          if (n > request.cap - body.size()) {
            over = true;
            return false;
          }
          body.append(data, n);
          return true;
        });
    // Tested first, because cpp-httplib sees a refused body as a cancelled request.
    if (over) {
      out.outcome = HttpOutcome::tooLarge;
      return out;
    }
    // No headers arrived, so the outcome stays unreachable and the error text comes from
    // cpp-httplib.
    if (!headed) {
      out.err = reasonOf(res.error()) + ": " + address;
      return out;
    }
    out.status = status;
    out.statusLine = statusLine(status, reason);
    // A redirect without a Location falls through and is reported as answered with its own status.
    if (status != 200 && isRedirect(status) && !location.empty()) {
      const std::string next = resolveLocation(address, location);
      // hop counts the redirects already followed, so ten are followed and the eleventh makes the
      // GET give up.
      if (hop >= kMaxRedirects) {
        out.outcome = HttpOutcome::unreachable;
        out.err = "too many redirects: " + request.address;
        return out;
      }
      // A move from http up to https is allowed, but a move from https down to http is refused.
      if (at.https && !next.starts_with("https:")) {
        out.outcome = HttpOutcome::unreachable;
        out.err = "the site sent an https request on to an insecure address: " + next;
        return out;
      }
      address = next;
      continue;
    }
    if (status != 200) {
      out.outcome = HttpOutcome::answered;
      return out;
    }
    // late can only be set while a 200 body is being received, so it is tested only after the
    // status is known to be 200.
    if (late) {
      out.outcome = HttpOutcome::stopped;
      out.err = "no whole answer within " + std::to_string(request.timeoutSeconds) + " s";
      return out;
    }
    // Without a Content-Length, a failed result is the only sign that the body broke off.
    if (!res || (hasLength && body.size() != declared)) {
      out.outcome = HttpOutcome::stopped;
      out.err = "the connection broke off after " + std::to_string(body.size()) +
                (hasLength ? " of " + std::to_string(declared) : std::string()) + " bytes";
      return out;
    }
    out.outcome = HttpOutcome::answered;
    out.body = std::move(body);
    return out;
  }
}

}  // namespace tvx::host
