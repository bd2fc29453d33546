// The rows of the category sidebar: the fixed entries on top, then each
// source with its categories when it is open. Pure, so the order rules are
// checked on plain data; the strip only draws what this returns.
import {
  ALL_OF_PLAYLIST_PREFIX,
  ALL_OF_SOURCE_PREFIX,
  FAVORITES_KEY,
  FAVORITES_OF_SOURCE_PREFIX,
  INDIVIDUAL_PREFIX,
  PLAYLIST_LINK_PREFIX,
  RECENT_KEY,
  WATCHLIST_KEY,
} from './channelLists';
import { textMatches } from './textMatch';

export interface SidebarCategory {
  id: string;
  name: string;
  alias?: string | null;
  displayOrder?: number | null;
  count: number;
  pinnedKey?: string;
  folderId?: string | null;
}

export interface SidebarLink {
  id: string;
  name: string;
  displayOrder?: number | null;
  count: number;
  folderId?: string | null;
}

export interface SidebarFolder {
  id: string;
  name: string;
  displayOrder?: number | null;
}

export interface SidebarSource {
  id: string;
  name: string;
  categories: SidebarCategory[];
  favoriteCount?: number;
  /** Categories of other sources linked under this one. */
  links?: SidebarLink[];
  folders?: SidebarFolder[];
  individualCount?: number;
}

/** A custom playlist: its linked categories and its loose hand-added channels. */
export interface SidebarPlaylist {
  id: string;
  name: string;
  links: SidebarLink[];
  individualCount: number;
  folders?: SidebarFolder[];
}

interface FolderPlace {
  folderChild: boolean;
  folderId: string | null;
}

export type SidebarRow =
  | { kind: 'source'; key: string; sourceId: string; name: string; count: number; expanded: boolean }
  | { kind: 'playlist'; key: string; playlistId: string; name: string; count: number; expanded: boolean }
  | { kind: 'folder'; key: string; ownerId: string; folderId: string; name: string; count: number; expanded: boolean; pinned: boolean }
  | ({ kind: 'category'; key: string; sourceId: string; categoryId: string; name: string; count: number; pinned: boolean } & FolderPlace)
  | ({ kind: 'link'; key: string; playlistId: string; linkId: string; name: string; count: number; pinned: boolean } & FolderPlace)
  | { kind: 'special'; key: string; ownerId: string; special: 'allChannels' | 'favorites' | 'individual' | 'empty'; count: number };

export interface OrderContext {
  sortOrder: string;
  pinnedKeys: ReadonlySet<string>;
  customizedOwners: ReadonlySet<string>;
  ownerId: string;
}

const label = (c: SidebarCategory) => (c.alias && c.alias.trim() !== '' ? c.alias : c.name);

/** Pinned first; then by name when the order is alphabetical for this owner, else by display order, then name. */
export function compareSidebarCategories(a: SidebarCategory, b: SidebarCategory, ctx: OrderContext): number {
  const pinned = (c: SidebarCategory) => ctx.pinnedKeys.has(`${ctx.ownerId}:${c.id}`) || (c.pinnedKey !== undefined && ctx.pinnedKeys.has(c.pinnedKey));
  const pa = pinned(a);
  const pb = pinned(b);
  if (pa !== pb) return pa ? -1 : 1;
  const byName = label(a).localeCompare(label(b));
  if (alphabeticalFor(ctx)) return byName;
  const order = (a.displayOrder ?? 0) - (b.displayOrder ?? 0);
  return order !== 0 ? order : byName;
}

const alphabeticalFor = (ctx: Omit<OrderContext, 'pinnedKeys'>) => ctx.sortOrder === 'alphabetical' && !ctx.customizedOwners.has(ctx.ownerId);

/** By name when alphabetical applies to the owner, else by display order; pins mark links but do not move them. */
export function compareSidebarLinks(a: SidebarLink, b: SidebarLink, ctx: Omit<OrderContext, 'pinnedKeys'>): number {
  return alphabeticalFor(ctx) ? a.name.localeCompare(b.name) : (a.displayOrder ?? 0) - (b.displayOrder ?? 0);
}

/** Pinned folders first, then by their stored order. */
export function compareSidebarFolders(a: SidebarFolder, b: SidebarFolder, pinnedFolderKeys: ReadonlySet<string>, ownerId: string): number {
  const pa = pinnedFolderKeys.has(`${ownerId}:${a.id}`);
  const pb = pinnedFolderKeys.has(`${ownerId}:${b.id}`);
  if (pa !== pb) return pa ? -1 : 1;
  return (a.displayOrder ?? 0) - (b.displayOrder ?? 0);
}

export interface FixedEntry {
  key: string;
  label: 'allChannels' | 'favorites' | 'watchlist' | 'recentlyViewed' | 'group';
  name?: string;
  count: number;
}

export interface FixedInputs {
  showAllChannels: boolean;
  showFavorites: boolean;
  showWatchlist: boolean;
  showRecentlyViewed: boolean;
  favoritesMode: string;
  allCount: number;
  favoriteCount: number;
  watchlistCount: number;
  recentCount: number;
  groups: readonly { id: string; name: string; count: number }[];
}

