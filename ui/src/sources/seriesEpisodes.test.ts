// The episodes of one provider series, from the fake provider into the real schema.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startFakeProvider, type FakeProvider } from '../../e2e/fake_provider.mjs';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import type { Source } from './source';
import { loopbackFetch } from './testing/loopbackFetch';
import { syncSeriesEpisodes } from './vodSync';

describe('syncSeriesEpisodes', () => {
  let provider: FakeProvider;
  let source: Source;
  useTestDatabase();
  beforeAll(async () => {
    provider = await startFakeProvider({
      xtream: {
        alice: {
          password: 'p w',
          actions: {
            get_series_info: {
              json: {
                info: { name: 'Show' },
                episodes: {
                  '1': [
                    { id: '1001', episode_num: 1, title: 'Pilot', container_extension: 'mkv', info: { duration_secs: 2700, plot: 'Begins' } },
                    { id: '1002', episode_num: 2, title: 'Two' },
                  ],
                  '2': [{ id: '2001', episode_num: 1, season: 2, title: 'Back', container_extension: 'mp4' }, { title: 'no id' }],
                },
              },
            },
          },
        },
      },
    });
    source = { id: 's', type: 'xtream', url: provider.url, username: 'alice', password: 'p w' };
  });
  afterAll(async () => {
    await provider?.stop();
  });

  it('stores every episode with its season, number and playable link', async () => {
    expect(await syncSeriesEpisodes(source, 's_55', loopbackFetch)).toBe(3);
    const rows = await db.query<Record<string, unknown>>(
      'SELECT id, series_id, season_num, episode_num, title, direct_url, plot, duration FROM vodEpisodes ORDER BY id',
    );
    expect(rows).toEqual([
      { id: 's_1001', series_id: 's_55', season_num: 1, episode_num: 1, title: 'Pilot', direct_url: `${provider.url}/series/alice/p%20w/1001.mkv`, plot: 'Begins', duration: 2700 },
      { id: 's_1002', series_id: 's_55', season_num: 1, episode_num: 2, title: 'Two', direct_url: `${provider.url}/series/alice/p%20w/1002.mp4`, plot: null, duration: null },
      { id: 's_2001', series_id: 's_55', season_num: 2, episode_num: 1, title: 'Back', direct_url: `${provider.url}/series/alice/p%20w/2001.mp4`, plot: null, duration: null },
    ]);
  });

  it('rejects a source it cannot ask and a provider that refuses', async () => {
    await expect(syncSeriesEpisodes({ ...source, type: 'stalker' }, 's_55', loopbackFetch)).rejects.toThrow(
      'Episodes can be fetched for Xtream sources with credentials only',
    );
    await expect(syncSeriesEpisodes({ ...source, password: 'wrong' }, 's_55', loopbackFetch)).rejects.toThrow('Authentication failed');
  });
});
