// The provider's details of one title (fake provider on 127.0.0.1), the VOD
// result toasts and the trust window of a metadata match.
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { startFakeProvider, type FakeProvider } from '../../e2e/fake_provider.mjs';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { useToastStore } from '../common/toastStore';
import type { Source } from '../common/settings/source';
import { loopbackFetch } from './testing/loopbackFetch';
import { fetchVodProviderInfo, fetchVodProviderTmdbId, isTmdbMatchStale, providerTrailerInfo, showVodSyncResultToasts, syncVodForSource, vodSyncHooks } from './vodSync';

describe('provider details of a title', () => {
  let provider: FakeProvider;
  let source: Source;
  beforeAll(async () => {
    provider = await startFakeProvider({
      xtream: {
        alice: {
          password: 'pw',
          actions: {
            get_vod_info: { json: { info: { tmdb_id: 603, youtube_trailer: 'vKQi3bBA1y8' }, movie_data: { stream_id: 9, container_extension: 'mkv' } } },
            get_series_info: { json: { info: { tmdb: '1399' }, episodes: {} } },
          },
        },
      },
    });
    source = { id: 's', type: 'xtream', url: provider.url, username: 'alice', password: 'pw' };
  });
  afterAll(async () => {
    await provider?.stop();
  });

  it('reads the information of a movie and of a series, and the TMDB id and trailer in it', async () => {
    const movie = await fetchVodProviderInfo(source, 'movie', 9, loopbackFetch);
    expect(movie).toEqual({ info: { tmdb_id: 603, youtube_trailer: 'vKQi3bBA1y8' }, containerExtension: 'mkv' });
    expect(providerTrailerInfo(movie!.info)).toEqual({ tmdbId: '603', youtubeTrailer: 'vKQi3bBA1y8' });
    const series = await fetchVodProviderInfo(source, 'series', 4, loopbackFetch);
    expect(providerTrailerInfo(series!.info)).toEqual({ tmdbId: '1399' });
    expect(providerTrailerInfo({ tmdb_id: '0', youtube_trailer: ' ' })).toEqual({});
  });

  it('answers nothing for a source without credentials, and fails for a provider that refuses', async () => {
    expect(await fetchVodProviderInfo({ ...source, password: '' }, 'movie', 9, loopbackFetch)).toBeNull();
    expect(await fetchVodProviderInfo({ ...source, type: 'm3u' }, 'movie', 9, loopbackFetch)).toBeNull();
    await expect(fetchVodProviderInfo({ ...source, password: 'wrong' }, 'movie', 9, loopbackFetch)).rejects.toThrow('Authentication failed');
  });

  it('gives the TMDB id of a movie, and null where the provider has none to give', async () => {
    expect(await fetchVodProviderTmdbId(source, 9, loopbackFetch)).toBe('603');
    expect(await fetchVodProviderTmdbId({ ...source, type: 'm3u' }, 9, loopbackFetch)).toBeNull();
    // A refusal is no id: the subtitle search goes on by title.
    expect(await fetchVodProviderTmdbId({ ...source, password: 'wrong' }, 9, loopbackFetch)).toBeNull();
  });
});

