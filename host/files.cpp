#include "host/files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace tvx::host {
namespace {

// Paths are UTF-8 text everywhere in the host; on Windows the path class needs to be told.
fs::path toPath(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string fromPath(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

std::string joinPath(const std::string& folder, const std::string& name) {
  return fromPath(toPath(folder) / toPath(name));
}

std::string parentPath(const std::string& path) { return fromPath(toPath(path).parent_path()); }

std::string baseName(const std::string& path) { return fromPath(toPath(path).filename()); }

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
  for (fs::path p = target; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (fs::create_directory(*it, ec)) {
      fs::permissions(*it, fs::perms(0755), fs::perm_options::replace, ec);
    }
  }
  return fs::is_directory(target, ec);
}

bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(toPath(path), std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  out = std::move(bytes);
  return true;
}

std::string writeFile(const std::string& path, const std::string& bytes) {
  const fs::path target = toPath(path);
  {
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot write " + path;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return "cannot write " + path;
  }
  std::error_code ec;
  fs::permissions(target, fs::perms(0644), fs::perm_options::replace, ec);
  return {};
}

std::string renameOver(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(toPath(from), toPath(to), ec);
  return ec ? "rename " + from + " " + to + ": " + ec.message() : std::string();
}

std::string removePath(const std::string& path) {
  std::error_code ec;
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
  for (fs::directory_iterator it(toPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (!it->is_regular_file(typeEc)) continue;
    const std::string name = fromPath(it->path().filename());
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
  localtime_s(&out, &when);
#else
  localtime_r(&when, &out);
#endif
  return out;
}

}  // namespace tvx::host
