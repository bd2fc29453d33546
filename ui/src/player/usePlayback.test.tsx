// The orchestration with its real neighbours where they exist: play URLs
// resolved against the fake provider on 127.0.0.1, watch history in a real
// SQLite file. The player is a recording stand-in, as there is none here.
import { act, renderHook } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startFakeProvider, type FakeProvider } from '../../e2e/fake_provider.mjs';
import { useTestDatabase } from '../data/testing/testDatabase';
import { installFakeDesktop, removeFakeDesktop } from '../epg/testing/fakeDesktop';
import { useSettingsStore } from '../common/settings/useSettingsStore';
import type { Source } from '../common/settings/source';
import { loopbackFetch } from '../sources/testing/loopbackFetch';
import type { Channel } from '../live/channelLibrary';
import type { LoadAnswer, PlayerLoader } from './loadWithFallback';
import { rememberSources, resolvePlayUrl } from '../sources/playUrl';
import { usePlayback } from './usePlayback';
import { CACHE_STALL_ERROR } from './usePlaybackRecovery';
import { playerErrorMessage } from './screenRules';
import type { MpvState } from './useMpvState';
import { getEpisodeProgress, getVodWatchProgress, updateVodWatchProgress } from './watchProgress';

const sources = new Map<string, Source>();

beforeEach(async () => {
  sources.clear();
  window.storage = {
    getSource: async (id: string) => ({ success: true, data: sources.get(id) }),
    getSources: async () => ({ success: true, data: [...sources.values()] }),
    updateSettings: async () => ({ success: true }),
  } as unknown as Window['storage'];
  useSettingsStore.setState({
    globalLiveTvUserAgent: '',
    failoverAlwaysPlayPrimary: false,
    catchupStartPadding: 0,
    catchupEndPadding: 0,
    catchupContinuePlaying: false,
  });
  // No source is known from an earlier test.
  await rememberSources();
});
afterEach(() => {
  window.storage = undefined;
});

describe('resolving catch-up on an Xtream source', () => {
  let provider: FakeProvider;
  const programmeStart = Date.UTC(2026, 0, 1, 20, 0);
  const stamp = Math.floor(Date.now() / 1000);
  // The server's wall clock runs one hour ahead of its Unix time.
  const ahead = new Date((stamp + 3600) * 1000).toISOString().slice(0, 19).replace('T', ' ');

  beforeAll(async () => {
    provider = await startFakeProvider({
      xtream: {
        ahead: {
          password: 'pw',
          login: { json: { user_info: { auth: 1, status: 'Active' }, server_info: { time_now: ahead, timestamp_now: stamp } } },
        },
        plain: { password: 'pw' },
      },
    });
  });
  afterAll(() => provider?.stop());

  it.each([
    ['a server clock one hour ahead moves the start one hour later', 'ahead', '2026-01-01:21-00'],
    ['a login without clock keeps the programme’s time', 'plain', '2026-01-01:20-00'],
    ['a refused login keeps the programme’s time', 'nobody', '2026-01-01:20-00'],
  ])('%s', async (_, user, when) => {
    sources.set('xt', { id: 'xt', name: 'Xtream', type: 'xtream', url: provider.url, username: user, password: 'pw' });
    const answer = await resolvePlayUrl(
      'xt',
      `${provider.url}/live/${user}/pw/42.ts`,
      { rawStreamId: '42', startTimeMs: programmeStart, durationMinutes: 59.5 },
      { fetch: loopbackFetch },
    );
    expect(answer).toEqual({
      url: `${provider.url}/timeshift/${user}/pw/60/${when}/42.ts`,
      userAgent: 'VLC/3.0.18 LibVLC/3.0.18',
      sourceName: 'Xtream',
      sourceType: 'xtream',
    });
    expect(window.isPlaybackResolving).toBe(false);
  });

  it('fills the credentials from the live link when the source has none', async () => {
    sources.set('m', { id: 'm', type: 'm3u', url: `${provider.url}/list.m3u`, user_agent: 'Box/1' });
    const answer = await resolvePlayUrl(
      'm',
      `${provider.url}/live/plain/pw/7.m3u8`,
      { startTimeMs: programmeStart, durationMinutes: 30 },
      { fetch: loopbackFetch },
    );
    expect(answer.url).toBe(`${provider.url}/timeshift/plain/pw/30/2026-01-01:20-00/7.ts`);
    expect(answer.userAgent).toBe('Box/1');
  });

  it('refuses a provider link of a scheme the player must not open', async () => {
    sources.set('m', { id: 'm', type: 'm3u', url: 'http://127.0.0.1:1/list.m3u' });
    await expect(resolvePlayUrl('m', 'file:///etc/passwd')).rejects.toThrow(/Refused stream link/);
    await expect(resolvePlayUrl('m', '-vo=x')).rejects.toThrow(/Refused stream link/);
  });
});

