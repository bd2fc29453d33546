#pragma once
// The commands the DVR screens use on planned and finished recordings:
// cancel (stopping a running one), the running list with progress, the
// thumbnail image, delete, rename and conversion.

#include <cstdint>

#include "commands/command_table.hpp"
#include "dvr/recording_manager.hpp"

namespace zelmo::dvr {

void register_recording_commands(commands::CommandTable& table);

// Sends the recording's cancel and, 100 ms later, kills its ffmpeg if the
// recording task has not stopped it by then. Nothing when no recording of
// the schedule runs.
void stop_recording(Recorder& manager, std::int64_t schedule_id);

}  // namespace zelmo::dvr
