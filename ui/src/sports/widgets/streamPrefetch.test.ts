// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSyncUI } from '../../sources';
import { PREFETCH_DELAY_MS, whenPrefetchMayStart } from './streamPrefetch';

describe('the sidebar prefetch wait', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    useSyncUI.setState({ channelSyncing: false });
  });

  it('starts 15 s after the sidebar appears, once', () => {
    const start = vi.fn();
    whenPrefetchMayStart(start);
    vi.advanceTimersByTime(PREFETCH_DELAY_MS - 1);
    expect(start).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(start).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(60_000);
    expect(start).toHaveBeenCalledTimes(1);
  });

  it('waits while a channel sync runs and starts when it ends', () => {
    const start = vi.fn();
    useSyncUI.setState({ channelSyncing: true });
    whenPrefetchMayStart(start);
    vi.advanceTimersByTime(PREFETCH_DELAY_MS + 10_000);
    expect(start).not.toHaveBeenCalled();
    useSyncUI.setState({ channelSyncing: false });
    expect(start).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(10_000);
    expect(start).toHaveBeenCalledTimes(1);
  });

  it('a sync that starts and ends within the wait does not move it', () => {
    const start = vi.fn();
    whenPrefetchMayStart(start);
    useSyncUI.setState({ channelSyncing: true });
    vi.advanceTimersByTime(5_000);
    useSyncUI.setState({ channelSyncing: false });
    expect(start).not.toHaveBeenCalled();
    vi.advanceTimersByTime(PREFETCH_DELAY_MS - 5_000);
    expect(start).toHaveBeenCalledTimes(1);
  });

  it('starts nothing once the sidebar is gone', () => {
    const start = vi.fn();
    useSyncUI.setState({ channelSyncing: true });
    const cancel = whenPrefetchMayStart(start);
    vi.advanceTimersByTime(PREFETCH_DELAY_MS);
    cancel();
    useSyncUI.setState({ channelSyncing: false });
    vi.advanceTimersByTime(10_000);
    expect(start).not.toHaveBeenCalled();
  });
});
