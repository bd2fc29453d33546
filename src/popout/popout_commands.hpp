#pragma once
// The pop-out's commands: open, close and ask whether it runs; load, stop,
// pause, full screen, seek, any player property and keep-above for the
// running one; and what the stored parameters would give.

#include "commands/command_table.hpp"

namespace zelmo::popout {

void register_popout_commands(commands::CommandTable& table);

}  // namespace zelmo::popout
