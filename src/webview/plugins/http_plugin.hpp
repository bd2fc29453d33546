#pragma once
// plugin:http: the page's outgoing HTTP, through the desktop's HTTP client.

#include "commands/command_table.hpp"

namespace zelmo::webview::plugins {

void register_http_plugin(commands::CommandTable& table);

}  // namespace zelmo::webview::plugins
