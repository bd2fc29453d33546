#pragma once
// plugin:dialog: file choosers and message dialogs. When the environment
// variable ZELMO_TEST_DIALOG_ANSWERS names a JSON file holding a list, the
// dialogs are never shown: each one takes the next answer of that list
// (a path, a list of paths or null for open and save, a button label for
// message, true or false for ask and confirm).

#include "commands/command_table.hpp"

namespace zelmo::webview::plugins {

void register_dialog_plugin(commands::CommandTable& table);

}  // namespace zelmo::webview::plugins
