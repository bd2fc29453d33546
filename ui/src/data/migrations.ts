// The version steps that bring databases of earlier releases to the current
// layouts. They run once, in this (not numeric) order, for a database whose
// version is below the step's number; each is harmless where its tables are missing.
import type { SqlConnection } from '../bridge/sql';
import { createIndexSql, TABLES } from './layout';
import { addColumn, guarded, inSavepoint, mergeLeftover, rebuildTable, tableExists, type Rebuild } from './rebuild';
import { escapeLike } from './sqlText';

/** A version step that could not be done: its number, the table it rebuilds and SQLite's error. */
export interface StepFailure {
  version: number;
  table: string;
  error: string;
}

type Failure = Omit<StepFailure, 'version'>;
type Step = { version: number; run: (connection: SqlConnection) => Promise<Failure[] | void> };

const additions =
  (...columns: [string, string][]) =>
  async (connection: SqlConnection) => {
    for (const [table, column] of columns) await addColumn(connection, table, column);
  };

const rebuilds =
  (...list: Rebuild[]) =>
  async (connection: SqlConnection) => {
    const failures: Failure[] = [];
    for (const rebuild of list) {
      const error = await rebuildTable(connection, rebuild);
      if (error !== null) failures.push({ table: rebuild.table, error });
    }
    return failures;
  };

const withoutColumns = (layout: readonly string[], names: readonly string[]) =>
  layout.filter((definition) => !names.some((name) => definition.startsWith(`${name} `)));

const columnNames = (layout: readonly string[]) =>
  layout.filter((definition) => !/^(PRIMARY|FOREIGN|UNIQUE|CHECK)\b/.test(definition)).map((definition) => definition.split(' ')[0]);

const PLAYLIST_CATEGORY_LINKS_V14 = withoutColumns(TABLES.playlist_category_links, ['folder_id']);
const PLAYLIST_INDIVIDUAL_CHANNELS_V14 = [
  ...withoutColumns(TABLES.playlist_individual_channels, ['parent_category_id']),
  'FOREIGN KEY (stream_id) REFERENCES channels(stream_id) ON DELETE CASCADE',
];
const DVR_RECORDINGS_V17 = withoutColumns(TABLES.dvr_recordings, ['progress_seconds', 'last_watched_at']);

/** The history de-duplication: one row per watched movie or series, the furthest watched. */
export function vodHistoryDedupeStatements(): string[] {
  return [
    `UPDATE vod_history SET poster_url = (
       SELECT h.poster_url FROM vod_history h
       WHERE h.media_id = vod_history.media_id AND h.media_type = vod_history.media_type AND h.poster_url IS NOT NULL
       ORDER BY h.watched_at DESC LIMIT 1)
     WHERE poster_url IS NULL`,
    `DELETE FROM vod_history WHERE id NOT IN (
       SELECT id FROM (
         SELECT id, ROW_NUMBER() OVER (
           PARTITION BY media_id, media_type
           ORDER BY COALESCE(progress_seconds, 0) DESC, watched_at DESC, id DESC) AS rank
         FROM vod_history)
       WHERE rank = 1)`,
    'CREATE UNIQUE INDEX IF NOT EXISTS idx_vod_history_unique_media ON vod_history(media_id, media_type)',
    'DROP INDEX IF EXISTS idx_vod_history_media',
  ];
}

