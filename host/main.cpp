// Tornavix desktop host: serves the page on the loopback address and shows it in an
// app-mode browser window.
#include <cstdio>
#include <cstdlib>

#include "host/app.h"
#include "host/embedded.h"

int main() {
  using namespace tvx::host;
  StartOptions options;
  // Test seam: the browser tests run their own hosts beside a running copy.
  if (const char* testPort = std::getenv("TORNAVIX_TEST_PORT"); testPort && *testPort) {
    options.port = std::atoi(testPort);
  }
  auto platform = systemPlatform();
  const int code = runHost(*platform, builtinPage(), libraryFiles(), options);
  // Exiting ends every task, the server's included, without waiting for them.
  std::fflush(nullptr);
  std::_Exit(code);
}
