/*
 * Lets a test lay out a database by hand, either with the shared library script or with the DVR
 * tables and indexes below. create_library_tables runs only the shared script, so a test that
 * wants kInterfaceDvrTables executes that text as a step of its own. Its statements all say IF NOT
 * EXISTS, so it can run before or after the desktop's start on the same file, but a table already
 * there keeps the columns it has.
 */
#pragma once
// Creates the interface's library tables in a test database.

#include <gtest/gtest.h>

#include "store/sqlite.hpp"
#include "support/library_tables.hpp"

namespace zelmo::testing {

// The interface's own layout of the DVR tables, with their indexes.
inline constexpr const char* kInterfaceDvrTables = R"(
CREATE TABLE IF NOT EXISTS dvr_schedules (
  id INTEGER PRIMARY KEY AUTOINCREMENT, source_id TEXT NOT NULL, channel_id TEXT NOT NULL,
  channel_name TEXT NOT NULL, program_title TEXT NOT NULL, scheduled_start INTEGER NOT NULL,
  scheduled_end INTEGER NOT NULL, start_padding_sec INTEGER DEFAULT 60, end_padding_sec INTEGER DEFAULT 300,
  status TEXT NOT NULL DEFAULT 'scheduled', series_match_title TEXT, recurrence TEXT, created_at INTEGER NOT NULL,
  started_at INTEGER, stream_url TEXT);
CREATE INDEX IF NOT EXISTS idx_dvr_schedules_status ON dvr_schedules(status);
CREATE INDEX IF NOT EXISTS idx_dvr_schedules_time ON dvr_schedules(scheduled_start, scheduled_end);
CREATE INDEX IF NOT EXISTS idx_dvr_schedules_source ON dvr_schedules(source_id);
CREATE TABLE IF NOT EXISTS dvr_recordings (
  id INTEGER PRIMARY KEY AUTOINCREMENT, schedule_id INTEGER, file_path TEXT NOT NULL UNIQUE,
  filename TEXT NOT NULL, size_bytes INTEGER, channel_name TEXT NOT NULL, program_title TEXT NOT NULL,
  scheduled_start INTEGER, scheduled_end INTEGER, actual_start INTEGER NOT NULL, actual_end INTEGER,
  duration_sec INTEGER, status TEXT NOT NULL DEFAULT 'recording', error_message TEXT, keep_until INTEGER,
  auto_delete_policy TEXT DEFAULT 'space_needed', created_at INTEGER NOT NULL, thumbnail_path TEXT,
  progress_seconds INTEGER DEFAULT 0, last_watched_at INTEGER, stream_type TEXT, reconnect_strategy TEXT,
  stop_reason TEXT);
CREATE INDEX IF NOT EXISTS idx_dvr_recordings_schedule ON dvr_recordings(schedule_id);
CREATE INDEX IF NOT EXISTS idx_dvr_recordings_status ON dvr_recordings(status);
CREATE INDEX IF NOT EXISTS idx_dvr_recordings_keep ON dvr_recordings(keep_until);
CREATE TABLE IF NOT EXISTS dvr_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
)";

// A failed script is a fatal assertion, which returns from this function only; the calling test
// goes on unless it checks for the failure itself. The function must return void for that
// assertion to compile.
inline void create_library_tables(store::sqlite::Connection& connection) {
  auto made = connection.exec(kLibraryTables);
  ASSERT_TRUE(made.has_value()) << made.error().message;
}

}  // namespace zelmo::testing
