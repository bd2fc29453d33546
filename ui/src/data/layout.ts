// The library database's layout at schema version 32: tables in creation
// order, indexes and views.

export const SCHEMA_VERSION = 32;

/** Column definitions of every table in creation order; columns added later by ALTER TABLE are not here. */
export const TABLES: Readonly<Record<string, readonly string[]>> = {
  channels: [
    'stream_id TEXT PRIMARY KEY', 'source_id TEXT', 'category_ids TEXT', 'name TEXT', 'channel_num INTEGER',
    'is_favorite BOOLEAN', 'enabled BOOLEAN', 'num INTEGER', 'provider_order INTEGER', 'stream_type TEXT',
    'stream_icon TEXT', 'epg_channel_id TEXT', 'added TEXT', 'custom_sid TEXT', 'tv_archive INTEGER',
    'tv_archive_duration INTEGER', 'direct_source TEXT', 'direct_url TEXT', 'xmltv_id TEXT', 'series_no INTEGER',
    'live INTEGER', 'is_adult BOOLEAN', 'alias TEXT', 'xtream_stream_id TEXT', 'catchup_type TEXT',
    'catchup_source TEXT', 'catchup_days INTEGER',
  ],
  channel_categories: [
    'stream_id TEXT NOT NULL', 'source_id TEXT NOT NULL', 'category_id TEXT NOT NULL',
    'PRIMARY KEY (stream_id, category_id)',
  ],
  categories: [
    'category_id TEXT PRIMARY KEY', 'source_id TEXT', 'category_name TEXT', 'parent_id INTEGER', 'enabled BOOLEAN',
    'display_order INTEGER', 'channel_count INTEGER', 'filter_words TEXT', 'alias TEXT',
  ],
  sourcesMeta: [
    'source_id TEXT PRIMARY KEY', 'epg_url TEXT', 'last_synced TEXT', 'vod_last_synced TEXT', 'channel_count INTEGER',
    'category_count INTEGER', 'vod_movie_count INTEGER', 'vod_series_count INTEGER', 'expiry_date TEXT',
    'active_cons TEXT', 'max_connections TEXT', 'error TEXT', 'display_order INTEGER',
    'epg_timeshift_hours REAL DEFAULT 0',
  ],
  prefs: ['key TEXT PRIMARY KEY', 'value TEXT'],
  app_kv: ['key TEXT PRIMARY KEY', 'value TEXT'],
  vod_metadata_overrides: [
    'override_key TEXT PRIMARY KEY', 'media_id TEXT NOT NULL', 'media_type TEXT NOT NULL', 'title TEXT', 'year TEXT',
    'poster TEXT', 'plot TEXT', 'tmdb_id INTEGER', 'updated_at INTEGER NOT NULL',
  ],
  team_channel_links: [
    'id TEXT PRIMARY KEY', 'league_id TEXT', 'team_id TEXT', 'stream_id TEXT', 'channel_name TEXT', 'source_id TEXT',
    'auto INTEGER', 'confidence REAL', 'updated_at INTEGER',
  ],
  local_entries: [
    'id TEXT PRIMARY KEY', 'path TEXT NOT NULL', 'filename TEXT NOT NULL', 'title TEXT NOT NULL', 'year INTEGER',
    'type TEXT NOT NULL', 'resolution TEXT', 'rating REAL', 'runtime INTEGER', 'poster TEXT', 'backdrop TEXT',
    'logo TEXT', 'overview TEXT', 'tmdbId INTEGER', 'imdbId TEXT', 'season INTEGER', 'episode INTEGER',
    'addedAt INTEGER NOT NULL', 'needsReview INTEGER', 'source TEXT', 'localArt TEXT', 'metadataLocked INTEGER',
    'reviewSkipped INTEGER',
  ],
  programs: [
    'id TEXT PRIMARY KEY', 'stream_id TEXT', 'title TEXT', 'subtitle TEXT', 'description TEXT', 'start TEXT',
    '"end" TEXT', 'source_id TEXT',
  ],
  // A feed channel per source: two sources sharing one feed keep a row each.
  epg_channels: ['id TEXT', 'display_name TEXT', 'icon_url TEXT', 'source_id TEXT', 'PRIMARY KEY (source_id, id)'],
  vodMovies: [
    'stream_id TEXT PRIMARY KEY', 'source_id TEXT', 'category_ids TEXT', 'name TEXT', 'tmdb_id INTEGER', 'added TEXT',
    'popularity REAL', 'backdrop_path TEXT', 'imdb_id TEXT', 'match_attempted TEXT', 'container_extension TEXT',
    'rating REAL', 'director TEXT', 'year TEXT', '"cast" TEXT', 'plot TEXT', 'genre TEXT', 'duration_secs INTEGER',
    'duration TEXT', 'stream_icon TEXT', 'direct_url TEXT', 'release_date TEXT', 'title TEXT', 'youtube_trailer TEXT',
  ],
  vodSeries: [
    'series_id TEXT PRIMARY KEY', 'source_id TEXT', 'category_ids TEXT', 'name TEXT', 'tmdb_id INTEGER', 'added TEXT',
    'popularity REAL', 'backdrop_path TEXT', 'imdb_id TEXT', 'match_attempted TEXT', '_stalker_category TEXT',
    'cover TEXT', 'plot TEXT', '"cast" TEXT', 'director TEXT', 'genre TEXT', 'releaseDate TEXT', 'rating TEXT',
    'youtube_trailer TEXT', 'episode_run_time TEXT', 'title TEXT', 'last_modified TEXT', 'year TEXT',
    'stream_type TEXT', 'stream_icon TEXT', 'direct_url TEXT', 'rating_5based REAL', 'category_id TEXT',
    '_stalker_raw_id TEXT',
  ],
  vodEpisodes: [
    'id TEXT PRIMARY KEY', 'series_id TEXT', 'season_num INTEGER', 'episode_num INTEGER', 'title TEXT',
    'container_extension TEXT', 'info TEXT', 'custom_sid TEXT', 'added TEXT', 'direct_url TEXT', 'plot TEXT',
    'duration INTEGER',
  ],
  vodCategories: ['category_id TEXT PRIMARY KEY', 'source_id TEXT', 'name TEXT', 'type TEXT'],
  channelMetadata: [
    'stream_id TEXT PRIMARY KEY', 'source_id TEXT NOT NULL', 'resolution_width INTEGER', 'resolution_height INTEGER',
    'fps REAL', 'audio_channels TEXT', 'quality_label TEXT', 'video_bitrate_kbps INTEGER', 'audio_bitrate_kbps INTEGER',
    'bitrate_kbps INTEGER', 'last_updated TEXT',
  ],
  dvr_schedules: [
    'id INTEGER PRIMARY KEY AUTOINCREMENT', 'source_id TEXT NOT NULL', 'channel_id TEXT NOT NULL',
    'channel_name TEXT NOT NULL', 'program_title TEXT NOT NULL', 'scheduled_start INTEGER NOT NULL',
    'scheduled_end INTEGER NOT NULL', 'start_padding_sec INTEGER DEFAULT 60', 'end_padding_sec INTEGER DEFAULT 300',
    "status TEXT NOT NULL DEFAULT 'scheduled'", 'series_match_title TEXT', 'recurrence TEXT',
    'created_at INTEGER NOT NULL', 'started_at INTEGER', 'stream_url TEXT',
  ],
  dvr_recordings: [
    'id INTEGER PRIMARY KEY AUTOINCREMENT', 'schedule_id INTEGER', 'file_path TEXT NOT NULL UNIQUE',
    'filename TEXT NOT NULL', 'size_bytes INTEGER', 'channel_name TEXT NOT NULL', 'program_title TEXT NOT NULL',
    'scheduled_start INTEGER', 'scheduled_end INTEGER', 'actual_start INTEGER NOT NULL', 'actual_end INTEGER',
    'duration_sec INTEGER', "status TEXT NOT NULL DEFAULT 'recording'", 'error_message TEXT', 'keep_until INTEGER',
    "auto_delete_policy TEXT DEFAULT 'space_needed'", 'created_at INTEGER NOT NULL', 'thumbnail_path TEXT',
    'progress_seconds INTEGER DEFAULT 0', 'last_watched_at INTEGER', 'stream_type TEXT', 'reconnect_strategy TEXT',
    'stop_reason TEXT',
  ],
  dvr_settings: ['key TEXT PRIMARY KEY', 'value TEXT NOT NULL'],
  watchlist: [
    'id INTEGER PRIMARY KEY AUTOINCREMENT', 'program_id TEXT NOT NULL', 'channel_id TEXT NOT NULL',
    'channel_name TEXT NOT NULL', 'program_title TEXT NOT NULL', 'description TEXT', 'start_time INTEGER NOT NULL',
    'end_time INTEGER NOT NULL', 'source_id TEXT NOT NULL', 'added_at INTEGER NOT NULL',
    'reminder_enabled BOOLEAN DEFAULT 1', 'reminder_minutes INTEGER DEFAULT 0', 'autoswitch_enabled BOOLEAN DEFAULT 0',
    'autoswitch_seconds_before INTEGER DEFAULT 0', 'reminder_shown BOOLEAN DEFAULT 0',
    'autoswitch_triggered BOOLEAN DEFAULT 0',
  ],
  custom_groups: ['group_id TEXT PRIMARY KEY', 'name TEXT NOT NULL', 'display_order INTEGER', 'created_at INTEGER'],
  custom_group_channels: [
    'id INTEGER PRIMARY KEY AUTOINCREMENT', 'group_id TEXT NOT NULL', 'stream_id TEXT NOT NULL',
    'display_order INTEGER', 'added_at INTEGER',
  ],
  failover_groups: ['group_id TEXT PRIMARY KEY', 'name TEXT NOT NULL', 'created_at INTEGER NOT NULL'],
  failover_group_members: [
    'id INTEGER PRIMARY KEY AUTOINCREMENT', 'group_id TEXT NOT NULL', 'stream_id TEXT NOT NULL UNIQUE',
    'priority INTEGER NOT NULL DEFAULT 0',
  ],
  custom_playlists: [
    'playlist_id TEXT PRIMARY KEY', 'name TEXT NOT NULL', 'display_order INTEGER DEFAULT 0', 'created_at INTEGER NOT NULL',
  ],
  playlist_category_links: [
    'id INTEGER PRIMARY KEY AUTOINCREMENT', 'playlist_id TEXT NOT NULL', 'source_id TEXT NOT NULL',
    'category_id TEXT NOT NULL', 'custom_name TEXT', 'display_order INTEGER DEFAULT 0', 'added_at INTEGER NOT NULL',
  ],
  playlist_individual_channels: [
    'id INTEGER PRIMARY KEY AUTOINCREMENT', 'playlist_id TEXT NOT NULL', 'stream_id TEXT NOT NULL',
    'parent_category_id TEXT', 'display_order INTEGER DEFAULT 0', 'added_at INTEGER NOT NULL',
  ],
  category_folders: [
    'folder_id TEXT PRIMARY KEY', 'playlist_id TEXT NOT NULL', 'name TEXT NOT NULL', 'display_order INTEGER DEFAULT 0',
    'created_at INTEGER NOT NULL',
  ],
  epg_channel_overrides: [
    'stream_id TEXT PRIMARY KEY', 'epg_channel_id TEXT', 'stream_icon TEXT', 'logo_background TEXT', 'logo_padding TEXT',
    'timeshift_hours REAL', 'epg_source_id TEXT', 'match_by_alias INTEGER', 'logo_locked INTEGER DEFAULT 0',
  ],
  epg_program_overrides: [
    'id TEXT PRIMARY KEY', 'stream_id TEXT NOT NULL', 'title TEXT', 'subtitle TEXT', 'description TEXT', 'start TEXT',
    '"end" TEXT', 'is_deleted INTEGER DEFAULT 0', 'is_custom INTEGER DEFAULT 0',
  ],
  vod_history: [
    'id INTEGER PRIMARY KEY AUTOINCREMENT', 'media_id TEXT NOT NULL',
    "media_type TEXT NOT NULL CHECK(media_type IN ('movie', 'series'))", 'source_id TEXT NOT NULL',
    'title TEXT NOT NULL', 'watched_at INTEGER NOT NULL', 'progress_seconds INTEGER', 'total_duration INTEGER',
    'poster_url TEXT', 'season_num INTEGER', 'episode_num INTEGER', 'episode_title TEXT',
  ],
  episode_history: [
    'id INTEGER PRIMARY KEY AUTOINCREMENT', 'episode_id TEXT NOT NULL UNIQUE', 'series_id TEXT NOT NULL',
    'source_id TEXT NOT NULL', 'season_num INTEGER NOT NULL', 'episode_num INTEGER NOT NULL', 'title TEXT',
    'watched_at INTEGER NOT NULL', 'progress_seconds INTEGER', 'total_duration INTEGER', 'completed INTEGER DEFAULT 0',
  ],
};

