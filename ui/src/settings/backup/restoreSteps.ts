// The database half of a restore: every table the backup speaks for emptied
// and refilled on one connection inside one transaction, so that a step that
// fails leaves the library as it was. Rows are written by this connection
// only: a bulk write handed to the desktop would wait on the lock held here.
import type { SqlConnection, SqlValue } from '../../bridge/sql';
import i18next from 'i18next';
import { CUSTOMIZATIONS_BACKUP_KEY } from '../../data/operations';
import {
  CATEGORY_FOLDER_FIELDS,
  DVR_RECORDING_FIELDS,
  DVR_SCHEDULE_FIELDS,
  EPG_CHANNEL_OVERRIDE_FIELDS,
  EPG_PROGRAM_OVERRIDE_FIELDS,
  EPISODE_HISTORY_FIELDS,
  VOD_HISTORY_FIELDS,
  VOD_METADATA_OVERRIDE_FIELDS,
  WATCHLIST_FIELDS,
  type FieldMap,
} from './fields';

type Row = Record<string, unknown>;

/** Tables a restore empties, in order: members before their groups. */
export const CLEARED_TABLES = [
  'custom_group_channels', 'failover_group_members', 'playlist_individual_channels', 'playlist_category_links',
  'dvr_recordings', 'dvr_schedules', 'watchlist', 'epg_channel_overrides', 'epg_program_overrides', 'programs',
  'channelMetadata', 'vodEpisodes', 'custom_groups', 'failover_groups', 'custom_playlists', 'category_folders',
  'vodSeries', 'vodMovies', 'vodCategories', 'categories', 'channels', 'sourcesMeta', 'dvr_settings',
  'vod_metadata_overrides', 'team_channel_links', 'vod_history', 'episode_history', 'prefs', 'epg_channels',
] as const;

const LEFTOVER_TABLES = [
  '_old_dvr_schedules_v17', '_old_dvr_recordings_v17', '_old_custom_group_channels_v17',
  '_old_failover_group_members_v17', 'old_playlist_individual_channels_v16', 'old_playlist_individual_channels',
  'old_playlist_category_links',
];

export class RestoreStepError extends Error {
  constructor(readonly step: string, readonly detail: string) {
    super(i18next.t('settings:importExport.restoreFailed', { name: step, detail }));
  }
}

const isObject = (value: unknown): value is Row => typeof value === 'object' && value !== null && !Array.isArray(value);
const list = (value: unknown): Row[] => (Array.isArray(value) ? value.filter(isObject) : []);
const detailOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

function bound(value: unknown): SqlValue {
  if (value === undefined || value === null) return null;
  if (typeof value === 'boolean') return value ? 1 : 0;
  if (typeof value === 'object') return JSON.stringify(value);
  return value as SqlValue;
}

/** The record under column names: each field's camel-case value, else its column's. */
export function columnsOf(record: Row, map: FieldMap): Row {
  const row: Row = {};
  for (const [field, column] of map) {
    const value = record[field] !== undefined ? record[field] : record[column];
    if (value !== undefined) row[column] = value;
  }
  return row;
}

// SQLite binds at most 32766 values a statement; a few hundred rows a statement keeps far below it.
const ROWS_PER_STATEMENT = 200;

/** Rows added on `connection`, the columns being the union of the rows' own. */
export async function addRows(connection: SqlConnection, table: string, rows: readonly Row[]): Promise<void> {
  if (rows.length === 0) return;
  const columns = [...new Set(rows.flatMap((row) => Object.keys(row)))];
  for (const column of columns) if (!/^[A-Za-z0-9_]+$/.test(column)) throw new Error(`unexpected column name ${JSON.stringify(column)}`);
  const names = columns.map((column) => `"${column}"`).join(', ');
  const group = `(${columns.map(() => '?').join(', ')})`;
  for (let at = 0; at < rows.length; at += ROWS_PER_STATEMENT) {
    const slice = rows.slice(at, at + ROWS_PER_STATEMENT);
    const values = slice.flatMap((row) => columns.map((column) => bound(row[column])));
    await connection.execute(`INSERT INTO "${table}" (${names}) VALUES ${slice.map(() => group).join(', ')}`, values);
  }
}

