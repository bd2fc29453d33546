#include <gtest/gtest.h>

#include "commands/command_table.hpp"
#include "webview/plugins/store_plugin.hpp"

namespace zelmo::webview::plugins {
namespace {

// Every store command may wait on the registry's lock, held across file reads
// and the keyring: none runs on the thread that delivers the call, which in
// the window would be GTK's.
TEST(StorePlugin, NoCommandRunsOnTheDeliveringThread) {
  commands::CommandTable table;
  register_store_plugin(table);
  for (const char* name : {"load", "get_store", "get", "set", "has", "delete", "keys", "values", "entries", "length",
                           "clear", "reset", "reload", "save", "is_encryption_available"}) {
    const std::string command = std::string("plugin:store|") + name;
    const commands::Command* found = table.find(command);
    ASSERT_NE(found, nullptr) << command;
    EXPECT_NE(found->kind, commands::CommandKind::Sync) << command;
  }
}

}  // namespace
}  // namespace zelmo::webview::plugins
