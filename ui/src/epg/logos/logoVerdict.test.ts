import { describe, expect, it } from 'vitest';
import { LruCache } from './lruCache';
import { averageLuminance, normalizeLogoPadding, putBounded, verdictOf } from './logoVerdict';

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
