// The favourite movies and series on the real schema: one entry per title,
// hidden while its source is switched off, dropped when the source is deleted.
import { beforeEach, describe, expect, it } from 'vitest';
import { useTestDatabase } from '../data/testing/testDatabase';
import { purgeSourceReferences } from '../sources/editor/purgeSourceReferences';
import { favoriteEntryOf, FAVORITES_KEY, loadFavoriteRows, readStoredFavorites, toggleFavorite, useVodFavoritesStore } from './favorites';

const h = useTestDatabase();
let sources: { id: string; name: string; enabled: boolean }[] = [];

beforeEach(() => {
  window.localStorage.clear();
  useVodFavoritesStore.setState({ favorites: [] });
  sources = [
    { id: 'a', name: 'A', enabled: true },
    { id: 'b', name: 'B', enabled: true },
  ];
  window.storage = { getSources: async () => ({ success: true, data: sources }) } as unknown as Window['storage'];
  h.t.connection.raw.exec(`
    INSERT INTO vodMovies (stream_id, source_id, name, stream_icon, year) VALUES
      ('m1', 'a', 'Alpha', 'http://img/a.jpg', '2001'), ('m2', 'b', 'Beta', NULL, NULL), ('m3', 'b', 'Gamma', NULL, NULL);
    INSERT INTO vodSeries (series_id, source_id, name, cover, releaseDate) VALUES ('s1', 'b', 'Show', 'http://img/s.jpg', '2019-04-01');`);
});

const row = async (table: 'vodMovies' | 'vodSeries', id: string) =>
  h.t.connection.raw.prepare(`SELECT * FROM ${table} WHERE ${table === 'vodMovies' ? 'stream_id' : 'series_id'} = ?`).get(id) as Record<string, unknown>;

describe('the favourites store', () => {
  it('keeps one entry per title, newest first, with what the card shows, in page storage', async () => {
    const alpha = await row('vodMovies', 'm1');
    const show = await row('vodSeries', 's1');
    const store = useVodFavoritesStore.getState();
    store.addFavorite(favoriteEntryOf(alpha, 'movie'));
    store.addFavorite(favoriteEntryOf(alpha, 'movie'));
    store.addFavorite(favoriteEntryOf(show, 'series'));
    expect(useVodFavoritesStore.getState().favorites).toMatchObject([
      { id: 's1', type: 'series', title: 'Show', poster: 'http://img/s.jpg', year: '2019', sourceId: 'b' },
      { id: 'm1', type: 'movie', title: 'Alpha', poster: 'http://img/a.jpg', year: '2001', sourceId: 'a' },
    ]);
    expect(readStoredFavorites().map((f) => f.id)).toEqual(['s1', 'm1']);
    // The same id of the other kind is another title.
    expect(store.isFavorite('s1', 'movie')).toBe(false);
    toggleFavorite(alpha, 'movie');
    expect(useVodFavoritesStore.getState().favorites.map((f) => f.id)).toEqual(['s1']);
  });

  it('hides the favourite of a switched-off source but keeps it; deleting the source drops it', async () => {
    const store = useVodFavoritesStore.getState();
    for (const id of ['m1', 'm2']) store.addFavorite(favoriteEntryOf(await row('vodMovies', id), 'movie'));
    // An entry saved without its source is found through its library row.
    window.localStorage.setItem(
      FAVORITES_KEY,
      JSON.stringify({ favorites: [{ id: 'm3', type: 'movie', title: 'Gamma', poster: '', year: '', addedAt: 1 }, ...useVodFavoritesStore.getState().favorites] }),
    );
    useVodFavoritesStore.setState({ favorites: readStoredFavorites() });
    expect((await loadFavoriteRows('movie', useVodFavoritesStore.getState().favorites)).map((r) => r.name)).toEqual(['Gamma', 'Beta', 'Alpha']);

    sources[1].enabled = false;
    expect((await loadFavoriteRows('movie', useVodFavoritesStore.getState().favorites)).map((r) => r.name)).toEqual(['Alpha']);
    expect(useVodFavoritesStore.getState().favorites).toHaveLength(3);

    const report = await purgeSourceReferences('b');
    expect(report.vodFavorites).toBe(2);
    expect(useVodFavoritesStore.getState().favorites.map((f) => f.id)).toEqual(['m1']);
    expect(readStoredFavorites().map((f) => f.id)).toEqual(['m1']);
  });

  it('reads an unreadable stored list as none', () => {
    window.localStorage.setItem(FAVORITES_KEY, '{not json');
    expect(readStoredFavorites()).toEqual([]);
    window.localStorage.setItem(FAVORITES_KEY, JSON.stringify({ favorites: [{ id: 'x', type: 'film' }, { id: 'y', type: 'movie' }] }));
    expect(readStoredFavorites().map((f) => f.id)).toEqual(['y']);
  });
});
