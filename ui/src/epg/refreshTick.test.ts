import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { useProgramRefreshTick } from './programQueries';

beforeEach(() => vi.useFakeTimers({ now: Date.parse('2024-03-01T10:00:00Z') }));
afterEach(() => vi.useRealTimers());

it.each<[string, string | null, number]>([
  ['a boundary in 5 minutes re-reads 2 s after it, besides the minute tick', '2024-03-01T10:05:00Z', 7],
  ['a boundary 30 days away sets no timer', '2024-03-31T10:00:00Z', 6],
  ['a boundary already past sets no timer', '2024-03-01T09:00:00Z', 6],
  ['no boundary sets no timer', null, 6],
])('%s', (_, boundary, ticks) => {
  const { result, unmount } = renderHook(() => useProgramRefreshTick());
  act(() => result.current.scheduleAt('2024-03-01T10:01:00Z'));
  act(() => result.current.scheduleAt(boundary));
  act(() => void vi.advanceTimersByTime(6 * 60_000 + 2_000));
  expect(result.current.tick).toBe(ticks);
  unmount();
  expect(vi.getTimerCount()).toBe(0);
});
