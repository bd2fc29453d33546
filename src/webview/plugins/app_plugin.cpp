// plugin:app: what the page may ask about the application itself.

#include <string>

#include "config/app_config.hpp"
#include "webview/plugins/plugins.hpp"

namespace zelmo::webview::plugins {

void register_app_plugin(commands::CommandTable& table) {
  table.add("plugin:app|version", commands::CommandKind::Sync, [] { return std::string(config::kVersion); });
  table.add("plugin:app|name", commands::CommandKind::Sync, [] { return std::string(config::kProductName); });
  table.add("plugin:app|identifier", commands::CommandKind::Sync, [] { return std::string(config::kIdentifier); });
}

}  // namespace zelmo::webview::plugins
