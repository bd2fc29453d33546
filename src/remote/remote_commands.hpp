#pragma once
// The phone-remote bridge commands: web_serve_start, web_serve_stop,
// web_serve_status and remote_ws_broadcast.
// web_serve_start {port?} opens a listener on the network, so it starts only
// with the user's yes: the managed RemoteOpening says whether the user
// allows it (the desktop asks in its own window unless the desktop-written
// `remoteControlEnabled` already says so); without one, or after a no, it
// fails with kRemoteNotAllowed and nothing listens.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commands/app_handle.hpp"
#include "commands/command_table.hpp"

namespace zelmo::remote {

inline constexpr std::string_view kRemoteNotAllowed =
    "The phone remote stays off: opening it on the network was not allowed on this computer";

// The user's word on opening the phone remote: true for a yes. Installed by
// the application, which asks in the desktop's own dialog.
struct RemoteOpening {
  std::function<std::expected<bool, std::string>()> allowed;
};

void register_remote_commands(commands::CommandTable& table);

// Registers the one RemoteServer of the application, its pairing token kept
// in `data_folder` (in memory only without one).
void manage_remote_server(commands::AppHandle& app, std::optional<std::filesystem::path> data_folder);

// The start at launch: only when the setting `remoteControlEnabled` is the
// boolean true, on the default port; runs on the task pool.
void start_remote_server_at_launch(commands::AppHandle& app);

}  // namespace zelmo::remote