// The player state as useMpvState holds it, without events.
function fakeMpv(): MpvState {
  const noop = () => undefined;
  return {
    mpvReady: true, playing: false, volume: 100, muted: false, position: 0, duration: 0, error: null,
    pausedForCache: false, coreIdle: true, isAudioOnly: false, started: false,
    setIsAudioOnly: noop, setStarted: noop, setError: noop, setPlaying: noop, setPosition: noop, setVolume: noop, setMuted: noop,
    setDuration: noop, setMpvReady: noop,
    volumeDraggingRef: { current: false }, seekingRef: { current: false },
    suppressStatusUpdates: noop, setIgnoreHttpErrors: noop, isIgnoringHttpErrors: () => false, isCoreIdle: () => true,
  } as unknown as MpvState;
}

function recordingLoader(loads: string[], agents: string[]): PlayerLoader {
  return {
    load: async (url, agent) => {
      loads.push(url);
      if (agent !== undefined) agents.push(agent);
      return new URL(url).pathname.endsWith('.ts') ? { success: false, error: 'Stream Not Found (404)' } : { success: true };
    },
  };
}

const channel = (id: string, url: string): Channel => ({ stream_id: `m_${id}`, name: id, source_id: 'm', direct_url: url });

describe('starting channels', () => {
  const database = useTestDatabase();

  it('plays the newest of two quick starts only', async () => {
    sources.set('m', { id: 'm', type: 'm3u', enabled: true });
    useSettingsStore.setState({ failoverAlwaysPlayPrimary: true });
    const loads: string[] = [];
    const { result } = renderHook(() => usePlayback({ mpvListeners: fakeMpv(), loader: recordingLoader(loads, []) }));
    let first: Promise<boolean> | undefined;
    let second: Promise<boolean> | undefined;
    act(() => {
      first = result.current.handlePlayChannel(channel('one', 'http://h/one.m3u8'));
      second = result.current.handlePlayChannel(channel('two', 'http://h/two.m3u8'));
    });
    await act(async () => {
      expect(await first).toBe(false);
      expect(await second).toBe(true);
    });
    expect(loads).toEqual(['http://h/two.m3u8']);
    expect(result.current.currentChannel?.stream_id).toBe('m_two');
    expect(database.t).toBeDefined();
  });

  it('keeps the URL that worked on the current channel, each form asked with the source’s user agent', async () => {
    sources.set('m', { id: 'm', type: 'm3u', user_agent: 'Box/1' });
    const loads: string[] = [];
    const agents: string[] = [];
    const { result } = renderHook(() => usePlayback({ mpvListeners: fakeMpv(), loader: recordingLoader(loads, agents) }));
    await act(async () => {
      expect(await result.current.handlePlayChannel(channel('one', 'http://h/live/u/p/1.ts?k=v'))).toBe(true);
    });
    expect(loads).toEqual(['http://h/live/u/p/1.ts?k=v', 'http://h/live/u/p/1.m3u8?k=v']);
    expect(agents).toEqual(['Box/1', 'Box/1']);
    expect(result.current.currentChannel?.direct_url).toBe('http://h/live/u/p/1.m3u8?k=v');
  });
});

// A player whose loads answer when the test says: each ask is kept with its agent.
function heldLoader() {
  const asked: { what: string; answer(value: LoadAnswer): void }[] = [];
  const loader: PlayerLoader = {
    load: (url, agent) => new Promise((answer) => asked.push({ what: `${url} ${agent ?? '-'}`, answer })),
  };
  return { loader, asked, what: () => asked.map((a) => a.what) };
}
const NOT_FOUND = { success: false, error: 'Stream Not Found (404)' };

