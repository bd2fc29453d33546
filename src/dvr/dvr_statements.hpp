#pragma once
// Every statement the desktop runs on the DVR tables `dvr_schedules`,
// `dvr_recordings` and `dvr_settings` of the library database. Each call
// takes its own pooled connection, runs synchronously on the caller's thread
// and holds no transaction across its statements. An update or delete of an
// id that has no row succeeds and changes nothing. Failures are
// "Failed to get database connection" or the database's own error text.
//
// Rows are read as their records describe them (dvr_records.hpp, and
// store/record_rows.hpp for the conversions); a NULL where the record needs
// a value fails the read of the whole list it is in, except a schedule's
// padding, which counts 0 (as in the overlap check). A status word outside the vocabulary
// reads as scheduled (schedules) or failed (recordings), so that one odd row
// does not stop the scheduler or the cleanup.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "dvr/dvr_records.hpp"
#include "store/dvr_database.hpp"

namespace zelmo::dvr {

using store::DbResult;
using store::DvrDatabase;

// Now, in whole Unix seconds.
std::int64_t unix_now();

// ---- schedules ----

// Inserts a "scheduled" row created now; answers its id.
DbResult<std::int64_t> add_schedule(const DvrDatabase& database, const ScheduleRequest& request);
DbResult<std::optional<DvrSchedule>> get_schedule(const DvrDatabase& database, std::int64_t id);
// Rows in status "scheduled".
DbResult<std::int64_t> count_scheduled(const DvrDatabase& database);
// The schedules due now, by `scheduled_start`: status "scheduled" and either
// the padded start within [now - window, now + window], or, never started,
// the programme start within [now - grace, now + window], or, never started,
// a programme start before that whose padded end is still ahead: the rest
// of a programme the program was closed for is recorded. A row without an
// end is not started that late: nothing bounds it.
DbResult<std::vector<DvrSchedule>> get_scheduled_recordings(const DvrDatabase& database, std::int64_t now,
                                                            std::int64_t window, std::int64_t grace);
// Sets the status whatever it was; "recording" also stamps `started_at` now.
DbResult<void> update_schedule_status(const DvrDatabase& database, std::int64_t id, ScheduleStatus status);
// Turns a still "scheduled" row into "recording" started at `now`; answers
// how many rows changed (0: another starter or a cancel came first).
DbResult<std::int64_t> start_schedule_if_scheduled(const DvrDatabase& database, std::int64_t id, std::int64_t now);
// Ends a row still "recording" with `status` (failed or completed); answers
// how many rows changed (0: a cancel written meanwhile stands).
DbResult<std::int64_t> finish_schedule_if_recording(const DvrDatabase& database, std::int64_t id,
                                                    ScheduleStatus status);
// "scheduled" rows with an end whose padded end lies before `now`: their
// slot passed while nothing polled. A row without an end never misses.
DbResult<std::vector<DvrSchedule>> get_missed_schedules(const DvrDatabase& database, std::int64_t now);
// Turns a row still "scheduled" into "failed"; answers how many rows changed.
DbResult<std::int64_t> mark_schedule_missed(const DvrDatabase& database, std::int64_t id);
// Rows left "recording" by a run that ended without finishing them.
DbResult<std::vector<DvrSchedule>> get_recording_schedules(const DvrDatabase& database);
struct LeftRecording {
  std::int64_t id = 0;
  std::string file_path;
  std::optional<std::int64_t> schedule_id;
};
DbResult<std::vector<LeftRecording>> get_left_recordings(const DvrDatabase& database);
// A row left "recording" by such a run goes back to "scheduled", never
// started, so that the scheduler starts the rest of its slot as a late
// start; answers how many rows changed.
DbResult<std::int64_t> reopen_left_schedule(const DvrDatabase& database, std::int64_t id);
// The recording of `schedule_id` that such a run left and the next start
// finished ("partial" or "failed", no stop reason): a schedule reopened
// after it goes on in that row.
DbResult<std::optional<DvrRecording>> get_left_recording_of_schedule(const DvrDatabase& database,
                                                                     std::int64_t schedule_id);
// An absent recurrence stores NULL.
DbResult<void> update_schedule_padding(const DvrDatabase& database, std::int64_t id, std::int64_t start_padding_sec,
                                       std::int64_t end_padding_sec, const std::optional<std::string>& recurrence);
// Only a row still "scheduled" becomes "canceled".
DbResult<void> cancel_schedule(const DvrDatabase& database, std::int64_t id);
// A user's cancel: a row still "scheduled" or "recording" becomes
// "canceled", so that the end of a running recording neither fails nor
// repeats it; answers how many rows changed.
DbResult<std::int64_t> cancel_schedule_if_active(const DvrDatabase& database, std::int64_t id);
DbResult<void> update_schedule_stream_url(const DvrDatabase& database, std::int64_t id, const std::string& stream_url);

struct OverlappingSchedules {
  std::optional<std::int32_t> max_connections;  // absent: no limit known
  std::vector<DvrSchedule> schedules;
};
// The source's "scheduled" and "recording" rows whose padded window (a NULL
// padding counting 0) overlaps [window_start, window_end]; touching ends do
// not overlap; a row recording until stopped (end 0) has no end. The
// source's connection limit comes along: a stored text
// that is not a whole number gives no limit here.
DbResult<OverlappingSchedules> get_overlapping_schedules(const DvrDatabase& database, const std::string& source_id,
                                                         std::int64_t window_start, std::int64_t window_end);
// The source's connection limit; none without a `sourcesMeta` row or with a
// NULL or empty value. A value that is not a whole number fails with
// "Failed to parse max_connections '{text}': {reason}".
DbResult<std::optional<std::int32_t>> get_max_connections(const DvrDatabase& database, const std::string& source_id);


// ---- recordings ----

struct NewRecording {
  std::int64_t schedule_id = 0;
  std::string file_path;
  std::string filename;
  std::string channel_name;
  std::string program_title;
  std::int64_t scheduled_start = 0;
  std::int64_t scheduled_end = 0;
};
// Inserts a "recording" row started and created now; answers its id. A path
// already stored fails (the column is unique).
DbResult<std::int64_t> add_recording(const DvrDatabase& database, const NewRecording& recording);
DbResult<bool> recording_path_exists(const DvrDatabase& database, const std::string& file_path);
DbResult<void> update_recording_stream_info(const DvrDatabase& database, std::int64_t id,
                                            const std::string& stream_type, const std::string& reconnect_strategy);
// Sets the status; an absent size or stop reason keeps the stored one, an
// absent error message clears it; a final status (completed, failed,
// partial) stamps `actual_end` now.
DbResult<void> update_recording_status(const DvrDatabase& database, std::int64_t id, RecordingStatus status,
                                       std::optional<std::int64_t> size_bytes,
                                       const std::optional<std::string>& error_message,
                                       const std::optional<std::string>& stop_reason);
DbResult<std::optional<DvrRecording>> get_recording(const DvrDatabase& database, std::int64_t id);
// "completed" and "partial" rows, newest `actual_end` first (none last).
DbResult<std::vector<DvrRecording>> get_completed_recordings(const DvrDatabase& database);

struct RemovedRecording {
  std::string file_path;
  std::optional<std::string> thumbnail_path;