/**
 * The channel's identity as the backup carries it, under column names: the
 * sync matches a stub by these as it matches a stored channel, so the marks
 * stay on the provider's row.
 */
function stubIdentity(record: Row, held?: Row): Row {
  const groups = Array.isArray(record.categoryIds) ? record.categoryIds.filter((id) => typeof id === 'string') : [];
  const tvgId = typeof record.tvgId === 'string' && record.tvgId !== '' ? record.tvgId : null;
  return {
    category_ids: groups.length > 0 ? groups : (held?.category_ids ?? []),
    epg_channel_id: tvgId ?? held?.epg_channel_id ?? null,
  };
}

function channelStubs(backup: Row): Row[] {
  const stubs = new Map<string, Row>();
  for (const favorite of list(backup.favorites)) {
    stubs.set(String(favorite.streamId), {
      stream_id: favorite.streamId, source_id: favorite.sourceId, name: favorite.name ?? 'Unknown', ...stubIdentity(favorite),
      is_favorite: true, fav_order: favorite.favOrder ?? null,
    });
  }
  for (const preference of list(backup.channelPreferences)) {
    const favorite = stubs.get(String(preference.streamId));
    stubs.set(String(preference.streamId), {
      stream_id: preference.streamId, source_id: preference.sourceId, name: preference.name ?? favorite?.name ?? 'Unknown',
      ...stubIdentity(preference, favorite), is_favorite: favorite?.is_favorite ?? false, ...(favorite ? { fav_order: favorite.fav_order } : {}),
      enabled: preference.enabled, alias: preference.alias,
    });
  }
  const sourceOf = new Map<string, unknown>();
  for (const entry of list(backup.watchlist)) sourceOf.set(String(entry.channelId), entry.sourceId);
  const scheduled = new Map<string, unknown>();
  for (const schedule of list(backup.dvrSchedules)) scheduled.set(String(schedule.channelId), schedule.sourceId);
  const named = [
    ...list(backup.playlistIndividualChannels).map((row) => row.stream_id),
    ...list(backup.customGroups).flatMap((group) => (Array.isArray(group.channels) ? group.channels : [])),
    ...list(backup.failoverGroups).flatMap((group) => list(group.members).map((member) => member.streamId)),
    ...list(backup.watchlist).map((entry) => entry.channelId),
    ...list(backup.dvrSchedules).map((schedule) => schedule.channelId),
  ];
  for (const id of named) {
    if (id === undefined || id === null || stubs.has(String(id))) continue;
    const key = String(id);
    stubs.set(key, {
      stream_id: key, source_id: scheduled.get(key) ?? sourceOf.get(key) ?? 'unknown', name: 'Unknown Placeholder',
      category_ids: [], enabled: true,
    });
  }
  return [...stubs.values()];
}

function vodHistoryRows(backup: Row): Row[] {
  const best = new Map<string, Row>();
  const progress = (row: Row) => (typeof row.progress_seconds === 'number' ? row.progress_seconds : 0);
  for (const entry of list(backup.vodHistory)) {
    const row = columnsOf(entry, VOD_HISTORY_FIELDS);
    const episodic = entry.seasonNum != null || entry.episodeNum != null;
    row.media_type = entry.mediaType ?? (episodic ? 'series' : 'movie');
    delete row.id;
    const key = `${String(row.media_id)}\u0000${String(row.media_type)}`;
    const held = best.get(key);
    if (held === undefined) {
      best.set(key, row);
      continue;
    }
    const later = Number(row.watched_at ?? 0) > Number(held.watched_at ?? 0);
    const [winner, loser] = progress(row) > progress(held) || (progress(row) === progress(held) && later) ? [row, held] : [held, row];
    if (!winner.poster_url && loser.poster_url) winner.poster_url = loser.poster_url;
    best.set(key, winner);
  }
  return [...best.values()];
}

