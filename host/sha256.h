#pragma once
// SHA-256, to check a downloaded executable against the digest the web site publishes.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvx::host {

/// Hashes bytes fed in pieces; `digest` ends it.
class Sha256 {
 public:
  Sha256();
  /// Adds more bytes to the message.
  void update(std::string_view bytes);
  /// The 32-byte digest of everything added.
  std::array<uint8_t, 32> digest();

 private:
  void block(const uint8_t* p);
  std::array<uint32_t, 8> h_;
  std::array<uint8_t, 64> buffer_{};
  size_t buffered_ = 0;
  uint64_t length_ = 0;  // bytes added so far
};

/// The SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

}  // namespace tvx::host
