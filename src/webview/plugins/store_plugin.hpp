#pragma once
// plugin:store: the page's key-value stores, shared in memory with the
// desktop readers.

#include "commands/command_table.hpp"
#include "store/settings_store.hpp"

namespace zelmo::webview::plugins {

// The stores served are the managed state `store::StoreRegistry`.
void register_store_plugin(commands::CommandTable& table);

}  // namespace zelmo::webview::plugins
