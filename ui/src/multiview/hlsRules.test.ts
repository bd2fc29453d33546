// The in-page viewer's rules: the playlist a `.ts` link plays, the fatal-error
// count and its window, and the loader over a fake proxy (its headers, its
// abort, and the credentials kept out of what it reports).
import { describe, expect, it, vi } from 'vitest';
import type { LoaderCallbacks, LoaderConfiguration, LoaderContext } from 'hls.js';
import type { FetchBinaryAnswer, FetchOptions, FetchProxy } from '../bridge/windowObjects/types';
import { ERROR_WINDOW_MS, fatalErrorCounter, hlsPlaylistUrl, proxyLoader } from './hlsRules';

describe('the playlist a viewer plays', () => {
  it.each([
    ['http://127.0.0.1:8080/live/u/p/17.ts', 'http://127.0.0.1:8080/live/u/p/17.m3u8'],
    ['http://127.0.0.1/a/b.ts?token=x#t', 'http://127.0.0.1/a/b.m3u8?token=x#t'],
    ['http://127.0.0.1/a/b.m3u8', 'http://127.0.0.1/a/b.m3u8'],
    ['http://127.0.0.1/a.ts/index.m3u8', 'http://127.0.0.1/a.ts/index.m3u8'],
    ['http://127.0.0.1/play?file=b.ts', 'http://127.0.0.1/play?file=b.ts'],
    ['/relative/b.ts?x=1', '/relative/b.m3u8?x=1'],
    ['not a url.ts', 'not a url.m3u8'],
    ['not a url', 'not a url'],
  ])('%s plays %s', (given, played) => {
    expect(hlsPlaylistUrl(given)).toBe(played);
  });
});

describe('fatal errors', () => {
  it('are retried three times within 30 s, later each time, and the fourth ends the cell', () => {
    const next = fatalErrorCounter();
    expect(next('network', 'manifestLoadError', 0)).toEqual({ action: 'restart', afterMs: 1000 });
    expect(next('media', 'bufferStalledError', 5000)).toEqual({ action: 'recover', afterMs: 2000 });
    expect(next('network', 'fragLoadError', 10_000)).toEqual({ action: 'restart', afterMs: 3000 });
    expect(next('network', 'fragLoadError', 20_000)).toEqual({ action: 'fail', details: 'fragLoadError' });
  });

  it('start counting again after a pause of more than 30 s', () => {
    const next = fatalErrorCounter();
    for (const at of [0, 1000, 2000]) next('network', 'x', at);
    expect(next('network', 'x', 2000 + ERROR_WINDOW_MS)).toEqual({ action: 'fail', details: 'x' });
    const fresh = fatalErrorCounter();
    for (const at of [0, 1000, 2000]) fresh('network', 'x', at);
    expect(fresh('network', 'x', 2000 + 31_000)).toEqual({ action: 'restart', afterMs: 1000 });
  });

  it('of another kind end the cell at once, with the credentials scrubbed', () => {
    const next = fatalErrorCounter();
    const step = next('other', 'keyLoadError http://127.0.0.1/live/alice/secret9/1.ts', 0);
    expect(step.action).toBe('fail');
    expect(JSON.stringify(step)).not.toMatch(/alice|secret9/);
  });
});

function fakeProxy(answer: (url: string, options: FetchOptions) => Promise<FetchBinaryAnswer>) {
  const calls: { url: string; options: FetchOptions }[] = [];
  const proxy: FetchProxy = {
    fetch: () => Promise.reject(new Error('not used')),
    fetchBinary: (url, options = {}) => {
      calls.push({ url, options });
      return answer(url, options);
    },
  };
  return { proxy, calls };
}

const context = (url: string, responseType = 'arraybuffer') => ({ url, responseType, type: 'level' }) as unknown as LoaderContext;
const config = {} as LoaderConfiguration;
const callbacks = () => ({ onSuccess: vi.fn(), onError: vi.fn(), onTimeout: vi.fn() }) satisfies LoaderCallbacks<LoaderContext>;

describe('the loader', () => {
  it('fetches through the proxy with the stream user agent and hands back bytes or text', async () => {
    const { proxy, calls } = fakeProxy(async () => ({ success: true, data: new TextEncoder().encode('#EXTM3U') }));
    const Loader = proxyLoader(() => proxy, 'Agent/1');
    const binary = callbacks();
    new Loader({}).load(context('http://127.0.0.1/seg.ts'), config, binary);
    const text = callbacks();
    new Loader({}).load(context('http://127.0.0.1/list.m3u8', 'text'), config, text);
    await vi.waitFor(() => expect(text.onSuccess).toHaveBeenCalled());
    expect(calls[0].options.headers).toEqual({ 'User-Agent': 'Agent/1' });
    expect(new TextDecoder().decode(binary.onSuccess.mock.calls[0][0].data)).toBe('#EXTM3U');
    expect(Object.prototype.toString.call(binary.onSuccess.mock.calls[0][0].data)).toBe('[object ArrayBuffer]');
    expect(text.onSuccess.mock.calls[0][0].data).toBe('#EXTM3U');
    expect(text.onSuccess.mock.calls[0][1].loaded).toBe(7);
  });

  it('aborts its request when destroyed and reports nothing afterwards', async () => {
    let release: (answer: FetchBinaryAnswer) => void = () => undefined;
    const { proxy, calls } = fakeProxy(() => new Promise((resolve) => (release = resolve)));
    const loader = new (proxyLoader(() => proxy, undefined))({});
    const told = callbacks();
    loader.load(context('http://127.0.0.1/seg.ts'), config, told);
    expect(calls[0].options.signal?.aborted).toBe(false);
    loader.destroy();
    expect(calls[0].options.signal?.aborted).toBe(true);
    release({ success: false, error: 'Request cancelled' });
    await Promise.resolve();
    expect(told.onError).not.toHaveBeenCalled();
    expect(told.onSuccess).not.toHaveBeenCalled();
  });

  it('reports a failure with its status and without the account in the text', async () => {
    const { proxy } = fakeProxy(async (url) => ({ success: false, error: `HTTP 403 at ${url}` }));
    const told = callbacks();
    new (proxyLoader(() => proxy, undefined))({}).load(context('http://127.0.0.1/live/alice/secret9/1.ts'), config, told);
    await vi.waitFor(() => expect(told.onError).toHaveBeenCalled());
    expect(JSON.stringify(told.onError.mock.calls[0][0])).not.toMatch(/alice|secret9/);
    const { proxy: refusing } = fakeProxy(async () => ({ success: false, error: 'HTTP 404' }));
    const second = callbacks();
    new (proxyLoader(() => refusing, undefined))({}).load(context('http://127.0.0.1/x.ts'), config, second);
    await vi.waitFor(() => expect(second.onError).toHaveBeenCalled());
    expect(second.onError.mock.calls[0][0].code).toBe(404);
  });
});
