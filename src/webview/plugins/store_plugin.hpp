#pragma once
// plugin:store: the page's key-value stores, shared in memory with the
// desktop readers.

#include <functional>

#include "commands/command_table.hpp"
#include "store/settings_store.hpp"

namespace zelmo::webview::plugins {

// Answers the stores to serve, or nothing when the data folder is unknown.
using StoreRegistrySource = std::function<store::StoreRegistry*()>;

// The process's stores in the application's data folder.
void register_store_plugin(commands::CommandTable& table);
void register_store_plugin(commands::CommandTable& table, StoreRegistrySource stores);

}  // namespace zelmo::webview::plugins
