// The reads and the one-step saves of the channel and category managers. The
// managers edit a working copy; a save writes all of it in one transaction, so
// a failure or a reload half-way never leaves the user's arrangement half
// stored. Folder edits are the exception and are written at once elsewhere.
import type { SqlValue } from '../../bridge/sql';
import { db } from '../../data/database';
import { categoryBatchStatements, channelBatchStatements } from '../../data/operations';
import { displayName, isEnabled, parseCategoryIds, stripFilterWords, type ChannelRow, type ChannelSortMode } from '../channelOrder';
import { linkArrangementStatements, placedChannelOrderStatements } from '../playlists';

const PLAYLIST_OWNER_PREFIX = 'playlist:';
const MISSING_ORDER = 9999;
/** The managers' key of a category link: this prefix and the link id. */
export const LINK_KEY_PREFIX = 'link:';

/** The owner id of a source or playlist key (`playlist:` is dropped). */
export function ownerIdOf(sourceId: string): string {
  return sourceId.startsWith(PLAYLIST_OWNER_PREFIX) ? sourceId.slice(PLAYLIST_OWNER_PREFIX.length) : sourceId;
}

export interface ProviderSource {
  id: string;
  type?: string;
  url?: string;
  username?: string;
  password?: string;
  mac?: string;
  user_agent?: string;
  [field: string]: unknown;
}

const filled = (value: unknown) => typeof value === 'string' && value.trim() !== '';

/** Whether the provider of a source can be asked for its category order. */
export function isSourceConfigured(source: ProviderSource | null | undefined): boolean {
  if (!source) return false;
  if (source.type === 'xtream') return filled(source.username) && filled(source.password);
  if (source.type === 'stalker') return filled(source.mac);
  if (source.type === 'm3u') return typeof source.url === 'string' && /^https?:\/\//i.test(source.url.trim());
  return false;
}

const collator = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });
/** "Sort A-Z": trimmed names, case- and accent-insensitive, numbers numerically. */
export const compareNames = (a: string, b: string) => collator.compare(a.trim(), b.trim());

/** The alias a rename leaves: none for an empty text or the provider's own name. */
export function aliasFromInput(text: string, providerName: string): string | null {
  const trimmed = text.trim();
  return trimmed === '' || trimmed === providerName.trim() ? null : trimmed;
}

/** A row label: the alias-or-name without the filter words, and the provider name when the label differs from it. */
export function channelLabel(channel: { name?: unknown; alias?: unknown }, words: readonly string[]): { label: string; original: string | null } {
  const name = typeof channel.name === 'string' ? channel.name : '';
  const alias = typeof channel.alias === 'string' && channel.alias !== '' ? channel.alias : null;
  const stripped = stripFilterWords(alias ?? name, words);
  return { label: stripped.text, original: alias !== null || stripped.matched.length > 0 ? name : null };
}

// ---------------------------------------------------------------- channels

export interface CategoryLink {
  id: number;
  playlist_id: string;
  source_id: string;
  category_id: string;
  custom_name: string | null;
  display_order: number | null;
  folder_id: string | null;
}

export interface ChannelManagerData {
  channels: ChannelRow[];
  /** Stream ids of the stored order, in that order. */
  placedIds: string[];
  filterWords: string[];
  link: CategoryLink | null;
}

async function placedIds(ownerId: string, parentKey: string): Promise<string[]> {
  const rows = await db.query<{ stream_id: string }>(
    'SELECT stream_id FROM playlist_individual_channels WHERE playlist_id = $1 AND parent_category_id = $2 ORDER BY display_order, id',
    [ownerId, parentKey]);
  return rows.map((row) => row.stream_id);
}

export async function loadLink(linkId: number): Promise<CategoryLink | null> {
  const [link] = await db.query<CategoryLink>(
    'SELECT id, playlist_id, source_id, category_id, custom_name, display_order, folder_id FROM playlist_category_links WHERE id = $1', [linkId]);
  return link ?? null;
}

/** Every channel of the category (disabled ones too), its stored order and its filter words. */
export async function loadChannelManager(categoryId: string, sourceId: string): Promise<ChannelManagerData> {
  const ownerId = ownerIdOf(sourceId);
  const link = categoryId.startsWith(LINK_KEY_PREFIX) ? await loadLink(Number(categoryId.slice(LINK_KEY_PREFIX.length))) : null;
  const channelSource = link?.source_id ?? ownerId;
  const channelCategory = link?.category_id ?? categoryId;
  const all = (await db.channels.where('category_ids').equals(channelCategory).toArray()) as ChannelRow[];
  const channels = all.filter((c) => c.source_id === channelSource && parseCategoryIds(c.category_ids).includes(channelCategory));
  let placed = await placedIds(ownerId, categoryId);
  if (placed.length === 0 && link !== null) placed = await placedIds(link.source_id, link.category_id);
  let filterWords: string[] = [];
  if (link === null) {
    const [row] = await db.query<{ filter_words: unknown }>('SELECT filter_words FROM categories WHERE category_id = $1', [categoryId]);
    filterWords = parseCategoryIds(row?.filter_words);
  }
  return { channels, placedIds: placed, filterWords, link };
}