describe('the load comes first', () => {
  useTestDatabase();

  it('a channel of a source already read is asked of the player before anything is waited for', async () => {
    sources.set('m', { id: 'm', type: 'm3u', user_agent: 'Box/1' });
    await rememberSources();
    const held = heldLoader();
    const { result } = renderHook(() => usePlayback({ mpvListeners: fakeMpv(), loader: held.loader }));
    let started: Promise<boolean> | undefined;
    act(() => {
      started = result.current.handlePlayChannel(channel('one', 'http://h/one.m3u8'));
      expect(held.what()).toEqual(['http://h/one.m3u8 Box/1']);
    });
    expect(result.current.requested).toEqual({ name: 'one', logo: null });
    await act(async () => {
      held.asked[0].answer({ success: true });
      expect(await started).toBe(true);
    });
    expect(held.what()).toEqual(['http://h/one.m3u8 Box/1']);
  });

  it('the desktop hears which channel plays once its load is asked, and that nothing plays after a stop', async () => {
    sources.set('m', { id: 'm', type: 'm3u', user_agent: 'Box/1' });
    await rememberSources();
    const desktop = installFakeDesktop(() => null);
    const told = () => desktop.calls.filter((call) => call.cmd === 'update_playing_stream').map((call) => call.args);
    try {
      const held = heldLoader();
      const { result } = renderHook(() => usePlayback({ mpvListeners: fakeMpv(), loader: held.loader }));
      let started: Promise<boolean> | undefined;
      act(() => {
        started = result.current.handlePlayChannel(channel('one', 'http://h/one.m3u8'));
      });
      expect(held.what()).toEqual(['http://h/one.m3u8 Box/1']);
      expect(told()).toEqual([]);
      await act(async () => {
        held.asked[0].answer({ success: true });
        expect(await started).toBe(true);
      });
      expect(told()).toEqual([{ sourceId: 'm', channelId: 'm_one', channelName: 'one', streamUrl: 'http://h/one.m3u8', isPlaying: true }]);
      await act(() => result.current.handleStop());
      expect(told().at(-1)).toEqual({ sourceId: null, channelId: null, channelName: null, streamUrl: null, isPlaying: false });
    } finally {
      removeFakeDesktop();
    }
  });

  it('a source changed since it was read is loaded again as it is now, and the first load tries nothing more', async () => {
    sources.set('m', { id: 'm', type: 'm3u', user_agent: 'Old/1' });
    await rememberSources();
    sources.set('m', { id: 'm', type: 'm3u', user_agent: 'New/2' });
    const held = heldLoader();
    const { result } = renderHook(() => usePlayback({ mpvListeners: fakeMpv(), loader: held.loader }));
    let started: Promise<boolean> | undefined;
    act(() => {
      started = result.current.handlePlayChannel(channel('one', 'http://h/one.ts'));
    });
    await vi.waitFor(() => expect(held.asked).toHaveLength(2));
    await act(async () => {
      held.asked[0].answer(NOT_FOUND);
      held.asked[1].answer({ success: true });
      expect(await started).toBe(true);
    });
    expect(held.what()).toEqual(['http://h/one.ts Old/1', 'http://h/one.ts New/2']);
  });

  it('of two quick starts the one left tries no other form and shows no error', async () => {
    sources.set('m', { id: 'm', type: 'm3u' });
    await rememberSources();
    const errors: (string | null)[] = [];
    const mpv = { ...fakeMpv(), setError: (text: string | null) => void errors.push(text) } as unknown as MpvState;
    const held = heldLoader();
    const { result } = renderHook(() => usePlayback({ mpvListeners: mpv, loader: held.loader }));
    let first: Promise<boolean> | undefined;
    let second: Promise<boolean> | undefined;
    act(() => {
      first = result.current.handlePlayChannel(channel('gone', 'http://h/gone.ts'));
      second = result.current.handlePlayChannel(channel('good', 'http://h/good.m3u8'));
    });
    await act(async () => {
      held.asked[0].answer(NOT_FOUND);
      held.asked[1].answer({ success: true });
      expect(await first).toBe(false);
      expect(await second).toBe(true);
    });
    expect(held.what().map((w) => w.split(' ')[0])).toEqual(['http://h/gone.ts', 'http://h/good.m3u8']);
    expect(errors.filter((e) => e !== null)).toEqual([]);
    expect(result.current.currentChannel?.stream_id).toBe('m_good');
  });

  // The desktop's verdict on a load can come after the user moved on: its wait
  // runs out (taken as playing), or the next item's start is heard by every load
  // still waiting. The replaced start must then show nothing of itself.
  it.each([
    ['its first form is said to play after a stop', 'http://h/gone.m3u8', 0, null],
    ['another form is said to play after a stop', 'http://h/gone.ts', 1, null],
    ['another form is said to play after another channel started', 'http://h/gone.ts', 1, 'http://h/good.m3u8'],
  ])('a replaced start shows nothing of itself when %s', async (_, url, late, next) => {
    sources.set('m', { id: 'm', type: 'm3u' });
    await rememberSources();
    const playing: boolean[] = [];
    const mpv = { ...fakeMpv(), setPlaying: (on: boolean) => void playing.push(on) } as unknown as MpvState;
    const held = heldLoader();
    const { result } = renderHook(() => usePlayback({ mpvListeners: mpv, loader: held.loader }));
    let first: Promise<boolean> | undefined;
    act(() => {
      first = result.current.handlePlayChannel(channel('gone', url));
    });
    if (late > 0) {
      await act(async () => held.asked[0].answer(NOT_FOUND));
      await vi.waitFor(() => expect(held.asked).toHaveLength(2));
    }
    let second: Promise<boolean> | undefined;
    await act(async () => {
      if (next === null) await result.current.handleStop();
      else {
        second = result.current.handlePlayChannel(channel('good', next));
        held.asked[late + 1].answer({ success: true });
      }
      held.asked[late].answer({ success: true });
      expect(await first).toBe(false);
      expect(await second).toBe(next === null ? undefined : true);
    });
    expect(result.current.currentChannel?.direct_url ?? null).toBe(next);
    expect(playing.filter((on) => on)).toHaveLength(next === null ? 0 : 1);
  });

  it('a click’s load asked ahead of the channel’s record is adopted by that channel’s start, not asked again', async () => {
    sources.set('m', { id: 'm', type: 'm3u', user_agent: 'Box/1' });
    await rememberSources();
    const held = heldLoader();
    const { result } = renderHook(() => usePlayback({ mpvListeners: fakeMpv(), loader: held.loader }));
    act(() => {
      expect(result.current.loadChannelAhead('m_one', 'm', 'http://h/one.ts')).toBe(true);
    });
    expect(held.what()).toEqual(['http://h/one.ts Box/1']);
    let started: Promise<boolean> | undefined;
    act(() => {
      started = result.current.handlePlayChannel({ ...channel('one', 'http://h/one.ts'), name: 'One (stored)' });
    });
    expect(result.current.requested).toEqual({ name: 'One (stored)', logo: null });
    await act(async () => {
      // The adopted load failed: its other forms follow as for any start.
      held.asked[0].answer(NOT_FOUND);
      await vi.waitFor(() => expect(held.asked).toHaveLength(2));
      held.asked[1].answer({ success: true });
      expect(await started).toBe(true);
    });
    expect(held.what()).toEqual(['http://h/one.ts Box/1', 'http://h/one.m3u8 Box/1']);
    expect(result.current.currentChannel?.direct_url).toBe('http://h/one.m3u8');
  });

  it.each([
    ['another channel starts first', (r: { current: ReturnType<typeof usePlayback> }) => void r.current.handlePlayChannel(channel('two', 'http://h/two.m3u8'))],
    ['the player was stopped', (r: { current: ReturnType<typeof usePlayback> }) => void r.current.handleStop()],
  ])('a load asked ahead is not adopted once %s', async (_, between) => {
    sources.set('m', { id: 'm', type: 'm3u' });
    await rememberSources();
    const held = heldLoader();
    const { result } = renderHook(() => usePlayback({ mpvListeners: fakeMpv(), loader: held.loader }));
    act(() => {
      result.current.loadChannelAhead('m_one', 'm', 'http://h/one.m3u8');
      between(result);
      void result.current.handlePlayChannel(channel('one', 'http://h/one.m3u8'));
    });
    expect(held.what().filter((w) => w.startsWith('http://h/one.m3u8'))).toHaveLength(2);
  });

  it.each([
    ['a source not read yet', false, {}],
    ['a primary of its failover group may play instead', true, { failoverAlwaysPlayPrimary: true }],
  ])('no load is asked ahead for %s', async (_, remembered, settings) => {
    sources.set('m', { id: 'm', type: 'm3u' });
    if (remembered) await rememberSources();
    useSettingsStore.setState(settings);
    const held = heldLoader();
    const { result } = renderHook(() => usePlayback({ mpvListeners: fakeMpv(), loader: held.loader }));
    act(() => {
      expect(result.current.loadChannelAhead('m_one', 'm', 'http://h/one.m3u8')).toBe(false);
    });
    expect(held.asked).toHaveLength(0);
  });
});

