/*
 * Builds the test platform on the system's real one, and gives tests a temporary folder made with
 * mkdtemp and removed, with its contents, when it goes out of scope.
 */
#include "host/tests/test_platform.h"

#include <stdlib.h>

#include <filesystem>

namespace tvx::host {

TestPlatform::TestPlatform() : real_(systemPlatform()) {}

bool TestPlatform::onScreen(const Rect& r) {
  for (const Rect& m : monitors) {
    // Rectangles overlap only when they cross on both axes; edges that merely touch, where one's
    // right equals another's left, do not count.
    if (r.left < m.right && m.left < r.right && r.top < m.bottom && m.top < r.bottom) return true;
  }
  return false;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tornavix-test-XXXXXX").string();
  path_ = mkdtemp(pattern.data());
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::operator/(const std::string& name) const {
  return (std::filesystem::path(path_) / name).string();
}

}  // namespace tvx::host
