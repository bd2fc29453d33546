// Multi-statement work on the library that several screens and the source sync
// share. Whatever must not be left half-done runs as one transaction.
import type { SqlConnection, SqlValue } from '../bridge/sql';
import { db } from './database';
import type { Row } from './encoding';
import { vodHistoryDedupeStatements } from './migrations';
import { chunks, placeholders } from './sqlText';
import { CHANNEL_LINKS_OF_SOURCE_SQL, channelCategoryLinks } from './tableRules';
import { errorText } from './writeQueue';

export { db };

const LAST_CATEGORY_KEY = 'lastCategory';
const FAVORITE_SOURCE_ORDER_PREFIX = 'favorite_source_order:';
export const CUSTOMIZATIONS_BACKUP_KEY = 'clear_cache_user_customizations_backup';
const MAX_BATCH_VALUES = 900;
const ITEMS_PER_ID_BATCH = 300;

export function buildVodHistoryDedupeStatements(): string[] {
  return vodHistoryDedupeStatements();
}

export async function getLastCategory(): Promise<unknown> {
  const row = await db.prefs.get(LAST_CATEGORY_KEY);
  return row?.value ?? null;
}

export async function setLastCategory(value: unknown): Promise<void> {
  await db.prefs.put({ key: LAST_CATEGORY_KEY, value });
}

export function updateCategoryEnabled(categoryId: string, enabled: boolean): Promise<number> {
  return db.categories.update(categoryId, { enabled });
}

// An empty alias names no column, so the stored alias stays.
export function updateCategoryAlias(categoryId: string, alias: string): Promise<number> {
  return db.categories.update(categoryId, { alias: alias === '' ? undefined : alias });
}

export function updateChannelAlias(streamId: string, alias: string): Promise<number> {
  return db.channels.update(streamId, { alias: alias === '' ? undefined : alias });
}

interface BatchField<I> {
  column: string;
  value: (item: I) => unknown;
  bind?: (value: unknown) => SqlValue;
}

const bindFlag = (value: unknown): SqlValue => (typeof value === 'boolean' ? (value ? 1 : 0) : (value as SqlValue));
const emptyAsNull = (value: unknown): SqlValue => (value === '' ? null : (value as SqlValue));

/** The CASE statements of a batch update: one per chunk of items that carries anything to set. */
export function buildBatchUpdates<I>(
  table: string,
  keyColumn: string,
  items: readonly I[],
  keyOf: (item: I) => unknown,
  fields: readonly BatchField<I>[],
  perStatement: number,
): { sql: string; params: SqlValue[]; size: number }[] {
  const statements: { sql: string; params: SqlValue[]; size: number }[] = [];
  for (const chunk of chunks(items, perStatement)) {
    const params: SqlValue[] = [];
    const parts: string[] = [];
    for (const field of fields) {
      const carriers = chunk.filter((item) => field.value(item) !== undefined);
      if (carriers.length === 0) continue;
      const whens = carriers.map((item) => {
        params.push(keyOf(item) as SqlValue, (field.bind ?? ((v) => v as SqlValue))(field.value(item)));
        return `WHEN $${params.length - 1} THEN $${params.length}`;
      });
      parts.push(`${field.column} = CASE ${keyColumn} ${whens.join(' ')} ELSE ${field.column} END`);
    }
    if (parts.length === 0) continue;
    const keys = placeholders(chunk.length, params.length + 1);
    params.push(...chunk.map((item) => keyOf(item) as SqlValue));
    statements.push({ sql: `UPDATE ${table} SET ${parts.join(', ')} WHERE ${keyColumn} IN (${keys})`, params, size: chunk.length });
  }
  return statements;
}

async function runBatch(table: string, statements: { sql: string; params: SqlValue[]; size: number }[]): Promise<number> {
  if (statements.length === 0) return 0;
  const changed = await db.transaction(async (connection) => {
    let sum = 0;
    for (const statement of statements) {
      const result = await connection.execute(statement.sql, statement.params);
      sum += typeof result.rowsAffected === 'number' ? result.rowsAffected : statement.size;
    }
    return sum;
  });
  db.events.notify(table, 'update');
  return changed;
}

function rowsPerStatement(fields: readonly BatchField<never>[], items: readonly unknown[]): number {
  const k = fields.filter((field) => items.some((item) => field.value(item as never) !== undefined)).length;
  return Math.max(1, Math.floor(MAX_BATCH_VALUES / (2 * k + 1)));
}

export interface ChannelBatchItem {
  streamId: string;
  enabled?: boolean;
  displayOrder?: number | null;
  favOrder?: number | null;
  alias?: string | null;
}

