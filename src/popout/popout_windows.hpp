#pragma once
// The pop-out's window as the desktop's window system shows it. The shell
// provides this (on X11 through the display of its own window); under a
// native Wayland session, or with no window at all, there is none: the
// pop-out's window is then never found and keep-above is the player's own
// `ontop` alone.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace zelmo::popout {

class PopoutWindows {
 public:
  virtual ~PopoutWindows() = default;
  // One pass over the top-level windows: the one owned by `pid` whose class
  // is "mpv", or 0.
  virtual std::uint64_t find(pid_t pid) = 0;
  // Asks the window manager to keep `window` above the others, or no longer;
  // "SetWindowPos failed: " and the window system's error text on failure.
  virtual std::expected<void, std::string> set_above(std::uint64_t window, bool on_top) = 0;
  // The display the player must open its window on, so that it appears
  // beside the main window (DISPLAY of the player); none: the player's own.
  virtual std::optional<std::string> display_name() const = 0;
};

}  // namespace zelmo::popout
