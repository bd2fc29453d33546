#pragma once
// The player commands the interface calls through `window.mpv`: start and
// stop the engine, load, control, tracks and properties. Every command asks
// the setting `playerEngine` afresh which engine it drives.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/command_table.hpp"
#include "platform/fs_scope.hpp"
#include "platform/playable_folders.hpp"

namespace zelmo::player {

enum class PlayerEngine { LibMpv, Sidecar };

// "libmpv" in any letter case, and no value at all, is the embedded engine
// (on Linux the external one draws into a native child window that the
// page's controls cannot cover); every other value the external one.
PlayerEngine engine_from_setting(const std::optional<nlohmann::json>& value);
PlayerEngine is_sidecar_engine(commands::AppHandle& app);

// Ends the external engine and closes its window, when there is one.
void sidecar_reset(commands::AppHandle& app);

// Nothing when mpv may open `url`; otherwise the refusal. Network schemes
// are played, and a local path only when it leads to a regular file in a
// folder of the user's video library (through `scope`) or of `recordings`;
// "appending://" and an absolute path (a recording still being written,
// read as it grows) only in `recordings`. mpv would otherwise open any
// file, a folder as a playlist, or lavfi sources.
std::optional<std::string> refuse_stream_address(std::string_view url,
                                                 const platform::FsScope& scope = platform::app_fs_scope(),
                                                 const platform::PlayableFolders* recordings = nullptr);

// A property of the engine in use: the embedded one answers null when it
// cannot read it, the external one mpv's failure text.
std::expected<nlohmann::json, std::string> get_player_property(commands::AppHandle& app, const std::string& name);

// One IPC command to the external engine: its reply's data or the failure
// text ("IPC not connected" while it was never started).
std::expected<nlohmann::json, std::string> sidecar_command(commands::AppHandle& app, const std::string& name,
                                                           nlohmann::json args);

// Places the video of the engine in use: x, y, width, height in physical
// pixels of the main window's client area; both sizes 0 fill it.
std::expected<void, std::string> apply_player_geometry(commands::AppHandle& app, int x, int y, int width, int height);

// Registers the diagnostics and full-screen commands as well.
void register_player_commands(commands::CommandTable& table);

}  // namespace zelmo::player
