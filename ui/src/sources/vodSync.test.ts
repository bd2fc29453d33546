// The provider's details of one title (fake provider on 127.0.0.1), the VOD
// result toasts and the trust window of a metadata match.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startFakeProvider, type FakeProvider } from '../../e2e/fake_provider.mjs';
import { useToastStore } from '../shell/toastStore';
import type { Source } from './source';
import { loopbackFetch } from './testing/loopbackFetch';
import { fetchVodProviderTmdbId, fetchVodProviderTrailerInfo, isTmdbMatchStale, showVodSyncResultToasts } from './vodSync';

describe('provider details of a title', () => {
  let provider: FakeProvider;
  let source: Source;
  beforeAll(async () => {
    provider = await startFakeProvider({
      xtream: {
        alice: {
          password: 'pw',
          actions: {
            get_vod_info: { json: { info: { tmdb_id: 603, youtube_trailer: 'vKQi3bBA1y8' }, movie_data: { stream_id: 9 } } },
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

  it('reads the TMDB id and trailer of a movie and of a series', async () => {
    expect(await fetchVodProviderTmdbId(source, 9, loopbackFetch)).toBe('603');
    expect(await fetchVodProviderTrailerInfo(source, 'movie', 9, loopbackFetch)).toEqual({ tmdbId: '603', youtubeTrailer: 'vKQi3bBA1y8' });
    expect(await fetchVodProviderTrailerInfo(source, 'series', 4, loopbackFetch)).toEqual({ tmdbId: '1399' });
  });

  it('answers nothing for a source without credentials or a provider that refuses', async () => {
    expect(await fetchVodProviderTmdbId({ ...source, password: '' }, 9, loopbackFetch)).toBeNull();
    expect(await fetchVodProviderTmdbId({ ...source, password: 'wrong' }, 9, loopbackFetch)).toBeNull();
    expect(await fetchVodProviderTmdbId({ ...source, type: 'm3u' }, 9, loopbackFetch)).toBeNull();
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
