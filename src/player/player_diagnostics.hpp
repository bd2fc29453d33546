#pragma once
// Looking into the player from the interface: the subtitle-related lines of
// its log, verbose logging on and off, its cache state and the option list
// the settings give.

#include <string>
#include <vector>

#include "commands/command_table.hpp"

namespace zelmo::player {

// The lines of `lines` (the last max(tail, 8000) of them) that name subtitles,
// tracks or the OSD, at most the last 2000, joined with "\n".
std::string subtitle_log_lines(const std::vector<std::string>& lines, std::size_t tail);

void register_player_diagnostics(commands::CommandTable& table);

}  // namespace zelmo::player
