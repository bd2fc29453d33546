// The scrobble service against fake Trakt and Simkl servers on 127.0.0.1: the
// token refresh, the session as the player drives it, Simkl's waits when it
// is asked too often, the Jellyfin switches, and the Trakt catalogue reads.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { settingsDefaults } from '../common/settings/defaults';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { until, useFakeScrobbleServices } from './__fixtures__/fakeScrobbleServices';
import { PlaybackScrobbler } from './playbackScrobble';
import { ScrobbleService } from './scrobbleService';
import type { ScrobbleMedia } from './types';

const fake = useFakeScrobbleServices();
const NOW = new Date('2026-03-02T12:00:00Z').getTime();
const DAY = 86_400_000;

let service: ScrobbleService;
beforeEach(() => {
  useSettingsStore.setState(settingsDefaults());
  vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval', 'setTimeout', 'clearTimeout'] });
  vi.setSystemTime(NOW);
  service = new ScrobbleService();
});

function connect(values: Record<string, unknown> = {}) {
  useSettingsStore.setState({
    traktEnabled: true,
    traktAccessToken: 'acc-1',
    traktRefreshToken: 'ref-1',
    traktTokenExpiresAt: NOW + 30 * DAY,
    traktScrobbleEnabled: true,
    simklEnabled: true,
    simklAccessToken: 'simkl-tok',
    simklScrobbleEnabled: true,
    ...values,
  });
}

const FILM: ScrobbleMedia = { title: 'Dune', year: 2021, imdbId: 'tt1160419', tmdbId: 438631, type: 'movie', sourceId: 'xtream-1' };

describe('Trakt token refresh', () => {
  it.each([
    ['expiring in 3 days: kept, nothing asked', 3 * DAY, { status: 200 }, true, 0],
    ['expiring in 1 day: one refresh for both callers', 1 * DAY, { body: { access_token: 'acc-2', refresh_token: 'ref-2', expires_in: 7_776_000 } }, true, 1],
    ['refresh refused with 401: signed out', 1 * DAY, { status: 401 }, false, 1],
    ['refresh failing with 500: kept signed in', 1 * DAY, { status: 500 }, false, 1],
  ])('%s', async (_, expiresIn, answer, usable, requests) => {
    connect({ traktTokenExpiresAt: NOW + expiresIn, traktCatalogsEnabled: { watchlist: true } });
    fake.answer('trakt', 'POST /oauth/token', answer);
    const both = await Promise.all([service.refreshTraktToken(), service.refreshTraktToken()]);
    expect(both).toEqual([usable, usable]);
    expect(fake.requests('trakt', 'POST /oauth/token')).toHaveLength(requests);
    const stored = useSettingsStore.getState();
    if ('status' in answer && answer.status === 401) {
      expect(stored).toMatchObject({ traktEnabled: false, traktAccessToken: null, traktRefreshToken: null, traktTokenExpiresAt: null, traktCatalogsEnabled: {} });
    } else if (requests === 1 && usable) {
      expect(fake.requests('trakt', 'POST /oauth/token')[0].body).toMatchObject({ grant_type: 'refresh_token', refresh_token: 'ref-1', redirect_uri: 'urn:ietf:wg:oauth:2.0:oob' });
      expect(stored).toMatchObject({ traktAccessToken: 'acc-2', traktRefreshToken: 'ref-2', traktTokenExpiresAt: NOW + 7_776_000_000 });
    } else {
      expect(stored).toMatchObject({ traktEnabled: true, traktAccessToken: 'acc-1' });
    }
  });

  it('a request answered 401 is sent once more with the refreshed token', async () => {
    connect();
    fake.answer('trakt', 'GET /users/me/lists', { status: 401 }, { body: [{ name: 'Sci-fi', ids: { trakt: 7, slug: 'sci-fi' } }] });
    fake.answer('trakt', 'POST /oauth/token', { body: { access_token: 'acc-2', refresh_token: 'ref-2', expires_in: 100 } });
    expect(await service.fetchTraktLists()).toEqual([{ id: { trakt: 7, slug: 'sci-fi' }, name: 'Sci-fi' }]);
    expect(fake.requests('trakt', 'GET /users/me/lists').map((r) => r.headers.authorization)).toEqual(['Bearer acc-1', 'Bearer acc-2']);
  });
});

