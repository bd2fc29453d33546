/*
 * The getters return the public fields as they stand, and the other calls only append a line of
 * text to `operations`. Neither side feeds the other: after maximize(), is_maximized() still
 * answers what `maximized` holds, so a test that wants the window to follow an operation assigns
 * the field itself. Nothing here locks, so the code under test and the test's own reads must not
 * overlap on different threads.
 */
#pragma once
// A main window for the window-state and window-event code without a
// display: it answers queries from its fields (a field left empty is a query
// that fails) and records every operation in order.

#include <optional>
#include <string>
#include <vector>

#include "webview/window_control.hpp"

namespace zelmo::testing {

struct FakeWindow : webview::WindowControl {
  std::optional<bool> fullscreen = false;
  std::optional<bool> maximized = false;
  std::optional<webview::PhysicalSize> size = webview::PhysicalSize{1024, 768};
  std::optional<webview::PhysicalPosition> position = webview::PhysicalPosition{10, 20};
  // At 1.0 logical and physical sizes have the same numbers; a conversion shows only with another
  // scale.
  std::optional<double> scale = 1.0;
  std::optional<webview::PhysicalSize> monitor = webview::PhysicalSize{1920, 1080};
  std::vector<std::string> operations;

  std::optional<bool> is_fullscreen() override { return fullscreen; }
  std::optional<bool> is_maximized() override { return maximized; }
  std::optional<webview::PhysicalSize> inner_size() override { return size; }
  std::optional<webview::PhysicalPosition> outer_position() override { return position; }
  std::optional<double> scale_factor() override { return scale; }
  std::optional<webview::PhysicalSize> monitor_size() override { return monitor; }
  void set_position(webview::PhysicalPosition p) override {
    // {10, 20} is recorded as "position 10,20".
    operations.push_back("position " + std::to_string(p.x) + "," + std::to_string(p.y));
  }
  void set_logical_size(std::uint32_t w, std::uint32_t h) override {
    // Logical units, unlike the physical `size` above, which this leaves unchanged.
    operations.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
  }
  void maximize() override { operations.push_back("maximize"); }
  void set_fullscreen(bool on) override { operations.push_back(on ? "fullscreen" : "unfullscreen"); }
  void unminimize() override { operations.push_back("unminimize"); }
  void show() override { operations.push_back("show"); }
  void hide() override { operations.push_back("hide"); }
  void focus() override { operations.push_back("focus"); }
};

}  // namespace zelmo::testing
