// The player state made from player events, over an in-memory desktop that
// delivers events the way the page bridge does.
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeDesktop, resetPage, type FakeDesktop } from '../common/settings/__fixtures__/fakeDesktop';
import { Bridge } from './Bridge';
import { desktopPlayerLoader } from './playerLoader';
import { useMpvState, HTTP_ERROR_DEFERRAL_MS } from './useMpvState';
import { useTimeshiftState } from './useTimeshiftState';

let desktop: FakeDesktop;
const callbacks = new Map<number, (data: unknown) => void>();
const listeners = new Map<string, number[]>();

function emit(event: string, payload: unknown) {
  for (const id of listeners.get(event) ?? []) callbacks.get(id)?.({ event, id, payload });
}

beforeEach(() => {
  desktop = installFakeDesktop();
  let next = 1;
  window.__SHELL_INTERNALS__!.transformCallback = (callback) => {
    callbacks.set(next, callback);
    return next++;
  };
  desktop.on('plugin:event|listen', ({ event, handler }) => {
    listeners.set(event as string, [...(listeners.get(event as string) ?? []), handler as number]);
    return handler;
  });
  desktop.on('plugin:event|unlisten', () => null);
  for (const cmd of ['init_mpv', 'mpv_set_volume', 'mpv_set_property']) desktop.on(cmd, () => null);
});
afterEach(() => {
  callbacks.clear();
  listeners.clear();
  vi.useRealTimers();
  resetPage();
});

async function mounted(stored: string | null) {
  if (stored !== null) window.localStorage.setItem('zelmo_volume', stored);
  const hook = renderHook(() => useMpvState({ settingsLoaded: true, timeshiftEnabled: true, timeshiftCacheBytes: 1000 }));
  await vi.waitFor(() => expect(desktop.commands()).toContain('init_mpv'));
  return hook;
}

