#pragma once
// The player's view of the main window (full screen and its geometry),
// through GTK on the main thread, whichever thread the player asks from.

#include <memory>
#include <string>

#include "player/player_window.hpp"

namespace zelmo::webview {

class WindowRegistry;

class MainPlayerWindow : public player::PlayerWindow {
 public:
  // The window labelled `label` in `windows`, while it is there.
  MainPlayerWindow(std::shared_ptr<WindowRegistry> windows, std::string label = "main");

  bool exists() override;
  Result<bool> is_fullscreen() override;
  Result<bool> is_maximized() override;
  Result<player::WindowSize> inner_size() override;
  Result<player::WindowSize> outer_size() override;
  Result<player::WindowPoint> outer_position() override;
  Result<double> scale_factor() override;
  Result<void> set_fullscreen(bool on) override;
  Result<void> maximize() override;
  Result<void> unmaximize() override;
  Result<void> show() override;
  Result<void> hide() override;
  Result<void> set_logical_size(std::uint32_t width, std::uint32_t height) override;
  Result<void> set_physical_position(int x, int y) override;

 private:
  template <class T, class Fn>
  Result<T> with_window(Fn fn);

  std::shared_ptr<WindowRegistry> windows_;
  std::string label_;
};

}  // namespace zelmo::webview