const CHANNEL_FIELDS: readonly BatchField<ChannelBatchItem>[] = [
  { column: 'enabled', value: (i) => i.enabled, bind: bindFlag },
  { column: 'display_order', value: (i) => i.displayOrder },
  { column: 'fav_order', value: (i) => i.favOrder },
  { column: 'alias', value: (i) => i.alias, bind: emptyAsNull },
];

/** The statements of `updateChannelsBatch`, for a caller that runs them inside its own transaction. */
export function channelBatchStatements(items: readonly ChannelBatchItem[]) {
  const per = rowsPerStatement(CHANNEL_FIELDS as readonly BatchField<never>[], items);
  return buildBatchUpdates('channels', 'stream_id', items, (i) => i.streamId, CHANNEL_FIELDS, per);
}

export function updateChannelsBatch(items: readonly ChannelBatchItem[]): Promise<number> {
  return runBatch('channels', channelBatchStatements(items));
}

export interface CategoryBatchItem {
  categoryId: string;
  enabled?: boolean;
  displayOrder?: number | null;
  folderId?: string | null;
  alias?: string | null;
}

const CATEGORY_FIELDS: readonly BatchField<CategoryBatchItem>[] = [
  { column: 'enabled', value: (i) => i.enabled, bind: bindFlag },
  { column: 'display_order', value: (i) => i.displayOrder },
  { column: 'folder_id', value: (i) => i.folderId, bind: emptyAsNull },
  { column: 'alias', value: (i) => i.alias, bind: emptyAsNull },
];

/** The statements of `updateCategoriesBatch`, for a caller that runs them inside its own transaction. */
export function categoryBatchStatements(items: readonly CategoryBatchItem[]) {
  const per = rowsPerStatement(CATEGORY_FIELDS as readonly BatchField<never>[], items);
  return buildBatchUpdates('categories', 'category_id', items, (i) => i.categoryId, CATEGORY_FIELDS, per);
}

export function updateCategoriesBatch(items: readonly CategoryBatchItem[]): Promise<number> {
  return runBatch('categories', categoryBatchStatements(items));
}

export function updateCategoriesOrder(items: readonly { categoryId: string; displayOrder: number }[]): Promise<number> {
  return updateCategoriesBatch(items.map(({ categoryId, displayOrder }) => ({ categoryId, displayOrder })));
}

/** The priority UPDATEs of failover members, 300 rows each, for a caller that runs them inside its own transaction. */
export function failoverPriorityUpdates(items: readonly { id: number; priority: number }[]) {
  const fields: BatchField<{ id: number; priority: number }>[] = [{ column: 'priority', value: (i) => i.priority }];
  return buildBatchUpdates('failover_group_members', 'id', items, (i) => i.id, fields, ITEMS_PER_ID_BATCH);
}

export function updateFailoverMembersBatch(items: readonly { id: number; priority: number }[]): Promise<number> {
  return runBatch('failover_group_members', failoverPriorityUpdates(items));
}

export function updateCustomGroupChannelsBatch(items: readonly { id: number; displayOrder: number }[]): Promise<number> {
  const fields: BatchField<{ id: number; displayOrder: number }>[] = [{ column: 'display_order', value: (i) => i.displayOrder }];
  return runBatch(
    'custom_group_channels',
    buildBatchUpdates('custom_group_channels', 'id', items, (i) => i.id, fields, ITEMS_PER_ID_BATCH),
  );
}

async function setAllSourceCategories(sourceId: string, enabled: boolean): Promise<void> {
  await db.exclusive((connection) => connection.execute('UPDATE categories SET enabled = $1 WHERE source_id = $2', [enabled ? 1 : 0, sourceId]));
  db.events.notify('categories', 'update');
}

export function enableAllSourceCategories(sourceId: string): Promise<void> {
  return setAllSourceCategories(sourceId, true);
}

export function disableAllSourceCategories(sourceId: string): Promise<void> {
  return setAllSourceCategories(sourceId, false);
}

export async function setChannelFavorite(streamId: string, isFavorite: boolean): Promise<boolean> {
  return (await db.channels.update(streamId, { is_favorite: isFavorite }, { notifyTable: 'favorites' })) > 0;
}

export function getFavoriteChannelCount(): Promise<number> {
  return db.channels.countWhere('(is_favorite = 1 OR is_favorite = true)');
}

export async function getFavoriteSourceOrder(scope: string): Promise<string[]> {
  try {
    const row = await db.prefs.get(FAVORITE_SOURCE_ORDER_PREFIX + scope);
    const parsed: unknown = typeof row?.value === 'string' ? JSON.parse(row.value) : null;
    return Array.isArray(parsed) ? parsed.filter((id): id is string => typeof id === 'string') : [];
  } catch {
    return [];
  }
}

