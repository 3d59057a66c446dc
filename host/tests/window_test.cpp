/*
 * Tests opening the app window through a fake browser: a shell script that appends each argument
 * on its own line to args.txt, ends the run with "---", then sources the `act` file. Each test
 * therefore decides what the browser does after starting, from exiting at once to leaving a
 * process that holds the profile lock. `runs` reads the records back, and `expected` builds the
 * argument order a launch must produce. Further tests cover where the window is placed, forced
 * graphics, the lock hand-over, the window loop's restarts, browser lookup on PATH, the choice of
 * data folder and moving old backups.
 */
#include "host/window.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "host/app.h"
#include "host/files.h"
#include "host/tests/test_platform.h"

namespace tvx::host {
namespace {

using Args = std::vector<std::string>;
using namespace std::chrono_literals;

// These switches always come last, after the placement switches, in each expected argument list.
const std::vector<std::string> kQuiet = {"--no-first-run", "--no-default-browser-check",
                                         "--disable-features=Translate"};

void writeScript(const std::string& path, const std::string& body) {
  writeFile(path, "#!/bin/sh\n" + body + "\n");
  // The shebang plus mode 0755 lets the script be started directly as a program.
  std::filesystem::permissions(path, std::filesystem::perms(0755));
}

// Each run of the fake browser as the list of its arguments.
std::vector<Args> runs(const std::string& file) {
  std::vector<Args> out;
  std::ifstream in(file);
  Args current;
  for (std::string line; std::getline(in, line);) {
    if (line == "---") {
      out.push_back(current);
      current.clear();
    } else {
      current.push_back(line);
    }
  }
  return out;
}

class Window : public testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<Host>(platform_, dir_ / "data", false, "<head>", lib_);
    profile_ = joinPath(host_->dataFolder, kProfileName);
    makeDirs(profile_);
    browser_ = dir_ / "browser";
    argsFile_ = dir_ / "args.txt";
    // The fake browser records its arguments, then does what the test wrote into `act`.
    writeScript(browser_, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + argsFile_ +
                              "'\necho --- >> '" + argsFile_ + "'\n. '" + (dir_ / "act") + "'");
    // By default the browser exits at once.
    act("true");
  }
  void TearDown() override {
    std::string pid;
    // The pid must be positive, because kill with 0 would signal the test's whole process group.
    if (readFile(dir_ / "holder.pid", pid) && std::atoi(pid.c_str()) > 0)
      kill(std::atoi(pid.c_str()), SIGKILL);
    removePath(dir_ / "holder.pid");
  }
  void act(const std::string& body) { writeFile(dir_ / "act", body + "\n"); }
  // A process that holds the profile's lock for `seconds`, then writes "released". Only
  // that shell holds the lock (not its sleep), so killing it releases the lock; it keeps
  // no pipe of the test's open, so the test ends without waiting for it.
  std::string holdLock(double seconds) {
    // The trailing wait returns only once holder.pid is non-empty. The pid is written after flock
    // succeeds, so the lock is held before the browser script exits.
    return "sh -c 'exec 9>\"$1\"; flock 9; echo $$ > \"$2\"; sleep " + std::to_string(seconds) +
           " 9>&-; touch \"$3\"' sh '" + joinPath(profile_, "lockfile") + "' '" + (dir_ / "holder.pid") +
           "' '" + (dir_ / "released") + "' </dev/null >/dev/null 2>&1 &\nwhile [ ! -s '" +
           (dir_ / "holder.pid") + "' ]; do sleep 0.05; done";
  }
  Args lastArgs() {
    auto all = runs(argsFile_);
    // An empty list when the browser has not recorded a run yet.
    return all.empty() ? Args{} : all.back();
  }
  Args expected(const Args& placement) {
    // The order is the app address, the profile, the placement switches, then kQuiet.
    Args want = {"--app=http://127.0.0.1:47321/", "--user-data-dir=" + profile_};
    want.insert(want.end(), placement.begin(), placement.end());
    want.insert(want.end(), kQuiet.begin(), kQuiet.end());
    return want;
  }
  // By default a quick exit is not taken for a hand-over, so tests do not wait on locks.
  void open(bool wait = true,
            WindowTimings timings = {std::chrono::milliseconds(0), std::chrono::milliseconds(10)}) {
    openWindow(*host_, browser_, host_->pageAddress(), profile_, wait, timings);
  }

  TempDir dir_;
  TestPlatform platform_;
  LibFiles lib_;
  std::unique_ptr<Host> host_;
  std::string profile_, browser_, argsFile_;
};

