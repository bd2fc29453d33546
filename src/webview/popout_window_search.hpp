#pragma once
// The pop-out player's window on X11, found and kept above through the
// display the shell's own window is on. The window manager's client list is
// searched for a window whose _NET_WM_PID is the player's and whose WM_CLASS
// is "mpv"; keep-above is _NET_WM_STATE_ABOVE, asked of the window manager.
// Any other display (native Wayland) has no such search: nothing is found.

#include <gdk/gdk.h>

#include "popout/popout_windows.hpp"

namespace zelmo::webview {

class X11PopoutWindows : public popout::PopoutWindows {
 public:
  // `display` is held for the object's life.
  explicit X11PopoutWindows(GdkDisplay* display);
  ~X11PopoutWindows() override;

  std::uint64_t find(pid_t pid) override;
  std::expected<void, std::string> set_above(std::uint64_t window, bool on_top) override;
  std::optional<std::string> display_name() const override;

 private:
  GdkDisplay* display_;
};

}  // namespace zelmo::webview
