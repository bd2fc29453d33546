// Custom playlists, their linked and custom categories, individually added
// channels and category folders. The same rows under a source id extend that
// source. A check-then-write (existence, "highest order + 1") runs inside one
// transaction, so two writers never number alike or place a channel twice,
// and an order save is one statement: it lands whole or not at all.
import type { SqlConnection, SqlValue } from '../bridge/sql';
import { db } from '../data/database';

const CUSTOM_SOURCE = 'custom';
const CUSTOM_CATEGORY_PREFIX = 'custom:';

async function highest(connection: SqlConnection, sql: string, params: (string | null)[]): Promise<number> {
  const [row] = await connection.select<{ top: number | null }>(sql, params);
  return row?.top ?? -1;
}

function write<T>(tables: readonly string[], fn: (connection: SqlConnection) => Promise<T>): Promise<T> {
  return db.transaction(fn).then((result) => {
    for (const table of tables) db.events.notify(table, 'update');
    return result;
  });
}

function writeOne(tables: readonly string[], sql: string, params: SqlValue[]): Promise<void> {
  return write(tables, async (c) => {
    await c.execute(sql, params);
  });
}

// The index of each listed id becomes its order; ids are one JSON array, and a
// repeated id keeps its first place.
const INDEX_IN_LIST = (column: string) =>
  `(SELECT MIN(CAST(l.key AS INTEGER)) FROM json_each($1) AS l WHERE l.value = ${column})`;

export interface CustomPlaylist {
  id: string;
  name: string;
}

/**
 * The custom playlists in the order the user arranged them (a name settles a
 * tie). Every menu, list and search reads them here, so they all show the
 * playlists alike.
 */
export async function listCustomPlaylists(): Promise<CustomPlaylist[]> {
  const rows = await db.query<{ playlist_id: string; name: string }>('SELECT playlist_id, name FROM custom_playlists ORDER BY display_order, name');
  return rows.map((row) => ({ id: row.playlist_id, name: row.name }));
}

/** One custom playlist by id; null when the id names none (a real source, or a playlist deleted meanwhile). */
export async function getCustomPlaylist(playlistId: string): Promise<CustomPlaylist | null> {
  const [row] = await db.query<{ playlist_id: string; name: string }>('SELECT playlist_id, name FROM custom_playlists WHERE playlist_id = $1', [playlistId]);
  return row === undefined ? null : { id: row.playlist_id, name: row.name };
}

/** A place a category or channel can be added to: a custom playlist or a real source. */
export interface PlaylistTarget {
  id: string;
  name: string;
  isSource: boolean;
}

/** The custom playlists, then the given sources, as the "add to" menus list them. */
export async function listPlaylistTargets(sources: readonly { id: string; name?: string }[]): Promise<PlaylistTarget[]> {
  const playlists = await listCustomPlaylists();
  return [
    ...playlists.map((p) => ({ id: p.id, name: p.name, isSource: false })),
    ...sources.map((s) => ({ id: s.id, name: s.name ?? s.id, isSource: true })),
  ];
}

export async function createPlaylist(name: string): Promise<string> {
  const id = crypto.randomUUID();
  await write(['custom_playlists'], async (c) => {
    const [row] = await c.select<{ n: number }>('SELECT COUNT(*) AS n FROM custom_playlists');
    await c.execute('INSERT INTO custom_playlists (playlist_id, name, display_order, created_at) VALUES ($1, $2, $3, $4)', [id, name, row.n, Date.now()]);
  });
  return id;
}

export function renamePlaylist(playlistId: string, name: string): Promise<void> {
  return writeOne(['custom_playlists'], 'UPDATE custom_playlists SET name = $1 WHERE playlist_id = $2', [name, playlistId]);
}

