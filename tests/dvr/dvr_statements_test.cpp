// The DVR's statements on a real `zelmo.db` made by `init_dvr_database`:
// the due query, the overlap check, the two readers of a source's connection
// limit, the settings reader, the recording updates and the status readers.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "dvr/dvr_statements.hpp"
#include "store/channel_names.hpp"
#include "support/dvr_library_test.hpp"
#include "support/library_tables.hpp"
#include "support/log_lines.hpp"
#include "support/sql_rows.hpp"
#include "support/temp_folder.hpp"

namespace zelmo::dvr {
namespace {

using zelmo::testing::LogLines;

// Runs the DVR's SQL statements against a real database and checks both what they return and what
// they leave in the tables. The helpers here put rows in: `schedule_row` by raw SQL, so that it
// can store NULLs and odd status words, and `recording` through `add_recording`. Tests then call a
// statement and compare its result, or read the table back with `rows`, which joins columns with
// "|" and rows with ";" and prints an SQL NULL as "NULL". Tests that loop over cases empty the
// table first, so that one case cannot affect the next.
class DvrStatementsTest : public zelmo::testing::DvrLibraryTest {
 protected:
  // A schedule row as the interface or an older release may have left it.
  // Padding and `started_at` are SQL texts ("NULL" allowed).
  std::int64_t schedule_row(std::int64_t start, std::int64_t end, const std::string& start_padding,
                            const std::string& end_padding = "0", const std::string& status = "scheduled",
                            const std::string& started_at = "NULL", const std::string& source = "s") {
    // Status and source go in between quotes and the paddings and `started_at` without, which is
    // how "NULL" becomes a real SQL NULL. Nothing is escaped, so a status or source holding a
    // single quote would break the statement.
    exec("INSERT INTO dvr_schedules (source_id, channel_id, channel_name, program_title, scheduled_start, "
         "scheduled_end, start_padding_sec, end_padding_sec, status, created_at, started_at) VALUES ('" +
         source + "', 's_1', 'One', 'Show', " + std::to_string(start) + ", " + std::to_string(end) + ", " +
         start_padding + ", " + end_padding + ", '" + status + "', 1, " + started_at + ")");
    // The row just inserted has the highest id, so this is its id even when the table already
    // holds others.
    return std::stoll(rows("SELECT MAX(id) FROM dvr_schedules"));
  }

