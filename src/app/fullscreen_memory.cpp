/*
 * Converts between the window-state record and the player's geometry type, so that the full-screen
 * toggle can store and fetch through the tracker. Setters write under the tracker's locks and do
 * nothing when there is no tracker.
 */
#include "app/fullscreen_memory.hpp"

namespace zelmo::app {
namespace {

// Drops the record's two flags; only size and position carry over.
player::NormalGeometry as_normal_geometry(const WindowState& state) {
  return player::NormalGeometry{state.width, state.height, state.x, state.y};
}

}  // namespace

std::optional<player::NormalGeometry> saved_normal_geometry(std::string_view text) {
  auto state = decode_window_state(text);
  if (!state || !valid_saved_state(*state)) return std::nullopt;
  return as_normal_geometry(*state);
}

TrackerWindowMemory::TrackerWindowMemory(std::shared_ptr<WindowStateTracker> tracker,
                                         std::optional<std::filesystem::path> saved_state)
    : tracker_(std::move(tracker)), saved_state_(std::move(saved_state)) {}

void TrackerWindowMemory::set_was_maximized(bool maximized) {
  if (!tracker_) return;
  // Each field has its own mutex, so the two setters do not update the tracker as one step.
  std::lock_guard lock(tracker_->maximized_mutex);
  tracker_->was_maximized = maximized;
}

void TrackerWindowMemory::set_last_normal(const player::NormalGeometry& geometry) {
  if (!tracker_) return;
  std::lock_guard lock(tracker_->normal_mutex);
  tracker_->last_normal = WindowState{geometry.width, geometry.height, geometry.x, geometry.y, false, false};
}

std::optional<player::NormalGeometry> TrackerWindowMemory::load_normal_geometry() {
  // The tracker may be null here.
  auto state = normal_geometry_to_return_to(tracker_.get(), saved_state_);
  if (!state) return std::nullopt;
  return as_normal_geometry(*state);
}

}  // namespace zelmo::app
