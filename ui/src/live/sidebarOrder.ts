// Dropping a row of the category tree onto another: sources and playlists
// move among themselves, categories and links only within their owner. A
// drop across owners, or between a header and an item, is no move at all and
// writes nothing. A move is written in one transaction, so a failure keeps
// the old order whole, and the owner is marked as arranged by hand (no longer
// sorted by name) only once the new order is stored.
import { db } from '../data/database';
import { categoryBatchStatements } from '../data/operations';
import { setCategorySortCustomized } from './categorySortOverrides';
import { linkOrderStatement } from './playlists';
import type { SidebarRow } from './sidebarRows';

export const SOURCES_ORDER_PREF = 'sidebar_sources_order';
const PLAYLIST_KEY_PREFIX = 'playlist:';

type OwnerRow = Extract<SidebarRow, { kind: 'source' | 'playlist' }>;
type ItemRow = Extract<SidebarRow, { kind: 'category' | 'link' }>;

export type SidebarMove =
  | { kind: 'owners'; keys: string[] }
  | { kind: 'items'; ownerId: string; items: ItemRow[] };

const isOwner = (row: SidebarRow | undefined): row is OwnerRow => row?.kind === 'source' || row?.kind === 'playlist';
const isItem = (row: SidebarRow | undefined): row is ItemRow => row?.kind === 'category' || row?.kind === 'link';
const ownerOf = (row: ItemRow) => (row.kind === 'category' ? row.sourceId : row.playlistId);

function moved<T>(list: readonly T[], from: T, to: T): T[] {
  const next = list.filter((entry) => entry !== from);
  next.splice(next.indexOf(to) + (list.indexOf(from) < list.indexOf(to) ? 1 : 0), 0, from);
  return next;
}

/** What dropping the row at `from` on the row at `to` changes; null when the drop does nothing. */
export function planSidebarMove(rows: readonly SidebarRow[], from: number, to: number): SidebarMove | null {
  const source = rows[from];
  const target = rows[to];
  if (from === to || source === undefined || target === undefined) return null;
  if (isOwner(source) && isOwner(target)) {
    return { kind: 'owners', keys: moved(rows.filter(isOwner), source, target).map((row) => row.key) };
  }
  if (isItem(source) && isItem(target) && ownerOf(source) === ownerOf(target)) {
    const ownerId = ownerOf(source);
    return { kind: 'items', ownerId, items: moved(rows.filter((row): row is ItemRow => isItem(row) && ownerOf(row) === ownerId), source, target) };
  }
  return null;
}

/** Stores a move; throws, with nothing changed, when the write fails. */
export async function applySidebarMove(move: SidebarMove): Promise<void> {
  if (move.kind === 'owners') {
    const playlistIds = move.keys.filter((key) => key.startsWith(PLAYLIST_KEY_PREFIX)).map((key) => key.slice(PLAYLIST_KEY_PREFIX.length));
    await db.transaction(async (connection) => {
      await connection.execute('INSERT INTO prefs (key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE SET value = excluded.value',
        [SOURCES_ORDER_PREF, JSON.stringify(move.keys)]);
      await connection.execute(
        `UPDATE custom_playlists SET display_order = (SELECT MIN(CAST(l.key AS INTEGER)) FROM json_each($1) AS l WHERE l.value = playlist_id)
          WHERE playlist_id IN (SELECT value FROM json_each($1))`, [JSON.stringify(playlistIds)]);
    });
    for (const table of ['prefs', 'custom_playlists']) db.events.notify(table, 'update');
    return;
  }
  // A category keeps its folder: only its position changes.
  const categories = move.items.flatMap((row, index) => (row.kind === 'category' ? [{ categoryId: row.categoryId, displayOrder: index }] : []));
  const links = move.items.flatMap((row, index) => (row.kind === 'link' ? [[Number(row.linkId), index] as const] : []));
  const statements = [...categoryBatchStatements(categories), ...(links.length > 0 ? [linkOrderStatement(links)] : [])];
  await db.transaction(async (connection) => {
    for (const { sql, params } of statements) await connection.execute(sql, params);
  });
  for (const table of ['categories', 'playlist_category_links']) db.events.notify(table, 'update');
  setCategorySortCustomized(move.ownerId, true);
}

/** The stored top-level order; null when none is stored or it cannot be read. */
export async function loadSourcesOrder(): Promise<string[] | null> {
  try {
    const [row] = await db.query<{ value: string }>('SELECT value FROM prefs WHERE key = $1', [SOURCES_ORDER_PREF]);
    const parsed: unknown = JSON.parse(row?.value ?? 'null');
    return Array.isArray(parsed) ? parsed.filter((id): id is string => typeof id === 'string') : null;
  } catch {
    return null;
  }
}
