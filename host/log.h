#pragma once
// The host log: "Tornavix-log.txt" in the data folder, one line per event, local time, two
// blanks, the message, CRLF. Kept near 1 MiB by dropping its older half.
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tvx::host {

/// The log file's name in the data folder.
inline constexpr const char* kLogName = "Tornavix-log.txt";
/// A log larger than this is cut to its newer half before the next line.
inline constexpr long long kLogTrimAt = 1048576;
/// Longer messages are cut to this many bytes and get "…".
inline constexpr size_t kLogMessageCap = 2000;

/// An error as the log prints it with %v.
struct Err {
  std::string message;
};

/// Fills %s, %d and %v in order with already formatted arguments; "%%" is a percent sign.
std::string formatMessage(std::string_view format, const std::vector<std::string>& args);

/// The message as it goes into the log: line feeds as " | ", at most 2,000 bytes then "…".
std::string logLineText(std::string message);

class Log {
 public:
  explicit Log(std::string dataFolder) : dataFolder_(std::move(dataFolder)) {}

  /// Appends one line; never fails towards the caller.
  template <class... Args>
  void logf(std::string_view format, const Args&... args) {
    write(formatMessage(format, {text(args)...}));
  }

  /// Full path of the log file.
  std::string path() const;

 private:
  static std::string text(const std::string& s) { return s; }
  static std::string text(const char* s) { return s; }
  static std::string text(const Err& e) { return e.message; }
  template <class T, class = std::enable_if_t<std::is_integral_v<T>>>
  static std::string text(T n) {
    return std::to_string(n);
  }
  void write(std::string message);

  std::string dataFolder_;
  std::mutex lock_;  // the log lock: one whole call at a time, trimming included
};

}  // namespace tvx::host
