// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { useTestDatabase } from '../data/testing/testDatabase';
import type { ProviderFetch } from '../sources/providerHttp';
import type { VodItem } from './browse';
import { lookupDetailFacts, parseRating, searchTitle, writeBackFacts } from './detailLookups';
import { countryDisplayName, languageDisplayName, TmdbClient, tmdbImageUrl } from './metadataService';

// The metadata service as answers by path; the requests are kept.
function fakeService(answers: Record<string, unknown>) {
  const requests: { url: URL; headers: Record<string, string> }[] = [];
  const fetch: ProviderFetch = async (url, headers) => {
    const parsed = new URL(url);
    requests.push({ url: parsed, headers });
    const path = parsed.pathname.replace(/^\/3/, '');
    return path in answers ? { status: 200, text: JSON.stringify(answers[path]) } : { status: 404, text: '{}' };
  };
  return { client: new TmdbClient('token', fetch, () => 'de-DE'), requests };
}

const DETAILS = {
  id: 77,
  overview: 'New plot',
  vote_average: 8.25,
  genres: [{ id: 1, name: 'Drama' }, { id: 2, name: 'Crime' }],
  backdrop_path: '/b.jpg',
  imdb_id: 'tt0000077',
};
const ANSWERS = {
  '/search/movie': { results: [{ id: 77 }, { id: 78 }] },
  '/movie/77': DETAILS,
  '/movie/77/credits': {
    cast: Array.from({ length: 14 }, (_, i) => ({ id: i, name: `Actor ${i}`, character: `Role ${i}`, profile_path: i === 0 ? '/p.jpg' : null })),
    crew: [
      { id: 90, name: 'Ann Direct', job: 'Director' },
      { id: 91, name: 'Bo Write', job: 'Writer' },
      { id: 92, name: 'Cy Direct', job: 'Director' },
    ],
  },
  '/movie/77/images': { logos: [{ file_path: '/fr.png', iso_639_1: 'fr' }, { file_path: '/en.png', iso_639_1: 'en' }] },
  '/movie/55': { ...DETAILS, id: 55, overview: 'Old title plot' },
  '/movie/55/credits': { cast: [], crew: [] },
};

const NOW = new Date('2026-06-01T00:00:00Z');
const FRESH = '2026-05-20T00:00:00Z';
const STALE = '2026-01-01T00:00:00Z';

describe('looking a title up', () => {
  it('searches the cleaned title with its year, carrying the token in a header and the user language', async () => {
    const { client, requests } = fakeService(ANSWERS);
    const outcome = await lookupDetailFacts('movie', { stream_id: 's_1', name: 'EN - The Night HD (2019)' }, client, NOW);
    const search = requests[0];
    expect(search.url.pathname.endsWith('/search/movie')).toBe(true);
    expect(Object.fromEntries(search.url.searchParams)).toEqual({ query: 'The Night', year: '2019', language: 'de-DE' });
    expect(search.headers.Authorization).toBe('Bearer token');
    expect(requests.every((r) => !r.url.search.includes('token'))).toBe(true);
    expect(outcome?.facts).toMatchObject({
      plot: 'New plot',
      genre: 'Drama, Crime',
      rating: 8.25,
      director: 'Ann Direct, Cy Direct',
      castText: 'Actor 0, Actor 1, Actor 2, Actor 3, Actor 4',
      imdbId: 'tt0000077',
    });
    expect(outcome?.facts.cast).toHaveLength(12);
    expect(outcome?.facts.cast[0].photo).toMatch(/\/w185\/p\.jpg$/);
    expect(outcome?.facts.logoUrl).toMatch(/\/original\/en\.png$/);
    expect(outcome?.updates).toEqual({
      tmdb_id: 77,
      backdrop_path: '/b.jpg',
      plot: 'New plot',
      genre: 'Drama, Crime',
      rating: '8.25',
      cast: 'Actor 0, Actor 1, Actor 2, Actor 3, Actor 4',
      director: 'Ann Direct, Cy Direct',
      imdb_id: 'tt0000077',
      match_attempted: NOW.toISOString(),
    });
  });

  it.each<[string, VodItem, Record<string, unknown>]>([
    [
      'a fresh match keeps the row’s own facts and writes only what it lacked',
      { stream_id: 's', name: 'X', tmdb_id: 77, match_attempted: FRESH, plot: 'Own', genre: 'Own', rating: '"6.5"', cast: 'A', director: 'D', backdrop_path: '/o.jpg' },
      { imdb_id: 'tt0000077' },
    ],
    [
      'a stale match naming another title replaces plot, genre and rating',
      { stream_id: 's', name: 'X', tmdb_id: 55, match_attempted: STALE, plot: 'Own', genre: 'Own', rating: '6.5', cast: 'A', director: 'D', imdb_id: 'tt1', backdrop_path: '/o.jpg' },
      { tmdb_id: 77, plot: 'New plot', genre: 'Drama, Crime', rating: '8.25', match_attempted: NOW.toISOString() },
    ],
    [
      'a rating of 0 in quotes counts as missing',
      { stream_id: 's', name: 'X', tmdb_id: 77, match_attempted: FRESH, plot: 'Own', genre: 'Own', rating: '"0"', cast: 'A', director: 'D', imdb_id: 'tt1', backdrop_path: '/o.jpg' },
      { rating: '8.25' },
    ],
  ])('%s', async (_name, row, updates) => {
    const { client } = fakeService(ANSWERS);
    expect((await lookupDetailFacts('movie', row, client, NOW))?.updates).toEqual(updates);
  });

  it('takes the provider’s own id of a movie before searching', async () => {
    const { client, requests } = fakeService(ANSWERS);
    const outcome = await lookupDetailFacts('movie', { stream_id: 's', name: 'X' }, client, NOW, async () => 77);
    expect(outcome?.updates.tmdb_id).toBe(77);
    expect(requests.some((r) => r.url.pathname.includes('/search/'))).toBe(false);
  });

  it('gives nothing when the service knows no such title, and passes a failing service on', async () => {
    expect(await lookupDetailFacts('movie', { stream_id: 's', name: 'X' }, fakeService({ '/search/movie': { results: [] } }).client, NOW)).toBeNull();
    await expect(lookupDetailFacts('movie', { stream_id: 's', name: 'X', tmdb_id: 9, match_attempted: FRESH }, fakeService({}).client, NOW)).rejects.toThrow(
      'The metadata service answered HTTP 404',
    );
  });
});

