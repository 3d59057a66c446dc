// The platform layer on Windows. user32, shell32 and ole32 are loaded by name on first use
// and each procedure is looked up when first called, so the program starts on any Windows
// and needs nothing but kernel32 at load time.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cwctype>
#include <mutex>
#include <thread>

#include "host/files.h"
#include "host/platform.h"

namespace tvx::host {
namespace {

// Two passes: the first asks for the UTF-16 length, the second fills a string of exactly that
// size. Empty input returns early, because a zero length makes the conversion call fail.
std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// Takes an explicit length, so the text needs no terminator and the result holds none.
std::string narrow(const wchar_t* text, size_t length) {
  if (length == 0) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
  return out;
}

std::string narrow(const std::wstring& text) { return narrow(text.data(), text.size()); }

std::string env(const char* name) {
  const std::wstring wname = wide(name);
  // With no buffer, the call returns the size including the terminator. The second call returns
  // the count without it, which the resize trims off. Unset and empty variables both give empty.
  const DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(wname.c_str(), value.data(), n);
  value.resize(got);
  return narrow(value);
}

std::string lastError() {
  // Read first, before any other call can overwrite the thread's last error.
  const DWORD code = GetLastError();
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = n ? narrow(text, n) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == '.')) out.pop_back();
  return out;
}

// A system library loaded on first use; procedures are looked up by name when first called.
class Dll {
 public:
  // Only the pointer is kept, so the name must outlive the object; the instances below use
  // literals.
  explicit Dll(const wchar_t* name) : name_(name) {}
  // call_once loads the library exactly once even under concurrent first calls. A failed load is
  // remembered, never retried, and every lookup then returns null. Callers keep each result in a
  // function-local static, so each procedure is looked up once.
  template <class Fn>
  Fn proc(const char* name) {
    std::call_once(loaded_, [this] { module_ = LoadLibraryW(name_); });
    return module_ ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name))) : nullptr;
  }

 private:
  const wchar_t* name_;
  std::once_flag loaded_;
  HMODULE module_ = nullptr;
};

// Constructing these only stores the name; no library loads at program start.
Dll user32(L"user32.dll");
Dll shell32(L"shell32.dll");
Dll ole32(L"ole32.dll");

// Command-line quoting by the rules the C runtime uses to split it again.
std::wstring quote(const std::wstring& arg) {
  // An argument with no space, tab or quote passes unquoted. An empty one becomes "" so it still
  // counts as an argument.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // Backslashes double only before a quote, which gets one of its own.
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  // Trailing backslashes double so the closing quote is not escaped: "C:\my dir\" ends in two
  // backslashes before it.
  out.append(slashes * 2, L'\\');
  out += L'"';
  return out;
}

// CreateProcessW takes one command-line string, built from the quoted path and arguments.
// line.data() is passed because the call may write into that buffer.
Started spawn(const std::string& path, const std::vector<std::string>& args) {
  std::wstring line = quote(wide(path));
  for (const auto& a : args) line += L" " + quote(wide(a));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // The program by its full path: a bare name would be searched for in the executable's own
  // folder and the current folder before the system's.
  const std::wstring program = wide(path);
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    return {0, "exec: \"" + path + "\": " + lastError()};
  }
  // The thread handle is not needed. The process handle goes back as the id and must be closed by
  // wait or startDetached.
  CloseHandle(pi.hThread);
  return {reinterpret_cast<intptr_t>(pi.hProcess), {}};
}

// A program of Windows itself by its full path in the folder that `folderOf` names
// (GetWindowsDirectoryW or GetSystemDirectoryW); empty when the folder is not known, so
// nothing is started rather than a program of that name from elsewhere.
std::string systemProgram(UINT(WINAPI* folderOf)(LPWSTR, UINT), const char* name) {
  wchar_t folder[MAX_PATH];
  const UINT n = folderOf(folder, MAX_PATH);
  // 0 means failure; a value of MAX_PATH or more is the size needed for a longer folder, which
  // this buffer cannot hold.
  if (n == 0 || n >= MAX_PATH) return {};
  return joinPath(narrow(folder, n), name);
}

