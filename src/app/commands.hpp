#pragma once
// The one command table of the desktop side. Each subsystem adds its commands
// from its own folder; `register_commands` calls them in one place.

#include "commands/command_table.hpp"

namespace zelmo::app {

void register_commands(commands::CommandTable& table);

}  // namespace zelmo::app
