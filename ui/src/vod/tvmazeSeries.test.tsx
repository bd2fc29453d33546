// A series page without a metadata key, on the real schema, against the fake
// TVmaze on 127.0.0.1: its picture, plot, genres, rating and cast come from
// the service and stay on the row, and its episode cards get the service's
// stills and summaries, as text.
import { cleanup, configure, render, screen, waitFor, within } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startFakeTvMaze, type FakeTvMaze } from '../../e2e/fake_tvmaze.mjs';
import '../i18n/setup';
import { db } from '../data/database';
import { clearDbQueryCache } from '../data/useDbQuery';
import { useTestDatabase } from '../data/testing/testDatabase';
import { installLoopbackHttpPlugin } from '../sources/testing/loopbackHttpPlugin';
import type { VodItem } from './browse';
import { clearProviderInfoCache } from './providerInfo';
import { SeriesDetail } from './SeriesDetail';
import { resetTvmazeForTests } from './tvmaze';

configure({ asyncUtilTimeout: 10_000 });

describe('a series page without a metadata key', () => {
  let fake: FakeTvMaze;
  let plugin: ReturnType<typeof installLoopbackHttpPlugin>;
  const row = { series_id: 's_42', source_id: 's', name: 'EN - Lantern Bay (2022)', rating: '0' } as VodItem;
  useTestDatabase(async () => {
    await db.vodSeries.bulkPut([row]);
    await db.vodEpisodes.bulkPut([
      { id: 'e1', series_id: 's_42', season_num: 1, episode_num: 1, title: 'First Light', direct_url: 'http://127.0.0.1:9/series/a/b/e1.mp4' },
      { id: 'e2', series_id: 's_42', season_num: 1, episode_num: 2, title: 'Low Water', direct_url: 'http://127.0.0.1:9/series/a/b/e2.mp4', plot: 'Own plot' },
    ]);
  });
  beforeAll(async () => {
    fake = await startFakeTvMaze();
  });
  afterAll(() => fake?.stop());
  beforeEach(() => {
    clearDbQueryCache();
    clearProviderInfoCache();
    resetTvmazeForTests();
    plugin = installLoopbackHttpPlugin();
    window.__SHELL_INTERNALS__!.metadata = { testEndpoints: { tvmaze: fake.url } } as never;
  });
  afterEach(() => {
    cleanup();
    plugin.uninstall();
  });

  it("shows TVmaze's picture, plot, genres and cast, keeps them on the row, and gives the episodes their stills", async () => {
    const { container } = render(<SeriesDetail row={row} onClose={() => {}} onPlayEpisode={() => {}} />);
    await screen.findByText('A fishing town keeps its lantern lit & waits for the boats.');
    expect(screen.getByText('Drama · Mystery')).toBeTruthy();
    expect(screen.getByText('★ 8.3')).toBeTruthy();
    expect(screen.getByText('Mara Lind, Otto Brenner, Ilse Vogt, Jonas Hale, Ann Berg')).toBeTruthy();
    expect(container.querySelector('.vod-detail-backdrop')?.getAttribute('src')).toBe(`${fake.url}/uploads/images/original_untouched/420/742001.jpg`);
    // The cleaned title was asked, once.
    expect(fake.targets.filter((t) => t.startsWith('/singlesearch/'))).toEqual(['/singlesearch/shows?q=Lantern%20Bay']);

    const first = (await screen.findByText('First Light')).closest('.vod-episode') as HTMLElement;
    await waitFor(() => expect(first.querySelector('.vod-episode-still img')?.getAttribute('src')).toBe(`${fake.url}/uploads/images/medium_landscape/421/742101.jpg`));
    expect(within(first).getByText('The lantern goes dark on the first night.')).toBeTruthy();
    expect(within(first).getByText('★ 7.9')).toBeTruthy();
    const second = screen.getByText('Low Water').closest('.vod-episode') as HTMLElement;
    // No medium still: the original one; the service's summary before the provider's.
    expect(second.querySelector('.vod-episode-still img')?.getAttribute('src')).toBe(`${fake.url}/uploads/images/original_untouched/421/742102.jpg`);
    expect(within(second).getByText('The tide & the town.')).toBeTruthy();
    expect(container.querySelector('.vod-episode-plot i, .vod-detail-plot b')).toBeNull();

    await waitFor(async () => {
      const [stored] = await db.query<Record<string, unknown>>('SELECT plot, genre, rating, "cast", imdb_id, backdrop_path FROM vodSeries WHERE series_id = $1', ['s_42']);
      expect(stored).toEqual({
        plot: 'A fishing town keeps its lantern lit & waits for the boats.',
        genre: 'Drama, Mystery',
        rating: '8.3',
        cast: 'Mara Lind, Otto Brenner, Ilse Vogt, Jonas Hale, Ann Berg',
        imdb_id: 'tt7420001',
        backdrop_path: `${fake.url}/uploads/images/original_untouched/420/742001.jpg`,
      });
    });
  }, 30_000);

  it('keeps what the row has, and shows it while the service is down', async () => {
    await db.execute('UPDATE vodSeries SET plot = $1, genre = $2, "cast" = $3 WHERE series_id = $4', ['Own plot.', 'Crime', 'A, B', 's_42']);
    fake.down = true;
    render(<SeriesDetail row={{ ...row, plot: 'Own plot.' }} onClose={() => {}} onPlayEpisode={() => {}} />);
    await screen.findByText('Own plot.');
    await waitFor(() => expect(fake.targets.some((t) => t.startsWith('/search/'))).toBe(true));
    expect(screen.getByText('Crime')).toBeTruthy();
    expect(screen.getByText('A, B')).toBeTruthy();
    const [stored] = await db.query<Record<string, unknown>>('SELECT plot, genre, "cast" FROM vodSeries WHERE series_id = $1', ['s_42']);
    expect(stored).toEqual({ plot: 'Own plot.', genre: 'Crime', cast: 'A, B' });
  }, 30_000);
});
