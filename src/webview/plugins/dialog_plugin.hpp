#pragma once
// plugin:dialog: file choosers and message dialogs, shown by the backend the
// shell was started with.

#include <memory>

#include "commands/command_table.hpp"
#include "webview/plugins/dialog_backend.hpp"

namespace zelmo::webview::plugins {

void register_dialog_plugin(commands::CommandTable& table, std::shared_ptr<DialogBackend> dialogs);

}  // namespace zelmo::webview::plugins
