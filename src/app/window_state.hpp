#pragma once
// The main window comes back where the user left it: the window-event
// handler keeps the last geometry the window had while neither maximised nor
// fullscreen; `track_window_state` writes `window_state.json` (and the
// start-up size into the settings) when the window really closes or the
// application quits; `restore_window_state` puts position, maximised and
// fullscreen back once at start. The normal size is applied by the interface
// from `startupWidth`/`startupHeight`.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "commands/app_handle.hpp"
#include "webview/window_control.hpp"

namespace zelmo::app {

struct WindowState {
  std::uint32_t width = 0;   // inner, logical pixels; 0 when the size is not kept
  std::uint32_t height = 0;
  std::int32_t x = 0;        // outer, physical pixels
  std::int32_t y = 0;
  bool maximized = false;
  bool fullscreen = false;

  bool operator==(const WindowState&) const = default;
};

inline constexpr std::string_view kWindowStateFileName = "window_state.json";

// One compact object, members in the order width, height, x, y, maximized,
// fullscreen.
std::string encode_window_state(const WindowState& state);
// Nothing for a text that is not one such object (the flags may be absent).
std::optional<WindowState> decode_window_state(std::string_view text);

// A saved geometry worth restoring: at least 400 x 300 at x, y >= -9999.
bool valid_saved_state(const WindowState& state);

// Physical to logical: divided by the scale, rounded half away from zero.
std::uint32_t to_logical(std::uint32_t physical, double scale);

struct WindowStateTracker {
  std::mutex normal_mutex;
  std::optional<WindowState> last_normal;
  std::mutex maximized_mutex;
  bool was_maximized = false;
  std::atomic<bool> pending_maximize{false};
  std::atomic<bool> pending_fullscreen{false};
};

// A resize or move: updates the tracker only (no file is touched).
void note_window_geometry(commands::AppHandle& app, webview::WindowControl& window);
void track_window_state(commands::AppHandle& app, webview::WindowControl& window);
// `started_hidden`: the run started hidden in the tray (`--startup-tray` with a
// tray to come back from); maximise and fullscreen then wait for the tray's Show.
void restore_window_state(commands::AppHandle& app, webview::WindowControl& window, bool started_hidden);
// The normal geometry to return to (the tracker's, else the file's), if valid.
std::optional<WindowState> load_window_state_file(commands::AppHandle& app);
// The same from a given tracker and file, either of which may be missing.
std::optional<WindowState> normal_geometry_to_return_to(WindowStateTracker* tracker,
                                                        const std::optional<std::filesystem::path>& file);

// The tray's Show: show, unminimise, then the maximise/fullscreen a hidden
// start put off, once.
void show_main_window_from_tray(commands::AppHandle& app, webview::WindowControl& window);

}  // namespace zelmo::app
