// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { buildSidebarRows, compareSidebarCategories, fixedEntries, orderSources, rowMatchesSelection, selectionOf, type BuildInputs, type SidebarCategory } from './sidebarRows';
import { estimatedRowHeight, pinnedPlacements, stickyTops } from './sidebarPinned';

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

describe('folders and attached links', () => {
  const source = {
    id: 's1',
    name: 'One',
    categories: [
      { ...cat('c1', 'News', 0, 2), folderId: 'fa' },
      { ...cat('c2', 'Sport', 1, 3), folderId: 'fb' },
      { ...cat('c3', 'Kids', 2, 4), folderId: 'fb' },
      { ...cat('c4', 'Films', 3, 5), folderId: 'gone' },
    ],
    links: [{ id: '9', name: 'Linked', displayOrder: 4, count: 6, folderId: null }],
    folders: [{ id: 'fa', name: 'A', displayOrder: 0 }, { id: 'fb', name: 'B', displayOrder: 1 }],
    individualCount: 1,
  };
  const folderInputs = (extra: Partial<BuildInputs>) => buildSidebarRows({ ...base, sources: [source], ...extra });

  it('lists the pinned folder first, each folder followed by its children when open, then the loose items', () => {
    const rows = folderInputs({ pinnedFolderKeys: new Set(['s1:fb']), expandedFolders: { 's1:fb': true, 's1:fa': true } });
    expect(rows.map((r) => r.key)).toEqual(['s1', 's1:fb', 's1:c2', 's1:c3', 's1:fa', 's1:c1', 's1:c4', 's1:link:9', '__plindiv_s1']);
    expect(rows[1]).toMatchObject({ kind: 'folder', pinned: true, count: 7, expanded: true });
    expect(rows[2]).toMatchObject({ folderChild: true, folderId: 'fb' });
    expect(rows[6]).toMatchObject({ folderChild: false });
    expect(folderInputs({ pinnedFolderKeys: new Set(['s1:fb']) }).map((r) => r.key)).toEqual(['s1', 's1:fb', 's1:fa', 's1:c4', 's1:link:9', '__plindiv_s1']);
  });

  it('lists and counts a link attached to the source with its categories', () => {
    const rows = folderInputs({});
    expect(rows[0]).toMatchObject({ kind: 'source', count: 2 + 3 + 4 + 5 + 6 + 1 });
    expect(rows.find((r) => r.key === 's1:link:9')).toMatchObject({ kind: 'link', playlistId: 's1', linkId: '9', count: 6 });
    // A pinned link goes first among the loose items, like a pinned category.
    expect(folderInputs({ pinnedKeys: new Set(['s1:link:9']) }).map((r) => r.key).slice(3)).toEqual(['s1:link:9', 's1:c4', '__plindiv_s1']);
  });

  it('searching leaves out folders without matches and opens every folder', () => {
    expect(folderInputs({ search: 'sport' }).map((r) => r.key)).toEqual(['s1', 's1:fb', 's1:c2', '__plindiv_s1']);
    expect(folderInputs({ search: 'link' }).map((r) => r.key)).toEqual(['s1', 's1:link:9', '__plindiv_s1']);
  });
});

describe('pinned rows while scrolling', () => {
  const two = [
    { id: 's1', name: 'One', categories: [cat('a', 'A', 0), cat('b', 'B', 1), cat('c', 'C', 2)] },
    { id: 's2', name: 'Two', categories: [cat('d', 'D', 0)] },
  ];
  const layout = (rows: ReturnType<typeof buildSidebarRows>) => {
    let top = 0;
    return rows.map((row) => {
      const box = { top, height: estimatedRowHeight(row) };
      top += box.height;
      return box;
    });
  };

  it('keeps the open source header and its pinned category at the top, pushed up at the end of the source', () => {
    const rows = buildSidebarRows({ ...base, sources: two, pinnedKeys: new Set(['s1:c']) });
    expect(rows.map((r) => r.key)).toEqual(['s1', 's1:c', 's1:a', 's1:b', 's2', 's2:d']);
    const boxes = layout(rows);
    expect(pinnedPlacements(rows, boxes, 10)).toEqual([{ index: 0, top: 0, zIndex: 100 }, { index: 1, top: 40, zIndex: 99 }]);
    // 20 px before the next source: both rows slide up so they leave with the source.
    const near = boxes[4].top - 20;
    expect(pinnedPlacements(rows, boxes, near).map((p) => [p.index, p.top])).toEqual([[0, -20], [1, -18]]);
  });

  it('pins nothing of a collapsed source while scrolling past it', () => {
    const rows = buildSidebarRows({ ...base, sources: two, pinnedKeys: new Set(['s1:c']), expanded: { s1: false } });
    const boxes = layout(rows);
    expect(pinnedPlacements(rows, boxes, 10)).toEqual([]);
    expect(pinnedPlacements(rows, boxes, boxes[1].top + 5).map((p) => p.index)).toEqual([1]);
  });

  it('the plain tree sticks pinned items under the header and open folders at the running offset', () => {
    const rows = buildSidebarRows({
      ...base,
      sources: [{ id: 's1', name: 'One', categories: [{ ...cat('a', 'A', 0), folderId: 'f' }, cat('b', 'B', 1)], folders: [{ id: 'f', name: 'F' }] }],
      pinnedKeys: new Set(['s1:b']),
      expandedFolders: { 's1:f': true },
    });
    expect(rows.map((r) => r.key)).toEqual(['s1', 's1:f', 's1:a', 's1:b']);
    expect([...stickyTops(rows)]).toEqual([[0, 0], [1, 40], [3, 40]]);
  });
});
