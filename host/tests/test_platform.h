#pragma once
// Test helpers: the real platform with a made-up screen, Shift key and opener, and a
// temporary folder that removes itself.
#include <functional>
#include <string>
#include <vector>

#include "host/platform.h"

namespace tvx::host {

/// The system's platform, except for the screen, the Shift key, opening things and, when a
/// test sets `fakeHttp`, the web.
class TestPlatform : public Platform {
 public:
  TestPlatform();
  std::string executablePath() override { return exe.empty() ? real_->executablePath() : exe; }
  std::string defaultDataFolder() override { return real_->defaultDataFolder(); }
  std::string documentsDir() override { return documents; }
  void msgBox(const std::string& text) override { boxes.push_back(text); }
  bool shiftDown() override { return shift; }
  std::string findBrowser() override { return real_->findBrowser(); }
  Started start(const std::string& path, const std::vector<std::string>& args) override {
    return real_->start(path, args);
  }
  void wait(const Started& process) override { real_->wait(process); }
  std::string startDetached(const std::string& path, const std::vector<std::string>& args) override {
    return real_->startDetached(path, args);
  }
  bool windowOpen(const std::string& profileFolder) override { return real_->windowOpen(profileFolder); }
  bool workArea(Rect& area) override {
    area = work;
    return hasWorkArea;
  }
  bool onScreen(const Rect& r) override;
  void openThing(const std::string& what) override { opened.push_back(what); }
  void openSettings(const std::string& address) override { opened.push_back("settings " + address); }
  HttpAnswer httpGet(const HttpRequest& request) override {
    return fakeHttp ? fakeHttp(request) : real_->httpGet(request);
  }

  std::string exe;
  std::string documents;
  bool shift = false;
  bool hasWorkArea = true;
  Rect work{0, 0, 1920, 1040};
  std::vector<Rect> monitors{{0, 0, 1920, 1080}};
  std::vector<std::string> boxes;
  std::vector<std::string> opened;
  std::function<HttpAnswer(const HttpRequest&)> fakeHttp;  // empty: real requests

 private:
  std::unique_ptr<Platform> real_;
};

/// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace tvx::host
