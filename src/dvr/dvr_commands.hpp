#pragma once
// The DVR's bridge commands.

#include <string_view>

#include "commands/command_table.hpp"

namespace zelmo::dvr {

// Why `schedule_recording` refuses a programme whose padded end has passed:
// recording now would store today's live picture under its title. A
// catch-up of a channel that keeps an archive is the one exception.
inline constexpr std::string_view kProgrammeEnded = "This programme has already ended";

void register_dvr_commands(commands::CommandTable& table);

}  // namespace zelmo::dvr
