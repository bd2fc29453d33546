// The flat category list of the sidebar: Recently Viewed, the custom groups,
// Favorites when there are any, then the enabled provider categories.
import { db } from '../data/database';
import { FAVORITES_KEY, RECENT_KEY } from './channelLists';

export interface CategoryEntry {
  category_id: string;
  category_name: string;
  source_id: string;
  channel_count?: number;
  enabled?: boolean;
  [column: string]: unknown;
}

const ENABLED_CATEGORY = (row: { enabled?: unknown }) => row.enabled !== false;
const FAVORITE = '(c.is_favorite = 1 OR c.is_favorite = true)';
const OF_SOURCES = 'c.source_id IN (SELECT value FROM json_each($1))';

async function orEmpty<T>(read: () => Promise<T>, empty: T): Promise<T> {
  try {
    return await read();
  } catch {
    return empty;
  }
}

/** The entries of the sidebar's flat category list; each part that fails reads as empty. */
export async function loadCategoryList(enabledSources: ReadonlySet<string> | null, recentIds: readonly string[]): Promise<CategoryEntry[]> {
  const categories = async (sql: string, values: string[] = []) =>
    db.categories.normalize(await db.query(sql, values)) as CategoryEntry[];
  if (enabledSources === null) return categories('SELECT * FROM categories ORDER BY category_name');
  const sources = JSON.stringify([...enabledSources]);
  const [provider, groups, favouriteCount, recentCount] = await Promise.all([
    orEmpty(() => categories('SELECT * FROM categories WHERE source_id IN (SELECT value FROM json_each($1)) ORDER BY category_name', [sources]), []),
    orEmpty(() => db.query<{ group_id: string; name: string; member_count: number }>(
      `SELECT g.group_id, g.name,
              (SELECT COUNT(*) FROM custom_group_channels m JOIN channels c ON c.stream_id = m.stream_id
                WHERE m.group_id = g.group_id AND ${OF_SOURCES}) AS member_count
         FROM custom_groups g ORDER BY g.display_order`, [sources]), []),
    orEmpty(async () => (await db.query<{ n: number }>(`SELECT COUNT(*) AS n FROM channels c WHERE ${FAVORITE} AND ${OF_SOURCES}`, [sources]))[0]?.n ?? 0, 0),
    orEmpty(async () => (await db.query<{ n: number }>(
      `SELECT COUNT(*) AS n FROM channels c WHERE c.stream_id IN (SELECT value FROM json_each($2)) AND ${OF_SOURCES}`,
      [sources, JSON.stringify(recentIds)]))[0]?.n ?? 0, 0),
  ]);
  const entries: CategoryEntry[] = [
    { category_id: RECENT_KEY, category_name: '🕐 Recently Viewed', source_id: '__virtual__', channel_count: recentCount, enabled: true },
  ];
  for (const group of groups) {
    entries.push({ category_id: group.group_id, category_name: `📂 ${group.name}`, source_id: '__custom_group__', channel_count: group.member_count, enabled: true });
  }
  if (favouriteCount > 0) {
    entries.push({ category_id: FAVORITES_KEY, category_name: '⭐ Favorites', source_id: '__virtual__', channel_count: favouriteCount, enabled: true });
  }
  return [...entries, ...provider.filter(ENABLED_CATEGORY)];
}
