// The streaming-service pages and person pages against the fake metadata
// service on 127.0.0.1, reached through the desktop's HTTP plugin as in the
// program.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startFakeMetadata, type FakeMetadata } from '../../e2e/fake_metadata.mjs';
import { installLoopbackHttpPlugin } from '../sources/testing/loopbackHttpPlugin';
import {
  biographyParts,
  fetchPerson,
  loadServiceViewPage,
  personSections,
  serviceCategoriesFor,
  type PersonCredit,
} from './discovery';
import { TmdbClient } from './metadataService';
import { STREAMING_SERVICES } from './streamingServices';

const TOKEN = 'discovery-token';
const title = (id: number, extra: Record<string, unknown> = {}) => ({ id, title: `Film ${id}`, poster_path: `/p${id}.jpg`, release_date: '2020-01-02', vote_average: 7.25, ...extra });

// 50 movies: three service pages' worth, one without a poster.
const MOVIES = Array.from({ length: 50 }, (_, i) => title(i + 1, i === 3 ? { poster_path: null } : {}));
const SERIES = [{ id: 900, name: 'Show', poster_path: '/s.jpg', first_air_date: '2018-05-05', vote_average: 0, genre_ids: [80] }];

const DIRECTOR = {
  id: 77,
  name: 'Ann Direct',
  known_for_department: 'Directing',
  biography: 'Ann made Harbour Lights and Harbour. Not Harbourside.',
  combined_credits: {
    cast: [{ id: 1, media_type: 'movie', title: 'Cameo', character: 'Herself', popularity: 1, vote_count: 9999 }],
    crew: [
      { id: 10, media_type: 'movie', title: 'Harbour Lights', job: 'Director', department: 'Directing', popularity: 5, vote_count: 300 },
      { id: 10, media_type: 'movie', title: 'Harbour Lights', job: 'Writer', department: 'Writing', popularity: 5, vote_count: 300 },
      { id: 11, media_type: 'tv', name: 'Harbour', job: 'Director', department: 'Directing', popularity: 9, vote_count: 200 },
      { id: 12, media_type: 'movie', title: 'Small One', job: 'Director', department: 'Directing', popularity: 1, vote_count: 50 },
      // The same film again under another directing job: listed once under "Known For".
      { id: 12, media_type: 'movie', title: 'Small One', job: 'Co-Director', department: 'Directing', popularity: 0.5, vote_count: 50 },
      { id: 13, media_type: 'movie', title: 'Big Money', job: 'Executive Producer', department: 'Production', popularity: 3, vote_count: 5000 },
    ],
  },
};

