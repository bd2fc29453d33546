// The interface's client of the desktop's bulk-write commands. A sync's
// channels and a guide cross in chunks of positional rows into one write
// that spans the calls, so that the desktop writes one chunk while the next
// is on its way; the other rows (categories first of all) reach the desktop
// in one call each, as keyed records. Each is written there in one
// transaction.
import { invoke } from '../bridge';
import { dbEvents } from './events';

export interface BulkWriteResult {
  inserted: number;
  updated: number;
  deleted: number;
  duration_ms: number;
}

type Flag = boolean | number | null | undefined;

/** A channel as a sync builds it; columns it does not name keep their stored values. */
export interface BulkChannelRow {
  stream_id: string;
  source_id: string;
  name: string;
  category_ids?: readonly string[] | string | null;
  is_favorite?: Flag;
  enabled?: Flag;
  is_adult?: Flag;
  [column: string]: unknown;
}

export interface BulkCategoryRow {
  category_id: string;
  source_id: string;
  category_name: string;
  filter_words?: readonly string[] | string | null;
  [column: string]: unknown;
}

/** A movie or a series as a sync builds it; `stream_id` (movies) or `series_id` (series) is its key. */
export interface BulkVodRow {
  source_id: string;
  name: string;
  category_ids?: readonly string[] | string | null;
  [column: string]: unknown;
}

/** A programme of the guide; `start` and `end` are ISO-8601 UTC texts. */
export interface BulkProgramRow {
  id: string;
  stream_id: string;
  title: string;
  subtitle?: string | null;
  description?: string | null;
  start: string;
  end: string;
  source_id: string;
}

/** How a column's value is sent, for the columns not sent as they are. */
export type ColumnValues = Record<string, (value: unknown) => unknown>;

const nothingWritten = (): BulkWriteResult => ({ inserted: 0, updated: 0, deleted: 0, duration_ms: 0 });

// The desktop stores list columns as JSON text.
function listAsText(value: unknown): unknown {
  return Array.isArray(value) ? JSON.stringify(value) : value;
}

// The commands answer their counts as JSON text.
async function bulkWrite(cmd: string, args: Record<string, unknown>): Promise<BulkWriteResult> {
  const answer = await invoke<unknown>(cmd, args);
  return (typeof answer === 'string' ? JSON.parse(answer) : answer) as BulkWriteResult;
}

// A channel's values as sent: its list of categories as JSON text, unset
// flags as a new channel's defaults (on a resync the desktop keeps the
// stored favourite and enabled flags whatever is sent).
export const CHANNEL_VALUES: ColumnValues = {
  category_ids: listAsText,
  is_favorite: (value) => value ?? false,
  enabled: (value) => value ?? true,
  is_adult: (value) => value ?? false,
};

/** Channels per chunk of a sync's upsert. */
export const CHANNEL_CHUNK_ROWS = 5_000;

/**
 * Upserts the channels (their categories written before), then answers the
 * counts. Nothing of it is seen until every chunk is written; a failure on
 * the way leaves the stored channels as they were.
 */
export function upsertChannels(
  channels: readonly BulkChannelRow[],
  chunkRows = CHANNEL_CHUNK_ROWS,
): Promise<BulkWriteResult> {
  if (channels.length === 0) return Promise.resolve(nothingWritten());
  return writeInChunks(CHANNEL_UPSERT, { rows: channels.length }, channels, chunkRows, CHANNEL_VALUES);
}

export function upsertCategories(categories: readonly BulkCategoryRow[]): Promise<BulkWriteResult> {
  if (categories.length === 0) return Promise.resolve(nothingWritten());
  return bulkWrite('bulk_upsert_categories', {
    categories: categories.map((category) => ({ ...category, filter_words: listAsText(category.filter_words) })),
  });
}

function vodRecords(rows: readonly BulkVodRow[]): BulkVodRow[] {
  return rows.map((row) => ({ ...row, category_ids: listAsText(row.category_ids) as BulkVodRow['category_ids'] }));
}

export function upsertMovies(movies: readonly BulkVodRow[]): Promise<BulkWriteResult> {
  if (movies.length === 0) return Promise.resolve(nothingWritten());
  return bulkWrite('bulk_upsert_movies', { movies: vodRecords(movies) });
}

export function upsertSeries(series: readonly BulkVodRow[]): Promise<BulkWriteResult> {
  if (series.length === 0) return Promise.resolve(nothingWritten());
  return bulkWrite('bulk_upsert_series', { series: vodRecords(series) });
}

/** Programmes per chunk of a guide's replace. */
export const PROGRAM_CHUNK_ROWS = 20_000;

/** The commands of one write that spans calls, and the key of its id. */
interface SpanningWrite {
  name: string;
  idKey: string;
}

