/*
 * Holds only SQL text; whoever includes it runs the statements on an open SQLite database. The
 * library tables go first, since a trigger can be created only on a table that exists, and the
 * search table has to be there before the first change to `programs` fires a trigger. IF NOT
 * EXISTS makes a second run harmless, but also means that a table already there keeps its old
 * columns. The search table splits text into runs of three characters, so "ews" finds "News" while
 * a MATCH on two characters finds nothing.
 */
#pragma once
// The interface's layout of the library tables that the desktop writers and
// the DVR code share, as the interface creates them on a new database
// (schema version 32). The desktop side never creates these; tests and
// benchmarks do, to stand in for the interface.

namespace zelmo::testing {

// Many statements in one string, so it needs a call that runs them all, such as sqlite3_exec;
// sqlite3_prepare_v2 compiles just the first. No foreign keys tie the tables together: deleting a
// channel leaves its rows in `channel_categories` and `programs`. The key of `epg_channels`
// includes the source, so two sources may use the same id, while `channel_categories` allows a
// stream and category pair once whatever its source. `start` and `end` are TEXT and compare
// character by character, so range queries need every row in one fixed-width time format. Columns
// without a DEFAULT are NULL when an insert omits them.
inline constexpr const char* kLibraryTables = R"(
CREATE TABLE IF NOT EXISTS channels (
  stream_id TEXT PRIMARY KEY, source_id TEXT, category_ids TEXT, name TEXT, channel_num INTEGER,
  is_favorite BOOLEAN, enabled BOOLEAN, num INTEGER, provider_order INTEGER, stream_type TEXT, stream_icon TEXT,
  epg_channel_id TEXT, added TEXT, custom_sid TEXT, tv_archive INTEGER, tv_archive_duration INTEGER,
  direct_source TEXT, direct_url TEXT, xmltv_id TEXT, series_no INTEGER, live INTEGER, is_adult BOOLEAN,
  alias TEXT, xtream_stream_id TEXT, catchup_type TEXT, catchup_source TEXT, catchup_days INTEGER,
  fav_order INTEGER, display_order INTEGER);
CREATE TABLE IF NOT EXISTS channel_categories (
  stream_id TEXT NOT NULL, source_id TEXT NOT NULL, category_id TEXT NOT NULL,
  PRIMARY KEY (stream_id, category_id));
CREATE INDEX IF NOT EXISTS idx_channel_categories_lookup ON channel_categories(source_id, category_id);
CREATE INDEX IF NOT EXISTS idx_channels_source ON channels(source_id);
CREATE INDEX IF NOT EXISTS idx_channels_name ON channels(name COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS idx_channels_epg ON channels(epg_channel_id);
CREATE TABLE IF NOT EXISTS categories (
  category_id TEXT PRIMARY KEY, source_id TEXT, category_name TEXT, parent_id INTEGER, enabled BOOLEAN,
  display_order INTEGER, channel_count INTEGER, filter_words TEXT, alias TEXT, folder_id TEXT);
CREATE INDEX IF NOT EXISTS idx_categories_source ON categories(source_id);
CREATE TABLE IF NOT EXISTS sourcesMeta (
  source_id TEXT PRIMARY KEY, epg_url TEXT, last_synced TEXT, vod_last_synced TEXT, channel_count INTEGER,
  category_count INTEGER, vod_movie_count INTEGER, vod_series_count INTEGER, expiry_date TEXT,
  active_cons TEXT, max_connections TEXT, error TEXT, display_order INTEGER, epg_timeshift_hours REAL DEFAULT 0);
CREATE TABLE IF NOT EXISTS programs (
  id TEXT PRIMARY KEY, stream_id TEXT, title TEXT, subtitle TEXT, description TEXT, start TEXT, end TEXT,
  source_id TEXT);
CREATE INDEX IF NOT EXISTS idx_programs_stream ON programs(stream_id);
CREATE INDEX IF NOT EXISTS idx_programs_time ON programs(start, end);
CREATE INDEX IF NOT EXISTS idx_programs_source ON programs(source_id);
CREATE INDEX IF NOT EXISTS idx_programs_title ON programs(title COLLATE NOCASE);
CREATE TABLE IF NOT EXISTS epg_channels (
  id TEXT, display_name TEXT, icon_url TEXT, source_id TEXT, PRIMARY KEY (source_id, id));
CREATE INDEX IF NOT EXISTS idx_epg_channels_source ON epg_channels(source_id);
CREATE INDEX IF NOT EXISTS idx_epg_channels_name ON epg_channels(display_name COLLATE NOCASE);
CREATE TABLE IF NOT EXISTS vodMovies (
  stream_id TEXT PRIMARY KEY, source_id TEXT, category_ids TEXT, name TEXT, tmdb_id INTEGER, added TEXT,
  popularity REAL, backdrop_path TEXT, imdb_id TEXT, match_attempted TEXT, container_extension TEXT,
  rating REAL, director TEXT, year TEXT, cast TEXT, plot TEXT, genre TEXT, duration_secs INTEGER,
  duration TEXT, stream_icon TEXT, direct_url TEXT, release_date TEXT, title TEXT, youtube_trailer TEXT);
CREATE TABLE IF NOT EXISTS vodSeries (
  series_id TEXT PRIMARY KEY, source_id TEXT, category_ids TEXT, name TEXT, tmdb_id INTEGER, added TEXT,
  popularity REAL, backdrop_path TEXT, imdb_id TEXT, match_attempted TEXT, _stalker_category TEXT, cover TEXT,
  plot TEXT, cast TEXT, director TEXT, genre TEXT, releaseDate TEXT, rating TEXT, youtube_trailer TEXT,
  episode_run_time TEXT, title TEXT, last_modified TEXT, year TEXT, stream_type TEXT, stream_icon TEXT,
  direct_url TEXT, rating_5based REAL, category_id TEXT, _stalker_raw_id TEXT);
CREATE TABLE IF NOT EXISTS vodCategories (
  category_id TEXT PRIMARY KEY, source_id TEXT, name TEXT, type TEXT, enabled INTEGER DEFAULT 1,
  display_order INTEGER);
CREATE TABLE IF NOT EXISTS channelMetadata (
  stream_id TEXT PRIMARY KEY, source_id TEXT NOT NULL, resolution_width INTEGER, resolution_height INTEGER,
  fps REAL, audio_channels TEXT, quality_label TEXT, video_bitrate_kbps INTEGER, audio_bitrate_kbps INTEGER,
  bitrate_kbps INTEGER, last_updated TEXT);
CREATE TABLE IF NOT EXISTS epg_channel_overrides (
  stream_id TEXT PRIMARY KEY, epg_channel_id TEXT, stream_icon TEXT, logo_background TEXT, logo_padding TEXT,
  timeshift_hours REAL, epg_source_id TEXT, match_by_alias INTEGER, logo_locked INTEGER DEFAULT 0);
)";

// The programme search index as the interface makes it (PROGRAMS_SEARCH_TABLE
// and PROGRAMS_SEARCH_TRIGGERS of ui/src/data/layout.ts, word for word; the
// programme search tests check that), for libraries that stand for a user's.
inline constexpr const char* kProgrammeSearchTable = R"(CREATE VIRTUAL TABLE IF NOT EXISTS programs_search USING fts5(
  title, subtitle, content='programs', content_rowid='rowid', tokenize='trigram'))";

