// The numbers and names the category sidebar shows, read in one go: the
// enabled sources with their enabled categories and channel counts, the
// custom groups, and the counts of the fixed entries.
import { db } from '../data/database';
import { listCustomPlaylists } from './playlists';
import { loadSourcesOrder } from './sidebarOrder';
import { getRecentChannels } from './recentChannels';
import type { Source } from '../common/settings/source';
import type { SidebarFolder, SidebarLink, SidebarPlaylist, SidebarSource } from './sidebarRows';

export interface SidebarData {
  sources: SidebarSource[];
  playlists: SidebarPlaylist[];
  groups: { id: string; name: string; count: number }[];
  allCount: number;
  favoriteCount: number;
  watchlistCount: number;
  recentCount: number;
  /** The user's order of sources and playlists (`sidebar_sources_order`); null when none. */
  sourcesOrder: string[] | null;
}

export const EMPTY_SIDEBAR: SidebarData = { sources: [], playlists: [], groups: [], allCount: 0, favoriteCount: 0, watchlistCount: 0, recentCount: 0, sourcesOrder: null };

async function orEmpty<T>(read: () => Promise<T>, empty: T): Promise<T> {
  try {
    return await read();
  } catch {
    return empty;
  }
}

const FAVORITE = '(c.is_favorite = 1 OR c.is_favorite = true)';
const NOT_DISABLED = "(c.enabled IS NULL OR c.enabled NOT IN (0, '0', 'false'))";

