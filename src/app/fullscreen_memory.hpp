#pragma once
// The window-state tracker as the player's full-screen toggle uses it: it
// records the normal geometry on the way in, and looks up the geometry to
// return to on the way out (the tracker's, else the one saved at the last
// close in window_state.json).

#include <filesystem>
#include <memory>
#include <optional>

#include "app/window_state.hpp"
#include "player/player_window.hpp"

namespace zelmo::app {

// The record of a window_state.json text when it reads as one and passes the
// limits of a geometry worth returning to.
std::optional<player::NormalGeometry> saved_normal_geometry(std::string_view text);

class TrackerWindowMemory : public player::WindowMemory {
 public:
  // `saved_state` is window_state.json, none when the data folder is unknown.
  TrackerWindowMemory(std::shared_ptr<WindowStateTracker> tracker, std::optional<std::filesystem::path> saved_state);

  void set_was_maximized(bool maximized) override;
  void set_last_normal(const player::NormalGeometry& geometry) override;
  std::optional<player::NormalGeometry> load_normal_geometry() override;

 private:
  std::shared_ptr<WindowStateTracker> tracker_;
  std::optional<std::filesystem::path> saved_state_;
};

}  // namespace zelmo::app
