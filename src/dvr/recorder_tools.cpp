#include "dvr/recorder_tools.hpp"

#include <iostream>
#include <system_error>

#include "platform/child_process.hpp"

namespace zelmo::dvr {

namespace {

bool entry_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

void console(const std::string& line) { std::cout << line << std::endl; }

}  // namespace

std::expected<std::filesystem::path, std::string> find_ffmpeg(
    const std::optional<std::filesystem::path>& executable_folder,
    const std::optional<std::filesystem::path>& resource_folder, std::string_view path) {
  if (executable_folder) {
    auto beside = *executable_folder / "ffmpeg";
    if (entry_exists(beside)) {
      console("[FFmpeg] Found sidecar at: " + beside.string());
      return beside;
    }
  }
  if (resource_folder) {
    auto bundled = *resource_folder / "bin" / "ffmpeg";
    if (entry_exists(bundled)) {
      console("[FFmpeg] Found in resources: " + bundled.string());
      return bundled;
    }
  }
  if (auto found = platform::find_in_path("ffmpeg", path)) {
    console("[FFmpeg] Found in PATH: " + *found);
    return std::filesystem::path(*found);
  }
  return std::unexpected(std::string(kFfmpegNotFound));
}

std::optional<std::filesystem::path> executable_folder() {
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !self.has_parent_path()) return std::nullopt;
  return self.parent_path();
}

nlohmann::ordered_json DvrEventPayload::to_json() const {
  nlohmann::ordered_json json;
  json["event_type"] = event_type;
  json["schedule_id"] = schedule_id;
  json["recording_id"] = recording_id ? nlohmann::ordered_json(*recording_id) : nlohmann::ordered_json(nullptr);
  json["channel_name"] = channel_name;
  json["program_title"] = program_title;
  json["message"] = message ? nlohmann::ordered_json(*message) : nlohmann::ordered_json(nullptr);
  return json;
}

namespace {
DvrEventPayload payload(std::string type, const DvrSchedule& schedule, std::optional<std::int64_t> recording_id,
                        std::optional<std::string> message) {
  return {std::move(type), schedule.id, recording_id, schedule.channel_name, schedule.program_title,
          std::move(message)};
}
}  // namespace

DvrEventPayload dvr_event_started(const DvrSchedule& schedule, std::int64_t recording_id) {
  return payload("started", schedule, recording_id, std::nullopt);
}
DvrEventPayload dvr_event_completed(const DvrSchedule& schedule, std::int64_t recording_id) {
  return payload("completed", schedule, recording_id, std::nullopt);
}
DvrEventPayload dvr_event_failed(const DvrSchedule& schedule, std::string error) {
  return payload("failed", schedule, std::nullopt, std::move(error));
}

}  // namespace zelmo::dvr
