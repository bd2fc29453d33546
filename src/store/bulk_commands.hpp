#pragma once
// The bulk-write commands of the library database.

#include "commands/command_table.hpp"

namespace zelmo::store {

void register_store_commands(commands::CommandTable& table);

}  // namespace zelmo::store
