/*
 * Parses and resolves web addresses for the update client by hand, and formats status lines with
 * cpp-httplib's table of reason phrases. parseAddress returns ok false as soon as it rejects any
 * part of the address; resolveLocation relies on that to tell an absolute Location from a relative
 * one.
 */
#include "host/http.h"

#include <httplib.h>

#include <cctype>

namespace tvx::host {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

WebAddress parseAddress(const std::string& address) {
  WebAddress out;
  const size_t colon = address.find("://");
  if (colon == std::string::npos) return out;
  const std::string scheme = lower(address.substr(0, colon));
  if (scheme != "http" && scheme != "https") return out;
  out.https = scheme == "https";
  const size_t from = colon + 3;
  size_t end = address.find_first_of("/?#", from);
  if (end == std::string::npos) end = address.size();
  std::string authority = address.substr(from, end - from);
  // A user name before the host is not something the site list ever holds.
  if (authority.find('@') != std::string::npos) return out;
  out.port = out.https ? 443 : 80;
  const size_t close = authority.rfind(']');
  const size_t portColon = authority.rfind(':');
  // A colon counts as a port separator only after the closing bracket of an IPv6 host, so "[::1]"
  // keeps its colons while "[::1]:8080" gets port 8080.
  if (portColon != std::string::npos && (close == std::string::npos || portColon > close)) {
    const std::string port = authority.substr(portColon + 1);
    authority.resize(portColon);
    // At most five digits keeps stoi from overflowing; "99999" passes this test but fails the
    // range check that follows.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
      return out;
    out.port = std::stoi(port);
    if (out.port < 1 || out.port > 65535) return out;
  }
  if (authority.empty()) return out;
  out.host = authority;
  std::string target = address.substr(end);
  if (const size_t hash = target.find('#'); hash != std::string::npos) target.resize(hash);
  if (target.empty() || target[0] != '/') target.insert(0, "/");
  out.target = target;
  out.ok = true;
  return out;
}

std::string resolveLocation(const std::string& from, const std::string& location) {
  if (parseAddress(location).ok) return location;
  const WebAddress base = parseAddress(from);
  const std::string origin =
      std::string(base.https ? "https://" : "http://") + base.host + ":" + std::to_string(base.port);
  if (location.starts_with("//")) return std::string(base.https ? "https:" : "http:") + location;
  if (location.starts_with("/")) return origin + location;
  // Relative to the folder of the path that answered.
  std::string path = base.target.substr(0, base.target.find('?'));
  // The target always starts with "/", so this keeps the path through its last slash; from
  // "/app/index.html?v=2", the location "x.json" becomes "/app/x.json".
  path.resize(path.rfind('/') + 1);
  return origin + path + location;
}

std::string statusLine(int status, const std::string& reason) {
  return std::to_string(status) + " " + (reason.empty() ? httplib::detail::status_message(status) : reason);
}

}  // namespace tvx::host
