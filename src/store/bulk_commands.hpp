#pragma once
// The ten bulk-write commands of the library database.

#include "app/command_table.hpp"

namespace zelmo::store {

void register_store_commands(app::CommandTable& table);

}  // namespace zelmo::store
