// The details dialog of the title that plays: the synopsis toggle past 220
// characters, season pills only for more than one season, Escape back from
// the episodes then closed, and the Jellyfin episode list asked with the key
// in its header only.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import type { ProviderFetch } from '../../sources';
import { EpisodeBrowser, type EpisodeCardData } from './EpisodePanels';
import { TitleDetailsDialog } from './TitleDetailsDialog';
import { fetchJellyfinEpisodes, shownTitle, startingJellyfinEpisodes } from './titleDetails';

afterEach(cleanup);

const movie = (plot: string) => ({ url: 'http://127.0.0.1:1/movie.mp4', title: 'Quiet Harbour', type: 'movie', plot, year: 2021 });

describe('TitleDetailsDialog', () => {
  it.each([
    [220, false],
    [221, true],
  ])('a synopsis of %i characters has a toggle: %s', (length, toggle) => {
    render(<TitleDetailsDialog open onClose={() => undefined} playbackSourceView="vod" vodInfo={movie('a'.repeat(length))} />);
    expect(screen.queryByRole('button', { name: 'Read more' }) !== null).toBe(toggle);
    if (toggle) {
      fireEvent.click(screen.getByRole('button', { name: 'Read more' }));
      expect(screen.getByRole('button', { name: 'Show less' }).getAttribute('aria-expanded')).toBe('true');
    }
  });

  it('shows provider texts as text, never as markup', () => {
    render(<TitleDetailsDialog open onClose={() => undefined} playbackSourceView="vod" vodInfo={{ ...movie('<img src=x onerror=alert(1)>'), title: '<b>Bold</b>' }} />);
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).toContain('<img src=x onerror=alert(1)>');
    expect(dialog.textContent).toContain('<b>Bold</b>');
    expect(dialog.querySelector('b')).toBeNull();
  });

  it('Escape in the episode view returns to the title; a second Escape closes', () => {
    const onClose = vi.fn();
    const meta = {
      name: 'Night Shift',
      type: 'series',
      videos: [
        { id: 'v1', season: 1, episode: 1, title: 'Pilot' },
        { id: 'v2', season: 1, episode: 2, title: 'Second' },
      ],
    };
    render(<TitleDetailsDialog open onClose={onClose} playbackSourceView="stremio" stremioMeta={meta} vodInfo={{ url: 'u', title: 'Night Shift', type: 'series' }} currentEpisode={{ id: 'v2' }} />);
    fireEvent.click(screen.getByRole('button', { name: 'Episodes' }));
    expect(screen.getByRole('dialog').textContent).toContain('Pilot');
    expect(screen.getByRole('dialog').querySelector('.title-details-episode.active')?.textContent).toContain('Second');
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Episodes' })).toBeTruthy();
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

const card = (season: number, number: number): EpisodeCardData => ({
  key: `${season}-${number}`, season, number, name: `Episode ${number}`, image: '', date: '', rating: null, plot: '', active: false,
});

describe('EpisodeBrowser', () => {
  it('shows season pills only for more than one season, the playing season first', () => {
    const { rerender } = render(<EpisodeBrowser cards={[card(1, 2), card(1, 1)]} playingSeason={1} loading={false} error={null} />);
    expect(screen.queryByRole('button', { name: 'Season 1' })).toBeNull();
    expect([...document.querySelectorAll('.title-details-episode')].map((e) => e.getAttribute('data-episode'))).toEqual(['1', '2']);
    rerender(<EpisodeBrowser cards={[card(2, 1), card(1, 1), card(1, 2)]} playingSeason={2} loading={false} error={null} />);
    expect(screen.getByRole('button', { name: 'Season 2' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: 'Season 1' }));
    expect(document.querySelectorAll('.title-details-episode')).toHaveLength(2);
  });

  it('says it loads, or what failed with Try Again', () => {
    const retry = vi.fn();
    const { rerender } = render(<EpisodeBrowser cards={[]} playingSeason={null} loading error={null} />);
    expect(screen.getByRole('status').textContent).toContain('Loading episodes...');
    rerender(<EpisodeBrowser cards={[]} playingSeason={null} loading={false} error="Failed to fetch episodes (401)" onRetry={retry} />);
    expect(screen.getByRole('alert').textContent).toContain('Failed to fetch episodes (401)');
    fireEvent.click(screen.getByRole('button', { name: 'Try Again' }));
    expect(retry).toHaveBeenCalled();
  });
});

describe('the Jellyfin episode list', () => {
  const request = {
    url: 'u',
    type: 'series',
    source_id: 'jellyfin',
    jellyfinServerUrl: 'http://127.0.0.1:8096/',
    jellyfinApiKey: 'k3y',
    jellyfinSeriesId: 'abc-123',
    jellyfinEpisodes: [{ id: 'E1-X', indexNumber: 1, parentIndexNumber: 1, name: 'Start', positionTicks: 50 }],
  };

  it('asks with the key in X-Emby-Token only and keeps positions it knew', async () => {
    const asked: { url: string; headers: Record<string, string> }[] = [];
    const fetch: ProviderFetch = async (url, headers) => {
      asked.push({ url, headers });
      return { status: 200, text: JSON.stringify({ Items: [{ Id: 'e1-x', IndexNumber: 1, ParentIndexNumber: 1, Name: 'Start', CommunityRating: 7.25, PremiereDate: '2024-05-01T00:00:00Z' }] }) };
    };
    const [episode] = await fetchJellyfinEpisodes(request, startingJellyfinEpisodes(request), fetch);
    expect(asked[0].url).toBe('http://127.0.0.1:8096/Shows/abc-123/Episodes?Fields=Overview,PrimaryImageAspectRatio,CommunityRating,PremiereDate');
    expect(asked[0].headers['X-Emby-Token']).toBe('k3y');
    expect(episode).toMatchObject({ id: 'e1x', positionTicks: 50, communityRating: 7.25, premiereDate: '2024-05-01', thumbnailUrl: 'http://127.0.0.1:8096/Items/e1x/Images/Primary?maxWidth=400' });
    expect(JSON.stringify(episode)).not.toContain('k3y');
  });

  it('fails with the status of an answer that is not OK', async () => {
    const fetch: ProviderFetch = async () => ({ status: 401, text: '' });
    await expect(fetchJellyfinEpisodes(request, [], fetch)).rejects.toThrow('Failed to fetch episodes (401)');
  });

  it('draws the Jellyfin backdrop without the key', () => {
    expect(shownTitle(request, null, 'jellyfin').banner).toBe('http://127.0.0.1:8096/Items/abc-123/Images/Backdrop?maxWidth=1920');
  });
});

