// The player's side of casting over a recording fake desktop: what may be
// cast and how a catch-up programme is resolved for it, the discovery switch,
// and the receiver's reports as the player's state.
import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import '../i18n/setup';
import { installFakeDesktop, removeFakeDesktop, type FakeDesktop } from '../epg/testing/fakeDesktop';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import { useToastStore } from '../common/toastStore';
import { Bridge } from './Bridge';
import { useCasting } from './useCasting';

const resolvePlayUrl = vi.hoisted(() => vi.fn());
vi.mock('../sources', () => ({ resolvePlayUrl }));

const NEWS = { stream_id: 's1_42', source_id: 's1', name: 'News', direct_url: 'http://h/live/u/p/42.ts' };
let desktop: FakeDesktop;
const commands = () => desktop.calls.map((call) => call.cmd);
const toasts = () => useToastStore.getState().toasts.map((toast) => toast.message);

function fakePlayer(overrides: Record<string, unknown> = {}) {
  return {
    currentChannel: NEWS as unknown,
    vodInfo: null as unknown,
    catchupInfo: null as unknown,
    playing: true,
    volume: 100,
    setPlaying: vi.fn(),
    setPosition: vi.fn(),
    setDuration: vi.fn(),
    setVolume: vi.fn(),
    setMuted: vi.fn(),
    seekingRef: { current: false },
    volumeDraggingRef: { current: false },
    ...overrides,
  };
}
type Player = ReturnType<typeof fakePlayer>;

function mount(player: Player) {
  // The one object stands for both the playback and the player state.
  return renderHook(({ p }) => useCasting(p as never, p as never), { initialProps: { p: player } });
}

beforeEach(() => {
  Bridge.setIsCasting(false);
  useToastStore.setState({ toasts: [] });
  useSettingsStore.setState({ castEnabled: false });
  resolvePlayUrl.mockReset();
  resolvePlayUrl.mockImplementation(async (_source: string, url: string) => ({ url, userAgent: 'UA/1' }));
  desktop = installFakeDesktop((cmd, args) => (cmd === 'cast_resolve_url' ? args.url : null));
});
afterEach(() => {
  cleanup();
  removeFakeDesktop();
  Bridge.setIsCasting(false);
});

describe('castCurrentStream', () => {
  it.each([
    ['a local file', { ...NEWS, direct_url: 'file:///home/u/a.mkv' }],
    ['a recording', { ...NEWS, stream_id: 'recording_7', direct_url: 'http://127.0.0.1:1/r.ts' }],
    ['a link without a web scheme', { ...NEWS, direct_url: 'rtsp://h/x' }],
  ])('%s is refused with a message and nothing is sent', async (_what, channel) => {
    const { result } = mount(fakePlayer({ currentChannel: channel }));
    await act(() => result.current());
    expect(toasts()).toEqual(['Local files and DVR recordings cannot be cast to Chromecast. Only remote streams are supported.']);
    // Only the discovery switch's own stop (casting is off) reached the desktop.
    expect(commands().filter((cmd) => cmd !== 'cast_stop_discovery')).toEqual([]);
    expect(resolvePlayUrl).not.toHaveBeenCalled();
  });

  it('a catch-up programme is resolved with its window and cast as live TV, rewritten to HLS', async () => {
    useSettingsStore.setState({ castEnabled: true });
    Bridge.setIsCasting(true);
    const catchupInfo = { channelId: 's1_42', programTitle: 'Match', startTime: 1_700_000_000_000, duration: 90 };
    const { result } = mount(fakePlayer({ catchupInfo }));
    await act(() => result.current());
    expect(resolvePlayUrl).toHaveBeenCalledWith('s1', NEWS.direct_url, {
      rawStreamId: '42',
      startTimeMs: 1_700_000_000_000,
      durationMinutes: 90,
    });
    const load = desktop.calls.find((call) => call.cmd === 'cast_load_media');
    expect(load?.args).toMatchObject({ url: 'http://h/live/u/p/42.m3u8', title: 'News', subtitle: 'Live TV', mimeType: 'application/x-mpegURL' });
    expect(commands().indexOf('mpv_stop')).toBeLessThan(commands().indexOf('cast_load_media'));
    expect(toasts()).toEqual([]);
  });

  it('a failed load is shown after "Failed to cast media"', async () => {
    useSettingsStore.setState({ castEnabled: true });
    Bridge.setIsCasting(true);
    desktop = installFakeDesktop((cmd) => {
      if (cmd === 'cast_load_media') throw 'No active cast session';
      return null;
    });
    const { result } = mount(fakePlayer({ currentChannel: { ...NEWS, stream_id: 'vod' }, vodInfo: { title: 'Film' } }));
    await act(() => result.current());
    expect(desktop.calls.find((call) => call.cmd === 'cast_load_media')?.args).toMatchObject({ title: 'Film', subtitle: 'VOD' });
    expect(toasts()).toEqual(['Failed to cast media: No active cast session']);
  });
});

