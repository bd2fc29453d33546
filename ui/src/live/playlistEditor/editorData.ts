// The reads and writes of the playlist editor and the playlist list. Every
// action writes at once; an order is one transaction, so it lands whole.
import type { Source } from '../../common/settings/source';
import { db } from '../../data/database';
import { buildLikeClause } from '../../data/searchTerms';
import { categoryBatchStatements, updateCategoryAlias } from '../../data/operations';
import { setCategorySortCustomized } from '../categorySortOverrides';
import { channelsByIds } from '../channelLists';
import { isEnabled, parseCategoryIds, type ChannelRow } from '../channelOrder';
import { compareNames, LINK_KEY_PREFIX } from '../managers/managerData';
import { addChannelsToCategory, getCustomPlaylist, linkOrderStatement, listCustomPlaylists, placedChannelOrderStatements, renameCategoryLink } from '../playlists';
import { applySidebarMove, loadSourcesOrder } from '../sidebarOrder';
import { INDIVIDUAL_KEY_PREFIX, mergeCategoryChannels, orderWithStored, storedOrderOf } from './channelMerge';

export const PLAYLIST_KEY_PREFIX = 'playlist:';
const CUSTOM_SOURCE = 'custom';
const NOT_DISABLED = "(enabled IS NULL OR enabled NOT IN (0, '0', 'false'))";
const IN_CATEGORY = "EXISTS (SELECT 1 FROM json_each(CASE WHEN json_valid(category_ids) THEN category_ids ELSE '[]' END) AS m WHERE m.value = $2)";
export const SEARCH_LIMIT = 100;

export interface EditorOwner {
  isPlaylist: boolean;
  sourceType: string | null;
}

/** Whether the owner is a custom playlist and, for a real source, its type. */
export async function loadEditorOwner(ownerId: string, sources: readonly Source[]): Promise<EditorOwner> {
  if ((await getCustomPlaylist(ownerId)) !== null) return { isPlaylist: true, sourceType: null };
  return { isPlaylist: false, sourceType: (sources.find((s) => s.id === ownerId)?.type as string | undefined) ?? null };
}

export const canExport = (owner: EditorOwner) => owner.sourceType !== 'stalker';

export interface Block {
  /** The category id, or `link:` and the link id: the parent key of its stored channels. */
  key: string;
  kind: 'native' | 'link';
  linkId: number | null;
  sourceId: string;
  categoryId: string;
  name: string;
  /** The provider's name shown as "(orig: …)" when the user renamed the block. */
  original: string | null;
  order: number;
  folderId: string | null;
  enabled: boolean;
}

export interface Folder {
  id: string;
  name: string;
}

interface LinkRow {
  id: number;
  source_id: string;
  category_id: string;
  custom_name: string | null;
  display_order: number | null;
  folder_id: string | null;
  alias: string | null;
  category_name: string | null;
}

/** The owner's blocks sorted by order, then name: a source's own categories and every link. */
export async function loadBlocks(ownerId: string, isPlaylist: boolean): Promise<Block[]> {
  const [natives, links] = await Promise.all([
    isPlaylist ? [] : db.query<{ category_id: string; category_name: string | null; alias: string | null; display_order: number | null; folder_id: string | null; enabled: unknown }>(
      'SELECT category_id, category_name, alias, display_order, folder_id, enabled FROM categories WHERE source_id = $1', [ownerId]),
    db.query<LinkRow>(
      `SELECT l.id, l.source_id, l.category_id, l.custom_name, l.display_order, l.folder_id, c.alias, c.category_name
         FROM playlist_category_links l LEFT JOIN categories c ON c.category_id = l.category_id WHERE l.playlist_id = $1`, [ownerId]),
  ]);
  const blocks: Block[] = [
    ...natives.map((c) => ({
      key: c.category_id, kind: 'native' as const, linkId: null, sourceId: ownerId, categoryId: c.category_id,
      name: c.alias || c.category_name || c.category_id, original: c.alias ? c.category_name : null,
      order: c.display_order ?? 0, folderId: c.folder_id, enabled: isEnabled(c),
    })),
    ...links.map((l) => ({
      key: `${LINK_KEY_PREFIX}${l.id}`, kind: 'link' as const, linkId: l.id, sourceId: l.source_id, categoryId: l.category_id,
      name: l.custom_name || l.alias || l.category_name || l.category_id,
      original: l.custom_name && l.source_id !== CUSTOM_SOURCE ? l.category_id : null,
      order: l.display_order ?? 0, folderId: l.folder_id, enabled: true,
    })),
  ];
  return blocks.sort((a, b) => a.order - b.order || compareNames(a.name, b.name));
}