const present = (value: unknown): value is number => value !== null && value !== undefined;
function byPresent(key: (c: ChannelRow) => unknown) {
  return (a: ChannelRow, b: ChannelRow) => {
    const x = key(a);
    const y = key(b);
    if (present(x) && present(y)) return Number(x) - Number(y);
    return present(x) ? -1 : present(y) ? 1 : 0;
  };
}

/** The manager's list: the stored order first, then the rest by stored position, the sort mode and the name. */
export function channelWorkingList(channels: readonly ChannelRow[], placed: readonly string[], sortOrder: ChannelSortMode = 'number'): ChannelRow[] {
  const byId = new Map(channels.map((c) => [c.stream_id, c]));
  const first: ChannelRow[] = [];
  for (const id of placed) {
    const channel = byId.get(id);
    if (channel !== undefined && !first.includes(channel)) first.push(channel);
  }
  const taken = new Set(first.map((c) => c.stream_id));
  const byDisplay = byPresent((c) => c.display_order);
  const byMode = sortOrder === 'provider' ? byPresent((c) => c.provider_order) : sortOrder === 'number' ? byPresent((c) => c.channel_num) : () => 0;
  const rest = channels.filter((c) => !taken.has(c.stream_id)).sort((a, b) =>
    byDisplay(a, b) || byMode(a, b) || compareNames(displayName(a), displayName(b)));
  return [...first, ...rest].map((c) => ({ ...c, enabled: isEnabled(c) }));
}

export interface ChannelManagerSave {
  /** The owner id and the category key the stored order hangs under. */
  ownerId: string;
  parentKey: string;
  channels: readonly ChannelRow[];
  /** Stream id to the new alias, null clearing it. */
  pendingAliases: ReadonlyMap<string, string | null>;
  orderChanged: boolean;
  /** The category's filter words; null for a link, which has none. */
  filterWords: readonly string[] | null;
}

/** Enabled flags, aliases, the stored order and the filter words, in one transaction. */
export async function saveChannelManager(save: ChannelManagerSave): Promise<void> {
  const statements: { sql: string; params: SqlValue[] }[] = [
    ...channelBatchStatements(save.channels.map((c) => ({ streamId: c.stream_id, enabled: isEnabled(c) }))),
    ...channelBatchStatements([...save.pendingAliases].map(([streamId, alias]) => ({ streamId, alias }))),
  ];
  if (save.orderChanged) {
    statements.push(...placedChannelOrderStatements(save.ownerId, save.parentKey, save.channels.map((c) => c.stream_id)));
  }
  if (save.filterWords !== null) {
    statements.push({ sql: 'UPDATE categories SET filter_words = $1 WHERE category_id = $2', params: [JSON.stringify(save.filterWords), save.parentKey] });
  }
  await db.transaction(async (connection) => {
    for (const { sql, params } of statements) await connection.execute(sql, params);
  });
  for (const table of ['channels', 'playlist_individual_channels', 'categories']) db.events.notify(table, 'update');
}

// -------------------------------------------------------------- categories

export interface CategoryRow {
  type: 'native' | 'link';
  /** The category id, or `link:` and the link id. */
  id: string;
  linkId: number | null;
  /** For a link: the linked category's id. */
  categoryId: string;
  name: string;
  sourceName: string;
  aliasName: string | null;
  enabled: boolean;
  displayOrder: number;
  folderId: string | null;
}

export interface CategoryFolder {
  folder_id: string;
  name: string;
  display_order: number | null;
}

export interface CategoryManagerData {
  categories: { category_id: string; category_name: string | null; alias: string | null; enabled: unknown; display_order: number | null; folder_id: string | null }[];
  links: (CategoryLink & { linked_name: string | null; linked_alias: string | null })[];
  folders: CategoryFolder[];
}

