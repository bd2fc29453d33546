import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const seek = vi.hoisted(() => vi.fn(async () => null));
vi.mock('../Bridge', () => ({ Bridge: { seek } }));

import type { VodRequest } from '../playbackItems';
import { resolveEpisodeIds } from './introSegment';
import { SKIP_INTRO_SETTINGS_EVENT, useSkipIntro } from './useSkipIntro';

const episode: VodRequest = { url: 'http://x/series/1/2.mkv', type: 'series', mediaId: 'series_tt0944947_s1e2', seasonNum: 1, episodeNum: 2 };

function introDb(intro: unknown) {
  const fetch = vi.fn(async () => ({ data: { ok: true, status: 200, statusText: 'OK', text: JSON.stringify({ intro }), json: () => ({ intro }) } }));
  window.fetchProxy = { fetch, fetchBinary: vi.fn() };
  return fetch;
}

function settings(values: Record<string, unknown>) {
  window.storage = { getSettings: vi.fn(async () => ({ success: true, data: values })) } as unknown as typeof window.storage;
}

async function flush() {
  await act(async () => {
    await Promise.resolve();
    await Promise.resolve();
    await Promise.resolve();
  });
}

describe('useSkipIntro', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    seek.mockClear();
  });
  afterEach(() => {
    vi.useRealTimers();
    delete window.fetchProxy;
    delete window.storage;
  });

  it('never asks about a movie', async () => {
    const fetch = introDb({ start_sec: 5, end_sec: 60 });
    settings({});
    renderHook(() => useSkipIntro({ ...episode, type: 'movie' }, true, 10));
    await flush();
    expect(fetch).not.toHaveBeenCalled();
  });

  it('offers the button for the set seconds, a timer under 3 keeping the default', async () => {
    const fetch = introDb({ start_sec: 5, end_sec: 60 });
    settings({ skipIntroTimerSeconds: 2 });
    const { result, rerender } = renderHook(({ at }) => useSkipIntro(episode, true, at), { initialProps: { at: 1 } });
    await flush();
    expect(String((fetch.mock.calls as unknown[][])[0]?.[0])).toContain('/segments?imdb_id=tt0944947&season=1&episode=2');
    expect(result.current.showButton).toBe(false);
    rerender({ at: 5 });
    expect(result.current.showButton).toBe(true);
    expect(result.current.countdown).toBe(10);
    act(() => vi.advanceTimersByTime(9000));
    expect(result.current.countdown).toBe(1);
    expect(result.current.showButton).toBe(true);
    act(() => vi.advanceTimersByTime(1000));
    expect(result.current.showButton).toBe(false);
    // Gone for this item, even at the intro again.
    rerender({ at: 6 });
    expect(result.current.showButton).toBe(false);
  });

  it('takes a changed timer from the settings event, and the click seeks to the end', async () => {
    introDb({ start_sec: 5, end_sec: 60 });
    settings({});
    const { result, rerender } = renderHook(({ at }) => useSkipIntro(episode, true, at), { initialProps: { at: 1 } });
    await flush();
    act(() => {
      window.dispatchEvent(new CustomEvent(SKIP_INTRO_SETTINGS_EVENT, { detail: { skipIntroTimerSeconds: 5 } }));
    });
    rerender({ at: 5 });
    expect(result.current.countdown).toBe(5);
    act(() => result.current.handleSkip());
    expect(seek).toHaveBeenCalledWith(60);
    expect(result.current.showButton).toBe(false);
  });

  it('skips by itself once, and not again after seeking back', async () => {
    introDb({ start_sec: 5, end_sec: 60 });
    settings({ skipIntroAutoSkip: true });
    const { result, rerender } = renderHook(({ at }) => useSkipIntro(episode, true, at), { initialProps: { at: 1 } });
    await flush();
    rerender({ at: 6 });
    expect(seek).toHaveBeenCalledTimes(1);
    expect(seek).toHaveBeenCalledWith(60);
    rerender({ at: 61 });
    rerender({ at: 7 });
    expect(seek).toHaveBeenCalledTimes(1);
    expect(result.current.showButton).toBe(false);
  });

  it('an episode without an intro on the service offers nothing', async () => {
    introDb(null);
    settings({});
    const { result, rerender } = renderHook(({ at }) => useSkipIntro(episode, true, at), { initialProps: { at: 1 } });
    await flush();
    rerender({ at: 30 });
    expect(result.current.showButton).toBe(false);
  });
});

describe('resolveEpisodeIds', () => {
  it('takes an addon episode from the addon, its meta id as IMDb id whatever its form', async () => {
    expect(await resolveEpisodeIds({ url: 'http://x', source_id: 'stremio' }, { metaId: 'kitsu:12', season: 2, episode: 3 })).toEqual({
      imdbId: 'kitsu:12',
      season: 2,
      episode: 3,
    });
  });

  it('finds the IMDb id in the ids or link, and season and episode in the link or title', async () => {
    expect(await resolveEpisodeIds({ url: 'http://x/Show.S03E07.mkv', seriesId: 'tt1234567' }, null)).toEqual({ imdbId: 'tt1234567', season: 3, episode: 7 });
    expect(await resolveEpisodeIds({ url: 'http://x/a.mkv', imdbId: 'nope', title: 'Show 2x05' }, null)).toEqual({ imdbId: undefined, season: 2, episode: 5 });
  });
});
