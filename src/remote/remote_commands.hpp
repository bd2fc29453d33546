#pragma once
// The phone-remote bridge commands: web_serve_start, web_serve_stop,
// web_serve_status and remote_ws_broadcast.

#include <filesystem>
#include <optional>

#include "commands/app_handle.hpp"
#include "commands/command_table.hpp"

namespace zelmo::remote {

void register_remote_commands(commands::CommandTable& table);

// Registers the one RemoteServer of the application, its pairing token kept
// in `data_folder` (in memory only without one).
void manage_remote_server(commands::AppHandle& app, std::optional<std::filesystem::path> data_folder);

// The start at launch: only when the setting `remoteControlEnabled` is the
// boolean true, on the default port; runs on the task pool.
void start_remote_server_at_launch(commands::AppHandle& app);

}  // namespace zelmo::remote
