// initSchema brings any earlier library database to the current layout at every start.
import type { SqlConnection } from '../bridge/sql';
import {
  CHANNELS_EFFECTIVE_VIEW, createIndexSql, createTableSql, indexesOf, PROGRAMS_EFFECTIVE_VIEW, SCHEMA_VERSION,
  START_COLUMN_ADDITIONS,
} from './layout';
import { mergeLeftoverTables, runVersionSteps, vodHistoryDedupeStatements } from './migrations';
import { addColumn, guarded, inSavepoint } from './rebuild';

async function createWithIndexes(connection: SqlConnection, table: string): Promise<void> {
  await connection.execute(createTableSql(table));
  for (const index of indexesOf(table)) await connection.execute(createIndexSql(index));
}

export async function readUserVersion(connection: SqlConnection): Promise<number> {
  const rows = await connection.select<{ user_version?: number }>('PRAGMA user_version');
  return Number(rows[0]?.user_version ?? 0) || 0;
}

/** Creates and migrates the schema; rejects on the first failing statement that is not expected to fail. */
export async function initSchema(connection: SqlConnection): Promise<void> {
  await guarded(connection, 'PRAGMA journal_mode = WAL;');
  await guarded(connection, 'PRAGMA synchronous = NORMAL;');
  await guarded(connection, 'PRAGMA temp_store = MEMORY;');
  await guarded(connection, 'PRAGMA cache_size = -64000;');

  await connection.execute(createTableSql('channels'));
  await connection.execute(createTableSql('channel_categories'));
  await connection.execute(createIndexSql('idx_channel_categories_lookup'));

  const version = await readUserVersion(connection);
  if (version < SCHEMA_VERSION) {
    const complete = await runVersionSteps(connection, version);
    // A rebuild that could not be done keeps the old version, so that it is tried again at the next start.
    if (complete) await connection.execute(`PRAGMA user_version = ${SCHEMA_VERSION}`);
  }

  await createWithIndexes(connection, 'channels');
  for (const table of ['categories', 'sourcesMeta', 'prefs', 'app_kv', 'vod_metadata_overrides', 'team_channel_links']) {
    await createWithIndexes(connection, table);
  }
  await connection.execute(createTableSql('local_entries'));
  for (const column of ['metadataLocked INTEGER', 'reviewSkipped INTEGER', 'unavailable INTEGER']) {
    await addColumn(connection, 'local_entries', column);
  }
  for (const index of [...indexesOf('local_entries'), ...indexesOf('team_channel_links')]) {
    await connection.execute(createIndexSql(index));
  }
  for (const table of [
    'programs', 'epg_channels', 'vodMovies', 'vodSeries', 'vodEpisodes', 'vodCategories', 'channelMetadata',
    'dvr_schedules', 'dvr_recordings', 'dvr_settings', 'watchlist', 'custom_groups', 'custom_group_channels',
    'failover_groups', 'failover_group_members', 'custom_playlists', 'playlist_category_links',
    'playlist_individual_channels', 'category_folders',
  ]) {
    await createWithIndexes(connection, table);
  }

  for (const [table, column] of START_COLUMN_ADDITIONS) await addColumn(connection, table, column);

  for (const table of ['epg_channel_overrides', 'epg_program_overrides', 'vod_history']) {
    await createWithIndexes(connection, table);
  }
  const unique = await connection.select(
    "SELECT name FROM sqlite_master WHERE type = 'index' AND name = 'idx_vod_history_unique_media'",
  );
  if (unique.length === 0) {
    await inSavepoint(connection, 'vod_history_dedupe', async () => {
      for (const sql of vodHistoryDedupeStatements()) await connection.execute(sql);
    }).catch(() => undefined);
  }
  await createWithIndexes(connection, 'episode_history');

  await connection.execute('DROP VIEW IF EXISTS programs_effective');
  await connection.execute(PROGRAMS_EFFECTIVE_VIEW);
  await connection.execute('DROP VIEW IF EXISTS channels_effective');
  await connection.execute(CHANNELS_EFFECTIVE_VIEW);

  await mergeLeftoverTables(connection);

  await guarded(
    connection,
    `DELETE FROM failover_group_members
     WHERE group_id NOT IN (SELECT group_id FROM failover_groups)
        OR stream_id NOT IN (SELECT stream_id FROM channels)`,
  );
  await guarded(
    connection,
    `DELETE FROM custom_group_channels
     WHERE group_id NOT IN (SELECT group_id FROM custom_groups)
        OR stream_id NOT IN (SELECT stream_id FROM channels)
        OR id NOT IN (SELECT MIN(id) FROM custom_group_channels GROUP BY group_id, stream_id)`,
  );
}