describe('useMpvState', () => {
  it('starts the engine after all eight listeners, with the stored volume', async () => {
    await mounted('35');
    const commands = desktop.commands();
    expect(commands.filter((cmd) => cmd === 'plugin:event|listen')).toHaveLength(8);
    expect(commands.lastIndexOf('plugin:event|listen')).toBeLessThan(commands.indexOf('init_mpv'));
    expect(desktop.calls.find((call) => call.cmd === 'init_mpv')?.args).toEqual({
      args: ['--cache=yes', '--demuxer-max-back-bytes=1000', '--volume=35'],
    });
  });

  it('holds a load asked before the settings are read until the engine start has been answered', async () => {
    // The start replaces whatever player runs: a load that reached the desktop before it would be dropped.
    let answerStart: (value: unknown) => void = () => undefined;
    desktop.on('init_mpv', () => new Promise((resolve) => (answerStart = resolve)));
    desktop.on('mpv_load', () => null);
    const hook = renderHook(({ settingsLoaded }) => useMpvState({ settingsLoaded, timeshiftEnabled: false, timeshiftCacheBytes: 0 }), {
      initialProps: { settingsLoaded: false },
    });
    const loader = desktopPlayerLoader(60_000, () => hook.result.current.whenEngineStarted());
    const loaded = loader.load('http://127.0.0.1:9/film.mkv');
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(desktop.commands()).not.toContain('mpv_load');
    hook.rerender({ settingsLoaded: true });
    await vi.waitFor(() => expect(desktop.commands()).toContain('init_mpv'));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(desktop.commands()).not.toContain('mpv_load');
    answerStart(null);
    await vi.waitFor(() => expect(desktop.commands()).toContain('mpv_load'));
    expect(desktop.commands().indexOf('init_mpv')).toBeLessThan(desktop.commands().indexOf('mpv_load'));
    act(() => emit('mpv-file-loaded', null));
    await expect(loaded).resolves.toEqual({ success: true });
  });

  it('lets loads go when the engine start fails, so that the desktop starts its own player', async () => {
    desktop.on('init_mpv', () => Promise.reject('mpv init: no video area to draw into'));
    const { result } = renderHook(() => useMpvState({ settingsLoaded: true, timeshiftEnabled: false, timeshiftCacheBytes: 0 }));
    await expect(result.current.whenEngineStarted()).resolves.toBeUndefined();
    await vi.waitFor(() => expect(result.current.error).not.toBeNull());
  });

  it('ignores the engine’s first volume of 100 until the saved volume is confirmed', async () => {
    const { result } = await mounted('40');
    act(() => emit('mpv-status', { volume: 100 }));
    expect(result.current.volume).toBe(40);
    act(() => emit('mpv-ready', true));
    act(() => emit('mpv-status', { volume: 100 }));
    expect(result.current.volume).toBe(100);
  });

  it('keeps a known duration over a reported 0 and shows what the reports say', async () => {
    const { result } = await mounted(null);
    act(() => emit('mpv-status', { playing: true, coreIdle: false, position: 12, duration: 3600, muted: true }));
    act(() => emit('mpv-status', { duration: 0 }));
    expect(result.current).toMatchObject({ playing: true, position: 12, duration: 3600, muted: true });
  });

  it('while a receiver plays, the local engine’s reports leave the state alone', async () => {
    const { result } = await mounted('40');
    act(() => emit('mpv-ready', true));
    Bridge.setIsCasting(true);
    try {
      act(() => emit('mpv-status', { volume: 100, position: 9, duration: 30, playing: false, muted: true }));
      expect([result.current.volume, result.current.position, result.current.duration, result.current.muted]).toEqual([40, 0, 0, false]);
    } finally {
      Bridge.setIsCasting(false);
    }
    act(() => emit('mpv-status', { volume: 60, position: 9 }));
    expect([result.current.volume, result.current.position]).toEqual([60, 9]);
  });

  it('turns audio-only after two no-video reports in a row', async () => {
    const { result } = await mounted(null);
    act(() => emit('mpv-status', { coreIdle: false, videoTrackId: false }));
    expect(result.current.isAudioOnly).toBe(false);
    act(() => emit('mpv-status', { coreIdle: false, videoTrackId: false }));
    expect(result.current.isAudioOnly).toBe(true);
    act(() => emit('mpv-status', { coreIdle: false, videoFormat: 'h264' }));
    expect(result.current.isAudioOnly).toBe(false);
  });

  it('drops status reports in the window after a load, except the first at position 0', async () => {
    const { result } = await mounted(null);
    act(() => result.current.suppressStatusUpdates(1500));
    act(() => emit('mpv-status', { position: 99 }));
    expect(result.current.position).toBe(0);
    act(() => emit('mpv-status', { position: 0, duration: 50 }));
    act(() => emit('mpv-status', { position: 3 }));
    expect(result.current).toMatchObject({ position: 3, duration: 50 });
  });

  it.each([
    ['the player’s playback restart', () => emit('mpv-playback-restart', true)],
    ['a report of the stream playing', () => emit('mpv-status', { playing: true, coreIdle: false, position: 1 })],
  ])('counts a load as started from %s, until the next load', async (_, report) => {
    const { result } = await mounted(null);
    expect(result.current.started).toBe(false);
    act(() => emit('mpv-file-loaded', null));
    act(report);
    expect(result.current.started).toBe(true);
    act(() => result.current.suppressStatusUpdates(1500));
    expect(result.current.started).toBe(false);
    // A report of the stream being left, in the window after the load, starts nothing.
    act(() => emit('mpv-status', { playing: true, coreIdle: false, position: 40 }));
    expect(result.current.started).toBe(false);
    // Nor does a late playback start of that stream, or its status once the window
    // has passed: only the file asked for, once loaded, starts.
    act(() => emit('mpv-playback-restart', null));
    act(() => result.current.suppressStatusUpdates(0));
    act(() => emit('mpv-status', { playing: true, coreIdle: false, position: 41 }));
    expect(result.current.started).toBe(false);
    act(() => emit('mpv-file-loaded', null));
    act(report);
    expect(result.current.started).toBe(true);
  });

  it('keeps a stream error over a later general one', async () => {
    const { result } = await mounted(null);
    act(() => emit('mpv-http-error', 'Stream Not Found (404)'));
    act(() => emit('mpv-error', 'IPC connection lost'));
    expect(result.current.error).toBe('Stream Not Found (404)');
  });

  it.each([
    ['shows a deferred HTTP error when the stream never starts', false, 'Access Denied (403)'],
    ['drops it when the stream starts within the deferral', true, null],
  ])('%s', async (_, starts, expected) => {
    const { result } = await mounted(null);
    vi.useFakeTimers();
    act(() => {
      result.current.setIgnoreHttpErrors(true);
      emit('mpv-http-error', 'Access Denied (403)');
    });
    expect(result.current.error).toBeNull();
    if (starts) act(() => emit('mpv-status', { playing: true, coreIdle: false, position: 1 }));
    act(() => vi.advanceTimersByTime(HTTP_ERROR_DEFERRAL_MS));
    expect(result.current.error).toBe(expected);
  });
});

describe('useTimeshiftState', () => {
  it('keeps only reports with more than a second of cache', async () => {
    const { result } = renderHook(() => useTimeshiftState(true));
    await vi.waitFor(() => expect(listeners.get('timeshift-update')).toBeDefined());
    const report = { cacheStart: 0, cacheEnd: 30, timePos: 20, behindLive: 10, cachedDuration: 1.2 };
    act(() => emit('timeshift-update', report));
    act(() => emit('timeshift-update', { ...report, cachedDuration: 0.8 }));
    expect(result.current).toEqual(report);
  });
});
