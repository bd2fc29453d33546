#pragma once
// Where the recorder's ffmpeg is, and the payload of `dvr:event`.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "dvr/dvr_records.hpp"

namespace zelmo::dvr {

inline constexpr std::string_view kFfmpegNotFound =
    "FFmpeg not found. Please install FFmpeg or ensure it's bundled with the app.";

// In order: "ffmpeg" beside the executable, "bin/ffmpeg" in the resource
// folder, then "ffmpeg" in the folders of `path` (as in $PATH). Each may be
// missing. The first two only need to exist; the PATH entry must be an
// executable file.
std::expected<std::filesystem::path, std::string> find_ffmpeg(
    const std::optional<std::filesystem::path>& executable_folder,
    const std::optional<std::filesystem::path>& resource_folder, std::string_view path);

// The folder of the running executable, from /proc/self/exe.
std::optional<std::filesystem::path> executable_folder();

struct DvrEventPayload {
  std::string event_type;  // "started", "completed" or "failed"
  std::int64_t schedule_id = 0;
  std::optional<std::int64_t> recording_id;  // none in "failed"
  std::string channel_name;
  std::string program_title;
  std::optional<std::string> message;  // the error text in "failed"

  nlohmann::ordered_json to_json() const;
  bool operator==(const DvrEventPayload&) const = default;
};

DvrEventPayload dvr_event_started(const DvrSchedule& schedule, std::int64_t recording_id);
DvrEventPayload dvr_event_completed(const DvrSchedule& schedule, std::int64_t recording_id);
DvrEventPayload dvr_event_failed(const DvrSchedule& schedule, std::string error);

}  // namespace zelmo::dvr
