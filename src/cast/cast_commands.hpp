#pragma once
// The bridge commands of a Cast session: `cast_connect` opens the connection
// and starts the session thread, `cast_disconnect` ends it, and the seven
// media commands post one command each to the thread and wait for its reply.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "cast/cast_manager.hpp"
#include "commands/command_table.hpp"

namespace zelmo::cast {

// `cast_load_media`'s answer for a link a receiver cannot fetch itself.
inline constexpr std::string_view kLocalFileCastError =
    "Local files cannot be cast. Only remote streams are supported.";

std::expected<void, std::string> cast_connect(const std::string& ip, std::uint16_t port, const std::string& name,
                                              const std::shared_ptr<CastManager>& manager, commands::AppHandle& app);
void cast_disconnect(CastManager& manager, commands::AppHandle& app);

// The main window closes: the current session is told to end.
void stop_cast_session(commands::AppHandle& app);
// The program ends: as above, and after this no session emits anything.
// Waits up to `limit` for the session threads to let go of the connection.
void end_cast_sessions(commands::AppHandle& app, std::chrono::milliseconds limit);

// The main window closes: discovery stops with it.
void stop_cast_discovery(commands::AppHandle& app);

void register_cast_commands(commands::CommandTable& table);

}  // namespace zelmo::cast
