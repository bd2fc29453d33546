#pragma once
// plugin:path: the application's folders by name, and POSIX path arithmetic.

#include "commands/command_table.hpp"

namespace zelmo::webview::plugins {

void register_path_plugin(commands::CommandTable& table);

}  // namespace zelmo::webview::plugins