TEST_F(Window, PlacementComesFromTheFirstSourceThatApplies) {
  const std::string windowJson = joinPath(host_->dataFolder, kWindowFile);
  const std::string prefs = joinPath(joinPath(profile_, "Default"), "Preferences");
  makeDirs(parentPath(prefs));
  struct Case {
    const char* name;
    std::string saved;  // window.json, empty: none
    std::string preferences;
    bool shift;
    Rect work;
    Args placement;
  };
  const std::string remembered =
      R"({"browser":{"app_window_placement":{"other":{"left":0,"top":0,"right":900,"bottom":700},)"
      R"("_crx_127.0.0.1":{"left":100,"top":50,"right":1100,"bottom":850,"maximized":true}}}})";
  const Rect big{0, 0, 1920, 1040};
  // Order of sources: window.json if at least 400 wide and on screen, then the browser's entry
  // under the loopback key, then a default of 1500 × 950 centred in the work area. In 1920 × 1040
  // that gives (1920−1500)/2 = 210 and (1040−950)/2 = 45. Work areas read as left, top, right,
  // bottom. A 1280-wide area shrinks the size to 1280 × 800. Shift centres in 2000 × 1000 at
  // 250,25. A work area under 200 wide gives only a size.
  const Case cases[] = {
      {"saved on screen",
       R"({"X":120,"Y":80,"W":1500,"H":950,"Max":false})",
       remembered,
       false,
       big,
       {"--window-position=120,80", "--window-size=1500,950"}},
      {"saved 400x300 maximized",
       R"({"X":-300,"Y":10,"W":400,"H":300,"Max":true})",
       "",
       false,
       big,
       {"--window-position=-300,10", "--window-size=400,300", "--start-maximized"}},
      {"saved 399 wide falls to the browser's memory",
       R"({"X":0,"Y":0,"W":399,"H":300,"Max":false})",
       remembered,
       false,
       big,
       {"--window-position=100,50", "--window-size=1000,800", "--start-maximized"}},
      {"saved on an unplugged monitor",
       R"({"X":3000,"Y":0,"W":800,"H":600,"Max":false})",
       remembered,
       false,
       big,
       {"--window-position=100,50", "--window-size=1000,800", "--start-maximized"}},
      {"broken saved file, no memory: centred",
       "{oops",
       "",
       false,
       big,
       {"--window-position=210,45", "--window-size=1500,950"}},
      {"memory without the loopback key: centred",
       "",
       R"({"browser":{"app_window_placement":{"x":{"left":0,"top":0,"right":900,"bottom":700}}}})",
       false,
       Rect{100, 0, 1380, 800},
       {"--window-position=100,0", "--window-size=1280,800"}},
      {"shift forgets the saved placement",
       R"({"X":120,"Y":80,"W":1500,"H":950,"Max":false})",
       remembered,
       true,
       Rect{0, 0, 2000, 1000},
       {"--window-position=250,25", "--window-size=1500,950"}},
      {"work area of 200 × 200: the work area itself",
       "",
       "",
       false,
       Rect{10, 20, 210, 220},
       {"--window-position=10,20", "--window-size=200,200"}},
      {"work area of 199 wide: only a size",
       "",
       "",
       false,
       Rect{0, 0, 199, 1000},
       {"--window-size=1500,950"}},
  };
  for (const Case& k : cases) {
    removePath(windowJson);
    removePath(prefs);
    if (!k.saved.empty()) writeFile(windowJson, k.saved);
    if (!k.preferences.empty()) writeFile(prefs, k.preferences);
    platform_.shift = k.shift;
    platform_.work = k.work;
    open();
    EXPECT_EQ(lastArgs(), expected(k.placement)) << k.name;
    // window.json stays only when one was written and shift was not held, so shift deletes it.
    EXPECT_EQ(exists(windowJson), !k.saved.empty() && !k.shift) << k.name;
  }
  platform_.shift = false;
  // Without a work area, only a size is passed.
  platform_.hasWorkArea = false;
  open();
  EXPECT_EQ(lastArgs(), expected({"--window-size=1500,950"})) << "failed work-area query";
}

TEST_F(Window, ForcedGraphicsAddsTheSwitchAndSetsTheProfile) {
  writeFile(joinPath(host_->dataFolder, kGpuFile), "{\"force\":true}");
  const std::string localState = joinPath(profile_, "Local State");
  writeFile(localState, R"({"hardware_acceleration_mode":{"enabled":false,"x":1},"keep":2})");
  open();
  Args args = lastArgs();
  ASSERT_GE(args.size(), 3u);
  // The switch comes right after the app address and the profile.
  EXPECT_EQ(args[2], "--ignore-gpu-blocklist");
  std::string text;
  readFile(localState, text);
  // "enabled" is set to true and the other keys inside that object are dropped, while top-level
  // keys are kept.
  EXPECT_EQ(text, R"({"hardware_acceleration_mode":{"enabled":true},"keep":2})");
  // A broken "Local State" is not ours to repair; the switch alone still applies.
  writeFile(localState, "{broken");
  open();
  readFile(localState, text);
  EXPECT_EQ(text, "{broken");
  EXPECT_EQ(lastArgs()[2], "--ignore-gpu-blocklist");
}

