#pragma once
// The main window as `WindowControl`, found by label in the shell's window
// registry (so that nothing here reaches into the window host), and the GTK
// signals that become `WindowEventHandler` calls. Main thread only.

#include <memory>
#include <string>

#include "webview/window_control.hpp"

namespace zelmo::webview {

class WindowRegistry;

class GtkWindowControl final : public WindowControl {
 public:
  GtkWindowControl(std::shared_ptr<WindowRegistry> windows, std::string label);
  ~GtkWindowControl() override;

  // Hands the window's resize, move, state, close and focus events to
  // `handler` (which must outlive the window). A close no longer destroys
  // the window by itself: the handler closes or hides it.
  void route_events(WindowEventHandler& handler);

  std::optional<bool> is_fullscreen() override;
  std::optional<bool> is_maximized() override;
  std::optional<PhysicalSize> inner_size() override;
  std::optional<PhysicalPosition> outer_position() override;
  std::optional<double> scale_factor() override;
  std::optional<PhysicalSize> monitor_size() override;
  void set_position(PhysicalPosition position) override;
  void set_logical_size(std::uint32_t width, std::uint32_t height) override;
  void maximize() override;
  void set_fullscreen(bool on) override;
  void unminimize() override;
  void show() override;
  void hide() override;
  void focus() override;

 private:
  struct Routing;
  std::shared_ptr<WindowRegistry> windows_;
  std::string label_;
  std::unique_ptr<Routing> routing_;
};

}  // namespace zelmo::webview