/** Index name -> "table (columns)"; all plain indexes, except those in UNIQUE_INDEXES. */
export const INDEXES: Readonly<Record<string, string>> = {
  idx_channel_categories_lookup: 'channel_categories(source_id, category_id)',
  idx_channels_source: 'channels(source_id)',
  idx_channels_name: 'channels(name COLLATE NOCASE)',
  idx_channels_epg: 'channels(epg_channel_id)',
  idx_categories_source: 'categories(source_id)',
  idx_local_entries_path: 'local_entries(path)',
  idx_local_entries_title: 'local_entries(title COLLATE NOCASE)',
  idx_team_channel_links_league: 'team_channel_links(league_id)',
  idx_team_channel_links_stream: 'team_channel_links(stream_id)',
  idx_programs_stream: 'programs(stream_id)',
  idx_programs_time: 'programs(start, "end")',
  idx_programs_source: 'programs(source_id)',
  idx_programs_title: 'programs(title COLLATE NOCASE)',
  idx_epg_channels_source: 'epg_channels(source_id)',
  idx_epg_channels_name: 'epg_channels(display_name COLLATE NOCASE)',
  idx_vodMovies_source: 'vodMovies(source_id)',
  idx_vodMovies_category: 'vodMovies(category_ids)',
  idx_vodMovies_name: 'vodMovies(name)',
  idx_vodMovies_tmdb_id: 'vodMovies(tmdb_id)',
  idx_vodMovies_popularity: 'vodMovies(popularity DESC)',
  idx_vodMovies_source_category: 'vodMovies(source_id, category_ids)',
  idx_vodSeries_source: 'vodSeries(source_id)',
  idx_vodSeries_category: 'vodSeries(category_ids)',
  idx_vodSeries_name: 'vodSeries(name)',
  idx_vodSeries_tmdb_id: 'vodSeries(tmdb_id)',
  idx_vodSeries_popularity: 'vodSeries(popularity DESC)',
  idx_episodes_series: 'vodEpisodes(series_id)',
  idx_metadata_source: 'channelMetadata(source_id)',
  idx_dvr_schedules_status: 'dvr_schedules(status)',
  idx_dvr_schedules_time: 'dvr_schedules(scheduled_start, scheduled_end)',
  idx_dvr_schedules_source: 'dvr_schedules(source_id)',
  idx_dvr_recordings_schedule: 'dvr_recordings(schedule_id)',
  idx_dvr_recordings_status: 'dvr_recordings(status)',
  idx_dvr_recordings_keep: 'dvr_recordings(keep_until)',
  idx_watchlist_channel: 'watchlist(channel_id)',
  idx_watchlist_time: 'watchlist(start_time, end_time)',
  idx_watchlist_source: 'watchlist(source_id)',
  idx_custom_groups_order: 'custom_groups(display_order)',
  idx_custom_group_channels_group: 'custom_group_channels(group_id)',
  idx_custom_group_channels_stream: 'custom_group_channels(stream_id)',
  idx_custom_group_channels_order: 'custom_group_channels(group_id, display_order)',
  idx_failover_members_group: 'failover_group_members(group_id, priority)',
  idx_failover_members_stream: 'failover_group_members(stream_id)',
  idx_custom_playlists_order: 'custom_playlists(display_order)',
  idx_playlist_category_links_playlist: 'playlist_category_links(playlist_id)',
  idx_playlist_category_links_order: 'playlist_category_links(playlist_id, display_order)',
  idx_playlist_individual_channels_playlist: 'playlist_individual_channels(playlist_id)',
  idx_playlist_individual_channels_unique: 'playlist_individual_channels(playlist_id, stream_id)',
  idx_category_folders_playlist: 'category_folders(playlist_id)',
  idx_epg_overrides_pin: 'epg_channel_overrides(epg_source_id)',
  idx_epg_prog_override_stream: 'epg_program_overrides(stream_id)',
  idx_epg_prog_override_custom: 'epg_program_overrides(stream_id, is_custom)',
  idx_vod_history_watched_at: 'vod_history(watched_at DESC)',
  idx_vod_history_source: 'vod_history(source_id)',
  idx_episode_history_series: 'episode_history(series_id)',
  idx_episode_history_episode: 'episode_history(episode_id)',
  idx_episode_history_watched: 'episode_history(watched_at DESC)',
};

