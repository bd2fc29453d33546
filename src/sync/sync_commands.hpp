#pragma once
// The commands of playlist sources and sync.

#include "commands/command_table.hpp"

namespace zelmo::sync {

void register_sync_commands(commands::CommandTable& table);

}  // namespace zelmo::sync