export const VERSION_STEPS: readonly Step[] = [
  {
    version: 1,
    run: async (connection) => {
      await additions(
        ['channels', 'direct_url TEXT'], ['channels', 'enabled BOOLEAN'], ['channels', 'fav_order INTEGER'],
        ['channels', 'display_order INTEGER'], ['categories', 'filter_words TEXT'], ['sourcesMeta', 'display_order INTEGER'],
        ['vodSeries', 'title TEXT'], ['vodSeries', 'last_modified TEXT'], ['vodSeries', 'year TEXT'],
        ['vodSeries', 'stream_type TEXT'], ['vodSeries', 'stream_icon TEXT'], ['vodSeries', 'direct_url TEXT'],
        ['vodSeries', 'rating_5based INTEGER'], ['vodSeries', 'category_id TEXT'], ['vodSeries', '_stalker_raw_id TEXT'],
        ['vodMovies', 'genre TEXT'], ['vodMovies', 'title TEXT'], ['vodMovies', 'release_date TEXT'],
        ['vodMovies', 'direct_url TEXT'], ['vodEpisodes', 'direct_url TEXT'], ['vodEpisodes', 'plot TEXT'],
        ['vodEpisodes', 'duration INTEGER'], ['watchlist', 'reminder_enabled BOOLEAN DEFAULT 1'],
        ['watchlist', 'reminder_minutes INTEGER DEFAULT 0'], ['watchlist', 'autoswitch_enabled BOOLEAN DEFAULT 0'],
        ['watchlist', 'autoswitch_seconds_before INTEGER DEFAULT 0'], ['watchlist', 'reminder_shown BOOLEAN DEFAULT 0'],
        ['watchlist', 'autoswitch_triggered BOOLEAN DEFAULT 0'], ['dvr_recordings', 'keep_until INTEGER'],
        ['dvr_recordings', "auto_delete_policy TEXT DEFAULT 'space_needed'"],
      )(connection);
      if (await guarded(connection, 'UPDATE vodMovies SET direct_url = direct_source WHERE direct_url IS NULL AND direct_source IS NOT NULL')) {
        await guarded(connection, 'UPDATE vodEpisodes SET direct_url = direct_source WHERE direct_url IS NULL AND direct_source IS NOT NULL');
      }
    },
  },
  { version: 6, run: additions(['sourcesMeta', 'epg_timeshift_hours REAL DEFAULT 0']) },
  { version: 8, run: additions(['categories', 'alias TEXT']) },
  { version: 9, run: additions(['channels', 'alias TEXT']) },
  { version: 10, run: additions(['channels', 'provider_order INTEGER']) },
  { version: 11, run: additions(['channels', 'is_adult BOOLEAN']) },
  { version: 12, run: additions(['channels', 'xtream_stream_id TEXT']) },
  {
    version: 14,
    run: rebuilds(
      {
        table: 'playlist_category_links',
        layout: PLAYLIST_CATEGORY_LINKS_V14,
        copy: columnNames(PLAYLIST_CATEGORY_LINKS_V14),
        indexes: ['idx_playlist_category_links_playlist', 'idx_playlist_category_links_order'].map(createIndexSql),
      },
      {
        table: 'playlist_individual_channels',
        layout: PLAYLIST_INDIVIDUAL_CHANNELS_V14,
        copy: columnNames(PLAYLIST_INDIVIDUAL_CHANNELS_V14),
        indexes: ['idx_playlist_individual_channels_playlist', 'idx_playlist_individual_channels_unique'].map(createIndexSql),
      },
    ),
  },
  { version: 15, run: additions(['playlist_individual_channels', 'parent_category_id TEXT']) },
  {
    version: 16,
    run: rebuilds({
      table: 'playlist_individual_channels',
      layout: TABLES.playlist_individual_channels,
      copy: columnNames(TABLES.playlist_individual_channels),
      indexes: ['idx_playlist_individual_channels_playlist', 'idx_playlist_individual_channels_unique'].map(createIndexSql),
    }),
  },
  {
    version: 17,
    run: rebuilds(
      {
        table: 'dvr_schedules',
        layout: TABLES.dvr_schedules,
        copy: columnNames(TABLES.dvr_schedules).filter((c) => c !== 'stream_url'),
        indexes: ['idx_dvr_schedules_status', 'idx_dvr_schedules_time', 'idx_dvr_schedules_source'].map(createIndexSql),
      },
      {
        table: 'dvr_recordings',
        layout: DVR_RECORDINGS_V17,
        copy: columnNames(DVR_RECORDINGS_V17).filter((c) => c !== 'thumbnail_path'),
        indexes: ['idx_dvr_recordings_schedule', 'idx_dvr_recordings_status', 'idx_dvr_recordings_keep'].map(createIndexSql),
      },
      {
        table: 'custom_group_channels',
        layout: TABLES.custom_group_channels,
        copy: columnNames(TABLES.custom_group_channels),
        indexes: ['idx_custom_group_channels_group', 'idx_custom_group_channels_stream', 'idx_custom_group_channels_order'].map(createIndexSql),
      },
      {
        table: 'failover_group_members',
        layout: TABLES.failover_group_members,
        copy: columnNames(TABLES.failover_group_members),
        indexes: ['idx_failover_members_group', 'idx_failover_members_stream'].map(createIndexSql),
      },
    ),
  },
  {
    version: 2,
    run: async (connection) => {
      await guarded(connection, 'DROP VIEW IF EXISTS programs_effective');
      await guarded(connection, 'DROP VIEW IF EXISTS epg_channels_effective');
    },
  },
  { version: 5, run: additions(['vod_history', 'season_num INTEGER'], ['vod_history', 'episode_num INTEGER'], ['vod_history', 'episode_title TEXT']) },
  { version: 18, run: additions(['dvr_recordings', 'progress_seconds INTEGER DEFAULT 0'], ['dvr_recordings', 'last_watched_at INTEGER']) },
  { version: 19, run: additions(['programs', 'subtitle TEXT'], ['epg_program_overrides', 'subtitle TEXT']) },
  { version: 20, run: additions(['channels', 'tv_archive_duration INTEGER']) },
  {
    // Catch-up is switched off for portal channels.
    version: 21,
    run: async (connection) => {
      await connection
        .execute("UPDATE channels SET tv_archive = 0, tv_archive_duration = NULL WHERE direct_url LIKE $1 ESCAPE '\\'", [
          `${escapeLike('stalker_ch:')}%`,
        ])
        .catch(() => undefined);
    },
  },
  { version: 22, run: additions(['channels', 'catchup_type TEXT'], ['channels', 'catchup_source TEXT'], ['channels', 'catchup_days INTEGER']) },
  { version: 23, run: additions(['epg_channel_overrides', 'logo_background TEXT']) },
  { version: 24, run: additions(['epg_channel_overrides', 'logo_padding TEXT']) },
  {
    version: 26,
    run: additions(['channelMetadata', 'video_bitrate_kbps INTEGER'], ['channelMetadata', 'audio_bitrate_kbps INTEGER'], ['channelMetadata', 'bitrate_kbps INTEGER']),
  },
  {
    // Trailer plays are not history.
    version: 27,
    run: async (connection) => {
      await guarded(connection, "DELETE FROM vod_history WHERE source_id = 'trailer'");
    },
  },
  { version: 28, run: additions(['epg_channel_overrides', 'epg_source_id TEXT']) },
  { version: 29, run: additions(['epg_channel_overrides', 'match_by_alias INTEGER']) },
  { version: 30, run: additions(['epg_channel_overrides', 'logo_locked INTEGER DEFAULT 0']) },
  {
    version: 31,
    run: async (connection) => {
      if (!(await tableExists(connection, 'vod_history'))) return;
      await inSavepoint(connection, 'vod_history_dedupe', async () => {
        for (const sql of vodHistoryDedupeStatements()) await connection.execute(sql);
      }).catch(() => undefined);
    },
  },
  {
    // Feed channels were keyed by their id alone, so a source syncing a feed
    // that another source shares took that source's rows.
    version: 32,
    run: rebuilds({
      table: 'epg_channels',
      layout: TABLES.epg_channels,
      copy: columnNames(TABLES.epg_channels),
      indexes: ['idx_epg_channels_source', 'idx_epg_channels_name'].map(createIndexSql),
    }),
  },
];

