import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { clearDbQueryCache } from '../data/useDbQuery';
import { useTestDatabase } from '../data/testing/testDatabase';
import { RecentlyWatchedGrid } from './RecentlyWatchedGrid';

const h = useTestDatabase();
const HOSTILE = '<img src=x onerror="window.hit=1">Film';

beforeEach(() => {
  clearDbQueryCache();
  window.storage = {
    getSources: async () => ({ success: true, data: [{ id: 'on' }] }),
  } as unknown as Window['storage'];
});
afterEach(cleanup);

describe('the Recent grid', () => {
  it('shows provider titles as text, with progress and the episode to continue', async () => {
    const raw = h.t.connection.raw;
    raw.prepare("INSERT INTO vodMovies (stream_id, source_id, name) VALUES ('m1', 'on', ?)").run(HOSTILE);
    raw.exec(`INSERT INTO vodSeries (series_id, source_id, name) VALUES ('S1', 'on', 'Show');
      INSERT INTO vodEpisodes (id, series_id, season_num, episode_num, title) VALUES ('e1', 'S1', 2, 5, 'Five');
      INSERT INTO vod_history (media_id, media_type, source_id, title, watched_at, progress_seconds, total_duration, season_num, episode_num)
        VALUES ('m1', 'movie', 'on', 'x', 1, 50, 100, NULL, NULL), ('S1', 'series', 'on', 'Show', 2, 0, 0, 2, 5)`);
    const { container, unmount } = render(<RecentlyWatchedGrid type="movie" onItemClick={() => {}} />);
    expect(await screen.findByText(HOSTILE)).toBeTruthy();
    expect(container.querySelector('img[src="x"]')).toBeNull();
    expect(container.querySelector('[role="progressbar"]')?.getAttribute('aria-valuenow')).toBe('50');
    unmount();
    render(<RecentlyWatchedGrid type="series" onItemClick={() => {}} />);
    expect(await screen.findByText('S2 E5')).toBeTruthy();
  });

  it('removes a title from Recent and says so when nothing is left', async () => {
    h.t.connection.raw.exec(`INSERT INTO vodMovies (stream_id, source_id, name) VALUES ('m1', 'on', 'Film');
      INSERT INTO vod_history (media_id, media_type, source_id, title, watched_at) VALUES ('m1', 'movie', 'on', 'Film', 1)`);
    const open = vi.fn();
    render(<RecentlyWatchedGrid type="movie" onItemClick={open} />);
    fireEvent.click(await screen.findByText('Film'));
    expect(open).toHaveBeenCalledWith(expect.objectContaining({ stream_id: 'm1' }));
    fireEvent.click(screen.getByRole('button', { name: 'Remove from Recently Watched' }));
    expect(await screen.findByText('Nothing watched yet')).toBeTruthy();
    await waitFor(() => expect(h.t.connection.raw.prepare('SELECT COUNT(*) AS n FROM vod_history').get()).toEqual({ n: 0 }));
  });
});
