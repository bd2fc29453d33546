#pragma once
// The shell's plugins, reached by the page as "plugin:<name>|<command>".

#include <memory>

#include "commands/command_table.hpp"
#include "webview/plugins/dialog_backend.hpp"

namespace zelmo::webview::plugins {

// Adds every plugin command to `table`; the dialog plugin shows its dialogs
// through `dialogs`.
void register_shell_plugins(commands::CommandTable& table, std::shared_ptr<DialogBackend> dialogs);

void register_event_plugin(commands::CommandTable& table);
void register_app_plugin(commands::CommandTable& table);
void register_window_plugin(commands::CommandTable& table);

}  // namespace zelmo::webview::plugins
