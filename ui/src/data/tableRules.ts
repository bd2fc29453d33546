// What one table asks of the table API beyond plain SQL: the user's own
// columns that a write without a value leaves as stored, and the links other
// tables keep of its rows. The channels table is the one with links today:
// every statement on `channel_categories` of the interface lives here.
import type { SqlConnection, SqlValue } from '../bridge/sql';
import type { DbEventBus } from './events';
import { chunks, placeholders } from './sqlText';

const LINK_KEYS_PER_STATEMENT = 500;

/** Rows of another table kept in step with this table's rows. */
export interface TableLinks {
  /** An update naming one of these columns changes the links. */
  readonly sourceColumns: readonly string[];
  /** Rows of these keys were written: their links are made again. */
  written(connection: SqlConnection, keys: readonly unknown[]): Promise<void>;
  /** Rows of these keys are gone. */
  deleted(connection: SqlConnection, keys: readonly unknown[]): Promise<void>;
  /** The table was emptied. */
  cleared(connection: SqlConnection): Promise<void>;
  /** Rows went by a condition: links of rows no longer there go too. */
  pruned(connection: SqlConnection): Promise<void>;
}

export interface TableRules {
  /**
   * Columns the user sets (favourites, order, names of their own): an upsert
   * whose row has no value for one keeps the stored value, on the desktop's
   * bulk path and on the page's own path alike.
   */
  readonly keptColumns: readonly string[];
  readonly links?: TableLinks;
}

const CHANNEL_LINKS_OF = (list: string) =>
  `INSERT OR IGNORE INTO channel_categories (stream_id, source_id, category_id)
   SELECT c.stream_id, c.source_id, j.value
   FROM channels c, json_each(CASE WHEN json_valid(c.category_ids) THEN c.category_ids ELSE '[]' END) j
   WHERE ${list}`;

/** The category links of channels, one row per element of a channel's `category_ids`. */
export const channelCategoryLinks: TableLinks = {
  sourceColumns: ['category_ids'],
  async written(connection, keys) {
    for (const part of chunks(keys, LINK_KEYS_PER_STATEMENT)) {
      const list = placeholders(part.length);
      await connection.execute(`DELETE FROM channel_categories WHERE stream_id IN (${list})`, part as SqlValue[]);
      await connection.execute(CHANNEL_LINKS_OF(`c.stream_id IN (${list})`), part as SqlValue[]);
    }
  },
  async deleted(connection, keys) {
    for (const part of chunks(keys, LINK_KEYS_PER_STATEMENT)) {
      await connection.execute(`DELETE FROM channel_categories WHERE stream_id IN (${placeholders(part.length)})`, part as SqlValue[]);
    }
  },
  async cleared(connection) {
    await connection.execute('DELETE FROM channel_categories');
  },
  async pruned(connection) {
    await connection.execute('DELETE FROM channel_categories WHERE stream_id NOT IN (SELECT stream_id FROM channels)');
  },
};

/** The statement that drops a source's channel links, for the source clean-up. */
export const CHANNEL_LINKS_OF_SOURCE_SQL = 'DELETE FROM channel_categories WHERE source_id = $1';

const yieldToEventLoop = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * Makes the links of sources whose channels have none yet (databases from
 * before the links existed), one source at a time so a large library does not
 * hold up the page.
 */
export async function backfillChannelCategoryLinks(connection: SqlConnection, events: DbEventBus): Promise<void> {
  const mapped = await connection.select<{ source_id: string }>('SELECT DISTINCT source_id FROM channel_categories');
  const sources = await connection.select<{ source_id: string }>(
    'SELECT DISTINCT source_id FROM channels WHERE source_id IS NOT NULL',
  );
  const done = new Set(mapped.map((row) => row.source_id));
  for (const { source_id: sourceId } of sources) {
    if (done.has(sourceId)) continue;
    await connection.execute(CHANNEL_LINKS_OF('c.source_id = $1'), [sourceId]);
    await yieldToEventLoop();
  }
  events.notify('categories', 'update');
  events.notify('channels', 'update');
}

// The same lists as the desktop's bulk_insert keeps by COALESCE.
const RULES: Readonly<Record<string, TableRules>> = {
  channels: {
    keptColumns: ['is_favorite', 'enabled', 'alias', 'fav_order', 'display_order'],
    links: channelCategoryLinks,
  },
  categories: { keptColumns: ['enabled', 'display_order', 'filter_words', 'alias', 'folder_id'] },
  vodMovies: { keptColumns: ['tmdb_id', 'imdb_id', 'backdrop_path', 'popularity', 'match_attempted', 'youtube_trailer'] },
  vodSeries: { keptColumns: ['tmdb_id', 'imdb_id', 'backdrop_path', 'popularity', 'match_attempted'] },
  vodCategories: { keptColumns: ['enabled', 'display_order'] },
  channelMetadata: {
    keptColumns: [
      'resolution_width', 'resolution_height', 'fps', 'audio_channels', 'quality_label', 'video_bitrate_kbps',
      'audio_bitrate_kbps', 'bitrate_kbps',
    ],
  },
};

const PLAIN: TableRules = { keptColumns: [] };

export function tableRules(tableName: string): TableRules {
  return Object.hasOwn(RULES, tableName) ? RULES[tableName] : PLAIN;
}