export async function setFavoriteSourceOrder(scope: string, order: readonly string[]): Promise<void> {
  await db.prefs.put({ key: FAVORITE_SOURCE_ORDER_PREFIX + scope, value: JSON.stringify(order) });
  db.events.notify('channels', 'update');
}

const SOURCE_CHANNELS = 'SELECT stream_id FROM channels WHERE source_id = $1';

/** Everything a source brought in, in an order where channels go after every statement that looks them up. */
export function buildClearSourceStatements(sourceId: string): { sql: string; params: SqlValue[] }[] {
  const statements = [
    'DELETE FROM dvr_recordings WHERE schedule_id IN (SELECT id FROM dvr_schedules WHERE source_id = $1)',
    'DELETE FROM dvr_schedules WHERE source_id = $1',
    ...['custom_group_channels', 'playlist_individual_channels', 'failover_group_members', 'epg_channel_overrides', 'epg_program_overrides'].map(
      (table) => `DELETE FROM ${table} WHERE stream_id IN (${SOURCE_CHANNELS})`,
    ),
    `DELETE FROM team_channel_links WHERE source_id = $1 OR stream_id IN (${SOURCE_CHANNELS})`,
    'DELETE FROM playlist_category_links WHERE source_id = $1',
    // The folders of a source's own category tree carry the source id as their playlist id.
    'DELETE FROM category_folders WHERE playlist_id = $1',
    ...['epg_channels', 'channelMetadata', 'channels'].map((table) => `DELETE FROM ${table} WHERE source_id = $1`),
    CHANNEL_LINKS_OF_SOURCE_SQL,
    ...['categories', 'sourcesMeta', 'programs'].map((table) => `DELETE FROM ${table} WHERE source_id = $1`),
  ];
  return statements.map((sql) => ({ sql, params: [sourceId] }));
}

const CLEARED_BY_SOURCE = [
  'dvr_recordings', 'dvr_schedules', 'channels', 'categories', 'sourcesMeta', 'programs', 'epg_channels',
  'epg_channel_overrides', 'epg_program_overrides', 'category_folders', 'channelMetadata', 'custom_group_channels',
  'playlist_individual_channels', 'failover_group_members', 'team_channel_links', 'playlist_category_links',
];

export async function clearSourceData(sourceId: string): Promise<void> {
  await db.transaction(async (connection) => {
    for (const { sql, params } of buildClearSourceStatements(sourceId)) await connection.execute(sql, params);
  });
  for (const table of CLEARED_BY_SOURCE) db.events.notify(table, 'delete');
}

/** A source's movies and series; episodes first, found through their series before those go. */
export function buildClearVodStatements(sourceId: string): { sql: string; params: SqlValue[] }[] {
  return [
    'DELETE FROM vodEpisodes WHERE series_id IN (SELECT series_id FROM vodSeries WHERE source_id = $1)',
    ...['vodMovies', 'vodSeries', 'vodCategories'].map((table) => `DELETE FROM ${table} WHERE source_id = $1`),
  ].map((sql) => ({ sql, params: [sourceId] }));
}

export async function clearVodData(sourceId: string): Promise<void> {
  await db.transaction(async (connection) => {
    for (const { sql, params } of buildClearVodStatements(sourceId)) await connection.execute(sql, params);
  });
  for (const table of ['vodMovies', 'vodSeries', 'vodEpisodes', 'vodCategories']) db.events.notify(table, 'delete');
}

/**
 * Everything of a deleted source, channels and guide and movies and series,
 * in one transaction. A completed recording is the user's file, not the
 * source's data: its row is kept, let go of the schedule that made it.
 */
export async function removeSourceLibraryRows(sourceId: string): Promise<void> {
  const statements = [
    {
      sql: "UPDATE dvr_recordings SET schedule_id = NULL WHERE status = 'completed' AND schedule_id IN (SELECT id FROM dvr_schedules WHERE source_id = $1)",
      params: [sourceId] as SqlValue[],
    },
    ...buildClearSourceStatements(sourceId),
    ...buildClearVodStatements(sourceId),
  ];
  await db.transaction(async (connection) => {
    for (const { sql, params } of statements) await connection.execute(sql, params);
  });
  for (const table of [...CLEARED_BY_SOURCE, 'vodMovies', 'vodSeries', 'vodEpisodes', 'vodCategories']) db.events.notify(table, 'delete');
}

export interface UserCustomizations {
  channels: Row[];
  categories: Row[];
  vodCategories: Row[];
}

