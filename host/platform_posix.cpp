// The platform layer on Linux and other POSIX systems. The data folder follows the XDG
// rules, the browser is Edge, Chrome or Chromium, monitors come from the X display when
// there is one, and folders, files and addresses open through xdg-open.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/files.h"
#include "host/platform.h"

extern char** environ;

namespace tvx::host {
namespace {

// Returns an empty string for an unset variable as well as for one set to nothing; every caller
// here treats both alike.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A path counts as a program only when stat succeeds on it, it is a regular file rather than a
// directory or device, and the current user may execute it. Symbolic links are followed.
bool isProgram(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Tries each PATH directory in order and returns the first executable match as dir/name. Empty
// entries, as in "a::b", are skipped rather than read as the current directory. An unset PATH
// yields empty.
std::string onPath(const std::string& name) {
  const std::string path = env("PATH");
  size_t from = 0;
  // The <= bound lets the segment after the last colon be checked. Example: for "/a:/b" (size 5),
  // from goes 0 → 3 → 6, so "/a" and "/b" are both tried before the loop ends.
  while (from <= path.size()) {
    size_t end = path.find(':', from);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(from, end - from);
    if (!dir.empty() && isProgram(dir + "/" + name)) return dir + "/" + name;
    from = end + 1;
  }
  return {};
}

// argv[0] is the path itself, then the arguments, then the null terminator posix_spawn needs. The
// pointers borrow from the strings, which outlive the call. The child inherits this process's
// environment. posix_spawn returns its error number instead of setting errno, hence strerror(rc).
Started spawn(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return {0, "fork/exec " + path + ": " + std::strerror(rc)};
  return {static_cast<intptr_t>(pid), {}};
}

// Blocks until the child ends, retrying only when a signal interrupts waitpid; any other failure
// ends the wait without a report. Reaping keeps a finished child from staying a zombie.
void reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// The X display, reached through libX11 loaded by name so the host needs no X at build
// time and still runs where there is none.
struct X11 {
  using Display = void;
  using XID = unsigned long;
  // Each pointer stays null until the constructor finds its symbol.
  Display* (*openDisplay)(const char*) = nullptr;
  int (*closeDisplay)(Display*) = nullptr;
  int (*defaultScreen)(Display*) = nullptr;
  XID (*rootWindow)(Display*, int) = nullptr;
  int (*displayWidth)(Display*, int) = nullptr;
  int (*displayHeight)(Display*, int) = nullptr;
  XID (*internAtom)(Display*, const char*, int) = nullptr;
  int (*getWindowProperty)(Display*, XID, XID, long, long, int, XID, XID*, int*, unsigned long*,
                           unsigned long*, unsigned char**) = nullptr;
  int (*free)(void*) = nullptr;
  struct Monitor {
    unsigned long name;
    int primary, automatic, noutput, x, y, width, height, mwidth, mheight;
    unsigned long* outputs;
  };
  // The RandR pair is looked up separately and may stay null; monitors() then falls back to the
  // whole screen.
  Monitor* (*getMonitors)(Display*, XID, int, int*) = nullptr;
  void (*freeMonitors)(Monitor*) = nullptr;
  // True only when every libX11 symbol in the chain below was found.
  bool ok = false;

  // The library handles are never closed, so the pointers stay valid for the life of the process.
  // RTLD_LOCAL keeps the loaded symbols out of the global namespace.
  X11() {
    void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!lib) return;
    // Casts the looked-up address to the exact pointer type of the field it fills, and reports
    // whether the symbol was there.
    const auto sym = [lib](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      return fn != nullptr;
    };
    // The && chain stops at the first missing symbol, leaving the later pointers null and ok
    // false.
    ok = sym(openDisplay, "XOpenDisplay") && sym(closeDisplay, "XCloseDisplay") &&
         sym(defaultScreen, "XDefaultScreen") && sym(rootWindow, "XRootWindow") &&
         sym(displayWidth, "XDisplayWidth") && sym(displayHeight, "XDisplayHeight") &&
         sym(internAtom, "XInternAtom") && sym(getWindowProperty, "XGetWindowProperty") && sym(free, "XFree");
    if (void* randr = dlopen("libXrandr.so.2", RTLD_LAZY | RTLD_LOCAL)) {
      const auto rsym = [randr](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(randr, name));
      };
      rsym(getMonitors, "XRRGetMonitors");
      rsym(freeMonitors, "XRRFreeMonitors");
    }
  }
  // A function-local static: libraries load once on first use, and C++ makes that first
  // construction thread-safe.
  static X11& get() {
    static X11 x;
    return x;
  }
};

// The monitors of the X display (the whole screen when RandR cannot tell); false without one.
bool monitors(std::vector<Rect>& out, Rect* work, Rect* primary) {
  // Each call opens and closes its own display connection; nothing is kept between calls.
  X11& x = X11::get();
  if (!x.ok || env("DISPLAY").empty()) return false;
  void* dpy = x.openDisplay(nullptr);
  if (!dpy) return false;
  const int screen = x.defaultScreen(dpy);
  const auto root = x.rootWindow(dpy, screen);
  // The default screen from the origin serves as the primary monitor, and as the only monitor when
  // RandR lists none.
  const Rect whole{0, 0, x.displayWidth(dpy, screen), x.displayHeight(dpy, screen)};
  if (primary) *primary = whole;
  if (x.getMonitors && x.freeMonitors) {
    int n = 0;
    if (X11::Monitor* list = x.getMonitors(dpy, root, 1, &n)) {
      for (int i = 0; i < n; ++i) {
        // RandR gives origin plus size; e.g. a 1920×1080 monitor at x 1920 becomes {1920, 0, 3840,
        // 1080}.
        const Rect r{list[i].x, list[i].y, list[i].x + list[i].width, list[i].y + list[i].height};
        out.push_back(r);
        // The first monitor is taken as primary until one flagged primary comes.
        if (primary && (list[i].primary || i == 0)) *primary = r;
      }
      x.freeMonitors(list);
    }
  }
  if (out.empty()) out.push_back(whole);
  if (work) {
    *work = primary ? *primary : whole;
    // The desktop's work area (without panels) when the window manager publishes one.
    const auto atom = x.internAtom(dpy, "_NET_WORKAREA", 1);
    unsigned long type = 0, items = 0, after = 0;
    int format = 0;
    unsigned char* data = nullptr;
    // Asks for 4 items from offset 0; when the property lists one rectangle per desktop, only the
    // first is read.
    if (atom &&
        x.getWindowProperty(dpy, root, atom, 0, 4, 0, 6 /*XA_CARDINAL*/, &type, &format, &items, &after,
                            &data) == 0 &&
        data) {
      // Xlib hands format-32 data over as C longs, not 32-bit ints, hence the long pointer. x, y,
      // width, height turn into edges: {0, 27, 1920, 1053} gives {0, 27, 1920, 1080}.
      if (format == 32 && items >= 4) {
        const long* v = reinterpret_cast<const long*>(data);
        *work = Rect{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]),
                     static_cast<int32_t>(v[0] + v[2]), static_cast<int32_t>(v[1] + v[3])};
      }
      x.free(data);
    }
  }
  x.closeDisplay(dpy);
  return true;
}