TEST_F(Window, ABrowserThatHandedTheWindowOverIsFollowedThroughTheLock) {
  // The browser exits at once but the holder keeps the lock for a second. Because an exit within
  // 10s counts as a hand-over, open must wait until the lock is freed.
  act(holdLock(1.0));  // exits at once; another process keeps the profile
  open(true, WindowTimings{10s, 100ms});
  EXPECT_TRUE(exists(dir_ / "released")) << "returned while the window was still open";
  EXPECT_FALSE(exists(joinPath(profile_, "lockfile"))) << "a stale lock file is removed";
}

TEST_F(Window, NoLockWatchAfterALongRunOrWithoutOwnServer) {
  struct Case {
    const char* name;
    std::string act;
    bool wait;
  };
  const Case cases[] = {
      {"ran longer than the hand-over time", holdLock(30) + "\nsleep 0.5", true},
      {"another host's window", holdLock(30), false},
  };
  for (const Case& k : cases) {
    act(k.act);
    open(k.wait, WindowTimings{300ms, 100ms});
    EXPECT_FALSE(exists(dir_ / "released")) << k.name;
    EXPECT_TRUE(platform_.windowOpen(profile_)) << k.name;
    // The holder is killed here so the next case starts with the lock free, and the loop waits
    // until the window no longer counts as open.
    TearDown();
    while (platform_.windowOpen(profile_)) std::this_thread::sleep_for(10ms);
  }
}

TEST_F(Window, ABrowserThatCannotStartIsLoggedAndShown) {
  // A browser path that does not exist must give one message box and one log line.
  openWindow(*host_, dir_ / "missing-browser", host_->pageAddress(), profile_, true);
  ASSERT_EQ(platform_.boxes.size(), 1u);
  EXPECT_TRUE(platform_.boxes[0].starts_with("Could not open the Tornavix window: ")) << platform_.boxes[0];
  std::string log;
  readFile(host_->log.path(), log);
  EXPECT_NE(log.find("  could not open the window: "), std::string::npos);
}

