#include "app/commands.hpp"

namespace zelmo::app {

// Subsystems join here as they are built, one line each.
void register_commands(CommandTable&) {}

}  // namespace zelmo::app
