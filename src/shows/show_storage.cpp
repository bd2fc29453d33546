/*
 * Runs the SQL for tracked shows, their episodes and the watchlist records in SQLite. A call takes
 * a connection from the database, prepares a statement, binds values by position, runs it and
 * hands back rows, a count or the first error, since ZELMO_TRY ends the function on a failure.
 * Typed reads build their column list with select_list from the same record type that read_row or
 * read_rows then fills, so the two agree on column order. Removing a show and replacing its
 * episodes each put their two steps in one write transaction. Calls share no state beyond the
 * database and a few SQL strings built once.
 */
#include "shows/show_storage.hpp"

#include <utility>

#include "base/log.hpp"
#include "base/try.hpp"
#include "store/record_json.hpp"
#include "store/record_rows.hpp"

namespace zelmo::shows {

namespace {

using store::DbError;
using store::read_row;
using store::read_rows;
using store::select_list;
using store::to_compact_json;
using store::sqlite::Connection;
using store::sqlite::Statement;

void log_line(const std::string& text) { base::log_info("[TVMaze DB] " + text); }

// For refusals decided here rather than by SQLite, such as an untracked show or a malformed month.
// Only the message is set.
DbError error_text(std::string message) {
  DbError error;
  error.message = std::move(message);
  return error;
}

std::string shown(const std::optional<std::string>& value) { return value ? *value : "NULL"; }
// For log lines: a missing number prints as -1, so an episode of season 2 without a number shows
// as S2E-1.
std::string shown(const std::optional<std::int64_t>& value) { return std::to_string(value.value_or(-1)); }

// Expects SQL that yields a row whatever the table holds, because the answer of step() is not
// looked at before column 0 is read. SELECT COUNT(*) without GROUP BY does so: an empty table
// gives one row holding 0.
DbResult<std::int64_t> count(Connection& connection, std::string_view sql) {
  auto statement = ZELMO_TRY(connection.prepare(sql));
  ZELMO_TRY(statement.step());
  return statement.column_int64(0);
}

// Runs one write with the show's id as ?1 and answers the rows it changed.
DbResult<std::int64_t> run_for_show(Connection& connection, std::string_view sql, std::int64_t tvmaze_id) {
  auto statement = ZELMO_TRY(connection.prepare(sql));
  ZELMO_TRY(statement.bind_int64(1, tvmaze_id));
  ZELMO_TRY(statement.run());
  // SQLite keeps this count per connection and the next write replaces it, so it is read right
  // after the run and on the same connection.
  return connection.changes();
}

// Accepts ASCII digits and nothing else. Empty text passes too, so the caller has to check the
// length itself.
bool is_digits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The first day of `month` ("YYYY-MM") and of the month after, as the
// stored dates are written; none for any other text. Compared as text, the
// two bound every YYYY-MM-DD of the month, and the date index serves them.
std::optional<std::pair<std::string, std::string>> month_range(std::string_view month) {
  // The length test comes first because month[4] and substr(5) need those positions to exist. The
  // digit tests keep std::stoi from throwing, and refuse text it would accept, such as "2024-+1".
  if (month.size() != 7 || month[4] != '-' || !is_digits(month.substr(0, 4)) || !is_digits(month.substr(5)))
    return std::nullopt;
  const int year = std::stoi(std::string(month.substr(0, 4)));
  const int number = std::stoi(std::string(month.substr(5)));
  // "2024-00" and "2024-13" have the right shape and are turned away here.
  if (number < 1 || number > 12) return std::nullopt;
  // Builds the first day as text of fixed width, without which comparing as text would not follow
  // the calendar. std::to_string drops leading zeros, so year 987 is filled up to "0987" and month
  // 3 becomes "-03". The year must not exceed four digits, or 4 - text.size() would wrap round to
  // a huge count; the branches below see to that.
  auto day_one = [](int y, int m) {
    std::string text = std::to_string(y);
    text.insert(0, 4 - text.size(), '0');
    return text + (m < 10 ? "-0" : "-") + std::to_string(m) + "-01";
  };
  std::string next;
  // The second bound is exclusive, so no month length or leap year has to be known: "2024-02"
  // gives 2024-02-01 and 2024-03-01, which takes in the 29th.
  if (number < 12) {
    next = day_one(year, number + 1);
  } else if (year < 9999) {
    // December runs into January of the next year: "2024-12" gives 2024-12-01 and 2025-01-01.
    next = day_one(year + 1, 1);
  } else {
    next = "9999-13-01";  // after every date of 9999-12, before nothing stored
  }
  return std::pair{day_one(year, number), std::move(next)};
}

}  // namespace

// The string is built on the first call and lives until the program ends, so the reference stays
// valid. The inner join leaves out episodes whose show has no tv_favorites row. An episode without
// an air date is left out as well, since comparing NULL with a bound is not true in SQL. The
// aliases e and f must stay as they are, because the columns described in CalendarEpisode are
// written with them.
const std::string& calendar_episodes_sql() {
  static const std::string sql = "SELECT " + select_list<CalendarEpisode>() +
                                 " FROM tv_episodes e JOIN tv_favorites f ON f.tvmaze_id = e.tvmaze_id"
                                 " WHERE e.airdate >= ?1 AND e.airdate < ?2"
                                 " ORDER BY e.airdate ASC, e.airtime ASC";
  return sql;
}

DbResult<void> add_favorite(const DvrDatabase& database, const NewTrackedShow& show) {
  log_line("Adding favorite: id=" + std::to_string(show.tvmaze_id) + ", name=" + show.show_name);
  auto connection = ZELMO_TRY(database.get_connection());
  // OR IGNORE makes adding a show twice a success: the second insert is skipped, with last_synced
  // and the channel left as they were. A new channel for a tracked show therefore has to go
  // through update_channel. datetime('now') is UTC text.
  auto statement = ZELMO_TRY(connection->prepare(
      "INSERT OR IGNORE INTO tv_favorites (tvmaze_id, show_name, show_image, channel_name, channel_id, status, "
      "last_synced) VALUES (?1, ?2, ?3, ?4, ?5, ?6, datetime('now'))"));
  ZELMO_TRY(statement.bind_int64(1, show.tvmaze_id));
  ZELMO_TRY(statement.bind_text(2, show.show_name));
  ZELMO_TRY(statement.bind(3, show.show_image));
  ZELMO_TRY(statement.bind(4, show.channel_name));
  ZELMO_TRY(statement.bind(5, show.channel_id));
  ZELMO_TRY(statement.bind(6, show.status));
  ZELMO_TRY(statement.run());
  log_line("Insert affected " + std::to_string(connection->changes()) + " rows");
  return {};
}

DbResult<std::vector<TrackedShow>> get_favorites(const DvrDatabase& database) {
  auto connection = ZELMO_TRY(database.get_connection());
  // This count serves the log alone. It is a separate statement from the read below, so a write on
  // another connection between the two can make the logged numbers differ.
  const auto stored = ZELMO_TRY(count(*connection, "SELECT COUNT(*) FROM tv_favorites"));
  log_line("get_favorites: found " + std::to_string(stored) + " favorites in DB");
  // Byte order puts capitals before small letters: "Zoo" comes before "apple".
  static const std::string sql = "SELECT " + select_list<TrackedShow>() + " FROM tv_favorites ORDER BY show_name ASC";
  auto statement = ZELMO_TRY(connection->prepare(sql));
  auto shows = ZELMO_TRY(read_rows<TrackedShow>(statement));
  log_line("get_favorites: returning " + std::to_string(shows.size()) + " shows");
  return shows;
}

DbResult<void> update_channel(const DvrDatabase& database, std::int64_t tvmaze_id,
                              const std::optional<std::string>& channel_id,
                              const std::optional<std::string>& channel_name) {
  log_line("update_channel: tvmaze_id=" + std::to_string(tvmaze_id) + ", channel_id=" + shown(channel_id) +
           ", channel_name=" + shown(channel_name));
  auto connection = ZELMO_TRY(database.get_connection());
  bool exists = false;
  {
    // Looks for the row first because an UPDATE that matches nothing succeeds in SQLite, and the
    // caller would not learn that the show is unknown. The block ends this statement's life before
    // the update is prepared.
    auto statement = ZELMO_TRY(connection->prepare("SELECT 1 FROM tv_favorites WHERE tvmaze_id = ?1"));
    ZELMO_TRY(statement.bind_int64(1, tvmaze_id));
    exists = ZELMO_TRY(statement.step());
  }
  log_line(std::string("update_channel: show exists=") + (exists ? "true" : "false"));
  if (!exists) {
    log_line("update_channel: ERROR - Show with tvmaze_id=" + std::to_string(tvmaze_id) + " not found!");
    return std::unexpected(error_text("Show not found in favorites"));
  }
  // Both columns are written together, so passing only one value clears the other.
  auto statement =
      ZELMO_TRY(connection->prepare("UPDATE tv_favorites SET channel_id = ?1, channel_name = ?2 WHERE tvmaze_id = ?3"));
  ZELMO_TRY(statement.bind(1, channel_id));
  ZELMO_TRY(statement.bind(2, channel_name));
  ZELMO_TRY(statement.bind_int64(3, tvmaze_id));
  ZELMO_TRY(statement.run());
  // SQLite counts the rows matched, even if their values stay the same, so linking the same
  // channel again gives 1. A 0 means the row went away after the check above; that is logged and
  // the call still succeeds.
  const auto changed = connection->changes();
  log_line("update_channel: done, rows_affected=" + std::to_string(changed));
  if (changed == 0) log_line("update_channel: WARNING - No rows were updated!");
  return {};
}

// The counts from run_for_show are dropped, so removing a show that is not tracked succeeds and
// changes nothing.
DbResult<void> remove_favorite(const DvrDatabase& database, std::int64_t tvmaze_id) {
  auto connection = ZELMO_TRY(database.get_connection());
  // Episodes first: they reference the show's row.
  return store::in_write_transaction(*connection, [&](Connection& db) -> DbResult<void> {
    ZELMO_TRY(run_for_show(db, "DELETE FROM tv_episodes WHERE tvmaze_id = ?1", tvmaze_id));
    ZELMO_TRY(run_for_show(db, "DELETE FROM tv_favorites WHERE tvmaze_id = ?1", tvmaze_id));
    return {};
  });
}

DbResult<void> upsert_episodes(const DvrDatabase& database, std::int64_t tvmaze_id,
                               std::span<const TvMazeEpisode> episodes) {
  log_line("upsert_episodes: tvmaze_id=" + std::to_string(tvmaze_id) + ", " + std::to_string(episodes.size()) +
           " episodes");
  auto connection = ZELMO_TRY(database.get_connection());
  // One transaction: a failing insert must not leave the show with fewer
  // episodes than before, or none.
  ZELMO_TRY(store::in_write_transaction(*connection, [&](Connection& db) -> DbResult<void> {
    // The old rows go first because the new list usually repeats their episode ids, and a stored
    // id cannot be inserted again. With an empty `episodes` the loop below does nothing and the
    // show ends up with no episodes.
    const auto deleted = ZELMO_TRY(run_for_show(db, "DELETE FROM tv_episodes WHERE tvmaze_id = ?1", tvmaze_id));
    log_line("upsert_episodes: deleted " + std::to_string(deleted) + " old episodes");
    // Prepared once and run for each episode. SQLite keeps bound values from one run to the next,
    // so ?1 is set once before the loop, while ?2 to ?9 must be bound on every pass, missing
    // values included, or an episode would take over a value from the one before.
    auto insert = ZELMO_TRY(db.prepare(
        "INSERT INTO tv_episodes (tvmaze_id, tvmaze_episode_id, season, episode, episode_name, airdate, airtime, "
        "airstamp, runtime) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
    ZELMO_TRY(insert.bind_int64(1, tvmaze_id));
    for (std::size_t i = 0; i < episodes.size(); ++i) {
      const auto& episode = episodes[i];
      ZELMO_TRY(insert.bind_int64(2, episode.id));
      ZELMO_TRY(insert.bind(3, episode.season));
      ZELMO_TRY(insert.bind(4, episode.number));
      ZELMO_TRY(insert.bind(5, episode.name));
      ZELMO_TRY(insert.bind(6, episode.airdate));
      ZELMO_TRY(insert.bind(7, episode.airtime));
      ZELMO_TRY(insert.bind(8, episode.airstamp));
      ZELMO_TRY(insert.bind(9, episode.runtime));
      ZELMO_TRY(insert.run());
      // Logs the first three episodes as a sample, so a long list does not flood the log.
      if (i < 3)
        log_line("upsert_episodes: inserted ep " + std::to_string(i) + ": tvmaze_episode_id=" +
                 std::to_string(episode.id) + " S" + shown(episode.season) + "E" + shown(episode.number) +
                 " airdate=" + shown(episode.airdate));
    }
    return {};
  }));
  // Reached only if the transaction succeeded; an error has already left the function above.
  log_line("upsert_episodes: done");
  return {};
}

DbResult<std::optional<std::string>> get_show_channel_id(const DvrDatabase& database, std::int64_t tvmaze_id) {
  auto connection = ZELMO_TRY(database.get_connection());
  auto statement = ZELMO_TRY(connection->prepare("SELECT channel_id FROM tv_favorites WHERE tvmaze_id = ?1"));
  ZELMO_TRY(statement.bind_int64(1, tvmaze_id));
  // No row and a row with a NULL channel both come out as an empty optional in a successful
  // result. An error means that the database itself failed.
  if (!ZELMO_TRY(statement.step())) return std::nullopt;
  std::optional<std::string> channel_id;
  ZELMO_TRY(store::read_value(statement, 0, channel_id));
  return channel_id;
}

DbResult<std::vector<RunningShow>> get_running_shows(const DvrDatabase& database) {
  auto connection = ZELMO_TRY(database.get_connection());
  // The comparison is exact, so "running" would not match. Among the statements here only
  // add_favorite writes status, so a show counts by the status it was added with.
  const auto running = ZELMO_TRY(count(*connection, "SELECT COUNT(*) FROM tv_favorites WHERE status = 'Running'"));
  log_line("get_running_shows: found " + std::to_string(running) + " running shows");
  static const std::string sql = "SELECT " + select_list<RunningShow>() + " FROM tv_favorites WHERE status = 'Running'";
  auto statement = ZELMO_TRY(connection->prepare(sql));
  auto shows = ZELMO_TRY(read_rows<RunningShow>(statement));
  log_line("get_running_shows: returning " + std::to_string(shows.size()) + " shows");
  return shows;
}

// Unlike update_channel, this does not report an unknown show: the update matches no row and the
// call succeeds.
DbResult<void> touch_favorite_synced(const DvrDatabase& database, std::int64_t tvmaze_id) {
  auto connection = ZELMO_TRY(database.get_connection());
  ZELMO_TRY(run_for_show(*connection, "UPDATE tv_favorites SET last_synced = datetime('now') WHERE tvmaze_id = ?1",
                         tvmaze_id));
  return {};
}

DbResult<std::vector<CalendarEpisode>> get_calendar_episodes(const DvrDatabase& database, std::string_view month) {
  // Checked before a connection is taken, so a malformed month costs no database work. first_day
  // and next_month below refer into `range`, which has to outlive them.
  auto range = month_range(month);
  if (!range) return std::unexpected(error_text("Invalid month: " + std::string(month)));
  const auto& [first_day, next_month] = *range;
  log_line("get_calendar_episodes: month=" + std::string(month) + ", airdate from " + first_day + " to before " +
           next_month);
  auto connection = ZELMO_TRY(database.get_connection());
  std::int64_t matching = 0;
  {
    // Counts without the join to tv_favorites, so this number can be higher than that of the
    // episodes returned.
    auto counting =
        ZELMO_TRY(connection->prepare("SELECT COUNT(*) FROM tv_episodes WHERE airdate >= ?1 AND airdate < ?2"));
    ZELMO_TRY(counting.bind_text(1, first_day));
    ZELMO_TRY(counting.bind_text(2, next_month));
    ZELMO_TRY(counting.step());
    matching = counting.column_int64(0);
  }
  log_line("get_calendar_episodes: found " + std::to_string(matching) + " episodes in the month");
  auto statement = ZELMO_TRY(connection->prepare(calendar_episodes_sql()));
  ZELMO_TRY(statement.bind_text(1, first_day));
  ZELMO_TRY(statement.bind_text(2, next_month));
  auto episodes = ZELMO_TRY(read_rows<CalendarEpisode>(statement));
  log_line("get_calendar_episodes: returning " + std::to_string(episodes.size()) + " episodes");
  return episodes;
}

DbResult<std::optional<WatchlistSettings>> get_watchlist_settings(const DvrDatabase& database,
                                                                  std::int64_t tvmaze_id) {
  auto connection = ZELMO_TRY(database.get_connection());
  static const std::string sql = "SELECT " + select_list<WatchlistSettings>() + " FROM tv_favorites WHERE tvmaze_id = ?1";
  auto statement = ZELMO_TRY(connection->prepare(sql));
  ZELMO_TRY(statement.bind_int64(1, tvmaze_id));
  // step() moves to the row, and read_row then reads that current row, so the order matters. No
  // second step is needed, as one show has one row.
  if (!ZELMO_TRY(statement.step())) return std::nullopt;
  return ZELMO_TRY(read_row<WatchlistSettings>(statement));
}

// Writes all five columns at once. To change one setting, pass the other four as
// get_watchlist_settings gave them; a freshly made WatchlistSettings would, for example, put the
// reminder back to 5 minutes.
DbResult<void> update_watchlist_settings(const DvrDatabase& database, std::int64_t tvmaze_id,
                                         const WatchlistSettings& settings) {
  log_line("update_watchlist_settings: tvmaze_id=" + std::to_string(tvmaze_id) +
           ", auto_add=" + (settings.auto_add_to_watchlist ? "true" : "false"));
  auto connection = ZELMO_TRY(database.get_connection());
  auto statement = ZELMO_TRY(connection->prepare(
      "UPDATE tv_favorites SET auto_add_to_watchlist = ?1, watchlist_reminder_enabled = ?2, "
      "watchlist_reminder_minutes = ?3, watchlist_autoswitch_enabled = ?4, watchlist_autoswitch_seconds = ?5 "
      "WHERE tvmaze_id = ?6"));
  // The flags are stored as the integers 1 and 0; the minutes and seconds go in as given, with no
  // range check here.
  ZELMO_TRY(statement.bind_int64(1, settings.auto_add_to_watchlist ? 1 : 0));
  ZELMO_TRY(statement.bind_int64(2, settings.watchlist_reminder_enabled ? 1 : 0));
  ZELMO_TRY(statement.bind_int64(3, settings.watchlist_reminder_minutes));
  ZELMO_TRY(statement.bind_int64(4, settings.watchlist_autoswitch_enabled ? 1 : 0));
  ZELMO_TRY(statement.bind_int64(5, settings.watchlist_autoswitch_seconds));
  ZELMO_TRY(statement.bind_int64(6, tvmaze_id));
  ZELMO_TRY(statement.run());
  log_line("update_watchlist_settings: done");
  return {};
}

// Needs no tv_favorites row: it goes by tvmaze_id alone, so it also clears records that
// remove_favorite left behind for a show no longer tracked.
DbResult<std::int64_t> clear_watchlist_added(const DvrDatabase& database, std::int64_t tvmaze_id) {
  auto connection = ZELMO_TRY(database.get_connection());
  const auto cleared =
      ZELMO_TRY(run_for_show(*connection, "DELETE FROM tv_watchlist_added_episodes WHERE tvmaze_id = ?1", tvmaze_id));
  log_line("Cleared " + std::to_string(cleared) + " tracked episodes for show " + std::to_string(tvmaze_id));
  return cleared;
}

DbResult<void> mark_episode_added(const DvrDatabase& database, std::int64_t tvmaze_id, std::int64_t episode_id) {
  auto connection = ZELMO_TRY(database.get_connection());
  // OR IGNORE lets the same episode be marked again without an error, so a caller need not look
  // first.
  auto statement = ZELMO_TRY(connection->prepare(
      "INSERT OR IGNORE INTO tv_watchlist_added_episodes (tvmaze_id, tvmaze_episode_id) VALUES (?1, ?2)"));
  ZELMO_TRY(statement.bind_int64(1, tvmaze_id));
  ZELMO_TRY(statement.bind_int64(2, episode_id));
  ZELMO_TRY(statement.run());
  return {};
}

std::string tracked_shows_json(const std::vector<TrackedShow>& shows) { return to_compact_json(shows); }

std::string calendar_episodes_json(const std::vector<CalendarEpisode>& episodes) {
  return to_compact_json(episodes);
}

}  // namespace zelmo::shows