describe('the discovery views', () => {
  let service: FakeMetadata;
  let plugin: ReturnType<typeof installLoopbackHttpPlugin>;
  const client = (token = TOKEN) => new TmdbClient(token, undefined, () => 'en-US');
  beforeAll(async () => {
    service = await startFakeMetadata({ token: TOKEN, discover: { movie: MOVIES, tv: SERIES }, details: { '/person/77': DIRECTOR } });
  });
  afterAll(() => service?.stop());
  beforeEach(() => {
    service.seen.length = 0;
    plugin = installLoopbackHttpPlugin();
    window.__SHELL_INTERNALS__!.metadata = { testEndpoints: { metadata: service.url, 'metadata-images': `${service.url}/img` } } as never;
  });
  afterEach(() => plugin.uninstall());

  it('offers a series page no Movies, TV Shows, Thriller or Romance, and a movies page no series categories', () => {
    const series = serviceCategoriesFor('series').map((c) => c.id);
    expect(series).toEqual(['all', 'docs', 'anim', 'kids', 'reality', 'action', 'comedy', 'drama', 'horror', 'scifi']);
    expect(serviceCategoriesFor('series').every((c) => !c.movies)).toBe(true);
    expect(serviceCategoriesFor('movie').map((c) => c.id)).not.toEqual(expect.arrayContaining(['tv']));
    expect(serviceCategoriesFor('movie').some((c) => ['tv', 'reality', 'movies'].includes(c.id) || c.series)).toBe(false);
    expect(serviceCategoriesFor(undefined)).toHaveLength(14);
  });

  it('loads four service pages per view page of each asked kind, drops titles without a poster and repeats', async () => {
    const netflix = STREAMING_SERVICES.find((s) => s.key === 'prime')!;
    const all = serviceCategoriesFor(undefined)[0];
    const first = await loadServiceViewPage(client(), netflix, all, 1);
    expect(first.movies).toHaveLength(49);
    expect(first.movies[0]).toEqual({
      id: 'tmdb:1',
      type: 'movie',
      name: 'Film 1',
      poster: `${service.url}/img/w342/p1.jpg`,
      background: undefined,
      description: '',
      releaseInfo: '2020',
      imdbRating: '7.3',
    });
    expect(first.series).toMatchObject([{ id: 'tmdb:900', type: 'series', releaseInfo: '2018', imdbRating: undefined }]);
    const movieAsks = service.seen.filter((s) => s.path === '/discover/movie');
    expect(movieAsks.map((s) => Number(s.query.page)).sort()).toEqual([1, 2, 3, 4]);
    expect(movieAsks[0].query).toMatchObject({
      with_watch_providers: '9|119',
      watch_region: 'US',
      with_watch_monetization_types: 'flatrate|free|ads',
      sort_by: 'popularity.desc',
      include_adult: 'false',
    });
    expect(movieAsks[0].authorization).toBe(`Bearer ${TOKEN}`);

    // A series page's category asks for series only, with the category's series genres.
    service.seen.length = 0;
    const action = serviceCategoriesFor('series').find((c) => c.id === 'action')!;
    const second = await loadServiceViewPage(client(), netflix, action, 2);
    expect(second).toEqual({ movies: [], series: [] });
    expect(service.seen.map((s) => s.path)).toEqual(Array(4).fill('/discover/tv'));
    expect(service.seen.map((s) => Number(s.query.page)).sort()).toEqual([5, 6, 7, 8]);
    expect(service.seen[0].query.with_genres).toBe('10759');
  });

  it('says the failure status of the service', async () => {
    const all = serviceCategoriesFor(undefined)[0];
    await expect(loadServiceViewPage(client('wrong'), STREAMING_SERVICES[0], all, 1)).rejects.toThrow('TMDB responded with status 401');
  });

  it('lists a director\'s directing credits under "Known For" by vote count, a series counting double', async () => {
    const person = await fetchPerson(client(), 77);
    expect(service.seen.find((s) => s.path === '/person/77')?.query.append_to_response).toBe('combined_credits,external_ids');
    const sections = personSections(person);
    expect(sections.knownFor.map((c) => [c.id, c.job])).toEqual([
      [11, 'Director'],
      [10, 'Director'],
      [12, 'Director'],
    ]);
    expect(sections.directing.map((c) => c.id)).toEqual([11, 10, 12]);
    expect(sections.writing.map((c) => c.id)).toEqual([10]);
    expect(sections.producing.map((c) => c.id)).toEqual([13]);
    expect(sections.movies.map((c) => c.id)).toEqual([1]);
    expect(sections.other.map((c) => c.job)).toEqual(['Co-Director']);
  });

  it('takes an actor\'s known-for credits from the cast without uncredited parts and archive footage', () => {
    const cast: PersonCredit[] = [
      { id: 1, media_type: 'movie', title: 'Lead', character: 'Hero', vote_count: 10, popularity: 1 },
      { id: 2, media_type: 'movie', title: 'Walk-on', character: 'Waiter (uncredited)', vote_count: 900, popularity: 1 },
      { id: 3, media_type: 'tv', name: 'Doc', character: 'Self - Archive Footage', vote_count: 900, popularity: 1 },
      { id: 4, media_type: 'tv', name: 'Series', character: 'Cop', vote_count: 8, popularity: 2 },
    ];
    expect(personSections({ id: 1, combined_credits: { cast } }).knownFor.map((c) => c.id)).toEqual([4, 1]);
  });

  it('marks credit titles in a biography only as whole words, the longer title first', () => {
    const parts = biographyParts(DIRECTOR.biography, DIRECTOR.combined_credits.crew as PersonCredit[]);
    expect(parts.map((p) => ('credit' in p ? `[${p.text}]` : p.text)).join('')).toBe('Ann made [Harbour Lights] and [Harbour]. Not Harbourside.');
  });
});