/** Deletes the playlist with its links, channels and folders: nothing else could ever show its folders again. */
export function deletePlaylist(playlistId: string): Promise<void> {
  return write(['playlist_category_links', 'playlist_individual_channels', 'category_folders', 'custom_playlists'], async (c) => {
    await c.execute('DELETE FROM playlist_category_links WHERE playlist_id = $1', [playlistId]);
    await c.execute('DELETE FROM playlist_individual_channels WHERE playlist_id = $1', [playlistId]);
    await c.execute('DELETE FROM category_folders WHERE playlist_id = $1', [playlistId]);
    await c.execute('DELETE FROM custom_playlists WHERE playlist_id = $1', [playlistId]);
  });
}

export function reorderPlaylists(playlistIds: readonly string[]): Promise<void> {
  return writeOne(['custom_playlists'], 
      `UPDATE custom_playlists SET display_order = ${INDEX_IN_LIST('playlist_id')}
        WHERE playlist_id IN (SELECT value FROM json_each($1))`,
      [JSON.stringify(playlistIds)],
    );
}

async function addLink(ownerId: string, sourceId: string, categoryId: string, customName: string | null): Promise<number> {
  return write(['playlist_category_links'], async (c) => {
    if (customName === null) {
      const [existing] = await c.select<{ id: number }>(
        'SELECT id FROM playlist_category_links WHERE playlist_id = $1 AND category_id = $2 ORDER BY id LIMIT 1', [ownerId, categoryId]);
      if (existing !== undefined) return existing.id;
    }
    const order = (await highest(c, 'SELECT MAX(display_order) AS top FROM playlist_category_links WHERE playlist_id = $1', [ownerId])) + 1;
    const result = await c.execute(
      'INSERT INTO playlist_category_links (playlist_id, source_id, category_id, custom_name, display_order, added_at) VALUES ($1, $2, $3, $4, $5, $6)',
      [ownerId, sourceId, categoryId, customName, order, Date.now()],
    );
    return Number(result.lastInsertId);
  });
}

/** Links a category under the owner once; a second call returns the first link. */
export function addCategoryToPlaylist(ownerId: string, sourceId: string, categoryId: string): Promise<number> {
  return addLink(ownerId, sourceId, categoryId, null);
}

export function addCustomCategoryToPlaylist(ownerId: string, name: string): Promise<number> {
  return addLink(ownerId, CUSTOM_SOURCE, CUSTOM_CATEGORY_PREFIX + crypto.randomUUID(), name);
}

/** Removes the link; channels placed under it stay. */
export function removeCategoryFromPlaylist(linkId: number): Promise<void> {
  return writeOne(['playlist_category_links'], 'DELETE FROM playlist_category_links WHERE id = $1', [linkId]);
}

export async function renameCategoryLink(linkId: number, name: string | null | undefined): Promise<void> {
  if (!name) return;
  await writeOne(['playlist_category_links'], 'UPDATE playlist_category_links SET custom_name = $1 WHERE id = $2', [name, linkId]);
}

export function addIndividualChannelToPlaylist(ownerId: string, streamId: string): Promise<void> {
  return addMultipleIndividualChannelsToPlaylist(ownerId, [streamId]);
}

/** Adds loose channels the owner does not hold yet, numbered on in the given order. */
export function addMultipleIndividualChannelsToPlaylist(ownerId: string, streamIds: readonly string[]): Promise<void> {
  return write(['playlist_individual_channels'], async (c) => {
    const start = (await highest(c, 'SELECT MAX(display_order) AS top FROM playlist_individual_channels WHERE playlist_id = $1', [ownerId])) + 1;
    await c.execute(
      `INSERT OR IGNORE INTO playlist_individual_channels (playlist_id, stream_id, parent_category_id, display_order, added_at)
       SELECT $1, i.value, NULL, $2 + ROW_NUMBER() OVER (ORDER BY i.key) - 1, $3
         FROM json_each($4) AS i
        WHERE i.value NOT IN (SELECT stream_id FROM playlist_individual_channels WHERE playlist_id = $1)
          AND i.key = (SELECT MIN(d.key) FROM json_each($4) AS d WHERE d.value = i.value)`,
      [ownerId, start, Date.now(), JSON.stringify(streamIds)],
    );
  });
}