struct FolderSearch {
  // Stored lower case so window titles, lowered too, compare without regard to case.
  std::wstring name;  // lower case
  HWND found = nullptr;
};

std::wstring lower(std::wstring s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return s;
}

BOOL CALLBACK matchFolder(HWND window, LPARAM param) {
  auto& search = *reinterpret_cast<FolderSearch*>(param);
  // Looked up once across all calls; a missing procedure makes every window be skipped.
  static const auto IsWindowVisible = user32.proc<BOOL(WINAPI*)(HWND)>("IsWindowVisible");
  static const auto GetClassNameW = user32.proc<int(WINAPI*)(HWND, LPWSTR, int)>("GetClassNameW");
  static const auto GetWindowTextW = user32.proc<int(WINAPI*)(HWND, LPWSTR, int)>("GetWindowTextW");
  if (!IsWindowVisible || !GetClassNameW || !GetWindowTextW || !IsWindowVisible(window)) return TRUE;
  wchar_t cls[256];
  const int nc = GetClassNameW(window, cls, 256);
  // A failed GetClassNameW returns 0; the max keeps any count from going negative.
  if (std::wstring(cls, static_cast<size_t>(std::max(nc, 0))) != L"CabinetWClass") return TRUE;
  wchar_t title[512];
  const int nt = GetWindowTextW(window, title, 512);
  const std::wstring t = lower(std::wstring(title, static_cast<size_t>(std::max(nt, 0))));
  const std::wstring& n = search.name;
  const bool match = t == n || (t.size() > n.size() && t.ends_with(L"\\" + n)) || t.starts_with(n + L" ");
  if (!match) return TRUE;
  search.found = window;
  return FALSE;
}

// Explorer opens its window in the background; bring the one showing the folder forward.
void raiseFolder(const std::string& name) {
  static const auto EnumWindows = user32.proc<BOOL(WINAPI*)(WNDENUMPROC, LPARAM)>("EnumWindows");
  static const auto keybd_event = user32.proc<void(WINAPI*)(BYTE, BYTE, DWORD, ULONG_PTR)>("keybd_event");
  static const auto IsIconic = user32.proc<BOOL(WINAPI*)(HWND)>("IsIconic");
  static const auto ShowWindow = user32.proc<BOOL(WINAPI*)(HWND, int)>("ShowWindow");
  static const auto SetForegroundWindow = user32.proc<BOOL(WINAPI*)(HWND)>("SetForegroundWindow");
  static const auto BringWindowToTop = user32.proc<BOOL(WINAPI*)(HWND)>("BringWindowToTop");
  if (!EnumWindows || !keybd_event || !IsIconic || !ShowWindow || !SetForegroundWindow || !BringWindowToTop)
    return;
  // Lowered to match how matchFolder lowers titles.
  FolderSearch search{lower(wide(name))};
  // Polls up to 30 times at 100 ms, about three seconds, because Explorer's window shows up some
  // time after its start. openThing runs this on a detached thread so it does not block.
  for (int round = 0; round < 30 && !search.found; ++round) {
    Sleep(100);
    EnumWindows(matchFolder, reinterpret_cast<LPARAM>(&search));
  }
  if (!search.found) return;
  // The Alt press lets a background process hand the foreground to the window.
  keybd_event(0x12, 0, 0, 0);
  // A minimized window is restored before it is raised.
  if (IsIconic(search.found)) ShowWindow(search.found, 9);
  SetForegroundWindow(search.found);
  keybd_event(0x12, 0, 2, 0);
  BringWindowToTop(search.found);
}

// The text of a WinHTTP or system error code.
std::string winHttpError(DWORD code) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
      GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n == 0) {
    n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  }
  std::string out = n ? narrow(text, n) : "error " + std::to_string(code);
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\r' || out.back() == '\n' || out.back() == '.')) out.pop_back();
  return out;
}

