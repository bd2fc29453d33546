#pragma once
// The guide commands of the desktop side.

#include "commands/command_table.hpp"

namespace zelmo::epg {

void register_epg_commands(commands::CommandTable& table);

}  // namespace zelmo::epg
