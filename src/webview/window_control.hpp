#pragma once
// What the start-up code, the window-state keeper and the window-event
// handler do with the main window, without knowing GTK: queries in physical
// pixels (nothing when the window cannot answer) and the few operations they
// need. The GTK window implements it; tests use a window of their own.

#include <cstdint>
#include <optional>

namespace zelmo::webview {

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

class WindowControl {
 public:
  virtual ~WindowControl() = default;

  virtual std::optional<bool> is_fullscreen() = 0;
  virtual std::optional<bool> is_maximized() = 0;
  virtual std::optional<PhysicalSize> inner_size() = 0;
  virtual std::optional<PhysicalPosition> outer_position() = 0;
  virtual std::optional<double> scale_factor() = 0;
  virtual std::optional<PhysicalSize> monitor_size() = 0;

  virtual void set_position(PhysicalPosition position) = 0;
  virtual void set_logical_size(std::uint32_t width, std::uint32_t height) = 0;
  virtual void maximize() = 0;
  virtual void set_fullscreen(bool on) = 0;
  virtual void unminimize() = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void focus() = 0;
};

// The window events the run sequence hands to one handler, on the main thread.
class WindowEventHandler {
 public:
  virtual ~WindowEventHandler() = default;
  // Resized, moved, or its maximised/fullscreen state changed.
  virtual void geometry_changed(WindowControl& window) = 0;
  // The user (or the page) asked to close the window; the window stays until
  // the handler closes or hides it.
  virtual void close_requested(WindowControl& window) = 0;
  virtual void focus_changed(WindowControl& window, bool focused) = 0;
};

}  // namespace zelmo::webview
