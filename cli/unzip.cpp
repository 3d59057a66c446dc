/*
 * Reads chosen entries of a ZIP archive held in memory. It finds the end record by scanning
 * backwards from the end of the buffer, then walks the central directory that record points at.
 * For each entry the caller's predicate accepts, it follows the local header to the data, copies
 * it (stored) or inflates it with zlib (deflated), and checks its CRC-32. Every failure returns
 * Damaged with a message and no entries, so a result never mixes good entries with an error. The
 * little-endian readers expect their offsets to be checked against the buffer already.
 */
#include "cli/unzip.h"

#include <zlib.h>

#include <cstdint>

namespace tvx::cli {
namespace {

// A part that would unpack to more than this is refused: a workbook's XML is far smaller.
constexpr std::uint64_t kMaxEntry = 512ull << 20;

// Little-endian: bytes 0x50 then 0x4B give 0x4B50. The caller must have checked that at + 1 lies
// inside b.
std::uint32_t read16(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}

// The low half is at `at` and the high half at `at + 2`, so four bytes from `at` must be in range.
std::uint32_t read32(std::string_view b, std::size_t at) { return read16(b, at) | read16(b, at + 2) << 16; }

// Negative window bits select raw deflate, with no zlib header, as ZIP stores it. The output
// buffer is exactly the declared size, so data that unpacks to more or fewer bytes fails: it runs
// out of room before Z_STREAM_END, or total_out differs.
bool inflateRaw(std::string_view data, std::size_t size, std::string& out) {
  out.assign(size, '\0');
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // One Z_FINISH call is enough because the whole input and the whole output buffer are handed
  // over at once.
  const int status = inflate(&z, Z_FINISH);
  const bool whole = status == Z_STREAM_END && z.total_out == size;
  inflateEnd(&z);
  return whole;
}

}  // namespace

UnzipResult unzip(std::string_view bytes, const std::function<bool(const std::string&)>& wanted) {
  UnzipResult r;
  // Every failure goes through here. It sets the status and message, drops entries already read,
  // and returns a copy of r.
  auto damaged = [&](std::string detail) {
    r.status = UnzipResult::Status::Damaged;
    r.detail = std::move(detail);
    r.entries.clear();
    return r;
  };
  if (bytes.size() < 4 || bytes.substr(0, 2) != "PK") {
    r.status = UnzipResult::Status::NotZip;
    return r;
  }
  // The end record: its signature searched back from the end, past a comment of up to 64 KiB.
  std::size_t end = std::string_view::npos;
  // 22 bytes is the end record's fixed size, so a shorter file cannot hold one.
  if (bytes.size() >= 22) {
    // A 100000-byte file gives lowest = 100000 - 22 - 65535 = 34443. A 1000-byte file gives 0.
    const std::size_t lowest = bytes.size() > 22 + 65535 ? bytes.size() - 22 - 65535 : 0;
    // The loop decrements before use, so the first position read is size - 22, and the match
    // nearest the end wins.
    for (std::size_t at = bytes.size() - 22 + 1; at-- > lowest;) {
      if (read32(bytes, at) == 0x06054B50) {
        end = at;
        break;
      }
    }
  }
  if (end == std::string_view::npos)
    return damaged("the archive is damaged or cut short (no directory at its end)");
  const std::uint32_t count = read16(bytes, end + 10);
  const std::uint32_t dirSize = read32(bytes, end + 12);
  const std::uint32_t dirAt = read32(bytes, end + 16);
  // The sum is taken in 64 bits so that a huge offset plus size cannot wrap past the check.
  if (static_cast<std::uint64_t>(dirAt) + dirSize > end)
    return damaged("the archive is damaged or cut short (its directory lies outside the file)");
  std::size_t at = dirAt;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Each directory record is 46 fixed bytes, followed by its name, extra field and comment.
    if (at + 46 > end || read32(bytes, at) != 0x02014B50)
      return damaged("the archive's directory is damaged");
    const std::uint32_t flags = read16(bytes, at + 8);
    const std::uint32_t method = read16(bytes, at + 10);
    const std::uint32_t crc = read32(bytes, at + 16);
    const std::uint32_t packed = read32(bytes, at + 20);
    const std::uint32_t size = read32(bytes, at + 24);
    const std::uint32_t nameLength = read16(bytes, at + 28);
    const std::uint32_t extraLength = read16(bytes, at + 30);
    const std::uint32_t commentLength = read16(bytes, at + 32);
    const std::uint32_t local = read32(bytes, at + 42);
    if (at + 46 + nameLength > end) return damaged("the archive's directory is damaged");
    const std::string name(bytes.substr(at + 46, nameLength));
    // The cursor advances before the predicate is asked, so unwanted entries are skipped without
    // touching their data.
    at += 46 + nameLength + extraLength + commentLength;
    if (!wanted(name)) continue;
    // Bit 0 of the general-purpose flags marks an encrypted entry.
    if (flags & 1) return damaged(name + " is encrypted");
    // All-ones sizes mean the real sizes sit in a Zip64 extra field, which is not parsed here.
    if (packed == 0xFFFFFFFFu || size == 0xFFFFFFFFu) return damaged(name + " is too big to read");
    if (size > kMaxEntry) return damaged(name + " is too big to read");
    // The local header has 30 fixed bytes. Its own name and extra lengths (offsets 26 and 28) can
    // differ from the directory's, so the data start is computed from the local header.
    if (static_cast<std::uint64_t>(local) + 30 > bytes.size() || read32(bytes, local) != 0x04034B50)
      return damaged("the archive is damaged or cut short (" + name + " is missing)");
    const std::uint64_t dataAt =
        static_cast<std::uint64_t>(local) + 30 + read16(bytes, local + 26) + read16(bytes, local + 28);
    if (dataAt + packed > bytes.size())
      return damaged("the archive is cut short (" + name + " is incomplete)");
    const std::string_view data = bytes.substr(static_cast<std::size_t>(dataAt), packed);
    std::string content;
    // Method 0 is stored and method 8 is deflate. A stored entry must have equal packed and
    // unpacked sizes.
    if (method == 0) {
      if (packed != size) return damaged(name + " is damaged");
      content = std::string(data);
    } else if (method == 8) {
      if (!inflateRaw(data, size, content)) return damaged(name + " is damaged (it does not unpack)");
    } else {
      return damaged(name + " is packed in a way this reader does not know (method " +
                     std::to_string(method) + ")");
    }
    const uLong check =
        ::crc32(0L, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()));
    if (check != crc) return damaged(name + " is damaged (its checksum is wrong)");
    // An entry whose name repeats replaces the earlier one.
    r.entries[name] = std::move(content);
  }
  return r;
}

}  // namespace tvx::cli
