#pragma once
// Portable file operations on UTF-8 paths; every failure is a returned value.
#include <ctime>
#include <string>
#include <vector>

namespace tvx::host {

/// Joins a folder and a name with the system's separator.
std::string joinPath(const std::string& folder, const std::string& name);
/// The folder part of a path (empty when there is none).
std::string parentPath(const std::string& path);
/// The last element of a path.
std::string baseName(const std::string& path);
/// The path with its symbolic links resolved; the path as given when that fails.
std::string resolveLinks(const std::string& path);
/// True when the path exists and is a folder.
bool isDir(const std::string& path);
/// True when something exists at the path.
bool exists(const std::string& path);
/// Creates a folder and its parents (permission bits 755); true when it exists afterwards.
bool makeDirs(const std::string& path);
/// Reads a whole file; false when it cannot be read.
bool readFile(const std::string& path, std::string& out);
/// Writes a whole file (permission bits 644 unless given) through a temporary file in the
/// same folder, flushed to disk and renamed over the old one, so neither a reader nor a crash
/// ever finds it empty or half written; returns the error text or empty.
std::string writeFile(const std::string& path, const std::string& bytes, int mode = 0644);
/// Writes a whole file at exactly this path and flushes it to disk; a failed write leaves no
/// file there. Returns the error text or empty.
std::string writeFlushed(const std::string& path, const std::string& bytes, int mode = 0644);
/// Renames a file over an existing one; returns the error text or empty.
std::string renameOver(const std::string& from, const std::string& to);
/// `renameOver`, tried again for a moment where a reader that has the file open blocks it.
std::string replaceFile(const std::string& from, const std::string& to);
/// Moves a file to a path where nothing is yet: a rename on the same volume; across volumes
/// a flushed copy, and the original goes only once the copy is whole. Returns the error
/// text or empty; on failure the original is still there.
std::string moveFile(const std::string& from, const std::string& to);
/// The cross-volume half of `moveFile`: copy, flush, then remove the original.
std::string copyThenRemove(const std::string& from, const std::string& to);
/// Removes a file or an empty folder; returns the error text or empty.
std::string removePath(const std::string& path);
/// Size of a file in bytes, or -1 when it has none.
long long fileSize(const std::string& path);
/// Names (without folder) of the plain files in a folder that start with `prefix` and end
/// with `suffix`, in name order.
std::vector<std::string> listMatching(const std::string& folder, const std::string& prefix,
                                      const std::string& suffix);
/// The local time of a moment, broken down.
std::tm localTime(std::time_t when);

}  // namespace tvx::host
