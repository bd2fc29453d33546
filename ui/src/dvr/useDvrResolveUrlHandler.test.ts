// The answer to the recorder's question about a channel, with the real
// portal client against the fake provider's portal on 127.0.0.1 and a
// desktop that records what it is sent.
import { renderHook, waitFor } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startFakeProvider, type FakeProvider } from '../../e2e/fake_provider.mjs';
import { db } from '../data/database';
import { useTestDatabase } from '../data/testing/testDatabase';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../epg/testing/fakeDesktop';
import type { Source } from '../common/settings/source';
import { loopbackFetch } from '../sources/testing/loopbackFetch';
import { answerResolveUrlRequest, DVR_RESOLVE_URL_EVENT, useDvrResolveUrlHandler } from './useDvrResolveUrlHandler';

const MAC = '00:1A:79:00:00:01';

useTestDatabase();
let provider: FakeProvider;
let desktop: FakeDesktop;
let refuseAnswer: string | null;
let sources: Map<string, Source> | 'unreadable';

beforeAll(async () => {
  provider = await startFakeProvider({ stalker: { macs: [MAC] } });
});
afterAll(() => provider?.stop());

beforeEach(async () => {
  refuseAnswer = null;
  sources = new Map([['portal', { id: 'portal', name: 'Portal', type: 'stalker', url: provider.url, mac: MAC } as Source]]);
  window.storage = {
    getSource: async (id: string) => {
      if (sources === 'unreadable') throw new Error('settings file unreadable');
      return { success: true, data: sources.get(id) };
    },
  } as unknown as Window['storage'];
  desktop = installFakeDesktop((cmd) => {
    if (cmd === 'update_dvr_stream_url' && refuseAnswer !== null) throw refuseAnswer;
    return null;
  });
  await db.channels.put({ stream_id: 'portal_7', source_id: 'portal', name: 'Seven', direct_url: `stalker_ch:ffmpeg ${provider.url}/ch/7` });
  await db.channels.put({ stream_id: 'web_1', source_id: 'web', name: 'Web', direct_url: 'http://127.0.0.1:9/live/1.m3u8' });
});
afterEach(() => {
  removeFakeDesktop();
  window.storage = undefined;
  vi.restoreAllMocks();
});

const answers = () => desktop.calls.filter((call) => call.cmd === 'update_dvr_stream_url').map((call) => call.args);
const ask = (channel: string, source = 'portal') =>
  answerResolveUrlRequest({ schedule_id: 12, channel_id: channel, source_id: source }, { fetch: loopbackFetch });

describe('answering the recorder', () => {
  it('sends the portal’s current address of a portal channel', async () => {
    await ask('portal_7');
    expect(answers()).toEqual([{ scheduleId: 12, streamUrl: `${provider.url}/ch/7?play_token=token-1` }]);
  });

  it.each([
    ['an ordinary web link, which the recorder resolves itself', 'web_1', 'web'],
    ['a channel that is not in the library', 'gone_1', 'portal'],
  ])('sends nothing for %s', async (_, channel, source) => {
    await ask(channel, source);
    expect(desktop.calls).toEqual([]);
  });

  it('sends nothing without the storage bridge', async () => {
    window.storage = undefined;
    await ask('portal_7');
    expect(desktop.calls).toEqual([]);
  });

  it('sends the stored portal text unchanged when the source cannot be read', async () => {
    sources = 'unreadable';
    await ask('portal_7');
    expect(answers()).toEqual([{ scheduleId: 12, streamUrl: `stalker_ch:ffmpeg ${provider.url}/ch/7` }]);
  });

  it.each([
    ['the portal refuses the box', () => {
      sources = new Map([['portal', { id: 'portal', name: 'Portal', type: 'stalker', url: provider.url, mac: '00:1A:79:00:00:99' } as Source]]);
    }, 0],
    ['the desktop refuses the answer', () => {
      refuseAnswer = 'Failed to update stream URL: no such schedule';
    }, 1],
  ])('when %s nothing is sent and nothing is logged', async (_, fail, tried) => {
    fail();
    const logs = (['log', 'info', 'warn', 'error', 'debug'] as const).map((level) => vi.spyOn(console, level));
    await expect(ask('portal_7')).resolves.toBeUndefined();
    expect(answers()).toHaveLength(tried);
    for (const log of logs) expect(log).not.toHaveBeenCalled();
  });
});

describe('the shell’s subscription', () => {
  it('listens once while mounted and answers each request', async () => {
    const { unmount } = renderHook(() => useDvrResolveUrlHandler());
    await waitFor(() => expect(desktop.listening()).toBe(1));
    // Without a fetch of its own the portal is asked through the desktop, which is not here: the stored text goes.
    sources = 'unreadable';
    desktop.emit(DVR_RESOLVE_URL_EVENT, { schedule_id: 3, channel_id: 'portal_7', source_id: 'portal' });
    await waitFor(() => expect(answers()).toEqual([{ scheduleId: 3, streamUrl: `stalker_ch:ffmpeg ${provider.url}/ch/7` }]));
    unmount();
    expect(desktop.listening()).toBe(0);
  });
});
