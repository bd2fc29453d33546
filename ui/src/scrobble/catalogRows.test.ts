// @vitest-environment node
// The Trakt catalogue dialog's rules: rows in stored order, what a switch
// writes, and where a dragged row lands.
import { describe, expect, it } from 'vitest';
import { catalogRows, catalogSettings, dropSlot, moveRow, switchRow } from './catalogRows';

const lists = [
  { id: { trakt: 1, slug: 'sci-fi' }, name: 'Sci-fi' },
  { id: { trakt: 2, slug: 'noir' }, name: 'Noir' },
];

describe('catalogue rows', () => {
  it('puts the enabled rows in the stored order, the others enabled after, the disabled in base order', () => {
    const settings = catalogSettings(
      {
        traktCatalogsEnabled: { history: true, watchlist: true, 'trending-movies': true, playback: false },
        traktCatalogOrder: ['trending-movies', 'gone', 'list-noir', 'history'],
        traktEnabledLists: [{ id: 'noir', name: 'Noir' }],
      },
      'strem',
    );
    const { enabled, disabled } = catalogRows(settings, lists);
    expect(enabled.map((row) => row.key)).toEqual(['trending-movies', 'list-noir', 'history', 'watchlist']);
    expect(disabled.map((row) => row.key).slice(0, 3)).toEqual(['playback', 'collection-movies', 'collection-shows']);
    expect(disabled.at(-1)).toMatchObject({ key: 'list-sci-fi', label: 'Sci-fi', description: null });
    // Without a stored order, base order.
    expect(catalogRows({ ...settings, order: [] }, []).enabled.map((row) => row.key)).toEqual(['watchlist', 'history', 'trending-movies']);
  });

  it('writes the view\'s own keys when a row is switched', () => {
    const settings = catalogSettings({ traktNuvioCatalogsEnabled: { watchlist: true }, traktNuvioCatalogOrder: ['watchlist'] }, 'nuvio');
    const rows = catalogRows(settings, lists);
    const history = rows.disabled.find((row) => row.key === 'history')!;
    expect(switchRow('nuvio', settings, history, true)).toEqual({
      traktNuvioCatalogsEnabled: { watchlist: true, history: true },
      traktNuvioCatalogOrder: ['watchlist', 'history'],
    });
    expect(switchRow('nuvio', settings, rows.enabled[0], false)).toEqual({
      traktNuvioCatalogsEnabled: { watchlist: false },
      traktNuvioCatalogOrder: ['watchlist'],
    });
    const noir = rows.disabled.find((row) => row.key === 'list-noir')!;
    expect(switchRow('nuvio', settings, noir, true)).toEqual({
      traktNuvioEnabledLists: [{ id: 'noir', name: 'Noir' }],
      traktNuvioCatalogOrder: ['watchlist', 'list-noir'],
    });
  });

  it.each([
    ['of the last row above the first middle: first', 2, 5, 0, ['c', 'a', 'b']],
    ['of the last row between the first and second middles: second', 2, 25, 1, ['a', 'c', 'b']],
    ['of the first row below the last middle: last', 0, 99, 3, ['b', 'c', 'a']],
    ['of the first row between the second and third middles: second', 0, 45, 2, ['b', 'a', 'c']],
  ])('a drag %s', (_, from, pointerY, slot, order) => {
    const middles = [10, 30, 50];
    expect(dropSlot(middles, pointerY)).toBe(slot);
    const enabled = ['a', 'b', 'c'].map((key) => ({ key, label: key, description: '', enabled: true }));
    expect(moveRow('strem', enabled, from, slot)).toEqual({ traktCatalogOrder: order });
  });
});
