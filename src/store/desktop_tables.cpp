/*
 * Brings a library database to the desktop's table layout over one pooled connection. It works in
 * two phases: first come CREATE statements whose failure ends the run, then column additions whose
 * results are ignored. CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so the second
 * phase is what gives an older table its newer columns. No transaction wraps the run: statements
 * that succeeded before a failure stay, and the next run passes over them.
 */
#include "store/desktop_tables.hpp"

#include <vector>

#include "base/log.hpp"
#include "base/try.hpp"

namespace zelmo::store {
namespace {

// Created in this order; a failure ends the schema set-up.
constexpr const char* kRequired[] = {
    R"(CREATE TABLE IF NOT EXISTS dvr_schedules (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  source_id TEXT NOT NULL,
  channel_id TEXT NOT NULL,
  channel_name TEXT NOT NULL,
  program_title TEXT NOT NULL,
  scheduled_start INTEGER NOT NULL,
  scheduled_end INTEGER NOT NULL,
  start_padding_sec INTEGER DEFAULT 60,
  end_padding_sec INTEGER DEFAULT 300,
  status TEXT NOT NULL DEFAULT 'scheduled',
  series_match_title TEXT,
  recurrence TEXT,
  created_at INTEGER NOT NULL,
  started_at INTEGER,
  stream_url TEXT
))",
    R"(CREATE TABLE IF NOT EXISTS dvr_recordings (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  schedule_id INTEGER,
  file_path TEXT NOT NULL UNIQUE,
  filename TEXT NOT NULL,
  size_bytes INTEGER,
  channel_name TEXT NOT NULL,
  program_title TEXT NOT NULL,
  scheduled_start INTEGER,
  scheduled_end INTEGER,
  actual_start INTEGER NOT NULL,
  actual_end INTEGER,
  duration_sec INTEGER,
  status TEXT NOT NULL DEFAULT 'recording',
  error_message TEXT,
  keep_until INTEGER,
  auto_delete_policy TEXT DEFAULT 'space_needed',
  created_at INTEGER NOT NULL,
  thumbnail_path TEXT,
  progress_seconds INTEGER DEFAULT 0,
  last_watched_at INTEGER,
  stream_type TEXT,
  reconnect_strategy TEXT,
  stop_reason TEXT
))",
    R"(CREATE TABLE IF NOT EXISTS dvr_settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
))",
    "CREATE INDEX IF NOT EXISTS idx_dvr_schedules_status ON dvr_schedules(status)",
    "CREATE INDEX IF NOT EXISTS idx_dvr_schedules_time ON dvr_schedules(scheduled_start, scheduled_end)",
    "CREATE INDEX IF NOT EXISTS idx_dvr_schedules_source ON dvr_schedules(source_id)",
    "CREATE INDEX IF NOT EXISTS idx_dvr_recordings_schedule ON dvr_recordings(schedule_id)",
    "CREATE INDEX IF NOT EXISTS idx_dvr_recordings_status ON dvr_recordings(status)",
    "CREATE INDEX IF NOT EXISTS idx_dvr_recordings_keep ON dvr_recordings(keep_until)",
};

// The UNIQUE pair lets an episode be recorded once per show: after (7, 100), a second (7, 100) is
// refused while (7, 101) goes in. No foreign key ties these rows to tv_favorites, so they can
// outlive the show's row there.
constexpr const char* kWatchlistAdded[] = {
    R"(CREATE TABLE IF NOT EXISTS tv_watchlist_added_episodes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  tvmaze_id INTEGER NOT NULL,
  tvmaze_episode_id INTEGER NOT NULL,
  added_at TEXT DEFAULT (datetime('now')),
  UNIQUE(tvmaze_id, tvmaze_episode_id)
))",
    "CREATE INDEX IF NOT EXISTS idx_tv_watchlist_added ON tv_watchlist_added_episodes(tvmaze_id, tvmaze_episode_id)",
};

// The foreign key of tv_episodes relies on tvmaze_id being UNIQUE in tv_favorites, as SQLite
// requires of a parent key. The pool's connections switch foreign_keys on, so an episode needs its
// show's row to exist, and a show that still has episodes can't be deleted, as no ON DELETE action
// is given.
constexpr const char* kTvMaze[] = {
    R"(CREATE TABLE IF NOT EXISTS tv_favorites (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  tvmaze_id INTEGER UNIQUE NOT NULL,
  show_name TEXT NOT NULL,
  show_image TEXT,
  channel_name TEXT,
  channel_id TEXT,
  status TEXT,
  last_synced TEXT,
  added_at TEXT DEFAULT (datetime('now')),
  auto_add_to_watchlist INTEGER DEFAULT 0,
  watchlist_reminder_enabled INTEGER DEFAULT 1,
  watchlist_reminder_minutes INTEGER DEFAULT 5,
  watchlist_autoswitch_enabled INTEGER DEFAULT 0,
  watchlist_autoswitch_seconds INTEGER DEFAULT 30
))",
    R"(CREATE TABLE IF NOT EXISTS tv_episodes (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  tvmaze_id INTEGER NOT NULL,
  tvmaze_episode_id INTEGER UNIQUE,
  season INTEGER,
  episode INTEGER,
  episode_name TEXT,
  airdate TEXT,
  airtime TEXT,
  airstamp TEXT,
  runtime INTEGER,
  FOREIGN KEY (tvmaze_id) REFERENCES tv_favorites(tvmaze_id)
))",
    "CREATE INDEX IF NOT EXISTS idx_tv_episodes_tvmaze ON tv_episodes(tvmaze_id)",
    "CREATE INDEX IF NOT EXISTS idx_tv_episodes_airdate ON tv_episodes(airdate)",
};