// Keep the search index in step with `programs`, which holds the text itself; the index refers to
// it by rowid and keeps no copy. That is why a removal passes the old title and subtitle in a
// 'delete' command, written to the column named after the table: FTS5 needs them to find the
// entries to drop. Renaming "News" to "Late News" first deletes with "News", then inserts "Late
// News"; the other order would mix the two. A change of `start` alone fires nothing. Rows written
// before the triggers exist are not indexed by them. Each element is one statement with semicolons
// inside, so it must not be split at them.
inline constexpr const char* kProgrammeSearchTriggers[] = {
    R"(CREATE TRIGGER IF NOT EXISTS programs_search_insert AFTER INSERT ON programs BEGIN
  INSERT INTO programs_search (rowid, title, subtitle) VALUES (new.rowid, new.title, new.subtitle); END)",
    R"(CREATE TRIGGER IF NOT EXISTS programs_search_delete AFTER DELETE ON programs BEGIN
  INSERT INTO programs_search (programs_search, rowid, title, subtitle) VALUES ('delete', old.rowid, old.title, old.subtitle); END)",
    R"(CREATE TRIGGER IF NOT EXISTS programs_search_update AFTER UPDATE OF title, subtitle ON programs BEGIN
  INSERT INTO programs_search (programs_search, rowid, title, subtitle) VALUES ('delete', old.rowid, old.title, old.subtitle);
  INSERT INTO programs_search (rowid, title, subtitle) VALUES (new.rowid, new.title, new.subtitle); END)",
};

}  // namespace zelmo::testing
