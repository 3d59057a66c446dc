/*
 * Wraps std::filesystem and C stdio behind UTF-8 string paths and turns every failure into false,
 * -1 or an error string instead of an exception. writeFile is built from writeFlushed and
 * replaceFile: the bytes go to a uniquely named temporary beside the target, are flushed to disk,
 * then renamed over the target, and the temporary is removed on any failure. moveFile tries a
 * plain rename and falls back to copyThenRemove only on a cross-volume error, and that fallback
 * writes through writeFile too.
 */
#include "host/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>
#include <thread>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tvx::host {
namespace {

// Paths are UTF-8 text everywhere in the host; on Windows the path class needs to be told.
fs::path toPath(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

// The inverse of toPath: the UTF-8 code units are copied byte for byte into a plain string.
std::string fromPath(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Each write gets a temporary name of its own beside the file, so writers of the same file
// never share one and the rename never crosses a volume.
std::string tempNameFor(const std::string& path) {
  // The counter is atomic so concurrent writes in this process get distinct numbers, and the
  // random process value keeps other processes writing the same file apart; with a process value
  // of 7, two writes of a.json use a.json.7-0.tmp and a.json.7-1.tmp.
  static std::atomic<unsigned long> next{0};
  static const unsigned long process = std::random_device{}();
  return path + "." + std::to_string(process) + "-" + std::to_string(next++) + ".tmp";
}

#ifdef _WIN32
// A reader that has the file open (without delete sharing) blocks replacing it until it
// closes the file, which takes a moment.
constexpr int kRenameAttempts = 50;
#else
// POSIX rename replaces a file even while it is open, so one attempt is enough.
constexpr int kRenameAttempts = 1;
#endif

}  // namespace

std::string joinPath(const std::string& folder, const std::string& name) {
  return fromPath(toPath(folder) / toPath(name));
}

std::string parentPath(const std::string& path) { return fromPath(toPath(path).parent_path()); }

std::string baseName(const std::string& path) { return fromPath(toPath(path).filename()); }

// canonical fails on a path that does not exist, and then the input comes back unchanged.
std::string resolveLinks(const std::string& path) {
  std::error_code ec;
  const fs::path resolved = fs::canonical(toPath(path), ec);
  return ec ? path : fromPath(resolved);
}

bool isDir(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(toPath(path), ec);
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(toPath(path), ec);
}

bool makeDirs(const std::string& path) {
  std::error_code ec;
  const fs::path target = toPath(path);
  if (fs::is_directory(target, ec)) return true;
  // Create each missing level so each gets the same permission bits.
  std::vector<fs::path> missing;
  // Walks upward and collects each level that does not exist yet, stopping at the first one that
  // does or at the root, whose parent is itself; for a/b/c with only a present, the list holds
  // a/b/c and then a/b.
  for (fs::path p = target; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  // Creates levels from the outermost inward, and sets permission bits only on folders this call
  // created, so existing folders keep theirs.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (fs::create_directory(*it, ec)) {
      fs::permissions(*it, fs::perms(0755), fs::perm_options::replace, ec);
    }
  }
  // Only this final check decides the result, so a level that failed to be created shows up here.
  return fs::is_directory(target, ec);
}

bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(toPath(path), std::ios::binary);
  if (!in) return false;
  std::string bytes;
  try {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    // The stream buffer throws on a read error, such as a folder opened as a file.
    return false;
  }
  // Reaching the end of the file sets eof and fail, which are expected; only bad marks a real read
  // error.
  if (in.bad()) return false;
  out = std::move(bytes);
  return true;
}

std::string writeFile(const std::string& path, const std::string& bytes, int mode) {
  const std::string tmp = tempNameFor(path);
  std::string err = writeFlushed(tmp, bytes, mode);
  if (err.empty()) err = replaceFile(tmp, path);
  // writeFlushed already removes its own file on failure, so this removal matters mainly when the
  // rename fails; its error text is ignored.
  if (!err.empty()) removePath(tmp);
  return err;
}