TEST_F(Window, TheLoopReopensAfterAGraphicsRestartAndHandsOverToANewHost) {
  int closed = 0;
  const auto close = [&closed] { ++closed; };
  // The page asked for a graphics restart while the first window was open.
  host_->windowRestart = 1;
  // With the graphics-restart flag set, the loop opens a second window and clears the flag, and no
  // close callback runs.
  windowLoop(*host_, browser_, profile_, true, WindowTimings{0ms, 10ms}, close);
  EXPECT_EQ(runs(argsFile_).size(), 2u);
  EXPECT_EQ(host_->windowRestart.load(), 0);
  EXPECT_EQ(closed, 0);

  // Both flags: the restart into the new executable wins.
  const std::string newExe = dir_ / "new-host";
  writeScript(newExe, "touch '" + (dir_ / "new-host-ran") + "'");
  platform_.exe = newExe;
  host_->windowRestart = 1;
  host_->appRestart = 1;
  // With both flags set, only one window opens; the close callback runs once and the new
  // executable is started. The wait polls for up to 200 × 10ms.
  windowLoop(*host_, browser_, profile_, true, WindowTimings{0ms, 10ms}, close);
  EXPECT_EQ(runs(argsFile_).size(), 3u);
  EXPECT_EQ(closed, 1);
  for (int i = 0; i < 200 && !exists(dir_ / "new-host-ran"); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(exists(dir_ / "new-host-ran"));
  std::string log;
  readFile(host_->log.path(), log);
  EXPECT_NE(log.find("  started the new Tornavix.exe\r\n"), std::string::npos);

  // Without its own server the host never restarts anything.
  host_->windowRestart = 1;
  // With no server of its own, the restart flag opens no second window.
  windowLoop(*host_, browser_, profile_, false, WindowTimings{0ms, 10ms}, close);
  EXPECT_EQ(runs(argsFile_).size(), 4u);
  EXPECT_EQ(closed, 1);

  // The executable path does not exist, so starting it fails. The failure is logged and shown as
  // the only message box.
  platform_.exe = dir_ / "gone";
  windowLoop(*host_, browser_, profile_, true, WindowTimings{0ms, 10ms}, close);
  readFile(host_->log.path(), log);
  EXPECT_NE(log.find("  could not start the new Tornavix.exe: "), std::string::npos);
  EXPECT_EQ(platform_.boxes,
            std::vector<std::string>{
                "The new Tornavix.exe is installed \xE2\x80\x93 open Tornavix again to use it."});
}

TEST_F(Window, TheRestartStartsTheProgramTheUpdateWrote) {
  // After the swap the running program's own path names the old file (as on Linux); the
  // restart must start the path the update wrote.
  const std::string installed = dir_ / "installed";
  writeScript(installed, "touch '" + (dir_ / "installed-ran") + "'");
  writeScript(dir_ / "old", "touch '" + (dir_ / "old-ran") + "'");
  platform_.exe = dir_ / "old";
  // The update's written path wins over the platform's own path, which by then names the old file.
  host_->restartExe.set(installed);
  host_->appRestart = 1;
  windowLoop(*host_, browser_, profile_, true, WindowTimings{0ms, 10ms}, [] {});
  for (int i = 0; i < 200 && !exists(dir_ / "installed-ran"); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(exists(dir_ / "installed-ran"));
  EXPECT_FALSE(exists(dir_ / "old-ran"));
}

// Unlike the Env in the update tests, this one always sets the variable, even to an empty string,
// and unsets it on destruction if it had no earlier value.
class Env {
 public:
  Env(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~Env() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(FindBrowser, PrefersEdgeToChromeToChromium) {
  TempDir dir;
  const auto platform = systemPlatform();
  // PATH holds only this folder and gains one script per round. The second name outranks the
  // first, while the third never outranks the second.
  for (const char* name : {"google-chrome", "microsoft-edge", "chromium"}) {
    writeScript(dir / name, "exit 0");
    Env path("PATH", dir.path());
    // Each newly added browser outranks the ones before it, except Chromium.
    const std::string want = std::string(name) == "chromium" ? "microsoft-edge" : name;
    EXPECT_EQ(platform->findBrowser(), dir / want) << name;
  }
}

TEST(DataFolder, PortableOnlyWithAFolderBesideTheExecutable) {
  TempDir dir;
  TestPlatform platform;
  platform.exe = dir / "Tornavix.exe";
  Env local("LOCALAPPDATA", dir / "local");
  // A plain file with the portable name does not count, so the folder under LOCALAPPDATA is used
  // and the flag is false.
  writeFile(dir / kPortableFolder, "a file does not count");
  EXPECT_EQ(chooseDataFolder(platform), std::make_pair(joinPath(dir / "local", "Tornavix"), false));
  removePath(dir / kPortableFolder);
  makeDirs(dir / kPortableFolder);
  // Only a folder beside the executable makes the data folder portable.
  EXPECT_EQ(chooseDataFolder(platform), std::make_pair(dir / kPortableFolder, true));
}

TEST(DataFolder, FollowsLocalAppDataThenXdg) {
  const auto platform = systemPlatform();
  Env xdg("XDG_DATA_HOME", "/x/share");
  {
    Env local("LOCALAPPDATA", "/l/app");
    EXPECT_EQ(platform->defaultDataFolder(), "/l/app/Tornavix");
  }
  // An empty LOCALAPPDATA counts as absent, so XDG_DATA_HOME is used.
  Env local("LOCALAPPDATA", "");
  EXPECT_EQ(platform->defaultDataFolder(), "/x/share/Tornavix");
}

TEST(OldBackups, MoveIntoTheBackupsFolderKeepingNewerCopies) {
  TempDir dir;
  TestPlatform platform;
  LibFiles lib;
  Host host(platform, dir / "data", false, "", lib);
  const std::string old = joinPath(joinPath(dir / "Documents", "Tornavix"), "Backups");
  makeDirs(old);
  makeDirs(host.backupsFolder);
  writeFile(joinPath(old, "Tornavix_backup_2025-01-01.json"), "old 1");
  writeFile(joinPath(old, "Tornavix_backup_2025-01-02.json"), "old 2");
  // A copy already in backupsFolder is kept over the old one with the same name.
  writeFile(joinPath(host.backupsFolder, "Tornavix_backup_2025-01-02.json"), "kept");
  moveOldBackups(host, old);
  std::string text;
  readFile(joinPath(host.backupsFolder, "Tornavix_backup_2025-01-01.json"), text);
  EXPECT_EQ(text, "old 1");
  readFile(joinPath(host.backupsFolder, "Tornavix_backup_2025-01-02.json"), text);
  EXPECT_EQ(text, "kept");
  // The old folder is removed together with its parent folder under Documents.
  EXPECT_FALSE(exists(joinPath(dir / "Documents", "Tornavix")));
  readFile(host.log.path(), text);
  // The count is 2 even though one of the two old copies gave way to the kept one.
  EXPECT_NE(text.find("  moved 2 backups from " + old + " to " + host.backupsFolder + "\r\n"),
            std::string::npos);
  // Nothing to move: nothing logged.
  moveOldBackups(host, old);
  std::string again;
  readFile(host.log.path(), again);
  EXPECT_EQ(again, text);
}

}  // namespace
}  // namespace tvx::host
