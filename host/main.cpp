// Tornavix desktop host: serves the page on the loopback address.
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/embedded.h"
#include "host/server.h"

int main() {
  using namespace tvx::host;
  PageStore page{std::string(builtinPage())};
  httplib::Server server;
  addRoutes(server, page);
  // Test seam: the browser tests run their own host beside a running copy.
  int port = kListenPort;
  if (const char* testPort = std::getenv("TORNAVIX_TEST_PORT")) port = std::atoi(testPort);
  if (!server.bind_to_port(kListenHost, port)) {
    std::fprintf(stderr, "Tornavix: the address %s:%d is taken\n", kListenHost, port);
    return 1;
  }
  std::printf("Tornavix serves http://%s:%d/\n", kListenHost, port);
  std::fflush(stdout);
  server.listen_after_bind();
  return 0;
}
