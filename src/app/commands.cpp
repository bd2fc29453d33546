#include "app/commands.hpp"

#include "store/bulk_commands.hpp"

namespace zelmo::app {

// Subsystems join here as they are built, one line each.
void register_commands(CommandTable& table) {
  store::register_store_commands(table);
}

}  // namespace zelmo::app
