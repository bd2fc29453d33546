// initSchema brings any earlier library database to the current layout at every start.
//
// The layout is read first (its version, tables, columns and indexes), so that
// the statements that make it complete are known in advance: a column addition
// is sent only where the column is missing, and everything goes to the desktop
// as one batch. A database below the current version first runs the version
// steps, which make calls of their own.
import type { SqlConnection } from '../bridge/sql';
import {
  buildProgramsSearchStatements, CHANNELS_EFFECTIVE_VIEW, createIndexSql, createTableSql, indexesOf, PROGRAMS_EFFECTIVE_VIEW,
  PROGRAMS_SEARCH_TRIGGERS, SCHEMA_VERSION, START_COLUMN_ADDITIONS, TABLES,
} from './layout';
import { LEFTOVER_TABLES, mergeLeftoverTables, runVersionSteps, vodHistoryDedupeStatements, type StepFailure } from './migrations';
import { guarded, inSavepoint } from './rebuild';

export type { StepFailure } from './migrations';

export interface SchemaReport {
  /** Version steps that could not be done; the version stays so that they are tried again. */
  failedSteps: StepFailure[];
}

/** What the database holds: its version, its tables with their columns, and its index names. */
interface Layout {
  version: number;
  tables: Map<string, Set<string>>;
  indexes: Set<string>;
  triggers: Set<string>;
}

// One read for all of it.
async function readLayout(connection: SqlConnection): Promise<Layout> {
  const rows = await connection.select<{ type: string; name: string | number; column: string | null }>(
    `SELECT 'version' AS type, user_version AS name, NULL AS "column" FROM pragma_user_version
     UNION ALL
     SELECT m.type, m.name, p.name
     FROM sqlite_master m LEFT JOIN pragma_table_info(m.name) p ON m.type = 'table'
     WHERE m.type IN ('table', 'index', 'trigger')`,
  );
  const layout: Layout = { version: 0, tables: new Map(), indexes: new Set(), triggers: new Set() };
  for (const row of rows) {
    const name = String(row.name);
    if (row.type === 'version') {
      layout.version = Number(row.name) || 0;
    } else if (row.type === 'index') {
      layout.indexes.add(name);
    } else if (row.type === 'trigger') {
      layout.triggers.add(name);
    } else {
      const columns = layout.tables.get(name) ?? new Set<string>();
      if (row.column !== null) columns.add(row.column);
      layout.tables.set(name, columns);
    }
  }
  return layout;
}

const columnName = (definition: string) => definition.trim().split(/\s+/)[0].replace(/^"|"$/g, '');

/**
 * The statements of one start, in order, against the layout as it will be
 * when each runs: a table made here has its creation's columns, and a column
 * addition that would fail (a missing table, an existing column) is left out.
 */
class Batch {
  readonly statements: string[] = [];

  constructor(private readonly layout: Layout) {}

  add(sql: string): void {
    this.statements.push(sql);
  }

  createTable(table: string): void {
    this.add(createTableSql(table));
    if (!this.layout.tables.has(table)) {
      const columns = TABLES[table].filter((d) => !/^(PRIMARY|FOREIGN|UNIQUE|CHECK)\b/.test(d)).map(columnName);
      this.layout.tables.set(table, new Set(columns));
    }
  }

  createIndexes(table: string): void {
    for (const index of indexesOf(table)) this.createIndex(index);
  }

  createIndex(index: string): void {
    this.add(createIndexSql(index));
    this.layout.indexes.add(index);
  }

  addColumn(table: string, definition: string): void {
    const columns = this.layout.tables.get(table);
    const column = columnName(definition);
    if (columns === undefined || columns.has(column)) return;
    this.add(`ALTER TABLE ${table} ADD COLUMN ${definition}`);
    columns.add(column);
  }

  async run(connection: SqlConnection): Promise<void> {
    if (this.statements.length > 0) await connection.execute(this.statements.join(';\n'));
  }
}

const START_PRAGMAS = [
  'PRAGMA journal_mode = WAL', 'PRAGMA synchronous = NORMAL', 'PRAGMA busy_timeout = 5000', 'PRAGMA temp_store = MEMORY',
  'PRAGMA cache_size = -64000',
];

// Group members whose group or channel is gone, and second copies of a member.
const MEMBER_CLEAN_UP = [
  `DELETE FROM failover_group_members
   WHERE group_id NOT IN (SELECT group_id FROM failover_groups)
      OR stream_id NOT IN (SELECT stream_id FROM channels)`,
  `DELETE FROM custom_group_channels
   WHERE group_id NOT IN (SELECT group_id FROM custom_groups)
      OR stream_id NOT IN (SELECT stream_id FROM channels)
      OR id NOT IN (SELECT MIN(id) FROM custom_group_channels GROUP BY group_id, stream_id)`,
];

