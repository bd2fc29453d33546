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

#include "store/record_description.hpp"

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

  // The row's columns and the interface's keys. A NULL padding reads as 0
  // (its initializer), as in the overlap check: the conflict list must not
  // fail on the very row that it found. A status word outside the
  // vocabulary reads as scheduled, so that one odd row does not stop the
  // scheduler.
  static constexpr auto record_description() {
    using R = DvrSchedule;
    using store::field;
    return store::describe<R>(
               "DvrSchedule", "dvr_schedules", field<&R::id>("id"), field<&R::source_id>("source_id"),
               field<&R::channel_id>("channel_id"), field<&R::channel_name>("channel_name"),
               field<&R::program_title>("program_title"), field<&R::scheduled_start>("scheduled_start"),
               field<&R::scheduled_end>("scheduled_end"), field<&R::start_padding_sec>("start_padding_sec"),
               field<&R::end_padding_sec>("end_padding_sec"),
               field<&R::status>("status").from_stored_text(&R::status_from_text),
               field<&R::series_match_title>("series_match_title"), field<&R::recurrence>("recurrence"),
               field<&R::created_at>("created_at"), field<&R::started_at>("started_at"),
               field<&R::stream_url>("stream_url"))
        .taking_any_text()
        .refusing_out_of_range();
  }
  static void status_from_text(DvrSchedule& row, std::string_view word);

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

  // The row's columns. A status word outside the vocabulary reads as failed
  // (with a "[DVR DB]" warning), so that one odd row does not stop the
  // cleanup.
  static constexpr auto record_description() {
    using R = DvrRecording;
    using store::field;
    return store::describe<R>(
               "DvrRecording", "dvr_recordings", field<&R::id>("id"), field<&R::schedule_id>("schedule_id"),
               field<&R::file_path>("file_path"), field<&R::filename>("filename"),
               field<&R::channel_name>("channel_name"), field<&R::program_title>("program_title"),
               field<&R::size_bytes>("size_bytes"), field<&R::scheduled_start>("scheduled_start"),
               field<&R::scheduled_end>("scheduled_end"), field<&R::actual_start>("actual_start"),
               field<&R::actual_end>("actual_end"),
               field<&R::status>("status").from_stored_text(&R::status_from_text),
               field<&R::error_message>("error_message"), field<&R::auto_delete_policy>("auto_delete_policy"),
               field<&R::created_at>("created_at"), field<&R::thumbnail_path>("thumbnail_path"),
               field<&R::stream_type>("stream_type"), field<&R::reconnect_strategy>("reconnect_strategy"),
               field<&R::stop_reason>("stop_reason"))
        .taking_any_text()
        .refusing_out_of_range();
  }
  static void status_from_text(DvrRecording& row, std::string_view word);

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
