#pragma once
// The shell's own synchronous commands that need no window: launch at
// sign-in, minimise-to-tray, the page's answer to a close request, and the
// subtitle service's login in the Secret Service.

#include "commands/command_table.hpp"

namespace zelmo::app {

void register_shell_commands(commands::CommandTable& table);

}  // namespace zelmo::app
