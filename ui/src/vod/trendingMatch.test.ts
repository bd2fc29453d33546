// Matching the metadata service's trending, popular and top-rated titles to
// the library, on the real schema, against the fake metadata service on
// 127.0.0.1 reached through the desktop's HTTP plugin as in the program.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startFakeMetadata, type FakeMetadata } from '../../e2e/fake_metadata.mjs';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { installLoopbackHttpPlugin } from '../sources/testing/loopbackHttpPlugin';
import { clearTmdbListCache, findPersonIdByName, validateTmdbKey } from './metadataService';
import { enrichSourceMetadata, matchTrendingMovies, matchTrendingSeries, normalizeMatchTitle } from './trendingMatch';

const TOKEN = 'test-metadata-token';

const LISTS = {
  '/trending/movie/week': [
    { id: 438631, title: 'Dune', release_date: '2021-09-15', popularity: 310.5, backdrop_path: '/dune.jpg' },
    { id: 346364, title: 'It', release_date: '2017-09-06', popularity: 90, backdrop_path: '/it.jpg' },
    { id: 872585, title: 'Oppenheimer', release_date: '2023-07-19', popularity: 200, backdrop_path: '/opp.jpg' },
  ],
  '/movie/popular': [
    // Again in another list: matched once.
    { id: 438631, title: 'Dune', release_date: '2021-09-15', popularity: 310.5, backdrop_path: '/dune.jpg' },
    { id: 329865, title: 'Arrival', release_date: '2016-11-10', popularity: 50, backdrop_path: '/arrival.jpg' },
    { id: 157336, title: 'Interstellar', release_date: '2014-11-05', popularity: 150, backdrop_path: '/inter.jpg' },
  ],
  '/movie/top_rated': [{ id: 268, title: 'Batman', release_date: '1989-06-21', popularity: 30, backdrop_path: '/b89.jpg' }],
  '/trending/tv/week': [{ id: 1396, name: 'Breaking Bad', first_air_date: '2008-01-20', popularity: 400, backdrop_path: '/bb.jpg' }],
  '/tv/popular': [{ id: 1399, name: 'Game of Thrones', first_air_date: '2011-04-17', popularity: 380, backdrop_path: '/got.jpg' }],
};

const MOVIES = [
  { stream_id: 'm_dune', source_id: 's', name: 'Dune (2021)', year: null },
  { stream_id: 'm_df', source_id: 's', name: 'Digital Fortress', year: null },
  { stream_id: 'm_opp', source_id: 's', name: 'EN - Oppenheimer 4K', year: '2023' },
  // Already matched by hand or by its provider: never overwritten.
  { stream_id: 'm_dune84', source_id: 's', name: 'Dune', year: '1984', tmdb_id: 841, backdrop_path: '/own.jpg' },
  { stream_id: 'm_batman', source_id: 's', name: 'Batman Begins', year: null, tmdb_id: 272 },
  { stream_id: 'm_arrival', source_id: 's', name: 'Arrival', year: '2015' },
  { stream_id: 'm_inter', source_id: 's', name: 'Interstellar', year: null },
];