describe('the item asked for', () => {
  useTestDatabase();

  it('is named while it loads, asked for again as it was by Try again, and gone with a stop', async () => {
    sources.set('m', { id: 'm', type: 'm3u' });
    const loads: string[] = [];
    const failing: PlayerLoader = {
      load: async (url) => {
        loads.push(url);
        return { success: false, error: 'Stream Not Found (404)' };
      },
    };
    const { result } = renderHook(() => usePlayback({ mpvListeners: fakeMpv(), loader: failing }));
    const gone = { ...channel('Gone', 'http://h/gone.ts'), stream_icon: 'http://h/gone.png' };
    await act(async () => {
      expect(await result.current.handlePlayChannel(gone)).toBe(false);
    });
    expect(result.current.requested).toEqual({ name: 'Gone', logo: 'http://h/gone.png' });
    const first = [...loads];
    expect(first).toEqual(['http://h/gone.ts', 'http://h/gone.m3u8', 'http://h/gone.m3u']);
    await act(async () => {
      result.current.handleRetry();
      await vi.waitFor(() => expect(loads).toHaveLength(6));
    });
    expect(loads.slice(3)).toEqual(first);
    expect(result.current.requested).toEqual({ name: 'Gone', logo: 'http://h/gone.png' });

    await act(async () => {
      await result.current.handleStop();
    });
    expect(result.current.requested).toBeNull();
    expect(result.current.currentChannel).toBeNull();
    // Nothing is left to ask for again.
    act(() => result.current.handleRetry());
    expect(loads).toHaveLength(6);
  });
});

