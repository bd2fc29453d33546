/*
 * Holds the SQL behind schedules, recordings and DVR settings. A call takes a connection from the
 * database handle, prepares a statement, binds its values in placeholder order and turns rows into
 * records; the first failing step ends the call and returns its error. Schedules move from
 * scheduled to recording and then to an end status, and the updates that may race with another
 * caller name the expected old status in their WHERE clause and answer the number of changed rows,
 * so 0 means someone else was first. Times are Unix seconds, and a `scheduled_end` of 0 stands for
 * a schedule without a known end.
 */
#include "dvr/dvr_statements.hpp"

#include <chrono>
#include <utility>

#include "base/log.hpp"
#include "base/try.hpp"
#include "store/record_rows.hpp"

namespace zelmo::dvr {

namespace {

using store::DbError;
using store::sqlite::Statement;

// Makes an error for a failure found in this code rather than by SQLite; only the message is set.
DbError error_text(std::string message) {
  DbError error;
  error.message = std::move(message);
  return error;
}


// "SELECT {the record's columns} FROM {its table} {rest}": the record's
// description says which column each field reads.
template <class T>
std::string select_from(std::string_view rest) {
  // Built once for each record type and reused by later calls. It ends in a space, so `rest` can
  // start directly with WHERE. `rest` becomes part of the SQL text, so values belong in its ?n
  // parameters, not in the string.
  static const std::string head =
      "SELECT " + store::select_list<T>() + " FROM " + std::string(store::description_of<T>.table) + " ";
  return head + std::string(rest);
}

// Every row of a prepared, bound statement through `read`.
template <class Read>
auto read_all(Statement& statement, Read&& read)
    -> DbResult<std::vector<typename std::invoke_result_t<Read&, const Statement&>::value_type>> {
  // The element type is taken from the result `read` wraps. A failing step or read drops the rows
  // gathered so far and returns the error instead of a partial list.
  std::vector<typename std::invoke_result_t<Read&, const Statement&>::value_type> rows;
  while (ZELMO_TRY(statement.step())) rows.push_back(ZELMO_TRY(read(statement)));
  return rows;
}

// The first row the statement answers, if any.
template <class T>
DbResult<std::optional<T>> read_one(Statement& statement) {
  // Steps once only, so a query that can match several rows must order them itself to say which
  // one counts.
  if (!ZELMO_TRY(statement.step())) return std::nullopt;
  return ZELMO_TRY(store::read_row<T>(statement));
}

// Binds `values` to a prepared statement's parameters in order (?1, ?2,
// ...): integers as integers, texts as texts, optionals as their value or
// NULL.
template <class... Values>
DbResult<void> bind_in_order(Statement& statement, const Values&... values) {
  int index = 0;
  // Starts as success and keeps the first failure. A fold over the values cannot be left early, so
  // later values are passed over by the check inside the lambda.
  DbResult<void> bound;
  auto bind = [&](const auto& value) {
    // SQLite numbers parameters from 1, hence the increment before use. With values (a, b, c) the
    // comma fold runs left to right and binds a to ?1, b to ?2 and c to ?3.
    ++index;
    if (!bound) return;
    using V = std::decay_t<decltype(value)>;
    // Integers of any width, and bool, are widened to 64 bits. Text views have their own branch;
    // strings and optionals go to the `bind` overloads.
    if constexpr (std::is_integral_v<V>) {
      bound = statement.bind_int64(index, static_cast<std::int64_t>(value));
    } else if constexpr (std::is_same_v<V, std::string_view>) {
      bound = statement.bind_text(index, value);
    } else {
      bound = statement.bind(index, value);
    }
  };
  (bind(values), ...);
  return bound;
}

// Runs one statement with its parameters bound in order and answers the rows
// it changed.
template <class... Values>
DbResult<std::int64_t> execute(const DvrDatabase& database, std::string_view sql, const Values&... values) {
  auto connection = ZELMO_TRY(database.get_connection());
  auto statement = ZELMO_TRY(connection->prepare(sql));
  ZELMO_TRY(bind_in_order(statement, values...));
  ZELMO_TRY(statement.run());
  // The change count belongs to the connection, so it has to be read from the same one before
  // another statement runs on it. An UPDATE counts the rows its WHERE matched, even when the new
  // values equal the old.
  return connection->changes();
}

// The text of `max_connections` of the source's `sourcesMeta` row; none for
// no row and for NULL.
DbResult<std::optional<std::string>> stored_max_connections(store::sqlite::Connection& connection,
                                                            const std::string& source_id) {
  // The value is answered as text and not parsed here, because the two callers treat an unreadable
  // limit differently.
  auto statement = ZELMO_TRY(connection.prepare("SELECT max_connections FROM sourcesMeta WHERE source_id = ?1"));
  ZELMO_TRY(statement.bind_text(1, source_id));
  if (!ZELMO_TRY(statement.step()) || statement.column_is_null(0)) return std::nullopt;
  return statement.column_text(0);
}

DbResult<std::int64_t> count(store::sqlite::Connection& connection, std::string_view sql) {
  auto statement = ZELMO_TRY(connection.prepare(sql));
  // An aggregate without GROUP BY yields exactly one row even for an empty table, so the answer of
  // `step` needs no check beyond its error. Pass only such queries.
  ZELMO_TRY(statement.step());
  return statement.column_int64(0);
}

// Log text that keeps a missing value apart from an empty one: None against Some("").
std::string shown(const std::optional<std::string>& value) { return value ? "Some(\"" + *value + "\")" : "None"; }
std::string shown(const std::optional<std::int64_t>& value) {
  return value ? "Some(" + std::to_string(*value) + ")" : "None";
}

}  // namespace

// Whole seconds of the system clock, the same unit as the schedule times it is compared with. The
// value can jump when the user or the system sets the clock.
std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

DbResult<std::int64_t> add_schedule(const DvrDatabase& database, const ScheduleRequest& request) {
  // The insert's step-by-step account: debug records, since it repeats for
  // every schedule and says nothing the user acts on.
  base::log_debug("[DVR DB] add_schedule called for: " + request.program_title);
  // One connection serves the whole function: the change count and the last row id further down
  // are kept by SQLite for each connection.
  auto connection = ZELMO_TRY(database.get_connection());
  base::log_debug("[DVR DB] Got database connection");

  {
    // SQLite answers one row per column here: 0 position, 1 name, 2 type, 3 not-null flag, 4
    // default, 5 primary key. The default may be NULL, so it is the one tested before reading.
    auto columns = ZELMO_TRY(connection->prepare("PRAGMA table_info(dvr_schedules)"));
    base::log_debug("[DVR DB] dvr_schedules schema:");
    while (ZELMO_TRY(columns.step())) {
      std::optional<std::string> fallback;
      if (!columns.column_is_null(4)) fallback = columns.column_text(4);
      base::log_debug("[DVR DB]   " + std::to_string(columns.column_int64(0)) + ": " + columns.column_text(1) +
                      " (type=" + columns.column_text(2) + ", notnull=" + std::to_string(columns.column_int64(3)) +
                      ", pk=" + std::to_string(columns.column_int64(5)) + ", default=" + shown(fallback) + ")");
    }
  }
  auto before = ZELMO_TRY(count(*connection, "SELECT COUNT(*) FROM dvr_schedules"));
  base::log_debug("[DVR DB] Record count before insert: " + std::to_string(before));
  {
    auto max = ZELMO_TRY(connection->prepare("SELECT MAX(id) FROM dvr_schedules"));
    // MAX over an empty table still yields a row, holding NULL, which the log shows as None.
    ZELMO_TRY(max.step());
    std::optional<std::int64_t> max_id;
    if (!max.column_is_null(0)) max_id = max.column_int64(0);
    base::log_debug("[DVR DB] Max ID before insert: " + shown(max_id));
  }

  base::log_debug("[DVR DB] Executing INSERT...");
  // The status is a literal in the SQL and takes no parameter, so the numbers go on after it: ?10
  // is the recurrence, ?11 the creation time and ?12 the stream URL. The values bound below must
  // follow that order.
  auto insert = ZELMO_TRY(connection->prepare(
      "INSERT INTO dvr_schedules (source_id, channel_id, channel_name, program_title, scheduled_start, "
      "scheduled_end, start_padding_sec, end_padding_sec, series_match_title, recurrence, status, created_at, "
      "stream_url) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 'scheduled', ?11, ?12)"));
  ZELMO_TRY(bind_in_order(insert, request.source_id, request.channel_id, request.channel_name, request.program_title,
                          request.scheduled_start, request.scheduled_end, request.start_padding_sec,
                          request.end_padding_sec, request.series_match_title, request.recurrence, unix_now(),
                          request.stream_url));
  ZELMO_TRY(insert.run());
  base::log_debug("[DVR DB] INSERT affected " + std::to_string(connection->changes()) + " rows");

  // Read before any other insert can run on this connection, as a later one would replace the
  // value.
  const std::int64_t id = connection->last_insert_rowid();
  base::log_debug("[DVR DB] last_insert_rowid() returned: " + std::to_string(id));
  auto after = ZELMO_TRY(count(*connection, "SELECT COUNT(*) FROM dvr_schedules"));
  base::log_debug("[DVR DB] Record count after insert: " + std::to_string(after));
  {
    auto verify = ZELMO_TRY(connection->prepare("SELECT id FROM dvr_schedules WHERE id = ?1"));
    ZELMO_TRY(verify.bind_int64(1, id));
    bool exists = ZELMO_TRY(verify.step());
    base::log_debug("[DVR DB] Verification - record with ID " + std::to_string(id) +
                    " exists: " + (exists ? "true" : "false"));
  }
  base::event_info("Added schedule " + std::to_string(id) + ": " + request.program_title);
  return id;
}

// An unknown id is an empty optional, not an error.
DbResult<std::optional<DvrSchedule>> get_schedule(const DvrDatabase& database, std::int64_t id) {
  auto connection = ZELMO_TRY(database.get_connection());
  auto statement = ZELMO_TRY(connection->prepare(select_from<DvrSchedule>("WHERE id = ?1")));
  ZELMO_TRY(statement.bind_int64(1, id));
  return read_one<DvrSchedule>(statement);
}

// Counts by status alone, so a schedule whose time has passed is included until something marks it
// missed, canceled or started.
DbResult<std::int64_t> count_scheduled(const DvrDatabase& database) {
  auto connection = ZELMO_TRY(database.get_connection());
  return count(*connection, "SELECT COUNT(*) FROM dvr_schedules WHERE status = 'scheduled'");
}

// Answers the schedules to start now, earliest first, without changing them. A schedule can
// therefore be answered by several polls, and the caller has to claim it with
// `start_schedule_if_scheduled` before recording.
DbResult<std::vector<DvrSchedule>> get_scheduled_recordings(const DvrDatabase& database, std::int64_t now,
                                                            std::int64_t window, std::int64_t grace) {
  // The scheduler asks every 30 seconds: its account is debug records, from
  // one listing query.
  base::log_debug("[DVR DB] get_scheduled_recordings called: now=" + std::to_string(now) +
                  ", window=" + std::to_string(window) + ", grace=" + std::to_string(grace));
  auto connection = ZELMO_TRY(database.get_connection());
  {
    auto listing = ZELMO_TRY(connection->prepare(
        "SELECT id, program_title, scheduled_start, scheduled_end, status, start_padding_sec FROM dvr_schedules "
        "WHERE status = 'scheduled'"));
    // Gathered first because the total is logged ahead of the lines.
    std::vector<std::string> lines;
    while (ZELMO_TRY(listing.step())) {
      const std::int64_t start = listing.column_int64(2);
      // The 60 seconds for a padding that is not an integer shape this log line only; the query
      // below reads the column itself.
      const std::int64_t padding =
          listing.column_type(5) == Statement::ColumnType::Integer ? listing.column_int64(5) : 60;
      lines.push_back("[DVR DB]   ID " + std::to_string(listing.column_int64(0)) + ": '" + listing.column_text(1) +
                      "' start=" + std::to_string(start) + " (actual=" + std::to_string(start - padding) +
                      ") end=" + std::to_string(listing.column_int64(3)) + " status=" + listing.column_text(4));
    }
    base::log_debug("[DVR DB] All scheduled records (" + std::to_string(lines.size()) + " total):");
    for (const auto& line : lines) base::log_debug(line);
  }

  // Two ways to be due. The padded start lies within `window` of now: with now=1000 and window=60,
  // a start of 1100 with 60 s padding gives 1040, inside 940 to 1060. Or the start has passed, the
  // schedule never started, and it is at most `grace` old or its padded end is still ahead: with
  // grace=300 a start of 800 passes (800 >= 700), and a start of 100 passes when the end is 2000.
  // AND binds tighter than OR in SQL, so the inner brackets matter.
  auto due = ZELMO_TRY(connection->prepare(
      select_from<DvrSchedule>("WHERE status = 'scheduled' AND ("
      "(scheduled_start - start_padding_sec) <= ?1 AND (scheduled_start - start_padding_sec) >= ?2 "
      "OR scheduled_start <= ?1 AND started_at IS NULL AND (scheduled_start >= ?3 "
      "OR scheduled_end != 0 AND scheduled_end + COALESCE(end_padding_sec, 0) > ?4)) "
      "ORDER BY scheduled_start ASC")));
  // ?1 is the latest start accepted, ?2 the earliest padded start, ?3 the oldest start within the
  // grace and ?4 the present moment for the end test.
  ZELMO_TRY(bind_in_order(due, now + window, now - window, now - grace, now));
  auto schedules = ZELMO_TRY(store::read_rows<DvrSchedule>(due));
  base::log_debug("[DVR DB] Query found " + std::to_string(schedules.size()) + " recordings ready to start");
  for (const auto& schedule : schedules)
    base::log_debug("[DVR DB]   -> ID " + std::to_string(schedule.id) + ": '" + schedule.program_title +
                    "' (actual_start=" + std::to_string(schedule.scheduled_start - schedule.start_padding_sec) + ")");
  return schedules;
}

// Sets the status whatever it was before; use the conditional functions below where another caller
// may have changed it meanwhile. Only the move to recording stamps `started_at`, so the end
// statuses leave the start time as it was.
DbResult<void> update_schedule_status(const DvrDatabase& database, std::int64_t id, ScheduleStatus status) {
  if (status == ScheduleStatus::recording) {
    ZELMO_TRY(execute(database, "UPDATE dvr_schedules SET status = ?1, started_at = ?2 WHERE id = ?3",
                      to_text(status), unix_now(), id));
  } else {
    ZELMO_TRY(execute(database, "UPDATE dvr_schedules SET status = ?1 WHERE id = ?2", to_text(status), id));
  }
  base::event_debug("Updated schedule " + std::to_string(id) + " to " + std::string(to_text(status)));
  return {};
}

// Claims a schedule for recording. Test and change are one UPDATE, so of two callers asking for
// the same id one gets 1 and the other 0; a caller that gets 0 must not record.
DbResult<std::int64_t> start_schedule_if_scheduled(const DvrDatabase& database, std::int64_t id, std::int64_t now) {
  auto changed = ZELMO_TRY(execute(
      database, "UPDATE dvr_schedules SET status = 'recording', started_at = ?1 WHERE id = ?2 AND status = 'scheduled'",
      now, id));
  if (changed > 0) base::event_debug("Updated schedule " + std::to_string(id) + " to recording");
  return changed;
}

// Ends a schedule only while it is still recording. After a cancel in the meantime it answers 0
// and the canceled status stays.
DbResult<std::int64_t> finish_schedule_if_recording(const DvrDatabase& database, std::int64_t id,
                                                    ScheduleStatus status) {
  auto changed = ZELMO_TRY(execute(
      database, "UPDATE dvr_schedules SET status = ?1 WHERE id = ?2 AND status = 'recording'", to_text(status), id));
  if (changed > 0) base::event_debug("Updated schedule " + std::to_string(id) + " to " + std::string(to_text(status)));
  return changed;
}

// Finds schedules still waiting although their padded end has passed. The comparison is strict: an
// end of 1000 with 60 s padding is missed from 1061 on, not at 1060. Open-ended ones are left out,
// since an end of 0 would otherwise look long past.
DbResult<std::vector<DvrSchedule>> get_missed_schedules(const DvrDatabase& database, std::int64_t now) {
  auto connection = ZELMO_TRY(database.get_connection());
  auto statement = ZELMO_TRY(connection->prepare(
      select_from<DvrSchedule>("WHERE status = 'scheduled' AND scheduled_end != 0 "
                               "AND scheduled_end + COALESCE(end_padding_sec, 0) < ?1 ORDER BY scheduled_start ASC")));
  ZELMO_TRY(statement.bind_int64(1, now));
  return store::read_rows<DvrSchedule>(statement);
}

// The status test keeps a schedule that was started or canceled after the listing from being
// failed; the answer is then 0.
DbResult<std::int64_t> mark_schedule_missed(const DvrDatabase& database, std::int64_t id) {
  return execute(database, "UPDATE dvr_schedules SET status = 'failed' WHERE id = ?1 AND status = 'scheduled'", id);
}

// The status alone cannot tell a live recording from one a killed run left, so for finding left
// schedules this has to run before the scheduler starts new ones.
DbResult<std::vector<DvrSchedule>> get_recording_schedules(const DvrDatabase& database) {
  auto connection = ZELMO_TRY(database.get_connection());
  auto statement = ZELMO_TRY(
      connection->prepare(select_from<DvrSchedule>("WHERE status = 'recording' ORDER BY scheduled_start ASC")));
  return store::read_rows<DvrSchedule>(statement);
}

// As with the schedules, rows count as left behind only while this run records nothing yet; a live
// recording has the same status.
DbResult<std::vector<LeftRecording>> get_left_recordings(const DvrDatabase& database) {
  auto connection = ZELMO_TRY(database.get_connection());
  auto statement =
      ZELMO_TRY(connection->prepare(
          "SELECT id, file_path, schedule_id FROM dvr_recordings WHERE status = 'recording' ORDER BY id"));
  return read_all(statement, [](const Statement& row) -> DbResult<LeftRecording> {
    // `schedule_id` may be NULL. It is tested first because SQLite reads a NULL integer as 0,
    // which would look like a real id.
    return LeftRecording{row.column_int64(0), row.column_text(1),
                         row.column_is_null(2) ? std::nullopt : std::optional<std::int64_t>(row.column_int64(2))};
  });
}

// Clearing `started_at` is as needed as the status: `get_scheduled_recordings` picks up a schedule
// past its start window only when that column is NULL, so the rest of the programme would
// otherwise not be recorded.
DbResult<std::int64_t> reopen_left_schedule(const DvrDatabase& database, std::int64_t id) {
  return execute(database,
                 "UPDATE dvr_schedules SET status = 'scheduled', started_at = NULL WHERE id = ?1 AND status = 'recording'",
                 id);
}

// Finds the row a reopened schedule should continue. Rows with a stop reason are passed over, as
// those were ended on purpose by the user or a shutdown. With several candidates the highest id,
// the latest insert, wins.
DbResult<std::optional<DvrRecording>> get_left_recording_of_schedule(const DvrDatabase& database,
                                                                     std::int64_t schedule_id) {
  auto connection = ZELMO_TRY(database.get_connection());
  auto statement = ZELMO_TRY(connection->prepare(select_from<DvrRecording>(
      "WHERE schedule_id = ?1 AND status IN ('partial', 'failed') AND stop_reason IS NULL ORDER BY id DESC LIMIT 1")));
  ZELMO_TRY(statement.bind_int64(1, schedule_id));
  return read_one<DvrRecording>(statement);
}

// Writes all three settings at once, so a missing `recurrence` stores NULL and ends the
// repetition. Pass the present value to keep it.
DbResult<void> update_schedule_padding(const DvrDatabase& database, std::int64_t id, std::int64_t start_padding_sec,
                                       std::int64_t end_padding_sec, const std::optional<std::string>& recurrence) {
  ZELMO_TRY(execute(database,
                    "UPDATE dvr_schedules SET start_padding_sec = ?1, end_padding_sec = ?2, recurrence = ?3 "
                    "WHERE id = ?4",
                    start_padding_sec, end_padding_sec, recurrence, id));
  base::event_info("Updated settings for schedule " + std::to_string(id) + ": start=" +
                   std::to_string(start_padding_sec) + ", end=" + std::to_string(end_padding_sec) +
                   ", recurrence=" + shown(recurrence));
  return {};
}

// Touches a waiting schedule only. An unknown id or one already recording changes nothing and is
// still a success; use `cancel_schedule_if_active` to learn whether a row changed.
DbResult<void> cancel_schedule(const DvrDatabase& database, std::int64_t id) {
  ZELMO_TRY(
      execute(database, "UPDATE dvr_schedules SET status = 'canceled' WHERE id = ?1 AND status = 'scheduled'", id));
  base::event_info("Canceled schedule " + std::to_string(id));
  return {};
}

// Also covers a running recording, but changes the row only: stopping the capture is the caller's
// work. The task's later `finish_schedule_if_recording` then finds no match and leaves the cancel
// in place.
DbResult<std::int64_t> cancel_schedule_if_active(const DvrDatabase& database, std::int64_t id) {
  auto changed = ZELMO_TRY(execute(
      database, "UPDATE dvr_schedules SET status = 'canceled' WHERE id = ?1 AND status IN ('scheduled', 'recording')",
      id));
  if (changed > 0) base::event_info("Canceled schedule " + std::to_string(id));
  return changed;
}

// Replaces the link in any status, so a running schedule can be given a fresh one too.
DbResult<void> update_schedule_stream_url(const DvrDatabase& database, std::int64_t id, const std::string& stream_url) {
  ZELMO_TRY(execute(database, "UPDATE dvr_schedules SET stream_url = ?1 WHERE id = ?2", stream_url, id));
  base::event_info("Updated stream_url for schedule " + std::to_string(id));
  return {};
}

// Answers what else uses the source in a time span, together with its connection limit, so the
// caller can judge whether another recording fits.
DbResult<OverlappingSchedules> get_overlapping_schedules(const DvrDatabase& database, const std::string& source_id,
                                                         std::int64_t window_start, std::int64_t window_end) {
  auto connection = ZELMO_TRY(database.get_connection());
  OverlappingSchedules out;
  if (auto stored = ZELMO_TRY(stored_max_connections(*connection, source_id))) {
    // A limit that is missing or cannot be parsed leaves the default of `OverlappingSchedules`;
    // the overlap answer does not fail for it, unlike in `get_max_connections`.
    if (auto limit = parse_stored_int32(*stored)) out.max_connections = *limit;
  }
  // Overlap is written as "not over before, and not starting after". Touching spans do not
  // overlap: an end of 1000 with 60 s padding is clear of a window starting at 1060, but not of
  // one at 1059. An end of 0 never counts as over, so an open-ended schedule overlaps every window
  // that closes after its padded start.
  auto statement = ZELMO_TRY(connection->prepare(
      select_from<DvrSchedule>("WHERE source_id = ?1 AND status IN ('scheduled', 'recording') AND NOT ("
      "(scheduled_end <> 0 AND (scheduled_end + COALESCE(end_padding_sec, 0)) <= ?2) OR "
      "(scheduled_start - COALESCE(start_padding_sec, 0)) >= ?3)")));
  ZELMO_TRY(bind_in_order(statement, source_id, window_start, window_end));
  out.schedules = ZELMO_TRY(store::read_rows<DvrSchedule>(statement));
  return out;
}

DbResult<std::optional<std::int32_t>> get_max_connections(const DvrDatabase& database, const std::string& source_id) {
  auto connection = ZELMO_TRY(database.get_connection());
  auto stored = ZELMO_TRY(stored_max_connections(*connection, source_id));
  // No row, NULL and empty text all mean that no limit is known. Other text that is not a number
  // is an error here, naming the stored value.
  if (!stored || stored->empty()) return std::nullopt;
  auto limit = parse_stored_int32(*stored);
  if (!limit) return std::unexpected(error_text("Failed to parse max_connections '" + *stored + "': " + limit.error()));
  return *limit;
}

// Creates the row as recording before its outcome is known. If the program is killed, that status
// is what `get_left_recordings` finds in the next run; otherwise `update_recording_status` closes
// it.
DbResult<std::int64_t> add_recording(const DvrDatabase& database, const NewRecording& recording) {
  auto connection = ZELMO_TRY(database.get_connection());
  auto insert = ZELMO_TRY(connection->prepare(
      "INSERT INTO dvr_recordings (schedule_id, file_path, filename, channel_name, program_title, scheduled_start, "
      "scheduled_end, actual_start, status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'recording', ?9)"));
  // Taken once, so that the actual start and the creation time of the row are equal.
  const std::int64_t now = unix_now();
  ZELMO_TRY(bind_in_order(insert, recording.schedule_id, recording.file_path, recording.filename,
                          recording.channel_name, recording.program_title, recording.scheduled_start,
                          recording.scheduled_end, now, now));
  ZELMO_TRY(insert.run());
  const std::int64_t id = connection->last_insert_rowid();
  base::event_info("Added recording " + std::to_string(id) + " for schedule " +
                   std::to_string(recording.schedule_id));
  return id;
}

// Asks the table, not the disk, and compares the path as text: it must be spelled as it was
// stored. Rows of any status count, including failed ones.
DbResult<bool> recording_path_exists(const DvrDatabase& database, const std::string& file_path) {
  auto connection = ZELMO_TRY(database.get_connection());
  auto statement = ZELMO_TRY(connection->prepare("SELECT COUNT(*) FROM dvr_recordings WHERE file_path = ?1"));
  ZELMO_TRY(statement.bind_text(1, file_path));
  ZELMO_TRY(statement.step());
  return statement.column_int64(0) > 0;
}

// Notes how the stream was captured; the status and the times stay untouched.
DbResult<void> update_recording_stream_info(const DvrDatabase& database, std::int64_t id,
                                            const std::string& stream_type, const std::string& reconnect_strategy) {
  ZELMO_TRY(execute(database, "UPDATE dvr_recordings SET stream_type = ?1, reconnect_strategy = ?2 WHERE id = ?3",
                    stream_type, reconnect_strategy, id));
  base::event_debug("Recording " + std::to_string(id) + " captured from " + stream_type +
                    " with reconnect strategy " + reconnect_strategy);
  return {};
}

DbResult<void> update_recording_status(const DvrDatabase& database, std::int64_t id, RecordingStatus status,
                                       std::optional<std::int64_t> size_bytes,
                                       const std::optional<std::string>& error_message,
                                       const std::optional<std::string>& stop_reason) {
  // A missing size or stop reason keeps the stored one through COALESCE, while a missing error
  // message clears the old one. The end time is stamped for the three end statuses only; a row set
  // to recording keeps its former `actual_end`. ?1 is used twice but bound once.
  ZELMO_TRY(execute(database,
                    "UPDATE dvr_recordings SET status = ?1, size_bytes = COALESCE(?2, size_bytes), "
                    "error_message = ?3, stop_reason = COALESCE(?4, stop_reason), "
                    "actual_end = CASE WHEN ?1 IN ('completed', 'failed', 'partial') THEN ?5 ELSE actual_end END "
                    "WHERE id = ?6",
                    to_text(status), size_bytes, error_message, stop_reason, unix_now(), id));
  base::event_debug("Updated recording " + std::to_string(id) + " to " + std::string(to_text(status)));
  return {};
}

DbResult<void> update_recording_duration(const DvrDatabase& database, std::int64_t id, std::int64_t seconds) {
  ZELMO_TRY(execute(database, "UPDATE dvr_recordings SET duration_sec = ?1 WHERE id = ?2", seconds, id));
  return {};
}

DbResult<std::optional<DvrRecording>> get_recording(const DvrDatabase& database, std::int64_t id) {
  auto connection = ZELMO_TRY(database.get_connection());
  auto statement = ZELMO_TRY(connection->prepare(select_from<DvrRecording>("WHERE id = ?1")));
  ZELMO_TRY(statement.bind_int64(1, id));
  return read_one<DvrRecording>(statement);
}

DbResult<std::vector<DvrRecording>> get_completed_recordings(const DvrDatabase& database) {
  auto connection = ZELMO_TRY(database.get_connection());
  // Partial recordings are listed as well, since they hold data although cut short. The latest to
  // end comes first.
  auto statement = ZELMO_TRY(connection->prepare(
      select_from<DvrRecording>("WHERE status IN ('completed', 'partial') ORDER BY actual_end DESC")));
  return store::read_rows<DvrRecording>(statement);
}

DbResult<std::optional<RemovedRecording>> remove_recording(const DvrDatabase& database, std::int64_t id) {
  auto connection = ZELMO_TRY(database.get_connection());
  std::optional<RemovedRecording> removed;
  {
    // The paths are read before the delete because they are gone with the row. The caller gets
    // them back to deal with the files, which this function does not touch; an empty answer means
    // that no such row existed.
    auto paths = ZELMO_TRY(connection->prepare(select_from<RemovedRecording>("WHERE id = ?1")));
    ZELMO_TRY(paths.bind_int64(1, id));
    removed = ZELMO_TRY(read_one<RemovedRecording>(paths));
  }
  auto remove = ZELMO_TRY(connection->prepare("DELETE FROM dvr_recordings WHERE id = ?1"));
  ZELMO_TRY(remove.bind_int64(1, id));
  ZELMO_TRY(remove.run());
  base::event_info("Deleted recording " + std::to_string(id) + " from database");
  return removed;
}

// Sets the size alone, without the status and end time that `update_recording_status` would write.
DbResult<void> update_recording_size(const DvrDatabase& database, std::int64_t id, std::int64_t size_bytes) {
  ZELMO_TRY(execute(database, "UPDATE dvr_recordings SET size_bytes = ?1 WHERE id = ?2", size_bytes, id));
  return {};
}

DbResult<void> update_recording_file(const DvrDatabase& database, std::int64_t id, const std::string& file_path,
                                     const std::string& filename, std::int64_t size_bytes) {
  // Path, name and size change in one UPDATE, so no reader sees the new path beside the old name
  // or size.
  ZELMO_TRY(execute(database, "UPDATE dvr_recordings SET file_path = ?1, filename = ?2, size_bytes = ?3 WHERE id = ?4",
                    file_path, filename, size_bytes, id));
  return {};
}

// Stores the path only; the picture itself is made elsewhere.
DbResult<void> update_recording_thumbnail(const DvrDatabase& database, std::int64_t id,
                                          const std::string& thumbnail_path) {
  ZELMO_TRY(execute(database, "UPDATE dvr_recordings SET thumbnail_path = ?1 WHERE id = ?2", thumbnail_path, id));
  base::event_info("Updated thumbnail for recording " + std::to_string(id) + ": " + thumbnail_path);
  return {};
}

// Changes the title shown for the recording; the file on disk and its stored name stay as they
// are.
DbResult<void> set_recording_title(const DvrDatabase& database, std::int64_t id, const std::string& title) {
  ZELMO_TRY(execute(database, "UPDATE dvr_recordings SET program_title = ?1 WHERE id = ?2", title, id));
  base::event_info("Updated title for recording " + std::to_string(id) + ": " + title);
  return {};
}

DbResult<DvrSettings> get_settings(const DvrDatabase& database) {
  auto connection = ZELMO_TRY(database.get_connection());
  auto statement = ZELMO_TRY(connection->prepare("SELECT key, value FROM dvr_settings"));
  // Starts from the defaults of `DvrSettings`, so a key without a row keeps its default and an
  // empty table is a valid answer.
  DvrSettings settings;
  while (ZELMO_TRY(statement.step())) read_dvr_setting(settings, statement.column_text(0), statement.column_text(1));
  return settings;
}

DbResult<void> set_storage_path(const DvrDatabase& database, const std::string& folder) {
  // Inserts the row on first use and overwrites it later; `excluded.value` is the value this
  // insert tried to write. The conflict clause relies on `key` being unique in the table.
  ZELMO_TRY(execute(database,
                    "INSERT INTO dvr_settings (key, value) VALUES ('storage_path', ?1) "
                    "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                    folder));
  return {};
}

}  // namespace zelmo::dvr