describe('matching trending titles to the library', () => {
  let service: FakeMetadata;
  let plugin: ReturnType<typeof installLoopbackHttpPlugin>;
  const { heard } = useTestDatabase(async () => {
    await db.vodMovies.bulkPut(MOVIES);
    await db.vodSeries.bulkPut([
      { series_id: 'v_bb', source_id: 's', name: 'Breaking Bad [2008]', year: null },
      { series_id: 'v_got', source_id: 's', name: 'Game of Thrones', year: '2011' },
      { series_id: 'v_other', source_id: 's', name: 'The Office', year: null },
    ]);
  });
  beforeAll(async () => {
    service = await startFakeMetadata({ token: TOKEN, lists: LISTS, searches: { 'person:Ann Direct': [{ id: 5, popularity: 2 }, { id: 6, popularity: 9 }] } });
  });
  afterAll(() => service?.stop());
  beforeEach(() => {
    clearTmdbListCache();
    service.seen.length = 0;
    plugin = installLoopbackHttpPlugin();
    window.__SHELL_INTERNALS__!.metadata = { testEndpoints: { metadata: service.url } } as never;
  });
  afterEach(() => {
    plugin.uninstall();
    useSettingsStore.setState({ tmdbApiKey: '' });
  });

  const movie = (id: string) => db.query('SELECT tmdb_id, popularity, backdrop_path FROM vodMovies WHERE stream_id = $1', [id]).then((r) => r[0]);

  it('matches equal titles and contained titles of the same year, never a row that has an id, and counts the new ones', async () => {
    heard.length = 0;
    expect(await matchTrendingMovies(TOKEN)).toBe(3);
    expect(await movie('m_dune')).toEqual({ tmdb_id: 438631, popularity: 310.5, backdrop_path: '/dune.jpg' });
    expect(await movie('m_opp')).toMatchObject({ tmdb_id: 872585 });
    expect(await movie('m_inter')).toMatchObject({ tmdb_id: 157336 });
    // "It" is inside "digital", but not a word of it; the years of "Arrival" disagree.
    expect(await movie('m_df')).toEqual({ tmdb_id: null, popularity: null, backdrop_path: null });
    expect(await movie('m_arrival')).toMatchObject({ tmdb_id: null });
    expect(await movie('m_dune84')).toEqual({ tmdb_id: 841, popularity: null, backdrop_path: '/own.jpg' });
    expect(await movie('m_batman')).toMatchObject({ tmdb_id: 272 });
    expect(heard.filter((c) => c.tableName === 'vodMovies')).toHaveLength(1);
    // The token travels in the header only.
    expect(service.seen.every((r) => r.authorization === `Bearer ${TOKEN}`)).toBe(true);
    expect(plugin.urls.some((u) => u.includes(TOKEN))).toBe(false);

    // A second pass finds nothing new: the matched ids are known.
    expect(await matchTrendingMovies(TOKEN)).toBe(0);
  });

  it('matches series in one transaction, announced once', async () => {
    heard.length = 0;
    expect(await matchTrendingSeries(TOKEN)).toBe(2);
    const rows = await db.query('SELECT series_id, tmdb_id, backdrop_path FROM vodSeries ORDER BY series_id');
    expect(rows).toEqual([
      { series_id: 'v_bb', tmdb_id: 1396, backdrop_path: '/bb.jpg' },
      { series_id: 'v_got', tmdb_id: 1399, backdrop_path: '/got.jpg' },
      { series_id: 'v_other', tmdb_id: null, backdrop_path: null },
    ]);
    expect(heard.filter((c) => c.tableName === 'vodSeries')).toEqual([expect.objectContaining({ type: 'update' })]);
  });

  it('keeps the lists 30 minutes: a second pass asks the service nothing', async () => {
    await matchTrendingMovies(TOKEN);
    const asked = service.seen.length;
    expect(asked).toBe(3);
    await matchTrendingMovies(TOKEN);
    expect(service.seen).toHaveLength(asked);
  });

  it('enriches with the stored key, and does nothing without one or with a key the service refuses', async () => {
    expect(await enrichSourceMetadata()).toEqual({ movies: 0, series: 0 });
    expect(service.seen).toHaveLength(0);
    useSettingsStore.setState({ tmdbApiKey: 'wrong' });
    expect(await enrichSourceMetadata()).toEqual({ movies: 0, series: 0 });
    expect(await movie('m_dune')).toMatchObject({ tmdb_id: null });
    useSettingsStore.setState({ tmdbApiKey: TOKEN });
    expect(await enrichSourceMetadata()).toEqual({ movies: 3, series: 2 });
  });

  it('tests a key with the configuration call, and finds the most popular person of a name', async () => {
    expect(await validateTmdbKey(TOKEN)).toBe(true);
    expect(await validateTmdbKey('wrong')).toBe(false);
    expect(await findPersonIdByName(TOKEN, 'Ann Direct')).toBe(6);
    expect(await findPersonIdByName(TOKEN, 'Nobody')).toBeUndefined();
  });
});

describe('a title as matching compares it', () => {
  it.each([
    ['Dune (2021)', 'dune'],
    ['The Matrix [1999] 1080p BluRay', 'the matrix'],
    ['Blade Runner 2049', 'blade runner'],
    ['Amélie - 4K UHD', 'amélie'],
    ['Léon: The Professional WEB-DL', 'léon the professional'],
    ['Москва слезам не верит (1980)', 'москва слезам не верит'],
    ['1917', '1917'],
    ['  Spider-Man:  No Way Home  ', 'spider man no way home'],
  ])('%j compares as %j', (title, normalised) => {
    expect(normalizeMatchTitle(title)).toBe(normalised);
  });
});
