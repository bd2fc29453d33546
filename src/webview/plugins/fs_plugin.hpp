#pragma once
// plugin:fs: files inside the page's file-system scope.

#include "commands/command_table.hpp"
#include "platform/fs_scope.hpp"

namespace zelmo::webview::plugins {

// Held to the process-wide scope (platform::app_fs_scope()).
void register_fs_plugin(commands::CommandTable& table);
// Held to `scope`, which must outlive the table.
void register_fs_plugin(commands::CommandTable& table, platform::FsScope& scope);

}  // namespace zelmo::webview::plugins
