// The addon protocol client against three addons on 127.0.0.1.
import { describe, expect, it, vi } from 'vitest';
import { useFakeAddons } from './__fixtures__/fakeAddons';
import {
  clearAddonCaches,
  fetchAddonCatalog,
  fetchAddonJson,
  fetchAddonManifest,
  fetchAddonMeta,
  fetchAddonStreams,
  fetchAddonSubtitles,
  openAddonConfigure,
  peekAddonCatalog,
} from './addonClient';
import { addonBaseUrl, addonExtraSegment, addonManifestUrl, addonResourceUrl, encodeAddonPathSegment, splitAddonUrl } from './addonUrls';
import { addonSubtitleTrace } from './subtitleTrace';

const fake = useFakeAddons();

describe('addon URLs', () => {
  const B = 'https://addon.example/abc';
  it.each([
    [`${B}/manifest.json?cfg=1`, B, '?cfg=1'],
    [`${B}/MANIFEST.JSON`, B, ''],
    [`${B}///`, B, ''],
    [`${B}/manifest.json?cfg=1?junk`, B, '?cfg=1'],
  ])('%s splits into its base and query suffix', (url, base, query) => {
    expect(splitAddonUrl(url)).toEqual({ base, query });
  });

  it('keeps the query suffix at the end of every URL', () => {
    const url = `${B}/manifest.json?cfg=1`;
    expect(addonBaseUrl(url)).toBe(`${B}?cfg=1`);
    expect(addonManifestUrl(url)).toBe(`${B}/manifest.json?cfg=1`);
    expect(addonResourceUrl(addonBaseUrl(url), 'stream', 'movie', 'tt1')).toBe(`${B}/stream/movie/tt1.json?cfg=1`);
  });

  it.each([
    ['tt1:1:2', 'tt1%3A1%3A2'],
    ["it's", 'it%27s'],
    ['a!(b)*', 'a%21%28b%29%2A'],
  ])('encodes the path segment %s as %s', (segment, encoded) => {
    expect(encodeAddonPathSegment(segment)).toBe(encoded);
  });

  it.each([
    [{ limit: '20' }, '/limit=20'],
    [{ genre: 'Sci-Fi & Fantasy' }, '/genre=Sci-Fi%20%26%20Fantasy'],
    [{ genre: '', skip: '' }, ''],
    [{ skip: '100', genre: 'Drama' }, '/skip=100&genre=Drama'],
  ])('builds the extra segment of %j', (extra, segment) => {
    expect(addonExtraSegment(extra)).toBe(segment);
  });
});