  static constexpr auto record_description() {
    using R = RemovedRecording;
    return store::describe<R>("RemovedRecording", "dvr_recordings", store::field<&R::file_path>("file_path"),
                              store::field<&R::thumbnail_path>("thumbnail_path"))
        .taking_any_text();
  }
};
// Deletes the row; answers its paths, or nothing when there was no row. The
// files stay: deleting them is the caller's choice.
DbResult<std::optional<RemovedRecording>> remove_recording(const DvrDatabase& database, std::int64_t id);
DbResult<void> update_recording_size(const DvrDatabase& database, std::int64_t id, std::int64_t size_bytes);
// The media's length in whole seconds, as the recording measured it.
DbResult<void> update_recording_duration(const DvrDatabase& database, std::int64_t id, std::int64_t seconds);
DbResult<void> update_recording_file(const DvrDatabase& database, std::int64_t id, const std::string& file_path,
                                     const std::string& filename, std::int64_t size_bytes);
DbResult<void> update_recording_thumbnail(const DvrDatabase& database, std::int64_t id,
                                          const std::string& thumbnail_path);
DbResult<void> set_recording_title(const DvrDatabase& database, std::int64_t id, const std::string& title);

// ---- settings ----

// The defaults overlaid with every row of `dvr_settings` (see read_dvr_setting).
// Its `storage_path` is the library's, which the page can write: where the
// recorder writes and deletes comes from recorder_settings.
DbResult<DvrSettings> get_settings(const DvrDatabase& database);

// The desktop's write of the `storage_path` row. The recorder follows it only
// beside the desktop's record of the same folder (see RecordingsFolderRecord).
DbResult<void> set_storage_path(const DvrDatabase& database, const std::string& folder);

}  // namespace zelmo::dvr
