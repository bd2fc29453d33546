// The guide's short-guide fetch for the rows in view, under fake timers with
// a fake portal short guide: which channels are asked for, when, and how long
// the progress line stays.
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { stalkerShortGuide, type ShortGuideChannel } from '../epg';
import { SHORT_GUIDE_CLEAR_MS, SHORT_GUIDE_SETTLE_MS, useShortGuideFetch } from './useShortGuideFetch';

// Rows 0-19 of a portal with a MAC, rows 20-39 of a playlist.
const channels: ShortGuideChannel[] = Array.from({ length: 40 }, (_, i) => ({ stream_id: `c${i}`, source_id: i < 20 ? 'portal' : 'list' }));
const SOURCES = [
  { id: 'portal', type: 'stalker', mac: '00:1A:79:00:00:01' },
  { id: 'list', type: 'm3u' },
];

interface Call {
  sourceId: string;
  ids: string[];
  categoryKey: string;
  report(completed: number, total: number): void;
  finish(): void;
}
let calls: Call[];

beforeEach(() => {
  vi.useFakeTimers();
  calls = [];
  window.storage = { getSources: async () => ({ success: true, data: SOURCES }) } as unknown as typeof window.storage;
  stalkerShortGuide.run = (source, list, categoryKey, onProgress) => new Promise<number>((resolve) => {
    calls.push({ sourceId: source.id, ids: list.map((c) => c.stream_id), categoryKey, report: onProgress, finish: () => resolve(list.length) });
  });
});
afterEach(() => {
  delete stalkerShortGuide.run;
  vi.useRealTimers();
});

const wait = (ms: number) => act(async () => {
  await vi.advanceTimersByTimeAsync(ms);
});

describe('the short-guide fetch of the rows in view', () => {
  it('asks the portal for rows 5 above to 5 below the range once it settles, and clears the progress 1 s after the end', async () => {
    const view = renderHook(() => useShortGuideFetch(true, channels, { first: 10, last: 18 }, 'cat1'));
    await wait(SHORT_GUIDE_SETTLE_MS - 1);
    expect(calls).toHaveLength(0);
    await wait(1);
    // The playlist's rows in reach (20-23) are not a portal's: only rows 5-19 are asked for.
    expect(calls.map((c) => [c.sourceId, c.ids.length, c.ids[0], c.ids.at(-1), c.categoryKey])).toEqual([['portal', 15, 'c5', 'c19', 'cat1']]);
    act(() => calls[0].report(6, 15));
    expect(view.result.current).toEqual({ completed: 6, total: 15 });
    act(() => calls[0].report(15, 15));
    await act(async () => calls[0].finish());
    await wait(SHORT_GUIDE_CLEAR_MS - 1);
    expect(view.result.current).toEqual({ completed: 15, total: 15 });
    await wait(1);
    expect(view.result.current).toBeNull();
  });

  it('clears the progress at once on a category change and drops the earlier run\'s later reports', async () => {
    const view = renderHook(({ key }) => useShortGuideFetch(true, channels, { first: 0, last: 8 }, key), { initialProps: { key: 'cat1' } });
    await wait(SHORT_GUIDE_SETTLE_MS);
    act(() => calls[0].report(1, 14));
    expect(view.result.current).toEqual({ completed: 1, total: 14 });
    view.rerender({ key: 'cat2' });
    expect(view.result.current).toBeNull();
    act(() => calls[0].report(2, 14));
    expect(view.result.current).toBeNull();
    // The new category's burst waits for the one before it, then reports its own progress.
    await wait(SHORT_GUIDE_SETTLE_MS);
    expect(calls).toHaveLength(1);
    await act(async () => calls[0].finish());
    await wait(0);
    expect(calls.map((c) => c.categoryKey)).toEqual(['cat1', 'cat2']);
    act(() => calls[1].report(3, 14));
    expect(view.result.current).toEqual({ completed: 3, total: 14 });
  });

  it('asks nothing while searching or without a portal that serves short guides', async () => {
    renderHook(() => useShortGuideFetch(false, channels, { first: 0, last: 8 }, 'cat1'));
    window.storage = { getSources: async () => ({ success: true, data: [{ ...SOURCES[0], disable_short_epg: true }, SOURCES[1]] }) } as unknown as typeof window.storage;
    renderHook(() => useShortGuideFetch(true, channels, { first: 0, last: 8 }, 'cat1'));
    await wait(SHORT_GUIDE_SETTLE_MS * 2);
    expect(calls).toHaveLength(0);
  });
});
