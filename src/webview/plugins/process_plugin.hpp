#pragma once
// plugin:process: exit and restart, asked by the page. Both record the
// request (platform::exit_request) and leave the main loop through the quit
// registered with platform::set_main_loop_quit; the program's entry then
// stops its threads and returns the code or restarts.

#include "commands/command_table.hpp"

namespace zelmo::webview::plugins {

void register_process_plugin(commands::CommandTable& table);

}  // namespace zelmo::webview::plugins
