import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { clearDbQueryCache } from '../data/useDbQuery';
import { useTestDatabase } from '../data/testing/testDatabase';
import { useVodUI } from './uiSlice';
import { VodPage } from './VodPage';

// Reads go through a real SQLite file; a busy machine may take its time.
configure({ asyncUtilTimeout: 10_000 });
const h = useTestDatabase();
const HOSTILE = '<img src=x onerror="window.hit=1">plot';
const uiAtStart = useVodUI.getState();

beforeEach(() => {
  clearDbQueryCache();
  // These walks are about the grid of every title, not the home view the page opens on.
  useVodUI.setState({ ...uiAtStart, moviesSelectedCategory: 'all', seriesSelectedCategory: 'all' }, true);
  const source = { id: 'src', name: 'Box <b>One</b>', type: 'm3u', enabled: true };
  window.storage = {
    getSources: async () => ({ success: true, data: [source] }),
    getSource: async () => ({ success: true, data: source }),
  } as unknown as Window['storage'];
  h.t.connection.raw.exec(`
    INSERT INTO vodCategories (category_id, source_id, name, type) VALUES
      ('c1', 'src', 'Movies-Action', 'movie'), ('c2', 'src', 'movie - Drama', 'movie'), ('s1', 'src', 'SERIES-Crime', 'series');
    INSERT INTO vodMovies (stream_id, source_id, name, category_ids, plot, direct_url) VALUES
      ('m1', 'src', 'Zeta', '["c1"]', NULL, 'http://h/m1.mp4'),
      ('m2', 'src', 'Alpha (2001)', '["c1"]', '${HOSTILE.replaceAll("'", "''")}', 'http://h/m2.mp4'),
      ('m3', 'src', 'Drama Film', '["c2"]', NULL, 'http://h/m3.mp4');
    INSERT INTO vodSeries (series_id, source_id, name, category_ids) VALUES ('S1', 'src', 'Show', '["s1"]');
    INSERT INTO vodEpisodes (id, series_id, season_num, episode_num, title, direct_url, duration) VALUES
      ('e1', 'S1', 1, 1, 'Pilot', 'http://h/e1.mp4', 1800), ('e2', 'S1', 1, 2, NULL, 'http://h/e2.mp4', 1800);
    INSERT INTO episode_history (episode_id, series_id, source_id, season_num, episode_num, title, watched_at, progress_seconds, total_duration, completed)
      VALUES ('e2', 'S1', 'src', 1, 2, 'Episode 2', 1, 600, 1800, 0);`);
});
afterEach(() => {
  cleanup();
  window.storage = undefined;
});

const titles = (container: HTMLElement) => [...container.querySelectorAll('.vod-browse .media-card-title')].map((n) => n.textContent);

