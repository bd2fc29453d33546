#pragma once
// The synchronous commands that change how the application presents itself
// on screen: the application icon (`set_app_icon`) and the aspect-ratio lock
// of the picture-in-picture window (`set_pip_aspect_lock`). Their GTK work runs
// on the main thread.

#include <filesystem>

#include "commands/command_table.hpp"
#include "config/asset_table.hpp"

namespace zelmo::webview {

struct WindowCommandSetup {
  const config::AssetProvider* assets = nullptr;  // the built-in icons, under /app-icons/
  std::filesystem::path data_folder;              // where current_icon.png is kept
  int min_width = 0;                              // the windows' minimum size, kept through
  int min_height = 0;                             //   an aspect lock
};

// The image of an icon id ("original-tv" shares "neon-robot"'s), or nothing
// for an id the table does not have (ids match exactly).
std::optional<std::string_view> app_icon_asset(std::string_view icon_id);

void register_window_commands(commands::CommandTable& table, WindowCommandSetup setup);

}  // namespace zelmo::webview