export function fixedEntries(inputs: FixedInputs): FixedEntry[] {
  const entries: FixedEntry[] = [];
  if (inputs.showAllChannels) entries.push({ key: '', label: 'allChannels', count: inputs.allCount });
  if (inputs.showFavorites && (inputs.favoritesMode === 'global' || inputs.favoritesMode === 'both')) {
    entries.push({ key: FAVORITES_KEY, label: 'favorites', count: inputs.favoriteCount });
  }
  if (inputs.showWatchlist) entries.push({ key: WATCHLIST_KEY, label: 'watchlist', count: inputs.watchlistCount });
  if (inputs.showRecentlyViewed) entries.push({ key: RECENT_KEY, label: 'recentlyViewed', count: inputs.recentCount });
  for (const group of inputs.groups) entries.push({ key: group.id, label: 'group', name: group.name, count: group.count });
  return entries;
}

export interface BuildInputs {
  sources: readonly SidebarSource[];
  playlists?: readonly SidebarPlaylist[];
  /** Stored expand flags of the playlists; a playlist opens only by its own flag. */
  expandedPlaylists?: Readonly<Record<string, boolean>>;
  /** Stored expand flags; a source missing from it is expanded unless collapsed by default. */
  expanded: Readonly<Record<string, boolean>>;
  collapsedByDefault: boolean;
  search: string;
  sortOrder: string;
  pinnedKeys: ReadonlySet<string>;
  customizedOwners: ReadonlySet<string>;
  /** Stored order of the top-level keys, source ids and "playlist:" ids (`sidebar_sources_order`); missing ones go last, by name. */
  sourcesOrder: readonly string[] | null;
  favoritesMode: string;
  includeAllChannels: boolean;
  /** Stored pins of folders ("owner:folder"). */
  pinnedFolderKeys?: ReadonlySet<string>;
  /** Open folders by row key; folders start closed. */
  expandedFolders?: Readonly<Record<string, boolean>>;
}

export function orderSources<T extends { id: string; name: string }>(sources: readonly T[], order: readonly string[] | null): T[] {
  if (order === null) return [...sources];
  const position = (id: string) => {
    const at = order.indexOf(id);
    return at < 0 ? Number.MAX_SAFE_INTEGER : at;
  };
  return [...sources].sort((a, b) => position(a.id) - position(b.id) || a.name.localeCompare(b.name));
}

type OwnedRow = Extract<SidebarRow, { kind: 'category' | 'link' }>;

/**
 * An owner's folders, each followed (when open) by its items, then the loose
 * items. Items of a folder that no longer exists stay loose. While searching a
 * folder without matches is left out and every folder counts as open.
 */
function withFolders(ownerId: string, items: readonly OwnedRow[], folders: readonly SidebarFolder[], inputs: BuildInputs, searching: boolean): SidebarRow[] {
  const pinnedFolders = inputs.pinnedFolderKeys ?? new Set<string>();
  const known = new Set(folders.map((f) => f.id));
  const rows: SidebarRow[] = [];
  for (const folder of [...folders].sort((a, b) => compareSidebarFolders(a, b, pinnedFolders, ownerId))) {
    const children = items.filter((item) => item.folderId === folder.id);
    if (searching && children.length === 0) continue;
    const key = `${ownerId}:${folder.id}`;
    const expanded = searching || inputs.expandedFolders?.[key] === true;
    const count = children.reduce((sum, c) => sum + c.count, 0);
    rows.push({ kind: 'folder', key, ownerId, folderId: folder.id, name: folder.name, count, expanded, pinned: pinnedFolders.has(key) });
    if (expanded) for (const child of children) rows.push({ ...child, folderChild: true });
  }
  for (const item of items) if (item.folderId === null || !known.has(item.folderId)) rows.push({ ...item, folderChild: false, folderId: item.folderId });
  return rows;
}

const matching = <T extends { name: string; alias?: string | null }>(items: readonly T[], search: string) =>
  search.trim() === '' ? [...items] : items.filter((c) => textMatches(c.alias ?? '', search) || textMatches(c.name, search));

const linkRow = (ownerId: string, link: SidebarLink, pinnedKeys: ReadonlySet<string>): OwnedRow => ({
  kind: 'link',
  key: `${ownerId}:link:${link.id}`,
  playlistId: ownerId,
  linkId: link.id,
  name: link.name,
  count: link.count,
  pinned: pinnedKeys.has(`${ownerId}:link:${link.id}`),
  folderChild: false,
  folderId: link.folderId ?? null,
});