export async function loadFolders(ownerId: string): Promise<Folder[]> {
  const rows = await db.query<{ folder_id: string; name: string }>(
    'SELECT folder_id, name FROM category_folders WHERE playlist_id = $1 ORDER BY display_order, name', [ownerId]);
  return rows.map((r) => ({ id: r.folder_id, name: r.name }));
}

async function channelsWhere(sql: string, params: string[]): Promise<ChannelRow[]> {
  return db.channels.normalize(await db.query(`SELECT * FROM channels WHERE ${sql} ORDER BY rowid`, params)) as ChannelRow[];
}

/** Every channel of a category of a source (hidden ones too); a custom category has none of its own. */
export function categoryChannels(sourceId: string, categoryId: string): Promise<ChannelRow[]> {
  if (sourceId === CUSTOM_SOURCE) return Promise.resolve([]);
  return channelsWhere(`source_id = $1 AND ${IN_CATEGORY}`, [sourceId, categoryId]);
}

export interface BlockChannel {
  channel: ChannelRow;
  /** A channel of the block's own category the user never placed: read-only here. */
  dynamic: boolean;
}

/** A block's channels: the stored ones first (manual unless they belong to the block's own category), then the dynamic rest. */
export async function loadBlockChannels(ownerId: string, block: Block): Promise<BlockChannel[]> {
  const own = await categoryChannels(block.sourceId, block.categoryId);
  const stored = await storedOrderOf(ownerId, block.key);
  const storedSet = new Set(stored);
  const belongs = (c: ChannelRow) => block.sourceId !== CUSTOM_SOURCE && c.source_id === block.sourceId && parseCategoryIds(c.category_ids).includes(block.categoryId);
  return (await orderWithStored(own, stored)).map((channel) => ({
    channel,
    dynamic: !storedSet.has(channel.stream_id) || belongs(channel),
  }));
}

/** The owner's loose channels in their stored order. */
export async function loadLooseChannels(ownerId: string): Promise<ChannelRow[]> {
  const rows = await db.query<{ stream_id: string }>(
    'SELECT stream_id FROM playlist_individual_channels WHERE playlist_id = $1 AND parent_category_id IS NULL ORDER BY display_order, id', [ownerId]);
  return channelsByIds(rows.map((r) => r.stream_id));
}

/** Each block's position becomes its order, in one transaction; the owner counts as arranged by hand from then on. */
export async function saveBlockOrder(ownerId: string, blocks: readonly Block[]): Promise<void> {
  const natives = blocks.flatMap((b, index) => (b.kind === 'native' ? [{ categoryId: b.categoryId, displayOrder: index }] : []));
  const links = blocks.flatMap((b, index) => (b.linkId !== null ? [[b.linkId, index] as const] : []));
  const statements = [...categoryBatchStatements(natives), ...(links.length > 0 ? [linkOrderStatement(links)] : [])];
  await db.transaction(async (connection) => {
    for (const { sql, params } of statements) await connection.execute(sql, params);
  });
  for (const table of ['categories', 'playlist_category_links']) db.events.notify(table, 'update');
  setCategorySortCustomized(ownerId, true);
}

/** The whole list of a block (manual and dynamic) stored as the owner's order under it, in one transaction. */
export async function saveBlockChannelOrder(ownerId: string, blockKey: string, streamIds: readonly string[]): Promise<void> {
  const statements = placedChannelOrderStatements(ownerId, blockKey, streamIds);
  await db.transaction(async (connection) => {
    for (const { sql, params } of statements) await connection.execute(sql, params);
  });
  db.events.notify('playlist_individual_channels', 'update');
}