// Columns that tables written by older releases (of either half) may lack.
// Each is tried: "duplicate column" is the normal outcome.
struct Additions {
  const char* announce;
  // Run in order, which matters where one builds on another: the unique index on tvmaze_episode_id
  // needs the column that the statement before it adds.
  std::vector<const char*> statements;
  const char* done;
};

// Each column here also stands in its CREATE TABLE with the same default, so new and upgraded
// tables agree: older rows in dvr_recordings read progress_seconds as 0. tvmaze_episode_id gets
// its uniqueness from a separate index because SQLite's ADD COLUMN can't carry UNIQUE; older rows
// hold NULL there, and SQLite counts NULLs as distinct, so they don't stop the index from being
// built.
const Additions kAdditions[] = {
    {"[DVR DB] Checking for stream_url column migration...",
     {"ALTER TABLE dvr_schedules ADD COLUMN stream_url TEXT"},
     "[DVR DB] Migration check complete"},
    {"[DVR DB] Checking for thumbnail_path column migration...",
     {"ALTER TABLE dvr_recordings ADD COLUMN thumbnail_path TEXT"},
     "[DVR DB] thumbnail_path migration check complete"},
    {"[DVR DB] Checking for progress_seconds column migration...",
     {"ALTER TABLE dvr_recordings ADD COLUMN progress_seconds INTEGER DEFAULT 0"},
     "[DVR DB] progress_seconds migration check complete"},
    {"[DVR DB] Checking for last_watched_at column migration...",
     {"ALTER TABLE dvr_recordings ADD COLUMN last_watched_at INTEGER"},
     "[DVR DB] last_watched_at migration check complete"},
    {"[DVR DB] Checking for stream_type/reconnect_strategy/stop_reason migrations...",
     {"ALTER TABLE dvr_recordings ADD COLUMN stream_type TEXT",
      "ALTER TABLE dvr_recordings ADD COLUMN reconnect_strategy TEXT",
      "ALTER TABLE dvr_recordings ADD COLUMN stop_reason TEXT"},
     "[DVR DB] stream info migration check complete"},
    {"[DVR DB] Checking for airstamp column migration...",
     {"ALTER TABLE tv_episodes ADD COLUMN airstamp TEXT"},
     "[DVR DB] airstamp migration check complete"},
    {"[DVR DB] Checking for tvmaze_episode_id column migration...",
     {"ALTER TABLE tv_episodes ADD COLUMN tvmaze_episode_id INTEGER",
      "CREATE UNIQUE INDEX IF NOT EXISTS idx_tv_episodes_tvmaze_ep_id ON tv_episodes(tvmaze_episode_id)"},
     "[DVR DB] tvmaze_episode_id migration check complete"},
    {"[DVR DB] Checking for auto-add watchlist columns migration...",
     {"ALTER TABLE tv_favorites ADD COLUMN auto_add_to_watchlist INTEGER DEFAULT 0",
      "ALTER TABLE tv_favorites ADD COLUMN watchlist_reminder_enabled INTEGER DEFAULT 1",
      "ALTER TABLE tv_favorites ADD COLUMN watchlist_reminder_minutes INTEGER DEFAULT 5",
      "ALTER TABLE tv_favorites ADD COLUMN watchlist_autoswitch_enabled INTEGER DEFAULT 0",
      "ALTER TABLE tv_favorites ADD COLUMN watchlist_autoswitch_seconds INTEGER DEFAULT 30"},
     "[DVR DB] auto-add watchlist columns migration check complete"},
};

template <std::size_t N>
DbResult<void> run_required(sqlite::Connection& connection, const char* const (&statements)[N]) {
  // The first failure is returned at once and later statements aren't run, so a table must stand
  // ahead of its indexes in the array.
  for (const char* sql : statements)
    if (auto done = connection.exec(sql); !done) return done;
  return {};
}

}  // namespace

DbResult<void> initialize_schema(const DvrDatabase& database) {
  base::log_info("[DVR DB] initialize_schema starting...");
  // Held until return and then handed back, so init_dvr_database can call configure_wal_mode next
  // even with a pool of one connection.
  auto connection = ZELMO_TRY(database.get_connection());
  base::log_info("[DVR DB] Got connection, creating tables...");

  base::log_info("[DVR DB] Creating dvr_schedules table...");
  // An index in this list may only use columns that older tables already have. On a dvr_recordings
  // without stop_reason, an index over it would fail here, before the additions could supply the
  // column, and end the set-up.
  if (auto created = run_required(*connection, kRequired); !created) return created;

  // The show-tracking tables come before the column additions, so that on a
  // new file the additions meet existing tables and the unique episode index
  // is in place after the first start.
  base::log_info("[DVR DB] Creating tv_watchlist_added_episodes table...");
  if (auto created = run_required(*connection, kWatchlistAdded); !created) return created;
  base::log_info("[DVR DB] tv_watchlist_added_episodes table ready");
  base::log_info("[DVR DB] Creating TVMaze tables...");
  if (auto created = run_required(*connection, kTvMaze); !created) return created;

  for (const auto& step : kAdditions) {
    base::log_info(step.announce);
    // SQLite has no IF NOT EXISTS for ADD COLUMN, so a column that is present comes back as an
    // error and the result is dropped. Other failures are passed over as well, so the done line
    // means tried, not changed.
    for (const char* sql : step.statements) (void)connection->exec(sql);
    base::log_info(step.done);
  }

  base::log_info("[DVR DB] Schema initialized successfully");
  base::event_debug("Database schema initialized");
  return {};
}

}  // namespace zelmo::store
