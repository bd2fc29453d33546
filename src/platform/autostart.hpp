#pragma once
// Launch at sign-in: the XDG autostart entry `Zelmo.desktop` in
// $XDG_CONFIG_HOME/autostart, started by the desktop session. A hidden start
// adds `--startup-tray`. The entry is the only state; the interface keeps the
// user's choice and applies it again at every start, so a moved program file
// gets a fresh entry.

#include <expected>
#include <filesystem>
#include <string>

namespace zelmo::platform {

inline constexpr std::string_view kAutostartEntryName = "Zelmo.desktop";

// The entry's Exec value (the quoted program path, then the hidden-start
// argument when asked) and its whole text.
std::string autostart_exec(const std::filesystem::path& executable, bool tray);
std::string autostart_entry(const std::filesystem::path& executable, bool tray);

// Writes (enabled) or removes the entry; answers the `enabled` it applied, or
// "Failed to resolve executable path: ...", "Failed to open the autostart
// folder: ...", "Failed to write the startup entry: ...". Removing an entry
// that is not there is no failure (a warning is logged).
std::expected<bool, std::string> apply_launch_at_startup(bool enabled, bool tray);

}  // namespace zelmo::platform