const START_TABLES = ['categories', 'sourcesMeta', 'prefs', 'app_kv', 'vod_metadata_overrides', 'team_channel_links'];
const LIBRARY_TABLES = [
  'programs', 'epg_channels', 'vodMovies', 'vodSeries', 'vodEpisodes', 'vodCategories', 'channelMetadata',
  'dvr_schedules', 'dvr_recordings', 'dvr_settings', 'watchlist', 'custom_groups', 'custom_group_channels',
  'failover_groups', 'failover_group_members', 'custom_playlists', 'playlist_category_links',
  'playlist_individual_channels', 'category_folders',
];

/**
 * Creates and migrates the schema; rejects on the first failing statement that
 * is not expected to fail. Answers which version steps could not be done.
 */
export async function initSchema(connection: SqlConnection): Promise<SchemaReport> {
  const report: SchemaReport = { failedSteps: [] };
  await guarded(connection, START_PRAGMAS.join(';\n'));
  let layout = await readLayout(connection);
  const version = layout.version;

  if (version < SCHEMA_VERSION) {
    const first = new Batch(layout);
    first.createTable('channels');
    first.createTable('channel_categories');
    first.createIndex('idx_channel_categories_lookup');
    await first.run(connection);
    const outcome = await runVersionSteps(connection, version);
    report.failedSteps = outcome.failures;
    // A rebuild that could not be done keeps the old version, so that it is tried again at the next start.
    if (outcome.failures.length === 0) await connection.execute(`PRAGMA user_version = ${SCHEMA_VERSION}`);
    layout = await readLayout(connection);
  }

  const hadHistory = layout.tables.has('vod_history');
  const batch = new Batch(layout);
  batch.createTable('channels');
  batch.createTable('channel_categories');
  batch.createIndex('idx_channel_categories_lookup');
  batch.createIndexes('channels');
  for (const table of START_TABLES) {
    batch.createTable(table);
    batch.createIndexes(table);
  }
  batch.createTable('local_entries');
  for (const column of ['metadataLocked INTEGER', 'reviewSkipped INTEGER', 'unavailable INTEGER']) {
    batch.addColumn('local_entries', column);
  }
  for (const index of [...indexesOf('local_entries'), ...indexesOf('team_channel_links')]) batch.createIndex(index);
  for (const table of LIBRARY_TABLES) {
    batch.createTable(table);
    batch.createIndexes(table);
  }
  for (const [table, column] of START_COLUMN_ADDITIONS) batch.addColumn(table, column);
  for (const table of ['epg_channel_overrides', 'epg_program_overrides', 'vod_history']) {
    batch.createTable(table);
    batch.createIndexes(table);
  }
  // A history table made just now is empty: its de-duplication cannot fail.
  const dedupe = !layout.indexes.has('idx_vod_history_unique_media');
  if (dedupe && !hadHistory) for (const sql of vodHistoryDedupeStatements()) batch.add(sql);
  batch.createTable('episode_history');
  batch.createIndexes('episode_history');
  batch.add('DROP VIEW IF EXISTS programs_effective');
  batch.add(PROGRAMS_EFFECTIVE_VIEW);
  batch.add('DROP VIEW IF EXISTS channels_effective');
  batch.add(CHANNELS_EFFECTIVE_VIEW);
  // Rows of tables an earlier release left half-way are merged before the clean-up.
  const leftovers = LEFTOVER_TABLES.some(([leftover]) => layout.tables.has(leftover));
  if (!leftovers) for (const sql of MEMBER_CLEAN_UP) batch.add(sql);
  await batch.run(connection);

  if (dedupe && hadHistory) {
    await inSavepoint(connection, 'vod_history_dedupe', async () => {
      for (const sql of vodHistoryDedupeStatements()) await connection.execute(sql);
    }).catch(() => undefined);
  }
  if (leftovers) {
    await mergeLeftoverTables(connection);
    for (const sql of MEMBER_CLEAN_UP) await guarded(connection, sql);
  }
  // A library of an earlier release, or one whose bulk write stopped before it
  // built the programme search index again, gets the index now. Without it the
  // search reads the titles themselves, so a failure here is not the start's.
  const searchInStep =
    layout.tables.has('programs_search') && Object.keys(PROGRAMS_SEARCH_TRIGGERS).every((name) => layout.triggers.has(name));
  if (!searchInStep) {
    await inSavepoint(connection, 'programs_search_build', async () => {
      for (const sql of buildProgramsSearchStatements()) await connection.execute(sql);
    }).catch((error: unknown) => console.warn(`[db] programme search index not built: ${String(error)}`));
  }
  return report;
}