async function collectUserCustomizations(): Promise<UserCustomizations> {
  const channels = await db.channels
    .whereRaw("(enabled = 0 OR enabled = 'false' OR is_favorite = 1 OR is_favorite = 'true' OR alias IS NOT NULL OR display_order IS NOT NULL OR fav_order IS NOT NULL)")
    .select(['stream_id', 'enabled', 'is_favorite', 'alias', 'fav_order', 'display_order'])
    .toArray();
  const categories = await db.categories
    .whereRaw("(enabled = 0 OR enabled = 'false' OR alias IS NOT NULL OR display_order IS NOT NULL OR filter_words IS NOT NULL OR folder_id IS NOT NULL)")
    .select(['category_id', 'enabled', 'alias', 'display_order', 'filter_words', 'folder_id'])
    .toArray();
  const vodCategories = await db.vodCategories
    .whereRaw("(enabled = 0 OR enabled = 'false' OR display_order IS NOT NULL)")
    .select(['category_id', 'enabled', 'display_order'])
    .toArray();
  return { channels, categories, vodCategories };
}

async function writeBackup(connection: SqlConnection, backup: UserCustomizations): Promise<void> {
  await connection.execute('INSERT OR REPLACE INTO prefs (key, value) VALUES ($1, $2)', [CUSTOMIZATIONS_BACKUP_KEY, JSON.stringify(backup)]);
}

/** Saves the user's own channel and category settings; a failure is logged and dropped. */
export async function backupUserCustomizations(): Promise<void> {
  try {
    const backup = await collectUserCustomizations();
    await db.prefs.put({ key: CUSTOMIZATIONS_BACKUP_KEY, value: JSON.stringify(backup) });
  } catch (error) {
    console.warn(`[db] saving the user's channel settings failed: ${errorText(error)}`);
  }
}

function savedFields(entry: Row, fields: readonly string[]): Row {
  const out: Row = {};
  for (const field of fields) if (entry[field] !== undefined) out[field] = entry[field];
  return out;
}

/** Puts saved settings back on the rows that exist again; the rest waits for a later sync. */
export async function restoreUserCustomizations(): Promise<void> {
  try {
    const row = await db.prefs.get(CUSTOMIZATIONS_BACKUP_KEY);
    if (typeof row?.value !== 'string') return;
    const backup = JSON.parse(row.value) as Partial<UserCustomizations>;
    let restored = 0;
    const pending: UserCustomizations = { channels: [], categories: [], vodCategories: [] };

    for (const entry of backup.categories ?? []) {
      if ((await db.categories.get(entry.category_id)) === undefined) {
        pending.categories.push(entry);
        continue;
      }
      await db.categories.update(entry.category_id, savedFields(entry, ['enabled', 'alias', 'display_order', 'filter_words', 'folder_id']));
      restored += 1;
    }

    const present: Row[] = [];
    for (const entry of backup.channels ?? []) {
      if ((await db.channels.get(entry.stream_id)) === undefined) pending.channels.push(entry);
      else present.push(entry);
    }
    await Promise.all(
      present.map((entry) =>
        db.channels.update(entry.stream_id, savedFields(entry, ['enabled', 'is_favorite', 'alias', 'fav_order', 'display_order'])),
      ),
    );
    restored += present.length;

    for (const entry of backup.vodCategories ?? []) {
      if ((await db.vodCategories.get(entry.category_id)) === undefined) {
        pending.vodCategories.push(entry);
        continue;
      }
      await db.vodCategories.update(entry.category_id, savedFields(entry, ['enabled', 'display_order']));
      restored += 1;
    }

    const left = pending.channels.length + pending.categories.length + pending.vodCategories.length;
    if (left === 0) await db.prefs.delete(CUSTOMIZATIONS_BACKUP_KEY);
    else if (restored > 0) await db.prefs.put({ key: CUSTOMIZATIONS_BACKUP_KEY, value: JSON.stringify(pending) });
  } catch (error) {
    console.warn(`[db] restoring the user's channel settings failed: ${errorText(error)}`);
  }
}

/** Emptied by "Clear cached data"; recordings and schedules are the user's, not cache, and stay. */
const CACHED_TABLES = [
  'programs', 'channels', 'categories', 'sourcesMeta', 'epg_channels', 'vodEpisodes', 'vodMovies', 'vodSeries', 'vodCategories',
];

/**
 * Saves the user's channel and category settings and empties the synced
 * tables, as one transaction: either both happen or neither. Then gives the
 * freed space back.
 */
export async function clearAllCachedData(): Promise<void> {
  await db.transaction(async (connection) => {
    await writeBackup(connection, await collectUserCustomizations());
    for (const table of CACHED_TABLES) await connection.execute(`DELETE FROM ${table}`);
    await channelCategoryLinks.cleared(connection);
  });
  for (const table of CACHED_TABLES) db.events.notify(table, 'clear');
  await db.exclusive(async (connection) => {
    await connection.execute('PRAGMA wal_checkpoint(TRUNCATE)');
    await connection.execute('VACUUM');
  });
}
