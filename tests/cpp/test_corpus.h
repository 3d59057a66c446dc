// The shared corpus of real programs from other controls, for the tests that read it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tvx::testing {

/// The corpus folder, or nothing when this checkout has none: the test then skips on a
/// developer's machine, but under CI (CI=true), where the corpus is always checked out, it
/// also fails, so a moved folder cannot turn the corpus tests into silent passes.
inline std::optional<std::filesystem::path> corpusDir() {
  const std::filesystem::path dir = TORNAVIX_CORPUS_DIR;
  if (std::filesystem::is_directory(dir)) return dir;
  const char* ci = std::getenv("CI");
  if (ci != nullptr && std::string_view(ci) == "true") {
    ADD_FAILURE() << "no corpus at " << dir << " (CI=true needs it)";
  }
  return std::nullopt;
}

}  // namespace tvx::testing