export async function loadSidebarData(): Promise<SidebarData> {
  const all = ((await window.storage?.getSources())?.data ?? []) as Source[];
  const enabled = all.filter((s) => s.enabled !== false);
  const ids = JSON.stringify(enabled.map((s) => s.id));
  const recentIds = JSON.stringify(getRecentChannels().map((r) => r.streamId).filter((id) => typeof id === 'string'));
  const [categories, counts, favourites, groups, watchlist, recent, playlists, links, added, folders, sourcesOrder] = await Promise.all([
    orEmpty(() => db.query<{ category_id: string; category_name: string | null; alias: string | null; source_id: string; display_order: number | null; enabled: unknown; folder_id: string | null }>(
      'SELECT category_id, category_name, alias, source_id, display_order, enabled, folder_id FROM categories WHERE source_id IN (SELECT value FROM json_each($1))', [ids]), []),
    orEmpty(() => db.query<{ category_id: string; n: number }>(
      `SELECT cc.category_id, COUNT(*) AS n FROM channel_categories cc JOIN channels c ON c.stream_id = cc.stream_id
        WHERE cc.source_id IN (SELECT value FROM json_each($1)) AND ${NOT_DISABLED} GROUP BY cc.category_id`, [ids]), []),
    orEmpty(() => db.query<{ source_id: string; n: number }>(
      `SELECT c.source_id, COUNT(*) AS n FROM channels c WHERE ${FAVORITE} AND c.source_id IN (SELECT value FROM json_each($1)) GROUP BY c.source_id`, [ids]), []),
    orEmpty(() => db.query<{ group_id: string; name: string; n: number }>(
      `SELECT g.group_id, g.name, (SELECT COUNT(*) FROM custom_group_channels m JOIN channels c ON c.stream_id = m.stream_id
          WHERE m.group_id = g.group_id AND c.source_id IN (SELECT value FROM json_each($1))) AS n
         FROM custom_groups g ORDER BY g.display_order`, [ids]), []),
    orEmpty(async () => (await db.query<{ n: number }>('SELECT COUNT(*) AS n FROM watchlist WHERE source_id IN (SELECT value FROM json_each($1))', [ids]))[0]?.n ?? 0, 0),
    orEmpty(async () => (await db.query<{ n: number }>(
      'SELECT COUNT(*) AS n FROM channels c WHERE c.stream_id IN (SELECT value FROM json_each($2)) AND c.source_id IN (SELECT value FROM json_each($1))', [ids, recentIds]))[0]?.n ?? 0, 0),
    orEmpty(listCustomPlaylists, []),
    orEmpty(() => db.query<{ id: number; playlist_id: string; category_id: string; custom_name: string | null; display_order: number | null; folder_id: string | null }>(
      'SELECT id, playlist_id, category_id, custom_name, display_order, folder_id FROM playlist_category_links'), []),
    // Channels placed under a category count only when the category does not hold them itself
    // (a stored order places every channel of the category, and those are counted already).
    orEmpty(() => db.query<{ playlist_id: string; parent_category_id: string | null; n: number }>(
      `SELECT p.playlist_id, p.parent_category_id, COUNT(*) AS n
         FROM playlist_individual_channels p
         LEFT JOIN playlist_category_links l ON p.parent_category_id = 'link:' || l.id
         LEFT JOIN channels c ON c.stream_id = p.stream_id
        WHERE p.parent_category_id IS NULL OR c.stream_id IS NULL OR COALESCE(l.source_id, '') = 'custom'
           OR c.source_id IS NOT COALESCE(l.source_id, p.playlist_id)
           OR NOT EXISTS (SELECT 1 FROM json_each(CASE WHEN json_valid(c.category_ids) THEN c.category_ids ELSE '[]' END) AS m
                           WHERE m.value = COALESCE(l.category_id, p.parent_category_id))
        GROUP BY p.playlist_id, p.parent_category_id`), []),
    orEmpty(() => db.query<{ folder_id: string; playlist_id: string; name: string; display_order: number | null }>(
      'SELECT folder_id, playlist_id, name, display_order FROM category_folders'), []),
    loadSourcesOrder(),
  ]);
  const countOf = new Map(counts.map((r) => [r.category_id, Number(r.n) || 0]));
  const bySource = new Map<string, SidebarSource>();
  for (const source of enabled) bySource.set(source.id, { id: source.id, name: source.name || source.id, categories: [], favoriteCount: 0 });
  for (const row of categories) {
    if (row.enabled === false || row.enabled === 0 || row.enabled === '0' || row.enabled === 'false') continue;
    bySource.get(row.source_id)?.categories.push({
      id: row.category_id,
      name: row.category_name ?? row.category_id,
      alias: row.alias,
      displayOrder: row.display_order,
      count: countOf.get(row.category_id) ?? 0,
      folderId: row.folder_id,
    });
  }
  for (const row of favourites) {
    const source = bySource.get(row.source_id);
    if (source !== undefined) source.favoriteCount = Number(row.n) || 0;
  }
  const categoryName = new Map(categories.map((c) => [c.category_id, c.alias || c.category_name || c.category_id]));
  const addedTo = (ownerId: string, parent: string | null) =>
    Number(added.find((a) => a.playlist_id === ownerId && a.parent_category_id === parent)?.n) || 0;
  // The categories linked under an owner (a source or a playlist) and the folders it holds.
  const linksOf = (ownerId: string): SidebarLink[] => links
    .filter((l) => l.playlist_id === ownerId)
    .map((l) => ({
      id: String(l.id),
      name: l.custom_name || categoryName.get(l.category_id) || l.category_id,
      displayOrder: l.display_order,
      count: (countOf.get(l.category_id) ?? 0) + addedTo(ownerId, `link:${l.id}`),
      folderId: l.folder_id,
    }));
  const foldersOf = (ownerId: string): SidebarFolder[] => folders
    .filter((f) => f.playlist_id === ownerId)
    .map((f) => ({ id: f.folder_id, name: f.name, displayOrder: f.display_order }));
  for (const source of bySource.values()) {
    source.links = linksOf(source.id);
    source.folders = foldersOf(source.id);
    source.individualCount = addedTo(source.id, null);
  }
  const sources = [...bySource.values()].filter((s) => s.categories.length > 0 || (s.links?.length ?? 0) > 0);
  const playlistRows: SidebarPlaylist[] = playlists.map((p) => ({
    id: p.id,
    name: p.name,
    links: linksOf(p.id),
    individualCount: addedTo(p.id, null),
    folders: foldersOf(p.id),
  }));
  return {
    sources,
    playlists: playlistRows,
    groups: groups.map((g) => ({ id: g.group_id, name: g.name, count: Number(g.n) || 0 })),
    allCount: sources.reduce((sum, s) => sum + s.categories.reduce((n, c) => n + c.count, 0), 0),
    favoriteCount: favourites.reduce((sum, r) => sum + (Number(r.n) || 0), 0),
    watchlistCount: Number(watchlist) || 0,
    recentCount: Number(recent) || 0,
    sourcesOrder,
  };
}
