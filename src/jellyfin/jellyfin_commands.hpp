#pragma once
// The Jellyfin commands of the embed and of its log: open, place, show, hide,
// close and ask after the embedded client (through the window's EmbedHost,
// none under the test bridge), carry navigation into it and focus out of it,
// the device name, and the log switch, append, clear and open.

#include "commands/command_table.hpp"

namespace zelmo::jellyfin {

void register_jellyfin_commands(commands::CommandTable& table);

}  // namespace zelmo::jellyfin
