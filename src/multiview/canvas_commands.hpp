#pragma once
// The bridge commands of the multiview canvas slots: start (with the page's
// byte channel), stop, stop all, resize, set property and ack.

#include "commands/command_table.hpp"

namespace zelmo::multiview {

void register_canvas_commands(commands::CommandTable& table);

}  // namespace zelmo::multiview
