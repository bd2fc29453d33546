#pragma once
// The shell's plugins, reached by the page as "plugin:<name>|<command>".

#include "commands/command_table.hpp"

namespace zelmo::webview::plugins {

// Adds every plugin command to `table`.
void register_shell_plugins(commands::CommandTable& table);

void register_event_plugin(commands::CommandTable& table);
void register_app_plugin(commands::CommandTable& table);
void register_window_plugin(commands::CommandTable& table);

}  // namespace zelmo::webview::plugins