describe('the discovery switch', () => {
  it('stops then starts discovery when switched on, and switched off while casting also disconnects', async () => {
    // Each discovery command waits for the answer to the one before.
    let answerStop: () => void = () => undefined;
    desktop = installFakeDesktop((cmd) => (cmd === 'cast_stop_discovery' ? new Promise<null>((done) => (answerStop = () => done(null))) : null));
    mount(fakePlayer());
    await vi.waitFor(() => expect(commands()).toEqual(['cast_stop_discovery']));
    answerStop();
    await act(async () => useSettingsStore.setState({ castEnabled: true }));
    await vi.waitFor(() => expect(commands()).toEqual(['cast_stop_discovery', 'cast_stop_discovery']));
    expect(commands()).not.toContain('cast_start_discovery');
    answerStop();
    await vi.waitFor(() => expect(commands()).toEqual(['cast_stop_discovery', 'cast_stop_discovery', 'cast_start_discovery']));

    desktop.calls.length = 0;
    Bridge.setIsCasting(true);
    await act(async () => useSettingsStore.setState({ castEnabled: false }));
    expect(commands()).toContain('cast_disconnect');
    expect(Bridge.getIsCasting()).toBe(false);
    await vi.waitFor(() => expect(commands().filter((cmd) => cmd === 'cast_stop_discovery')).toHaveLength(1));
    answerStop();
    await vi.waitFor(() => expect(commands().filter((cmd) => cmd === 'cast_stop_discovery')).toHaveLength(2));
  });
});

describe('the cast-status listener', () => {
  const status = (extra: Record<string, unknown> = {}) => ({
    connected: true, deviceName: 'Living Room', playerState: 'PLAYING', currentTime: 12, duration: 60, volume: 0.5, muted: true, ...extra,
  });
  const listening = () => vi.waitFor(() => expect(desktop.listening()).toBe(1));

  it('the first connected report while playing casts the stream once and fills the player state', async () => {
    const player = fakePlayer();
    mount(player);
    await listening();
    await act(async () => desktop.emit('cast-status', status()));
    await act(async () => desktop.emit('cast-status', status({ currentTime: 15 })));
    await vi.waitFor(() => expect(commands().filter((cmd) => cmd === 'cast_load_media')).toHaveLength(1));
    expect(Bridge.getIsCasting()).toBe(true);
    expect(player.setPlaying).toHaveBeenLastCalledWith(true);
    expect(player.setPosition).toHaveBeenLastCalledWith(15);
    expect(player.setDuration).toHaveBeenLastCalledWith(60);
    expect(player.setVolume).toHaveBeenLastCalledWith(50);
    expect(player.setMuted).toHaveBeenLastCalledWith(true);

    // Disconnected: the flag goes, the local player is left alone.
    const before = commands().length;
    await act(async () => desktop.emit('cast-status', { ...status(), connected: false }));
    expect(Bridge.getIsCasting()).toBe(false);
    expect(commands().slice(before)).toEqual([]);
  });

  it('a report during a volume drag or a seek leaves those alone; a paused receiver pauses the bar', async () => {
    const player = fakePlayer({ playing: false });
    player.volumeDraggingRef.current = true;
    player.seekingRef.current = true;
    mount(player);
    await listening();
    await act(async () => desktop.emit('cast-status', status({ playerState: 'PAUSED', volume: 0.2 })));
    expect(player.setVolume).not.toHaveBeenCalled();
    expect(player.setPosition).not.toHaveBeenCalled();
    expect(player.setPlaying).toHaveBeenLastCalledWith(false);
    // Not playing locally: nothing is cast.
    expect(commands()).not.toContain('cast_load_media');
  });
});