export async function loadCategoryManager(sourceId: string): Promise<CategoryManagerData> {
  const ownerId = ownerIdOf(sourceId);
  const [categories, links, folders] = await Promise.all([
    db.query<CategoryManagerData['categories'][number]>(
      'SELECT category_id, category_name, alias, enabled, display_order, folder_id FROM categories WHERE source_id = $1', [ownerId]),
    db.query<CategoryManagerData['links'][number]>(
      `SELECT l.id, l.playlist_id, l.source_id, l.category_id, l.custom_name, l.display_order, l.folder_id,
              c.category_name AS linked_name, c.alias AS linked_alias
         FROM playlist_category_links l LEFT JOIN categories c ON c.category_id = l.category_id
        WHERE l.playlist_id = $1`, [ownerId]),
    loadFolders(ownerId),
  ]);
  return { categories, links, folders };
}

export function loadFolders(ownerId: string): Promise<CategoryFolder[]> {
  return db.query<CategoryFolder>('SELECT folder_id, name, display_order FROM category_folders WHERE playlist_id = $1 ORDER BY display_order, name', [ownerId]);
}

/** The working rows: native categories, then links; by name in the locked alphabetical state, else by stored order then name. */
export function categoryWorkingRows(data: CategoryManagerData, pendingNames: ReadonlyMap<string, string | null>, alphabetical: boolean): CategoryRow[] {
  const pendingOr = (id: string, stored: string | null) => (pendingNames.has(id) ? pendingNames.get(id) ?? null : stored);
  const native = data.categories.map((c): CategoryRow => {
    const aliasName = pendingOr(c.category_id, c.alias || null);
    return {
      type: 'native', id: c.category_id, linkId: null, categoryId: c.category_id,
      name: aliasName ?? c.category_name ?? c.category_id, sourceName: c.category_name ?? c.category_id, aliasName,
      enabled: isEnabled(c), displayOrder: c.display_order ?? MISSING_ORDER, folderId: c.folder_id ?? null,
    };
  });
  const links = data.links.map((l): CategoryRow => {
    const id = `${LINK_KEY_PREFIX}${l.id}`;
    const aliasName = pendingOr(id, l.custom_name || null);
    const sourceName = l.linked_alias || l.linked_name || l.category_id;
    return {
      type: 'link', id, linkId: l.id, categoryId: l.category_id, name: aliasName ?? sourceName, sourceName, aliasName,
      enabled: true, displayOrder: l.display_order ?? MISSING_ORDER, folderId: l.folder_id ?? null,
    };
  });
  const rows = [...native, ...links];
  rows.sort(alphabetical
    ? (a, b) => compareNames(a.name, b.name)
    : (a, b) => a.displayOrder - b.displayOrder || compareNames(a.name, b.name));
  return renumber(rows);
}

export const renumber = (rows: readonly CategoryRow[]): CategoryRow[] => rows.map((row, index) => ({ ...row, displayOrder: index }));

/** Rows in the provider's order (native by id, links by their category); the ones it no longer sends after all, in their order. */
export function rankByServerOrder(rows: readonly CategoryRow[], providerIds: readonly string[]): CategoryRow[] {
  const rank = new Map<string, number>();
  providerIds.forEach((id, index) => {
    if (!rank.has(id)) rank.set(id, index);
  });
  const of = (row: CategoryRow) => rank.get(row.categoryId) ?? Number.MAX_SAFE_INTEGER;
  return renumber([...rows].sort((a, b) => of(a) - of(b)));
}

/** Every native row's flag, order, folder and pending alias, and every link's order, folder and pending name, in one transaction. */
export async function saveCategoryManager(rows: readonly CategoryRow[], pendingNames: ReadonlyMap<string, string | null>): Promise<void> {
  const pending = (id: string) => (pendingNames.has(id) ? pendingNames.get(id) ?? null : undefined);
  const statements = [
    ...categoryBatchStatements(rows.filter((r) => r.type === 'native').map((r) => ({
      categoryId: r.id, enabled: r.enabled, displayOrder: r.displayOrder, folderId: r.folderId, alias: pending(r.id),
    }))),
    ...linkArrangementStatements(rows.filter((r) => r.type === 'link' && r.linkId !== null).map((r) => ({
      id: r.linkId as number, displayOrder: r.displayOrder, folderId: r.folderId, customName: pending(r.id),
    }))),
  ];
  await db.transaction(async (connection) => {
    for (const { sql, params } of statements) await connection.execute(sql, params);
  });
  for (const table of ['categories', 'playlist_category_links']) db.events.notify(table, 'update');
}

/** The stored source behind an owner id, when it is a source. */
export async function loadProviderSource(ownerId: string): Promise<ProviderSource | null> {
  try {
    const answer = await window.storage?.getSources();
    const sources = (answer?.data ?? []) as ProviderSource[];
    return sources.find((source) => source?.id === ownerId) ?? null;
  } catch {
    return null;
  }
}