const UNIQUE_INDEXES = new Set(['idx_playlist_individual_channels_unique']);

export function createTableSql(table: string): string {
  return `CREATE TABLE IF NOT EXISTS ${table} (${TABLES[table].join(', ')})`;
}

export function createIndexSql(name: string): string {
  return `CREATE ${UNIQUE_INDEXES.has(name) ? 'UNIQUE ' : ''}INDEX IF NOT EXISTS ${name} ON ${INDEXES[name]}`;
}

export function indexesOf(table: string): string[] {
  return Object.keys(INDEXES).filter((name) => INDEXES[name].startsWith(`${table}(`));
}

// Shift in hours of a programme: its source's and its channel's add up. A time
// is re-written only when there is a shift, so unshifted guides keep their text.
// The expression reads `sm` (the source's sourcesMeta row) and `co` (the
// channel's override row); the programme editor's list joins them alike.
const SHIFT = '(IFNULL(sm.epg_timeshift_hours, 0) + IFNULL(co.timeshift_hours, 0))';
export const shiftedTimeSql = (override: string, stored: string) =>
  `CASE WHEN ${override} IS NOT NULL THEN ${override} WHEN ${SHIFT} = 0 THEN ${stored} ` +
  `ELSE strftime('%Y-%m-%dT%H:%M:%SZ', ${stored}, CAST(${SHIFT} * 60 AS INTEGER) || ' minutes') END`;

