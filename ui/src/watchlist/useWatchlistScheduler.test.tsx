// The clock as the shell mounts it: a run at once, then every ten seconds;
// the rows for the lists re-read on `watchlist-updated`; a card's switch
// finds the channel or does nothing.
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useTestDatabase } from '../data/testing/testDatabase';
import { useWatchlistScheduler } from './useWatchlistScheduler';
import { addToWatchlist, WATCHLIST_UPDATED_EVENT } from './watchlistData';

useTestDatabase(async () => {
  const { db } = await import('../data/database');
  await db.execute("INSERT INTO channels (stream_id, source_id, name) VALUES ('s1_news', 's1', 'News One')");
});
const CHANNEL = { stream_id: 's1_news', name: 'News One', source_id: 's1' };
const START = Date.UTC(2026, 11, 19, 20);

// Testing Library's waitFor polls on setInterval, which the clock here owns: poll on the real setTimeout.
async function waitFor(check: () => void, timeoutMs = 3000) {
  const deadline = performance.now() + timeoutMs;
  for (;;) {
    try {
      return check();
    } catch (error) {
      if (performance.now() > deadline) throw error;
      await act(() => new Promise((r) => setTimeout(r, 20)));
    }
  }
}

// One tick of the clock, and the time its run takes on the database.
async function tick() {
  await act(() => vi.advanceTimersByTimeAsync(10_000));
  await act(() => new Promise((r) => setTimeout(r, 100)));
}

beforeEach(() => {
  window.storage = { getSources: async () => ({ success: true, data: [{ id: 's1', enabled: true }] }) } as never;
  vi.useFakeTimers({ toFake: ['setInterval', 'Date'] });
  vi.setSystemTime(START - 30_000);
});
afterEach(() => {
  vi.useRealTimers();
  delete (window as { storage?: unknown }).storage;
});

describe('useWatchlistScheduler', () => {
  it('raises a card on the first ten-second run inside the window and switches once', async () => {
    await addToWatchlist({ id: 'p', title: 'Evening News', start: START, end: START + 1_800_000 }, CHANNEL, { reminder_minutes: 0, autoswitch_enabled: true });
    const onAutoswitch = vi.fn();
    const { result } = renderHook(() => useWatchlistScheduler(onAutoswitch));
    await waitFor(() => expect(result.current.watchlistItems).toHaveLength(1));
    expect(result.current.watchlistNotifications).toEqual([]);
    expect(onAutoswitch).not.toHaveBeenCalled();
    // Three ticks: at -20 s and -10 s nothing is due; at the start both are.
    for (const _ of [1, 2, 3]) await tick();
    await waitFor(() => expect(result.current.watchlistNotifications.map((n) => n.type)).toEqual(['reminder', 'autoswitch']));
    expect(onAutoswitch).toHaveBeenCalledTimes(1);
    expect(onAutoswitch.mock.calls[0][0]).toMatchObject({ stream_id: 's1_news' });
    await tick();
    expect(result.current.watchlistNotifications).toHaveLength(2);
    act(() => result.current.handleWatchlistDismiss(result.current.watchlistNotifications[0].id));
    expect(result.current.watchlistNotifications.map((n) => n.type)).toEqual(['autoswitch']);

    const play = vi.fn();
    await result.current.handleWatchlistSwitch(result.current.watchlistNotifications[0], play);
    expect(play).toHaveBeenCalledWith(expect.objectContaining({ stream_id: 's1_news' }));
    play.mockClear();
    await result.current.handleWatchlistSwitch({ ...result.current.watchlistNotifications[0], channelId: 'gone' }, play);
    expect(play).not.toHaveBeenCalled();
  });

  it('re-reads the rows for the lists when they were added elsewhere', async () => {
    const { result } = renderHook(() => useWatchlistScheduler());
    await waitFor(() => expect(result.current.watchlistItems).toEqual([]));
    await addToWatchlist({ id: 'q', title: 'Later', start: START + 3_600_000, end: START + 7_200_000 }, CHANNEL);
    act(() => void window.dispatchEvent(new Event(WATCHLIST_UPDATED_EVENT)));
    await waitFor(() => expect(result.current.watchlistItems.map((r) => r.program_title)).toEqual(['Later']));
  });
});