describe('on-demand items', () => {
  useTestDatabase();

  it('writes the position of a playing movie when a channel starts', async () => {
    sources.set('m', { id: 'm', type: 'm3u' });
    const mpv = { ...fakeMpv(), playing: true, position: 125.7, duration: 3600.2 } as MpvState;
    const { result } = renderHook(() => usePlayback({ mpvListeners: mpv, loader: recordingLoader([], []) }));
    await act(async () => {
      await result.current.handlePlayVod({ url: 'http://h/movie.mkv', title: 'Film', type: 'movie', source_id: 'm', mediaId: 'm_9' });
    });
    await act(async () => {
      await result.current.handlePlayChannel(channel('one', 'http://h/one.m3u8'));
    });
    expect(await getVodWatchProgress('m_9', 'movie')).toEqual({ progress_seconds: 125, total_duration: 3600 });
  });

  it('resumes a stored position by the resume rule', async () => {
    await updateVodWatchProgress('m_9', 'movie', 500, 1000, 'm', 'Film');
    await updateVodWatchProgress('m_10', 'movie', 960, 1000, 'm', 'Done');
    const positions: number[] = [];
    const mpv = { ...fakeMpv(), setPosition: (n: number) => void positions.push(n) } as unknown as MpvState;
    const { result } = renderHook(() => usePlayback({ mpvListeners: mpv, loader: recordingLoader([], []) }));
    await act(async () => {
      await result.current.handlePlayVod({ url: 'http://h/9.mkv', title: 'Film', type: 'movie', source_id: 'm', mediaId: 'm_9' });
    });
    expect(positions).toEqual([0, 500]);
    positions.length = 0;
    await act(async () => {
      await result.current.handlePlayVod({ url: 'http://h/10.mkv', title: 'Done', type: 'movie', source_id: 'm', mediaId: 'm_10' });
    });
    expect(positions).toEqual([0]);
  });

  it('writes an episode under its series and its own row, never as a title of its own', async () => {
    sources.set('m', { id: 'm', type: 'm3u' });
    const mpv = { ...fakeMpv(), playing: true, position: 300.4, duration: 1200 } as MpvState;
    const { result } = renderHook(() => usePlayback({ mpvListeners: mpv, loader: recordingLoader([], []) }));
    await act(async () => {
      await result.current.handlePlayVod({
        url: 'http://h/ep.mkv', title: 'Show', type: 'series', source_id: 'm', mediaId: 'S1_ep_E7', seasonNum: 1, episodeNum: 2,
      });
    });
    await act(async () => {
      await result.current.handleStop();
    });
    expect(await getVodWatchProgress('S1', 'series')).toEqual({ progress_seconds: 300, total_duration: 1200 });
    expect(await getVodWatchProgress('S1_ep_E7', 'series')).toBeNull();
    expect(await getEpisodeProgress('E7')).toEqual({ progress_seconds: 300, total_duration: 1200 });
  });
});