/**
 * The programmes as the guide shows them: the stored ones with their source's
 * and channel's shifts and the user's edits, less the deleted ones, and the
 * added ones. `narrow`, given the table name of each part, makes a condition
 * that each part applies to its own rows: a channel list narrowed there reads
 * the stream indexes, where SQLite 3.40 (the desktop's) left it on the view
 * and read every programme.
 */
export function effectiveProgramsSql(narrow?: (table: string) => string): string {
  const also = (table: string) => (narrow === undefined ? '' : ` AND ${narrow(table)}`);
  return `SELECT p.id AS id, p.stream_id AS stream_id,
  COALESCE(o.title, p.title) AS title,
  COALESCE(o.subtitle, p.subtitle) AS subtitle,
  COALESCE(o.description, p.description) AS description,
  ${shiftedTimeSql('o.start', 'p.start')} AS start,
  ${shiftedTimeSql('o."end"', 'p."end"')} AS "end",
  p.start AS raw_start, p.source_id AS source_id, 0 AS is_custom
FROM programs p
LEFT JOIN sourcesMeta sm ON sm.source_id = p.source_id
LEFT JOIN epg_channel_overrides co ON co.stream_id = p.stream_id
LEFT JOIN epg_program_overrides o ON o.id = p.id AND o.is_custom = 0
WHERE COALESCE(o.is_deleted, 0) = 0${also('p')}
UNION ALL
SELECT id, stream_id, title, subtitle, description, start, "end", NULL, '', 1
FROM epg_program_overrides WHERE is_custom = 1 AND is_deleted = 0${also('epg_program_overrides')}`;
}

