#pragma once
// The main window as the player drives it for full screen: the shell's
// window operations (the window host provides them; while it provides none
// there is no main window), and what the window-state tracker remembers of
// the normal geometry so that leaving full screen can put it back.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "commands/command_table.hpp"

namespace zelmo::player {

struct WindowSize {
  int width = 0;
  int height = 0;
};

struct WindowPoint {
  int x = 0;
  int y = 0;
};

// The window's normal geometry: width and height in logical pixels, x and y
// in physical ones.
struct NormalGeometry {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// Sizes and positions in physical pixels unless named otherwise; every
// operation may fail with the shell's text.
class PlayerWindow {
 public:
  template <class T>
  using Result = std::expected<T, std::string>;

  virtual ~PlayerWindow() = default;
  virtual bool exists() = 0;
  virtual Result<bool> is_fullscreen() = 0;
  virtual Result<bool> is_maximized() = 0;
  virtual Result<WindowSize> inner_size() = 0;
  virtual Result<WindowSize> outer_size() = 0;
  virtual Result<WindowPoint> outer_position() = 0;
  virtual Result<double> scale_factor() = 0;
  virtual Result<void> set_fullscreen(bool on) = 0;
  virtual Result<void> maximize() = 0;
  virtual Result<void> unmaximize() = 0;
  virtual Result<void> show() = 0;
  virtual Result<void> hide() = 0;
  virtual Result<void> set_logical_size(std::uint32_t width, std::uint32_t height) = 0;
  virtual Result<void> set_physical_position(int x, int y) = 0;
};

// The window-state tracker's side of full screen.
class WindowMemory {
 public:
  virtual ~WindowMemory() = default;
  virtual void set_was_maximized(bool maximized) = 0;
  virtual void set_last_normal(const NormalGeometry& geometry) = 0;
  // The geometry to return to: the tracker's, else the one saved at the
  // last close, each only when it passes the limits; else nothing.
  virtual std::optional<NormalGeometry> load_normal_geometry() = 0;
};

// A stored geometry worth returning to: at least 400 by 300, x and y each at
// least -9999.
bool passes_window_limits(std::int64_t width, std::int64_t height, std::int64_t x, std::int64_t y);

// Enters full screen, remembering the normal geometry, or leaves it and puts
// that geometry (or the maximised state) back; the video fills the window
// either way.
std::expected<void, std::string> toggle_fullscreen(commands::AppHandle& app, bool restore_to_maximized);

// Places the video again after the window moved or changed size.
std::expected<void, std::string> sync_window(commands::AppHandle& app);

void register_player_window_commands(commands::CommandTable& table);

}  // namespace zelmo::player