/** A rename in place: an empty text keeps the name; a native block takes an alias, a link a custom name. */
export async function renameBlock(block: Block, text: string): Promise<boolean> {
  const name = text.trim();
  if (name === '' || name === block.name) return false;
  if (block.linkId !== null) await renameCategoryLink(block.linkId, name);
  else await updateCategoryAlias(block.categoryId, name);
  return true;
}

/** What the left panel's "Combine" gathers for a category: its channels, or a playlist's individual channels in order. */
export interface CombineSource {
  ownerKey: string;
  parentKey: string;
  channels: readonly ChannelRow[];
  /** Keep this order as is (a playlist's individual channels). */
  ordered?: boolean;
}

/** Adds the category's channels the target does not hold yet under the target; returns how many were added. */
export async function combineIntoTarget(ownerId: string, target: Block, from: CombineSource): Promise<number> {
  const merged = from.ordered ? [...from.channels] : await mergeCategoryChannels(from.ownerKey, from.parentKey, from.channels);
  const held = new Set((await loadBlockChannels(ownerId, target)).map((entry) => entry.channel.stream_id));
  const ids = [...new Set(merged.map((c) => c.stream_id))].filter((id) => !held.has(id));
  await addChannelsToCategory(ownerId, target.key, ids);
  return ids.length;
}

// ------------------------------------------------------------ left panel

export interface BrowseCategory {
  /** The category id, `link:` and a link id, or `indiv:` and a playlist id. */
  key: string;
  sourceId: string;
  categoryId: string;
  name: string;
  enabled: boolean;
}

/** A real source's categories, stored order first, then by name. */
export async function loadSourceCategories(sourceId: string): Promise<BrowseCategory[]> {
  const rows = await db.query<{ category_id: string; category_name: string | null; alias: string | null; enabled: unknown }>(
    `SELECT category_id, category_name, alias, enabled FROM categories WHERE source_id = $1
      ORDER BY display_order IS NULL, display_order, category_name`, [sourceId]);
  return rows.map((r) => ({ key: r.category_id, sourceId, categoryId: r.category_id, name: r.alias || r.category_name || r.category_id, enabled: isEnabled(r) }));
}

/** Another playlist's links and, when it holds any, its individual channels as one pseudo-category. */
export type PlaylistCategory = BrowseCategory & { label: 'category' | 'individual' | null };

export async function loadPlaylistCategories(playlistId: string): Promise<PlaylistCategory[]> {
  const [links, [count]] = await Promise.all([
    db.query<{ id: number; source_id: string; category_id: string; custom_name: string | null }>(
      'SELECT id, source_id, category_id, custom_name FROM playlist_category_links WHERE playlist_id = $1 ORDER BY display_order, id', [playlistId]),
    db.query<{ n: number }>('SELECT COUNT(*) AS n FROM playlist_individual_channels WHERE playlist_id = $1', [playlistId]),
  ]);
  const entries: PlaylistCategory[] = links.map((l) => ({
    key: `${LINK_KEY_PREFIX}${l.id}`, sourceId: l.source_id, categoryId: l.category_id, name: l.custom_name ?? l.category_id,
    enabled: true, label: l.custom_name ? null : ('category' as const),
  }));
  if (Number(count?.n) > 0) entries.push({ key: `${INDIVIDUAL_KEY_PREFIX}${playlistId}`, sourceId: playlistId, categoryId: '', name: '', enabled: true, label: 'individual' });
  return entries;
}

/** The channels a left-panel category lists, ordered as its owner shows them. */
export async function loadBrowseChannels(ownerKey: string, category: BrowseCategory): Promise<ChannelRow[]> {
  if (category.key.startsWith(INDIVIDUAL_KEY_PREFIX)) {
    const rows = await db.query<{ stream_id: string }>(
      'SELECT stream_id FROM playlist_individual_channels WHERE playlist_id = $1 ORDER BY display_order, id', [category.sourceId]);
    return channelsByIds(rows.map((r) => r.stream_id));
  }
  return mergeCategoryChannels(ownerKey, category.key, await categoryChannels(category.sourceId, category.categoryId));
}

export interface FoundChannel {
  channel: ChannelRow;
  /** Each category the channel is in; empty: "Uncategorized". */
  categories: { id: string; name: string }[];
}

