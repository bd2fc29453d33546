// The library side of the custom group editor: the enabled categories of the
// enabled sources, the channels under one of them, and a search by name. Only
// enabled channels are offered, and a search offers only channels filed under
// a category the editor shows, so every result can also be found in the tree.
import { db } from '../../data/database';
import { isEnabled, type ChannelRow } from '../channelOrder';
import { buildLikeClause } from '../../data/searchTerms';

export interface LibraryCategory {
  category_id: string;
  source_id: string;
  category_name: string | null;
}

/** Category ids as the editor reads them: an array, JSON text of an array, or comma-separated text. */
export function lenientCategoryIds(value: unknown): string[] {
  if (Array.isArray(value)) return value.map(String);
  if (typeof value !== 'string' || value.trim() === '') return [];
  try {
    const parsed: unknown = JSON.parse(value);
    if (Array.isArray(parsed)) return parsed.map(String);
  } catch {
    // Not JSON: a plain list.
  }
  return value.split(',').map((id) => id.trim()).filter((id) => id !== '');
}

/** The enabled categories of the given sources, by name. */
export async function loadLibraryCategories(sourceIds: readonly string[]): Promise<LibraryCategory[]> {
  const rows = await db.query<LibraryCategory & { enabled: unknown }>(
    `SELECT category_id, source_id, category_name, enabled FROM categories
      WHERE source_id IN (SELECT value FROM json_each($1)) ORDER BY category_name`,
    [JSON.stringify(sourceIds)],
  );
  return rows.filter(isEnabled);
}

/** The enabled channels filed under the category, by name. */
export async function loadCategoryChannels(category: LibraryCategory): Promise<ChannelRow[]> {
  const rows = await db.query(
    `SELECT c.* FROM channels c WHERE c.source_id = $1 AND EXISTS (
       SELECT 1 FROM json_each(CASE WHEN json_valid(c.category_ids) THEN c.category_ids ELSE '[]' END) AS m
        WHERE CAST(m.value AS TEXT) = $2) ORDER BY c.name COLLATE NOCASE`,
    [category.source_id, category.category_id],
  );
  return (db.channels.normalize(rows) as ChannelRow[]).filter(isEnabled);
}

/**
 * Up to `limit` channels of the sources whose name holds the text, by name,
 * keeping the enabled ones filed under one of `shownCategoryIds`.
 */
export async function searchLibraryChannels(
  text: string,
  sourceIds: readonly string[],
  shownCategoryIds: ReadonlySet<string> | ReadonlyMap<string, unknown>,
  limit: number,
): Promise<ChannelRow[]> {
  const like = buildLikeClause('c.name', text);
  const rows = await db.query(
    `SELECT c.* FROM channels c WHERE ${like.clause} AND c.source_id IN (SELECT value FROM json_each(?)) ORDER BY c.name COLLATE NOCASE LIMIT ?`,
    [...like.params, JSON.stringify(sourceIds), limit],
  );
  return (db.channels.normalize(rows) as ChannelRow[]).filter(
    (c) => isEnabled(c) && lenientCategoryIds(c.category_ids).some((id) => shownCategoryIds.has(id)),
  );
}