std::string writeFlushed(const std::string& path, const std::string& bytes, int mode) {
#ifdef _WIN32
  std::FILE* out = _wfopen(toPath(path).c_str(), L"wb");
#else
  std::FILE* out = std::fopen(path.c_str(), "wb");
#endif
  if (!out) return "cannot write " + path + ": " + std::strerror(errno);
  // fflush moves the stdio buffer to the system, and fsync or _commit then pushes it to disk; both
  // are needed before the rename, so a crash cannot leave a renamed but empty file.
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0;
#ifdef _WIN32
  ok = ok && _commit(_fileno(out)) == 0;
#else
  ok = ok && fsync(fileno(out)) == 0;
#endif
  // errno is captured before fclose can overwrite it; a close error is reported only when every
  // earlier step succeeded, so the first error wins.
  int writeErr = ok ? 0 : errno;
  if (std::fclose(out) != 0 && ok) {
    ok = false;
    writeErr = errno;
  }
  if (!ok) {
    removePath(path);
    return "cannot write " + path + ": " + std::strerror(writeErr);
  }
  std::error_code ec;
  // A failure to set the permission bits is ignored, and the written file still counts as success.
  fs::permissions(toPath(path), fs::perms(mode), fs::perm_options::replace, ec);
  return {};
}

std::string replaceFile(const std::string& from, const std::string& to) {
  std::string err;
  for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
    // Waits 10 ms between tries, so on Windows the 50 attempts wait about 490 ms in all before
    // giving up.
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    err = renameOver(from, to);
    if (err.empty()) return {};
  }
  return err;
}

std::string renameOver(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(toPath(from), toPath(to), ec);
  return ec ? "rename " + from + " " + to + ": " + ec.message() : std::string();
}

std::string moveFile(const std::string& from, const std::string& to) {
  if (exists(to)) return "move " + from + ": " + to + " already exists";
#ifdef _WIN32
  // Without MOVEFILE_COPY_ALLOWED, so a move to another volume fails here instead of being
  // copied unflushed by the system.
  if (MoveFileExW(toPath(from).c_str(), toPath(to).c_str(), 0)) return {};
  const DWORD code = GetLastError();
  // Only the different-volume error falls through to the copy; every other error is reported as a
  // code.
  if (code != ERROR_NOT_SAME_DEVICE) return "move " + from + " " + to + ": error " + std::to_string(code);
#else
  std::error_code ec;
  fs::rename(toPath(from), toPath(to), ec);
  if (!ec) return {};
  if (ec != std::errc::cross_device_link) return "move " + from + " " + to + ": " + ec.message();
#endif
  return copyThenRemove(from, to);
}

std::string copyThenRemove(const std::string& from, const std::string& to) {
  std::string bytes;
  if (!readFile(from, bytes)) return "cannot read " + from;
  // The copy is flushed and in place before the original goes.
  if (std::string err = writeFile(to, bytes); !err.empty()) return err;
  return removePath(from);
}

std::string removePath(const std::string& path) {
  std::error_code ec;
  // fs::remove returns false without an error when nothing was there, and that case is reported as
  // an error too.
  if (!fs::remove(toPath(path), ec) && !ec) return "remove " + path + ": no such file";
  return ec ? "remove " + path + ": " + ec.message() : std::string();
}

long long fileSize(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(toPath(path), ec);
  return ec ? -1 : static_cast<long long>(size);
}

std::vector<std::string> listMatching(const std::string& folder, const std::string& prefix,
                                      const std::string& suffix) {
  std::vector<std::string> names;
  std::error_code ec;
  // Iteration stops at the first error, and the names found up to then are still sorted and
  // returned.
  for (fs::directory_iterator it(toPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    // is_regular_file follows symbolic links, so a link to a file is listed; an entry whose type
    // cannot be read is skipped.
    if (!it->is_regular_file(typeEc)) continue;
    const std::string name = fromPath(it->path().filename());
    // The length check keeps the prefix and the suffix from overlapping: with prefix "ab" and
    // suffix "bc", the name "abc" is rejected.
    if (name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix)) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::tm localTime(std::time_t when) {
  std::tm out{};
#ifdef _WIN32
  // The reentrant variants fill a caller-owned struct instead of std::localtime's shared buffer;
  // if the call fails, the result stays zero-filled.
  localtime_s(&out, &when);
#else
  localtime_r(&when, &out);
#endif
  return out;
}

}  // namespace tvx::host
