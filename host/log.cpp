/*
 * Appends timestamped one-line messages to a log file in the data folder, and holds one lock
 * across the trim and the append so lines from concurrent tasks do not interleave. formatMessage
 * fills %s, %d and %v placeholders in order from strings that are already formatted.
 */
#include "host/log.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "host/files.h"

namespace tvx::host {

std::string formatMessage(std::string_view format, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '%' && i + 1 < format.size()) {
      const char verb = format[i + 1];
      if (verb == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (verb == 's' || verb == 'd' || verb == 'v') {
        // A placeholder with no argument left becomes, for example, "%!s(MISSING)"; extra
        // arguments are ignored, and a lone trailing "%" is copied as it is.
        out += next < args.size() ? args[next] : std::string("%!") + verb + "(MISSING)";
        ++next;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string logLineText(std::string message) {
  std::string out;
  out.reserve(message.size());
  for (char c : message) {
    if (c == '\n')
      out += " | ";
    else
      out += c;
  }
  if (out.size() > kLogMessageCap) {
    // The cut counts bytes, and the three-byte ellipsis is added after it, so a capped line is the
    // cap plus three bytes long.
    out.resize(kLogMessageCap);
    out += "\xE2\x80\xA6";  // …
  }
  return out;
}

std::string Log::path() const { return joinPath(dataFolder_, kLogName); }

void Log::write(std::string message) {
  std::lock_guard<std::mutex> hold(lock_);
  // Called on every write, so a data folder deleted while running is made again.
  makeDirs(dataFolder_);
  const std::string file = path();
  // Past the threshold, only the later half is kept, starting after the next newline so no partial
  // line is left; for a 1000-byte file, that is from byte 500 onward. writeFile replaces the file
  // in one step.
  if (fileSize(file) > kLogTrimAt) {
    std::string old;
    if (readFile(file, old)) {
      std::string half = old.substr(old.size() / 2);
      const size_t lf = half.find('\n');
      if (lf != std::string::npos) half.erase(0, lf + 1);
      writeFile(file, half);
    }
  }
  const std::string text = logLineText(std::move(message));
  const std::tm now = localTime(std::time(nullptr));
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", now.tm_year + 1900, now.tm_mon + 1,
                now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  std::FILE* out = nullptr;
#ifdef _WIN32
  out = _wfopen(std::filesystem::path(std::u8string(file.begin(), file.end())).c_str(), L"ab");
#else
  out = std::fopen(file.c_str(), "ab");
#endif
  // If the file cannot be opened, the message is dropped without any report.
  if (!out) return;
  // Lines end in "\r\n" on every platform.
  const std::string line = std::string(stamp) + "  " + text + "\r\n";
  std::fwrite(line.data(), 1, line.size(), out);
  std::fclose(out);
}

}  // namespace tvx::host
