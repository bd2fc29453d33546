import { afterEach, describe, expect, it, vi } from 'vitest';
import { LruCache } from './lruCache';
import { averageLuminance, logoLuminanceVerdict, normalizeLogoPadding, putBounded, verdictOf } from './logoVerdict';

describe('LruCache', () => {
  it('evicts the least recently used entry and forgets entries past their age', () => {
    let now = 0;
    const cache = new LruCache<string, number>(2, 100, () => now);
    cache.set('a', 1);
    cache.set('b', 2);
    expect(cache.get('a')).toBe(1);
    cache.set('c', 3);
    expect(cache.keys()).toEqual(['a', 'c']);
    now = 101;
    expect(cache.get('a')).toBeUndefined();
    expect(cache.entries()).toEqual([]);
  });
});

describe('logo verdicts', () => {
  it('weights pixels by opacity; nothing opaque reads as light', () => {
    expect(averageLuminance([0, 0, 0, 0, 255, 255, 255, 0])).toBe(255);
    expect(averageLuminance([10, 10, 10, 255, 255, 255, 255, 0])).toBeCloseTo(10);
    expect(verdictOf(69.9)).toBe('dark');
    expect(verdictOf(70)).toBe('light');
    expect(verdictOf(null)).toBe('light');
  });

  it('drops the oldest quarter of a full persisted map before adding a new URL', () => {
    const map: Record<string, number> = {};
    for (let i = 0; i < 10_000; i++) map[`u${i}`] = i;
    putBounded(map, 'new', 1);
    expect(Object.keys(map)).toHaveLength(7_501);
    expect('u0' in map).toBe(false);
    expect('u2500' in map).toBe(true);
    putBounded(map, 'u2500', 2);
    expect(Object.keys(map)).toHaveLength(7_501);
  });

  it.each([
    ['none', 'none'],
    [' Padded ', 'default'],
    ['default', 'default'],
    ['other', undefined],
    [null, undefined],
  ])('padding %j reads as %j', (value, want) => expect(normalizeLogoPadding(value)).toBe(want));
});

describe('measuring a logo that the page cannot read where it is shown', () => {
  afterEach(() => {
    delete window.fetchProxy;
    vi.useRealTimers();
  });

  it('reads as light when the binary fetch fails', async () => {
    window.fetchProxy = { fetchBinary: vi.fn(async () => ({ success: false as const, error: 'HTTP 404' })) } as unknown as typeof window.fetchProxy;
    await expect(logoLuminanceVerdict('https://logos.test/failing.png')).resolves.toBe('light');
    expect(window.fetchProxy!.fetchBinary).toHaveBeenCalledWith('https://logos.test/failing.png', expect.objectContaining({ signal: expect.any(AbortSignal) }));
  });

  it('runs eight fetches at once; the ninth waits for a free place, and gives up after 15 s', async () => {
    vi.useFakeTimers();
    const finish: (() => void)[] = [];
    const fetchBinary = vi.fn(
      () => new Promise<{ success: false; error: string }>((resolve) => finish.push(() => resolve({ success: false, error: 'gone' }))),
    );
    window.fetchProxy = { fetchBinary } as unknown as typeof window.fetchProxy;
    const urls = Array.from({ length: 10 }, (_, i) => `https://logos.test/gate-${i}.png`);
    const verdicts = urls.map((url) => logoLuminanceVerdict(url));
    await vi.advanceTimersByTimeAsync(0);
    expect(fetchBinary).toHaveBeenCalledTimes(8);
    finish[0]();
    await vi.advanceTimersByTimeAsync(0);
    expect(fetchBinary).toHaveBeenCalledTimes(9);
    expect(fetchBinary.mock.calls.map((call) => (call as unknown[])[0])).toEqual(urls.slice(0, 9));
    // The tenth is still waiting when its 15 s are up; the fetches themselves end at their 10 s timeout.
    await vi.advanceTimersByTimeAsync(15_000);
    for (const done of finish) done();
    await expect(Promise.all(verdicts)).resolves.toEqual(urls.map(() => 'light'));
    expect(fetchBinary).toHaveBeenCalledTimes(9);
  });
});
