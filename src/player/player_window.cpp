#include "player/player_window.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "player/mpv_core.hpp"
#include "player/mpv_sidecar.hpp"
#include "player/player_commands.hpp"

namespace zelmo::player {

using namespace std::chrono_literals;
using commands::AppHandle;
using Result = std::expected<void, std::string>;

namespace {

constexpr std::string_view kNoMainWindow = "Main window not found";

// The window manager answers a change of state after a moment; the waits
// let it land before the next step reads or changes the window again.
void wait(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

std::shared_ptr<PlayerWindow> main_window(AppHandle& app) {
  auto window = app.states().try_get<PlayerWindow>();
  return window && window->exists() ? window : nullptr;
}

// The video covers the whole window again; its failure never fails the toggle.
void fill_video(AppHandle& app) { (void)apply_player_geometry(app, 0, 0, 0, 0); }

std::uint32_t logical(int physical, double scale) {
  double value = std::round(static_cast<double>(physical) / scale);
  return static_cast<std::uint32_t>(std::clamp(value, 0.0, 4294967295.0));
}

Result leave_fullscreen(AppHandle& app, PlayerWindow& window, bool restore_to_maximized) {
  if (restore_to_maximized) {
    // Hidden while it changes state twice, so the user sees no normal-sized
    // window flash between full screen and maximised.
    (void)window.hide();
    wait(50ms);
  }
  if (auto off = window.set_fullscreen(false); !off) {
    // Never leave the user without a window.
    if (restore_to_maximized) (void)window.show();
    return off;
  }
  if (!restore_to_maximized) {
    wait(80ms);
    auto memory = app.states().try_get<WindowMemory>();
    if (auto geometry = memory ? memory->load_normal_geometry() : std::nullopt) {
      (void)window.set_logical_size(geometry->width, geometry->height);
      (void)window.set_physical_position(geometry->x, geometry->y);
    }
  } else if (auto maximized = window.maximize(); !maximized) {
    return maximized;
  }
  wait(100ms);
  fill_video(app);
  if (restore_to_maximized) {
    (void)window.show();
    wait(50ms);
  }
  return {};
}

Result enter_fullscreen(AppHandle& app, PlayerWindow& window) {
  auto maximized = window.is_maximized();
  if (!maximized) return std::unexpected(maximized.error());
  if (*maximized) {
    if (auto restored = window.unmaximize(); !restored) return restored;
    wait(50ms);
  }
  auto memory = app.states().try_get<WindowMemory>();
  if (memory) memory->set_was_maximized(*maximized);
  auto size = window.inner_size();
  auto position = window.outer_position();
  if (memory && size && position && passes_window_limits(size->width, size->height, position->x, position->y)) {
    auto scale = window.scale_factor();
    double factor = scale && std::isfinite(*scale) && *scale > 0 ? *scale : 1.0;
    memory->set_last_normal({logical(size->width, factor), logical(size->height, factor), position->x, position->y});
  }
  if (auto on = window.set_fullscreen(true); !on) return on;
  wait(100ms);
  fill_video(app);
  return {};
}

}  // namespace

bool passes_window_limits(std::int64_t width, std::int64_t height, std::int64_t x, std::int64_t y) {
  return width >= 400 && height >= 300 && x >= -9999 && y >= -9999;
}

Result toggle_fullscreen(AppHandle& app, bool restore_to_maximized) {
  auto window = main_window(app);
  if (!window) return std::unexpected(std::string(kNoMainWindow));
  auto fullscreen = window->is_fullscreen();
  if (!fullscreen) return std::unexpected(fullscreen.error());
  return *fullscreen ? leave_fullscreen(app, *window, restore_to_maximized) : enter_fullscreen(app, *window);
}

Result sync_window(AppHandle& app) {
  auto window = main_window(app);
  if (!window) return std::unexpected(std::string(kNoMainWindow));
  if (auto position = window->outer_position(); !position) return std::unexpected(position.error());
  if (auto size = window->outer_size(); !size) return std::unexpected(size.error());
  if (is_sidecar_engine(app) == PlayerEngine::LibMpv) return core_sync_window(app, VideoRect{0, 0, 0, 0});
  // The external engine's window is a child of the main window and moves
  // with it; only its rectangle, kept in client coordinates, is put again.
  auto state = app.states().try_get<SidecarState>();
  auto rect = state ? state->geometry() : std::nullopt;
  return rect ? apply_player_geometry(app, (*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3])
              : apply_player_geometry(app, 0, 0, 0, 0);
}

void register_player_window_commands(commands::CommandTable& table) {
  table.add("mpv_toggle_fullscreen", commands::CommandKind::Async,
            [](bool restore_to_maximized, AppHandle& app) { return toggle_fullscreen(app, restore_to_maximized); },
            commands::Arg<bool>{"restoreToMaximized"}, commands::AppArg{});
  table.add("mpv_sync_window", commands::CommandKind::Async, [](AppHandle& app) { return sync_window(app); },
            commands::AppArg{});
}

}  // namespace zelmo::player
