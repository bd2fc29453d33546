#pragma once
// plugin:log: the page's log records, into the desktop's log targets.

#include "commands/command_table.hpp"
#include "webview/plugins/store_plugin.hpp"

namespace zelmo::webview::plugins {

// `debugLoggingEnabled` is read from the process's settings store.
void register_log_plugin(commands::CommandTable& table);
// ... or from `stores`.
void register_log_plugin(commands::CommandTable& table, StoreRegistrySource stores);

}  // namespace zelmo::webview::plugins
