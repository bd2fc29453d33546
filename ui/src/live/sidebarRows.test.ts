import { describe, expect, it } from 'vitest';
import { buildSidebarRows, compareSidebarCategories, fixedEntries, orderSources, rowMatchesSelection, selectionOf, type BuildInputs, type SidebarCategory } from './sidebarRows';

const cat = (id: string, name: string, displayOrder: number, count = 1): SidebarCategory => ({ id, name, displayOrder, count });
const base: BuildInputs = {
  sources: [
    { id: 's1', name: 'One', categories: [cat('c1', 'Zulu', 1, 3), cat('c2', 'Alpha', 2, 4), cat('c3', 'Mike', 0, 5)], favoriteCount: 2 },
    { id: 's2', name: 'Two', categories: [cat('d1', 'Sports', 0, 7)] },
  ],
  expanded: {},
  collapsedByDefault: false,
  search: '',
  sortOrder: 'default',
  pinnedKeys: new Set(),
  customizedOwners: new Set(),
  sourcesOrder: null,
  favoritesMode: 'global',
  includeAllChannels: false,
};
const keys = (inputs: Partial<BuildInputs>) => buildSidebarRows({ ...base, ...inputs }).map((r) => r.key);

describe('the sidebar rows', () => {
  it('lists each source with its categories by display order, pinned first', () => {
    expect(keys({})).toEqual(['s1', 's1:c3', 's1:c1', 's1:c2', 's2', 's2:d1']);
    expect(keys({ pinnedKeys: new Set(['s1:c2']) })).toEqual(['s1', 's1:c2', 's1:c3', 's1:c1', 's2', 's2:d1']);
  });

  it('sorts by name when alphabetical, unless the source has its own order', () => {
    expect(keys({ sortOrder: 'alphabetical' })).toEqual(['s1', 's1:c2', 's1:c3', 's1:c1', 's2', 's2:d1']);
    expect(keys({ sortOrder: 'alphabetical', customizedOwners: new Set(['s1']) })).toEqual(['s1', 's1:c3', 's1:c1', 's1:c2', 's2', 's2:d1']);
  });

  it('hides the categories of a closed source and counts its channels on the header', () => {
    const rows = buildSidebarRows({ ...base, expanded: { s1: false } });
    expect(rows.map((r) => r.key)).toEqual(['s1', 's2', 's2:d1']);
    expect(rows[0]).toMatchObject({ kind: 'source', count: 12, expanded: false });
    expect(keys({ collapsedByDefault: true })).toEqual(['s1', 's2']);
    expect(keys({ collapsedByDefault: true, expanded: { s2: true } })).toEqual(['s1', 's2', 's2:d1']);
  });

  it('searching opens every source with a match and drops the others', () => {
    expect(keys({ search: 'alp', expanded: { s1: false } })).toEqual(['s1', 's1:c2']);
  });

  it('adds the source-level All Channels and Favorites entries when asked', () => {
    expect(keys({ includeAllChannels: true, favoritesMode: 'both' })).toEqual([
      's1', '__allsrc_s1', '__favsrc_s1', 's1:c3', 's1:c1', 's1:c2', 's2', '__allsrc_s2', 's2:d1',
    ]);
  });

  it('orders sources by the stored order, unknown ones last by name', () => {
    const sources = [{ id: 'a', name: 'B' }, { id: 'b', name: 'A' }, { id: 'c', name: 'C' }];
    expect(orderSources(sources, ['c']).map((s) => s.id)).toEqual(['c', 'b', 'a']);
  });

  it('matches the selection by key or category id', () => {
    const [, first] = buildSidebarRows(base);
    expect(rowMatchesSelection(first, 'c3')).toBe(true);
    expect(rowMatchesSelection(first, 's1:c3')).toBe(true);
    expect(rowMatchesSelection(first, 'c1')).toBe(false);
  });

  it('compares pinned categories by their own pinned key too', () => {
    const ctx = { sortOrder: 'default', pinnedKeys: new Set(['own']), customizedOwners: new Set<string>(), ownerId: 's' };
    expect(compareSidebarCategories({ ...cat('x', 'X', 5), pinnedKey: 'own' }, cat('y', 'Y', 0), ctx)).toBeLessThan(0);
  });
});

it('lists the fixed entries the settings ask for, with the custom groups after them', () => {
  const entries = fixedEntries({
    showAllChannels: true, showFavorites: true, showWatchlist: false, showRecentlyViewed: true, favoritesMode: 'perSource',
    allCount: 10, favoriteCount: 2, watchlistCount: 1, recentCount: 3, groups: [{ id: 'g', name: 'Mine', count: 4 }],
  });
  expect(entries.map((e) => [e.key, e.count])).toEqual([['', 10], ['__recent__', 3], ['g', 4]]);
});

describe('custom playlists in the sidebar', () => {
  const playlists = [
    { id: 'p1', name: 'Mine', links: [{ id: '7', name: 'Alpha', displayOrder: 1, count: 3 }, { id: '8', name: 'Zulu', displayOrder: 0, count: 2 }], individualCount: 4 },
    { id: 'p2', name: 'Empty', links: [], individualCount: 0 },
  ];

  it('follow the sources, open only by their own flag, with links, loose channels or the empty hint', () => {
    const rows = buildSidebarRows({ ...base, sources: [], playlists, expandedPlaylists: { p1: true, p2: true } });
    expect(rows.map((r) => r.key)).toEqual(['playlist:p1', 'p1:link:8', 'p1:link:7', '__plindiv_p1', 'playlist:p2', 'empty:p2']);
    expect(rows[0]).toMatchObject({ kind: 'playlist', count: 9 });
    expect(buildSidebarRows({ ...base, sources: [], playlists, collapsedByDefault: false }).map((r) => r.key)).toEqual(['playlist:p1', 'playlist:p2']);
    // Searching leaves a playlist's own state alone.
    expect(buildSidebarRows({ ...base, sources: [], playlists, search: 'alp' }).map((r) => r.key)).toEqual(['playlist:p1', 'playlist:p2']);
  });

  it('select a link by its key in the channel lists', () => {
    const rows = buildSidebarRows({ ...base, sources: [], playlists, expandedPlaylists: { p1: true }, sortOrder: 'alphabetical' });
    const link = rows.find((r) => r.key === 'p1:link:7')!;
    expect(selectionOf(link)).toBe('__plcat_7');
    expect(rowMatchesSelection(link, '__plcat_7')).toBe(true);
    expect(rows.map((r) => r.key).slice(1, 3)).toEqual(['p1:link:7', 'p1:link:8']);
  });
});
