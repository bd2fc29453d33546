import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const invoke = vi.fn();

async function load() {
  vi.resetModules();
  return import('./logoCache');
}

describe('the logo cache client', () => {
  beforeEach(() => {
    invoke.mockReset();
    window.__SHELL_INTERNALS__ = { invoke, transformCallback: () => 0 } as never;
  });
  afterEach(() => {
    delete window.__SHELL_INTERNALS__;
  });

  it('asks the desktop once per URL, shares a running request, and remembers failures as the URL itself', async () => {
    const cache = await load();
    let answer: (value: string) => void = () => undefined;
    invoke.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    const first = cache.getCachedLogoUrl('http://x/a.png');
    const second = cache.getCachedLogoUrl('http://x/a.png');
    answer('data:image/png;base64,AA==');
    expect(await first).toBe('data:image/png;base64,AA==');
    expect(await second).toBe('data:image/png;base64,AA==');
    expect(await cache.getCachedLogoUrl('http://x/a.png')).toBe('data:image/png;base64,AA==');
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith('get_cached_logo_path', { url: 'http://x/a.png' });

    invoke.mockRejectedValueOnce('Failed to cache logo: Failed to download logo from network');
    expect(await cache.getCachedLogoUrl('http://x/b.png')).toBe('http://x/b.png');
    expect(await cache.getCachedLogoUrl('http://x/b.png')).toBe('http://x/b.png');
    expect(invoke).toHaveBeenCalledTimes(2);
  });

  it('leaves the URL alone when it is empty or the cache is off', async () => {
    const cache = await load();
    expect(await cache.getCachedLogoUrl('', true)).toBe('');
    expect(await cache.getCachedLogoUrl('http://x/a.png', false)).toBe('http://x/a.png');
    expect(invoke).not.toHaveBeenCalled();
  });

  it('reports zero totals on failure and empties the memo on clear', async () => {
    const cache = await load();
    invoke.mockRejectedValueOnce('no state');
    expect(await cache.getLogoCacheStats(true, 100, 7)).toEqual({ total_files: 0, total_bytes: 0, enabled: true, max_bytes: 104857600, ttl_days: 7 });
    invoke.mockResolvedValueOnce('data:image/png;base64,AQ==');
    await cache.getCachedLogoUrl('http://x/c.png');
    invoke.mockResolvedValueOnce(null);
    expect(await cache.clearLogoCache()).toBe(true);
    invoke.mockResolvedValueOnce('data:image/png;base64,Ag==');
    expect(await cache.getCachedLogoUrl('http://x/c.png')).toBe('data:image/png;base64,Ag==');
    invoke.mockRejectedValueOnce('x');
    expect(await cache.pruneLogoCache(1, 2)).toBe(false);
  });

  it('prunes at start only when the cache is on, with the limit in bytes', async () => {
    const cache = await load();
    invoke.mockResolvedValue(null);
    cache.pruneLogoCacheAtStart({ logoCacheEnabled: false });
    expect(invoke).not.toHaveBeenCalled();
    cache.pruneLogoCacheAtStart({ logoCacheEnabled: true, logoCacheMaxMb: 2 });
    cache.pruneLogoCacheAtStart({ logoCacheEnabled: true, logoCacheMaxMb: 0, logoCacheTtlDays: 5 });
    expect(invoke.mock.calls).toEqual([
      ['prune_logo_cache', { maxBytes: 2_097_152, ttlDays: 30 }],
      ['prune_logo_cache', { maxBytes: 0, ttlDays: 5 }],
    ]);
  });
});
