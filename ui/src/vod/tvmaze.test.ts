// The TVmaze look-ups of the series pages against the fake TVmaze on
// 127.0.0.1, reached through the desktop's HTTP plugin as in the program.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startFakeTvMaze, type FakeTvMaze } from '../../e2e/fake_tvmaze.mjs';
import { installLoopbackHttpPlugin } from '../sources/testing/loopbackHttpPlugin';
import {
  lookupTvmazeShow,
  lookupTvmazeShowWithCast,
  resetTvmazeForTests,
  stripHtml,
  TVMAZE_CACHE_MS,
  tvmazeSearchShows,
  tvmazeShowCast,
  tvmazeShowEpisodes,
  tvmazeSingleSearch,
} from './tvmaze';

let fake: FakeTvMaze;
let plugin: ReturnType<typeof installLoopbackHttpPlugin>;

beforeAll(async () => {
  fake = await startFakeTvMaze();
});
afterAll(() => fake?.stop());
beforeEach(() => {
  resetTvmazeForTests();
  fake.targets.length = 0;
  fake.down = false;
  plugin = installLoopbackHttpPlugin();
  window.__SHELL_INTERNALS__!.metadata = { testEndpoints: { tvmaze: fake.url } } as never;
});
afterEach(() => {
  plugin.uninstall();
  vi.useRealTimers();
});

describe('finding the show of a title', () => {
  it("prefers the service's single answer to the best-scored search hit, its texts free of markup", async () => {
    expect(await lookupTvmazeShow('Lantern Bay')).toEqual({
      found: true,
      showId: 7420,
      title: 'Lantern Bay',
      overview: 'A fishing town keeps its lantern lit & waits for the boats.',
      genres: 'Drama, Mystery',
      backdrop: `${fake.url}/uploads/images/original_untouched/420/742001.jpg`,
      poster: `${fake.url}/uploads/images/original_untouched/420/742001.jpg`,
      rating: 8.3,
      year: 2022,
      status: 'Running',
      cast: [],
      imdbId: 'tt7420001',
      tvdbId: '420420',
    });
    // The search was not needed.
    expect(fake.targets).toEqual(['/singlesearch/shows?q=Lantern%20Bay']);
  });

  it('takes the search hit with the highest score when the single search knows none (404 gives nothing)', async () => {
    expect(await tvmazeSingleSearch('Harbour Lights')).toBeNull();
    const show = await lookupTvmazeShow('Harbour Lights');
    expect([show?.showId, show?.title, show?.overview, show?.imdbId]).toEqual([7301, 'Harbour Lights', "A lighthouse keeper's secrets wash ashore.", 'tt1234567']);
    expect(await lookupTvmazeShow('   ')).toBeNull();
  });

  it('takes the first five names of the cast list', async () => {
    expect((await lookupTvmazeShowWithCast('Lantern Bay'))?.cast).toEqual(['Mara Lind', 'Otto Brenner', 'Ilse Vogt', 'Jonas Hale', 'Ann Berg']);
  });

  it('says which request failed, and gives nothing (or no list) when the service is down', async () => {
    fake.down = true;
    await expect(tvmazeSearchShows('Lantern Bay')).rejects.toThrow('TVMaze search failed: 503');
    await expect(tvmazeSingleSearch('Lantern Bay')).rejects.toThrow('TVMaze single search failed: 503');
    expect(await lookupTvmazeShow('Lantern Bay')).toBeNull();
    expect(await tvmazeShowCast(7420)).toEqual([]);
    expect(await tvmazeShowEpisodes(7420)).toEqual([]);
    // A failure is not kept: the service back, the next look-up finds the show.
    fake.down = false;
    expect((await lookupTvmazeShow('Lantern Bay'))?.showId).toBe(7420);
  });
});

describe('kept answers', () => {
  it('asks each path once in 30 minutes, and again after', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-10T20:00:00Z'));
    const asked = () => fake.targets.filter((t) => !t.startsWith('/uploads/'));
    await lookupTvmazeShowWithCast('Lantern Bay');
    await Promise.all([tvmazeShowEpisodes(7420), tvmazeShowEpisodes(7420)]);
    expect(asked()).toEqual(['/singlesearch/shows?q=Lantern%20Bay', '/shows/7420/cast', '/shows/7420/episodes']);
    vi.setSystemTime(Date.now() + TVMAZE_CACHE_MS - 1000);
    await lookupTvmazeShowWithCast('Lantern Bay');
    await tvmazeShowEpisodes(7420);
    expect(asked()).toHaveLength(3);
    vi.setSystemTime(Date.now() + 2000);
    await lookupTvmazeShowWithCast('Lantern Bay');
    expect(asked()).toEqual([
      '/singlesearch/shows?q=Lantern%20Bay',
      '/shows/7420/cast',
      '/shows/7420/episodes',
      '/singlesearch/shows?q=Lantern%20Bay',
      '/shows/7420/cast',
    ]);
  });
});

describe('summaries as text', () => {
  it.each([
    ['<p>The <b>tide</b> &amp; the town.</p>', 'The tide & the town.'],
    ['<p>Line one.</p><p>Line&nbsp;two &quot;quoted&quot; &#39;x&#39;</p>', 'Line one. Line two "quoted" \'x\''],
    ['<img src=x onerror="alert(1)">', undefined],
    ['&lt;script&gt;', '<script>'],
    [null, undefined],
  ])('%j -> %j', (html, text) => {
    expect(stripHtml(html)).toBe(text);
  });
});
