// The dialog's search over fake services and a fake player: the automatic
// SubSource search runs for the cleaned title, a new dialog within five
// minutes shows the same results without asking again, and after five
// minutes it asks again.
import { cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../../i18n/setup';
import { useSettingsStore } from '../../common/settings/useSettingsStore';
import { forgetSubtitleSearch, useSubtitleSearch } from './useSubtitleSearch';

const services = vi.hoisted(() => ({
  movies: vi.fn(async (_key: string, _search: Record<string, unknown>) => ({ success: true as const, movies: [{ movieId: 501, title: 'The Movie', releaseYear: 2019 }] })),
  openSearch: vi.fn(async (_token: string, _search: Record<string, unknown>) => ({ success: true as const, subtitles: [] as unknown[], totalCount: 0, totalPages: 0 })),
  subtitles: vi.fn(async (_key: string, _movie: string, _lang: string) => ({
    success: true as const,
    subtitles: [{ subtitleId: 9001, releaseInfo: ['The.Movie.2019.S01E02.1080p'] }, { subtitleId: 9002, releaseInfo: 'The.Movie.2019.S01E03' }],
    pagination: null,
  })),
}));
vi.mock('../../subtitles', async (actual) => ({
  ...(await actual<typeof import('../../subtitles')>()),
  searchSubsourceMovies: services.movies,
  searchSubsourceSubtitles: services.subtitles,
  searchOpenSubtitles: services.openSearch,
}));
vi.mock('../Bridge', () => ({
  Bridge: { getTrackList: async () => [{ id: 1, type: 'sub', lang: 'fre', selected: true }], getProperty: async () => null },
}));

const item = { title: 'EN - The Movie (2019) [HDR] - 1080p', year: 2019, seasonNum: 1, episodeNum: 3 };
let now = 1_000_000;

beforeEach(() => {
  forgetSubtitleSearch();
  services.movies.mockClear();
  services.subtitles.mockClear();
  services.openSearch.mockClear();
  vi.spyOn(Date, 'now').mockImplementation(() => now);
  useSettingsStore.setState({ subtitleSettings: { ...useSettingsStore.getState().subtitleSettings, subsourceApiKey: 'key', defaultLanguage: 'en' } });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

async function openDialog() {
  const hook = renderHook(() => useSubtitleSearch(true, item));
  await waitFor(() => expect(hook.result.current.view).toBe('subtitles'));
  return hook;
}

describe('the automatic SubSource search', () => {
  it('asks for the cleaned title once and remembers the answer for five minutes', async () => {
    const first = await openDialog();
    expect(services.movies).toHaveBeenCalledOnce();
    expect(services.movies.mock.calls[0][1]).toMatchObject({ query: 'The Movie', year: '2019', season: 1 });
    expect(services.subtitles.mock.calls[0].slice(1)).toEqual(['501', 'en']);
    // The selected track's language is chosen; the item's episode is preselected.
    expect(first.result.current.language).toBe('fr');
    expect(first.result.current.episode).toBe(3);
    expect(first.result.current.results.map((row) => [row.id, row.episode])).toEqual([['9001', 2], ['9002', 3]]);
    first.unmount();

    now += 299_000;
    const again = await openDialog();
    expect(services.movies).toHaveBeenCalledOnce();
    expect(again.result.current.results.map((row) => row.id)).toEqual(['9001', '9002']);
    again.unmount();

    now += 2_000;
    await openDialog();
    expect(services.movies).toHaveBeenCalledTimes(2);
  });

  it('says so when the service finds no title', async () => {
    services.movies.mockResolvedValueOnce({ success: true, movies: [] });
    const hook = renderHook(() => useSubtitleSearch(true, item));
    await waitFor(() => expect(hook.result.current.error).toBe('No movies found for auto-search.'));
    expect(hook.result.current.searching).toBe(false);
    expect(services.subtitles).not.toHaveBeenCalled();
  });
});

describe('the OpenSubtitles search', () => {
  const found = { id: '8101', fileId: 6101, subtitleId: '8101', language: 'en', release: 'The.Movie.S01E03.720p', fileName: 'x.srt', downloads: 310, rating: 7.5, hearingImpaired: true, episodeNumber: 3 };
  beforeEach(() => {
    useSettingsStore.setState({ subtitleSettings: { ...useSettingsStore.getState().subtitleSettings, preferredProvider: 'opensubtitles', openSubtitlesToken: 'tok' } });
  });

  it('asks by ids first, then by the cleaned title, and shows what it finds', async () => {
    services.openSearch.mockResolvedValueOnce({ success: true, subtitles: [], totalCount: 0, totalPages: 0 });
    services.openSearch.mockResolvedValueOnce({ success: true, subtitles: [found], totalCount: 1, totalPages: 1 });
    const hook = renderHook(() => useSubtitleSearch(true, { ...item, tmdbId: '77' }));
    await waitFor(() => expect(hook.result.current.view).toBe('subtitles'));
    expect(services.movies).not.toHaveBeenCalled();
    expect(services.openSearch.mock.calls.map(([, search]) => search)).toEqual([
      expect.objectContaining({ tmdbId: 77, type: 'episode', languages: 'en', seasonNumber: 1, episodeNumber: 3 }),
      expect.objectContaining({ query: 'The Movie', year: 2019, type: 'episode' }),
    ]);
    expect(hook.result.current.results.map((row) => [row.episode, row.hearingImpaired, row.rating])).toEqual([[3, true, '★ 7.5']]);
    expect(hook.result.current.episode).toBe(3);
  });

  it('names the title when nothing is found', async () => {
    const hook = renderHook(() => useSubtitleSearch(true, item));
    await waitFor(() => expect(hook.result.current.error).toBe('No OpenSubtitles found for "The Movie".'));
    expect(services.openSearch).toHaveBeenCalledOnce();
  });
});