/**
 * Runs the steps due for a database at `version`. Answers the table rebuilds
 * that had to be given up (their tables are then untouched), so that the
 * caller keeps the version and the steps are tried again at the next start.
 */
export async function runVersionSteps(connection: SqlConnection, version: number): Promise<{ failures: StepFailure[] }> {
  // The views are made again after the steps; left in place, a view naming a
  // table of an old layout would stop the renames of the rebuilds.
  for (const view of ['programs_effective', 'channels_effective', 'epg_channels_effective']) {
    await guarded(connection, `DROP VIEW IF EXISTS ${view}`);
  }
  // A rebuild drops the old table; with foreign keys enforced that would delete
  // or refuse the rows of other tables that point at it.
  const fk = await connection.select<{ foreign_keys?: number }>('PRAGMA foreign_keys');
  const enforced = Number(fk[0]?.foreign_keys ?? 0) === 1;
  if (enforced) await connection.execute('PRAGMA foreign_keys = OFF');
  const failures: StepFailure[] = [];
  try {
    for (const step of VERSION_STEPS) {
      if (version >= step.version) continue;
      const outcome = await step.run(connection).catch(() => undefined);
      for (const failure of outcome ?? []) failures.push({ version: step.version, ...failure });
    }
  } finally {
    if (enforced) await connection.execute('PRAGMA foreign_keys = ON');
  }
  return { failures };
}

/** Tables that rebuilds of earlier releases left behind when they stopped half-way, and where their rows belong. */
export const LEFTOVER_TABLES: readonly [string, string][] = [
  ['_old_dvr_schedules_v17', 'dvr_schedules'],
  ['_old_dvr_recordings_v17', 'dvr_recordings'],
  ['_old_custom_group_channels_v17', 'custom_group_channels'],
  ['_old_failover_group_members_v17', 'failover_group_members'],
  ['old_playlist_individual_channels_v16', 'playlist_individual_channels'],
  ['old_playlist_individual_channels', 'playlist_individual_channels'],
  ['old_playlist_category_links', 'playlist_category_links'],
];

export async function mergeLeftoverTables(connection: SqlConnection): Promise<void> {
  for (const [leftover, target] of LEFTOVER_TABLES) await mergeLeftover(connection, leftover, target);
}