function teamLinkRows(backup: Row, now: number): Row[] {
  return list(backup.teamChannelLinks)
    .filter((link) => link.leagueId && link.teamId && link.streamId)
    .map((link) => ({
      id: link.id ?? `${String(link.leagueId)}:${String(link.teamId)}:${String(link.streamId)}`,
      league_id: link.leagueId, team_id: link.teamId, stream_id: link.streamId, channel_name: link.channelName ?? '',
      source_id: link.sourceId, priority: link.priority ?? 0, auto: link.auto ?? 0, confidence: link.confidence ?? 1,
      updated_at: link.updatedAt ?? now,
    }));
}

interface Step {
  name: string;
  table: string;
  rows(backup: Row, now: number): Row[];
}

const mapped = (key: string, map: FieldMap) => (backup: Row) => list(backup[key]).map((record) => columnsOf(record, map));
const asRead = (key: string) => (backup: Row) => list(backup[key]);

const STEPS: Step[] = [
  { name: 'Channel Stubs', table: 'channels', rows: channelStubs },
  {
    name: 'Category Preferences', table: 'categories',
    rows: (backup) => list(backup.categoryPreferences).map((c) => ({
      category_id: c.categoryId, source_id: c.sourceId, category_name: c.name ?? 'Unknown', enabled: c.enabled,
      display_order: c.displayOrder, filter_words: c.filterWords, alias: c.alias, folder_id: c.folderId ?? c.folder_id ?? null,
    })),
  },
  {
    name: 'VOD Category Preferences', table: 'vodCategories',
    rows: (backup) => list(backup.vodCategoryPreferences).map((c) => ({
      category_id: c.categoryId, source_id: c.sourceId, name: c.name ?? 'Unknown', type: c.type ?? 'movie', enabled: c.enabled,
      display_order: c.displayOrder,
    })),
  },
  { name: 'Watchlist', table: 'watchlist', rows: mapped('watchlist', WATCHLIST_FIELDS) },
  { name: 'EPG Channel Overrides', table: 'epg_channel_overrides', rows: mapped('epgChannelOverrides', EPG_CHANNEL_OVERRIDE_FIELDS) },
  { name: 'EPG Program Overrides', table: 'epg_program_overrides', rows: mapped('epgProgramOverrides', EPG_PROGRAM_OVERRIDE_FIELDS) },
  { name: 'DVR Schedules', table: 'dvr_schedules', rows: mapped('dvrSchedules', DVR_SCHEDULE_FIELDS) },
  {
    name: 'DVR Recordings', table: 'dvr_recordings',
    rows: (backup) => list(backup.dvrRecordings).map((record) => ({ ...columnsOf(record, DVR_RECORDING_FIELDS), progress_seconds: record.progressSeconds ?? record.progress_seconds ?? 0 })),
  },
  { name: 'DVR Settings', table: 'dvr_settings', rows: asRead('dvrSettings') },
  {
    name: 'Failover Groups', table: 'failover_groups',
    rows: (backup) => list(backup.failoverGroups).map((group) => ({ group_id: group.groupId, name: group.name, created_at: group.createdAt })),
  },
  {
    name: 'Failover Groups', table: 'failover_group_members',
    rows: (backup) => list(backup.failoverGroups).flatMap((group) =>
      list(group.members).map((member) => ({ id: member.id, group_id: group.groupId, stream_id: member.streamId, priority: member.priority })),
    ),
  },
  {
    name: 'VOD Metadata Overrides', table: 'vod_metadata_overrides',
    rows: (backup) => list(backup.vodMetadataOverrides).map((o) => ({
      ...columnsOf(o, VOD_METADATA_OVERRIDE_FIELDS), title: o.title ?? null, year: o.year ?? null, poster: o.poster ?? null,
      plot: o.plot ?? null, tmdb_id: o.tmdbId ?? null,
    })),
  },
  { name: 'VOD Watch History', table: 'vod_history', rows: vodHistoryRows },
  { name: 'Episode Watch History', table: 'episode_history', rows: mapped('episodeHistory', EPISODE_HISTORY_FIELDS) },
  { name: 'User Prefs', table: 'prefs', rows: asRead('userPrefs') },
  { name: 'Team Channel Links', table: 'team_channel_links', rows: teamLinkRows },
  { name: 'Custom Playlists', table: 'custom_playlists', rows: asRead('customPlaylists') },
  { name: 'Playlist Category Links', table: 'playlist_category_links', rows: asRead('playlistCategoryLinks') },
  { name: 'Category Folders', table: 'category_folders', rows: mapped('categoryFolders', CATEGORY_FOLDER_FIELDS) },
  { name: 'Playlist Individual Channels', table: 'playlist_individual_channels', rows: asRead('playlistIndividualChannels') },
];

