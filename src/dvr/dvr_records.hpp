#pragma once
// The DVR's records: a planned recording as the interface asks for it
// (`ScheduleRequest`), the rows of `dvr_schedules` and `dvr_recordings` as the
// desktop reads them, their statuses, and the user's DVR settings.
// All times are Unix seconds (UTC).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace zelmo::base {
template <class T>
class RecordReader;
}

namespace zelmo::dvr {

enum class ScheduleStatus { scheduled, recording, completed, failed, canceled };

// The stored word: "scheduled", "recording", ...
std::string_view to_text(ScheduleStatus status);
// Exact and case-sensitive; anything else is "Unknown schedule status: {text}".
std::expected<ScheduleStatus, std::string> parse_schedule_status(std::string_view text);

enum class RecordingStatus { recording, completed, failed, partial };

std::string_view to_text(RecordingStatus status);
// Exact and case-sensitive; anything else is "Unknown recording status: {text}".
std::expected<RecordingStatus, std::string> parse_recording_status(std::string_view text);

// The input of a new schedule (argument `request` of `schedule_recording`):
// an object with these keys, or an array of the values in this order that
// may stop after `scheduled_end`.
struct ScheduleRequest {
  std::string source_id;
  std::string channel_id;  // the channel's stream_id
  std::string channel_name;
  std::string program_title;
  std::int64_t scheduled_start = 0;
  std::int64_t scheduled_end = 0;
  std::int32_t start_padding_sec = 60;
  std::int32_t end_padding_sec = 300;
  std::optional<std::string> series_match_title;
  std::optional<std::string> recurrence;
  std::optional<std::string> stream_url;

  static const base::RecordReader<ScheduleRequest>& json_reader();
  bool operator==(const ScheduleRequest&) const = default;
};

// One `dvr_schedules` row.
struct DvrSchedule {
  std::int64_t id = 0;
  std::string source_id;
  std::string channel_id;
  std::string channel_name;
  std::string program_title;
  std::int64_t scheduled_start = 0;
  std::int64_t scheduled_end = 0;  // 0: runs until stopped
  std::int32_t start_padding_sec = 0;
  std::int32_t end_padding_sec = 0;
  ScheduleStatus status = ScheduleStatus::scheduled;
  std::optional<std::string> series_match_title;
  std::optional<std::string> recurrence;
  std::int64_t created_at = 0;
  std::optional<std::int64_t> started_at;
  std::optional<std::string> stream_url;

  // The interface's form: these snake_case keys in this order, the status as
  // its word and an absent value as null.
  nlohmann::ordered_json to_json() const;
  bool operator==(const DvrSchedule&) const = default;
};

// One `dvr_recordings` row.
struct DvrRecording {
  std::int64_t id = 0;
  std::optional<std::int64_t> schedule_id;
  std::string file_path;
  std::string filename;
  std::string channel_name;
  std::string program_title;
  std::optional<std::int64_t> size_bytes;
  std::int64_t scheduled_start = 0;
  std::int64_t scheduled_end = 0;
  std::optional<std::int64_t> actual_start;
  std::optional<std::int64_t> actual_end;
  RecordingStatus status = RecordingStatus::recording;
  std::optional<std::string> error_message;
  std::string auto_delete_policy;
  std::int64_t created_at = 0;
  std::optional<std::string> thumbnail_path;
  std::optional<std::string> stream_type;
  std::optional<std::string> reconnect_strategy;
  std::optional<std::string> stop_reason;

  bool operator==(const DvrRecording&) const = default;
};

// The user's DVR settings: these defaults overlaid with the rows of
// `dvr_settings` (see `read_dvr_setting`).
struct DvrSettings {
  std::string storage_path;  // empty: the default recordings folder
  std::string auto_convert_format = "none";
  std::string reconnect_strategy = "auto";
  std::string extra_input_args;
  std::string extra_output_args;
  std::optional<std::int32_t> keep_recordings_days = 30;  // absent: no age limit
  std::int32_t default_start_padding_sec = 60;
  std::int32_t default_end_padding_sec = 300;
  bool auto_cleanup_enabled = false;
  bool allow_permissive_hls_extensions = false;
  std::uint8_t max_disk_usage_percent = 80;

  bool operator==(const DvrSettings&) const = default;
};

// Applies one stored (key, value) row to `settings`. Unknown keys are
// ignored; a number that cannot be read keeps what is there, with a
// "[DVR DB]" warning. The two values the cleanup deletes by are also refused
// out of range: an age limit of 0 or fewer days, or a disk limit of 0 or
// above 100 percent, would delete every recording.
void read_dvr_setting(DvrSettings& settings, std::string_view key, std::string_view value);

// A stored decimal whole number: an optional sign, then digits only, within
// the 32-bit signed range. The reasons: "cannot parse integer from empty
// string", "invalid digit found in string", "number too large to fit in
// target type", "number too small to fit in target type".
std::expected<std::int32_t, std::string> parse_stored_int32(std::string_view text);

}  // namespace zelmo::dvr