export function buildSidebarRows(inputs: BuildInputs): SidebarRow[] {
  const searching = inputs.search.trim() !== '';
  // Sources and playlists are top-level blocks, ordered together by the stored order of their keys.
  const blocks: { id: string; name: string; rows: SidebarRow[] }[] = [];
  let rows: SidebarRow[] = [];
  for (const source of inputs.sources) {
    const categories = matching(source.categories, inputs.search);
    const links = matching(source.links ?? [], inputs.search);
    if (searching && categories.length === 0 && links.length === 0) continue;
    const expanded = searching || (inputs.expanded[source.id] ?? !inputs.collapsedByDefault);
    const count = source.categories.reduce((sum, c) => sum + c.count, 0) + (source.links ?? []).reduce((sum, l) => sum + l.count, 0) + (source.individualCount ?? 0);
    rows = [];
    blocks.push({ id: source.id, name: source.name, rows });
    rows.push({ kind: 'source', key: source.id, sourceId: source.id, name: source.name, count, expanded });
    if (!expanded) continue;
    if (inputs.includeAllChannels) rows.push({ kind: 'special', key: `${ALL_OF_SOURCE_PREFIX}${source.id}`, ownerId: source.id, special: 'allChannels', count });
    if ((inputs.favoritesMode === 'perSource' || inputs.favoritesMode === 'both') && (source.favoriteCount ?? 0) > 0) {
      rows.push({ kind: 'special', key: `${FAVORITES_OF_SOURCE_PREFIX}${source.id}`, ownerId: source.id, special: 'favorites', count: source.favoriteCount ?? 0 });
    }
    const ctx: OrderContext = { sortOrder: inputs.sortOrder, pinnedKeys: inputs.pinnedKeys, customizedOwners: inputs.customizedOwners, ownerId: source.id };
    // Categories and the links attached to the source sort as one list; a link's pin is its own key.
    const entries = [
      ...categories.map((c) => ({ entry: c, row: null as SidebarLink | null })),
      ...links.map((l) => ({ entry: { id: `link:${l.id}`, name: l.name, displayOrder: l.displayOrder, count: l.count, pinnedKey: `${source.id}:link:${l.id}` }, row: l })),
    ].sort((a, b) => compareSidebarCategories(a.entry, b.entry, ctx));
    const items = entries.map(({ entry, row }): OwnedRow => row !== null
      ? linkRow(source.id, row, inputs.pinnedKeys)
      : {
          kind: 'category',
          key: `${source.id}:${entry.id}`,
          sourceId: source.id,
          categoryId: entry.id,
          name: label(entry),
          count: entry.count,
          pinned: inputs.pinnedKeys.has(`${source.id}:${entry.id}`),
          folderChild: false,
          folderId: (entry as SidebarCategory).folderId ?? null,
        });
    rows.push(...withFolders(source.id, items, source.folders ?? [], inputs, searching));
    if ((source.individualCount ?? 0) > 0) rows.push({ kind: 'special', key: `${INDIVIDUAL_PREFIX}${source.id}`, ownerId: source.id, special: 'individual', count: source.individualCount ?? 0 });
  }
  for (const playlist of inputs.playlists ?? []) {
    const links = matching(playlist.links, inputs.search);
    const expanded = inputs.expandedPlaylists?.[playlist.id] === true;
    const count = playlist.links.reduce((sum, l) => sum + l.count, 0) + playlist.individualCount;
    rows = [];
    blocks.push({ id: `playlist:${playlist.id}`, name: playlist.name, rows });
    rows.push({ kind: 'playlist', key: `playlist:${playlist.id}`, playlistId: playlist.id, name: playlist.name, count, expanded });
    if (!expanded) continue;
    if (inputs.includeAllChannels) rows.push({ kind: 'special', key: `${ALL_OF_PLAYLIST_PREFIX}${playlist.id}`, ownerId: playlist.id, special: 'allChannels', count });
    const ctx = { sortOrder: inputs.sortOrder, customizedOwners: inputs.customizedOwners, ownerId: playlist.id };
    const items = links.sort((a, b) => compareSidebarLinks(a, b, ctx)).map((link) => linkRow(playlist.id, link, inputs.pinnedKeys));
    rows.push(...withFolders(playlist.id, items, playlist.folders ?? [], inputs, searching));
    if (playlist.individualCount > 0) rows.push({ kind: 'special', key: `${INDIVIDUAL_PREFIX}${playlist.id}`, ownerId: playlist.id, special: 'individual', count: playlist.individualCount });
    if (playlist.links.length === 0 && playlist.individualCount === 0) rows.push({ kind: 'special', key: `empty:${playlist.id}`, ownerId: playlist.id, special: 'empty', count: 0 });
  }
  return orderSources(blocks, inputs.sourcesOrder).flatMap((block) => block.rows);
}

/** Whether a row is the selected one: by its key, or a category row by its category id. */
export function rowMatchesSelection(row: SidebarRow, selected: string | null): boolean {
  if (selected === null) return false;
  return row.key === selected || (row.kind === 'category' && row.categoryId === selected) || (row.kind === 'link' && `${PLAYLIST_LINK_PREFIX}${row.linkId}` === selected);
}

/** What selecting a row selects. */
export function selectionOf(row: SidebarRow): string | null {
  if (row.kind === 'category') return row.categoryId;
  if (row.kind === 'link') return `${PLAYLIST_LINK_PREFIX}${row.linkId}`;
  if (row.kind === 'special' && row.special !== 'empty') return row.key;
  return null;
}

/** What a right click in the category sidebar was on. */
export type SidebarContextTarget = { kind: 'fixed'; entry: FixedEntry } | { kind: 'row'; row: SidebarRow };
