import { afterEach, describe, expect, it, vi } from 'vitest';
import { Channel } from './channel';

type Reply = { status: number; body?: number[] } | 'network-error';

// A desktop stand-in answering the channel's pulls from a script, one reply per pull.
function scriptedDesktop(replies: Reply[]) {
  const urls: string[] = [];
  const fetchFn = vi.fn(async (url: string) => {
    urls.push(url);
    const reply = replies.shift();
    if (reply === undefined) return new Promise<Response>(() => undefined); // held open
    if (reply === 'network-error') throw new TypeError('Failed to fetch');
    const body = reply.status === 200 ? new Uint8Array(reply.body ?? []) : null;
    return new Response(body, { status: reply.status });
  });
  vi.stubGlobal('fetch', fetchFn);
  return { urls, fetchFn };
}

async function settle(ms = 0) {
  await vi.advanceTimersByTimeAsync(ms);
}

describe('Channel', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });

  it('hands the messages over in order, as bytes, across empty answers and a dropped pull', async () => {
    vi.useFakeTimers();
    const desktop = scriptedDesktop([
      { status: 200, body: [1, 2, 3] },
      { status: 204 },
      'network-error',
      { status: 200, body: [] },
      { status: 200, body: [255, 0] },
    ]);
    const got: number[][] = [];
    const channel = new Channel((message) => got.push(Array.from(new Uint8Array(message))));
    await settle(1000);
    expect(got).toEqual([[1, 2, 3], [], [255, 0]]);
    expect(desktop.urls[0]).toBe(`${window.location.origin}/__channel/${channel.id}/next`);
    expect(new Set(desktop.urls).size).toBe(1);
    expect(channel.isClosed).toBe(false);
  });

  it('names itself when passed as a command argument', () => {
    scriptedDesktop([]);
    const a = new Channel();
    const b = new Channel();
    expect(JSON.parse(JSON.stringify({ channel: a }))).toEqual({ channel: { __channel: a.id } });
    expect(a.id).toMatch(/^[0-9a-f]{32}$/);
    expect(b.id).not.toBe(a.id);
  });

  it.each([410, 403, 404])('stops pulling when the desktop answers %i', async (status) => {
    vi.useFakeTimers();
    const desktop = scriptedDesktop([{ status: 200, body: [9] }, { status }, { status: 200, body: [7] }]);
    const got: number[] = [];
    const channel = new Channel((message) => got.push(new Uint8Array(message)[0]));
    await settle(1000);
    expect(got).toEqual([9]);
    expect(channel.isClosed).toBe(true);
    expect(desktop.fetchFn).toHaveBeenCalledTimes(2);
  });

  it('keeps pulling after a handler throws, and stops on close', async () => {
    vi.useFakeTimers();
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const desktop = scriptedDesktop([{ status: 200, body: [1] }, { status: 200, body: [2] }]);
    const got: number[] = [];
    const channel = new Channel((message) => {
      const value = new Uint8Array(message)[0];
      got.push(value);
      if (value === 1) throw new Error('paint failed');
    });
    await settle(100);
    expect(got).toEqual([1, 2]);
    channel.close();
    await settle(1000);
    expect(desktop.fetchFn).toHaveBeenCalledTimes(3);
    expect(channel.isClosed).toBe(true);
  });
});