/** Channels whose name matches, of the listed sources, hidden ones only when asked; by name, the first hundred. */
export async function searchEditorChannels(query: string, sourceIds: readonly string[], showHidden: boolean): Promise<FoundChannel[]> {
  const { clause, params } = buildLikeClause('name', query);
  if (clause === '' || sourceIds.length === 0) return [];
  const rows = db.channels.normalize(await db.query(
    `SELECT * FROM channels WHERE ${clause} AND source_id IN (SELECT value FROM json_each(?)) ${showHidden ? '' : `AND ${NOT_DISABLED}`}
      ORDER BY name COLLATE NOCASE LIMIT ${SEARCH_LIMIT}`, [...params, JSON.stringify(sourceIds)])) as ChannelRow[];
  const categoryIds = [...new Set(rows.flatMap((c) => parseCategoryIds(c.category_ids)))];
  const names = new Map((await db.query<{ category_id: string; category_name: string | null; alias: string | null }>(
    'SELECT category_id, category_name, alias FROM categories WHERE category_id IN (SELECT value FROM json_each(?))', [JSON.stringify(categoryIds)]))
    .map((r) => [r.category_id, r.alias || r.category_name || r.category_id]));
  return rows.map((channel) => ({
    channel,
    categories: parseCategoryIds(channel.category_ids).map((id) => ({ id, name: names.get(id) ?? id })),
  }));
}

// ------------------------------------------------------------ playlist list

export interface ListEntry {
  /** A source id, or `playlist:` and a playlist id. */
  key: string;
  ownerId: string;
  name: string;
  isPlaylist: boolean;
  sourceType: string | null;
  links: number;
  channels: number;
}

/** The enabled sources and every custom playlist, in the stored sidebar order when there is one. */
export async function loadPlaylistList(sources: readonly Source[]): Promise<ListEntry[]> {
  const [playlists, stored, links, channels] = await Promise.all([
    listCustomPlaylists(),
    loadSourcesOrder(),
    db.query<{ playlist_id: string; n: number }>('SELECT playlist_id, COUNT(*) AS n FROM playlist_category_links GROUP BY playlist_id'),
    db.query<{ playlist_id: string; n: number }>('SELECT playlist_id, COUNT(*) AS n FROM playlist_individual_channels GROUP BY playlist_id'),
  ]);
  const count = (rows: readonly { playlist_id: string; n: number }[], id: string) => Number(rows.find((r) => r.playlist_id === id)?.n ?? 0);
  const entries: ListEntry[] = [
    ...sources.filter((s) => s.enabled !== false).map((s) => ({
      key: s.id, ownerId: s.id, name: s.name ?? s.id, isPlaylist: false, sourceType: (s.type as string | undefined) ?? null,
      links: count(links, s.id), channels: count(channels, s.id),
    })),
    ...playlists.map((p) => ({
      key: `${PLAYLIST_KEY_PREFIX}${p.id}`, ownerId: p.id, name: p.name, isPlaylist: true, sourceType: null,
      links: count(links, p.id), channels: count(channels, p.id),
    })),
  ];
  if (stored === null) return entries;
  const rank = new Map(stored.map((key, index) => [key, index]));
  return entries
    .map((entry, index) => ({ entry, index }))
    .sort((a, b) => {
      const x = rank.get(a.entry.key);
      const y = rank.get(b.entry.key);
      if (x !== undefined && y !== undefined) return x - y;
      if (x !== undefined) return -1;
      if (y !== undefined) return 1;
      return compareNames(a.entry.name, b.entry.name) || a.index - b.index;
    })
    .map(({ entry }) => entry);
}

/** The new order of the list: the sidebar's order and each playlist's rank, in one transaction. */
export function savePlaylistListOrder(entries: readonly ListEntry[]): Promise<void> {
  return applySidebarMove({ kind: 'owners', keys: entries.map((e) => e.key) });
}

/** The eye of a channel: hidden or shown everywhere, not only here. */
export function setChannelEnabled(streamId: string, enabled: boolean): Promise<number> {
  return db.channels.update(streamId, { enabled });
}
