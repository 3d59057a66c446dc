#pragma once
// One GET from the product's web site: the small HTTP client interface the updates use. The
// platform layer answers it (cpp-httplib on POSIX, WinHTTP on Windows).
#include <string>
#include <utility>
#include <vector>

namespace tvx::host {

/// A GET: where, with which headers, for how long at most and how much body at most.
struct HttpRequest {
  std::string address;  // an http:// or https:// address, query included
  std::vector<std::pair<std::string, std::string>> headers;
  int timeoutSeconds = 30;  // for the whole request, connecting to the last byte
  size_t cap = 0;           // the most body bytes taken; a longer body is refused whole
};

/// How a GET ended.
enum class HttpOutcome {
  answered,     // a status arrived; the body is whole when the status is 200
  unreachable,  // no answer: no connection, a refused certificate, a bad address
  stopped,      // the answer broke off (or ran out of time) before its body was whole
  tooLarge,     // the body is longer than the cap; nothing of it is kept
};

/// What a GET gave.
struct HttpAnswer {
  HttpOutcome outcome = HttpOutcome::unreachable;
  int status = 0;
  std::string statusLine;  // code and reason, "404 Not Found"
  std::string body;        // only for status 200
  std::string err;         // why, for unreachable and stopped
};

/// An address taken apart; `ok` is false when it is not an http or https address.
struct WebAddress {
  bool ok = false;
  bool https = false;
  std::string host;    // as written, brackets of an IPv6 address included
  int port = 0;        // the scheme's own when none is written
  std::string target;  // path and query, at least "/"
};

/// Takes an address apart: scheme, host, port and target.
WebAddress parseAddress(const std::string& address);

/// Where a redirect's Location leads from the address that answered with it.
std::string resolveLocation(const std::string& from, const std::string& location);

/// The status line as the updates report it: the code and the server's reason, or the
/// usual reason of that code when the server sent none ("404 Not Found").
std::string statusLine(int status, const std::string& reason);

/// Redirects followed at most before a GET gives up.
inline constexpr int kMaxRedirects = 10;

#ifndef _WIN32
/// The GET through cpp-httplib; https only in builds with OpenSSL, certificates always checked.
HttpAnswer httplibGet(const HttpRequest& request);
#endif

}  // namespace tvx::host