class PosixPlatform : public Platform {
 public:
  std::string executablePath() override {
    char buf[4096];
    // readlink adds no terminator, so the length comes from its return value. The result is empty
    // where /proc is missing.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }

  std::string defaultDataFolder() override {
    // LOCALAPPDATA wins when set, then XDG_DATA_HOME, then ~/.local/share.
    if (const std::string local = env("LOCALAPPDATA"); !local.empty()) return joinPath(local, "Tornavix");
    if (const std::string xdg = env("XDG_DATA_HOME"); !xdg.empty()) return joinPath(xdg, "Tornavix");
    return joinPath(joinPath(joinPath(env("HOME"), ".local"), "share"), "Tornavix");
  }

  std::string documentsDir() override {
    // XDG_DOCUMENTS_DIR is read only from the environment.
    if (const std::string docs = env("XDG_DOCUMENTS_DIR"); !docs.empty()) return docs;
    const std::string home = env("HOME");
    return home.empty() ? std::string() : joinPath(home, "Documents");
  }

  void msgBox(const std::string& text) override {
    std::fprintf(stderr, "Tornavix: %s\n", text.c_str());
    // Flushed so the line shows even while a dialog below blocks.
    std::fflush(stderr);
    // Without an X or Wayland session, no dialog tool is tried.
    if (env("DISPLAY").empty() && env("WAYLAND_DISPLAY").empty()) return;
    // A desktop dialog when a tool for one is installed; the terminal line above always.
    if (std::string zenity = onPath("zenity"); !zenity.empty()) {
      // reapNow waits until the user closes the dialog, so msgBox returns only then, as the
      // interface asks.
      reapNow(spawn(zenity, {"--info", "--title=Tornavix", "--text=" + text}));
    } else if (std::string kdialog = onPath("kdialog"); !kdialog.empty()) {
      reapNow(spawn(kdialog, {"--title", "Tornavix", "--msgbox", text}));
    } else if (std::string xmessage = onPath("xmessage"); !xmessage.empty()) {
      reapNow(spawn(xmessage, {"-center", "-title", "Tornavix", text}));
    }
  }

  bool shiftDown() override { return false; }

  std::string findBrowser() override {
    // Edge, then Chrome, then Chromium; for each, the user's PATH before the usual places.
    static const std::vector<std::pair<std::vector<const char*>, std::vector<const char*>>> browsers = {
        {{"microsoft-edge", "microsoft-edge-stable"},
         {"/opt/microsoft/msedge/msedge", "/usr/bin/microsoft-edge"}},
        {{"google-chrome", "google-chrome-stable"}, {"/opt/google/chrome/chrome", "/usr/bin/google-chrome"}},
        {{"chromium", "chromium-browser"},
         {"/usr/bin/chromium", "/usr/bin/chromium-browser", "/snap/bin/chromium"}},
    };
    // The first hit wins: Edge names on PATH, then Edge's fixed places, then the same for Chrome
    // and then Chromium.
    for (const auto& [names, places] : browsers) {
      for (const char* name : names) {
        if (std::string found = onPath(name); !found.empty()) return found;
      }
      for (const char* place : places) {
        if (isProgram(place)) return place;
      }
    }
    return {};
  }

  Started start(const std::string& path, const std::vector<std::string>& args) override {
    return spawn(path, args);
  }

  // Each started process may be waited on once; afterwards its pid is reaped and may be reused.
  void wait(const Started& process) override { reap(static_cast<pid_t>(process.id)); }

  std::string startDetached(const std::string& path, const std::vector<std::string>& args) override {
    const Started s = spawn(path, args);
    if (!s.err.empty()) return s.err;
    // A detached thread waits for the child so it does not linger as a zombie; the caller returns
    // at once.
    std::thread([pid = static_cast<pid_t>(s.id)] { reap(pid); }).detach();
    return {};
  }

  bool windowOpen(const std::string& profileFolder) override {
    // Chromium on Linux marks a profile in use by the link "SingletonLock" → host-pid.
    char link[512];
    const std::string singleton = joinPath(profileFolder, "SingletonLock");
    // A target such as "box-4321" gives pid 4321. Signal 0 only probes whether the process exists,
    // and EPERM means it exists under another user.
    if (const ssize_t n = readlink(singleton.c_str(), link, sizeof link - 1); n > 0) {
      const std::string target(link, static_cast<size_t>(n));
      const size_t dash = target.rfind('-');
      // A target without a dash, or with no number after it, gives 0 and is not probed.
      const long pid = dash == std::string::npos ? 0 : std::atol(target.c_str() + dash + 1);
      if (pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) return true;
    }
    // "lockfile" counts as held while some process keeps an exclusive lock on it; an
    // unheld one is a leftover and goes.
    const std::string lockfile = joinPath(profileFolder, "lockfile");
    // No lockfile means no browser holds the profile.
    const int fd = open(lockfile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A lock we did get is released by the close below, after the leftover file is unlinked.
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!held) unlink(lockfile.c_str());
    close(fd);
    return held;
  }

  bool workArea(Rect& area) override {
    std::vector<Rect> all;
    Rect primary;
    // Passing primary makes the work area default to the primary monitor rather than the whole
    // screen; false without an X display.
    return monitors(all, &area, &primary);
  }

  bool onScreen(const Rect& r) override {
    std::vector<Rect> all;
    // Without a display to ask (Wayland, no X), a saved placement is trusted.
    if (!monitors(all, nullptr, nullptr)) return true;
    for (const Rect& m : all) {
      // Right and bottom edges are exclusive, so a rectangle that only touches a monitor, e.g.
      // left 3840 against a monitor ending at 3840, does not count.
      if (r.left < m.right && m.left < r.right && r.top < m.bottom && m.top < r.bottom) return true;
    }
    return false;
  }

  void openThing(const std::string& pathOrAddress) override {
    // Nothing happens when xdg-open is not on PATH, and its start errors are dropped.
    if (std::string opener = onPath("xdg-open"); !opener.empty()) startDetached(opener, {pathOrAddress});
  }

  // The Windows settings pages have no counterpart here.
  void openSettings(const std::string&) override {}

  HttpAnswer httpGet(const HttpRequest& request) override { return httplibGet(request); }

 private:
  static void reapNow(const Started& s) {
    // A failed spawn leaves id 0, and waitpid(0) would wait for any child in the process group;
    // skipping it avoids that.
    if (s.err.empty()) reap(static_cast<pid_t>(s.id));
  }
};

}  // namespace

std::unique_ptr<Platform> systemPlatform() { return std::make_unique<PosixPlatform>(); }

}  // namespace tvx::host
