#pragma once
// plugin:log: the page's log records, into the desktop's log targets.

#include "commands/command_table.hpp"
#include "store/settings_store.hpp"

namespace zelmo::webview::plugins {

// `debugLoggingEnabled` is read from the settings store (the managed state
// `store::StoreRegistry`); without it debug lines are dropped.
void register_log_plugin(commands::CommandTable& table);

}  // namespace zelmo::webview::plugins
