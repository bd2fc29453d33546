#pragma once
// Tracks the main window's normal geometry and pending maximise/fullscreen
// so that the geometry saved at exit is the one the user arranged.

#include <mutex>
#include <optional>

namespace zelmo::app {

struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct WindowStateTracker {
  std::mutex mutex;
  std::optional<WindowGeometry> normal_geometry;
  bool maximized = false;
  bool pending_maximize = false;
  bool pending_fullscreen = false;
};

}  // namespace zelmo::app