export const PROGRAMS_EFFECTIVE_VIEW = `CREATE VIEW programs_effective AS\n${effectiveProgramsSql()}`;

// Programme titles and subtitles in a trigram full-text index, so that a
// search for a word inside them reads the index instead of every row. Its
// triggers keep it in step with `programs`; a bulk writer of the desktop sets
// them aside and builds the index afresh after its write, and the search reads
// the index only while all three triggers are there. The search checks every
// row the index finds against the words themselves, so an entry left over by a
// REPLACE (which deletes without its trigger) adds a candidate, never a result.
export const PROGRAMS_SEARCH_TABLE = `CREATE VIRTUAL TABLE IF NOT EXISTS programs_search USING fts5(
  title, subtitle, content='programs', content_rowid='rowid', tokenize='trigram')`;

export const PROGRAMS_SEARCH_TRIGGERS: Readonly<Record<string, string>> = {
  programs_search_insert: `CREATE TRIGGER IF NOT EXISTS programs_search_insert AFTER INSERT ON programs BEGIN
  INSERT INTO programs_search (rowid, title, subtitle) VALUES (new.rowid, new.title, new.subtitle); END`,
  programs_search_delete: `CREATE TRIGGER IF NOT EXISTS programs_search_delete AFTER DELETE ON programs BEGIN
  INSERT INTO programs_search (programs_search, rowid, title, subtitle) VALUES ('delete', old.rowid, old.title, old.subtitle); END`,
  programs_search_update: `CREATE TRIGGER IF NOT EXISTS programs_search_update AFTER UPDATE OF title, subtitle ON programs BEGIN
  INSERT INTO programs_search (programs_search, rowid, title, subtitle) VALUES ('delete', old.rowid, old.title, old.subtitle);
  INSERT INTO programs_search (rowid, title, subtitle) VALUES (new.rowid, new.title, new.subtitle); END`,
};

