#pragma once
// The bridge commands of the torrent engine (`torrent_engine_prepare`,
// `torrent_engine_start`, `torrent_engine_stop`) and of the helper programs
// (`sidecar_up`, `sidecar_down`), and their end with the program.

#include "commands/command_table.hpp"
#include "commands/state_registry.hpp"

namespace zelmo::torrent {

void register_torrent_commands(commands::CommandTable& table);

// The engine and the helper registry as managed state, with the process's
// settings (port 8090 or the test endpoint's, this executable's folder).
void manage_torrent_states(commands::StateRegistry& states);

// At exit: stops the torrent server started by the engine and the helpers
// started by `sidecar_up`; servers found running are left alone.
void stop_torrent_helpers(commands::StateRegistry& states);

}  // namespace zelmo::torrent
