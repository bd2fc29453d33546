import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { startFakeProvider, type FakeProvider } from '../../../e2e/fake_provider.mjs';
import { useTestDatabase } from '../../data/testing/testDatabase';
import { resolveItemIds } from './itemIds';

// The provider is asked over real HTTP, held to the fake on 127.0.0.1.
vi.mock('../../sources', async (actual) => {
  const sources = await actual<typeof import('../../sources')>();
  const { loopbackFetch } = await import('../../sources/testing/loopbackFetch');
  return { ...sources, fetchVodProviderTmdbId: (source: never, id: string) => sources.fetchVodProviderTmdbId(source, id, loopbackFetch) };
});

const h = useTestDatabase();

describe('the ids a subtitle search asks by', () => {
  let provider: FakeProvider;
  const asked: string[] = [];
  beforeAll(async () => {
    provider = await startFakeProvider({
      xtream: { alice: { password: 'pw', actions: { get_vod_info: { json: { info: { tmdb_id: 603 }, movie_data: { stream_id: 77 } } } } } },
    });
    const sources: Record<string, unknown> = {
      xt: { id: 'xt', type: 'xtream', url: provider.url, username: 'alice', password: 'pw' },
      m3u: { id: 'm3u', type: 'm3u', url: provider.url },
    };
    window.storage = {
      getSource: async (id: string) => {
        asked.push(id);
        return { success: true, data: sources[id] };
      },
    } as unknown as typeof window.storage;
  });
  afterAll(async () => {
    Reflect.deleteProperty(window, 'storage');
    await provider?.stop();
  });

  it.each([
    ['its own TMDB id', { title: 'A', tmdbId: '603', mediaId: 'm1', sourceId: 'src' }, { tmdbId: '603', imdbId: null }],
    ['its own IMDb id', { title: 'A', imdbId: 'tt0133093', mediaId: 'm1', sourceId: 'src' }, { tmdbId: null, imdbId: 'tt0133093' }],
    ['its library row without ids of its own', { title: 'A', tmdbId: '0', mediaId: 'm1', sourceId: 'src' }, { tmdbId: '27205', imdbId: 'tt1375666' }],
    ['its Xtream provider when the row has no TMDB id', { title: 'A', mediaId: 'xt_77', sourceId: 'xt' }, { tmdbId: '603', imdbId: 'tt0000077' }],
    ['nothing from a provider that is not Xtream', { title: 'A', mediaId: 'm3u_5', sourceId: 'm3u' }, { tmdbId: null, imdbId: null }],
    ['nothing for an episode', { title: 'A', mediaId: 'm1_ep_3', sourceId: 'src' }, { tmdbId: null, imdbId: null }],
    ['nothing without a source', { title: 'A', mediaId: 'm1' }, { tmdbId: null, imdbId: null }],
    ['nothing for an unknown row of an unknown source', { title: 'A', mediaId: 'zz', sourceId: 'src' }, { tmdbId: null, imdbId: null }],
  ])('%s', async (_name, item, ids) => {
    h.t.connection.raw.exec(`INSERT OR REPLACE INTO vodMovies (stream_id, source_id, name, tmdb_id, imdb_id) VALUES
      ('m1', 'src', 'Inception', '27205', 'tt1375666'), ('xt_77', 'xt', 'The Matrix', NULL, 'tt0000077')`);
    expect(await resolveItemIds(item)).toEqual(ids);
  });

  it('asks the provider only when the library has no TMDB id', async () => {
    asked.length = 0;
    h.t.connection.raw.exec("INSERT OR REPLACE INTO vodMovies (stream_id, source_id, name, tmdb_id) VALUES ('m1', 'src', 'Inception', '27205')");
    await resolveItemIds({ title: 'A', mediaId: 'm1', sourceId: 'src' });
    expect(asked).toEqual([]);
  });
});