export function removeIndividualChannelFromPlaylist(ownerId: string, streamId: string): Promise<void> {
  return writeOne(['playlist_individual_channels'], 'DELETE FROM playlist_individual_channels WHERE playlist_id = $1 AND stream_id = $2', [ownerId, streamId]);
}

export function reorderPlaylistIndividualChannels(ownerId: string, streamIds: readonly string[]): Promise<void> {
  return writeOne(['playlist_individual_channels'], 
      `UPDATE playlist_individual_channels SET display_order = ${INDEX_IN_LIST('stream_id')}
        WHERE playlist_id = $2 AND stream_id IN (SELECT value FROM json_each($1))`,
      [JSON.stringify(streamIds), ownerId],
    );
}

export function addChannelToCategory(ownerId: string, parentCategoryId: string, streamId: string): Promise<void> {
  return addChannelsToCategory(ownerId, parentCategoryId, [streamId]);
}

/**
 * Places channels under a category of the owner, numbered on within it. A
 * channel the owner holds under another parent moves here, so the owner still
 * holds each channel once.
 */
export async function addChannelsToCategory(ownerId: string, parentCategoryId: string, streamIds: readonly string[]): Promise<void> {
  if (streamIds.length === 0) return;
  await write(['playlist_individual_channels'], async (c) => {
    const start = (await highest(
      c, 'SELECT MAX(display_order) AS top FROM playlist_individual_channels WHERE playlist_id = $1 AND parent_category_id = $2',
      [ownerId, parentCategoryId])) + 1;
    await c.execute(
      `INSERT INTO playlist_individual_channels (playlist_id, stream_id, parent_category_id, display_order, added_at)
       SELECT $1, i.value, $2, $3 + ROW_NUMBER() OVER (ORDER BY i.key) - 1, $4
         FROM json_each($5) AS i
        WHERE i.value NOT IN (SELECT stream_id FROM playlist_individual_channels WHERE playlist_id = $1 AND parent_category_id = $2)
          AND i.key = (SELECT MIN(d.key) FROM json_each($5) AS d WHERE d.value = i.value)
       ON CONFLICT (playlist_id, stream_id) DO UPDATE SET
         parent_category_id = excluded.parent_category_id, display_order = excluded.display_order, added_at = excluded.added_at`,
      [ownerId, parentCategoryId, start, Date.now(), JSON.stringify(streamIds)],
    );
  });
}

export function removeChannelFromCategory(ownerId: string, parentCategoryId: string, streamId: string): Promise<void> {
  return writeOne(['playlist_individual_channels'], 
      'DELETE FROM playlist_individual_channels WHERE playlist_id = $1 AND parent_category_id = $2 AND stream_id = $3',
      [ownerId, parentCategoryId, streamId],
    );
}

export async function createCategoryFolder(ownerId: string, name: string): Promise<string> {
  const id = crypto.randomUUID();
  await write(['category_folders'], async (c) => {
    const order = (await highest(c, 'SELECT MAX(display_order) AS top FROM category_folders WHERE playlist_id = $1', [ownerId])) + 1;
    await c.execute('INSERT INTO category_folders (folder_id, playlist_id, name, display_order, created_at) VALUES ($1, $2, $3, $4, $5)',
      [id, ownerId, name, order, Date.now()]);
  });
  return id;
}

export function renameCategoryFolder(folderId: string, name: string): Promise<void> {
  return writeOne(['category_folders'], 'UPDATE category_folders SET name = $1 WHERE folder_id = $2', [name, folderId]);
}

/** Deletes the folder; its categories and links return to root level. */
export function deleteCategoryFolder(folderId: string): Promise<void> {
  return write(['categories', 'playlist_category_links', 'category_folders'], async (c) => {
    await c.execute('UPDATE categories SET folder_id = NULL WHERE folder_id = $1', [folderId]);
    await c.execute('UPDATE playlist_category_links SET folder_id = NULL WHERE folder_id = $1', [folderId]);
    await c.execute('DELETE FROM category_folders WHERE folder_id = $1', [folderId]);
  });
}