describe('the scrobble session as the player drives it', () => {
  it.each([
    ['a film paused at 91 %', 7200, 0.91 * 7200, 'stop', 91],
    ['a film paused at 50 %', 7200, 3600, 'pause', 0],
    ['a 30 s clip paused at 26 s', 30, 26, 'stop', (26 / 30) * 100],
  ])('%s', async (_, duration, pausedAt, action, progress) => {
    connect({ simklEnabled: false });
    fake.answer('trakt', 'POST /scrobble/start', { status: 201, body: {} });
    fake.answer('trakt', `POST /scrobble/${action}`, { status: 201, body: {} });
    const player = new PlaybackScrobbler(service);
    player.onPlayback({ media: FILM, playing: true, position: 0, duration });
    await until(() => fake.requests('trakt', 'POST /scrobble/start').length === 1, 'the start');
    player.onPlayback({ media: FILM, playing: false, position: pausedAt, duration });
    await until(() => fake.requests('trakt', `POST /scrobble/${action}`).length === 1, `the ${action}`);
    expect(fake.requests('trakt').map((r) => r.path)).toEqual(['/scrobble/start', `/scrobble/${action}`]);
    const body = fake.requests('trakt', `POST /scrobble/${action}`)[0].body as Record<string, unknown>;
    expect(body.progress).toBeCloseTo(progress, 6);
    expect(body.movie).toEqual({ title: 'Dune', year: 2021, ids: { imdb: 'tt1160419', tmdb: 438631 } });
  });

  it('updates Trakt every 30 s while playing and stops when the item goes away', async () => {
    connect();
    fake.answer('trakt', 'POST /scrobble/start', { status: 201 });
    fake.answer('trakt', 'POST /scrobble/stop', { status: 201 });
    fake.answer('simkl', 'POST /scrobble/start', { status: 201 });
    fake.answer('simkl', 'POST /scrobble/stop', { status: 201 });
    const episode: ScrobbleMedia = { title: 'Harbour Watch', imdbId: 'tt0000042', type: 'series', season: 2, episode: 5 };
    const player = new PlaybackScrobbler(service);
    player.onPlayback({ media: episode, playing: true, position: 60, duration: 3000 });
    await until(() => fake.requests('simkl', 'POST /scrobble/start').length === 1, 'the Simkl start');
    expect(fake.requests('simkl')[0].body).toEqual({ progress: 2, show: { title: 'Harbour Watch', ids: { imdb: 'tt0000042' } }, episode: { season: 2, number: 5 } });
    player.onPlayback({ media: episode, playing: true, position: 1500, duration: 3000 });
    await vi.advanceTimersByTimeAsync(30_000);
    await until(() => fake.requests('trakt', 'POST /scrobble/start').length === 2, 'the update');
    // Updates go to Trakt alone.
    expect(fake.requests('simkl', 'POST /scrobble/start')).toHaveLength(1);
    expect(fake.requests('trakt', 'POST /scrobble/start')[1].body).toMatchObject({ progress: 50, episode: { season: 2, number: 5 } });
    player.onPlayback({ media: null, playing: false, position: 0, duration: 0 });
    // The media is forgotten once both stops were answered.
    await until(() => service.lastActiveMedia === null, 'the stop');
    expect(fake.requests('simkl', 'POST /scrobble/stop')).toHaveLength(1);
    expect(fake.requests('trakt', 'POST /scrobble/stop')[0].body).toMatchObject({ progress: 50 });
  });

  it('takes ids found after the start into the running session instead of starting another', async () => {
    connect({ simklEnabled: false });
    fake.answer('trakt', 'POST /scrobble/start', { status: 201 });
    const player = new PlaybackScrobbler(service);
    const bare: ScrobbleMedia = { title: 'Dune', type: 'movie', sourceId: 'xtream-1' };
    player.onPlayback({ media: bare, playing: true, position: 10, duration: 7200 });
    await until(() => fake.requests('trakt').length === 1, 'the start');
    player.onPlayback({ media: { ...bare, imdbId: 'tt1160419', tmdbId: 438631 }, playing: true, position: 11, duration: 7200 });
    expect(service.lastActiveMedia).toMatchObject({ imdbId: 'tt1160419', tmdbId: 438631 });
    await vi.advanceTimersByTimeAsync(30_000);
    await until(() => fake.requests('trakt').length === 2, 'the update');
    expect(fake.requests('trakt')[1].body).toMatchObject({ movie: { ids: { imdb: 'tt1160419', tmdb: 438631 } } });
  });

  it('drops a Simkl scrobble answered 429 three times, after waits of 2, 4 and 8 s', async () => {
    connect({ traktEnabled: false });
    fake.answer('simkl', 'POST /scrobble/start', { status: 429, body: { error: 'too many' } });
    const sent = service.startScrobble({ ...FILM, progressPercent: 12.3456 });
    await until(() => fake.requests('simkl').length === 1, 'the first try');
    for (const [wait, tries] of [[2_000, 2], [4_000, 3]] as const) {
      await vi.advanceTimersByTimeAsync(wait - 1);
      expect(fake.requests('simkl')).toHaveLength(tries - 1);
      await vi.advanceTimersByTimeAsync(1);
      await until(() => fake.requests('simkl').length === tries, `try ${tries}`);
    }
    let done = false;
    void sent.then(() => (done = true));
    await vi.advanceTimersByTimeAsync(7_999);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await until(() => done, 'the drop');
    expect(fake.requests('simkl')).toHaveLength(3);
    const first = fake.requests('simkl')[0];
    expect(first.body).toMatchObject({ progress: 12.35 });
    expect(first.headers.authorization).toBe('Bearer simkl-tok');
    expect(first.query.get('client_id')).not.toBe('');
  });

  it('a Simkl 401 signs Simkl out', async () => {
    connect({ traktEnabled: false });
    fake.answer('simkl', 'POST /scrobble/start', { status: 401 });
    await service.startScrobble(FILM);
    expect(fake.requests('simkl')).toHaveLength(1);
    expect(useSettingsStore.getState()).toMatchObject({ simklEnabled: false, simklAccessToken: null });
  });

  it.each([
    ['both Jellyfin switches off: nothing sent', false, false, [] as string[]],
    ['the Trakt one on: Trakt alone', true, false, ['trakt']],
  ])('Jellyfin playback, %s', async (_, traktOn, simklOn, reached) => {
    connect({ jellyfinTraktScrobbleEnabled: traktOn, jellyfinSimklScrobbleEnabled: simklOn });
    fake.answer('trakt', 'POST /scrobble/start', { status: 201 });
    fake.answer('simkl', 'POST /scrobble/start', { status: 201 });
    await service.startScrobble({ ...FILM, sourceId: 'jellyfin' });
    await service.markAsWatched({ ...FILM, sourceId: 'jellyfin' });
    expect([...new Set(fake.received.map((r) => r.service))]).toEqual(reached);
  });
});