async function restoreCustomGroups(connection: SqlConnection, backup: Row, now: number): Promise<void> {
  const groups = list(backup.customGroups);
  if (groups.length === 0) return;
  try {
    await addRows(connection, 'custom_groups', groups.map((group) => ({ group_id: group.groupId, name: group.name, display_order: group.displayOrder, created_at: now })));
    await addRows(connection, 'custom_group_channels', groups.flatMap((group) =>
      (Array.isArray(group.channels) ? group.channels : []).map((streamId, at) => ({ group_id: group.groupId, stream_id: streamId, display_order: at, added_at: now })),
    ));
  } catch (error) {
    throw new RestoreStepError('Custom Groups', detailOf(error));
  }
}

/** The tables the restore wrote, for the change bus once it is committed. */
export const RESTORED_TABLES: readonly string[] = CLEARED_TABLES;

/** Every database step of a restore on `connection`, which holds the transaction. */
export async function restoreDatabase(connection: SqlConnection, backup: Row, now: number): Promise<void> {
  for (const table of LEFTOVER_TABLES) await connection.execute(`DROP TABLE IF EXISTS "${table}"`).catch(() => undefined);
  for (const table of CLEARED_TABLES) {
    try {
      await connection.execute(`DELETE FROM "${table}"`);
    } catch (error) {
      throw new RestoreStepError('Clear Databases', i18next.t('settings:importExport.clearTableFailed', { table, detail: detailOf(error) }));
    }
  }
  for (const step of STEPS) {
    try {
      await addRows(connection, step.table, step.rows(backup, now));
    } catch (error) {
      throw new RestoreStepError(step.name, detailOf(error));
    }
  }
  await restoreCustomGroups(connection, backup, now);
  await keepMarksAside(connection, backup);
}

/**
 * The restored marks also go where a resync keeps the marks of channels it
 * does not find (`restoreUserCustomizations`, after every sync): a mark whose
 * channel the provider no longer lists waits there for the channel to come
 * back, rather than going with its stub row.
 */
async function keepMarksAside(connection: SqlConnection, backup: Row): Promise<void> {
  const marks = channelStubs(backup)
    .filter((stub) => stub.name !== 'Unknown Placeholder')
    .map((stub) => {
      const mark: Row = { stream_id: stub.stream_id };
      if (stub.is_favorite === true) {
        mark.is_favorite = 1;
        if (stub.fav_order !== undefined && stub.fav_order !== null) mark.fav_order = stub.fav_order;
      }
      if (stub.enabled !== undefined && stub.enabled !== null) mark.enabled = bound(stub.enabled);
      if (typeof stub.alias === 'string' && stub.alias.trim() !== '') mark.alias = stub.alias;
      return mark;
    });
  if (marks.length === 0) return;
  try {
    const held = await connection.select<{ value: unknown }>('SELECT value FROM prefs WHERE key = $1', [CUSTOMIZATIONS_BACKUP_KEY]);
    let aside: Row = {};
    try {
      const parsed = typeof held[0]?.value === 'string' ? (JSON.parse(held[0].value) as unknown) : undefined;
      if (isObject(parsed)) aside = parsed;
    } catch {
      // An unreadable record is replaced by the restored marks.
    }
    const restored = new Set(marks.map((mark) => String(mark.stream_id)));
    const channels = [...list(aside.channels).filter((entry) => !restored.has(String(entry.stream_id))), ...marks];
    await connection.execute('INSERT OR REPLACE INTO prefs (key, value) VALUES ($1, $2)', [
      CUSTOMIZATIONS_BACKUP_KEY,
      JSON.stringify({ categories: list(aside.categories), vodCategories: list(aside.vodCategories), channels }),
    ]);
  } catch (error) {
    throw new RestoreStepError('Channel Marks', detailOf(error));
  }
}