describe('VOD sync of a portal', () => {
  const MAC = '00:1A:79:00:00:01';
  const genres = (list: [string, string][]) => ({ json: { js: [{ id: '*', title: 'All' }, ...list.map(([id, title]) => ({ id, title }))] } });
  let provider: FakeProvider;
  useTestDatabase();
  beforeAll(async () => {
    provider = await startFakeProvider({
      stalker: {
        macs: [MAC],
        actions: {
          'vod.get_categories': genres([['3', 'Drama'], ['4', 'Comedy']]),
          'series.get_categories': genres([['3', 'Crime']]),
        },
      },
    });
  });
  afterAll(async () => {
    await provider?.stop();
  });
  afterEach(() => {
    delete window.__SHELL_INTERNALS__;
  });

  it("stores the portal's movie and series categories, drops those it no longer has and keeps the user's choices", async () => {
    const invoke = vi.fn(async () => 'null');
    window.__SHELL_INTERNALS__ = { invoke, transformCallback: () => 0 };
    const portal: Source = { id: 'p', type: 'stalker', url: provider.url, mac: MAC };
    const categories = () => db.query('SELECT category_id, source_id, name, type, enabled FROM vodCategories ORDER BY category_id');

    // A movie of a category opened before: the library's count is the source's.
    await db.vodMovies.bulkPut([{ stream_id: 'p_7', source_id: 'p', name: 'Film' }]);
    expect(await syncVodForSource(portal, loopbackFetch)).toEqual({ success: true, movies: 1, series: 0 });
    expect(await categories()).toEqual([
      { category_id: 'p_3', source_id: 'p', name: 'Drama', type: 'movie', enabled: 1 },
      { category_id: 'p_4', source_id: 'p', name: 'Comedy', type: 'movie', enabled: 1 },
      { category_id: 'p_series_3', source_id: 'p', name: 'Crime', type: 'series', enabled: 1 },
    ]);
    expect(invoke).toHaveBeenCalledWith('update_source_meta', { meta: { source_id: 'p', vod_last_synced: expect.any(String), vod_movie_count: 1, vod_series_count: 0 } });

    await db.vodCategories.update('p_3', { enabled: false });
    // The series list fails empty: its categories stay.
    await provider.setScript({ stalker: { macs: [MAC], actions: { 'vod.get_categories': genres([['3', 'Drama (new)']]) } } });
    expect((await syncVodForSource(portal, loopbackFetch)).success).toBe(true);
    expect(await categories()).toEqual([
      { category_id: 'p_3', source_id: 'p', name: 'Drama (new)', type: 'movie', enabled: 0 },
      { category_id: 'p_series_3', source_id: 'p', name: 'Crime', type: 'series', enabled: 1 },
    ]);

    const refused = await syncVodForSource({ ...portal, mac: '00:1A:79:00:00:09' }, loopbackFetch);
    expect(refused).toEqual({ success: false, error: 'The portal refused the MAC address', movies: 0, series: 0 });
  });

  it('runs the metadata enrichment once after a successful sync, never after a failed one, and a failing one fails nothing', async () => {
    window.__SHELL_INTERNALS__ = { invoke: vi.fn(async () => 'null'), transformCallback: () => 0 };
    const portal: Source = { id: 'p', type: 'stalker', url: provider.url, mac: MAC };
    const enrich = vi.fn(async () => ({ movies: 0, series: 0 }));
    vodSyncHooks.enrichSourceMetadata = enrich;
    try {
      expect((await syncVodForSource(portal, loopbackFetch)).success).toBe(true);
      expect(enrich).toHaveBeenCalledTimes(1);
      expect((await syncVodForSource({ ...portal, mac: '00:1A:79:00:00:09' }, loopbackFetch)).success).toBe(false);
      expect(enrich).toHaveBeenCalledTimes(1);
      enrich.mockRejectedValueOnce(new Error('metadata service down'));
      expect((await syncVodForSource(portal, loopbackFetch)).success).toBe(true);
      expect(enrich).toHaveBeenCalledTimes(2);
    } finally {
      delete vodSyncHooks.enrichSourceMetadata;
    }
  });
});

describe('showVodSyncResultToasts', () => {
  it('lists the failed sources in one error toast and answers their number', () => {
    useToastStore.setState({ toasts: [] });
    const failed = showVodSyncResultToasts([
      { name: 'A', result: { success: false, error: 'Authentication failed' } },
      { name: 'B', result: { success: true } },
      { name: 'C', result: { success: false, error: 'The provider answered HTTP 500' } },
    ]);
    expect(failed).toBe(2);
    const toasts = useToastStore.getState().toasts;
    expect(toasts.map((t) => [t.message, t.type])).toEqual([['A: Authentication failed\nC: The provider answered HTTP 500', 'error']]);
    expect(showVodSyncResultToasts([{ name: 'B', result: { success: true } }])).toBe(0);
  });
});

describe('isTmdbMatchStale', () => {
  const now = Date.parse('2026-12-18T00:00:00Z');
  it.each<[string | null | undefined, boolean]>([
    [null, true],
    ['', true],
    ['not a date', true],
    ['2026-12-10T00:00:00Z', false],
    ['2026-10-01T00:00:00Z', true],
  ])('%s', (attempted, stale) => {
    expect(isTmdbMatchStale(attempted, now)).toBe(stale);
  });
});
