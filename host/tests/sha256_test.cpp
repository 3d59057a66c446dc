/*
 * Checks the SHA-256 implementation against standard digests, both in one call and fed in uneven
 * pieces through update. When OpenSSL is built in, it also checks against OpenSSL's digest for
 * every message length from 0 to 300 bytes.
 */
#include "host/sha256.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
#include <openssl/sha.h>
#endif

namespace tvx::host {
namespace {

// Lowercase hex of a digest, high nibble first: the byte 0xab gives "ab".
std::string hex(const std::array<uint8_t, 32>& digest) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : digest) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The SHA-256 examples of FIPS 180 and its companion test vectors.
TEST(Sha256, MatchesTheStandardsTestVectors) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopq"
       "rst"
       "nopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(sha256Hex(k.message), k.digest) << k.message.substr(0, 20);
    // The same message fed in uneven pieces, across block boundaries.
    Sha256 pieces;
    // Piece sizes follow step = step·3 mod 127 + 1, giving 1, 4, 13, 40, 121, 110, 77 and so on,
    // always between 1 and 127, so pieces start and end at many offsets within the 64-byte blocks.
    for (size_t at = 0, step = 1; at < k.message.size(); at += step, step = step * 3 % 127 + 1) {
      pieces.update(std::string_view(k.message).substr(at, step));
    }
    EXPECT_EQ(hex(pieces.digest()), k.digest) << k.message.substr(0, 20);
  }
}

#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
// Every length around the padding's edges, and random messages, against OpenSSL's.
TEST(Sha256, AgreesWithOpenSslOnEveryLengthUpTo300) {
  // A fixed seed makes the random bytes the same on every run.
  std::mt19937 random(7);
  std::string message;
  // Each pass checks the current message and then appends one random byte, so every length up to
  // 300 is checked, including the 55, 56 and 64-byte edges where padding needs an extra block.
  for (size_t n = 0; n <= 300; ++n) {
    std::array<uint8_t, 32> want{};
    SHA256(reinterpret_cast<const unsigned char*>(message.data()), message.size(), want.data());
    ASSERT_EQ(sha256Hex(message), hex(want)) << n << " bytes";
    message += static_cast<char>(random());
  }
}
#endif

}  // namespace
}  // namespace tvx::host