describe('Trakt catalogues', () => {
  const movie = (imdb: string, title: string) => ({ movie: { title, year: 2020, rating: 7.25, ids: { imdb } } });

  it('answers a page read again within 30 minutes from the cache, the resume row always afresh', async () => {
    connect();
    fake.answer('trakt', 'GET /users/me/watchlist', { body: [movie('tt0000001', 'One'), movie('', 'No id')] });
    fake.answer('trakt', 'GET /sync/playback', { body: [{ type: 'movie', progress: 40, ...movie('tt0000002', 'Two') }] });
    const first = await service.fetchTraktCatalog('watchlist');
    expect(first).toEqual({
      items: [{ id: 'tt0000001', type: 'movie', name: 'One', poster: expect.stringContaining('/poster/medium/tt0000001/img'), imdbRating: '7.3', year: 2020, releaseInfo: '2020' }],
      hasMore: false,
    });
    vi.setSystemTime(NOW + 29 * 60_000);
    expect(await service.fetchTraktCatalog('watchlist')).toEqual(first);
    expect(fake.requests('trakt', 'GET /users/me/watchlist')).toHaveLength(1);
    expect(fake.requests('trakt', 'GET /users/me/watchlist')[0].query.toString()).toBe('limit=30&page=1');
    vi.setSystemTime(NOW + 31 * 60_000);
    await service.fetchTraktCatalog('watchlist');
    expect(fake.requests('trakt', 'GET /users/me/watchlist')).toHaveLength(2);

    expect((await service.fetchTraktCatalog('playback')).items[0]).toMatchObject({ id: 'tt0000002', progress: 40 });
    await service.fetchTraktCatalog('playback');
    expect(fake.requests('trakt', 'GET /sync/playback')).toHaveLength(2);
  });

  it('names a show of the history once, by its latest watched episode, and a movie once', async () => {
    connect();
    const show = { title: 'Harbour Watch', year: 2021, ids: { imdb: 'tt0000042' } };
    fake.answer('trakt', 'GET /users/me/history', {
      body: [
        { type: 'episode', watched_at: '2026-03-01T10:00:00.000Z', show, episode: { season: 1, number: 2 } },
        { type: 'movie', watched_at: '2026-02-28T10:00:00.000Z', ...movie('tt0000001', 'One') },
        { type: 'episode', watched_at: '2026-03-01T22:00:00.000Z', show, episode: { season: 1, number: 3 } },
        { type: 'movie', watched_at: '2026-03-01T23:00:00.000Z', ...movie('tt0000001', 'One') },
        { type: 'episode', watched_at: '2026-02-20T10:00:00.000Z', show, episode: { season: 1, number: 1 } },
      ],
    });
    const { items } = await service.fetchTraktCatalog('history');
    expect(items.map((item) => [item.id, item.type, item.name, item.releaseInfo])).toEqual([
      ['tt0000042', 'series', 'Harbour Watch — S1:E3', 'S1:E3'],
      ['tt0000001', 'movie', 'One', '2020'],
    ]);
  });

  it('answers empty pages without an account, for an unknown row and on a failure (not kept)', async () => {
    expect(await service.fetchTraktCatalog('watchlist')).toEqual({ items: [], hasMore: false });
    connect();
    expect(await service.fetchTraktCatalog('nothing-such')).toEqual({ items: [], hasMore: false });
    fake.answer('trakt', 'GET /movies/trending', { status: 502 }, { body: Array.from({ length: 30 }, (_, i) => movie(`tt10000${String(i).padStart(2, '0')}`, `M${i}`)) });
    expect(await service.fetchTraktCatalog('trending-movies')).toEqual({ items: [], hasMore: false });
    const page = await service.fetchTraktCatalog('trending-movies');
    expect(page.items).toHaveLength(30);
    expect(page.hasMore).toBe(true);
    expect(fake.received.filter((r) => r.path !== '/movies/trending')).toEqual([]);
  });
});
