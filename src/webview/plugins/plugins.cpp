#include "webview/plugins/plugins.hpp"

#include "webview/plugins/dialog_plugin.hpp"
#include "webview/plugins/fs_plugin.hpp"
#include "store/settings_store.hpp"
#include "webview/plugins/http_plugin.hpp"
#include "webview/plugins/log_plugin.hpp"
#include "webview/plugins/opener_plugin.hpp"
#include "webview/plugins/path_plugin.hpp"
#include "webview/plugins/process_plugin.hpp"
#include "webview/plugins/sql_plugin.hpp"
#include "webview/plugins/store_plugin.hpp"

namespace zelmo::webview::plugins {

// In the shell's order: its own (event, app, window, path), then dialog, file
// system, store, sql, http, opener, log and process.
void register_shell_plugins(commands::CommandTable& table, std::shared_ptr<DialogBackend> dialogs) {
  register_event_plugin(table);
  register_app_plugin(table);
  register_window_plugin(table);
  register_path_plugin(table);
  register_dialog_plugin(table, std::move(dialogs));
  register_fs_plugin(table);
  register_store_plugin(table);
  register_sql_plugin(table);
  register_http_plugin(table);
  register_opener_plugin(table);
  register_log_plugin(table);
  register_process_plugin(table);
  // Resources the page holds by id: the stores.
  table.add(
      "plugin:resources|close", commands::CommandKind::Sync,
      [](std::uint32_t rid, commands::AppHandle& app) {
        if (auto stores = app.states().try_get<store::StoreRegistry>()) stores->close(rid);
      },
      commands::Arg<std::uint32_t>{"rid"}, commands::AppArg{});
}

}  // namespace zelmo::webview::plugins
