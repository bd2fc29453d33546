// plugin:app: what the page may ask about the application itself.

#include <string>

#include "config/app_config.hpp"
#include "webview/plugins/plugins.hpp"

namespace zelmo::webview::plugins {

void register_app_plugin(app::CommandTable& table) {
  table.add("plugin:app|version", app::CommandKind::Sync, [] { return std::string(config::kVersion); });
  table.add("plugin:app|name", app::CommandKind::Sync, [] { return std::string(config::kProductName); });
  table.add("plugin:app|identifier", app::CommandKind::Sync, [] { return std::string(config::kIdentifier); });
}

}  // namespace zelmo::webview::plugins