// Closes a WinHTTP handle when it goes out of scope.
struct Handle {
  HINTERNET h = nullptr;
  ~Handle() {
    if (h) WinHttpCloseHandle(h);
  }
};

// A response header as text; empty when the answer has none.
std::wstring queryText(HINTERNET request, DWORD what) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return {};
  }
  text.resize(size / sizeof(wchar_t));
  return text;
}

// The updates' GET through WinHTTP: the system's TLS with its certificate checks, the
// system's proxy settings, and redirects that never lead from https down to http.
HttpAnswer winHttpGet(const HttpRequest& request) {
  using Clock = std::chrono::steady_clock;
  // One deadline for the whole exchange; it is checked only between reads of the body.
  const auto deadline = Clock::now() + std::chrono::seconds(request.timeoutSeconds);
  HttpAnswer out;
  const WebAddress at = parseAddress(request.address);
  if (!at.ok) {
    out.err = "not a web address: " + request.address;
    return out;
  }
  // Reads GetLastError when called, so it must come straight after the failing WinHTTP call.
  const auto failed = [&](HttpOutcome outcome) {
    out.outcome = outcome;
    out.err = winHttpError(GetLastError()) + ": " + request.address;
    return out;
  };
  Handle session{WinHttpOpen(L"Tornavix", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0)};
  // Before Windows 8.1 the system's proxy comes from the older setting.
  if (!session.h) {
    session.h = WinHttpOpen(L"Tornavix", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                            WINHTTP_NO_PROXY_BYPASS, 0);
  }
  if (!session.h) return failed(HttpOutcome::unreachable);
  // The same value goes to resolve, connect, send and receive. These bound each operation, not the
  // total.
  const int ms = request.timeoutSeconds * 1000;
  WinHttpSetTimeouts(session.h, ms, ms, ms, ms);
  std::string host = at.host;
  // An IPv6 literal loses its brackets, "[::1]" → "::1", as WinHttpConnect takes the bare address.
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  Handle connection{WinHttpConnect(session.h, wide(host).c_str(), static_cast<INTERNET_PORT>(at.port), 0)};
  if (!connection.h) return failed(HttpOutcome::unreachable);
  Handle req{WinHttpOpenRequest(connection.h, L"GET", wide(at.target).c_str(), nullptr, WINHTTP_NO_REFERER,
                                WINHTTP_DEFAULT_ACCEPT_TYPES, at.https ? WINHTTP_FLAG_SECURE : 0)};
  if (!req.h) return failed(HttpOutcome::unreachable);
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  WinHttpSetOption(req.h, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
  std::wstring headers;
  for (const auto& [name, value] : request.headers) headers += wide(name) + L": " + wide(value) + L"\r\n";
  // A length of -1 means the text is null-terminated. ADD with REPLACE adds each header or
  // replaces one already there.
  if (!headers.empty() && !WinHttpAddRequestHeaders(req.h, headers.c_str(), static_cast<DWORD>(-1),
                                                    WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
    return failed(HttpOutcome::unreachable);
  }
  if (!WinHttpSendRequest(req.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(req.h, nullptr)) {
    return failed(HttpOutcome::unreachable);
  }
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(req.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return failed(HttpOutcome::unreachable);
  }
  out.status = static_cast<int>(status);
  out.statusLine = statusLine(out.status, narrow(queryText(req.h, WINHTTP_QUERY_STATUS_TEXT)));
  out.outcome = HttpOutcome::answered;
  // Any status other than 200 comes back as answered with its status and no body. WinHTTP has
  // already followed redirects by then.
  if (status != 200) return out;

  const std::wstring lengthText = queryText(req.h, WINHTTP_QUERY_CONTENT_LENGTH);
  const bool hasLength = !lengthText.empty();
  // A missing Content-Length gives 0 with hasLength false, so the check against the cap passes and
  // only the read loop limits the size.
  const unsigned long long declared = hasLength ? std::wcstoull(lengthText.c_str(), nullptr, 10) : 0;
  // Refused before a byte of it is read.
  if (declared > request.cap) {
    out.outcome = HttpOutcome::tooLarge;
    return out;
  }
  std::string body;
  // Safe to reserve: declared is at most the cap here.
  body.reserve(static_cast<size_t>(declared));
  std::string buffer(65536, '\0');
  for (;;) {
    DWORD read = 0;
    if (!WinHttpReadData(req.h, buffer.data(), static_cast<DWORD>(buffer.size()), &read)) {
      out.outcome = HttpOutcome::stopped;
      out.err = winHttpError(GetLastError()) + " after " + std::to_string(body.size()) + " bytes";
      return out;
    }
    if (read == 0) break;
    // Written as a subtraction so it cannot overflow: body.size() never exceeds cap. With cap
    // 1000, body 900 and read 200, 200 > 100 refuses the answer.
    if (read > request.cap - body.size()) {
      out.outcome = HttpOutcome::tooLarge;
      return out;
    }
    body.append(buffer.data(), read);
    // Checked after each chunk, so a single stalled read is bounded only by the receive timeout.
    if (Clock::now() > deadline) {
      out.outcome = HttpOutcome::stopped;
      out.err = "no whole answer within " + std::to_string(request.timeoutSeconds) + " s";
      return out;
    }
  }
  // A declared length that the body does not reach means the connection ended early.
  if (hasLength && body.size() != declared) {
    out.outcome = HttpOutcome::stopped;
    out.err = "the connection broke off after " + std::to_string(body.size()) + " of " +
              std::to_string(declared) + " bytes";
    return out;
  }
  out.body = std::move(body);
  return out;
}

class Win32Platform : public Platform {
 public:
  std::string executablePath() override {
    std::wstring buf(32768, L'\0');
    // 32768 wide characters is the longest extended-length path. A count of 32768 means the path
    // was cut off and is rejected.
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0 || n >= buf.size()) return {};
    buf.resize(n);
    return narrow(buf);
  }

  // No fallback here: with LOCALAPPDATA unset the name is joined to an empty base.
  std::string defaultDataFolder() override { return joinPath(env("LOCALAPPDATA"), "Tornavix"); }

  std::string documentsDir() override {
    using GetPath = HRESULT(WINAPI*)(const GUID&, DWORD, HANDLE, PWSTR*);
    using Free = void(WINAPI*)(LPVOID);
    static const auto SHGetKnownFolderPath = shell32.proc<GetPath>("SHGetKnownFolderPath");
    static const auto CoTaskMemFree = ole32.proc<Free>("CoTaskMemFree");
    // Without the shell32 procedure the folder is reported unknown.
    if (!SHGetKnownFolderPath) return {};
    // FOLDERID_Documents
    static const GUID documents = {
        0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};
    PWSTR path = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(documents, 0, nullptr, &path);
    std::string out;
    if (SUCCEEDED(hr) && path) {
      size_t n = 0;
      while (n < 32768 && path[n]) ++n;
      out = narrow(path, n);
    }
    // Freed whenever the call handed back a string, even on a failed HRESULT.
    if (path && CoTaskMemFree) CoTaskMemFree(path);
    return out;
  }

  void msgBox(const std::string& text) override {
    static const auto MessageBoxW = user32.proc<int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT)>("MessageBoxW");
    if (!MessageBoxW) return;
    // MessageBoxW has no owner window and returns only when the box is closed.
    MessageBoxW(nullptr, wide(text).c_str(), L"Tornavix", 0x40);
  }

  bool shiftDown() override {
    static const auto GetAsyncKeyState = user32.proc<SHORT(WINAPI*)(int)>("GetAsyncKeyState");
    // The high bit of the returned state is set while the key is down at the moment of the call.
    return GetAsyncKeyState && (static_cast<unsigned short>(GetAsyncKeyState(0x10)) & 0x8000) != 0;
  }

  std::string findBrowser() override {
    // Each base folder is tried in turn, Edge before Chrome within it, so a Chrome in an earlier
    // base beats an Edge in a later one. A backslash is added only when the base lacks one.
    for (const char* var : {"ProgramFiles(x86)", "ProgramFiles", "LOCALAPPDATA"}) {
      const std::string base = env(var);
      if (base.empty()) continue;
      for (const char* tail :
           {"Microsoft\\Edge\\Application\\msedge.exe", "Google\\Chrome\\Application\\chrome.exe"}) {
        const std::string candidate = base + (base.ends_with("\\") ? "" : "\\") + tail;
        if (exists(candidate)) return candidate;
      }
    }
    return {};
  }

  Started start(const std::string& path, const std::vector<std::string>& args) override {
    return spawn(path, args);
  }

  // Closes the handle after the wait, so each Started may be waited on once.
  void wait(const Started& process) override {
    const HANDLE h = reinterpret_cast<HANDLE>(process.id);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
  }

  std::string startDetached(const std::string& path, const std::vector<std::string>& args) override {
    // systemProgram gives an empty path when the Windows folder is unknown; this check makes that
    // start nothing.
    if (path.empty()) return "no program to start";
    const Started s = spawn(path, args);
    if (!s.err.empty()) return s.err;
    // Closing the handle lets the process run on untracked.
    CloseHandle(reinterpret_cast<HANDLE>(s.id));
    return {};
  }

  bool windowOpen(const std::string& profileFolder) override {
    // The browser keeps "lockfile" open while it uses the profile, so it cannot be deleted.
    const std::string lockfile = joinPath(profileFolder, "lockfile");
    if (!exists(lockfile)) return false;
    // A non-empty result from removePath counts as the file being held. A successful removal also
    // clears a stale lock.
    return !removePath(lockfile).empty();
  }

  bool workArea(Rect& area) override {
    static const auto SystemParametersInfoW =
        user32.proc<BOOL(WINAPI*)(UINT, UINT, PVOID, UINT)>("SystemParametersInfoW");
    RECT r{};
    if (!SystemParametersInfoW || !SystemParametersInfoW(0x30, 0, &r, 0)) return false;
    area = Rect{static_cast<int32_t>(r.left), static_cast<int32_t>(r.top), static_cast<int32_t>(r.right),
                static_cast<int32_t>(r.bottom)};
    return true;
  }

  bool onScreen(const Rect& rect) override {
    static const auto MonitorFromRect = user32.proc<HMONITOR(WINAPI*)(LPCRECT, DWORD)>("MonitorFromRect");
    // Unlike on POSIX, a missing procedure reads as off screen.
    if (!MonitorFromRect) return false;
    const RECT r{rect.left, rect.top, rect.right, rect.bottom};
    // With flags 0, a null result means the rectangle touches no monitor.
    return MonitorFromRect(&r, 0) != nullptr;
  }

  void openThing(const std::string& pathOrAddress) override {
    // Folders open in explorer.exe by full path and are then raised by base name from another
    // thread. Everything else goes to rundll32 with url.dll,FileProtocolHandler, which hands it to
    // its usual program.
    if (isDir(pathOrAddress)) {
      startDetached(systemProgram(GetWindowsDirectoryW, "explorer.exe"), {pathOrAddress});
      std::thread([name = baseName(pathOrAddress)] { raiseFolder(name); }).detach();
      return;
    }
    startDetached(systemProgram(GetSystemDirectoryW, "rundll32.exe"),
                  {"url.dll,FileProtocolHandler", pathOrAddress});
  }

  void openSettings(const std::string& address) override {
    // Settings addresses go to explorer.exe, which opens the page.
    startDetached(systemProgram(GetWindowsDirectoryW, "explorer.exe"), {address});
  }

  HttpAnswer httpGet(const HttpRequest& request) override { return winHttpGet(request); }
};

}  // namespace

std::unique_ptr<Platform> systemPlatform() { return std::make_unique<Win32Platform>(); }

}  // namespace tvx::host