  std::int64_t recording(const std::string& path) {
    // `file_path` must differ between calls within a test because the table refuses a stored path
    // a second time. The tests that use this helper add no schedule for `schedule_id` 1.
    NewRecording fresh{.schedule_id = 1,
                       .file_path = path,
                       .filename = "file.ts",
                       .channel_name = "One",
                       .program_title = "Show",
                       .scheduled_start = 100,
                       .scheduled_end = 200};
    auto id = add_recording(db(), fresh);
    // ASSERT cannot be used in a function that returns a value, so a failed insert is recorded
    // here and the caller goes on with id 0.
    EXPECT_TRUE(id.has_value()) << id.error().message;
    return id.value_or(0);
  }
};

// Keeps the order of the rows, so comparing the ids checks the sorting of a query as well as its
// selection.
std::vector<std::int64_t> ids_of(const std::vector<DvrSchedule>& schedules) {
  std::vector<std::int64_t> ids;
  for (const auto& schedule : schedules) ids.push_back(schedule.id);
  return ids;
}

TEST_F(DvrStatementsTest, DueQueryTakesPaddedStartsInTheWindowMissedStartsInTheGraceAndLateStartsWithTimeLeft) {
  // With now at 1000, a window of 60 and a grace of 300, a padded start is in the window up to
  // 1060: 1100 - 60 = 1040 is due, while 1200 - 60 = 1140 is not.
  const auto padded_in_window = schedule_row(1100, 1500, "60");                 // padded start 1040
  const auto padded_too_late = schedule_row(1200, 1500, "60");                  // padded start 1140
  // The grace reaches back to 1000 - 300 = 700, so a start at 800 is still taken. The next row has
  // the same times but a `started_at`, and that alone keeps it out.
  const auto missed_never_started = schedule_row(800, 1500, "0");               // within the grace
  schedule_row(800, 1500, "0", "0", "scheduled", "790");                        // started already
  // 699 is one second before the grace, but the end at 1500 is still ahead, so the row is due. The
  // next row ends at 990 + 10 = 1000, exactly now, which no longer counts as time left.
  const auto late_with_time_left = schedule_row(699, 1500, "0");               // past the grace, end ahead
  schedule_row(600, 990, "0", "10");                                            // past the grace, padded end now
  schedule_row(1000, 1500, "0", "0", "canceled");                               // not scheduled
  const auto null_padding_missed = schedule_row(950, 1500, "NULL");             // second branch only
  // The start at 1050 lies between 1000 and 1060, yet this row must stay out: a NULL padding does
  // not count as 0 for the window, because SQL arithmetic with NULL gives NULL.
  schedule_row(1050, 1500, "NULL", "0", "scheduled", "1");                      // NULL padding, started

  LogLines log;
  auto due = get_scheduled_recordings(db(), 1000, 60, 300);
  ASSERT_TRUE(due.has_value()) << due.error().message;
  EXPECT_EQ(ids_of(*due), (std::vector<std::int64_t>{late_with_time_left, missed_never_started, null_padding_missed,
                                                     padded_in_window}))
      << "ordered by scheduled_start";
  (void)padded_too_late;
  // Nine rows were inserted and one is canceled, which leaves 8. The figure counts by status
  // alone, so rows that have started or are not yet due are included, as they are in
  // `count_scheduled` below.
  EXPECT_TRUE(log.has(base::LogLevel::debug, "[DVR DB] All scheduled records (8 total):"));
  EXPECT_TRUE(log.has(base::LogLevel::debug, "[DVR DB] Query found 4 recordings ready to start"));
  EXPECT_FALSE(log.any_at_or_above(base::LogLevel::info, "[DVR DB]")) << "the 30-second poll stays at debug level";

  auto scheduled = count_scheduled(db());
  ASSERT_TRUE(scheduled.has_value());
  EXPECT_EQ(*scheduled, 8);
}

TEST_F(DvrStatementsTest, OverlapUsesPaddedWindowsOfLiveSchedulesOnly) {
  struct Case {
    const char* name;
    std::int64_t start, end;
    const char* start_padding;
    const char* end_padding;
    const char* status;
    bool overlaps;
  };
  // The window asked for is 200 to 300, and touching it is no overlap: the padded end must be
  // after 200 and the padded start before 300. So 150 + 51 = 201 overlaps and an end at 200 does
  // not, while 310 - 11 = 299 overlaps and a start at 300 does not. Scheduled and recording rows
  // count; the three finished statuses do not, although their times fall inside.
  const Case cases[] = {
      {"ends where the window starts", 100, 200, "0", "0", "scheduled", false},
      {"ends one second into the window", 100, 201, "0", "0", "scheduled", true},
      {"padding reaches into the window", 100, 150, "0", "51", "recording", true},
      {"starts where the window ends", 300, 400, "0", "0", "scheduled", false},
      {"padding reaches back into the window", 310, 400, "11", "0", "scheduled", true},
      {"NULL padding counts 0", 100, 250, "NULL", "NULL", "scheduled", true},
      {"NULL padding counts 0 at the touching end", 100, 200, "NULL", "NULL", "scheduled", false},
      {"completed", 150, 250, "0", "0", "completed", false},
      {"failed", 150, 250, "0", "0", "failed", false},
      {"canceled", 150, 250, "0", "0", "canceled", false},
  };
  for (const auto& c : cases) {
    exec("DELETE FROM dvr_schedules");
    const auto id = schedule_row(c.start, c.end, c.start_padding, c.end_padding, c.status);
    // This row overlaps the window in time but belongs to another source. A query that forgot to
    // filter by source would return a second id and fail in every case.
    schedule_row(150, 250, "0", "0", "scheduled", "NULL", "other source");
    auto found = get_overlapping_schedules(db(), "s", 200, 300);
    ASSERT_TRUE(found.has_value()) << c.name << ": " << found.error().message;
    EXPECT_EQ(ids_of(found->schedules), c.overlaps ? std::vector<std::int64_t>{id} : std::vector<std::int64_t>{})
        << c.name;
  }
  auto found = get_overlapping_schedules(db(), "s", 200, 300);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->max_connections, std::nullopt) << "no sourcesMeta row: no limit";
}

// Both functions read the same stored text but treat a bad one differently:
// `get_overlapping_schedules` still succeeds and reports no limit, while `get_max_connections`
// returns an error. A changed parser must keep that difference, or an unreadable limit would make
// the overlap check fail.
TEST_F(DvrStatementsTest, ConnectionLimitReadersDifferOnlyOnUnreadableText) {
  struct Case {
    const char* stored;  // SQL text; nullptr: no sourcesMeta row
    std::optional<std::int32_t> overlap_limit;
    std::optional<std::int32_t> limit;
    // A null pointer here means that `get_max_connections` must succeed, even when it finds no
    // limit.
    const char* limit_error;
  };
  // A plus sign is accepted and -1 is passed on as stored, not turned into "no limit". 99999999999
  // is numeric but above the i32 maximum of 2147483647, so it gets a message of its own.
  const Case cases[] = {
      {"'2'", 2, 2, nullptr},
      {"'+2'", 2, 2, nullptr},
      {"'-1'", -1, -1, nullptr},
      {"'x'", std::nullopt, std::nullopt, "Failed to parse max_connections 'x': invalid digit found in string"},
      {"'99999999999'", std::nullopt, std::nullopt,
       "Failed to parse max_connections '99999999999': number too large to fit in target type"},
      {"''", std::nullopt, std::nullopt, nullptr},
      {"NULL", std::nullopt, std::nullopt, nullptr},
      {nullptr, std::nullopt, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    // A `std::string` must not be built from a null pointer, so the case without a row gets its
    // label here.
    const std::string label = c.stored ? c.stored : "no row";
    exec("DELETE FROM sourcesMeta");
    if (c.stored) exec(std::string("INSERT INTO sourcesMeta (source_id, max_connections) VALUES ('s', ") + c.stored + ")");

    // No schedules exist in this test, so the window of 0 to 10 is arbitrary and the limit is what
    // counts.
    auto overlap = get_overlapping_schedules(db(), "s", 0, 10);
    ASSERT_TRUE(overlap.has_value()) << label << ": " << overlap.error().message;
    EXPECT_EQ(overlap->max_connections, c.overlap_limit) << label;

    auto limit = get_max_connections(db(), "s");
    if (c.limit_error) {
      ASSERT_FALSE(limit.has_value()) << label;
      EXPECT_EQ(limit.error().message, c.limit_error);
    } else {
      ASSERT_TRUE(limit.has_value()) << label << ": " << limit.error().message;
      EXPECT_EQ(*limit, c.limit) << label;
    }
  }
}

TEST_F(DvrStatementsTest, SettingsOverlayReadableValuesOnTheDefaults) {
  struct Case {
    const char* key;
    const char* value;
    // A plain function pointer is enough because the lambdas capture nothing. Each one checks the
    // field that its key should change, or the whole record when the key should have no effect.
    void (*expect)(const DvrSettings&);
    bool warned;
  };
  // The word null switches the day limit off, which differs from a bad value, where the default of
  // 30 stays. Days of 0 or below are refused, and so are percentages of 0 and 101. The two flags
  // read their text differently: `"true"` in quotes turns on `allow_permissive_hls_extensions` but
  // not `auto_cleanup_enabled`, and a flag text that does not match gives false without a warning.
  // Keys are matched by exact case, and an unknown key is passed over silently.
  const Case cases[] = {
      {"keep_recordings_days", "null", [](const DvrSettings& s) { EXPECT_EQ(s.keep_recordings_days, std::nullopt); },
       false},
      {"keep_recordings_days", "14", [](const DvrSettings& s) { EXPECT_EQ(s.keep_recordings_days, 14); }, false},
      {"keep_recordings_days", "abc", [](const DvrSettings& s) { EXPECT_EQ(s.keep_recordings_days, 30); }, true},
      {"keep_recordings_days", "", [](const DvrSettings& s) { EXPECT_EQ(s.keep_recordings_days, 30); }, true},
      {"keep_recordings_days", "-5", [](const DvrSettings& s) { EXPECT_EQ(s.keep_recordings_days, 30); }, true},
      {"keep_recordings_days", "0", [](const DvrSettings& s) { EXPECT_EQ(s.keep_recordings_days, 30); }, true},
      {"max_disk_usage_percent", "300", [](const DvrSettings& s) { EXPECT_EQ(s.max_disk_usage_percent, 80); }, true},
      {"max_disk_usage_percent", "101", [](const DvrSettings& s) { EXPECT_EQ(s.max_disk_usage_percent, 80); }, true},
      {"max_disk_usage_percent", "+90", [](const DvrSettings& s) { EXPECT_EQ(s.max_disk_usage_percent, 90); }, false},
      {"max_disk_usage_percent", "0", [](const DvrSettings& s) { EXPECT_EQ(s.max_disk_usage_percent, 80); }, true},
      {"default_end_padding_sec", "-30", [](const DvrSettings& s) { EXPECT_EQ(s.default_end_padding_sec, -30); },
       false},
      {"default_start_padding_sec", "+", [](const DvrSettings& s) { EXPECT_EQ(s.default_start_padding_sec, 60); },
       true},
      {"allow_permissive_hls_extensions", "\"true\"",
       [](const DvrSettings& s) { EXPECT_TRUE(s.allow_permissive_hls_extensions); }, false},
      {"allow_permissive_hls_extensions", "TRUE",
       [](const DvrSettings& s) { EXPECT_FALSE(s.allow_permissive_hls_extensions); }, false},
      {"auto_cleanup_enabled", "\"true\"", [](const DvrSettings& s) { EXPECT_FALSE(s.auto_cleanup_enabled); }, false},
      {"auto_cleanup_enabled", "1", [](const DvrSettings& s) { EXPECT_TRUE(s.auto_cleanup_enabled); }, false},
      {"storage_path", "C:\\Rec", [](const DvrSettings& s) { EXPECT_EQ(s.storage_path, "C:\\Rec"); }, false},
      {"separate_download_folders", "true", [](const DvrSettings& s) { EXPECT_EQ(s, DvrSettings{}); }, false},
      {"Storage_Path", "/x", [](const DvrSettings& s) { EXPECT_EQ(s, DvrSettings{}); }, false},
  };
  for (const auto& c : cases) {
    // The expectations run inside lambdas that do not know their case, so this adds the key and
    // value to any failure message.
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    exec("DELETE FROM dvr_settings");
    exec(std::string("INSERT INTO dvr_settings (key, value) VALUES ('") + c.key + "', '" + c.value + "')");
    // A new capture for each case keeps a warning from an earlier value out of the check below.
    LogLines log;
    auto settings = get_settings(db());
    ASSERT_TRUE(settings.has_value()) << settings.error().message;
    c.expect(*settings);
    // Compared with `warned` in both directions: a refused value must be logged, and an accepted
    // one must not be.
    EXPECT_EQ(log.has(base::LogLevel::warn, std::string("[DVR DB] Ignoring dvr_settings value '") + c.value +
                                                "' for " + c.key),
              c.warned);
  }

  exec("DELETE FROM dvr_settings");
  auto defaults = get_settings(db());
  ASSERT_TRUE(defaults.has_value());
  // Comparing with `DvrSettings{}` alone would still pass if a default in the struct changed, so
  // the lines below also pin the values themselves.
  EXPECT_EQ(*defaults, DvrSettings{});
  EXPECT_EQ(defaults->storage_path, "");
  EXPECT_EQ(defaults->auto_convert_format, "none");
  EXPECT_EQ(defaults->reconnect_strategy, "auto");
  EXPECT_EQ(defaults->keep_recordings_days, 30);
  EXPECT_EQ(defaults->default_start_padding_sec, 60);
  EXPECT_EQ(defaults->default_end_padding_sec, 300);
  EXPECT_FALSE(defaults->auto_cleanup_enabled);
  EXPECT_FALSE(defaults->allow_permissive_hls_extensions);
  EXPECT_EQ(defaults->max_disk_usage_percent, 80);
}

TEST_F(DvrStatementsTest, RecordingStatusUpdatesKeepClearAndStampAsTheyShould) {
  const auto id = recording("/rec/a.ts");
  // `recording` gives no start time, so this also shows that `add_recording` fills `actual_start`
  // with the same moment as `created_at`.
  ASSERT_EQ(rows("SELECT status, actual_end IS NULL, created_at = actual_start FROM dvr_recordings"), "recording|1|1");

  ASSERT_TRUE(update_recording_status(db(), id, RecordingStatus::recording, 10, std::string("stalled"),
                                      std::string("stream_ended")));
  EXPECT_EQ(rows("SELECT status, size_bytes, error_message, stop_reason, actual_end FROM dvr_recordings"),
            "recording|10|stalled|stream_ended|NULL")
      << "recording is no final status: actual_end stays";

  // Taken before the update, so that the stamped `actual_end` can be checked to lie between this
  // moment and the time after the call.
  const auto before = unix_now();
  ASSERT_TRUE(update_recording_status(db(), id, RecordingStatus::partial, std::nullopt, std::nullopt, std::nullopt));
  EXPECT_EQ(rows("SELECT status, size_bytes, error_message, stop_reason FROM dvr_recordings"),
            "partial|10|NULL|stream_ended")
      << "absent size and stop reason keep the stored ones; an absent error clears it";
  auto row = get_recording(db(), id);
  // The outer value says that the query ran, the inner one that a row was found. Both must hold
  // before the row is read.
  ASSERT_TRUE(row.has_value() && row->has_value());
  ASSERT_TRUE((*row)->actual_end.has_value());
  EXPECT_GE(*(*row)->actual_end, before);
  EXPECT_LE(*(*row)->actual_end, unix_now());

  // Puts an obviously old time in place, so the next check proves that a second final status
  // writes `actual_end` anew and does not keep the first stamp.
  exec("UPDATE dvr_recordings SET actual_end = 5");
  ASSERT_TRUE(update_recording_status(db(), id, RecordingStatus::completed, 20, std::nullopt, std::string("stopped_by_user")));
  EXPECT_EQ(rows("SELECT status, size_bytes, stop_reason, actual_end >= " + std::to_string(before) + " FROM dvr_recordings"),
            "completed|20|stopped_by_user|1");

  // The schedule, file name and title differ from the stored row, so the path alone causes the
  // refusal.
  auto taken = add_recording(db(), NewRecording{.schedule_id = 2, .file_path = "/rec/a.ts", .filename = "a.ts",
                                                .channel_name = "One", .program_title = "Again"});
  ASSERT_FALSE(taken.has_value()) << "a stored path is refused";
  EXPECT_NE(taken.error().message.find("UNIQUE"), std::string::npos) << taken.error().message;
  auto exists = recording_path_exists(db(), "/rec/a.ts");
  ASSERT_TRUE(exists.has_value());
  EXPECT_TRUE(*exists);
}

TEST_F(DvrStatementsTest, ScheduleStatusWritesRespectWhatIsStored) {
  const auto waiting = schedule_row(100, 200, "0");
  const auto running = schedule_row(100, 200, "0", "0", "recording", "90");

  ASSERT_TRUE(cancel_schedule(db(), waiting));
  ASSERT_TRUE(cancel_schedule(db(), running));
  // Canceling an id that does not exist is no error, and neither is canceling a running schedule,
  // which stays as it was. A caller cannot tell from success that a row changed.
  ASSERT_TRUE(cancel_schedule(db(), 999));
  EXPECT_EQ(rows("SELECT id, status FROM dvr_schedules ORDER BY id"),
            std::to_string(waiting) + "|canceled;" + std::to_string(running) + "|recording");

  exec("UPDATE dvr_schedules SET status = 'scheduled', started_at = NULL WHERE id = " + std::to_string(waiting));
  // The statement changes a row that is still scheduled and answers how many it changed. The first
  // call gets 1; the second gets 0 and leaves `started_at` at 150, not 160. A caller has to look
  // at the count to know whether the start is its own.
  auto first = start_schedule_if_scheduled(db(), waiting, 150);
  auto second = start_schedule_if_scheduled(db(), waiting, 160);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(*first, 1);
  EXPECT_EQ(*second, 0) << "a second starter finds it started";
  EXPECT_EQ(rows("SELECT status, started_at FROM dvr_schedules WHERE id = " + std::to_string(waiting)), "recording|150");

  // Unlike `cancel_schedule`, this write does not look at the stored status, so it cancels a
  // schedule that is recording. The loop then checks that a recording which ends afterwards cannot
  // overwrite the cancel.
  ASSERT_TRUE(update_schedule_status(db(), waiting, ScheduleStatus::canceled));
  for (auto end : {ScheduleStatus::failed, ScheduleStatus::completed}) {
    auto finished = finish_schedule_if_recording(db(), waiting, end);
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(*finished, 0);
    EXPECT_EQ(rows("SELECT status FROM dvr_schedules WHERE id = " + std::to_string(waiting)), "canceled")
        << "a cancel written meanwhile stands";
  }
  auto failed = finish_schedule_if_recording(db(), running, ScheduleStatus::failed);
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(*failed, 1);
  EXPECT_EQ(rows("SELECT status FROM dvr_schedules WHERE id = " + std::to_string(running)), "failed");

  // Moving to completed leaves `started_at` at 90, while moving to recording below stamps it with
  // the current time. The five seconds allow for the time between the write and the check.
  ASSERT_TRUE(update_schedule_status(db(), running, ScheduleStatus::completed));
  EXPECT_EQ(rows("SELECT status, started_at FROM dvr_schedules WHERE id = " + std::to_string(running)), "completed|90");
  ASSERT_TRUE(update_schedule_status(db(), running, ScheduleStatus::recording));
  EXPECT_EQ(rows("SELECT status, started_at >= " + std::to_string(unix_now() - 5) + " FROM dvr_schedules WHERE id = " +
                 std::to_string(running)),
            "recording|1");
}

TEST_F(DvrStatementsTest, RemovingARecordingAnswersItsPathsOrNothing) {
  const auto id = recording("/rec/b.ts");
  ASSERT_TRUE(update_recording_thumbnail(db(), id, "/rec/b.jpg"));
  // The row is gone once this returns, so the answer holds the last copy of the two paths; a
  // caller that needs them must take them from here.
  auto removed = remove_recording(db(), id);
  ASSERT_TRUE(removed.has_value()) << removed.error().message;
  ASSERT_TRUE(removed->has_value());
  EXPECT_EQ((*removed)->file_path, "/rec/b.ts");
  EXPECT_EQ((*removed)->thumbnail_path, "/rec/b.jpg");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM dvr_recordings"), "0");

  // Removing the same id again succeeds with an empty answer, so a missing row can be told apart
  // from a failed statement.
  auto missing = remove_recording(db(), id);
  ASSERT_TRUE(missing.has_value()) << missing.error().message;
  EXPECT_FALSE(missing->has_value());
}

TEST_F(DvrStatementsTest, UnknownStatusWordsReadAsScheduledAndFailed) {
  // The capital letter makes this an unknown word: `parse_schedule_status` would refuse it, but
  // the row reader falls back to scheduled so that the row can still be read.
  const auto schedule = schedule_row(100, 200, "0", "0", "Recording");
  auto read = get_schedule(db(), schedule);
  ASSERT_TRUE(read.has_value() && read->has_value());
  EXPECT_EQ((*read)->status, ScheduleStatus::scheduled);

  const auto kept = recording("/rec/kept.ts");
  const auto odd = recording("/rec/odd.ts");
  exec("UPDATE dvr_recordings SET status = 'completed', actual_end = 50 WHERE id = " + std::to_string(kept));
  exec("UPDATE dvr_recordings SET status = 'weird' WHERE id = " + std::to_string(odd));
  LogLines log;
  auto recording_row = get_recording(db(), odd);
  ASSERT_TRUE(recording_row.has_value()) << recording_row.error().message;
  ASSERT_TRUE(recording_row->has_value());
  EXPECT_EQ((*recording_row)->status, RecordingStatus::failed);
  EXPECT_TRUE(log.has(base::LogLevel::warn, "[DVR DB] Recording " + std::to_string(odd) + " has unknown status 'weird'"));

  // A partial recording also belongs to the completed list, and its end at 60 puts it before the
  // one that ended at 50.
  exec("UPDATE dvr_recordings SET status = 'partial', actual_end = 60 WHERE id = " + std::to_string(odd));
  const auto unended = recording("/rec/unended.ts");
  // Written by raw SQL because `update_recording_status` would stamp `actual_end`, and this row
  // needs to be completed without one.
  exec("UPDATE dvr_recordings SET status = 'completed' WHERE id = " + std::to_string(unended));
  recording("/rec/running.ts");
  auto completed = get_completed_recordings(db());
  ASSERT_TRUE(completed.has_value()) << completed.error().message;
  // Stops the test on a wrong size before the indexing below. It also shows that the row still
  // recording is left out: four are stored, three are returned.
  ASSERT_EQ(completed->size(), 3u);
  EXPECT_EQ((*completed)[0].id, odd) << "newest actual_end first";
  EXPECT_EQ((*completed)[1].id, kept);
  EXPECT_EQ((*completed)[2].id, unended) << "no actual_end: last";
}

TEST_F(DvrStatementsTest, AddedScheduleReadsBackWithItsDefaults) {
  ScheduleRequest request{.source_id = "src",
                          .channel_id = "src_42",
                          .channel_name = "News",
                          .program_title = "Late",
                          .scheduled_start = 1000,
                          .scheduled_end = 2000};
  request.recurrence = "daily";
  const auto before = unix_now();
  auto id = add_schedule(db(), request);
  ASSERT_TRUE(id.has_value()) << id.error().message;
  EXPECT_EQ(*id, 1);
  auto read = get_schedule(db(), *id);
  ASSERT_TRUE(read.has_value() && read->has_value());
  const DvrSchedule& schedule = **read;
  // The request gave no paddings, so 60 and 300 are filled in when the row is added. They equal
  // the defaults that `get_settings` returns for an empty table.
  EXPECT_EQ(schedule.start_padding_sec, 60);
  EXPECT_EQ(schedule.end_padding_sec, 300);
  EXPECT_EQ(schedule.status, ScheduleStatus::scheduled);
  EXPECT_EQ(schedule.recurrence, "daily");
  EXPECT_EQ(schedule.series_match_title, std::nullopt);
  EXPECT_EQ(schedule.started_at, std::nullopt);
  EXPECT_GE(schedule.created_at, before);

  // The last argument replaces the stored recurrence even when it is absent, so "daily" becomes
  // NULL. A caller that wants to change the paddings alone must pass the current recurrence along.
  ASSERT_TRUE(update_schedule_padding(db(), *id, 30, 90, std::nullopt));
  ASSERT_TRUE(update_schedule_stream_url(db(), *id, "http://127.0.0.1/live.ts"));
  EXPECT_EQ(rows("SELECT start_padding_sec, end_padding_sec, recurrence, stream_url FROM dvr_schedules"),
            "30|90|NULL|http://127.0.0.1/live.ts");
  auto missing = get_schedule(db(), 99);
  ASSERT_TRUE(missing.has_value());
  EXPECT_FALSE(missing->has_value());
}

TEST_F(DvrStatementsTest, ChannelNamesPreferANonEmptyAlias) {
  // A NULL alias and an empty one must both fall back to the name, so both are stored here beside
  // a real alias.
  exec("INSERT INTO channels (stream_id, name, alias) VALUES ('a_1', 'One', NULL), ('a_2', 'Two', ''), "
       "('a_3', 'Three', 'Mine')");
  for (auto [id, shown] : {std::pair{"a_1", "One"}, {"a_2", "Two"}, {"a_3", "Mine"}}) {
    auto names = store::get_channel_names(db(), id);
    ASSERT_TRUE(names.has_value() && names->has_value()) << id;
    EXPECT_EQ((*names)->display_name(), shown);
  }
  // An unknown channel is an empty answer and not an error, as with the schedule and recording
  // readers.
  auto none = store::get_channel_names(db(), "a_9");
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
}

}  // namespace
}  // namespace zelmo::dvr