const PROGRAM_REPLACE: SpanningWrite = { name: 'bulk_replace_programs', idKey: 'replaceId' };
const CHANNEL_UPSERT: SpanningWrite = { name: 'bulk_upsert_channels', idKey: 'writeId' };

/**
 * Makes records positional: each its values in `columns` order, null for
 * those it has none of, each through `values` where that names its column.
 */
export function positionalRows(columns: readonly string[], values: ColumnValues = {}): (record: object) => unknown[] {
  // Looked up once per write rather than once per value: a guide has millions.
  const through = columns.map((column) => values[column]);
  return (record) => {
    const fields = record as Record<string, unknown>;
    const row = new Array<unknown>(columns.length);
    for (let i = 0; i < columns.length; i++) {
      const value = fields[columns[i]];
      const convert = through[i];
      row[i] = (convert === undefined ? value : convert(value)) ?? null;
    }
    return row;
  };
}

/**
 * Writes `records` through the write's begin, its chunks in order and its
 * commit; any failure gives the write up (the desktop rolls it back) and is
 * passed on.
 */
async function writeInChunks(
  write: SpanningWrite,
  beginArgs: Record<string, unknown>,
  records: readonly object[],
  chunkRows: number,
  values: ColumnValues = {},
): Promise<BulkWriteResult> {
  const begun = await invoke<Record<string, unknown>>(`${write.name}_begin`, beginArgs);
  const id = begun[write.idKey];
  const positional = positionalRows(begun.columns as string[], values);
  try {
    // One chunk crosses while the one before it is written.
    let crossing: Promise<unknown> | undefined;
    let chunks = 0;
    for (let start = 0; start < records.length; start += chunkRows) {
      const rows = records.slice(start, start + chunkRows).map(positional);
      const sent = invoke<null>(`${write.name}_chunk`, { [write.idKey]: id, index: chunks++, rows });
      // Awaited in its turn below; until then its failure is not unhandled.
      sent.catch(() => undefined);
      await crossing;
      crossing = sent;
    }
    await crossing;
    return await bulkWrite(`${write.name}_commit`, { [write.idKey]: id, chunks });
  } catch (error) {
    await invoke<null>(`${write.name}_abort`, { [write.idKey]: id }).catch(() => undefined);
    throw error;
  }
}

/**
 * Replaces the whole guide of the source with `programs`, then announces it.
 * Nothing of it is seen until every chunk is written; a failure on the way
 * leaves the stored guide as it was.
 */
export async function replacePrograms(
  sourceId: string,
  programs: readonly BulkProgramRow[],
  chunkRows = PROGRAM_CHUNK_ROWS,
): Promise<BulkWriteResult> {
  if (programs.length === 0) return nothingWritten();
  const result = await writeInChunks(PROGRAM_REPLACE, { sourceId, rows: programs.length }, programs, chunkRows);
  dbEvents.notify('programs', 'clear');
  if (result.inserted > 0) dbEvents.notify('programs', 'add');
  return result;
}

/** One `sourcesMeta` update; fields left out (or without a value) keep their stored value. */
export interface SourceMetaUpdate {
  source_id: string;
  epg_url?: string | null;
  last_synced?: string | number | null;
  vod_last_synced?: string | number | null;
  channel_count?: number | null;
  category_count?: number | null;
  vod_movie_count?: number | null;
  vod_series_count?: number | null;
  expiry_date?: string | number | null;
  active_cons?: string | number | null;
  max_connections?: string | number | null;
  error?: string | null;
  epg_timeshift_hours?: number | null;
}

const META_TEXT_FIELDS = [
  'source_id', 'epg_url', 'last_synced', 'vod_last_synced', 'expiry_date', 'active_cons', 'max_connections', 'error',
] as const;

/** The update as sent: its text fields as text, fields without a value left out. */
export function sourceMetaRecord(meta: SourceMetaUpdate): Record<string, unknown> {
  const record: Record<string, unknown> = {};
  for (const [field, value] of Object.entries(meta)) {
    if (value === null || value === undefined) continue;
    record[field] = (META_TEXT_FIELDS as readonly string[]).includes(field) ? String(value) : value;
  }
  return record;
}

export async function updateSourceMeta(meta: SourceMetaUpdate): Promise<void> {
  await invoke<null>('update_source_meta', { meta: sourceMetaRecord(meta) });
}

/** Removes channels by stream id, with their category links; answers how many went. */
export async function deleteChannels(streamIds: readonly string[]): Promise<number> {
  if (streamIds.length === 0) return 0;
  const deleted = await invoke<number>('bulk_delete_channels', { streamIds });
  dbEvents.notify('channels', 'delete');
  return deleted;
}
