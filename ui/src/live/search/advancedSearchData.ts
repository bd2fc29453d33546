// What the advanced search dialog offers to narrow a search: the enabled
// sources and the custom playlists in the sidebar's order, each with its
// categories (native ones, links, custom categories), their channel counts
// and folders, pinned categories first.
import { db } from '../../data/database';
import { isCategorySortCustomized } from '../categorySortOverrides';
import { PINNED_CATEGORIES_KEY, readPins } from '../collections/pins';
import { listCustomPlaylists } from '../playlists';
import { LINK_PREFIX, PLAYLIST_PREFIX, type SearchSource } from './searchScope';

export interface SearchCategory {
  /** A native category id, or "link:" and a link id. */
  id: string;
  name: string;
  count: number;
  displayOrder: number;
  folderId: string | null;
}

export interface SearchFolder {
  id: string;
  name: string;
}

export interface SearchOwner {
  /** A source id, or "playlist:" and a playlist id. */
  id: string;
  name: string;
  isPlaylist: boolean;
  categories: SearchCategory[];
  folders: SearchFolder[];
}

const NOT_DISABLED = "(enabled IS NULL OR enabled NOT IN (0, '0', 'false'))";

async function orEmpty<T>(read: () => Promise<T[]>): Promise<T[]> {
  try {
    return await read();
  } catch {
    return [];
  }
}

/** Listed owners first in the stored order, the others after them by name. */
export function orderOwners<T extends { id: string; name: string }>(owners: readonly T[], stored: readonly string[]): T[] {
  const rank = new Map(stored.map((id, index) => [id, index] as const));
  return [...owners].sort((a, b) => {
    const x = rank.get(a.id);
    const y = rank.get(b.id);
    if (x !== undefined && y !== undefined) return x - y;
    if (x !== undefined) return -1;
    if (y !== undefined) return 1;
    return a.name.localeCompare(b.name);
  });
}

export async function loadSearchOwners(sources: readonly SearchSource[], categorySortOrder: string): Promise<SearchOwner[]> {
  const sourceIds = JSON.stringify(sources.map((s) => s.id));
  const [playlists, categories, links, folders, channelCounts, placedCounts, orderRow] = await Promise.all([
    orEmpty(listCustomPlaylists),
    orEmpty(() => db.query<{ category_id: string; source_id: string; name: string | null; display_order: number | null; folder_id: string | null }>(
      `SELECT category_id, source_id, COALESCE(NULLIF(alias, ''), category_name) AS name, display_order, folder_id FROM categories
        WHERE source_id IN (SELECT value FROM json_each($1)) AND ${NOT_DISABLED}`, [sourceIds])),
    orEmpty(() => db.query<{ id: number; playlist_id: string; source_id: string; category_id: string; custom_name: string | null; display_order: number | null; folder_id: string | null }>(
      'SELECT id, playlist_id, source_id, category_id, custom_name, display_order, folder_id FROM playlist_category_links ORDER BY display_order, id')),
    orEmpty(() => db.query<{ folder_id: string; playlist_id: string; name: string }>(
      'SELECT folder_id, playlist_id, name FROM category_folders ORDER BY display_order, rowid')),
    orEmpty(() => db.query<{ category_id: string; n: number }>(
      `SELECT CAST(j.value AS TEXT) AS category_id, COUNT(*) AS n
         FROM channels c, json_each(CASE WHEN json_valid(c.category_ids) THEN c.category_ids ELSE '[]' END) AS j
        WHERE (c.enabled IS NULL OR c.enabled NOT IN (0, '0', 'false')) GROUP BY 1`)),
    orEmpty(() => db.query<{ playlist_id: string; parent_category_id: string; n: number }>(
      `SELECT playlist_id, parent_category_id, COUNT(*) AS n FROM playlist_individual_channels
        WHERE parent_category_id IS NOT NULL GROUP BY 1, 2`)),
    orEmpty(() => db.query<{ value: string }>("SELECT value FROM prefs WHERE key = 'sidebar_sources_order'")),
  ]);
  const channels = new Map(channelCounts.map((r) => [r.category_id, Number(r.n)]));
  const placed = new Map(placedCounts.map((r) => [`${r.playlist_id}\u0000${r.parent_category_id}`, Number(r.n)]));
  const placedUnder = (owner: string, parent: string) => placed.get(`${owner}\u0000${parent}`) ?? 0;
  const categoryName = new Map(categories.map((c) => [c.category_id, c.name ?? c.category_id]));
  const pins = new Set(readPins(PINNED_CATEGORIES_KEY));

  const owners: SearchOwner[] = [
    ...sources.map((s) => ({ id: s.id, name: s.name ?? s.id, isPlaylist: false, categories: [], folders: [] })),
    ...playlists.map((p) => ({ id: `${PLAYLIST_PREFIX}${p.id}`, name: p.name, isPlaylist: true, categories: [], folders: [] })),
  ];
  const byOwner = new Map<string, SearchOwner>(owners.map((o) => [o.isPlaylist ? o.id.slice(PLAYLIST_PREFIX.length) : o.id, o]));
  for (const category of categories) {
    byOwner.get(category.source_id)?.categories.push({
      id: category.category_id,
      name: category.name ?? category.category_id,
      count: (channels.get(category.category_id) ?? 0) + placedUnder(category.source_id, category.category_id),
      displayOrder: category.display_order ?? 0,
      folderId: category.folder_id,
    });
  }
  for (const link of links) {
    const native = link.source_id !== 'custom' && !String(link.category_id).startsWith('custom:');
    byOwner.get(link.playlist_id)?.categories.push({
      id: `${LINK_PREFIX}${link.id}`,
      name: link.custom_name || categoryName.get(link.category_id) || link.category_id,
      count: placedUnder(link.playlist_id, `${LINK_PREFIX}${link.id}`) + placedUnder(link.playlist_id, link.category_id)
        + (native ? channels.get(link.category_id) ?? 0 : 0),
      displayOrder: link.display_order ?? 0,
      folderId: link.folder_id,
    });
  }
  for (const folder of folders) byOwner.get(folder.playlist_id)?.folders.push({ id: folder.folder_id, name: folder.name });

  for (const [ownerKey, owner] of byOwner) {
    const alphabetical = categorySortOrder === 'alphabetical' && !isCategorySortCustomized(owner.id);
    const pinned = (c: SearchCategory) => pins.has(`${ownerKey}:${c.id}`);
    owner.categories.sort((a, b) => {
      const pin = Number(pinned(b)) - Number(pinned(a));
      if (pin !== 0) return pin;
      if (!alphabetical && a.displayOrder !== b.displayOrder) return a.displayOrder - b.displayOrder;
      return a.name.localeCompare(b.name);
    });
  }
  let stored: string[] = [];
  try {
    const parsed: unknown = JSON.parse(orderRow[0]?.value ?? '[]');
    if (Array.isArray(parsed)) stored = parsed.filter((id): id is string => typeof id === 'string');
  } catch {
    // An unreadable order is no order.
  }
  return orderOwners(owners, stored);
}