describe('the movies screen', () => {
  it('lists categories by their shown names under their source and filters the grid by one', async () => {
    const { container } = render(<VodPage type="movie" onPlay={() => {}} onClose={() => {}} />);
    await waitFor(() => expect(titles(container)).toEqual(['Alpha (2001)', 'Drama Film', 'Zeta']));
    const group = await screen.findByRole('button', { name: /Box <b>One<\/b>/ });
    expect(group.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(group);
    fireEvent.click(await screen.findByRole('button', { name: 'Drama' }));
    await waitFor(() => expect(titles(container)).toEqual(['Drama Film']));
    fireEvent.click(screen.getByRole('button', { name: 'Action' }));
    await waitFor(() => expect(titles(container)).toEqual(['Alpha (2001)', 'Zeta']));
    expect(container.querySelector('b')).toBeNull();
  }, 30_000);

  it('opens a movie with the provider plot as text, plays it, and Escape closes it', async () => {
    const onPlay = vi.fn();
    const { container } = render(<VodPage type="movie" onPlay={onPlay} onClose={() => {}} />);
    fireEvent.click(await screen.findByText('Alpha (2001)'));
    const detail = container.querySelector('.vod-detail') as HTMLElement;
    expect(await within(detail).findByText(HOSTILE)).toBeTruthy();
    expect(container.querySelector('img[src="x"]')).toBeNull();
    fireEvent.click(within(detail).getByRole('button', { name: '▶ Play' }));
    expect(onPlay).toHaveBeenCalledWith(
      expect.objectContaining({ url: 'http://h/m2.mp4', title: 'Alpha (2001)', type: 'movie', mediaId: 'm2', source_id: 'src', year: 2001 }),
      'embedded',
    );
    act(() => void fireEvent.keyDown(window, { key: 'Escape' }));
    expect(container.querySelector('.vod-detail')).toBeNull();
    expect(useVodUI.getState().moviesSelectedItem).toBeNull();
  }, 30_000);
});

describe('the focus by keyboard', () => {
  const card = (name: string) => screen.getByText(name).closest('.media-card') as HTMLElement;

  it('goes from card to card by arrow, into a movie page on Enter and back to its card on Escape or Back', async () => {
    render(<VodPage type="movie" onPlay={() => {}} onClose={() => {}} />);
    await screen.findByText('Zeta');
    card('Alpha (2001)').focus();
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowRight' });
    expect(document.activeElement).toBe(card('Drama Film'));
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowLeft' });
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowLeft' });
    expect(document.activeElement).toBe(card('Alpha (2001)'));

    fireEvent.keyDown(document.activeElement!, { key: 'Enter' });
    const play = await screen.findByRole('button', { name: '▶ Play' });
    expect(document.activeElement).toBe(play);
    fireEvent.keyDown(play, { key: 'Escape' });
    await waitFor(() => expect(document.querySelector('.vod-detail')).toBeNull());
    expect(document.activeElement).toBe(card('Alpha (2001)'));

    fireEvent.keyDown(document.activeElement!, { key: 'ArrowRight' });
    fireEvent.keyDown(document.activeElement!, { key: 'Enter' });
    fireEvent.click(await screen.findByRole('button', { name: 'Back' }));
    expect(document.activeElement).toBe(card('Drama Film'));
  }, 30_000);

  it('enters a series page on its first season once the seasons are known, and gives the focus back to the card', async () => {
    render(<VodPage type="series" onPlay={() => {}} onClose={() => {}} />);
    await screen.findByText('Show');
    card('Show').focus();
    fireEvent.keyDown(document.activeElement!, { key: 'Enter' });
    const season = await screen.findByRole('tab', { name: 'Season 1' });
    await waitFor(() => expect(document.activeElement).toBe(season));
    fireEvent.keyDown(season, { key: 'Escape' });
    await waitFor(() => expect(document.querySelector('.vod-detail')).toBeNull());
    expect(document.activeElement).toBe(card('Show'));
  }, 30_000);

  it('finds the card of the title when the page was open before the grid was drawn', async () => {
    const opened = { stream_id: 'm3', source_id: 'src', name: 'Drama Film', direct_url: 'http://h/m3.mp4' };
    useVodUI.getState().setMoviesSelectedItem(opened);
    render(<VodPage type="movie" onPlay={() => {}} onClose={() => {}} />);
    await screen.findByText('Zeta');
    fireEvent.keyDown(window, { key: 'Escape' });
    await waitFor(() => expect(document.querySelector('.vod-detail')).toBeNull());
    expect(document.activeElement).toBe(card('Drama Film'));
  }, 30_000);
});

describe('the series screen', () => {
  it('plays an episode from where it stopped, written to the history first', async () => {
    const onPlay = vi.fn();
    render(<VodPage type="series" onPlay={onPlay} onClose={() => {}} />);
    fireEvent.click(await screen.findByText('Show'));
    const second = await screen.findByRole('button', { name: 'Play Episode 2' });
    expect(screen.getByText('10:00')).toBeTruthy();
    fireEvent.click(second);
    await waitFor(() => expect(onPlay).toHaveBeenCalled());
    expect(onPlay.mock.calls[0][0]).toMatchObject({
      url: 'http://h/e2.mp4',
      type: 'series',
      mediaId: 'S1_ep_e2',
      seriesId: 'S1',
      episodeInfo: 'S1 E2',
      seasonNum: 1,
      episodeNum: 2,
    });
    const raw = h.t.connection.raw;
    expect(raw.prepare("SELECT source_id, season_num, episode_num, episode_title FROM vod_history WHERE media_id = 'S1'").get()).toEqual({
      source_id: 'src',
      season_num: 1,
      episode_num: 2,
      episode_title: 'Episode 2',
    });
    expect(raw.prepare("SELECT progress_seconds, total_duration FROM episode_history WHERE episode_id = 'e2'").get()).toEqual({
      progress_seconds: 600,
      total_duration: 1800,
    });
  }, 30_000);
});