export function assignCategoryToFolder(isLink: boolean, id: string | number, folderId: string | null | undefined): Promise<void> {
  return write(['categories', 'playlist_category_links'], async (c) => {
    if (isLink) await c.execute('UPDATE playlist_category_links SET folder_id = $1 WHERE id = $2', [folderId ?? null, Number(id)]);
    else await c.execute('UPDATE categories SET folder_id = $1 WHERE category_id = $2', [folderId ?? null, String(id)]);
  });
}

export function reorderCategoryFolders(orders: readonly { folderId: string; displayOrder: number }[]): Promise<void> {
  return write(['category_folders'], async (c) => {
    for (const { folderId, displayOrder } of orders) {
      await c.execute('UPDATE category_folders SET display_order = $1 WHERE folder_id = $2', [displayOrder, folderId]);
    }
  });
}

/** Drops the user's additions to a real source and restores its provider category order; folders stay. */
export function revertRealSourceToDefault(sourceId: string): Promise<void> {
  return write(['playlist_category_links', 'playlist_individual_channels', 'categories'], async (c) => {
    await c.execute('DELETE FROM playlist_category_links WHERE playlist_id = $1', [sourceId]);
    await c.execute('DELETE FROM playlist_individual_channels WHERE playlist_id = $1', [sourceId]);
    await c.execute('UPDATE categories SET display_order = NULL WHERE source_id = $1', [sourceId]);
  });
}

export interface PlaylistStatement {
  sql: string;
  params: SqlValue[];
}

/**
 * The stored channel order of one category under an owner, as statements for
 * the caller's own transaction: the owner's rows under that parent go and one
 * row per listed channel takes their place, numbered by position. Listing
 * every channel keeps a channel the provider adds later after all of them.
 */
export function placedChannelOrderStatements(ownerId: string, parentKey: string, streamIds: readonly string[], now = Date.now()): PlaylistStatement[] {
  return [
    { sql: 'DELETE FROM playlist_individual_channels WHERE playlist_id = $1 AND parent_category_id = $2', params: [ownerId, parentKey] },
    {
      sql: `INSERT INTO playlist_individual_channels (playlist_id, stream_id, parent_category_id, display_order, added_at)
       SELECT $1, i.value, $2, CAST(i.key AS INTEGER), $3
         FROM json_each($4) AS i
        WHERE i.key = (SELECT MIN(d.key) FROM json_each($4) AS d WHERE d.value = i.value)
       ON CONFLICT (playlist_id, stream_id) DO UPDATE SET
         parent_category_id = excluded.parent_category_id, display_order = excluded.display_order, added_at = excluded.added_at`,
      params: [ownerId, parentKey, now, JSON.stringify(streamIds)],
    },
  ];
}

/** Each listed link's order, in one statement: `[link id, order]` pairs; a link deleted meanwhile stays deleted. */
export function linkOrderStatement(orders: readonly (readonly [number, number])[]): PlaylistStatement {
  return {
    sql: `UPDATE playlist_category_links
             SET display_order = (SELECT json_extract(p.value, '$[1]') FROM json_each($1) AS p WHERE json_extract(p.value, '$[0]') = playlist_category_links.id)
           WHERE id IN (SELECT json_extract(p.value, '$[0]') FROM json_each($1) AS p)`,
    params: [JSON.stringify(orders)],
  };
}

export interface LinkArrangement {
  id: number;
  displayOrder: number;
  folderId: string | null;
  /** Left out: the stored name stays; null clears it. */
  customName?: string | null;
}

/** Order, folder and (when given) name of category links, for the caller's own transaction. A link deleted meanwhile stays deleted. */
export function linkArrangementStatements(links: readonly LinkArrangement[]): PlaylistStatement[] {
  return links.map((link) => link.customName === undefined
    ? { sql: 'UPDATE playlist_category_links SET display_order = $1, folder_id = $2 WHERE id = $3', params: [link.displayOrder, link.folderId, link.id] }
    : {
        sql: 'UPDATE playlist_category_links SET display_order = $1, folder_id = $2, custom_name = $3 WHERE id = $4',
        params: [link.displayOrder, link.folderId, link.customName === '' ? null : link.customName, link.id],
      });
}