describe('requests', () => {
  it('asks for JSON and reports a refused status with the URL', async () => {
    const url = `${fake.url('broken')}/catalog/movie/top.json`;
    await expect(fetchAddonJson(url)).rejects.toThrow(`HTTP 500 for ${url}`);
    expect(fake.received[0].headers.accept).toBe('application/json');
  });

  it('reports a missing answer and a transport failure', async () => {
    window.fetchProxy = { fetch: async () => ({}), fetchBinary: async () => ({ success: false }) };
    await expect(fetchAddonJson('http://127.0.0.1:1/x')).rejects.toThrow('Failed to fetch http://127.0.0.1:1/x');
    window.fetchProxy = { fetch: async () => ({ error: 'connection refused' }), fetchBinary: async () => ({ success: false }) };
    await expect(fetchAddonJson('http://127.0.0.1:1/x')).rejects.toThrow('connection refused');
  });

  it('reads a manifest once within five minutes and again after', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    try {
      const first = await fetchAddonManifest(`${fake.url('cinema')}/manifest.json?cfg=1`);
      await fetchAddonManifest(`${fake.url('cinema')}?cfg=1`);
      expect(first.name).toBe('Cinema');
      expect(fake.paths()).toEqual(['/cinema/manifest.json?cfg=1']);
      vi.setSystemTime(Date.now() + 300_001);
      await fetchAddonManifest(fake.url('cinema'));
      await fetchAddonManifest(`${fake.url('cinema')}?cfg=1`);
      expect(fake.paths()).toHaveLength(3);
    } finally {
      vi.useRealTimers();
    }
  });

  it('keeps at most 200 manifests, the oldest going first', async () => {
    for (let n = 0; n <= 200; n += 1) await fetchAddonManifest(`${fake.url('cinema')}?n=${n}`);
    await fetchAddonManifest(`${fake.url('cinema')}?n=200`);
    expect(fake.received).toHaveLength(201);
    await fetchAddonManifest(`${fake.url('cinema')}?n=0`);
    expect(fake.received).toHaveLength(202);
  });

  it('shares one catalogue request between callers, keeps the answer, and asks again after a failure', async () => {
    fake.answers.set('cinema/catalog/movie/top/genre=Sci-Fi%20%26%20Fantasy.json', { metas: [{ id: 'tt1' }] });
    const extra = { genre: 'Sci-Fi & Fantasy' };
    const [a, b] = await Promise.all([
      fetchAddonCatalog(fake.url('cinema'), 'movie', 'top', extra),
      fetchAddonCatalog(fake.url('cinema'), 'movie', 'top', extra),
    ]);
    expect(a).toEqual({ metas: [{ id: 'tt1' }] });
    expect(b).toBe(a);
    expect(peekAddonCatalog(fake.url('cinema'), 'movie', 'top', extra)).toBe(a);
    expect(fake.received).toHaveLength(1);

    await expect(fetchAddonCatalog(fake.url('broken'), 'movie', 'top')).rejects.toThrow('HTTP 500');
    await expect(fetchAddonCatalog(fake.url('broken'), 'movie', 'top')).rejects.toThrow('HTTP 500');
    expect(fake.received).toHaveLength(3);
    clearAddonCaches();
    expect(peekAddonCatalog(fake.url('cinema'), 'movie', 'top', extra)).toBeUndefined();
  });

  it('takes the first usable meta, passing over failures and error titles', async () => {
    fake.answers.set('cinema/meta/movie/tt1.json', { meta: { id: 'tt1', name: 'AIOStreams – Error' } });
    fake.answers.set('slow/meta/movie/tt1.json', { meta: { id: 'tt1', name: 'The Film' } });
    const addons = [fake.installed('broken'), fake.installed('cinema'), fake.installed('slow')];
    expect(await fetchAddonMeta(addons, 'movie', 'tt1')).toEqual({ id: 'tt1', name: 'The Film' });
    const asked = fake.received.length;
    expect(await fetchAddonMeta(addons, 'movie', 'tt1')).toEqual({ id: 'tt1', name: 'The Film' });
    expect(fake.received).toHaveLength(asked);
  });

  it('finds no meta when every addon fails, and asks again later', async () => {
    fake.answers.set('cinema/meta/movie/tt2.json', { meta: { id: 'tt2', name: 'Broken ❌' } });
    const addons = [fake.installed('broken'), fake.installed('cinema')];
    expect(await fetchAddonMeta(addons, 'movie', 'tt2')).toBeNull();
    fake.answers.set('cinema/meta/movie/tt2.json', { meta: { id: 'tt2', name: 'Found' } });
    expect(await fetchAddonMeta(addons, 'movie', 'tt2')).toEqual({ id: 'tt2', name: 'Found' });
  });

  it('delivers each addon its own tagged batch as it answers, skipping a failing one', async () => {
    fake.answers.set('cinema/stream/movie/tt1.json', { streams: [{ name: 'Fast 1080p', url: 'http://a/1' }] });
    fake.answers.set('slow/stream/movie/tt1.json', { streams: [{ name: 'Late 2160p', url: 'http://a/2' }, { title: 'x' }] });
    fake.holdSlow = true;
    const batches: string[][] = [];
    const pending = fetchAddonStreams(
      [fake.installed('slow'), fake.installed('broken'), fake.installed('cinema', '?cfg=1')],
      'movie',
      'tt1',
      (batch) => batches.push(batch.map((s) => `${s.addonName}:${String(s.name ?? s.title)}`)),
    );
    await vi.waitFor(() => expect(batches).toEqual([['Cinema:Fast 1080p']]));
    fake.releaseSlow();
    const streams = await pending;
    expect(batches).toEqual([['Cinema:Fast 1080p'], ['Slow:Late 2160p', 'Slow:x']]);
    expect(streams.map((s) => s.addonName)).toEqual(['Cinema', 'Slow', 'Slow']);
    expect(fake.paths()).toContain('/cinema/stream/movie/tt1.json?cfg=1');
  });

  it('collects subtitles and traces every step', async () => {
    fake.answers.set('cinema/subtitles/movie/tt1/videoSize=12&filename=a%20b.mkv.json', {
      subtitles: [{ lang: 'en' }, { lang: 'fr' }, { lang: 'en' }, {}],
    });
    const subs = await fetchAddonSubtitles([fake.installed('cinema'), fake.installed('broken'), fake.installed('slow')], 'movie', 'tt1', {
      videoHash: '',
      videoSize: '12',
      filename: 'a b.mkv',
    });
    expect(subs).toHaveLength(4);
    expect(subs.every((s) => s.addonName === 'Cinema')).toBe(true);
    const lines = addonSubtitleTrace.map((entry) => `${entry.area} ${entry.msg}`);
    expect(lines).toContain('addon:fetch Cinema: 4 entry(ies) — en=2, fr=1, ?=1');
    expect(lines.some((line) => line.startsWith('addon:fetch Broken subtitles request failed: HTTP 500'))).toBe(true);
    expect(lines.some((line) => line.startsWith(`addon:fetch Cinema → ${fake.url('cinema')}/subtitles/movie/tt1/`))).toBe(true);
    expect(lines.some((line) => line.includes('Slow'))).toBe(false);
  });

  it('opens the configure page only through the desktop', async () => {
    const calls: unknown[] = [];
    Object.defineProperty(window, '__SHELL_INTERNALS__', {
      value: { invoke: async (cmd: string, args: unknown) => calls.push([cmd, args]), transformCallback: () => 0, metadata: {} },
      configurable: true,
    });
    const opened = vi.spyOn(window, 'open').mockImplementation(() => null);
    await openAddonConfigure(`${fake.url('cinema')}/manifest.json?cfg=1`);
    expect(calls).toEqual([['open_external_url', { url: `${fake.url('cinema')}/configure?cfg=1` }]]);
    expect(opened).not.toHaveBeenCalled();
    opened.mockRestore();
  });
});
