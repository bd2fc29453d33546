#pragma once
// Small desktop commands of the settings screens and the player's
// diagnostics:
// update_proxy_settings: applies the stored proxy to every request and child
//   process from now on and tears down both player engines, so that the next
//   playback starts with it; always null.
// test_proxy_connection: asks the IP-echo service (endpoint "ip_echo")
//   through the stored proxy, 8 s in all; answers the address it saw.
// get_support_bundle {maxLines}: version, system, the last player command
//   line, the playback settings and the redacted tails of the logs.
// db_health: sizes of the library database and its WAL, and whether a
//   connection of its own opens and reads it in time.
// health_check: true once the DVR state exists.

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/app_handle.hpp"
#include "commands/command_table.hpp"

namespace zelmo::app {

inline constexpr std::string_view kIpEchoService = "ip_echo";

// 1200 when not given, else clamped to 100..20000.
std::size_t support_bundle_line_count(std::optional<std::uint64_t> max_lines);

// The player log of the previous engine start: everything from the first
// ".log" on replaced by ".1.log".
std::string previous_player_log_path(std::string path);

void register_utility_commands(commands::CommandTable& table);

}  // namespace zelmo::app
