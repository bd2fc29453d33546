#pragma once
// The commands of playlist sources and sync.

#include "app/command_table.hpp"

namespace zelmo::sync {

void register_sync_commands(app::CommandTable& table);

}  // namespace zelmo::sync
