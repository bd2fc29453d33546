#pragma once
// The commands the DVR screens use on planned and finished recordings:
// cancel (stopping a running one), the running list with progress, the
// thumbnail image, delete, rename and conversion.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "commands/command_table.hpp"
#include "dvr/recording_manager.hpp"

namespace zelmo::dvr {

void register_recording_commands(commands::CommandTable& table);

// Sends the recording's cancel and, 100 ms later, kills its ffmpeg if the
// recording task has not stopped it by then. Nothing when no recording of
// the schedule runs.
void stop_recording(Recorder& manager, std::int64_t schedule_id);

// Files `delete_recording` may remove for a row: the media file when it is a
// regular file with a video extension, the thumbnail when it is a regular
// file directly inside "<folder>/.thumbnails" of one of `folders` (the
// recording's own folder, the recordings folder). A row may name any path;
// these are the only files a delete touches.
bool may_delete_media_file(const std::filesystem::path& path);
bool may_delete_thumbnail(const std::filesystem::path& path, const std::vector<std::filesystem::path>& folders);

}  // namespace zelmo::dvr
