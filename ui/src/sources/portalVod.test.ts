// Portal catalogues read on demand, against the fake provider's portal; the
// desktop's bulk commands are a recorder here, the library a real schema.
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { startFakeProvider, type FakeProvider } from '../../e2e/fake_provider.mjs';
import { useTestDatabase } from '../data/testing/testDatabase';
import { portalSeriesRow, storeStalkerServerSearchHits, syncStalkerCategory } from './portalVod';
import { loopbackFetch } from './testing/loopbackFetch';

const MAC = '00:1A:79:00:00:01';

useTestDatabase();

function installDesktop() {
  const invoke = vi.fn(async (_cmd: string, args: Record<string, unknown>) => {
    const rows = (args.movies ?? args.series) as unknown[];
    return JSON.stringify({ inserted: rows.length, updated: 0, deleted: 0, duration_ms: 1 });
  });
  window.__SHELL_INTERNALS__ = { invoke, transformCallback: () => 0 };
  return invoke;
}

describe('portal VOD', () => {
  let provider: FakeProvider;
  beforeAll(async () => {
    provider = await startFakeProvider({
      stalker: {
        macs: [MAC],
        actions: {
          'vod.get_ordered_list': {
            json: {
              js: {
                total_items: 3,
                max_page_items: 2,
                data: [
                  { id: '7', name: 'Film', cmd: '/media/file_7.mpg', year: '1999', screenshot_uri: 'http://img.test/7.jpg' },
                  { id: '8', name: 'No command' },
                ],
              },
            },
          },
        },
      },
    });
  });
  afterAll(async () => {
    await provider?.stop();
  });
  afterEach(() => {
    delete window.__SHELL_INTERNALS__;
    delete window.storage;
  });

  it('reads a category page by page into vodMovies rows, reporting its progress', async () => {
    const invoke = installDesktop();
    window.storage = {
      getSources: async () => ({ success: true, data: [{ id: 'p', type: 'stalker', url: provider.url, mac: MAC }] }),
    } as unknown as typeof window.storage;
    const progress: [number, string][] = [];
    const stored = await syncStalkerCategory('p', 'p_3', 'movies', (percent, message) => progress.push([percent, message]), loopbackFetch);
    expect(stored).toBe(2);
    expect(progress).toEqual([
      [50, '1/2'],
      [100, '2/2'],
    ]);
    expect(invoke.mock.calls[0]).toEqual([
      'bulk_upsert_movies',
      {
        movies: [
          {
            stream_id: 'p_7',
            source_id: 'p',
            name: 'Film',
            category_ids: '["p_3"]',
            stream_icon: 'http://img.test/7.jpg',
            plot: null,
            director: null,
            cast: null,
            genre: null,
            year: '1999',
            rating: null,
            added: null,
            direct_url: 'stalker_vod:/media/file_7.mpg',
          },
        ],
      },
    ]);
  });

  it.each([
    ['a source that is not a portal', [{ id: 'p', type: 'm3u', url: 'http://127.0.0.1:9/' }], 'p_3', 'Invalid Stalker source'],
    ['a category of another source', [{ id: 'p', type: 'stalker', url: 'http://127.0.0.1:9/', mac: MAC }], 'q_3', 'Not a category of this portal: q_3'],
  ])('rejects %s', async (_, sources, category, text) => {
    installDesktop();
    window.storage = { getSources: async () => ({ success: true, data: sources }) } as unknown as typeof window.storage;
    await expect(syncStalkerCategory('p', category, 'movies', undefined, loopbackFetch)).rejects.toThrow(text);
  });

  it('stores series hits with the portal ids their episodes need', async () => {
    const invoke = installDesktop();
    expect(await storeStalkerServerSearchHits([{ id: '12', name: 'Show', category_id: '4' }, { name: 'no id' }], 'series', null, 'p')).toBe(1);
    expect(invoke.mock.calls[0][0]).toBe('bulk_upsert_series');
    expect(portalSeriesRow('p', { id: '12', name: 'Show', category_id: '4' }, null)).toMatchObject({
      series_id: 'p_12',
      category_ids: ['p_series_4'],
      _stalker_category: '4',
      _stalker_raw_id: '12',
    });
  });
});
