#include "webview/plugins/plugins.hpp"

namespace zelmo::webview::plugins {

void register_shell_plugins(app::CommandTable& table) {
  register_event_plugin(table);
  register_app_plugin(table);
  register_window_plugin(table);
}

}  // namespace zelmo::webview::plugins
