#pragma once
// The DVR's bridge commands.

#include "commands/command_table.hpp"

namespace zelmo::dvr {

void register_dvr_commands(commands::CommandTable& table);

}  // namespace zelmo::dvr