/** The statements that (re)build the index from the table and put its triggers in place. */
export function buildProgramsSearchStatements(): string[] {
  return [
    PROGRAMS_SEARCH_TABLE,
    ...Object.keys(PROGRAMS_SEARCH_TRIGGERS).map((name) => `DROP TRIGGER IF EXISTS ${name}`),
    "INSERT INTO programs_search (programs_search) VALUES ('rebuild')",
    ...Object.values(PROGRAMS_SEARCH_TRIGGERS),
  ];
}

export const CHANNELS_EFFECTIVE_VIEW = `CREATE VIEW channels_effective AS
SELECT c.stream_id AS stream_id, c.source_id AS source_id, c.name AS name,
  COALESCE(o.stream_icon, c.stream_icon) AS stream_icon,
  o.logo_background AS logo_background, o.logo_padding AS logo_padding,
  COALESCE(o.epg_channel_id, c.epg_channel_id) AS epg_channel_id,
  c.channel_num AS channel_num, c.is_favorite AS is_favorite, c.enabled AS enabled, c.category_ids AS category_ids,
  c.tv_archive AS tv_archive, c.tv_archive_duration AS tv_archive_duration, c.direct_source AS direct_source,
  c.direct_url AS direct_url, c.added AS added, c.xtream_stream_id AS xtream_stream_id
FROM channels c LEFT JOIN epg_channel_overrides o ON o.stream_id = c.stream_id`;

/** Column additions tried at every start; on a database that has the column they fail, which is expected. */
export const START_COLUMN_ADDITIONS: readonly [string, string][] = [
  ['categories', 'folder_id TEXT'],
  ['playlist_category_links', 'folder_id TEXT'],
  ['vodMovies', 'genre TEXT'],
  ['vodMovies', 'release_date TEXT'],
  ['vodMovies', 'title TEXT'],
  ['vodMovies', 'youtube_trailer TEXT'],
  ['vodSeries', 'year TEXT'],
  ['vodSeries', 'stream_icon TEXT'],
  ['vodSeries', 'direct_url TEXT'],
  ['vodSeries', 'rating_5based REAL'],
  ['vodSeries', 'category_id TEXT'],
  ['vodSeries', '_stalker_raw_id TEXT'],
  ['vodCategories', 'enabled INTEGER DEFAULT 1'],
  ['vodCategories', 'display_order INTEGER'],
  ['epg_channel_overrides', 'logo_background TEXT'],
  ['epg_channel_overrides', 'logo_padding TEXT'],
  ['epg_channel_overrides', 'epg_source_id TEXT'],
  ['epg_channel_overrides', 'match_by_alias INTEGER'],
  ['epg_channel_overrides', 'logo_locked INTEGER DEFAULT 0'],
  ['categories', 'alias TEXT'],
  ['channels', 'alias TEXT'],
  ['channels', 'xtream_stream_id TEXT'],
  ['programs', 'subtitle TEXT'],
  ['epg_program_overrides', 'subtitle TEXT'],
  ['team_channel_links', 'priority INTEGER DEFAULT 0'],
  ['channelMetadata', 'video_bitrate_kbps INTEGER'],
  ['channelMetadata', 'audio_bitrate_kbps INTEGER'],
  ['channelMetadata', 'bitrate_kbps INTEGER'],
];

