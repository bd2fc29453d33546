#pragma once
// What follows a finished recording: a thumbnail (one JPEG frame five
// seconds in, in the recordings folder's ".thumbnails") stored in the row,
// and for a completed recording the automatic conversion that the DVR
// setting `auto_convert_format` asks for, announced by a second "completed"
// `dvr:event`. Each step runs as a task of its own that nobody waits for;
// nothing here changes the recording's status.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "dvr/dvr_event_queue.hpp"
#include "dvr/recording_manager.hpp"
#include "dvr/recording_task.hpp"

namespace zelmo::dvr {

inline constexpr std::chrono::seconds kThumbnailLimit{30};

// "<folder>/.thumbnails/<id>.jpg".
std::filesystem::path thumbnail_path_of(const std::filesystem::path& recordings_folder, std::int64_t recording_id);

// The thumbnail's path; none when no image could be made for a reason it
// logged (no file, an empty file, ffmpeg failing); an error for ffmpeg
// missing, the folder not creatable or the time limit, at which ffmpeg is
// killed. A file shorter than the 5-second seek gets its first frame.
std::expected<std::optional<std::filesystem::path>, std::string> generate_thumbnail(
    const FfmpegSearch& search, const std::string& video_path, const std::string& recordings_folder,
    std::int64_t recording_id, std::chrono::milliseconds limit = kThumbnailLimit);

struct RecordingExtrasEnv {
  DvrDatabase database;
  FfmpegSearch search;
  // Sends `dvr:event` to every window; its failure is ignored.
  DvrEventQueue::Emit emit;
  std::chrono::milliseconds thumbnail_limit = kThumbnailLimit;
};

// For a completed recording: the thumbnail, then the automatic conversion.
void finish_recording_extras(const RecordingExtrasEnv& env, const FinishedRecording& finished);
// For a partial one: the thumbnail only.
void finish_partial_recording(const RecordingExtrasEnv& env, const FinishedRecording& finished);

// The recording task's hook in production: the step that fits the
// recording, posted to the application's task pool with the library
// database of the DVR state (none registered: nothing follows).
std::function<void(const FinishedRecording&)> after_recording_steps(commands::AppHandle& app);

}  // namespace zelmo::dvr