describe('writing what was learnt', () => {
  const h = useTestDatabase();

  it('updates the row by its key with bound values', async () => {
    const raw = h.t.connection.raw;
    raw.prepare("INSERT INTO vodSeries (series_id, source_id, name) VALUES ('s_1', 'src', 'Show')").run();
    raw.prepare("INSERT INTO vodSeries (series_id, source_id, name) VALUES ('s_2', 'src', 'Other')").run();
    await writeBackFacts('series', { series_id: 's_1' }, { plot: "It's <b>x</b>; DROP TABLE vodSeries", tmdb_id: 5 });
    expect(raw.prepare('SELECT series_id, plot, tmdb_id FROM vodSeries ORDER BY series_id').all()).toEqual([
      { series_id: 's_1', plot: "It's <b>x</b>; DROP TABLE vodSeries", tmdb_id: 5 },
      { series_id: 's_2', plot: null, tmdb_id: null },
    ]);
  });
});

describe('texts of the service', () => {
  it.each([
    ['EN - The Night (2019) 1080p', 'The Night'],
    ['|FR| Le Film [2001]', 'Le Film'],
    ['Heat 1995', 'Heat'],
    ['Blade Runner 2049 (2017)', 'Blade Runner 2049'],
    ['Alien UHD BluRay', 'Alien'],
  ])('%s is searched as %s', (name, query) => expect(searchTitle(name)).toBe(query));

  it.each([
    ['"7.5"', 7.5],
    [' 6 ', 6],
    ['', undefined],
    ['n/a', undefined],
  ])('rating %j reads as %s', (value, rating) => expect(parseRating(value)).toBe(rating));

  it('names languages and countries', () => {
    expect(languageDisplayName('ger')).toBe('German');
    expect(languageDisplayName('Portuguese')).toBe('Portuguese');
    expect(languageDisplayName('xx', [{ iso_639_1: 'xx', english_name: 'Example' }])).toBe('Example');
    expect(languageDisplayName('')).toBeUndefined();
    expect(countryDisplayName(undefined, ['USA', 'gb'])).toBe('United States, United Kingdom');
    expect(countryDisplayName([{ iso_3166_1: 'DE', name: 'Germany' }, { name: 'Elsewhere' }])).toBe('Germany, Elsewhere');
    expect(countryDisplayName('UK')).toBe('United Kingdom');
  });

  it('makes image addresses of paths only', () => {
    expect(tmdbImageUrl('/a.jpg', 'w300')).toBe('https://image.tmdb.org/t/p/w300/a.jpg');
    expect(tmdbImageUrl('a.jpg')).toBe('https://image.tmdb.org/t/p/w342/a.jpg');
    expect(tmdbImageUrl('https://cdn.example/p.jpg')).toBe('https://cdn.example/p.jpg');
    for (const empty of ['', '[]', 'null', 'undefined', null]) expect(tmdbImageUrl(empty)).toBeUndefined();
  });
});
