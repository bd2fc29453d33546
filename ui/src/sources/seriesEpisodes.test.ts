// @vitest-environment node
// The episodes of one provider series, from the fake provider into the real schema.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startFakeProvider, type FakeProvider } from '../../e2e/fake_provider.mjs';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import type { Source } from '../common/settings/source';
import { StalkerClient } from './stalkerClient';
import { loopbackFetch } from './testing/loopbackFetch';
import { syncSeriesEpisodes } from './vodSync';

const MAC = '00:1A:79:00:00:01';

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
      stalker: {
        macs: [MAC],
        actions: {
          // Anything a series call falls through to: no episode may come from here.
          'series.get_ordered_list': { json: { js: { total_items: 1, max_page_items: 10, data: [{ id: '99', name: 'Other', cmd: '/media/99.mpg' }] } } },
          'series.get_ordered_list?movie_id=55&season_id=0': {
            json: { js: { total_items: 2, max_page_items: 10, data: [{ id: '55:1', name: 'Season 1' }, { id: '55:2', name: 'Specials', season_number: '2' }] } },
          },
          'series.get_ordered_list?movie_id=55&season_id=55:1': {
            json: {
              js: {
                total_items: 2,
                max_page_items: 10,
                data: [
                  { id: '55:1:1', name: 'Episode 1', series_number: 1, cmd: '/media/55_1_1.mpg', description: 'Begins' },
                  { id: '55:1:2', name: 'Episode 2', cmd: '/media/55_1_2.mpg' },
                ],
              },
            },
          },
          'series.get_ordered_list?movie_id=55&season_id=55:2&p=1': {
            json: { js: { total_items: 3, max_page_items: 2, data: [{ id: '55:2:1', name: 'Pilot', cmd: '/media/55_2_1.mpg' }, { id: '55:2:2', name: 'No command' }] } },
          },
          // The older form: each season carries the one command of its episodes and their numbers.
          'series.get_ordered_list?movie_id=56&season_id=0': {
            json: {
              js: {
                total_items: 3,
                max_page_items: 10,
                data: [
                  { id: '56:1', name: 'Season 1', cmd: '/media/56_s1.mpg', series: [2, 1, '3', 2] },
                  { id: '56:2', name: 'Season 2', season_number: '2', cmd: '/media/56_s2.mpg', series: [1, 0, 'x'] },
                  { id: '56:3', name: 'Season 3', series: [1, 2] },
                ],
              },
            },
          },
          'series.get_ordered_list?movie_id=56&season_id=56:3': { json: { js: { total_items: 0, max_page_items: 10, data: [] } } },
          // Only the season's command with the episode's number plays episode 3.
          'vod.create_link?cmd=/media/56_s1.mpg&series=3': { json: { js: { cmd: 'ffmpeg http://cdn.example/56/1/3.mpg' } } },
          'series.get_ordered_list?movie_id=55&season_id=55:2&p=2': {
            json: { js: { total_items: 3, max_page_items: 2, data: [{ id: '55:2:3', name: 'Late', series_number: '3', cmd: '/media/55_2_3.mpg' }] } },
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

  it("stores a portal series' episodes season by season, page by page, with their portal links", async () => {
    const portal: Source = { id: 'p', type: 'stalker', url: provider.url, mac: MAC };
    expect(await syncSeriesEpisodes(portal, 'p_55', loopbackFetch)).toBe(4);
    const rows = await db.query<Record<string, unknown>>(
      "SELECT id, series_id, season_num, episode_num, title, direct_url, plot FROM vodEpisodes WHERE series_id = 'p_55' ORDER BY id",
    );
    expect(rows).toEqual([
      { id: 'p_55:1:1', series_id: 'p_55', season_num: 1, episode_num: 1, title: 'Episode 1', direct_url: 'stalker_vod:/media/55_1_1.mpg', plot: 'Begins' },
      { id: 'p_55:1:2', series_id: 'p_55', season_num: 1, episode_num: 2, title: 'Episode 2', direct_url: 'stalker_vod:/media/55_1_2.mpg', plot: null },
      { id: 'p_55:2:1', series_id: 'p_55', season_num: 2, episode_num: 1, title: 'Pilot', direct_url: 'stalker_vod:/media/55_2_1.mpg', plot: null },
      { id: 'p_55:2:3', series_id: 'p_55', season_num: 2, episode_num: 3, title: 'Late', direct_url: 'stalker_vod:/media/55_2_3.mpg', plot: null },
    ]);
  });

  it('numbers the episodes of a season that carries their one command, and plays each by its number', async () => {
    const portal: Source = { id: 'p', type: 'stalker', url: provider.url, mac: MAC };
    expect(await syncSeriesEpisodes(portal, 'p_56', loopbackFetch)).toBe(4);
    const rows = await db.query<Record<string, unknown>>(
      "SELECT id, season_num, episode_num, title, direct_url FROM vodEpisodes WHERE series_id = 'p_56' ORDER BY season_num, episode_num",
    );
    // Season 3 lists numbers but no command, and its own listing is empty: no episode is made up for it.
    expect(rows).toEqual([
      { id: 'p_56:1:1', season_num: 1, episode_num: 1, title: '', direct_url: 'stalker_ep:1:/media/56_s1.mpg' },
      { id: 'p_56:1:2', season_num: 1, episode_num: 2, title: '', direct_url: 'stalker_ep:2:/media/56_s1.mpg' },
      { id: 'p_56:1:3', season_num: 1, episode_num: 3, title: '', direct_url: 'stalker_ep:3:/media/56_s1.mpg' },
      { id: 'p_56:2:1', season_num: 2, episode_num: 1, title: '', direct_url: 'stalker_ep:1:/media/56_s2.mpg' },
    ]);
    const client = new StalkerClient({ baseUrl: provider.url, mac: MAC }, 'p', { fetch: loopbackFetch });
    expect(await client.resolveStreamUrl(String(rows[2].direct_url))).toBe('http://cdn.example/56/1/3.mpg');
  });

  it.each([
    ['a portal without a MAC', { id: 'p', type: 'stalker' }, 'Invalid Stalker source'],
    ['a MAC the portal does not know', { id: 'p', type: 'stalker', mac: '00:1A:79:00:00:09' }, 'The portal refused the MAC address'],
  ] as const)('rejects the episodes of %s', async (_, portal, text) => {
    await expect(syncSeriesEpisodes({ url: provider.url, ...portal }, 'p_55', loopbackFetch)).rejects.toThrow(text);
  });

  it('rejects a source it cannot ask and a provider that refuses', async () => {
    await expect(syncSeriesEpisodes({ ...source, type: 'm3u' }, 's_55', loopbackFetch)).rejects.toThrow(
      'Episodes can be fetched for Xtream sources with credentials only',
    );
    await expect(syncSeriesEpisodes({ ...source, password: 'wrong' }, 's_55', loopbackFetch)).rejects.toThrow('Authentication failed');
  });
});
