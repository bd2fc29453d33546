#pragma once
// The set-up routine: runs once on the main thread after the application is
// built, before the first window event or command, in a fixed order.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "commands/app_handle.hpp"
#include "webview/main_window.hpp"
#include "webview/window_control.hpp"

namespace zelmo::app {

struct SetupContext {
  commands::AppHandle& app;
  webview::MainWindow* main_window = nullptr;  // none in test-bridge runs
  bool startup_tray = false;          // started with --startup-tray
  bool tray_ready = false;            // a tray can show the window later
  std::filesystem::path data_folder;
  webview::WindowControl* window_control = nullptr;  // the main window, for its saved geometry
  std::optional<std::string> discord_application_id;  // a test run's, instead of the build's
};

std::expected<void, std::string> setup(SetupContext& context);

}  // namespace zelmo::app
