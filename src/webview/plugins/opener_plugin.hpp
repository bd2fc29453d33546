#pragma once
// plugin:opener: hands links and files to the user's own programs.

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "commands/command_table.hpp"
#include "platform/fs_scope.hpp"

namespace zelmo::webview::plugins {

// What the opener asks of the system; tests put recorders in its place.
struct OpenerSystem {
  // Starts the program argv[0] (looked up in PATH) with these arguments and
  // environment ("NAME=value" entries) and does not wait for it; fails only
  // when it could not be started.
  std::function<std::expected<void, std::string>(const std::vector<std::string>& argv,
                                                 std::vector<std::string> environment)>
      launch;
  // Asks the session's file manager to show these file:// URIs selected.
  std::function<std::expected<void, std::string>(const std::vector<std::string>& uris)> show_items;
};

// posix_spawn (never a shell) and D-Bus FileManager1.ShowItems.
OpenerSystem system_opener();

// Files are held to the process-wide scope (platform::app_fs_scope()), or to
// `scope`, which must outlive the table.
void register_opener_plugin(commands::CommandTable& table);
void register_opener_plugin(commands::CommandTable& table, OpenerSystem system);
void register_opener_plugin(commands::CommandTable& table, OpenerSystem system, const platform::FsScope& scope);

}  // namespace zelmo::webview::plugins
