#pragma once
// The shell's plugins, reached by the page as "plugin:<name>|<command>".

#include "app/command_table.hpp"

namespace zelmo::webview::plugins {

// Adds every plugin command to `table`.
void register_shell_plugins(app::CommandTable& table);

void register_event_plugin(app::CommandTable& table);
void register_app_plugin(app::CommandTable& table);
void register_window_plugin(app::CommandTable& table);

}  // namespace zelmo::webview::plugins
