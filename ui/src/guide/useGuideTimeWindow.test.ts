import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useGuideTimeWindow } from './useGuideTimeWindow';

const at = (h: number, m = 0) => new Date(2026, 2, 10, h, m);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(at(10, 37));
});
afterEach(() => vi.useRealTimers());

describe('useGuideTimeWindow', () => {
  it('follows the clock until the user steps, and returns to it with goToNow', () => {
    const { result } = renderHook(() => useGuideTimeWindow(600));
    expect(result.current).toMatchObject({ anchor: at(10), isAtNow: true, visibleHours: 3, pixelsPerHour: 200, windowEnd: at(13), loadStart: at(8), loadEnd: at(17) });
    act(() => result.current.goBack());
    expect(result.current).toMatchObject({ anchor: at(9), isAtNow: false });
    act(() => vi.advanceTimersByTime(60 * 60_000));
    expect(result.current.anchor).toEqual(at(9));
    act(() => result.current.goForward());
    act(() => result.current.goForward());
    expect(result.current.anchor).toEqual(at(11));
    act(() => result.current.goToNow());
    expect(result.current).toMatchObject({ anchor: at(11), isAtNow: true });
    act(() => vi.advanceTimersByTime(60 * 60_000));
    expect(result.current.anchor).toEqual(at(12));
  });
});