describe('a wait on the player\'s cache', () => {
  useTestDatabase();
  const GIVE_UP_MS = 80;
  const settle = (ms: number) => act(() => new Promise<void>((resolve) => setTimeout(resolve, ms)));

  // The player as the hook sees it, its errors and plays written down.
  function player() {
    const errors: (string | null)[] = [];
    const plays: boolean[] = [];
    const mpv = (patch: Partial<MpvState>) =>
      ({ ...fakeMpv(), setError: (e: string | null) => void errors.push(e), setPlaying: (p: boolean) => void plays.push(p), ...patch }) as MpvState;
    return { errors, plays, mpv };
  }

  it('that never moves is given up on an on-demand item, with the error shown', async () => {
    sources.set('m', { id: 'm', type: 'm3u' });
    const { errors, plays, mpv } = player();
    const { result, rerender } = renderHook((state: MpvState) => usePlayback({ mpvListeners: state, loader: recordingLoader([], []), cacheStallMs: GIVE_UP_MS }), {
      initialProps: mpv({ playing: true, position: 0, duration: 10 }),
    });
    await act(async () => {
      await result.current.handlePlayVod({ url: 'http://h/clip.mkv', title: 'Clip', type: 'movie', source_id: 'jellyfin' });
    });
    errors.length = 0;
    // Waiting, but the position moves: the wait is not given up.
    for (const position of [0.2, 0.4, 0.6, 0.8]) {
      rerender(mpv({ playing: true, position, duration: 10, pausedForCache: true }));
      await settle(GIVE_UP_MS / 2);
    }
    expect(errors).toEqual([]);
    // Paused by the user while it waits: it waits for the user.
    rerender(mpv({ playing: false, position: 0.8, duration: 10, pausedForCache: true }));
    await settle(GIVE_UP_MS * 2);
    expect(errors).toEqual([]);
    // The same position the whole time: given up once, and the player stopped.
    rerender(mpv({ playing: true, position: 0.8, duration: 10, pausedForCache: true }));
    await settle(GIVE_UP_MS * 3);
    expect(errors).toEqual([CACHE_STALL_ERROR]);
    expect(plays.at(-1)).toBe(false);
    // Said as a stream that did not answer, with Try again.
    expect(playerErrorMessage(CACHE_STALL_ERROR).key).toBe('player:streamUnreachableMessage');
  });

  it('is left to the live recovery on a channel', async () => {
    sources.set('m', { id: 'm', type: 'm3u' });
    const { errors, mpv } = player();
    const { result, rerender } = renderHook((state: MpvState) => usePlayback({ mpvListeners: state, loader: recordingLoader([], []), cacheStallMs: GIVE_UP_MS }), {
      initialProps: mpv({}),
    });
    await act(async () => {
      await result.current.handlePlayChannel(channel('one', 'http://h/one.m3u8'));
    });
    errors.length = 0;
    rerender(mpv({ playing: true, position: 3, pausedForCache: true }));
    await settle(GIVE_UP_MS * 3);
    expect(errors).toEqual([]);
  });
});

describe('the loading screen of a channel', () => {
  useTestDatabase();
  afterEach(() => vi.useRealTimers());

  it.each([
    [true, 'loading', 'unavailable'],
    [false, 'idle', 'idle'],
  ])('with the loading screen %s a channel that never plays is %s, after 12 s %s', async (on, first, later) => {
    sources.set('m', { id: 'm', type: 'm3u', enabled: true });
    useSettingsStore.setState({ showLoadingScreen: on });
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
    const held = heldLoader();
    const { result } = renderHook(() => usePlayback({ mpvListeners: fakeMpv(), loader: held.loader }));
    act(() => {
      void result.current.handlePlayChannel(channel('one', 'http://h/one.m3u8'));
    });
    await vi.waitFor(() => expect(held.asked).toHaveLength(1));
    expect(result.current.loadingState).toBe(first);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(11_000);
    });
    expect(result.current.loadingState).toBe(first);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2000);
    });
    expect(result.current.loadingState).toBe(later);
    useSettingsStore.setState({ showLoadingScreen: false });
  });
});
