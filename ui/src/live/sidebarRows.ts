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
}

export interface SidebarSource {
  id: string;
  name: string;
  categories: SidebarCategory[];
  favoriteCount?: number;
}

export interface SidebarLink {
  id: string;
  name: string;
  displayOrder?: number | null;
  count: number;
}

/** A custom playlist: its linked categories and its loose hand-added channels. */
export interface SidebarPlaylist {
  id: string;
  name: string;
  links: SidebarLink[];
  individualCount: number;
}

export type SidebarRow =
  | { kind: 'source'; key: string; sourceId: string; name: string; count: number; expanded: boolean }
  | { kind: 'playlist'; key: string; playlistId: string; name: string; count: number; expanded: boolean }
  | { kind: 'category'; key: string; sourceId: string; categoryId: string; name: string; count: number; pinned: boolean }
  | { kind: 'link'; key: string; playlistId: string; linkId: string; name: string; count: number; pinned: boolean }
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
  if (ctx.sortOrder === 'alphabetical' && !ctx.customizedOwners.has(ctx.ownerId)) return byName;
  const order = (a.displayOrder ?? 0) - (b.displayOrder ?? 0);
  return order !== 0 ? order : byName;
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
  /** Stored order of source ids (`sidebar_sources_order`); missing ids go last, by name. */
  sourcesOrder: readonly string[] | null;
  favoritesMode: string;
  includeAllChannels: boolean;
}

export function orderSources<T extends { id: string; name: string }>(sources: readonly T[], order: readonly string[] | null): T[] {
  if (order === null) return [...sources];
  const position = (id: string) => {
    const at = order.indexOf(id);
    return at < 0 ? Number.MAX_SAFE_INTEGER : at;
  };
  return [...sources].sort((a, b) => position(a.id) - position(b.id) || a.name.localeCompare(b.name));
}

export function buildSidebarRows(inputs: BuildInputs): SidebarRow[] {
  const searching = inputs.search.trim() !== '';
  const rows: SidebarRow[] = [];
  for (const source of orderSources(inputs.sources, inputs.sourcesOrder)) {
    const categories = searching
      ? source.categories.filter((c) => textMatches(c.alias ?? '', inputs.search) || textMatches(c.name, inputs.search))
      : source.categories;
    if (searching && categories.length === 0) continue;
    const expanded = searching || (inputs.expanded[source.id] ?? !inputs.collapsedByDefault);
    const count = source.categories.reduce((sum, c) => sum + c.count, 0);
    rows.push({ kind: 'source', key: source.id, sourceId: source.id, name: source.name, count, expanded });
    if (!expanded) continue;
    if (inputs.includeAllChannels) rows.push({ kind: 'special', key: `${ALL_OF_SOURCE_PREFIX}${source.id}`, ownerId: source.id, special: 'allChannels', count });
    if ((inputs.favoritesMode === 'perSource' || inputs.favoritesMode === 'both') && (source.favoriteCount ?? 0) > 0) {
      rows.push({ kind: 'special', key: `${FAVORITES_OF_SOURCE_PREFIX}${source.id}`, ownerId: source.id, special: 'favorites', count: source.favoriteCount ?? 0 });
    }
    const ctx: OrderContext = { sortOrder: inputs.sortOrder, pinnedKeys: inputs.pinnedKeys, customizedOwners: inputs.customizedOwners, ownerId: source.id };
    for (const category of [...categories].sort((a, b) => compareSidebarCategories(a, b, ctx))) {
      rows.push({
        kind: 'category',
        key: `${source.id}:${category.id}`,
        sourceId: source.id,
        categoryId: category.id,
        name: label(category),
        count: category.count,
        pinned: inputs.pinnedKeys.has(`${source.id}:${category.id}`),
      });
    }
  }
  for (const playlist of inputs.playlists ?? []) {
    const links = searching ? playlist.links.filter((l) => textMatches(l.name, inputs.search)) : playlist.links;
    const expanded = inputs.expandedPlaylists?.[playlist.id] === true;
    const count = playlist.links.reduce((sum, l) => sum + l.count, 0) + playlist.individualCount;
    rows.push({ kind: 'playlist', key: `playlist:${playlist.id}`, playlistId: playlist.id, name: playlist.name, count, expanded });
    if (!expanded) continue;
    if (inputs.includeAllChannels) rows.push({ kind: 'special', key: `${ALL_OF_PLAYLIST_PREFIX}${playlist.id}`, ownerId: playlist.id, special: 'allChannels', count });
    const alphabetical = inputs.sortOrder === 'alphabetical' && !inputs.customizedOwners.has(playlist.id);
    const ordered = [...links].sort((a, b) => (alphabetical ? a.name.localeCompare(b.name) : (a.displayOrder ?? 0) - (b.displayOrder ?? 0)));
    for (const link of ordered) {
      rows.push({
        kind: 'link',
        key: `${playlist.id}:link:${link.id}`,
        playlistId: playlist.id,
        linkId: link.id,
        name: link.name,
        count: link.count,
        pinned: inputs.pinnedKeys.has(`${playlist.id}:link:${link.id}`),
      });
    }
    if (playlist.individualCount > 0) rows.push({ kind: 'special', key: `${INDIVIDUAL_PREFIX}${playlist.id}`, ownerId: playlist.id, special: 'individual', count: playlist.individualCount });
    if (playlist.links.length === 0 && playlist.individualCount === 0) rows.push({ kind: 'special', key: `empty:${playlist.id}`, ownerId: playlist.id, special: 'empty', count: 0 });
  }
  return rows;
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
