import { beforeEach, describe, expect, it } from 'vitest';
import { useTestDatabase } from '../data/testing/testDatabase';
import { categoryDisplayName, chooseSort, loadBrowseItems, loadVodCategories, sortVodItems, vodYear, type VodItem } from './browse';

describe('category names', () => {
  it.each([
    ['Movies-Action', 'Action'],
    ['MOVIE - Drama ', 'Drama'],
    ['series-Kids', 'Kids'],
    ['Seriesfans', 'Seriesfans'],
    ['Action Movies-2024', 'Action Movies-2024'],
  ])('%s shows as %s', (name, shown) => expect(categoryDisplayName(name)).toBe(shown));
});

describe('year of an item', () => {
  it.each<[VodItem, number | null]>([
    [{ year: '"2019"', name: 'X 2001' }, 2019],
    [{ year: '', release_date: '2015-04-02' }, 2015],
    [{ releaseDate: '2011-01-01' }, 2011],
    [{ name: 'Film - (1999)' }, 1999],
    [{ name: 'Film [2003]' }, 2003],
    [{ name: 'Film 2004' }, 2004],
    [{ name: 'Film 12345' }, null],
    [{ name: 'Film' }, null],
  ])('%j -> %s', (item, year) => expect(vodYear(item)).toBe(year));
});

describe('sorting', () => {
  it('each key starts at its own direction, the same key flips it', () => {
    expect(chooseSort({ key: 'name', direction: 'asc' }, 'year')).toEqual({ key: 'year', direction: 'desc' });
    expect(chooseSort({ key: 'year', direction: 'desc' }, 'year')).toEqual({ key: 'year', direction: 'asc' });
    expect(chooseSort({ key: 'year', direction: 'desc' }, 'name')).toEqual({ key: 'name', direction: 'asc' });
  });

  const items: VodItem[] = [
    { stream_id: 'a', name: 'b film', year: '2001', added: '1700000000', rating: '7.5/10' },
    { stream_id: 'b', name: 'A film', added: '2024-01-02T00:00:00Z', rating_5based: 4.5 },
    { stream_id: 'c', name: 'c film', release_date: '1990-01-01', added: 'soon' },
  ];
  const ids = (list: VodItem[]) => list.map((i) => i.stream_id);

  it.each<[Parameters<typeof sortVodItems>[2], Parameters<typeof sortVodItems>[3], string[]]>([
    ['year', 'desc', ['a', 'c', 'b']], // no year last when descending
    ['year', 'asc', ['b', 'c', 'a']], // and first when ascending
    ['name', 'asc', ['b', 'a', 'c']],
    ['added', 'desc', ['b', 'a', 'c']], // an ISO date against seconds, unparsable as 0
    ['rating', 'desc', ['a', 'b', 'c']],
  ])('by %s %s', (key, direction, expected) => {
    expect(ids(sortVodItems(items, 'movie', key, direction))).toEqual(expected);
  });

  it('orders by last watched and favourite time from the maps, 0 without', () => {
    const watched = new Map([['c', 50], ['a', 10]]);
    expect(ids(sortVodItems(items, 'movie', 'lastWatched', 'desc', undefined, watched))).toEqual(['c', 'a', 'b']);
    expect(ids(sortVodItems(items, 'movie', 'default', 'desc', new Map([['b', 9]])))).toEqual(['b', 'a', 'c']);
  });
});

describe('browse rows on the library', () => {
  const h = useTestDatabase();
  beforeEach(() => {
    window.storage = {
      getSources: async () => ({ success: true, data: [{ id: 's1' }, { id: 's2' }, { id: 'off', enabled: false }] }),
    } as unknown as Window['storage'];
    h.t.connection.raw.exec(`
      INSERT INTO vodCategories (category_id, source_id, name, type, enabled, display_order) VALUES
        ('s1_1', 's1', 'Movies-Zeta', 'movie', 1, NULL), ('s1_10', 's1', 'Alpha', 'movie', 1, NULL),
        ('s1_2', 's1', 'Hidden', 'movie', 0, NULL), ('s2_1', 's2', 'Beta', 'movie', 1, 0),
        ('off_1', 'off', 'Off', 'movie', 1, NULL), ('s1_s', 's1', 'Shows', 'series', 1, NULL);
      INSERT INTO vodMovies (stream_id, source_id, category_ids, name, added) VALUES
        ('m1', 's1', '["s1_1"]', 'One 100%', '3'),
        ('m10', 's1', '["s1_10"]', 'Ten', '2'),
        ('m2', 's1', '["s1_2"]', 'In hidden', '1'),
        ('mx', 's1', 'not json', 'Broken', '4'),
        ('m4', 's2', '["s2_1","s1_1"]', 'Four', '5'),
        ('mo', 'off', '["off_1"]', 'Off', '6');
      INSERT INTO vodSeries (series_id, source_id, category_ids, name, category_id, _stalker_category) VALUES
        ('x1', 's1', '[]', 'By category id', 's1_s', NULL), ('x2', 's1', '[]', 'Loose', NULL, NULL),
        ('x3', 's1', '["s1_2"]', 'Hidden series', NULL, NULL);`);
  });
  const names = (rows: VodItem[]) => rows.map((r) => r.stream_id ?? r.series_id);

  it('lists categories of enabled sources in the saved order, then by name', async () => {
    expect((await loadVodCategories('movie')).map((c) => c.category_id)).toEqual(['s2_1', 's1_10', 's1_1']);
  });

  it('filters a category by equal elements, not by text contained in the list', async () => {
    expect(names(await loadBrowseItems('movie', { categoryId: 's1_1', sort: 'name' }))).toEqual(['m4', 'm1']);
    expect(names(await loadBrowseItems('movie', { categoryId: 's1_10', sort: 'name' }))).toEqual(['m10']);
    expect(names(await loadBrowseItems('movie', { categoryId: '1', sort: 'name' }))).toEqual([]);
  });

  it('lists under All the rows of enabled categories and those without a readable list', async () => {
    expect(names(await loadBrowseItems('movie', { sort: 'added' }))).toEqual(['m4', 'mx', 'm1', 'm10']);
  });

  it('takes search words as text, wildcards included', async () => {
    expect(names(await loadBrowseItems('movie', { search: '100%', sort: 'name' }))).toEqual(['m1']);
    expect(names(await loadBrowseItems('movie', { search: 'T_n', sort: 'name' }))).toEqual([]);
    expect(names(await loadBrowseItems('movie', { search: 'one 100', sort: 'name' }))).toEqual(['m1']);
  });

  it('accepts a series by its own category id and an uncategorised one', async () => {
    expect(names(await loadBrowseItems('series', { sort: 'name' }))).toEqual(['x1', 'x2']);
  });
});
