/*
 * Starts a virtual X server, connects GDK to it, then starts a window manager there and waits
 * until that manager announces full-screen support. The constructor does all of this and blocks
 * meanwhile; a failed step leaves `ready()` false and a reason in `missing()`. Tests check
 * `ready()` before they use `screen()`.
 */
#pragma once
// An X display of a test's own: Xvfb on a free display number with openbox
// managing its windows, for tests of what a window manager does (full
// screen, maximise) without touching the windows of tests running beside
// them on the shared display.

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <glib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/program_search.hpp"

extern char** environ;

namespace zelmo::testing {

class PrivateDisplay {
 public:
  PrivateDisplay(int width, int height) {
    using namespace std::chrono_literals;
    if (!platform::find_in_search_path("Xvfb") || !platform::find_in_search_path("openbox")) {
      missing_ = "Xvfb and openbox are needed";
      return;
    }
    for (int attempt = 0; attempt < 20 && !display_; ++attempt) {
      // Numbers run from 200 to 799 and start from the process id, so that tests running side by
      // side rarely try the same one: pid 1000 tries 600, then 607.
      int number = 200 + static_cast<int>((getpid() + attempt * 7) % 600);
      if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
      name_ = ":" + std::to_string(number);
      auto server = platform::ChildProcess::spawn(
          {"Xvfb", {name_, "-screen", "0", std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"}});
      if (!server) continue;
      // A server that exits early, for instance because another took the number first, ends the
      // wait at once and the next number is tried.
      for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end && !display_;) {
        if (!(*server)->running()) break;
        if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)))
          display_ = gdk_display_open(name_.c_str());
        if (!display_) std::this_thread::sleep_for(50ms);
      }
      if (display_) server_ = *server;
    }
    if (!display_) {
      missing_ = "no private X display could be started";
      return;
    }
    // The inherited DISPLAY is dropped before the new one is added, since with two entries the
    // manager could pick the shared display.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
      if (!std::string_view(*entry).starts_with("DISPLAY=")) environment.emplace_back(*entry);
    environment.push_back("DISPLAY=" + name_);
    platform::ChildSpec manager{"openbox", {"--sm-disable"}, environment, nullptr, nullptr};
    if (auto started = platform::ChildProcess::spawn(std::move(manager))) manager_ = *started;
    GdkScreen* screen = gdk_display_get_default_screen(display_);
    GdkAtom fullscreen = gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN");
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
      // The manager itself publishes this hint, so seeing it proves that openbox manages the
      // screen, not merely that its process was started.
      if (gdk_x11_screen_supports_net_wm_hint(screen, fullscreen)) {
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(100ms);
    }
    if (!ready_) missing_ = "openbox did not come up";
  }

  ~PrivateDisplay() {
    // The display is closed before its server is killed: GDK ends the whole process when an open X
    // connection breaks.
    if (manager_) manager_->kill();
    if (display_) gdk_display_close(display_);
    if (server_) server_->kill();
  }

  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  bool ready() const { return ready_; }
  // Why it is not ready.
  const std::string& missing() const { return missing_; }
  // Valid only while this object lives, as the destructor closes the display.
  GdkScreen* screen() const { return gdk_display_get_default_screen(display_); }

 private:
  std::string name_;
  GdkDisplay* display_ = nullptr;
  std::shared_ptr<platform::ChildProcess> server_;
  std::shared_ptr<platform::ChildProcess> manager_;
  bool ready_ = false;
  std::string missing_;
};

}  // namespace zelmo::testing
